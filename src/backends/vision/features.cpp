/*
 * Sets up the ORB detectors and prepares the pictures and points that tracking measures against.
 * Both detectors come from one parameter set and differ only in how many features they keep.
 * Pictures are reduced to one grey channel and a fixed long side, and corners are then picked cell
 * by cell over a grid. Nothing here keeps state between calls.
 */
#include "backends/vision/features.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace aula::vision {
namespace {

cv::Ptr<cv::ORB> makeOrb(int features) {
    // The edge threshold and patch size stay equal, as ORB needs; 31 is its own default.
    return cv::ORB::create(features, kFeatureScale, kFeatureLevels, 31, 0, 2, cv::ORB::HARRIS_SCORE,
                           31, 12);
}

} // namespace

cv::Ptr<cv::ORB> makeTargetDetector() {
    return makeOrb(kTargetFeatures);
}

cv::Ptr<cv::ORB> makeFrameDetector() {
    return makeOrb(kFrameFeatures);
}

cv::Mat referencePicture(const cv::Mat& picture) {
    CV_Assert(!picture.empty());
    cv::Mat grey;
    // A grey input shares its pixels with the caller's picture; the resize writes to a separate
    // `out`, so the input stays unchanged.
    if (picture.channels() == 1)
        grey = picture;
    else if (picture.channels() == 3)
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, grey, cv::COLOR_BGRA2GRAY);
    else
        CV_Error(cv::Error::StsBadArg, "referencePicture: expected 1, 3 or 4 channels");
    const int longSide = std::max(grey.cols, grey.rows);
    const double scale = static_cast<double>(kReferenceLongSide) / longSide;
    // A 1200x800 picture has scale 0.4 and becomes 480x320. The floor of 1 keeps a very thin strip
    // from rounding to an empty side.
    const cv::Size size(std::max(1, static_cast<int>(std::lround(grey.cols * scale))),
                        std::max(1, static_cast<int>(std::lround(grey.rows * scale))));
    cv::Mat out;
    cv::resize(grey, out, size, 0, 0, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

std::vector<cv::Point2f> spreadTrackingPoints(const cv::Mat& grey, int count) {
    std::vector<cv::Point2f> points;
    if (grey.empty() || count <= 0)
        return points;
    // Cells of about equal area: as many columns and rows as the picture's proportions ask for.
    const double aspect = static_cast<double>(grey.cols) / grey.rows;
    // For 480x320 and a count of 96, sqrt(96 * 1.5) gives 12 columns, and the rounded-up division
    // gives 8 rows.
    const int columns = std::max(1, static_cast<int>(std::lround(std::sqrt(count * aspect))));
    const int rows = std::max(1, (count + columns - 1) / columns);
    // Corners too close to the picture's edge have no neighbourhood for the flow's window.
    const int margin = 8;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int x0 = std::max(margin, c * grey.cols / columns);
            const int x1 = std::min(grey.cols - margin, (c + 1) * grey.cols / columns);
            const int y0 = std::max(margin, r * grey.rows / rows);
            const int y1 = std::min(grey.rows - margin, (r + 1) * grey.rows / rows);
            // Clipping to the margin can leave a sliver or a negative extent, which must not reach
            // `cv::Rect`.
            if (x1 - x0 < 4 || y1 - y0 < 4)
                continue;
            std::vector<cv::Point2f> best;
            // The 0.02 quality is relative to the cell's own best corner, so faint cells still
            // contribute. Positions come back relative to the cell, hence the added offset.
            cv::goodFeaturesToTrack(grey(cv::Rect(x0, y0, x1 - x0, y1 - y0)), best, 1, 0.02, 4);
            if (!best.empty())
                points.emplace_back(best.front().x + static_cast<float>(x0),
                                    best.front().y + static_cast<float>(y0));
        }
    }
    return points;
}

} // namespace aula::vision
