#include "backends/vision/camera_pipeline.h"

#include "platform/core/format.h"

#include <chrono>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace aula::vision {
namespace {

class ImageTrackerAdapter : public FrameTracker {
public:
    ImageTrackerAdapter(const CameraModel& camera,
                        const std::vector<std::shared_ptr<const CompiledTarget>>& targets,
                        const TrackerSettings& settings)
        : tracker_(camera, settings) {
        for (const auto& t : targets)
            tracker_.addTarget(t);
    }
    const std::vector<Observation>& process(const cv::Mat& frame) override {
        return tracker_.process(frame);
    }
    void reset() override { tracker_.reset(); }

private:
    ImageTracker tracker_;
};

// OpenCV's axes (camera: x right, y down, z ahead; card: x right, y down the picture, z into it)
// and the engine's (camera: x right, y up, z ahead; card: x right, y up the picture, its printed
// side facing -z) differ by the sign of y on both sides: a point p is C p, a rotation C R C, with
// C = diag(1, -1, 1).
Vec3 engineAxes(const cv::Vec3d& t) {
    return Vec3(static_cast<float>(t[0]), static_cast<float>(-t[1]), static_cast<float>(t[2]));
}

Quat engineAxes(const cv::Matx33d& r) {
    const double c[3] = {1.0, -1.0, 1.0};
    glm::mat3 m(1.0f);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m[col][row] = static_cast<float>(c[row] * c[col] * r(row, col));
    return glm::normalize(glm::quat_cast(m));
}

std::shared_ptr<const CameraImage> rgbPicture(const cv::Mat& bgr) {
    auto image = std::make_shared<CameraImage>();
    image->width = bgr.cols;
    image->height = bgr.rows;
    image->rgb.resize(static_cast<std::size_t>(bgr.cols) * bgr.rows * 3);
    cv::Mat rgb(bgr.rows, bgr.cols, CV_8UC3, image->rgb.data());
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return image;
}

} // namespace

TrackerFactory imageTrackerFactory(std::vector<std::shared_ptr<const CompiledTarget>> targets,
                                   TrackerSettings settings) {
    return [targets = std::move(targets), settings](const CameraModel& camera) {
        return std::make_unique<ImageTrackerAdapter>(camera, targets, settings);
    };
}

std::filesystem::path defaultTargetFolder() {
#ifdef AULA_TARGETS_DIR
    return AULA_TARGETS_DIR;
#else
    return {};
#endif
}

CameraPipeline::CameraPipeline(std::unique_ptr<FrameSource> source,
                               std::vector<std::shared_ptr<const CompiledTarget>> targets,
                               TrackerFactory trackers, PipelineSettings settings,
                               const Problems& problems)
    : source_(std::move(source)), targets_(std::move(targets)), trackers_(std::move(trackers)),
      settings_(std::move(settings)) {
    controls_ = source_->controls();
    for (const Problem& p : problems)
        say(LogLevel::Error, "CameraPipeline.loadTargets: " + p.toString() +
                                 "; the other targets are still looked for");
    if (settings_.mode == PipelineMode::Threaded) {
        grabber_ = std::thread([this] { grabLoop(); });
        trackerThread_ = std::thread([this] { trackLoop(); });
    }
}

CameraPipeline::~CameraPipeline() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (grabber_.joinable())
        grabber_.join();
    if (trackerThread_.joinable())
        trackerThread_.join();
}

std::shared_ptr<const CameraView> CameraPipeline::latest() {
    std::lock_guard lock(mutex_);
    return latest_;
}

void CameraPipeline::setWanted(bool wanted) {
    {
        std::lock_guard lock(mutex_);
        if (wanted_ == wanted)
            return;
        wanted_ = wanted;
    }
    wake_.notify_all();
}

std::vector<FeedMessage> CameraPipeline::takeMessages() {
    std::lock_guard lock(mutex_);
    std::vector<FeedMessage> out;
    out.swap(messages_);
    return out;
}

std::uint64_t CameraPipeline::framesGrabbed() const {
    std::lock_guard lock(mutex_);
    return grabbedCount_;
}

std::uint64_t CameraPipeline::framesTracked() const {
    std::lock_guard lock(mutex_);
    return trackedCount_;
}

void CameraPipeline::say(LogLevel level, std::string text) {
    std::lock_guard lock(mutex_);
    messages_.push_back({level, std::move(text)});
}

void CameraPipeline::goDown(double now, const std::string& what) {
    // One line when the source goes down; the quiet retries that follow say nothing more.
    if (!down_)
        say(LogLevel::Error, what + "; trying again every " + formatSeconds() + " s");
    down_ = true;
    nextTry_ = now + settings_.retrySeconds;
    restartNext_ = true;
    source_->close();
    publishNoCamera();
}

std::string CameraPipeline::formatSeconds() const {
    return formatFloat(static_cast<float>(settings_.retrySeconds));
}

std::optional<CameraPipeline::Frame> CameraPipeline::grabOne(double now) {
    if (!source_->isOpen()) {
        if (down_ && now < nextTry_)
            return std::nullopt;
        if (const Result<void> opened = source_->open(); !opened) {
            goDown(now, "CameraPipeline.open: " + source_->name() + ": " + opened.message());
            return std::nullopt;
        }
        restartNext_ = true;
    }
    // A video at its end says so once and starts over: the frame after is its first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        cv::Mat image;
        std::string reason;
        const GrabStatus status = source_->grab(image, reason);
        if (status == GrabStatus::Ended) {
            restartNext_ = true;
            continue;
        }
        if (status == GrabStatus::Failed || image.empty()) {
            goDown(now, "CameraPipeline.grab: " + source_->name() + ": " +
                            (reason.empty() ? "no picture" : reason));
            return std::nullopt;
        }
        if (down_)
            say(LogLevel::Info,
                "CameraPipeline.grab: " + source_->name() + " delivers pictures again; using it");
        down_ = false;
        Frame frame;
        frame.image = std::move(image);
        frame.index = grabbed_++;
        frame.restart = restartNext_;
        restartNext_ = false;
        {
            std::lock_guard lock(mutex_);
            frame.epoch = epoch_;
            ++grabbedCount_;
        }
        return frame;
    }
    goDown(now, "CameraPipeline.grab: " + source_->name() + ": the video ended twice in a row");
    return std::nullopt;
}

void CameraPipeline::publishNoCamera() {
    auto view = std::make_shared<CameraView>();
    view->source = source_->name();
    view->frame = grabbed_;
    for (const auto& t : targets_) {
        TargetSighting s;
        s.targetName = t->name;
        s.printedWidth = static_cast<float>(t->printedWidthMm / 1000.0);
        view->sightings.push_back(std::move(s));
    }
    std::lock_guard lock(mutex_);
    // Frames being tracked from before the source went down are not published after this.
    ++epoch_;
    latest_ = std::move(view);
}

void CameraPipeline::trackAndPublish(const Frame& frame) {
    const cv::Size full = frame.image.size();
    cv::Mat tracked = frame.image;
    double scale = 1.0;
    if (full.width > settings_.trackWidth) {
        scale = static_cast<double>(settings_.trackWidth) / full.width;
        const cv::Size small(settings_.trackWidth,
                             std::max(1, static_cast<int>(std::lround(full.height * scale))));
        cv::resize(frame.image, tracked, small, 0, 0, cv::INTER_AREA);
    }
    if (!tracker_ || tracked.size() != trackerFor_) {
        const std::optional<CameraModel> own = source_->model();
        if (settings_.calibration)
            model_ = settings_.calibration->scaledTo(full);
        else if (own)
            model_ = own->size == full ? *own : own->scaledTo(full);
        else
            model_ = CameraModel::fromFieldOfView(full, settings_.fieldOfViewDegrees);
        tracker_ = trackers_(model_.scaledTo(tracked.size()));
        trackerFor_ = tracked.size();
    } else if (frame.restart) {
        tracker_->reset();
    }
    // A frame the tracker refuses (or an OpenCV failure inside it) costs that frame only: it is
    // said once, not at every frame, and the camera goes on. Left to escape, it would end the
    // worker thread and with it the app.
    const std::vector<Observation>* observed = nullptr;
    try {
        observed = &tracker_->process(tracked);
        trackFailure_.clear();
    } catch (const std::exception& e) {
        if (trackFailure_ != e.what()) {
            trackFailure_ = e.what();
            say(LogLevel::Error, "CameraPipeline.track: " + source_->name() + ": " + trackFailure_);
        }
        return;
    }
    const std::vector<Observation>& seen = *observed;

    auto view = std::make_shared<CameraView>();
    view->image = rgbPicture(frame.image);
    view->intrinsics = {static_cast<float>(model_.fx()),
                        static_cast<float>(model_.fy()),
                        static_cast<float>(model_.cx()),
                        static_cast<float>(model_.cy()),
                        full.width,
                        full.height};
    view->frame = frame.index;
    view->source = source_->name();
    view->sightings.reserve(seen.size());
    for (const Observation& o : seen) {
        TargetSighting s;
        s.targetName = o.name;
        s.status = o.status;
        s.hasPose = o.hasPose;
        s.position = engineAxes(o.translation);
        s.rotation = engineAxes(o.rotation);
        for (const auto& t : targets_)
            if (t->name == o.name)
                s.printedWidth = static_cast<float>(t->printedWidthMm / 1000.0);
        for (std::size_t i = 0; i < 4; ++i)
            s.corners[i] = Vec2(static_cast<float>(o.corners[i].x / scale),
                                static_cast<float>(o.corners[i].y / scale));
        view->sightings.push_back(std::move(s));
    }
    std::lock_guard lock(mutex_);
    ++trackedCount_;
    if (frame.epoch == epoch_)
        latest_ = std::move(view);
}

void CameraPipeline::step(double now) {
    if (settings_.mode != PipelineMode::Stepped)
        return;
    bool wanted = false;
    {
        std::lock_guard lock(mutex_);
        wanted = wanted_;
    }
    if (!wanted) {
        // Frames are due again from the moment something is wanted, none are caught up on.
        stepStart_.reset();
        return;
    }
    const double period = 1.0 / source_->framesPerSecond();
    if (!stepStart_) {
        // Wanted again after a pause: what was tracked before is out of date.
        stepStart_ = now;
        stepFrames_ = 0;
        restartNext_ = true;
    }
    int done = 0;
    // Due times are counted from the start, so that no rounding builds up; a wait counts as over
    // within a microsecond, as the engine's timers do.
    while (*stepStart_ + static_cast<double>(stepFrames_) * period <= now + 1e-6 &&
           done < settings_.maxFramesPerStep) {
        ++stepFrames_;
        ++done;
        if (std::optional<Frame> frame = grabOne(now))
            trackAndPublish(*frame);
    }
    if (*stepStart_ + static_cast<double>(stepFrames_) * period <= now + 1e-6) {
        // Far behind (a long frame): the older frames are skipped.
        stepStart_ = now + period;
        stepFrames_ = 0;
    }
}

void CameraPipeline::grabLoop() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point origin = Clock::now();
    const auto seconds = [origin] {
        return std::chrono::duration<double>(Clock::now() - origin).count();
    };
    const auto at = [origin](double s) {
        return origin +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    double next = 0.0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!wanted_ && !stopping_) {
                lock.unlock();
                // A camera nobody looks through is let go (its light goes off); files and the
                // virtual camera keep their place.
                if (source_->pacesItself() && source_->isOpen())
                    source_->close();
                lock.lock();
            }
            if (!wanted_ && !stopping_) {
                wake_.wait(lock, [this] { return stopping_ || wanted_; });
                // Wanted again after a pause: what was tracked before is out of date.
                restartNext_ = true;
            }
            if (stopping_)
                return;
            if (down_ && seconds() < nextTry_) {
                wake_.wait_until(lock, at(nextTry_), [this] { return stopping_ || !wanted_; });
                continue;
            }
            if (!source_->pacesItself() && seconds() < next) {
                wake_.wait_until(lock, at(next), [this] { return stopping_ || !wanted_; });
                if (stopping_ || !wanted_)
                    continue;
            }
        }
        const double now = seconds();
        std::optional<Frame> frame = grabOne(now);
        if (!frame)
            continue;
        next = std::max(next + 1.0 / source_->framesPerSecond(), now);
        {
            std::lock_guard lock(mutex_);
            // Only the newest frame waits for the tracker: an older one still waiting is dropped,
            // but not its news that tracks must start afresh.
            const bool restart = newest_ && newest_->restart;
            newest_ = std::move(*frame);
            newest_->restart = newest_->restart || restart;
        }
        wake_.notify_all();
    }
}

void CameraPipeline::trackLoop() {
    for (;;) {
        Frame frame;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || newest_.has_value(); });
            if (stopping_)
                return;
            frame = std::move(*newest_);
            newest_.reset();
        }
        trackAndPublish(frame);
    }
}

} // namespace aula::vision
