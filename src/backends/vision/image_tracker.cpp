#include "backends/vision/image_tracker.h"

#include "backends/vision/features.h"
#include "backends/vision/optical_flow.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace aula::vision {
namespace {

// Levels of the reference pyramid the alignment may use: a card seen at a quarter of its reference
// width is aligned against a reference shrunk as much, so that both pictures show the same detail.
constexpr int kReferenceLevels = 3;
// Tracking points closer than this to the frame's edge are left out of the flow: their window
// would reach past the picture.
constexpr float kEdgeMargin = 8.0f;
// The flow's own stopping rule: enough iterations for a patch that moved a few pixels at the
// coarsest level, and a step small enough for sub-pixel precision.
const cv::TermCriteria kFlowCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01);
// OpenCV's default for the flow's smallest eigenvalue, which its defaults passed for us before the
// flow came through the module.
constexpr double kMinEigenThreshold = 1e-4;
// An outline is sensible when its area lies between a small patch and a few frames, and when no
// side has collapsed against the others.
constexpr double kMinOutlineArea = 24.0 * 24.0;
constexpr double kMaxOutlineFrames = 4.0;
constexpr double kMinSidePixels = 12.0;
constexpr double kMinSideRatio = 0.1;
// Least share of the tracking points in view that the alignment against the reference must
// confirm for a detection to stand: a homography that only fits some matched features, but not
// the picture itself, is refused here.
constexpr double kMinConfirmedShare = 0.35;
constexpr int kMinConfirmedPoints = 10;
// The alignment at detection runs a second round only when the first moved a corner this far.
constexpr double kSettledPixels = 0.5;
// The hash index: tables, bits per key, and neighbouring buckets probed.
constexpr int kHashTables = 6;
constexpr int kHashKeyBits = 12;
constexpr int kHashProbes = 1;

cv::Point2f project(const cv::Matx33d& h, cv::Point2f p) {
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
    return {static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2])};
}

std::vector<cv::Point2f> project(const cv::Matx33d& h, const std::vector<cv::Point2f>& points) {
    std::vector<cv::Point2f> out;
    out.reserve(points.size());
    for (const auto& p : points)
        out.push_back(project(h, p));
    return out;
}

bool inside(cv::Point2f p, cv::Size size, float margin) {
    return p.x >= margin && p.y >= margin && p.x < static_cast<float>(size.width) - margin &&
           p.y < static_cast<float>(size.height) - margin;
}

double distance(cv::Point2f a, cv::Point2f b) {
    return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Whether the card's corners, placed in the frame, could be a card seen by this camera: convex,
// not mirrored, neither a speck nor larger than a few frames, and no side collapsed.
bool plausibleOutline(const std::array<cv::Point2f, 4>& corners, cv::Size frame) {
    for (const auto& c : corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            return false;
    const std::vector<cv::Point2f> outline(corners.begin(), corners.end());
    if (!cv::isContourConvex(outline))
        return false;
    // Clockwise in a picture whose y axis points down is a positive signed area; a mirrored card
    // turns the other way.
    const double signedArea = cv::contourArea(outline, true);
    if (signedArea < kMinOutlineArea || signedArea > kMaxOutlineFrames * frame.area())
        return false;
    double shortest = 1e300, longest = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        const double side = distance(corners[i], corners[(i + 1) % 4]);
        shortest = std::min(shortest, side);
        longest = std::max(longest, side);
    }
    return shortest >= kMinSidePixels && shortest >= kMinSideRatio * longest;
}

// The homography through the points that `mask` keeps, by least squares, and the median distance
// of those points from where it puts them. Least squares over inliers is more precise than the
// robust estimate, which rests on a minimal sample.
struct Fit {
    cv::Matx33d homography = cv::Matx33d::eye();
    int inliers = 0;
    double residual = 0.0;
    std::vector<unsigned char> mask;
    bool ok = false;
};

// The robust estimate is RHO's (a RANSAC with guided sampling and early stops): where few points
// fit, as in a frame of clutter or a track gone astray, plain RANSAC runs its 2,000 rounds, about
// 20 ms, and RHO a fraction of one.
Fit robustFit(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
              double threshold) {
    Fit fit;
    if (from.size() < 4)
        return fit;
    const cv::Mat h = cv::findHomography(from, to, cv::RHO, threshold, fit.mask, 2000, 0.995);
    if (h.empty())
        return fit;
    std::vector<cv::Point2f> keptFrom, keptTo;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (fit.mask[i]) {
            keptFrom.push_back(from[i]);
            keptTo.push_back(to[i]);
        }
    }
    cv::Mat refined = keptFrom.size() >= 5 ? cv::findHomography(keptFrom, keptTo, 0) : cv::Mat();
    fit.homography = cv::Matx33d(refined.empty() ? h : refined);
    // The refit may move points across the threshold; inliers are counted against the homography
    // that is kept.
    std::vector<double> errors;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const double e = distance(project(fit.homography, from[i]), to[i]);
        fit.mask[i] = e <= threshold ? 1 : 0;
        if (fit.mask[i])
            errors.push_back(e);
    }
    fit.inliers = static_cast<int>(errors.size());
    fit.residual = median(errors);
    fit.ok = fit.inliers >= 4;
    return fit;
}

// Matching goes through an index of locality-sensitive hashes: brute-force Hamming matching of a
// frame's features against one target's takes about 20 ms on one core with the SSE2 baseline the
// system's OpenCV is built for, the whole detection budget; the index answers in a few.
cv::Ptr<cv::DescriptorMatcher> makeIndex(const cv::Mat& descriptors) {
    auto matcher = cv::makePtr<cv::FlannBasedMatcher>(
        cv::makePtr<cv::flann::LshIndexParams>(kHashTables, kHashKeyBits, kHashProbes),
        cv::makePtr<cv::flann::SearchParams>());
    matcher->add(std::vector<cv::Mat>{descriptors});
    // The index draws its hash functions from OpenCV's generator of the thread; a fixed seed makes
    // every index of the same descriptors, and so every match, the same.
    const cv::RNG saved = cv::theRNG();
    cv::theRNG() = cv::RNG(0x61756c61);
    matcher->train();
    cv::theRNG() = saved;
    return matcher;
}

// Views of the picture as a card tilted steeply away would show it, squashed along one axis:
// ORB copes with turns in the picture's plane and with scale, not with strong foreshortening.
struct Squash {
    double x, y;
};
constexpr Squash kSteepViews[] = {{1.0, 0.5}, {0.5, 1.0}};
constexpr int kSteepViewFeatures = 500;
// Keypoints this close (in reference pixels) are the same place of the picture.
constexpr double kSamePlacePixels = 3.0;

} // namespace

struct ImageTracker::State {
    struct Target {
        std::shared_ptr<const CompiledTarget> target;
        // The keypoints of the picture and of its steep views, in reference pixels, and one
        // index over all their descriptors.
        std::vector<cv::Point2f> matchPoints;
        cv::Ptr<cv::DescriptorMatcher> matcher;
        std::vector<cv::Mat> referenceLevels;
        bool tracking = false;
        cv::Matx33d homography = cv::Matx33d::eye();
        // Where each of the target's tracking points was in the previous frame.
        std::vector<cv::Point2f> framePoints;
        int framesSinceCorrection = 0;
        int misses = 0;
    };

    CameraModel camera;
    TrackerSettings settings;
    std::vector<Target> targets;
    std::vector<Observation> observations;
    cv::Ptr<cv::ORB> detector = makeFrameDetector();
    std::size_t nextDetection = 0;

    // OpenCV's optical flow, from the flow module, loaded at the first frame.
    const FlowModule* flow = nullptr;
    // The frame being processed, and the previous frame's flow pyramid.
    cv::Mat grey;
    std::vector<cv::Mat> pyramid, previousPyramid;
    bool featuresReady = false;
    std::vector<cv::KeyPoint> frameKeypoints;
    cv::Mat frameDescriptors;

    cv::Size flowWindow() const { return {settings.flowWindow, settings.flowWindow}; }

    // The pyramid keeps its own copy of the frame (it is kept as the previous one while `grey`
    // takes the next frame). It holds no derivatives: the flow works out its own in the windows
    // around the points, a small part of the frame, which costs less than the whole pyramid's.
    void buildPyramid() {
        if (pyramid.empty())
            flow->buildPyramid(grey, pyramid, flowWindow(), settings.flowLevels, false,
                               cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, false);
    }

    void computeFeatures() {
        if (featuresReady)
            return;
        detector->detectAndCompute(grey, cv::noArray(), frameKeypoints, frameDescriptors);
        featuresReady = true;
    }

    // Homographies here map OpenCV's pixel positions (a pixel's centre at whole numbers), as
    // keypoints and the flow give them; a target measures from its picture's top-left corner,
    // half a pixel further out. This is the homography in the target's terms.
    static cv::Matx33d fromCardPixels(const cv::Matx33d& h) {
        return h * cv::Matx33d(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
    }

    std::array<cv::Point2f, 4> outline(const Target& t, const cv::Matx33d& h) const {
        std::array<cv::Point2f, 4> out{};
        const auto corners = t.target->corners();
        const cv::Matx33d card = fromCardPixels(h);
        for (std::size_t i = 0; i < 4; ++i)
            out[i] = project(card, corners[i]);
        return out;
    }

    // The pyramid level of the reference whose scale is nearest to the card's scale in the frame.
    int alignmentLevel(const Target& t, const cv::Matx33d& h) const {
        const auto c = outline(t, h);
        const double seenWidth = 0.5 * (distance(c[0], c[1]) + distance(c[3], c[2]));
        const double seenHeight = 0.5 * (distance(c[0], c[3]) + distance(c[1], c[2]));
        const double ratio =
            std::max(seenWidth / t.target->size().width, seenHeight / t.target->size().height);
        if (!(ratio > 0.0))
            return 0;
        const int level = static_cast<int>(std::lround(-std::log2(ratio)));
        return std::clamp(level, 0, static_cast<int>(t.referenceLevels.size()) - 1);
    }

    // Aligns the target's own picture with the frame, starting from `h`: the frame is warped into
    // the reference's view, the flow carries the tracking points from the reference to the warped
    // frame, and the homography through where they land in the frame replaces `h`. This removes
    // what frame-to-frame flow has accumulated and what feature positions lack in precision.
    Fit alignToReference(const Target& t, const cv::Matx33d& h, int& pointsInView) const {
        const int level = alignmentLevel(t, h);
        const double scale = std::ldexp(1.0, -level);
        const cv::Mat& reference = t.referenceLevels[static_cast<std::size_t>(level)];
        const cv::Matx33d toLevel(scale, 0, 0, 0, scale, 0, 0, 0, 1);
        const cv::Matx33d levelToFrame = h * toLevel.inv();

        std::vector<cv::Point2f> referencePoints, levelPoints;
        for (const auto& p : t.target->trackingPoints) {
            if (!inside(project(h, p), grey.size(), kEdgeMargin))
                continue;
            referencePoints.push_back(p);
            levelPoints.emplace_back(static_cast<float>(p.x * scale),
                                     static_cast<float>(p.y * scale));
        }
        pointsInView = static_cast<int>(referencePoints.size());
        if (referencePoints.size() < 4)
            return {};

        cv::Mat warped;
        cv::warpPerspective(grey, warped, cv::Mat(levelToFrame), reference.size(),
                            cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        // Lighting differs between the print and the frame; the warped frame is brought to the
        // reference's brightness and contrast, or the flow would chase the difference.
        cv::Scalar refMean, refDev, warpedMean, warpedDev;
        cv::meanStdDev(reference, refMean, refDev);
        cv::meanStdDev(warped, warpedMean, warpedDev);
        if (warpedDev[0] > 1.0) {
            const double gain = refDev[0] / warpedDev[0];
            warped.convertTo(warped, CV_8U, gain, refMean[0] - gain * warpedMean[0]);
        }

        std::vector<cv::Point2f> moved;
        std::vector<unsigned char> status;
        std::vector<float> error;
        flow->track(reference, warped, levelPoints, moved, status, error, flowWindow(), 2,
                    kFlowCriteria, 0, kMinEigenThreshold);
        std::vector<cv::Point2f> from, to;
        for (std::size_t i = 0; i < levelPoints.size(); ++i) {
            if (!status[i])
                continue;
            from.push_back(referencePoints[i]);
            to.push_back(project(levelToFrame, moved[i]));
        }
        return robustFit(from, to, 2.0);
    }

    void placePoints(Target& t) const {
        t.framePoints = project(t.homography, t.target->trackingPoints);
    }

    // Detection: the frame's features matched to the target's, a robust homography, a sensible
    // outline, then the alignment against the reference, which both refines the homography and
    // confirms that the picture itself is there.
    bool detect(Target& t, Observation& o) {
        computeFeatures();
        if (frameDescriptors.empty() || !t.matcher)
            return false;
        // The ratio test weighs the best match against the best one elsewhere on the picture: a
        // keypoint's twin from a steep view, at the same place, is no rival.
        std::vector<std::vector<cv::DMatch>> knn;
        t.matcher->knnMatch(frameDescriptors, knn, 3);
        std::vector<cv::Point2f> from, to;
        for (const auto& m : knn) {
            if (m.empty())
                continue;
            const cv::Point2f best = t.matchPoints[static_cast<std::size_t>(m[0].trainIdx)];
            bool distinct = true;
            for (std::size_t j = 1; j < m.size(); ++j) {
                if (distance(t.matchPoints[static_cast<std::size_t>(m[j].trainIdx)], best) <=
                    kSamePlacePixels)
                    continue;
                distinct = m[0].distance < settings.ratio * m[j].distance;
                break;
            }
            if (!distinct)
                continue;
            from.push_back(best);
            to.push_back(frameKeypoints[static_cast<std::size_t>(m[0].queryIdx)].pt);
        }
        if (static_cast<int>(from.size()) < settings.minDetectionInliers)
            return false;
        const Fit fit = robustFit(from, to, settings.ransacPixels);
        if (!fit.ok || fit.inliers < settings.minDetectionInliers ||
            !plausibleOutline(outline(t, fit.homography), grey.size()))
            return false;

        cv::Matx33d h = fit.homography;
        Fit aligned;
        int inView = 0;
        // Two rounds: the first starts from feature positions that may be a pixel or two off at
        // coarse scales, the second from the aligned estimate.
        for (int round = 0; round < 2; ++round) {
            aligned = alignToReference(t, h, inView);
            if (!aligned.ok)
                return false;
            const auto before = outline(t, h);
            const auto after = outline(t, aligned.homography);
            h = aligned.homography;
            double moved = 0.0;
            for (std::size_t i = 0; i < 4; ++i)
                moved = std::max(moved, distance(before[i], after[i]));
            if (moved < kSettledPixels)
                break;
        }
        if (aligned.inliers < std::max(kMinConfirmedPoints,
                                       static_cast<int>(std::ceil(kMinConfirmedShare * inView))) ||
            aligned.residual > settings.maxTrackedResidual ||
            !plausibleOutline(outline(t, h), grey.size()))
            return false;

        t.tracking = !settings.detectEveryFrame;
        t.homography = h;
        t.framesSinceCorrection = 0;
        t.misses = 0;
        placePoints(t);
        o.inliers = fit.inliers;
        o.residualPixels = aligned.residual;
        o.detectedThisFrame = true;
        return true;
    }

    enum class Outcome { Good, Weak, Lost };

    // Tracking: the points of the previous frame carried into this one by the flow, checked
    // backward, a homography from the reference to where they survived, and every
    // `correctEvery` frames (or whenever the track looks weak) the alignment against the
    // reference.
    Outcome track(Target& t, Observation& o) {
        std::vector<cv::Point2f> previous, referencePoints;
        std::vector<std::size_t> index;
        for (std::size_t i = 0; i < t.framePoints.size(); ++i) {
            if (!inside(t.framePoints[i], grey.size(), kEdgeMargin))
                continue;
            previous.push_back(t.framePoints[i]);
            referencePoints.push_back(t.target->trackingPoints[i]);
            index.push_back(i);
        }
        if (previous.size() < 4)
            return Outcome::Lost;
        std::vector<cv::Point2f> current, back;
        std::vector<unsigned char> status, backStatus;
        std::vector<float> error;
        flow->track(previousPyramid, pyramid, previous, current, status, error, flowWindow(),
                    settings.flowLevels, kFlowCriteria, 0, kMinEigenThreshold);
        flow->track(pyramid, previousPyramid, current, back, backStatus, error, flowWindow(),
                    settings.flowLevels, kFlowCriteria, 0, kMinEigenThreshold);
        std::vector<cv::Point2f> from, to;
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < previous.size(); ++i) {
            if (!status[i] || !backStatus[i] ||
                distance(previous[i], back[i]) > settings.forwardBackwardPixels)
                continue;
            from.push_back(referencePoints[i]);
            to.push_back(current[i]);
            kept.push_back(index[i]);
        }
        Fit fit = robustFit(from, to, settings.ransacPixels);
        bool valid = fit.ok && plausibleOutline(outline(t, fit.homography), grey.size());
        auto good = [&](const Fit& f) {
            return f.inliers >= settings.minTrackedInliers &&
                   f.residual <= settings.maxTrackedResidual;
        };
        if (valid) {
            t.homography = fit.homography;
            // Points that survived keep their own position; the rest are placed again from the
            // homography.
            placePoints(t);
            for (std::size_t k = 0; k < kept.size(); ++k)
                if (fit.mask[k])
                    t.framePoints[kept[k]] = to[k];
        }
        ++t.framesSinceCorrection;
        const bool due =
            settings.correctEvery > 0 && t.framesSinceCorrection >= settings.correctEvery;
        if (due || !valid || !good(fit)) {
            int inView = 0;
            const Fit aligned = alignToReference(t, t.homography, inView);
            const bool confirmed =
                aligned.ok &&
                aligned.inliers >=
                    std::max(kMinConfirmedPoints,
                             static_cast<int>(std::ceil(kMinConfirmedShare * inView))) &&
                plausibleOutline(outline(t, aligned.homography), grey.size());
            if (confirmed) {
                t.homography = aligned.homography;
                t.framesSinceCorrection = 0;
                placePoints(t);
                fit.inliers = aligned.inliers;
                fit.residual = aligned.residual;
                valid = true;
            } else if (due || !valid) {
                // The picture itself is no longer where the track says: the flow has followed
                // something else (the desk under a card taken away, a hand).
                return Outcome::Lost;
            }
        }
        o.inliers = fit.inliers;
        o.residualPixels = fit.residual;
        return good(fit) ? Outcome::Good : Outcome::Weak;
    }

    void setPose(const Target& t, Observation& o) const {
        o.hasPose = true;
        o.homography = fromCardPixels(t.homography);
        o.corners = outline(t, t.homography);
        const auto corners = t.target->corners();
        std::vector<cv::Point3f> card;
        std::vector<cv::Point2f> image;
        for (std::size_t i = 0; i < 4; ++i) {
            card.push_back(t.target->onCard(corners[i]));
            image.push_back(o.corners[i]);
        }
        cv::Vec3d rvec, tvec;
        if (cv::solvePnP(card, image, cv::Mat(camera.matrix), camera.distortion, rvec, tvec, false,
                         cv::SOLVEPNP_IPPE)) {
            cv::Matx33d r;
            cv::Rodrigues(rvec, r);
            o.rotation = r;
            o.translation = tvec;
        }
    }

    void miss(Target& t, Observation& o) {
        t.tracking = false;
        ++t.misses;
        o.detectedThisFrame = false;
        if (t.misses >= settings.lostAfterFrames || !o.hasPose) {
            o.status = TrackingStatus::NoPose;
            o.hasPose = false;
            o.inliers = 0;
            o.residualPixels = 0.0;
        } else {
            // A target that slips keeps its last pose, as LIMITED, until it has been missed
            // `lostAfterFrames` times in a row.
            o.status = TrackingStatus::Limited;
        }
    }

    void process() {
        featuresReady = false;
        pyramid.clear();
        const bool anyTracked =
            std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.tracking; });
        if (anyTracked)
            buildPyramid();

        std::vector<bool> attempted(targets.size(), false);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            Target& t = targets[i];
            Observation& o = observations[i];
            if (!t.tracking)
                continue;
            attempted[i] = true;
            o.detectedThisFrame = false;
            switch (track(t, o)) {
            case Outcome::Good:
                t.misses = 0;
                o.status = TrackingStatus::Tracked;
                setPose(t, o);
                break;
            case Outcome::Weak:
                o.status = TrackingStatus::Limited;
                setPose(t, o);
                break;
            case Outcome::Lost:
                miss(t, o);
                break;
            }
        }

        // Detection: every target in the baseline mode; otherwise one untracked target per
        // frame, in turn.
        std::vector<std::size_t> candidates;
        for (std::size_t k = 0; k < targets.size(); ++k) {
            const std::size_t i = (nextDetection + k) % targets.size();
            if (targets[i].tracking || attempted[i])
                continue;
            candidates.push_back(i);
            if (!settings.detectEveryFrame)
                break;
        }
        for (std::size_t i : candidates) {
            Target& t = targets[i];
            Observation& o = observations[i];
            const bool wasFound = countsAsFound(o.status);
            if (detect(t, o)) {
                o.status = settings.detectEveryFrame && wasFound ? TrackingStatus::Tracked
                                                                 : TrackingStatus::Detected;
                setPose(t, o);
            } else {
                miss(t, o);
            }
        }
        if (!candidates.empty())
            nextDetection = (candidates.back() + 1) % targets.size();
        // Targets that waited for their turn count the frame as a miss too.
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!attempted[i] && !targets[i].tracking &&
                std::find(candidates.begin(), candidates.end(), i) == candidates.end())
                miss(targets[i], observations[i]);
        }

        const bool trackingNext =
            std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.tracking; });
        if (trackingNext) {
            buildPyramid();
            previousPyramid.swap(pyramid);
        } else {
            previousPyramid.clear();
        }
    }
};

ImageTracker::ImageTracker(CameraModel camera, TrackerSettings settings)
    : state_(std::make_unique<State>()) {
    if (camera.size.width <= 0 || camera.size.height <= 0)
        throw std::invalid_argument("ImageTracker: the camera's picture size must be positive");
    if (settings.flowWindow < 3 || settings.flowLevels < 0 || settings.lostAfterFrames < 1 ||
        settings.minDetectionInliers < 4 || settings.minTrackedInliers < 4)
        throw std::invalid_argument(
            "ImageTracker: settings need a flow window of at least 3, a pyramid of 0 or more "
            "levels, a lost count of at least 1 and at least 4 inliers for detection and tracking");
    state_->camera = std::move(camera);
    state_->settings = settings;
}

ImageTracker::~ImageTracker() = default;

void ImageTracker::addTarget(std::shared_ptr<const CompiledTarget> target) {
    if (!target)
        throw std::invalid_argument("ImageTracker.addTarget: no target given");
    if (target->reference.empty() || target->reference.type() != CV_8UC1)
        throw std::invalid_argument("ImageTracker.addTarget: target '" + target->name +
                                    "' has no grey reference picture");
    for (const auto& t : state_->targets)
        if (t.target->name == target->name)
            throw std::invalid_argument("ImageTracker.addTarget: a target named '" + target->name +
                                        "' was added already");
    State::Target t;
    std::vector<cv::Mat> descriptors;
    if (!target->descriptors.empty()) {
        for (const auto& k : target->keypoints)
            t.matchPoints.push_back(k.pt);
        descriptors.push_back(target->descriptors);
    }
    cv::Ptr<cv::ORB> detector = makeTargetDetector();
    detector->setMaxFeatures(kSteepViewFeatures);
    for (const Squash& squash : kSteepViews) {
        cv::Mat squashed;
        cv::resize(target->reference, squashed, cv::Size(), squash.x, squash.y, cv::INTER_AREA);
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat viewDescriptors;
        detector->detectAndCompute(squashed, cv::noArray(), keypoints, viewDescriptors);
        if (keypoints.empty())
            continue;
        // Back to reference pixels, pixel centres to pixel centres.
        for (const auto& k : keypoints)
            t.matchPoints.emplace_back(static_cast<float>((k.pt.x + 0.5) / squash.x - 0.5),
                                       static_cast<float>((k.pt.y + 0.5) / squash.y - 0.5));
        descriptors.push_back(viewDescriptors);
    }
    if (!descriptors.empty()) {
        cv::Mat all;
        cv::vconcat(descriptors, all);
        t.matcher = makeIndex(all);
    }
    t.referenceLevels.push_back(target->reference);
    for (int level = 1; level < kReferenceLevels; ++level) {
        cv::Mat smaller;
        cv::pyrDown(t.referenceLevels.back(), smaller);
        t.referenceLevels.push_back(smaller);
    }
    Observation o;
    o.name = target->name;
    t.target = std::move(target);
    state_->targets.push_back(std::move(t));
    state_->observations.push_back(std::move(o));
}

std::size_t ImageTracker::targetCount() const {
    return state_->targets.size();
}

const CameraModel& ImageTracker::camera() const {
    return state_->camera;
}

const std::vector<Observation>& ImageTracker::process(const cv::Mat& frame) {
    State& s = *state_;
    if (frame.empty() || frame.size() != s.camera.size ||
        (frame.type() != CV_8UC1 && frame.type() != CV_8UC3))
        throw std::invalid_argument(
            "ImageTracker.process: a frame of " + std::to_string(frame.cols) + "x" +
            std::to_string(frame.rows) + " with " + std::to_string(frame.channels()) +
            " channel(s) of depth " + std::to_string(frame.depth()) + "; expected the camera's " +
            std::to_string(s.camera.size.width) + "x" + std::to_string(s.camera.size.height) +
            ", 8-bit grey or BGR");
    if (!s.flow) {
        // A module that cannot be loaded fails each frame the same way; the caller says it once.
        const Result<const FlowModule*> flow = flowModule();
        if (!flow)
            throw std::runtime_error("ImageTracker.process: no optical flow: " + flow.message());
        s.flow = flow.value();
    }
    if (frame.channels() == 3)
        cv::cvtColor(frame, s.grey, cv::COLOR_BGR2GRAY);
    else
        frame.copyTo(s.grey);
    s.process();
    return s.observations;
}

void ImageTracker::reset() {
    State& s = *state_;
    for (std::size_t i = 0; i < s.targets.size(); ++i) {
        s.targets[i].tracking = false;
        s.targets[i].misses = 0;
        Observation fresh;
        fresh.name = s.observations[i].name;
        s.observations[i] = fresh;
    }
    s.previousPyramid.clear();
    s.nextDetection = 0;
}

} // namespace aula::vision
