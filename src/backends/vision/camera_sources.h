// Where camera frames come from: a real camera (V4L2), a video file (FFmpeg), or the virtual camera
// with the cards of the target database on its desk. Each gives BGR frames one at a time; the
// pipeline (`camera_pipeline.h`) paces, tracks and publishes them.
#pragma once

#include "backends/vision/camera_model.h"
#include "backends/vision/frame_source.h"
#include "backends/vision/target_file.h"
#include "backends/vision/virtual_camera.h"
#include "platform/services/camera_feed.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace aula::vision {

struct CaptureModule;

// A camera and a video file are read with OpenCV's capture, in the camera module
// (`libaula-camera.so`, see platform/services/modules.h), loaded when the first one is opened: a
// start that uses only the virtual camera never loads OpenCV's videoio and what it brings. When the
// module cannot be loaded, `open` fails with the module's name and the dynamic loader's reason.
class CaptureSource : public FrameSource {
public:
    const std::string& name() const override { return name_; }
    Result<void> open() override;
    bool isOpen() const override { return capture_ && capture_->isOpen(); }
    void close() override {
        if (capture_)
            capture_->close();
    }
    GrabStatus grab(cv::Mat& frame, std::string& reason) override;
    double framesPerSecond() const override {
        return capture_ ? capture_->framesPerSecond() : 30.0;
    }

protected:
    explicit CaptureSource(std::string name) : name_(std::move(name)) {}
    // Whether there is something to open at all, or the reason there is not. Checked before the
    // module is loaded, so a missing device costs no libraries.
    virtual Result<void> present() const = 0;
    virtual std::unique_ptr<FrameSource> make(const CaptureModule& module) const = 0;
    // What `grab` says while nothing is open.
    virtual const char* notOpen() const = 0;

    std::string name_;

private:
    std::unique_ptr<FrameSource> capture_;
};

// A camera through V4L2: "/dev/videoN", or "N" for /dev/videoN.
class V4l2Camera : public CaptureSource {
public:
    explicit V4l2Camera(std::string device);
    bool pacesItself() const override { return true; }

private:
    Result<void> present() const override;
    std::unique_ptr<FrameSource> make(const CaptureModule& module) const override;
    const char* notOpen() const override { return "the camera is not open"; }
    std::optional<int> index_; // when given as a number
};

// A video file through FFmpeg, any format it reads. At its end it reports Ended once and then plays
// again from the start, so a recorded clip stands in for a camera for as long as needed.
class VideoFileSource : public CaptureSource {
public:
    explicit VideoFileSource(std::filesystem::path file);
    bool pacesItself() const override { return false; }

private:
    Result<void> present() const override;
    std::unique_ptr<FrameSource> make(const CaptureModule& module) const override;
    const char* notOpen() const override { return "the video is not open"; }
    std::filesystem::path file_;
};

// The entry points of the camera module: the OpenCV capture of a V4L2 device (by its number when
// it was given as one, else by its path) and of a video file.
struct CaptureModule {
    std::unique_ptr<FrameSource> (*camera)(const std::string& device, std::optional<int> index);
    std::unique_ptr<FrameSource> (*file)(const std::filesystem::path& file);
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
    Result<void> open() override { return {}; }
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
    // Made with the cards on its desk at the first grab or move, under `mutex_` (see camera()).
    std::unique_ptr<VirtualCamera> camera_;
    VirtualCamera& camera();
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
Result<SourceChoice> chooseSource(const std::string& word);

} // namespace aula::vision
