// Where camera frames come from: a real camera (V4L2), a video file (FFmpeg), or the virtual camera
// with the cards of the target database on its desk. Each gives BGR frames one at a time; the
// pipeline (`camera_pipeline.h`) paces, tracks and publishes them.
#pragma once

#include "backends/vision/camera_model.h"
#include "backends/vision/target_file.h"
#include "backends/vision/virtual_camera.h"
#include "platform/camera_feed.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <string>
#include <vector>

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
    // Opens the source; false with the reason in `error` (which does not repeat the name).
    virtual bool open(std::string& error) = 0;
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

// What a camera and a video file share: OpenCV's capture, what the source is called, and the rate
// it said it delivers when it was opened.
class CaptureSource : public FrameSource {
public:
    const std::string& name() const override { return name_; }
    bool isOpen() const override { return capture_.isOpened(); }
    void close() override { capture_.release(); }
    double framesPerSecond() const override { return fps_; }

protected:
    explicit CaptureSource(std::string name) : name_(std::move(name)) {}
    // After an attempt to open: takes the rate the source reports, or lets go of it with
    // `problem` in `error`.
    bool settleOpen(bool opened, const char* problem, std::string& error);
    // Reads the next picture and makes it BGR; false when the source gave none.
    bool readBgr(cv::Mat& frame);

    std::string name_;
    cv::VideoCapture capture_;
    double fps_ = 30.0;
};

// A camera through V4L2: "/dev/videoN", or "N" for /dev/videoN.
class V4l2Camera : public CaptureSource {
public:
    explicit V4l2Camera(std::string device);
    bool open(std::string& error) override;
    GrabStatus grab(cv::Mat& frame, std::string& reason) override;
    bool pacesItself() const override { return true; }

private:
    std::optional<int> index_; // when given as a number
};

// A video file through FFmpeg, any format it reads. At its end it reports Ended once and then plays
// again from the start, so a recorded clip stands in for a camera for as long as needed.
class VideoFileSource : public CaptureSource {
public:
    explicit VideoFileSource(std::filesystem::path file);
    bool open(std::string& error) override;
    GrabStatus grab(cv::Mat& frame, std::string& reason) override;
    bool pacesItself() const override { return false; }

private:
    std::filesystem::path file_;
    // A frame was read since the last start; a file with none at all does not loop but fails.
    bool framesSinceStart_ = false;
};

// The pose a card held in the hand drifts about: 30 cm ahead, slightly tilted back.
CardPose handHeldPose();
// Where a hand-held card is `seconds` after it was brought into view: a few millimetres and a
// couple of degrees about `handHeldPose`, on a smooth path (sums of slow sines) that never repeats
// quickly, so the tracker follows real motion.
CardPose handHeldPose(double seconds);

// The virtual camera with every card of the target database on it (each card's printed picture at
// its printed width). It is safe to use from two threads: the pipeline's worker grabs while the
// learner's controls or the scenario commands move cards, each call under one lock.
class VirtualCameraSource : public FrameSource, public CameraControls {
public:
    VirtualCameraSource(const std::vector<std::shared_ptr<const CompiledTarget>>& targets,
                        VirtualCameraSettings settings = {});

    // FrameSource
    const std::string& name() const override { return name_; }
    bool open(std::string&) override { return true; }
    bool isOpen() const override { return true; }
    void close() override {}
    GrabStatus grab(cv::Mat& frame, std::string& reason) override;
    double framesPerSecond() const override;
    bool pacesItself() const override { return false; }
    std::optional<CameraModel> model() const override;
    CameraControls* controls() override { return this; }

    // CameraControls: a toggled card is held in the hand (`handHeldPose(seconds)`, from the frame
    // it came into view).
    std::vector<std::string> cards() const override;
    bool inView(const std::string& card) const override;
    void toggle(const std::string& card) override;
    std::shared_ptr<const CameraImage> thumbnail(const std::string& card) const override;

    // The scenario's hand: fixed poses and straight moves (a card placed so is no longer
    // hand-held). False for a card the database does not have.
    bool hasCard(const std::string& card) const;
    bool show(const std::string& card, const CardPose& pose);
    bool moveTo(const std::string& card, const CardPose& pose, int frames);
    void hide(const std::string& card);
    void hideAll();
    void setEffects(const CameraEffects& effects);
    CameraEffects effects() const;
    // Starts the camera's random numbers (the hand's shake, the noise) again from `seed`. Cards in
    // view stay at the poses they have now; a move under way stops where it is.
    void reseed(std::uint32_t seed);
    // The ground truth of the last frame rendered.
    VirtualFrame lastFrame() const;

private:
    mutable std::mutex mutex_;
    std::string name_ = "virtual camera";
    VirtualCameraSettings settings_;
    std::unique_ptr<VirtualCamera> camera_;
    struct CardInfo {
        cv::Mat printed;
        double widthMetres = 0.1;
        std::shared_ptr<const CameraImage> thumbnail;
    };
    std::map<std::string, CardInfo> cards_;
    std::vector<std::string> order_;     // the database's order
    std::map<std::string, double> held_; // hand-held cards and the time they came into view
    std::uint64_t frames_ = 0;           // frames rendered, for the hand's clock
    VirtualFrame last_;
    // The cards in view, kept apart under a lock of their own: the window asks about them every
    // frame, and it must not wait for a frame being rendered under `mutex_`. Written only with
    // `mutex_` held too (that one first).
    mutable std::mutex inViewMutex_;
    std::vector<std::string> inView_;
    void noteInView();
};

// Which source a `--camera` word means: "virtual", "/dev/videoN" or "N" (a V4L2 camera), anything
// else a video file. An empty word, or a file that does not exist, is refused with the reason.
enum class SourceKind { Virtual, Camera, File };
struct SourceChoice {
    SourceKind kind = SourceKind::Virtual;
    std::string where; // the device or the file
};
std::optional<SourceChoice> chooseSource(const std::string& word, std::string& error);

} // namespace aula::vision
