#include "backends/vision/target_compiler.h"

#include "backends/vision/features.h"

namespace aula::vision {

namespace {
// Tracking points asked for per target: enough for a robust homography with part of the card
// covered, few enough that the flow stays well inside a frame's budget.
constexpr int kTrackingPoints = 100;
} // namespace

CompiledTarget compileTarget(std::string name, const cv::Mat& picture, double printedWidthMm) {
    CompiledTarget target;
    target.name = std::move(name);
    target.printedWidthMm = printedWidthMm;
    target.reference = referencePicture(picture);
    // TODO(file format): keep the colour picture in `printed`.
    makeTargetDetector()->detectAndCompute(target.reference, cv::noArray(), target.keypoints,
                                           target.descriptors);
    target.trackingPoints = spreadTrackingPoints(target.reference, kTrackingPoints);
    target.quality.features = static_cast<int>(target.keypoints.size());
    // TODO(rating): coverage, distinctiveness and the score.
    return target;
}

void rateTargets(std::span<CompiledTarget>) {}

std::string poorTargetReasons(const CompiledTarget&) {
    return {};
}

} // namespace aula::vision
