// The scenario commands of the virtual camera over the app's own scenes and cards, with the real
// detector and tracker: the heartbeat scene's statuses as its card tilts away, is half covered and
// is taken away, the target placed where the camera sees the card, and the commands' errors.
#include "app/runtime.h"
#include "app/scenario.h"
#include "platform/services/camera.h"
#include "platform/services/tracking.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

class ScenarioCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        RuntimeOptions o;
        o.assetRoot = std::filesystem::path(AULA_SOURCE_DIR) / "assets";
        o.echoLog = false;
        runtime_ = std::make_unique<Runtime>(o);
        ASSERT_TRUE(runtime_->loadBuild().ok());
        runner_ = std::make_unique<ScenarioRunner>(*runtime_, out_);
    }
    int run(const std::string& text) { return runner_->runText("prueba", text, AULA_SOURCE_DIR); }
    Engine& engine() { return *runtime_->engine; }
    std::vector<std::string> lines(const std::vector<std::string>& starts) {
        std::vector<std::string> out;
        for (const auto& l : engine().transcript().lines())
            for (const std::string& s : starts)
                if (l.body.rfind(s, 0) == 0)
                    out.push_back(l.body);
        return out;
    }

    std::unique_ptr<Runtime> runtime_;
    std::ostringstream out_;
    std::unique_ptr<ScenarioRunner> runner_;
};

TEST_F(ScenarioCameraTest, TheHeartbeatIsFoundLostWhenTiltedAwayKeptHalfCoveredAndLostWhenTaken) {
    ASSERT_EQ(run(R"(open Actividad05b
camera-show actividad05 0 0 0.3 0 0 0
frames 8
camera-move actividad05 0 0 0.3 84 0 0 10
frames 40
camera-move actividad05 0 0 0.3 0 0 0 6
frames 20
camera-effect occlusion 0.5
frames 16
camera-effect occlusion 0
camera-hide actividad05
frames 12
)"),
              0)
        << out_.str();
    EXPECT_THAT(lines({"track ", "camera status", "audio mute"}),
                ElementsAre(
                    // Not found at start: muted under the prompt.
                    "audio mute Latido true",
                    // Seen facing the camera: detected, then tracked, and the heart sounds.
                    "camera status actividad05 2", "track Objetivo 0 2", "audio mute Latido false",
                    "camera status actividad05 3", "track Objetivo 2 3",
                    // Tilted nearly edge-on: limited, then lost, and muted.
                    "camera status actividad05 1", "track Objetivo 3 1", "audio mute Latido true",
                    "camera status actividad05 0", "track Objetivo 1 0",
                    // Turned back: found again. Half covered: still tracked (no line).
                    "camera status actividad05 2", "track Objetivo 0 2", "audio mute Latido false",
                    "camera status actividad05 3", "track Objetivo 2 3",
                    // Taken away: limited for the frames the tracker waits, then lost.
                    "camera status actividad05 1", "track Objetivo 3 1", "audio mute Latido true",
                    "camera status actividad05 0", "track Objetivo 1 0"));
}

// The card 30 cm straight ahead: the target stands, seen from the main camera, 0.3 m times the
// target's width over the card's printed width ahead, facing the camera.
TEST_F(ScenarioCameraTest, TheTargetStandsWhereTheCameraSeesTheCard) {
    ASSERT_EQ(run("open Actividad05b\ncamera-show actividad05 0.02 -0.01 0.3 0 0 0\nframes 12\n"),
              0)
        << out_.str();
    const Scene& scene = engine().activeScene();
    const ImageTarget& target = *scene.find("Objetivo")->getComponent<ImageTarget>();
    ASSERT_EQ(target.status(), TrackingStatus::Tracked);
    const std::shared_ptr<const CameraView>& view = engine().service<Tracking>().view();
    ASSERT_TRUE(view && view->image);
    EXPECT_EQ(view->image->width, 640);
    const float unitsPerMetre = target.width / 0.09f;
    const Transform& eye = Camera::main(scene)->transform();
    const Vec3 seen = glm::inverse(eye.rotation()) *
                      (target.sceneObject().transform().position() - eye.position()) /
                      unitsPerMetre;
    // The virtual camera's y is down, the engine's up; the shake and the tracker's error leave
    // millimetres.
    EXPECT_NEAR(seen.x, 0.02f, 0.004f);
    EXPECT_NEAR(seen.y, 0.01f, 0.004f);
    EXPECT_NEAR(seen.z, 0.30f, 0.01f);
    const Vec3 facing = glm::inverse(eye.rotation()) * target.sceneObject().transform().rotation() *
                        Vec3(0.0f, 0.0f, -1.0f);
    EXPECT_LT(facing.z, -0.98f) << "the printed side does not face the camera";
}

TEST_F(ScenarioCameraTest, AScenarioWithoutCameraCommandsHasNoCamera) {
    ASSERT_EQ(run("open Actividad02a\ntrack Objetivo 3\nframes 2\nexpect-scene Actividad02b\n"), 0)
        << out_.str();
    EXPECT_EQ(engine().service<Tracking>().camera(), nullptr);
    EXPECT_TRUE(lines({"camera"}).empty());
}

struct CommandError {
    std::string line;
    std::string message;
};

TEST_F(ScenarioCameraTest, BadCommandsNameTheLineAndWhatWasExpected) {
    const std::string cards =
        "the cards are actividad01, actividad02, actividad03, actividad04, actividad05";
    for (const CommandError& c : std::vector<CommandError>{
             {"camera-show", "usage: camera-show CARD [X Y Z [TILT TURN ROLL]]"},
             {"camera-show actividad02 0 0", "usage: camera-show CARD [X Y Z [TILT TURN ROLL]]"},
             {"camera-show tarjeta", "no card named \"tarjeta\"; " + cards},
             {"camera-show actividad02 0 0 cerca",
              "expected Z (metres ahead) from 0.05 to 10, found \"cerca\""},
             {"camera-show actividad02 0 0 0.01", "expected Z (metres ahead) from 0.05 to 10, "
                                                  "found \"0.01\""},
             {"camera-show actividad02 0 0 0.3 0 nan 0",
              "expected TURN in degrees from -360 to 360, found \"nan\""},
             {"camera-move actividad02 0 0 0.3 0 0 0 0",
              "expected a whole number of camera frames from 1 to 10000, found \"0\""},
             {"camera-move actividad02 0 0 0.3 0 0 0",
              "usage: camera-move CARD X Y Z TILT TURN ROLL FRAMES"},
             {"camera-hide todas", "no card named \"todas\"; " + cards + " (or all)"},
             {"camera-effect lluvia 1", "no camera effect named \"lluvia\"; the effects are "
                                        "shake, blur, motion-blur, noise, lighting, gradient, "
                                        "occlusion"},
             {"camera-effect occlusion 1.5",
              "expected occlusion (the share of each card covered) from 0 to 1, found \"1.5\""},
             {"camera-seed -1", "expected a whole number from 0 to 4294967295, found \"-1\""},
         }) {
        out_.str("");
        EXPECT_EQ(run("# a comment\n" + c.line + "\n"), 1) << c.line;
        const std::string command = c.line.substr(0, c.line.find(' '));
        EXPECT_EQ(out_.str(), "prueba:2: " + command + ": " + c.message + "\n") << c.line;
    }
}

TEST_F(ScenarioCameraTest, TheCamerasActsAreTranscriptLines) {
    ASSERT_EQ(run(R"(camera-seed 7
camera-show actividad01
camera-move actividad01 0.1 0 0.4 5 10 -5 12
camera-effect blur 1.5
camera-hide all
)"),
              0)
        << out_.str();
    EXPECT_THAT(
        lines({"camera "}),
        ElementsAre("camera start actividad01 actividad02 actividad03 actividad04 actividad05",
                    "camera seed 7", "camera show actividad01 0 0.01 0.3 15 0 0",
                    "camera move actividad01 0.1 0 0.4 5 10 -5 frames=12", "camera effect blur 1.5",
                    "camera hide all"));
}

} // namespace
} // namespace aula::test
