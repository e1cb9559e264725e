// Pyramidal optical flow, the one part of the tracker that needs OpenCV's video library. That
// library brings OpenCV's neural-network library and protobuf with it (about 3 MB of a process
// that loads them), so it lives in the flow module (`libaula-flow.so`, src/modules/flow), loaded
// at the first frame the tracker processes: a run that tracks nothing never loads them.
#pragma once

#include "platform/core/result.h"

#include <opencv2/core.hpp>

namespace aula::vision {

// OpenCV's own functions, as the module hands them over: cv::buildOpticalFlowPyramid and
// cv::calcOpticalFlowPyrLK, whose documentation says what each argument means.
struct FlowModule {
    int (*buildPyramid)(cv::InputArray image, cv::OutputArrayOfArrays pyramid, cv::Size window,
                        int levels, bool derivatives, int pyramidBorder, int derivativeBorder,
                        bool reuseImage);
    void (*track)(cv::InputArray previous, cv::InputArray next, cv::InputArray previousPoints,
                  cv::InputOutputArray nextPoints, cv::OutputArray status, cv::OutputArray error,
                  cv::Size window, int levels, cv::TermCriteria criteria, int flags,
                  double minEigenThreshold);
};

// The flow module, loaded at the first call, or a failure saying why it cannot be (the module's
// file, the folders looked in and the loader's reason).
Result<const FlowModule*> flowModule();

} // namespace aula::vision
