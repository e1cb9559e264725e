// The camera pipeline with a stand-in source and tracker: the newest frame only (a slow tracker
// drops frames, it never lags), threads that start, sleep and stop, a source that fails and comes
// back, stepped frames on the virtual clock, frames tracked at a scaled copy, and sightings in the
// engine's axes.
#include "backends/vision/camera_pipeline.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace aula::vision {
namespace {

using namespace std::chrono_literals;

// Frames of one grey level each, the frame's number (mod 250), at `fps`; it can refuse to open a
// number of times and break at a given frame.
struct SourceScript {
    std::atomic<int> opens{0};
    std::atomic<int> grabs{0};
    int refuseOpens = 0;  // the first this many opens fail
    int breakAtGrab = -1; // this grab fails (counted from 0 over the whole run)
    cv::Size size{64, 48};
    double fps = 30.0;
};

class FakeSource : public FrameSource {
public:
    explicit FakeSource(SourceScript& script) : script_(script) {}
    const std::string& name() const override { return name_; }
    Result<void> open() override {
        if (script_.opens++ < script_.refuseOpens)
            return Result<void>::failure("", "the fake camera is unplugged");
        open_ = true;
        return {};
    }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    GrabStatus grab(cv::Mat& frame, std::string& reason) override {
        const int n = script_.grabs++;
        if (n == script_.breakAtGrab) {
            open_ = false;
            reason = "the cable came out";
            return GrabStatus::Failed;
        }
        frame = cv::Mat(script_.size, CV_8UC3, cv::Scalar::all(n % 250));
        return GrabStatus::Got;
    }
    double framesPerSecond() const override { return script_.fps; }
    bool pacesItself() const override { return false; }

private:
    SourceScript& script_;
    std::string name_ = "fake";
    bool open_ = false;
};

// A tracker that takes `delay` per frame and reports the frame's grey level as the card's x, so a
// view shows which frame its sighting came from.
struct TrackerScript {
    // Set by the test while the tracking thread reads it.
    std::atomic<std::chrono::milliseconds> delay{std::chrono::milliseconds{0}};
    std::atomic<int> made{0};
    std::atomic<int> resets{0};
    cv::Size lastSize;
    CameraModel lastModel;
    cv::Matx33d rotation = cv::Matx33d::eye();
    cv::Vec3d translation{0.0, 0.0, 0.3};
    std::array<cv::Point2f, 4> corners{};
    // Frames from this one on (counted from 1) are refused until `refuseUntil`.
    int refuseFrom = 0;
    int refuseUntil = 0;
    int processed = 0;
};

class FakeTracker : public FrameTracker {
public:
    FakeTracker(TrackerScript& script, const CameraModel& model) : script_(script) {
        script_.lastModel = model;
        ++script_.made;
    }
    const std::vector<Observation>& process(const cv::Mat& frame) override {
        std::this_thread::sleep_for(script_.delay.load());
        ++script_.processed;
        if (script_.processed >= script_.refuseFrom && script_.processed < script_.refuseUntil)
            throw std::invalid_argument("ImageTracker.process: expected a frame of 640x480");
        script_.lastSize = frame.size();
        Observation o;
        o.name = "ficha";
        o.status = TrackingStatus::Tracked;
        o.hasPose = true;
        o.rotation = script_.rotation;
        o.translation = script_.translation;
        o.translation[0] = frame.at<cv::Vec3b>(0, 0)[0];
        o.corners = script_.corners;
        out_ = {o};
        return out_;
    }
    void reset() override { ++script_.resets; }

private:
    TrackerScript& script_;
    std::vector<Observation> out_;
};

std::vector<std::shared_ptr<const CompiledTarget>> oneTarget() {
    auto t = std::make_shared<CompiledTarget>();
    t->name = "ficha";
    t->printedWidthMm = 120.0;
    return {t};
}

class PipelineTest : public ::testing::Test {
protected:
    std::unique_ptr<CameraPipeline> make(PipelineMode mode, const Problems& problems = {},
                                         double retrySeconds = 2.0) {
        PipelineSettings s;
        s.mode = mode;
        s.retrySeconds = retrySeconds;
        return std::make_unique<CameraPipeline>(
            std::make_unique<FakeSource>(source_), oneTarget(),
            [this](const CameraModel& m) { return std::make_unique<FakeTracker>(tracker_, m); }, s,
            problems);
    }
    // Waits (at most 5 s) until `done` holds.
    template <class F> static bool eventually(F done) {
        for (int i = 0; i < 500; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return done();
    }
    static int level(const CameraView& v) { return v.image->rgb[0]; }

    SourceScript source_;
    TrackerScript tracker_;
};

TEST_F(PipelineTest, ASlowTrackerTracksOnlyTheNewestFrameAndItsViewShowsThatFrame) {
    source_.fps = 400.0;
    tracker_.delay = 25ms;
    auto pipeline = make(PipelineMode::Threaded);
    pipeline->setWanted(true);
    ASSERT_TRUE(eventually([&] { return pipeline->framesTracked() >= 8; }));
    const std::shared_ptr<const CameraView> view = pipeline->latest();
    ASSERT_TRUE(view && view->image);
    // The sighting and the picture come from one frame.
    EXPECT_EQ(static_cast<int>(view->sightings.at(0).position.x), level(*view));
    EXPECT_EQ(static_cast<std::uint64_t>(level(*view)), view->frame % 250);
    // A queue would have tracked frames 0, 1, 2, ...; dropping the ones that went stale puts the
    // view's frame far beyond the number of frames tracked.
    EXPECT_GT(view->frame, 2 * pipeline->framesTracked());
    EXPECT_LT(pipeline->framesTracked(), pipeline->framesGrabbed() / 2);
}

TEST_F(PipelineTest, ThreadsSleepWhileNothingIsWantedAndStopWhenThePipelineGoes) {
    source_.fps = 200.0;
    auto pipeline = make(PipelineMode::Threaded);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(pipeline->framesGrabbed(), 0u) << "grabbing before anything is wanted";
    EXPECT_EQ(pipeline->latest(), nullptr);

    pipeline->setWanted(true);
    ASSERT_TRUE(eventually([&] { return pipeline->latest() != nullptr; }));
    pipeline->setWanted(false);
    std::this_thread::sleep_for(30ms);
    const std::uint64_t paused = pipeline->framesGrabbed();
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(pipeline->framesGrabbed(), paused) << "grabbing while nothing is wanted";

    pipeline->setWanted(true);
    ASSERT_TRUE(eventually([&] { return pipeline->framesGrabbed() > paused + 3; }));
    // Destroyed while grabbing, with a frame in the tracker: both threads end and are joined.
    tracker_.delay = 40ms;
    std::this_thread::sleep_for(20ms);
    const auto before = std::chrono::steady_clock::now();
    pipeline.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

TEST_F(PipelineTest, APipelineNeverWantedIsDestroyedAtOnce) {
    auto pipeline = make(PipelineMode::Threaded);
    const auto before = std::chrono::steady_clock::now();
    pipeline.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(source_.opens.load(), 0);
}

// The stepped pipeline on the virtual clock: a source that cannot be opened is one error line, a
// view with no picture and every target at 0, a quiet try every 2 s, and a line when it works.
TEST_F(PipelineTest, ACameraThatCannotBeOpenedIsOneErrorLineAndIsTriedAgainEveryTwoSeconds) {
    source_.refuseOpens = 2;
    auto pipeline = make(PipelineMode::Stepped);
    pipeline->setWanted(true);
    pipeline->step(0.0);
    std::vector<FeedMessage> said = pipeline->takeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].level, LogLevel::Error);
    EXPECT_EQ(said[0].text, "CameraPipeline.open: fake: the fake camera is unplugged; trying "
                            "again every 2 s");
    std::shared_ptr<const CameraView> view = pipeline->latest();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->image, nullptr);
    ASSERT_EQ(view->sightings.size(), 1u);
    EXPECT_EQ(view->sightings[0].targetName, "ficha");
    EXPECT_EQ(view->sightings[0].status, TrackingStatus::NoPose);

    for (double t = 0.1; t < 2.0; t += 0.1)
        pipeline->step(t);
    EXPECT_EQ(source_.opens.load(), 1) << "tried again before 2 s";
    pipeline->step(2.0);
    EXPECT_EQ(source_.opens.load(), 2);
    EXPECT_TRUE(pipeline->takeMessages().empty()) << "a failed retry says it again";
    pipeline->step(4.0);
    EXPECT_EQ(source_.opens.load(), 3);
    said = pipeline->takeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].level, LogLevel::Info);
    EXPECT_EQ(said[0].text, "CameraPipeline.grab: fake delivers pictures again; using it");
    view = pipeline->latest();
    ASSERT_TRUE(view && view->image);
    EXPECT_EQ(view->sightings[0].status, TrackingStatus::Tracked);
}

TEST_F(PipelineTest, ACameraThatBreaksMidRunIsOneErrorLineNoCameraViewsAndIsUsedAgainWhenBack) {
    source_.breakAtGrab = 5;
    source_.fps = 100.0;
    auto pipeline = make(PipelineMode::Threaded, {}, 0.25);
    pipeline->setWanted(true);
    // The break, then a retry a quarter of a second later that works.
    ASSERT_TRUE(eventually([&] {
        return source_.opens.load() >= 2 && pipeline->latest() && pipeline->latest()->image;
    }));
    const std::vector<FeedMessage> said = pipeline->takeMessages();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].text,
              "CameraPipeline.grab: fake: the cable came out; trying again every 0.25 s");
    EXPECT_EQ(said[1].text, "CameraPipeline.grab: fake delivers pictures again; using it");
    // Tracks start afresh on the frames after the gap.
    EXPECT_GE(tracker_.resets.load(), 1);
}

TEST_F(PipelineTest, FramesTheTrackerRefusesAreSaidOnceAndTheCameraGoesOn) {
    tracker_.refuseFrom = 2;
    tracker_.refuseUntil = 5;
    auto pipeline = make(PipelineMode::Stepped);
    pipeline->setWanted(true);
    for (int tick = 0; tick < 6; ++tick)
        pipeline->step(tick / 30.0);
    // Three frames refused in a row: one line; the frames after them are tracked again.
    const std::vector<FeedMessage> said = pipeline->takeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].level, LogLevel::Error);
    EXPECT_EQ(said[0].text,
              "CameraPipeline.track: fake: ImageTracker.process: expected a frame of 640x480");
    ASSERT_TRUE(pipeline->latest());
    ASSERT_EQ(pipeline->latest()->sightings.size(), 1u);
    EXPECT_EQ(pipeline->latest()->sightings[0].status, TrackingStatus::Tracked);
    EXPECT_EQ(pipeline->latest()->frame, 5u);
}

TEST_F(PipelineTest, SteppedFramesAreTheOnesDueByNowAtTheCamerasRate) {
    auto pipeline = make(PipelineMode::Stepped);
    pipeline->step(0.0);
    EXPECT_EQ(pipeline->framesGrabbed(), 0u) << "stepping while nothing is wanted";
    pipeline->setWanted(true);
    // 60 ticks a second, 30 frames a second: a frame every other tick, the first at once.
    std::vector<std::uint64_t> counts;
    for (int tick = 0; tick < 6; ++tick) {
        pipeline->step(1.0 + tick / 60.0);
        counts.push_back(pipeline->framesGrabbed());
    }
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{1, 1, 2, 2, 3, 3}));
    // Half a second later: the 15 frames due in it (frames 3 to 17, at 1.1 s to 1.5667 s).
    pipeline->step(1.0 + 5.0 / 60.0 + 0.5);
    EXPECT_EQ(pipeline->framesGrabbed(), 18u);
    EXPECT_EQ(pipeline->framesTracked(), pipeline->framesGrabbed());
    // Nothing wanted for a while: no frames are caught up on afterwards.
    pipeline->setWanted(false);
    pipeline->step(5.0);
    pipeline->setWanted(true);
    pipeline->step(10.0);
    EXPECT_EQ(pipeline->framesGrabbed(), 19u);
}

TEST_F(PipelineTest, WideFramesAreTrackedScaledToTheTrackWidthAndReportedAtFullSize) {
    source_.size = {1280, 720};
    tracker_.corners = {cv::Point2f(100, 50), cv::Point2f(300, 50), cv::Point2f(300, 200),
                        cv::Point2f(100, 200)};
    auto pipeline = make(PipelineMode::Stepped);
    pipeline->setWanted(true);
    pipeline->step(0.0);
    EXPECT_EQ(tracker_.lastSize, cv::Size(640, 360));
    EXPECT_EQ(tracker_.lastModel.size, cv::Size(640, 360));
    const CameraModel full = CameraModel::fromFieldOfView({1280, 720}, 60.0);
    EXPECT_NEAR(tracker_.lastModel.fx(), full.fx() / 2.0, 1e-9);
    const std::shared_ptr<const CameraView> view = pipeline->latest();
    ASSERT_TRUE(view && view->image);
    EXPECT_EQ(view->image->width, 1280);
    EXPECT_EQ(view->intrinsics.width, 1280);
    EXPECT_NEAR(view->intrinsics.fx, full.fx(), 1e-3);
    EXPECT_EQ(view->sightings[0].corners[2], Vec2(600.0f, 400.0f));
}

// A card point p (OpenCV's card axes, y down) seen through R, t lands at R p + t in OpenCV's
// camera; the same point in the engine's card axes (y up) through the sighting's rotation and
// position must land on the same point in the engine's camera axes (y up).
TEST_F(PipelineTest, SightingsAreInTheEnginesAxes) {
    const double a = 0.5, b = -0.3, c = 0.2;
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a));
    const cv::Matx33d ry(std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b));
    const cv::Matx33d rz(std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1);
    tracker_.rotation = rz * ry * rx;
    tracker_.translation = {0.0, 0.05, 0.3}; // x is the frame's grey level, 0 here
    auto pipeline = make(PipelineMode::Stepped);
    pipeline->setWanted(true);
    pipeline->step(0.0);
    const TargetSighting& s = pipeline->latest()->sightings.at(0);
    EXPECT_FLOAT_EQ(s.printedWidth, 0.12f);
    for (const cv::Vec3d& p : {cv::Vec3d(0.04, 0.02, 0.0), cv::Vec3d(-0.06, 0.05, 0.0)}) {
        const cv::Vec3d cv = tracker_.rotation * p + tracker_.translation;
        const Vec3 engine = s.rotation * Vec3(p[0], -p[1], p[2]) + s.position;
        EXPECT_NEAR(engine.x, cv[0], 1e-5);
        EXPECT_NEAR(engine.y, -cv[1], 1e-5);
        EXPECT_NEAR(engine.z, cv[2], 1e-5);
    }
}

TEST_F(PipelineTest, TargetFilesThatCannotBeReadAreOneErrorLineEach) {
    auto pipeline = make(PipelineMode::Stepped,
                         {{"targets/viejo.target: byte 4", "version 0, expected version 1"},
                          {"targets/roto.target: byte 0", "not a target file"}});
    const std::vector<FeedMessage> said = pipeline->takeMessages();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].level, LogLevel::Error);
    EXPECT_EQ(said[0].text, "CameraPipeline.loadTargets: targets/viejo.target: byte 4: version 0, "
                            "expected version 1; the other targets are still looked for");
    EXPECT_TRUE(pipeline->takeMessages().empty());
}

} // namespace
} // namespace aula::vision
