// The scenario runner's commands for the 3D scene: press and drag on an object's collider, and
// pose; what they do, and how they refuse what a finger could not do.
#include "app/scenario.h"
#include "model_view/drag_rotate.h"
#include "platform/scene/scene.h"
#include "support/probe.h"
#include "support/scenario_fixture.h"

#include <glm/gtc/quaternion.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The main camera at (0, 0, -10) looks along +z on 800 x 480. Modelo, a unit collider with
// `rotate`, at the origin; Pantalla, a cube of side 2 at (3, 0, 0), hides Tapado behind it at
// (3, 0, 5); Sin has no collider; Lejos is off the screen to the right; Atras is behind the camera.
constexpr const char* kScene = R"({"objects": [
  {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
  {"id": "camara", "name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
  {"id": "modelo", "name": "Modelo", "components": [{"type": "BoxCollider"}, {"type": "rotate"}]},
  {"id": "pantalla", "name": "Pantalla", "position": [3, 0, 0], "scale": [2, 2, 2],
   "components": [{"type": "BoxCollider"}]},
  {"id": "tapado", "name": "Tapado", "position": [3, 0, 5], "components": [{"type": "BoxCollider"}]},
  {"id": "sin", "name": "Sin", "position": [-3, 0, 0]},
  {"id": "lejos", "name": "Lejos", "position": [40, 0, 0], "components": [{"type": "BoxCollider"}]},
  {"id": "atras", "name": "Atras", "position": [0, 0, -20], "components": [{"type": "BoxCollider"}]}
]})";

class ScenarioModelTest : public ScenarioFixture {
protected:
    void SetUp() override { fresh(); }

    void fresh() {
        assets_.build({"Modelos", "SinCamara"});
        assets_.write("scenes/Modelos.json", kScene);
        assets_.write("scenes/SinCamara.json", R"({"objects": [
          {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
          {"id": "modelo", "name": "Modelo", "components": [{"type": "BoxCollider"}]}]})");
        startRunner();
    }
};

TEST_F(ScenarioModelTest, ALineThatCannotActStopsTheRunSayingWhy) {
    struct BadLine {
        std::string scene;
        std::string line;
        std::string message; // after "prueba:2: "
        std::string also;    // a later part of the message
    };
    const BadLine cases[] = {
        {"Modelos", "press", "press: usage: press OBJECT", ""},
        {"Modelos", "press Modelo Sin", "press: usage: press OBJECT", ""},
        {"Modelos", "press Fantasma",
         "press: no active object named \"Fantasma\" in scene \"Modelos\"", ""},
        {"Modelos", "press Sin", "press: object \"Sin\" has no BoxCollider", ""},
        {"Modelos", "press Lejos", "press: the collider of \"Lejos\" shows at (",
         ", off the screen (800x480)"},
        {"Modelos", "press Atras", "press: the collider of \"Atras\" is behind the main camera",
         ""},
        {"Modelos", "press Tapado", "press: at (",
         ") the ray from the main camera meets the collider of \"Pantalla\" first"},
        {"SinCamara", "press Modelo",
         "press: scene \"SinCamara\" has no main camera (an active object with a Camera)", ""},
        {"Modelos", "drag Modelo 10", "drag: usage: drag OBJECT DX DY [FRAMES]", ""},
        {"Modelos", "drag Modelo 1 2 3 4", "drag: usage: drag OBJECT DX DY [FRAMES]", ""},
        {"Modelos", "drag Modelo diez 0",
         "drag: expected two numbers of pixels, found \"diez\" and \"0\"", ""},
        {"Modelos", "drag Modelo 10 0 0",
         "drag: expected a whole number of frames from 1 to 10000, found \"0\"", ""},
        {"Modelos", "drag Modelo 10 0 2.5",
         "drag: expected a whole number of frames from 1 to 10000, found \"2.5\"", ""},
        {"Modelos", "drag Tapado 10 0", "drag: at (", "meets the collider of \"Pantalla\" first"},
        {"Modelos", "pose", "pose: usage: pose OBJECT", ""},
    };
    for (const BadLine& c : cases) {
        fresh();
        const int code = run("open " + c.scene + "\n" + c.line + "\ncall p Probe ping\n");
        EXPECT_EQ(code, 1) << c.line;
        EXPECT_THAT(out_.str(), HasSubstr("prueba:2: " + c.message)) << c.line;
        EXPECT_THAT(out_.str(), HasSubstr(c.also)) << c.line;
        EXPECT_THAT(journal(), Not(Contains("ping p"))) << c.line << ": the run went on";
        EXPECT_EQ(engine().time().frameCount, 0u) << c.line << ": no frame ran";
    }
}

TEST_F(ScenarioModelTest, PressTapsTheColliderInOneFrame) {
    ASSERT_EQ(run("open Modelos\npress Pantalla\n"), 0) << out_.str();
    EXPECT_EQ(engine().time().frameCount, 1u);
    EXPECT_THAT(lines("pointer "),
                ElementsAre("pointer press Pantalla", "pointer release Pantalla"));
}

TEST_F(ScenarioModelTest, DragPressesMovesInEqualSharesAndReleases) {
    ASSERT_EQ(run("open Modelos\nframes 1\ndrag Modelo 30 -12 3\npose Modelo\n"), 0) << out_.str();
    // One frame to press, three to move, one to release.
    EXPECT_EQ(engine().time().frameCount, 6u);
    EXPECT_THAT(lines("pointer "), ElementsAre("pointer press Modelo", "pointer release Modelo"));
    // Three units of "Mouse X" at 2 degrees each, about the backward axis through the origin.
    const Quat expected = glm::angleAxis(glm::radians(6.0f), Vec3(0.0f, 0.0f, -1.0f));
    const Quat actual = engine().activeScene().find("Modelo")->transform().rotation();
    EXPECT_NEAR(std::fabs(glm::dot(actual, expected)), 1.0f, 1e-6f);
    EXPECT_THAT(lines("pose "), ElementsAre(HasSubstr("pose Modelo position=[0, 0, 0] rotation=[0, "
                                                      "0, -6")));
}

} // namespace
} // namespace aula::test
