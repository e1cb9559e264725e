#include "backends/vision/target_compiler.h"

#include "backends/vision/features.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace aula::vision {

namespace {
// Tracking points asked for per target: enough for a robust homography with part of the card
// covered, few enough that the flow stays well inside a frame's budget.
constexpr int kTrackingPoints = 100;
// The printed picture kept in a target: enough for a sharp card in the virtual camera and on the
// print sheet, small enough that a target file stays small.
constexpr int kPrintedLongSide = 1024;
// Lowe's ratio used to call two descriptors alike.
constexpr double kRatio = 0.8;
// The re-seen picture that distinctiveness is measured on: blurred and noisy as a camera's frame,
// with a fixed seed so that a picture always rates the same.
constexpr double kReseenBlurSigma = 1.0;
constexpr double kReseenNoiseSigma = 4.0;
constexpr std::uint64_t kReseenSeed = 20240521;
// A match from the re-seen picture lands on its own feature when within this many pixels: ORB
// keeps features of several levels at nearly one place, and any of them is the right one.
constexpr float kSamePlacePixels = 3.0f;

double share(int part, int whole) {
    return whole > 0 ? static_cast<double>(part) / whole : 0.0;
}

std::string percent(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", v * 100.0);
    return text;
}

double coverageOf(const CompiledTarget& t) {
    if (t.reference.empty())
        return 0.0;
    int counts[kCoverageGrid][kCoverageGrid] = {};
    for (const cv::KeyPoint& k : t.keypoints) {
        const int c = std::clamp(static_cast<int>(k.pt.x * kCoverageGrid / t.reference.cols), 0,
                                 kCoverageGrid - 1);
        const int r = std::clamp(static_cast<int>(k.pt.y * kCoverageGrid / t.reference.rows), 0,
                                 kCoverageGrid - 1);
        ++counts[r][c];
    }
    int held = 0;
    for (const auto& row : counts)
        for (int n : row)
            held += n >= kCoverageCellFeatures ? 1 : 0;
    return share(held, kCoverageGrid * kCoverageGrid);
}

// Each feature is described again in a blurred, noisy copy of the picture (the same keypoints, so
// that only the descriptors change, as between the card and a camera's view of it) and matched
// back against all the picture's features. It is distinctive when that match passes the ratio
// test and lands on itself; a feature that repeats elsewhere in the picture (tiles, stripes, a
// checkerboard) has a twin nearly as close and fails.
double distinctivenessOf(const CompiledTarget& t) {
    if (t.keypoints.size() < 2)
        return 0.0;
    cv::Mat reseen;
    cv::GaussianBlur(t.reference, reseen, cv::Size(), kReseenBlurSigma);
    cv::Mat noise(reseen.size(), CV_16S);
    cv::RNG rng(kReseenSeed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, kReseenNoiseSigma);
    cv::Mat wide;
    reseen.convertTo(wide, CV_16S);
    wide += noise;
    wide.convertTo(reseen, CV_8U);

    std::vector<cv::KeyPoint> keypoints = t.keypoints;
    cv::Mat descriptors;
    makeTargetDetector()->detectAndCompute(reseen, cv::noArray(), keypoints, descriptors, true);
    // ORB may drop a keypoint whose patch no longer fits; the rest are matched back by position.
    if (keypoints.empty() || descriptors.empty())
        return 0.0;
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> matches;
    matcher.knnMatch(descriptors, t.descriptors, matches, 2);
    int distinct = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const auto& m = matches[i];
        if (m.size() < 2 || m[0].distance >= kRatio * m[1].distance)
            continue;
        const cv::Point2f d = t.keypoints[static_cast<std::size_t>(m[0].trainIdx)].pt -
                              keypoints[static_cast<std::size_t>(m[0].queryIdx)].pt;
        if (d.dot(d) <= kSamePlacePixels * kSamePlacePixels)
            ++distinct;
    }
    return share(distinct, static_cast<int>(t.keypoints.size()));
}

double combinedScore(const TargetQuality& q) {
    // A geometric mean: one part near zero sinks the score whatever the others are, as one such
    // part alone makes a card hard to find.
    const double features = std::min(1.0, share(q.features, kTargetFeatures));
    return 100.0 *
           std::pow(features * q.coverage * q.distinctiveness * q.crossDistinctiveness, 0.25);
}

} // namespace

CompiledTarget compileTarget(std::string name, const cv::Mat& picture, double printedWidthMm) {
    CompiledTarget target;
    target.name = std::move(name);
    target.printedWidthMm = printedWidthMm;
    target.reference = referencePicture(picture);

    cv::Mat colour;
    if (picture.channels() == 1)
        cv::cvtColor(picture, colour, cv::COLOR_GRAY2BGR);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, colour, cv::COLOR_BGRA2BGR);
    else
        colour = picture;
    const int longSide = std::max(colour.cols, colour.rows);
    if (longSide > kPrintedLongSide) {
        const double scale = static_cast<double>(kPrintedLongSide) / longSide;
        cv::resize(colour, target.printed,
                   cv::Size(std::max(1, static_cast<int>(std::lround(colour.cols * scale))),
                            std::max(1, static_cast<int>(std::lround(colour.rows * scale)))),
                   0, 0, cv::INTER_AREA);
    } else {
        target.printed = colour.clone();
    }

    makeTargetDetector()->detectAndCompute(target.reference, cv::noArray(), target.keypoints,
                                           target.descriptors);
    target.trackingPoints = spreadTrackingPoints(target.reference, kTrackingPoints);
    target.quality.features = static_cast<int>(target.keypoints.size());
    target.quality.coverage = coverageOf(target);
    target.quality.distinctiveness = distinctivenessOf(target);
    target.quality.crossDistinctiveness = 1.0;
    target.quality.score = combinedScore(target.quality);
    return target;
}

void rateTargets(std::span<CompiledTarget> targets) {
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    for (std::size_t a = 0; a < targets.size(); ++a) {
        CompiledTarget& t = targets[a];
        t.quality.features = static_cast<int>(t.keypoints.size());
        t.quality.coverage = coverageOf(t);
        t.quality.distinctiveness = distinctivenessOf(t);
        // A feature that passes the ratio test against another target's features could be taken
        // for that target's when the camera sees this one.
        std::vector<bool> confused(t.keypoints.size(), false);
        for (std::size_t b = 0; b < targets.size(); ++b) {
            if (b == a || t.descriptors.empty() || targets[b].descriptors.rows < 2)
                continue;
            std::vector<std::vector<cv::DMatch>> matches;
            matcher.knnMatch(t.descriptors, targets[b].descriptors, matches, 2);
            for (const auto& m : matches)
                if (m.size() == 2 && m[0].distance < kRatio * m[1].distance)
                    confused[static_cast<std::size_t>(m[0].queryIdx)] = true;
        }
        const auto mixed = static_cast<int>(std::count(confused.begin(), confused.end(), true));
        t.quality.crossDistinctiveness =
            t.keypoints.empty() ? 0.0 : 1.0 - share(mixed, static_cast<int>(t.keypoints.size()));
        t.quality.score = combinedScore(t.quality);
    }
}

std::string poorTargetReasons(const CompiledTarget& target) {
    const TargetQuality& q = target.quality;
    std::string out;
    auto add = [&](const std::string& sentence) {
        if (!out.empty())
            out += ' ';
        out += sentence;
    };
    if (q.features < kMinimumTargetFeatures)
        add("Too few features: " + std::to_string(q.features) + ", at least " +
            std::to_string(kMinimumTargetFeatures) + " needed (more fine, high-contrast detail).");
    if (q.coverage < kMinimumCoverage)
        add("Features cover " + percent(q.coverage) + " of the picture's " +
            std::to_string(kCoverageGrid) + " x " + std::to_string(kCoverageGrid) +
            " cells, at least " + percent(kMinimumCoverage) +
            " needed (detail all over, no large flat areas).");
    if (q.distinctiveness < kMinimumDistinctiveness)
        add("Distinctiveness " + percent(q.distinctiveness) + ", at least " +
            percent(kMinimumDistinctiveness) +
            " needed (the picture repeats itself: avoid tiles, stripes and regular patterns).");
    if (q.crossDistinctiveness < kMinimumCrossDistinctiveness)
        add("Cross-distinctiveness " + percent(q.crossDistinctiveness) + ", at least " +
            percent(kMinimumCrossDistinctiveness) +
            " needed (the picture is too like another target of the set).");
    if (q.score < kMinimumTargetScore) {
        char text[96];
        std::snprintf(text, sizeof text, "Score %.0f, at least %.0f needed.", q.score,
                      kMinimumTargetScore);
        add(text);
    }
    return out;
}

} // namespace aula::vision
