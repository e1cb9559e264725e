// The camera module: OpenCV's capture (videoio) of V4L2 cameras and video files. It is loaded at
// the first real camera or video file opened (backends/vision/camera_sources.h), so that the app
// starts without videoio and the many libraries it brings.
#include "backends/vision/camera_sources.h"
#include "platform/core/result.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <system_error>
#include <utility>

namespace aula::vision {
namespace {

// Frames a second a source says it delivers, kept to what a camera can mean: a file or driver
// that says 0, or nonsense, is read at 30.
double sensibleRate(double fps) {
    return fps >= 1.0 && fps <= 240.0 ? fps : 30.0;
}

// A failure of this module's own. The module is built from the engine layer's headers and links
// none of its code, so its problems are made without `Problem`'s escaping constructor (which is
// the core's); the texts are this file's constants and need no escaping.
Result<void> failure(const char* what) {
    Problem problem;
    problem.what = what;
    return Result<void>(Problems{std::move(problem)});
}

// Every frame handed on is BGR with three channels, whatever the source decoded.
void toBgr(cv::Mat& frame) {
    if (frame.channels() == 1)
        cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
    else if (frame.channels() == 4)
        cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
}

// What a camera and a video file share: OpenCV's capture, what the source is called, and the rate
// it said it delivers when it was opened.
class Capture : public FrameSource {
public:
    const std::string& name() const override { return name_; }
    bool isOpen() const override { return capture_.isOpened(); }
    void close() override { capture_.release(); }
    double framesPerSecond() const override { return fps_; }

protected:
    explicit Capture(std::string name) : name_(std::move(name)) {}
    // After an attempt to open: takes the rate the source reports, or lets go of it and fails
    // with `problem`.
    Result<void> settleOpen(bool opened, const char* problem);
    // Reads the next picture and makes it BGR; false when the source gave none.
    bool readBgr(cv::Mat& frame);

    std::string name_;
    cv::VideoCapture capture_;
    double fps_ = 30.0;
};

class Camera final : public Capture {
public:
    Camera(std::string device, std::optional<int> index)
        : Capture(std::move(device)), index_(index) {}
    Result<void> open() override;
    GrabStatus grab(cv::Mat& frame, std::string& reason) override;
    bool pacesItself() const override { return true; }

private:
    std::optional<int> index_;
};

class VideoFile final : public Capture {
public:
    explicit VideoFile(std::filesystem::path file)
        : Capture(file.string()), file_(std::move(file)) {}
    Result<void> open() override;
    GrabStatus grab(cv::Mat& frame, std::string& reason) override;
    bool pacesItself() const override { return false; }

private:
    std::filesystem::path file_;
    // A frame was read since the last start; a file with none at all does not loop but fails.
    bool framesSinceStart_ = false;
};

Result<void> Capture::settleOpen(bool opened, const char* problem) {
    if (!opened || !capture_.isOpened()) {
        capture_.release();
        return failure(problem);
    }
    fps_ = sensibleRate(capture_.get(cv::CAP_PROP_FPS));
    return {};
}

bool Capture::readBgr(cv::Mat& frame) {
    if (!capture_.read(frame) || frame.empty())
        return false;
    toBgr(frame);
    return true;
}

Result<void> Camera::open() {
    capture_.release();
    std::error_code ec;
    if (!std::filesystem::exists(name_, ec))
        return failure("no such device");
    const bool opened =
        index_ ? capture_.open(*index_, cv::CAP_V4L2) : capture_.open(name_, cv::CAP_V4L2);
    if (Result<void> settled =
            settleOpen(opened, "cannot open it as a V4L2 camera (not a capture device, or busy)");
        !settled)
        return settled;
    // One buffer, where the driver allows it: a frame waiting in a queue is a frame late.
    capture_.set(cv::CAP_PROP_BUFFERSIZE, 1);
    return {};
}

GrabStatus Camera::grab(cv::Mat& frame, std::string& reason) {
    if (!capture_.isOpened()) {
        reason = "the camera is not open";
        return GrabStatus::Failed;
    }
    if (!readBgr(frame)) {
        capture_.release();
        reason = "the camera delivered no picture (unplugged, or taken by another program)";
        return GrabStatus::Failed;
    }
    return GrabStatus::Got;
}

Result<void> VideoFile::open() {
    capture_.release();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file_, ec))
        return failure("no such file");
    framesSinceStart_ = false;
    return settleOpen(capture_.open(file_.string(), cv::CAP_FFMPEG),
                      "FFmpeg cannot read it as a video");
}

GrabStatus VideoFile::grab(cv::Mat& frame, std::string& reason) {
    if (!capture_.isOpened()) {
        reason = "the video is not open";
        return GrabStatus::Failed;
    }
    if (readBgr(frame)) {
        framesSinceStart_ = true;
        return GrabStatus::Got;
    }
    if (!framesSinceStart_) {
        capture_.release();
        reason = "the video has no frame that FFmpeg can decode";
        return GrabStatus::Failed;
    }
    // At the end: back to the start, by seeking when the container allows it, else by opening the
    // file again.
    framesSinceStart_ = false;
    if (!capture_.set(cv::CAP_PROP_POS_FRAMES, 0.0)) {
        // The problem's own text: joining a result's problems is the core's code.
        if (const Result<void> opened = open(); !opened) {
            reason = "cannot start the video again: " + opened.problems().front().what;
            return GrabStatus::Failed;
        }
    }
    return GrabStatus::Ended;
}

std::unique_ptr<FrameSource> makeCamera(const std::string& device, std::optional<int> index) {
    return std::make_unique<Camera>(device, index);
}

std::unique_ptr<FrameSource> makeVideoFile(const std::filesystem::path& file) {
    return std::make_unique<VideoFile>(file);
}

constexpr CaptureModule kModule{&makeCamera, &makeVideoFile};

} // namespace
} // namespace aula::vision

extern "C" const void* aula_camera_module() {
    return &aula::vision::kModule;
}
