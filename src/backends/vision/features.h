// The one feature recipe that target compilation and frame detection share: a target is described
// by the same detector, at the same scales, as the frames it is looked for in, or its descriptors
// would not match.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <vector>

namespace aula::vision {

// Targets are measured in a reference picture whose longer side is this many pixels: big enough
// for fine texture, small enough that the detector's pyramid reaches a card 160 px wide in a
// 640x480 frame.
inline constexpr int kReferenceLongSide = 480;

// ORB over a pyramid of `kFeatureLevels` scales, `kFeatureScale` apart.
inline constexpr int kFeatureLevels = 8;
inline constexpr float kFeatureScale = 1.2f;
// Keypoints kept per target picture and per camera frame.
inline constexpr int kTargetFeatures = 1000;
inline constexpr int kFrameFeatures = 1200;

cv::Ptr<cv::ORB> makeTargetDetector();
cv::Ptr<cv::ORB> makeFrameDetector();

// The picture as the tracker measures it: one grey channel, scaled so that its longer side is
// `kReferenceLongSide` (area-averaged when shrinking). Accepts 1, 3 (BGR) or 4 (BGRA) channels.
cv::Mat referencePicture(const cv::Mat& picture);

// Up to `count` corners good for optical flow, spread over the picture: the picture is cut into a
// grid of about `count` cells and each cell gives its strongest corner, if it has one.
std::vector<cv::Point2f> spreadTrackingPoints(const cv::Mat& grey, int count);

} // namespace aula::vision
