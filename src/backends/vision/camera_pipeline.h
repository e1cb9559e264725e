// The camera feed the engine's tracking service takes its views from: a frame source and an image
// tracker over the target database's cards.
//
// Two ways to run:
//   - threaded (the app on the desktop): one thread grabs at the source's rate and keeps only the
//     newest frame; another tracks whatever frame is newest when it is ready for one and publishes
//     the view. A slow tracker skips frames and never falls behind; `latest()` never waits for
//     either. Both threads sleep while nothing is wanted and stop, joined, when the pipeline goes.
//   - stepped (headless and scenario runs): `step(now)` grabs and tracks, on the calling thread,
//     every frame due by `now` at the source's rate, so that runs repeat exactly.
//
// A source that cannot be opened or breaks is one error line naming it, then views with no picture
// and every target at status 0, and a new try every `retrySeconds`; a source that opens again is
// used again, with a line saying so.
#pragma once

#include "backends/vision/camera_model.h"
#include "backends/vision/camera_sources.h"
#include "backends/vision/image_tracker.h"
#include "backends/vision/target_file.h"
#include "platform/services/camera_feed.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace aula::vision {

// What the pipeline needs of a tracker: the image tracker, or a stand-in in tests.
class FrameTracker {
public:
    virtual ~FrameTracker() = default;
    // One observation per target, as `ImageTracker::process`.
    virtual const std::vector<Observation>& process(const cv::Mat& frame) = 0;
    virtual void reset() = 0;
};

// Makes the tracker for frames seen through `camera` (the model at the size tracked).
using TrackerFactory = std::function<std::unique_ptr<FrameTracker>(const CameraModel& camera)>;
// The image tracker over `targets`.
TrackerFactory imageTrackerFactory(std::vector<std::shared_ptr<const CompiledTarget>> targets,
                                   TrackerSettings settings = {});

enum class PipelineMode { Threaded, Stepped };

struct PipelineSettings {
    PipelineMode mode = PipelineMode::Threaded;
    // The camera's calibration, at whatever size it was made (scaled to the frames'); none: the
    // source's own model, or a 60-degree field of view.
    std::optional<CameraModel> calibration;
    double fieldOfViewDegrees = 60.0;
    // Frames wider than this are tracked at a copy scaled down to it.
    int trackWidth = 640;
    double retrySeconds = 2.0;
    // Stepped: at most this many frames in one step; a longer gap skips the older frames.
    int maxFramesPerStep = 30;
};

class CameraPipeline : public CameraFeed {
public:
    // `targets` are what the views report on (in this order); `problems` are the target files that
    // could not be read, said once as error lines.
    CameraPipeline(std::unique_ptr<FrameSource> source,
                   std::vector<std::shared_ptr<const CompiledTarget>> targets,
                   TrackerFactory trackers, PipelineSettings settings = {},
                   const Problems& problems = {});
    ~CameraPipeline() override;
    CameraPipeline(const CameraPipeline&) = delete;
    CameraPipeline& operator=(const CameraPipeline&) = delete;

    std::shared_ptr<const CameraView> latest() override;
    void setWanted(bool wanted) override;
    void step(double now) override;
    CameraControls* controls() override { return controls_; }
    std::vector<FeedMessage> takeMessages() override;

    FrameSource& source() { return *source_; }
    // Frames grabbed and frames tracked so far (the threaded mode tracks fewer when it is slow).
    std::uint64_t framesGrabbed() const;
    std::uint64_t framesTracked() const;

private:
    struct Frame {
        cv::Mat image;
        std::uint64_t index = 0;
        bool restart = false;    // the first after a jump (an open, a loop): tracks start afresh
        std::uint64_t epoch = 0; // frames of an epoch before the source last went down are stale
    };
    // One attempt at a frame: opens the source when it is closed and a try is due, grabs, and says
    // what went wrong. `now` is the mode's clock (steady seconds, or the scaled clock).
    std::optional<Frame> grabOne(double now);
    // The source is down: one line the first time, a no-camera view, the next try planned.
    void goDown(double now, const std::string& what);
    std::string formatSeconds() const;
    void trackAndPublish(const Frame& frame);
    void publishNoCamera();
    void say(LogLevel level, std::string text);
    // What the tracker last failed with, so that a failure repeated frame after frame is said once.
    std::string trackFailure_;
    void grabLoop();
    void trackLoop();

    std::unique_ptr<FrameSource> source_;
    std::vector<std::shared_ptr<const CompiledTarget>> targets_;
    TrackerFactory trackers_;
    PipelineSettings settings_;
    CameraControls* controls_ = nullptr;

    // The tracking side (the tracking thread, or the stepping one).
    std::unique_ptr<FrameTracker> tracker_;
    cv::Size trackerFor_{0, 0};
    CameraModel model_;

    // The grabbing side (the grabbing thread, or the stepping one).
    bool down_ = false;    // the source failed; quiet retries until it delivers again
    double nextTry_ = 0.0; // when to open it again
    bool restartNext_ = true;
    std::uint64_t grabbed_ = 0;
    std::optional<double> stepStart_; // stepped: when frame 0 of this run of wanted steps was due
    std::uint64_t stepFrames_ = 0;

    mutable std::mutex mutex_; // guards what follows
    std::shared_ptr<const CameraView> latest_;
    std::vector<FeedMessage> messages_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::uint64_t epoch_ = 0;
    std::optional<Frame> newest_; // threaded: the newest frame not yet tracked
    std::uint64_t grabbedCount_ = 0, trackedCount_ = 0;
    std::condition_variable wake_;
    std::thread grabber_, trackerThread_;
};

// The folder the build compiles the cards into; empty when the build names none.
std::filesystem::path defaultTargetFolder();

} // namespace aula::vision
