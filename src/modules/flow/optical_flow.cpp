// The flow module's entry point: OpenCV's pyramidal optical flow, from its video library, which
// the app then loads only once the tracker needs it (backends/vision/optical_flow.h).
#include "backends/vision/optical_flow.h"

#include <opencv2/video/tracking.hpp>

namespace aula::vision {
namespace {

constexpr FlowModule kModule{&cv::buildOpticalFlowPyramid, &cv::calcOpticalFlowPyrLK};

} // namespace
} // namespace aula::vision

extern "C" const void* aula_flow_module() {
    return &aula::vision::kModule;
}
