// The scenario runner's commands for the full-screen video: taps on its controls as a finger
// makes them, and the state line; what they do, and how they refuse a control that is not there
// to tap.
#include "app/scenario.h"
#include "support/model_assets.h"
#include "support/probe.h"
#include "support/scenario_fixture.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Tele plays the video of 5 s when pressed: its collider fills the middle of the screen.
constexpr const char* kScene = R"({"objects": [
  {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
  {"id": "camara", "name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
  {"id": "tele", "name": "Tele", "scale": [4, 4, 1],
   "components": [{"type": "BoxCollider"}, {"type": "Escena_04"}]}
]})";

// A run of the runner leaves output and a journal behind, so setup lives in fresh() rather than in
// SetUp() alone: a test that runs several scripts calls it again before each one. The scene and
// the video are written before startRunner(), so the project is complete on disk when the runner
// starts.
class ScenarioVideoTest : public ScenarioFixture {
protected:
    void SetUp() override { fresh(); }
    void fresh() {
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json", kScene);
        writeVideo(assets_, "video/v6_x264.mp4", 50);
        startRunner();
    }
    std::vector<std::string> videoLines() { return withoutPlays(lines("video ")); }
};

// Times follow from 60 frames a second, each tap costing one frame. Nine frames give 9/60 = 0.15;
// the taps on the screen and on play-pause add two, so the pause falls at 11/60 = 0.183, and the
// 50 frames after it move nothing. From 4 s, five frames and the closing tap give 4 + 6/60 = 4.1.
TEST_F(ScenarioVideoTest, TheControlsAreTappedAsAFingerWouldAndTheStateIsALine) {
    ASSERT_EQ(run("open Sala\nscreen 800 480\nframes 1\npress Tele\nframes 9\nvideo-state\n"
                  "video-tap screen\nvideo-tap play-pause\nframes 50\nvideo-state\n"
                  "video-seek 4\nvideo-tap play-pause\nframes 5\nvideo-tap close\nframes 1\n"
                  "call p Probe ping\n"),
              0)
        << out_.str();
    EXPECT_THAT(videoLines(),
                ElementsAre("video state v6_x264.mp4 at 0.15 playing controls hidden",
                            "video controls v6_x264.mp4 shown", "video pause v6_x264.mp4 at 0.183",
                            "video state v6_x264.mp4 at 0.183 paused controls shown",
                            "video seek v6_x264.mp4 to 4", "video resume v6_x264.mp4 at 4",
                            "video close v6_x264.mp4 at 4.1", "video end v6_x264.mp4"));
    // The ping is the script's last line, so finding it in the journal shows that the run went on
    // after the video closed.
    EXPECT_THAT(journal(), Contains("ping p"));
}

TEST_F(ScenarioVideoTest, ACommandWithNothingToTapStopsTheRunSayingWhy) {
    struct BadLine {
        std::string before; // lines after "open Sala" and "screen 800 480"
        std::string line;
        std::string message; // after "prueba:N: "
    };
    // The lines before the bad one choose the state: none means no video, "press Tele" a video
    // with hidden controls, and "video-tap screen" brings the controls up. Some rows also fix the
    // order of the checks: a missing argument is reported even with no video, and an unknown
    // control even while the controls are hidden.
    const BadLine cases[] = {
        {"", "video-tap close", "video-tap: no video is playing"},
        {"", "video-state", "video-state: no video is playing"},
        {"", "video-tap", "video-tap: usage: video-tap CONTROL"},
        {"press Tele", "video-tap volumen",
         "video-tap: expected a control to tap (play-pause, close or screen), found \"volumen\""},
        {"press Tele", "video-tap close",
         "video-tap: the controls of the video \"v6_x264.mp4\" are hidden (a tap anywhere shows "
         "them)"},
        {"press Tele", "video-seek 1",
         "video-seek: the controls of the video \"v6_x264.mp4\" are hidden"},
        {"press Tele\nvideo-tap screen", "video-seek -1",
         "video-seek: expected a number of seconds, 0 or more, found \"-1\""},
        {"press Tele\nvideo-tap screen", "video-seek 9",
         "video-seek: the video \"v6_x264.mp4\" plays 5 s, so it cannot go to 9"},
        {"press Tele", "video-state now", "video-state: usage: video-state"},
    };
    for (const BadLine& c : cases) {
        fresh();
        // The newline is added only after a non-empty prefix, as a blank line would shift the line
        // number expected below.
        const std::string head =
            "open Sala\nscreen 800 480\nframes 1\n" + c.before + (c.before.empty() ? "" : "\n");
        // Lines count from 1, so the bad line is one past the newlines before it: with no prefix
        // the head has 3 and the message must say "prueba:4: ", with "press Tele" it has 4 and it
        // must say 5.
        const int line = 1 + static_cast<int>(std::count(head.begin(), head.end(), '\n'));
        const int code = run(head + c.line + "\ncall p Probe ping\n");
        EXPECT_EQ(code, 1) << c.line;
        EXPECT_THAT(out_.str(), HasSubstr("prueba:" + std::to_string(line) + ": " + c.message))
            << c.line;
        EXPECT_THAT(journal(), Not(Contains("ping p"))) << c.line << ": the run went on";
    }
}

} // namespace
} // namespace aula::test
