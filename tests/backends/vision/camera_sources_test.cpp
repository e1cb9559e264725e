// Where frames come from: a V4L2 device that is not there, a video file encoded at test time that
// loops at its end, the virtual camera's cards and the learner's controls, and the `--camera`
// words.
#include "backends/vision/camera_pipeline.h"
#include "backends/vision/camera_sources.h"
#include "video/test_video.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <thread>

namespace aula::vision {
namespace {

TEST(V4l2CameraTest, ADeviceThatIsNotThereIsAnErrorAndThePipelineShowsNoCamera) {
    auto camera = std::make_unique<V4l2Camera>("/dev/video97");
    const Result<void> opened = camera->open();
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.message(), "no such device");
    EXPECT_EQ(V4l2Camera("97").name(), "/dev/video97");

    PipelineSettings settings;
    settings.mode = PipelineMode::Stepped;
    CameraPipeline pipeline(std::move(camera), {}, imageTrackerFactory({}), settings);
    pipeline.setWanted(true);
    pipeline.step(0.0);
    pipeline.step(2.0);
    const std::vector<FeedMessage> said = pipeline.takeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text,
              "CameraPipeline.open: /dev/video97: no such device; trying again every 2 s");
    ASSERT_TRUE(pipeline.latest());
    EXPECT_EQ(pipeline.latest()->image, nullptr);
}

class VideoFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ =
            std::filesystem::temp_directory_path() /
            ("aula-camera-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mp4");
        tools::TestVideo video;
        video.frames = 20; // two seconds at 10 a second: red, then green
        video.secondColours = {{220, 30, 30}, {30, 220, 30}};
        const std::optional<std::string> failed = tools::writeTestVideo(file_, video);
        ASSERT_FALSE(failed) << *failed;
    }
    void TearDown() override { std::filesystem::remove(file_); }
    // Which of red and green the frame is.
    static char colour(const cv::Mat& bgr) {
        const cv::Scalar mean = cv::mean(bgr);
        return mean[2] > mean[1] ? 'r' : 'g';
    }
    std::filesystem::path file_;
};

TEST_F(VideoFileTest, EveryFrameIsReadAndAtItsEndTheVideoPlaysAgainFromTheStart) {
    VideoFileSource source(file_);
    const Result<void> opened = source.open();
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_DOUBLE_EQ(source.framesPerSecond(), 10.0);
    std::string seen;
    cv::Mat frame;
    std::string reason;
    for (int round = 0; round < 2; ++round) {
        GrabStatus status;
        while ((status = source.grab(frame, reason)) == GrabStatus::Got) {
            ASSERT_EQ(frame.type(), CV_8UC3);
            ASSERT_EQ(frame.size(), cv::Size(64, 48));
            seen += colour(frame);
        }
        ASSERT_EQ(status, GrabStatus::Ended) << reason;
        seen += '|';
    }
    EXPECT_EQ(seen, std::string(10, 'r') + std::string(10, 'g') + "|" + std::string(10, 'r') +
                        std::string(10, 'g') + "|");
}

TEST_F(VideoFileTest, TheSteppedPipelineGoesOnThroughTheLoopWithoutAnError) {
    PipelineSettings settings;
    settings.mode = PipelineMode::Stepped;
    CameraPipeline pipeline(std::make_unique<VideoFileSource>(file_), {}, imageTrackerFactory({}),
                            settings);
    pipeline.setWanted(true);
    for (int tick = 0; tick <= 30; ++tick)
        pipeline.step(tick * 0.1);
    EXPECT_EQ(pipeline.framesGrabbed(), 31u);
    EXPECT_TRUE(pipeline.takeMessages().empty());
    ASSERT_TRUE(pipeline.latest() && pipeline.latest()->image);
    EXPECT_EQ(pipeline.latest()->frame, 30u);
}

TEST(VideoFileSourceTest, AFileFfmpegCannotReadIsAnError) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "aula-not-a-video.mp4";
    { std::ofstream(file) << "not a video"; }
    VideoFileSource source(file);
    const Result<void> unreadable = source.open();
    EXPECT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.message(), "FFmpeg cannot read it as a video");
    std::filesystem::remove(file);
    const Result<void> missing = VideoFileSource(file).open();
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), "no such file");
}

std::shared_ptr<const CompiledTarget> card(const std::string& name, cv::Scalar colour) {
    auto t = std::make_shared<CompiledTarget>();
    t->name = name;
    t->printedWidthMm = 120.0;
    t->printed = cv::Mat(300, 400, CV_8UC3, colour);
    cv::circle(t->printed, {200, 150}, 80, cv::Scalar(255, 255, 255), -1);
    return t;
}

TEST(VirtualCameraSourceTest, EveryCardIsThereAndTheControlsBringOneIntoViewAndTakeItAway) {
    VirtualCameraSource source({card("roja", {0, 0, 200}), card("azul", {200, 0, 0})});
    CameraControls& controls = *source.controls();
    EXPECT_EQ(controls.cards(), (std::vector<std::string>{"roja", "azul"}));
    const std::shared_ptr<const CameraImage> thumb = controls.thumbnail("roja");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 96);
    EXPECT_EQ(thumb->height, 72);
    EXPECT_EQ(thumb->rgb.size(), 96u * 72u * 3u);
    EXPECT_EQ(thumb->rgb[0], 200) << "the thumbnail is RGB";
    EXPECT_EQ(controls.thumbnail("verde"), nullptr);

    cv::Mat frame;
    std::string reason;
    controls.toggle("roja");
    EXPECT_TRUE(controls.inView("roja"));
    ASSERT_EQ(source.grab(frame, reason), GrabStatus::Got);
    EXPECT_EQ(frame.size(), cv::Size(640, 480));
    EXPECT_TRUE(source.lastFrame().cards.contains("roja"));
    EXPECT_FALSE(source.lastFrame().cards.contains("azul"));
    controls.toggle("roja");
    EXPECT_FALSE(controls.inView("roja"));
    ASSERT_EQ(source.grab(frame, reason), GrabStatus::Got);
    EXPECT_TRUE(source.lastFrame().cards.empty());
    controls.toggle("verde"); // not a card: nothing happens
    EXPECT_FALSE(controls.inView("verde"));
}

// The virtual camera is made at its first use, not with the source; what was asked of the source
// before then (a new seed, effects) must reach it, so that it films what a camera made with those
// settings from the start films.
TEST(VirtualCameraSourceTest, WhatIsAskedBeforeTheFirstFrameReachesTheCameraMadeLater) {
    const std::vector<std::shared_ptr<const CompiledTarget>> cards{card("roja", {0, 0, 200})};
    CameraEffects effects;
    effects.noiseSigma = 6.0;
    auto film = [&](std::uint32_t seed, std::optional<std::uint32_t> reseed) {
        VirtualCameraSettings settings;
        settings.seed = seed;
        VirtualCameraSource source(cards, settings);
        EXPECT_FALSE(source.inView("roja"));
        EXPECT_TRUE(source.lastFrame().image.empty());
        if (reseed)
            source.reseed(*reseed);
        source.setEffects(effects);
        EXPECT_EQ(source.effects().noiseSigma, 6.0);
        EXPECT_TRUE(source.show("roja", handHeldPose()));
        EXPECT_TRUE(source.inView("roja"));
        cv::Mat frame;
        std::string reason;
        EXPECT_EQ(source.grab(frame, reason), GrabStatus::Got);
        return frame.clone();
    };
    const cv::Mat reseeded = film(7, 11);
    const cv::Mat madeWith11 = film(11, std::nullopt);
    const cv::Mat madeWith7 = film(7, std::nullopt);
    ASSERT_FALSE(reseeded.empty());
    EXPECT_EQ(cv::norm(reseeded, madeWith11, cv::NORM_INF), 0.0);
    // The seed shows in the picture (the noise and the hand's shake), so the match above means
    // the new seed was used.
    EXPECT_GT(cv::norm(reseeded, madeWith7, cv::NORM_INF), 0.0);
}

// What the pipeline needs of a tracker, and no more: the source's side is what is under test.
class NoTracker : public FrameTracker {
public:
    const std::vector<Observation>& process(const cv::Mat&) override { return none_; }
    void reset() override {}

private:
    std::vector<Observation> none_;
};

// The learner toggles cards from the main thread while the threaded pipeline's worker renders
// frames of the same virtual camera (and its tracker asks for the camera's model). Each call takes
// the source's one lock, so no frame sees a card half shown; under AddressSanitizer (and a
// ThreadSanitizer build) a call outside the lock shows here.
TEST(VirtualCameraSourceTest, TheControlsActWhileTheThreadedPipelineGrabs) {
    using namespace std::chrono_literals;
    VirtualCameraSettings small;
    small.camera = CameraModel::fromFieldOfView({160, 120}, 60.0);
    small.framesPerSecond = 200.0; // many grabs while the test toggles
    const std::vector<std::shared_ptr<const CompiledTarget>> targets = {card("roja", {0, 0, 200}),
                                                                        card("azul", {200, 0, 0})};
    auto owned = std::make_unique<VirtualCameraSource>(targets, small);
    VirtualCameraSource& source = *owned;
    PipelineSettings threaded;
    threaded.mode = PipelineMode::Threaded;
    CameraPipeline pipeline(
        std::move(owned), targets, [](const CameraModel&) { return std::make_unique<NoTracker>(); },
        threaded);
    CameraControls& controls = *pipeline.controls();
    pipeline.setWanted(true);

    // At least 40 frames grabbed while the toggles go on (at most 10 s).
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const std::uint64_t before = pipeline.framesGrabbed();
    int toggles = 0;
    while (pipeline.framesGrabbed() < before + 40 && std::chrono::steady_clock::now() < deadline) {
        const std::string card = controls.cards()[toggles % 2];
        controls.toggle(card);
        EXPECT_EQ(controls.inView(card), toggles % 4 < 2) << "toggle " << toggles;
        if (toggles % 500 == 10)
            source.reseed(static_cast<std::uint32_t>(toggles));
        ++toggles;
        std::this_thread::sleep_for(100us);
    }
    ASSERT_GE(pipeline.framesGrabbed(), before + 40) << "the worker hardly grabbed in 10 s";
    EXPECT_GE(toggles, 10) << "the toggles hardly overlapped the grabs";

    // The last word is the learner's: one card in view, and the frames after show only it.
    source.hideAll();
    controls.toggle("azul");
    const std::uint64_t shown = pipeline.framesGrabbed();
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline + 5s) {
        std::this_thread::sleep_for(5ms);
        const VirtualFrame last = source.lastFrame();
        seen = pipeline.framesGrabbed() > shown + 1 && last.cards.size() == 1 &&
               last.cards.contains("azul");
    }
    EXPECT_TRUE(seen) << "the toggled card never showed alone";
    const std::shared_ptr<const CameraView> view = pipeline.latest();
    ASSERT_TRUE(view && view->image);
    EXPECT_EQ(view->image->width, 160);
    EXPECT_EQ(view->image->height, 120);
}

// The hand holds the card about 30 cm ahead, slightly tilted, and drifts smoothly: small steps
// from frame to frame, but real motion over seconds.
TEST(HandHeldPoseTest, TheCardDriftsSlowlyOnASmoothPath) {
    double largestStep = 0.0, farthest = 0.0;
    const CardPose start = handHeldPose(0.0);
    for (int frame = 1; frame < 300; ++frame) {
        const CardPose a = handHeldPose((frame - 1) / 30.0), b = handHeldPose(frame / 30.0);
        largestStep = std::max(largestStep, cv::norm(b.position - a.position));
        EXPECT_LT(std::abs(b.tiltDegrees - a.tiltDegrees), 0.1) << "at frame " << frame;
        farthest = std::max(farthest, cv::norm(b.position - start.position));
        EXPECT_NEAR(b.position[2], 0.30, 0.02);
        EXPECT_NEAR(b.tiltDegrees, 15.0, 5.0);
    }
    EXPECT_LT(largestStep, 0.001) << "more than a millimetre a frame";
    EXPECT_GT(farthest, 0.01) << "the card hardly moves in ten seconds";
}

struct SourceWord {
    std::string word;
    std::optional<SourceKind> kind;
    std::string where;
};

TEST(ChooseSourceTest, CameraWordsMeanTheVirtualCameraADeviceOrAFile) {
    const std::string here = AULA_SOURCE_DIR "/README.md";
    for (const SourceWord& c : std::vector<SourceWord>{
             {"virtual", SourceKind::Virtual, "virtual"},
             {"/dev/video2", SourceKind::Camera, "/dev/video2"},
             {"1", SourceKind::Camera, "/dev/video1"},
             {here, SourceKind::File, here},
             {"no/such/clip.mp4", std::nullopt, ""},
             {"", std::nullopt, ""},
         }) {
        const Result<SourceChoice> choice = chooseSource(c.word);
        ASSERT_EQ(choice.ok(), c.kind.has_value()) << c.word << ": " << choice.message();
        if (choice) {
            EXPECT_EQ(choice.value().kind, *c.kind) << c.word;
            EXPECT_EQ(choice.value().where, c.where) << c.word;
        } else {
            EXPECT_FALSE(choice.message().empty()) << c.word;
        }
    }
}

} // namespace
} // namespace aula::vision
