// The scenario runner's slider commands: `slider` moves a slider to a value as a learner's drag
// would and runs one frame; `move-at` moves the pointer while it is pressed. Both refuse what a
// learner could not do, saying why.
#include "app/scenario.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_slider.h"
#include "support/probe.h"
#include "support/scenario_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// On 800 x 480, in UI coordinates (y up): the slider Barra over [100, 200]-[500, 240] (centre
// pixel 300, 260), range 0 to 10, bound to the probe; a whole-number slider Entera at
// [100, 100]-[500, 140] (300, 360); a slider Tapada under the picture Tapa at [600, 300]-[700, 380]
// (650, 140); a slider Inerte that is not interactable at [100, 300]-[500, 340] (300, 160); a
// slider Desnudo with no picture at [600, 100]-[700, 180] (650, 340); a slider Lejos whose centre
// is off the screen; a slider Suelto with no RectTransform.
constexpr const char* kScene = R"({"objects": [
  {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
  {"id": "suelto", "name": "Suelto", "components": [{"type": "Slider"}]},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "barra", "name": "Barra", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 200], "offsetMax": [500, 240]}},
      {"type": "Image"},
      {"type": "Slider", "fields": {"maxValue": 10, "onValueChanged": [
        {"object": "p", "component": "Probe", "operation": "setLevel"}]}}]},
    {"id": "entera", "name": "Entera", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 100], "offsetMax": [500, 140]}},
      {"type": "Image"},
      {"type": "Slider", "fields": {"maxValue": 4, "wholeNumbers": true}}]},
    {"id": "tapada", "name": "Tapada", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 300], "offsetMax": [700, 380]}},
      {"type": "Image"},
      {"type": "Slider"}]},
    {"id": "tapa", "name": "Tapa", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 300], "offsetMax": [700, 380]}},
      {"type": "Image"}]},
    {"id": "inerte", "name": "Inerte", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 300], "offsetMax": [500, 340]}},
      {"type": "Image"},
      {"type": "Slider", "fields": {"interactable": false}}]},
    {"id": "desnudo", "name": "Desnudo", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 100], "offsetMax": [700, 180]}},
      {"type": "Slider"}]},
    {"id": "lejos", "name": "Lejos", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [1, 0.5], "anchorMax": [1, 0.5],
                                           "offsetMin": [50, -10], "offsetMax": [150, 10]}},
      {"type": "Image"},
      {"type": "Slider"}]}
   ]}
]})";

class ScenarioSliderTest : public ScenarioFixture {
protected:
    void SetUp() override { fresh(); }

    void fresh() {
        assets_.build({"Panel"});
        assets_.write("scenes/Panel.json", kScene);
        startRunner();
    }

    Slider& slider(const std::string& name) {
        return *engine().activeScene().find(name)->getComponent<Slider>();
    }
};

struct BadLine {
    std::string line;
    std::string message; // after "prueba:2: "
};

TEST_F(ScenarioSliderTest, ALineThatCannotActStopsTheRunSayingWhy) {
    const BadLine cases[] = {
        {"slider Barra", "slider: usage: slider OBJECT VALUE"},
        {"slider Barra 1 2", "slider: usage: slider OBJECT VALUE"},
        {"slider Fantasma 1", "slider: no active object named \"Fantasma\" in scene \"Panel\""},
        {"slider p 1", "slider: object \"p\" has no Slider"},
        {"slider Barra medio", "slider: expected a finite number, found \"medio\""},
        {"slider Barra nan", "slider: expected a finite number, found \"nan\""},
        {"slider Barra inf", "slider: expected a finite number, found \"inf\""},
        {"slider Suelto 1", "slider: object \"Suelto\" has no RectTransform"},
        {"slider Lejos 1",
         "slider: the centre of \"Lejos\" (900, 240) is off the screen (800x480)"},
        {"slider Tapada 1",
         "slider: the slider \"Tapada\" cannot be dragged: \"Tapa\" is on top at (650, 140)"},
        {"slider Inerte 1", "slider: the slider \"Inerte\" cannot be dragged: it is not "
                            "interactable"},
        {"slider Desnudo 1", "slider: the slider \"Desnudo\" cannot be dragged: nothing at (650, "
                             "340) is a raycast target"},
        {"move-at 1", "move-at: usage: move-at X Y"},
        {"move-at 1 arriba", "move-at: expected two numbers of pixels, found \"1\" and \"arriba\""},
        {"move-at 800 1", "move-at: (800, 1) is off the screen (800x480)"},
    };
    for (const BadLine& c : cases) {
        fresh();
        const int code = run("open Panel\n" + c.line + "\ncall p Probe ping\n");
        EXPECT_EQ(code, 1) << c.line;
        EXPECT_THAT(out_.str(), HasSubstr("prueba:2: " + c.message)) << c.line;
        EXPECT_THAT(journal(), Not(Contains("ping p"))) << c.line << ": the run went on";
        EXPECT_EQ(engine().time().frameCount, 0u) << c.line << ": no frame ran";
    }
}

TEST_F(ScenarioSliderTest, SliderSetsTheValueAsADragWouldAndRunsOneFrame) {
    ASSERT_EQ(run("open Panel\nslider Barra 7.25\n"), 0) << out_.str();
    EXPECT_EQ(engine().time().frameCount, 1u);
    EXPECT_EQ(slider("Barra").value(), 7.25f);
    EXPECT_THAT(acts(), ElementsAre("level 7.250000 p"));

    // Held to the range, and the event only on a change.
    ASSERT_EQ(run("slider Barra 12\nslider Barra 10\nslider Entera 2.6\n"), 0) << out_.str();
    EXPECT_EQ(engine().time().frameCount, 4u);
    EXPECT_THAT(lines("ui slider"),
                ElementsAre("ui slider Barra 7.25", "ui slider Barra 10", "ui slider Entera 3"));
    EXPECT_THAT(acts(), ElementsAre("level 7.250000 p", "level 10.000000 p"));
}

// Pressing, dragging and releasing by pixels goes through the UI event system: Barra runs from
// pixel 100 (0) to pixel 500 (10).
TEST_F(ScenarioSliderTest, MoveAtDragsThePressedSlider) {
    ASSERT_EQ(run("open Panel\npress-at 200 260\nmove-at 400 10\nrelease-at 400 10\n"
                  "move-at 100 260\n"),
              0)
        << out_.str();
    EXPECT_THAT(lines("ui slider"), ElementsAre("ui slider Barra 2.5", "ui slider Barra 7.5"));
    EXPECT_EQ(slider("Barra").value(), 7.5f) << "the move after the release dragged nothing";
    EXPECT_EQ(engine().time().frameCount, 4u);
    EXPECT_THAT(lines("ui click"), IsEmpty());
}

} // namespace
} // namespace aula::test
