// UI masks: the part of the screen a masked element is held to, nested masks intersecting, and the
// pointer meeting a masked element only inside its masks, so that a press on a part clipped away
// reaches what is drawn beneath it.
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_mask.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A button of the probe "p" saying `word` when clicked.
std::string button(const std::string& word) {
    return R"({"type": "Button", "fields": {"onClick": [{"object": "p", "component": "Probe",
        "operation": "say", "argument": ")" +
           word + R"("}]}})";
}

// A rectangle from its parent's lower-left corner, x0..x1 and y0..y1 in UI pixels (y up).
std::string rect(float x0, float y0, float x1, float y1) {
    auto n = [](float v) { return std::to_string(v); };
    return R"({"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "offsetMin": [)" +
           n(x0) + ", " + n(y0) + R"(], "offsetMax": [)" + n(x1) + ", " + n(y1) + "]}}";
}

// On 800 x 480, in UI pixels (y up): the window "Ventana" (100..300, 100..200) masks "Boton"
// (250..350, 150..250), half of which lies outside it, and the inner mask "Interior" (100..160,
// 100..200), which masks "Dentro" (140..240, 120..180) again. "SinRect" has a mask but no
// rectangle, so its button "Suelto" (500..600, 100..200) is not clipped. Under everything, the
// button "Fondo".
const std::string kScene = R"({"objects": [
  {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "fondo", "name": "Fondo", "components": [)" +
                           rect(0, 0, 800, 480) + R"(, {"type": "Image"}, )" + button("fondo") +
                           R"(]},
    {"id": "ventana", "name": "Ventana", "components": [)" +
                           rect(100, 100, 300, 200) + R"(, {"type": "RectMask2D"}],
     "children": [
      {"id": "boton", "name": "Boton", "components": [)" +
                           rect(150, 50, 250, 150) + R"(, {"type": "Image"}, )" + button("boton") +
                           R"(]},
      {"id": "interior", "name": "Interior", "components": [)" +
                           rect(0, 0, 60, 100) + R"(, {"type": "RectMask2D"}],
       "children": [
        {"id": "dentro", "name": "Dentro", "components": [)" +
                           rect(40, 20, 140, 80) + R"(, {"type": "Image"}, )" + button("dentro") +
                           R"(]}]}]},
    {"id": "sinrect", "name": "SinRect", "components": [{"type": "RectMask2D"}],
     "children": [
      {"id": "suelto", "name": "Suelto", "components": [)" +
                           rect(500, 100, 600, 200) + R"(, {"type": "Image"}, )" +
                           button("suelto") + R"(]}]}
   ]}
]})";

class UiMaskTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Mascaras"});
        assets_.write("scenes/Mascaras.json", kScene);
        start();
        open("Mascaras");
        tick();
        journal().clear();
    }
    UiEventSystem& ui() { return engine().ui(); }
    SceneObject& object(const std::string& name) { return *engine().activeScene().find(name); }
    // The pixel of a UI point.
    static Vec2 px(float x, float y) { return {x, 480.0f - y}; }
    void click(Vec2 at) {
        ui().queue({PointerPhase::Down, at});
        ui().queue({PointerPhase::Up, at});
        tick();
    }
};

TEST_F(UiMaskTest, AnElementIsHeldToTheIntersectionOfTheMasksAboveIt) {
    struct Case {
        const char* object;
        std::optional<Rect> clip; // screen pixels, origin top-left
    };
    const Case cases[] = {
        {"Boton", Rect{100, 280, 200, 100}},
        {"Dentro", Rect{100, 280, 60, 100}},
        {"Interior", Rect{100, 280, 200, 100}}, // by the window's mask, not by its own
        {"Ventana", std::nullopt},              // a mask does not clip its own object
        {"Fondo", std::nullopt},
        {"Suelto", std::nullopt}, // under a mask without a rectangle
    };
    for (const Case& c : cases) {
        const std::optional<Rect> clip = uiClip(object(c.object));
        EXPECT_EQ(clip.has_value(), c.clip.has_value()) << c.object;
        if (clip && c.clip) {
            EXPECT_EQ(*clip, *c.clip) << c.object;
        }
    }
}

TEST_F(UiMaskTest, ThePointerMeetsAMaskedElementOnlyInsideItsMasks) {
    struct Case {
        Vec2 ui;
        const char* topmost;
        const char* element;   // the masked element whose rectangle holds the point
        const char* clippedBy; // the mask that clips it away there, if one does
    };
    const Case cases[] = {
        {{275, 175}, "Boton", "Boton", "(none)"},    // the half inside the window
        {{325, 175}, "Fondo", "Boton", "Ventana"},   // the half outside it: what is beneath
        {{275, 225}, "Fondo", "Boton", "Ventana"},   // above the window
        {{150, 150}, "Dentro", "Dentro", "(none)"},  // inside both masks
        {{200, 150}, "Fondo", "Dentro", "Interior"}, // in the window, outside the inner mask
        {{550, 150}, "Suelto", "Suelto", "(none)"},  // a mask without a rectangle
    };
    for (const Case& c : cases) {
        const Vec2 p = px(c.ui.x, c.ui.y);
        ASSERT_TRUE(object(c.element).getComponent<RectTransform>()->pixelRect().contains(p));
        const SceneObject* top = ui().topmost(engine(), p);
        EXPECT_EQ(top ? top->name() : "(none)", c.topmost) << c.ui.x << "," << c.ui.y;
        const SceneObject* by = clippedAt(object(c.element), p);
        EXPECT_EQ(by ? by->name() : "(none)", c.clippedBy) << c.ui.x << "," << c.ui.y;
    }
}

TEST_F(UiMaskTest, APressOnAClippedPartDoesNotReachTheButton) {
    click(px(325, 175));
    EXPECT_THAT(lines("ui click"), ElementsAre("ui click Fondo"));
    EXPECT_THAT(journal(), ElementsAre("say fondo p"));

    // Pressed inside the window and released on the part outside it: the release is not on the
    // button, so nothing is clicked.
    journal().clear();
    ui().queue({PointerPhase::Down, px(275, 175)});
    ui().queue({PointerPhase::Up, px(325, 175)});
    tick();
    EXPECT_THAT(journal(), IsEmpty());

    click(px(275, 175));
    EXPECT_THAT(journal(), ElementsAre("say boton p")) << "the visible half takes presses";
}

TEST_F(UiMaskTest, AMaskWithoutARectangleIsAnErrorOfTheSceneAndClipsNothing) {
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error RectMask2D.awake: \"SinRect\" has no RectTransform, so its "
                            "mask has no rectangle and clips nothing"));
    click(px(550, 150));
    EXPECT_THAT(journal(), ElementsAre("say suelto p"));
}

} // namespace
} // namespace aula::test
