// A source of camera frames, as the pipeline (`camera_pipeline.h`) reads it. Kept apart from the
// sources themselves so that the camera module (camera_sources.h) builds against this alone.
#pragma once

#include "backends/vision/camera_model.h"
#include "platform/core/result.h"
#include "platform/services/camera_feed.h"

#include <opencv2/core.hpp>
#include <optional>
#include <string>

namespace aula::vision {

enum class GrabStatus {
    Got,   // a frame
    Ended, // the source has no more frames now (a video file at its end); the next grab starts over
    Failed, // the source broke (a camera unplugged); it is closed, and must be opened again
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // What the source is, for messages: the device, the file, "virtual camera".
    virtual const std::string& name() const = 0;
    // Opens the source, or fails with the reason (which does not repeat the name).
    virtual Result<void> open() = 0;
    virtual bool isOpen() const = 0;
    // Lets go of the device; the next `open` takes it again.
    virtual void close() = 0;
    // The next frame, CV_8UC3 BGR. On Failed, `reason` says why (without the name).
    virtual GrabStatus grab(cv::Mat& frame, std::string& reason) = 0;
    // Frames a second the source delivers; pacing sources (a file, the virtual camera) are read at
    // this rate.
    virtual double framesPerSecond() const = 0;
    // Whether the source itself keeps to its rate (a camera's read waits for the next picture);
    // otherwise whoever reads it waits between frames.
    virtual bool pacesItself() const = 0;
    // The camera's model when the source knows it exactly (the virtual camera); otherwise none, and
    // a calibration file or a field of view stands in.
    virtual std::optional<CameraModel> model() const { return std::nullopt; }
    // The learner's controls, for the virtual camera only.
    virtual CameraControls* controls() { return nullptr; }
};

} // namespace aula::vision
