// Tap actions: the two heart swaps (in every starting state, and with one object in both fields),
// and the video routine's log line, written two ends of frame after playback and never inside
// the press.
#include "model_view/model_view_fixture.h"
#include "model_view/tap_actions.h"
#include "platform/services/video.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Uno swaps to heart 2 and Dos back to heart 1; Mismo1 and Mismo2 name the object Solo in both
// fields. The buttons are unit cubes at x = -3, -1, 1 and 3.
constexpr const char* kSwapScene = R"(
  {"id": "h1", "name": "Corazon1"}, {"id": "h2", "name": "Corazon2"}, {"id": "solo", "name": "Solo"},
  {"id": "uno", "name": "Uno", "position": [-3, 0, 0], "components": [{"type": "BoxCollider"},
    {"type": "Cam_corazon01", "fields": {"corazon01": "h1", "corazon02": "h2"}}]},
  {"id": "dos", "name": "Dos", "position": [-1, 0, 0], "components": [{"type": "BoxCollider"},
    {"type": "Cam_corazon02", "fields": {"corazon01": "h1", "corazon02": "h2"}}]},
  {"id": "m1", "name": "Mismo1", "position": [1, 0, 0], "components": [{"type": "BoxCollider"},
    {"type": "Cam_corazon01", "fields": {"corazon01": "solo", "corazon02": "solo"}}]},
  {"id": "m2", "name": "Mismo2", "position": [3, 0, 0], "components": [{"type": "BoxCollider"},
    {"type": "Cam_corazon02", "fields": {"corazon01": "solo", "corazon02": "solo"}}]})";

class TapActionsTest : public ModelViewTest {};

TEST_F(TapActionsTest, EachSwapLeavesOneHeartShownWhateverTheStart) {
    openScene(kSwapScene);
    struct Case {
        const char* button;
        bool shown1, shown2;       // before
        bool expected1, expected2; // after
    };
    const Case cases[] = {
        {"Uno", true, false, false, true}, {"Uno", false, true, false, true},
        {"Uno", true, true, false, true},  {"Uno", false, false, false, true},
        {"Dos", false, true, true, false}, {"Dos", true, false, true, false},
        {"Dos", true, true, true, false},  {"Dos", false, false, true, false},
    };
    for (const Case& c : cases) {
        object("Corazon1").setActive(c.shown1);
        object("Corazon2").setActive(c.shown2);
        tap(onScreen(c.button));
        EXPECT_EQ(object("Corazon1").activeSelf(), c.expected1) << c.button << " " << c.shown1;
        EXPECT_EQ(object("Corazon2").activeSelf(), c.expected2) << c.button << " " << c.shown2;
    }
    EXPECT_THAT(lines("log error"), IsEmpty());
}

TEST_F(TapActionsTest, OneObjectInBothFieldsEndsAsTheLastCallLeavesIt) {
    openScene(kSwapScene);
    for (bool start : {true, false}) {
        object("Solo").setActive(start);
        tap(onScreen("Mismo1"));
        EXPECT_TRUE(object("Solo").activeSelf()) << "Cam_corazon01 activates last";
        object("Solo").setActive(start);
        tap(onScreen("Mismo2"));
        EXPECT_FALSE(object("Solo").activeSelf()) << "Cam_corazon02 deactivates last";
    }
}

TEST_F(TapActionsTest, AnUnsetHeartIsNamedAndTheOtherStillSwaps) {
    openScene(R"({"id": "h2", "name": "Corazon2", "active": false},
      {"id": "uno", "name": "Uno", "components": [{"type": "BoxCollider"},
        {"type": "Cam_corazon01", "fields": {"corazon02": "h2"}}]})");
    tap(onScreen("Uno"));
    EXPECT_TRUE(object("Corazon2").activeSelf());
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error Cam_corazon01.onPress: the field \"corazon01\" of object "
                            "\"Uno\" is not set; nothing to hide"));
}

// Tele plays the video; its file is made by the test when it needs a real one.
constexpr const char* kVideoScene = R"({"id": "tele", "name": "Tele", "components": [
    {"type": "BoxCollider"}, {"type": "Escena_04"}]})";

class VideoTapTest : public TapActionsTest {
protected:
    std::size_t completed() { return lines("log info Video playback completed.").size(); }
};

TEST_F(VideoTapTest, TheLogLineComesAfterTwoEndsOfFrameNeverInsideThePress) {
    openScene(kVideoScene);
    // The press itself, outside any frame: the routine's first step runs and waits.
    engine().dispatchPress(object("Tele"));
    EXPECT_EQ(completed(), 0u);
    EXPECT_EQ(lines("video play").size(), 1u);
    tick(); // first end of frame
    EXPECT_EQ(completed(), 0u);
    tick(); // second
    EXPECT_EQ(completed(), 1u);
    tick();
    EXPECT_EQ(completed(), 1u) << "the routine ended";
    EXPECT_EQ(engine().scheduler().liveRoutines(), 0u);
}

TEST_F(VideoTapTest, APressThroughThePointerPlaysTheNamedFileAndLogsTwoFramesLater) {
    openScene(kVideoScene);
    tap(onScreen("Tele")); // frame 1: the press, and its first end of frame
    ASSERT_EQ(lines("video play").size(), 1u);
    EXPECT_EQ(lines("video play")[0],
              "video play v6_x264.mp4 background 0 0 0 1 controls Full scaling AspectFill "
              "duration 0");
    EXPECT_EQ(completed(), 0u);
    tick();
    EXPECT_EQ(completed(), 1u);
    // The file is not there: the failure is logged, yet the routine did as it does.
    EXPECT_EQ(lines("log error VideoPlayer.playFullScreen: cannot play").size(), 1u);
}

TEST_F(VideoTapTest, EachPressStartsItsOwnRoutine) {
    openScene(kVideoScene);
    tap(onScreen("Tele"));
    tap(onScreen("Tele")); // while the first still waits for its second end of frame
    EXPECT_EQ(completed(), 1u);
    EXPECT_EQ(lines("video play").size(), 2u);
    tick();
    EXPECT_EQ(completed(), 2u);
}

TEST_F(VideoTapTest, WithARealVideoTheLineWaitsForPlaybackToEnd) {
    writeVideo(assets_, "video/v6_x264.mp4", 5); // 0.5 s
    openScene(kVideoScene);
    tap(onScreen("Tele"));
    EXPECT_EQ(lines("video play")[0],
              "video play v6_x264.mp4 background 0 0 0 1 controls Full scaling AspectFill "
              "duration 0.5");
    // 1/60 s frames: the video ends 30 frames after the press.
    for (int i = 0; i < 29; ++i)
        tick();
    EXPECT_TRUE(engine().service<VideoPlayer>().playing());
    EXPECT_EQ(completed(), 0u);
    tick(); // playback ends; this frame's end is the first wait
    EXPECT_FALSE(engine().service<VideoPlayer>().playing());
    EXPECT_THAT(lines("video end"), ElementsAre("video end v6_x264.mp4"));
    EXPECT_EQ(completed(), 0u);
    tick();
    EXPECT_EQ(completed(), 1u);
}

} // namespace
} // namespace aula::test
