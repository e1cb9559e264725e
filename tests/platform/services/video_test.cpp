// Full-screen video: lengths read from real files with libavformat, and the app held paused while
// a video plays (no frame handlers, timers, GUI passes or end of frame; the game clock still).
#include "platform/services/video.h"
#include "support/model_assets.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};

TEST(VideoLength, IsReadFromTheFile) {
    TempAssets assets;
    struct Case {
        int frames, fps;
        double seconds;
    };
    for (const Case c : {Case{5, 10, 0.5}, Case{20, 10, 2.0}, Case{3, 25, 0.12}}) {
        writeVideo(assets, "video/clip.mp4", c.frames, c.fps);
        const Result<double> length = readVideoLength(assets.root() / "video/clip.mp4");
        ASSERT_TRUE(length) << length.message();
        EXPECT_NEAR(length.value(), c.seconds, 1e-3) << c.frames << " frames at " << c.fps;
    }
}

TEST(VideoLength, IsAFailureWithAReasonForWhatCannotBeRead) {
    TempAssets assets;
    assets.write("video/texto.mp4", "this is no video");
    for (const char* name : {"video/texto.mp4", "video/ninguno.mp4"}) {
        const Result<double> length = readVideoLength(assets.root() / name);
        EXPECT_FALSE(length) << name;
        EXPECT_THAT(length.message(), HasSubstr("cannot open it as a video")) << name;
    }
}

class VideoTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        writeVideo(assets_, "video/medio.mp4", 5); // 0.5 s
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json", R"({"objects": [
          {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p", "logFrames": true}}]}
        ]})");
        start();
        open("Sala");
        engine().tick(0.1);
        journal().clear();
    }
    VideoPlayer& video() { return engine().service<VideoPlayer>(); }
    void play(const std::string& name) {
        video().playFullScreen(name, kBlack, VideoControls::Full, VideoScaling::AspectFill);
    }
    // What the probe did, without the per-frame "update", "fixed" and "gui" noise counted apart.
    int count(const std::string& what) {
        int n = 0;
        for (const std::string& j : journal())
            n += j == what + " p";
        return n;
    }
};

TEST_F(VideoTest, ThePlayIsRecordedAndHoldsTheAppForTheVideosLength) {
    const double game = engine().time().time;
    play("medio.mp4");
    EXPECT_THAT(lines("video "), ElementsAre("video play medio.mp4 background 0 0 0 1 controls "
                                             "Full scaling AspectFill duration 0.5"));
    EXPECT_TRUE(video().playing());
    for (int i = 0; i < 4; ++i)
        engine().tick(0.1);
    EXPECT_THAT(journal(), IsEmpty()) << "no handler ran during playback";
    EXPECT_EQ(engine().time().time, game) << "the game clock stands still";
    EXPECT_NEAR(engine().time().realTime, 0.5, 1e-9);
    EXPECT_TRUE(video().playing());
    EXPECT_THAT(lines("video end"), IsEmpty());

    // This frame reaches the end at 0.5 s and runs in full, with 0.05 s of game time.
    engine().tick(0.15);
    EXPECT_FALSE(video().playing());
    EXPECT_THAT(lines("video end"), ElementsAre("video end medio.mp4"));
    EXPECT_NEAR(engine().time().time, game + 0.05, 1e-9);
    EXPECT_NEAR(engine().time().deltaTime, 0.05f, 1e-6f);
    EXPECT_EQ(count("update"), 1);
    EXPECT_EQ(count("gui"), 1);
}

TEST_F(VideoTest, TimersAndRoutinesWaitForTheEndOfPlayback) {
    Probe* p = probe("p");
    p->delay = 0.05f;
    p->pingLater();
    p->startRoutine(p->waitEndOfFrame());
    play("medio.mp4");
    for (int i = 0; i < 10; ++i)
        engine().tick(0.04);
    EXPECT_EQ(count("ping"), 0);
    EXPECT_EQ(count("routine after end of frame"), 0);
    engine().tick(0.14); // playback ends 0.1 s into it: 0.04 s of game time, short of the delay
    EXPECT_EQ(count("ping"), 0);
    EXPECT_EQ(count("routine after end of frame"), 1);
    engine().tick(0.04);
    EXPECT_EQ(count("ping"), 1);
    EXPECT_EQ(count("routine after second end of frame"), 1);
}

TEST_F(VideoTest, AVideoThatCannotBeReadPlaysForNoTime) {
    assets_.write("video/roto.mp4", "not a video");
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"roto.mp4", "cannot open it as a video"},
        {"falta.mp4", "cannot open it as a video"},
        {"../build.json", "asset paths may not leave the asset folder"},
    };
    for (const Case& c : cases) {
        const std::size_t before = engine().transcript().lines().size();
        play(c.name);
        EXPECT_FALSE(video().playing()) << c.name;
        std::vector<std::string> now;
        for (std::size_t i = before; i < engine().transcript().lines().size(); ++i)
            now.push_back(engine().transcript().lines()[i].body);
        ASSERT_EQ(now.size(), 3u) << c.name;
        EXPECT_THAT(now[0], HasSubstr("log error VideoPlayer.playFullScreen: cannot play"));
        EXPECT_THAT(now[0], HasSubstr(c.error));
        EXPECT_THAT(now[1], HasSubstr("duration 0"));
        EXPECT_EQ(now[2], std::string("video end ") + c.name);
    }
    engine().tick(0.1);
    EXPECT_EQ(count("update"), 1) << "the app was never held";
}

TEST_F(VideoTest, ASecondPlayStartsWhenTheFirstEnds) {
    play("medio.mp4");
    play("medio.mp4");
    engine().tick(0.6);
    EXPECT_TRUE(video().playing());
    EXPECT_THAT(lines("video end"), ElementsAre("video end medio.mp4"));
    engine().tick(0.4);
    EXPECT_FALSE(video().playing());
    EXPECT_THAT(lines("video end"), ElementsAre("video end medio.mp4", "video end medio.mp4"));
    EXPECT_EQ(count("update"), 1) << "the frame that lands exactly on the end runs";
}

} // namespace
} // namespace aula::test
