// Finds printed targets in camera frames and follows them: detection (features matched with a
// ratio test, a robust homography, accepted only with enough inliers and a convex outline of
// sensible size) for targets not being tracked, one target per frame in turn when there are many;
// then frame-to-frame tracking (pyramidal optical flow checked forward and backward, a homography
// each frame, and a periodic correction against the target's own picture so that error does not
// build up); the pose from the homography and the camera's intrinsics.
//
// Statuses, per target and frame:
//   2 DETECTED  on the frame a target is first matched;
//   3 TRACKED   while tracking holds with enough inliers and a small residual;
//   1 LIMITED   while a pose exists but is weak (few inliers, large residual, outline at the edge);
//   0 NO POSE   after `lostAfterFrames` frames in a row without a usable pose (before that, a
//               target that slips is LIMITED);
//   4 EXTENDED  never: it needs a motion sensor, which this tracker does not have.
#pragma once

#include "backends/vision/camera_model.h"
#include "backends/vision/target_file.h"
#include "platform/services/tracking.h"

#include <array>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace aula::vision {

struct TrackerSettings {
    // Detection: Lowe's ratio, RANSAC's reprojection threshold in pixels, the inliers needed.
    double ratio = 0.75;
    double ransacPixels = 4.0;
    int minDetectionInliers = 20;
    // Tracking: the flow's window and pyramid, the forward-backward error allowed in pixels, the
    // inliers needed for TRACKED and the largest median residual in pixels.
    int flowWindow = 21;
    int flowLevels = 3;
    double forwardBackwardPixels = 1.0;
    int minTrackedInliers = 12;
    double maxTrackedResidual = 2.0;
    // Frames between corrections against the target's own picture; 0 never corrects (what the
    // tests use to show the drift the correction removes).
    int correctEvery = 5;
    int lostAfterFrames = 3;
    // The baseline the benchmark compares against: full detection of every target on every frame,
    // no tracking.
    bool detectEveryFrame = false;
};

struct Observation {
    std::string name;
    TrackingStatus status = TrackingStatus::NoPose;
    bool hasPose = false;
    cv::Matx33d homography = cv::Matx33d::eye(); // reference pixels -> frame pixels
    std::array<cv::Point2f, 4> corners{};        // in the frame, clockwise from the top-left
    // Camera from card, metres, OpenCV's camera frame (see camera_model.h); card points as
    // CompiledTarget::onCard gives them.
    cv::Matx33d rotation = cv::Matx33d::eye();
    cv::Vec3d translation{0.0, 0.0, 0.0};
    int inliers = 0;
    double residualPixels = 0.0;
    bool detectedThisFrame = false; // the pose came from detection, not from tracking
};

class ImageTracker {
public:
    explicit ImageTracker(CameraModel camera, TrackerSettings settings = {});
    ~ImageTracker();
    ImageTracker(const ImageTracker&) = delete;
    ImageTracker& operator=(const ImageTracker&) = delete;

    // A missing target, one without a grey reference picture, or a second target of the same
    // name is refused with std::invalid_argument.
    void addTarget(std::shared_ptr<const CompiledTarget> target);
    std::size_t targetCount() const;
    const CameraModel& camera() const;

    // Processes one frame (CV_8UC1 grey, or CV_8UC3 BGR, of the camera's size) and returns one
    // observation per target, in the order the targets were added. Any other frame is refused
    // with std::invalid_argument saying what it was and what was expected; the tracks are kept.
    const std::vector<Observation>& process(const cv::Mat& frame);
    // Forgets every track (a new camera, a jump in time).
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace aula::vision
