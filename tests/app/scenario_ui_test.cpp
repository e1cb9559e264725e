// The scenario runner's pointer commands: click, toggle, tap, press-at and release-at, what they
// do and how they refuse what they cannot do.
#include "app/scenario.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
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

// On 800 x 480, in UI coordinates (y up): a button Boton over [100, 300]-[300, 380] (centre pixel
// 200, 140), a toggle Casilla at [400, 300]-[500, 380] (450, 140), a toggle Tapada under the
// picture Tapa at [600, 300]-[700, 380] (650, 140), a toggle Inerte that is not interactable at
// [400, 100]-[500, 180] (450, 340), a toggle Desnudo with no picture at [600, 100]-[700, 180]
// (650, 340), a picture Lejos whose centre is off the screen, and a toggle Recortada at
// [300, 100]-[400, 180] (350, 340) in the mask Ventana [100, 100]-[300, 180], which clips it away.
constexpr const char* kScene = R"({"objects": [
  {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "boton", "name": "Boton", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 300], "offsetMax": [300, 380]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"object": "p", "component": "Probe", "operation": "ping"}]}}]},
    {"id": "casilla", "name": "Casilla", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [400, 300], "offsetMax": [500, 380]}},
      {"type": "Image"},
      {"type": "Toggle", "fields": {"onValueChanged": [
        {"object": "p", "component": "Probe", "operation": "setFlag"}]}}]},
    {"id": "tapada", "name": "Tapada", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 300], "offsetMax": [700, 380]}},
      {"type": "Image"},
      {"type": "Toggle"}]},
    {"id": "tapa", "name": "Tapa", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 300], "offsetMax": [700, 380]}},
      {"type": "Image"}]},
    {"id": "inerte", "name": "Inerte", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [400, 100], "offsetMax": [500, 180]}},
      {"type": "Image"},
      {"type": "Toggle", "fields": {"interactable": false}}]},
    {"id": "desnudo", "name": "Desnudo", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 100], "offsetMax": [700, 180]}},
      {"type": "Toggle"}]},
    {"id": "lejos", "name": "Lejos", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [1, 0.5], "anchorMax": [1, 0.5],
                                           "offsetMin": [50, -10], "offsetMax": [150, 10]}},
      {"type": "Image"}]},
    {"id": "ventana", "name": "Ventana", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 100], "offsetMax": [300, 180]}},
      {"type": "RectMask2D"}],
     "children": [
      {"id": "recortada", "name": "Recortada", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                             "offsetMin": [200, 0], "offsetMax": [300, 80]}},
        {"type": "Image"},
        {"type": "Toggle"}]}]}
   ]}
]})";

class ScenarioUiTest : public ScenarioFixture {
protected:
    void SetUp() override { fresh(); }

    // Writes the scene and starts a runner on it. None of the toggles in kScene sets a starting
    // value, and the tests count on them beginning on: the refusals say "still on" and the first
    // change reported for Casilla is false.
    void fresh() {
        assets_.build({"Panel"});
        assets_.write("scenes/Panel.json", kScene);
        startRunner();
    }
};

// One script line that must be refused, with the text it must be refused with. The message is
// matched as a substring, so it need not cover the whole output.
struct BadLine {
    std::string line;
    std::string message; // after "prueba:2: "
};

TEST_F(ScenarioUiTest, ALineThatCannotActStopsTheRunSayingWhy) {
    // Messages give pixels with y down, while the scene is laid out with y up on a height of 480.
    // Tapada's centre is (650, 340) in the scene, so it is reported at (650, 480 - 340) = (650,
    // 140). Lejos is anchored to the right edge, so its centre x is 800 + (50 + 150) / 2 = 900.
    // Lejos has no Toggle either, yet toggle complains of the position: that check comes before
    // the one for the component. Pixels run from 0 up to but not including the size, so x 800 and
    // y 480 are already off the screen.
    const BadLine cases[] = {
        {"click", "click: usage: click OBJECT"},
        {"click Boton Casilla", "click: usage: click OBJECT"},
        {"click Fantasma", "click: no active object named \"Fantasma\" in scene \"Panel\""},
        {"click p", "click: object \"p\" has no RectTransform"},
        {"click Lejos", "click: the centre of \"Lejos\" (900, 240) is off the screen (800x480)"},
        {"toggle Boton", "toggle: object \"Boton\" has no Toggle"},
        {"toggle Lejos", "toggle: the centre of \"Lejos\" (900, 240) is off the screen (800x480)"},
        {"toggle Tapada", "toggle: the toggle \"Tapada\" did not change (it is still on); \"Tapa\" "
                          "is on top at (650, 140)"},
        {"toggle Inerte",
         "toggle: the toggle \"Inerte\" did not change (it is still on); it is not interactable"},
        {"toggle Desnudo", "toggle: the toggle \"Desnudo\" did not change (it is still on); "
                           "nothing at (650, 340) is a raycast target"},
        {"toggle Recortada", "toggle: the toggle \"Recortada\" did not change (it is still on); "
                             "it is clipped away at (350, 340) by the mask on \"Ventana\""},
        {"tap 200", "tap: usage: tap X Y"},
        {"tap 200 arriba", "tap: expected two numbers of pixels, found \"200\" and \"arriba\""},
        {"tap 800 10", "tap: (800, 10) is off the screen (800x480)"},
        {"tap 10 -1", "tap: (10, -1) is off the screen (800x480)"},
        {"press-at 1 2 3", "press-at: usage: press-at X Y"},
        {"press-at 10 480", "press-at: (10, 480) is off the screen (800x480)"},
        {"release-at x 1", "release-at: expected two numbers of pixels, found \"x\" and \"1\""},
    };
    for (const BadLine& c : cases) {
        // Each case gets its own runner and a newly opened scene, so a press or a toggle state
        // from one case cannot affect the next.
        fresh();
        // The case sits on the second line of the script, hence "prueba:2: " in the expected text.
        // The third line would leave "ping p" in the journal, so its absence shows that the run
        // stopped at the bad line.
        const int code = run("open Panel\n" + c.line + "\ncall p Probe ping\n");
        EXPECT_EQ(code, 1) << c.line;
        EXPECT_THAT(out_.str(), HasSubstr("prueba:2: " + c.message)) << c.line;
        EXPECT_THAT(journal(), Not(Contains("ping p"))) << c.line << ": the run went on";
    }
}

TEST_F(ScenarioUiTest, ClickAndTogglePressAtTheCentreAndRunOneFrame) {
    // The click lands on the centre of Boton, pixel (200, 140), and its single frame is enough for
    // the onClick call to reach the probe.
    ASSERT_EQ(run("open Panel\nclick Boton\n"), 0) << out_.str();
    EXPECT_EQ(engine().time().frameCount, 1u);
    EXPECT_THAT(acts(), ElementsAre("ping p"));
    // A click also leaves the button selected, as a real pointer press would, and does not merely
    // call its handler.
    EXPECT_EQ(engine().ui().selected(), engine().activeScene().find("Boton"));

    // The second run continues in the same scene, so the frame count goes from 1 to 3, one frame
    // for each toggle. Casilla starts on, so the two toggles give false and then true.
    ASSERT_EQ(run("toggle Casilla\ntoggle Casilla\n"), 0) << out_.str();
    EXPECT_EQ(engine().time().frameCount, 3u);
    // The transcript keeps the records of both runs, so the click from the first one is still at
    // the head of the list.
    EXPECT_THAT(lines("ui "),
                ElementsAre("ui click Boton", "ui toggle Casilla false", "ui toggle Casilla true"));
    EXPECT_THAT(acts(), ElementsAre("ping p", "flag false p", "flag true p"));
}

TEST_F(ScenarioUiTest, PixelCommandsPressAndReleaseWhereTheyAreTold) {
    // The same pixel that click works out for Boton, given here by hand.
    ASSERT_EQ(run("open Panel\ntap 200 140\n"), 0) << out_.str();
    EXPECT_THAT(acts(), ElementsAre("ping p"));

    // acts() reads from the journal, so the ping of the tap has to go before the next checks can
    // expect an empty list or a single ping.
    journal().clear();
    // A click needs the press and the release on the same object. Here the press is on Boton and
    // the release on Casilla, so neither of them acts.
    ASSERT_EQ(run("press-at 200 140\nrelease-at 450 140\n"), 0) << out_.str();
    EXPECT_THAT(acts(), IsEmpty()) << "pressed on the button, released on the toggle";
    EXPECT_THAT(lines("ui toggle"), IsEmpty());

    // Two points near opposite corners of Boton. With y turned up, the press is at (299.5, 379)
    // and the release at (100, 301), both within [100, 300]-[300, 380]. Moving within the button
    // does not cancel the click, and coordinates may have a fraction.
    ASSERT_EQ(run("press-at 299.5 101\nrelease-at 100 179\n"), 0) << out_.str();
    EXPECT_THAT(acts(), ElementsAre("ping p")) << "two frames apart, both inside the button";
    // The five pointer commands of this test, one tap and two pairs of press and release, account
    // for five frames.
    EXPECT_EQ(engine().time().frameCount, 5u);
}

} // namespace
} // namespace aula::test
