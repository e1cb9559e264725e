// The UI slider: the value held to its range and rounded for whole numbers, the event only on a
// change, the value a scene file gives, and presses and drags along its rectangle.
#include "platform/scene/scene.h"
#include "platform/ui/ui_slider.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// On 800 x 480, in UI coordinates (y up): the slider Barra over x 100 to 500 (pixels too), y 200 to
// 240 (pixel rows 240 to 280), range 0 to 10, bound to the probe; the slider Entera, whole numbers
// from -2 to 2, written with 7 (out of range) in the file; the slider Quieta that is not
// interactable; the button Boton beside them.
constexpr const char* kScene = R"({"objects": [
  {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "barra", "name": "Barra", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 200], "offsetMax": [500, 240]}},
      {"type": "Image"},
      {"type": "Slider", "fields": {"minValue": 0, "maxValue": 10, "onValueChanged": [
        {"object": "p", "component": "Probe", "operation": "setLevel"},
        {"object": "p", "component": "Probe", "operation": "say", "argument": "movida"}]}}],
     "children": [
      {"id": "asa", "name": "Asa", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 1],
                                             "offsetMin": [0, 0], "offsetMax": [20, 0]}},
        {"type": "Image"}]}]},
    {"id": "entera", "name": "Entera", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 100], "offsetMax": [500, 140]}},
      {"type": "Image"},
      {"type": "Slider", "fields": {"minValue": -2, "maxValue": 2, "wholeNumbers": true,
                                    "value": 7, "onValueChanged": [
        {"object": "p", "component": "Probe", "operation": "setLevel"}]}}]},
    {"id": "quieta", "name": "Quieta", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 300], "offsetMax": [500, 340]}},
      {"type": "Image"},
      {"type": "Slider", "fields": {"interactable": false, "value": 0.5}}]},
    {"id": "boton", "name": "Boton", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 200], "offsetMax": [700, 240]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"object": "p", "component": "Probe", "operation": "ping"}]}}]}
   ]}
]})";

// Each test begins with the scene open, one frame run and the probe's journal empty, so an exact
// list of journal lines holds only what the test itself caused. Pointer events wait for the next
// tick(), while setValue acts at once.
class SliderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The scene is listed and its file written before the engine starts, so that open() finds
        // it.
        assets_.build({"Deslizadores"});
        assets_.write("scenes/Deslizadores.json", kScene);
        start();
        open("Deslizadores");
        tick();
        journal().clear();
    }
    // Neither pointer is checked: the name has to be that of an object in the scene with a Slider
    // on it.
    Slider& slider(const std::string& name) {
        return *engine().activeScene().find(name)->getComponent<Slider>();
    }
    // The pixel row through the middle of Barra.
    static Vec2 onBarra(float x) { return {x, 260.0f}; }
    // Only queues the event, in pixels with y down. Events queued before one tick() are handled in
    // that frame, in the order queued.
    void pointer(PointerPhase phase, Vec2 at) { engine().ui().queue({phase, at}); }
    // Copies the journal without the lines that begin with "awake " or "start ". Searching
    // backwards from position 0 can match only at the very beginning, so a line with those words
    // further in is kept.
    std::vector<std::string> acts() {
        std::vector<std::string> out;
        for (const std::string& j : journal())
            if (j.rfind("awake ", 0) != 0 && j.rfind("start ", 0) != 0)
                out.push_back(j);
        return out;
    }
};

struct SetCase {
    const char* what;
    float minValue, maxValue;
    bool wholeNumbers;
    float set;
    float want;
};

TEST_F(SliderTest, SettingHoldsTheValueToTheRangeAndRoundsWholeNumbers) {
    // The order of holding and rounding shows in the fractional range 0.5 to 2.5: 2.6 is held to
    // 2.5, which would round to 3 and leave the range, so the answer is 2, the highest whole
    // number inside. Between 0.2 and 0.8 there is neither 0 nor 1, so 0.75 stays unrounded.
    const SetCase cases[] = {
        {"inside", 0, 10, false, 2.25f, 2.25f},
        {"below", 0, 10, false, -3, 0},
        {"above", 0, 10, false, 12.5f, 10},
        {"the upper bound itself", 0, 10, false, 10, 10},
        {"infinity", 0, 10, false, std::numeric_limits<float>::infinity(), 10},
        {"a range given backwards", 10, 0, false, 12, 10},
        {"backwards, below", 10, 0, false, -1, 0},
        {"whole: down", 0, 10, true, 2.4f, 2},
        {"whole: halves away from zero", 0, 10, true, 2.5f, 3},
        {"whole: negative halves away from zero", -5, 5, true, -2.5f, -3},
        {"whole: held first, then rounded", 0, 10, true, 10.4f, 10},
        {"whole: a range with fractional ends keeps to whole numbers inside it", 0.5f, 2.5f, true,
         2.6f, 2},
        {"whole: the lowest whole number inside", 0.5f, 2.5f, true, 0.5f, 1},
        {"whole: no whole number in the range", 0.2f, 0.8f, true, 0.75f, 0.75f},
    };
    Slider& s = slider("Barra");
    // One slider goes through all the rows. Each row writes both bounds and the rounding itself,
    // so no row depends on the range of the one before.
    for (const SetCase& c : cases) {
        s.minValue = c.minValue;
        s.maxValue = c.maxValue;
        s.wholeNumbers = c.wholeNumbers;
        EXPECT_EQ(s.normalized(c.set), c.want) << c.what;
        s.setValue(c.set);
        EXPECT_EQ(s.value(), c.want) << c.what;
    }
}

TEST_F(SliderTest, TheEventRunsOnlyWhenTheValueChanges) {
    Slider& s = slider("Barra");
    // Barra starts at 0, so this is a change and both its bindings run, in the order the file
    // lists them.
    s.setValue(2.5f);
    EXPECT_THAT(acts(), ElementsAre("level 2.500000 p", "say movida p"))
        << "a binding without an argument gets the value; one with an argument gets its own";
    EXPECT_THAT(lines("ui slider"), ElementsAre("ui slider Barra 2.5"));

    s.setValue(2.5f);
    s.setValue(10.0f);
    s.setValue(11.0f); // held to 10: no change
    EXPECT_THAT(lines("ui slider"), ElementsAre("ui slider Barra 2.5", "ui slider Barra 10"));
    // Two changes, to 2.5 and to 10, with two bindings each.
    EXPECT_EQ(acts().size(), 4u);

    // Entera already stands at 2, since the file's 7 was held to the top of its range. What counts
    // is the value after holding and rounding, not the 2.2 passed in.
    Slider& whole = slider("Entera");
    whole.setValue(2.2f); // rounds to the 2 it has
    EXPECT_THAT(lines("ui slider Entera"), IsEmpty());
}

TEST_F(SliderTest, NotANumberIsRefusedAndTheValueStays) {
    Slider& s = slider("Barra");
    s.setValue(4.0f);
    // NaN compares unequal to every number, itself included, so a plain comparison would take it
    // for a change. Starting from 4 tells a value that was kept from one reset to 0.
    s.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s.value(), 4.0f);
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error Slider.setValue: \"Barra\" was given a value that is not a "
                            "number; it stays at 4"));
    EXPECT_EQ(acts().size(), 2u) << "only the change to 4 ran the event";
}

TEST_F(SliderTest, TheValueAFileGivesIsBroughtIntoTheRangeWithoutTheEvent) {
    EXPECT_EQ(slider("Entera").value(), 2.0f) << "7 held to the range -2 to 2";
    EXPECT_EQ(slider("Quieta").value(), 0.5f);
    // These lines are not part of the journal that SetUp clears, so an event run while the scene
    // loaded would still show.
    EXPECT_THAT(lines("ui slider"), IsEmpty());
}

TEST_F(SliderTest, ItsValueCanBeSetByName) {
    Slider& s = slider("Barra");
    const OperationInfo* op = s.type().findOperation("setValue");
    // Stops the test here, since op is dereferenced below.
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->argument, ArgKind::Float);
    engine().call(s, *op, Value(7.5f));
    EXPECT_EQ(s.value(), 7.5f);
    EXPECT_THAT(acts(), ElementsAre("level 7.500000 p", "say movida p"));
}

// The rectangle of Barra runs from pixel 100 (0) to pixel 500 (10): 40 pixels a unit.
TEST_F(SliderTest, APressSetsTheValueFromWhereThePointerIsAlongTheRectangle) {
    struct Press {
        float x;
        float want;
    };
    // Left edge in, right edge out, as for any element; positions on sixteenths of the width keep
    // the products exact.
    const Press presses[] = {{300, 5}, {100, 0}, {150, 1.25f}, {475, 9.375f}};
    // The value is (x - 100) / 400 * 10: pixel 150 gives 0.125 of the width and so 1.25, pixel 475
    // gives 0.9375 and so 9.375. Each press is released in the same frame, so the next one starts
    // afresh.
    for (const Press& p : presses) {
        pointer(PointerPhase::Down, onBarra(p.x));
        pointer(PointerPhase::Up, onBarra(p.x));
        tick();
        EXPECT_EQ(slider("Barra").value(), p.want) << p.x;
    }
    // A press on the handle is a press on its slider.
    pointer(PointerPhase::Down, onBarra(110));
    tick();
    EXPECT_EQ(slider("Barra").value(), 0.25f);
    EXPECT_EQ(engine().ui().selected(), engine().activeScene().find("Barra"));
}

TEST_F(SliderTest, ADragFollowsThePointerUntilTheReleaseHeldToTheEnds) {
    Slider& s = slider("Barra");
    // 25 pixels from the left edge at 40 pixels a unit: 0.625.
    pointer(PointerPhase::Down, onBarra(125));
    tick();
    EXPECT_EQ(s.value(), 0.625f);
    // Both moves fall in one frame, yet neither is merged away: 100 pixels in gives 2.5 and 200
    // gives 5, each with its own event.
    pointer(PointerPhase::Move, onBarra(200));
    pointer(PointerPhase::Move, onBarra(300));
    tick();
    EXPECT_EQ(s.value(), 5.0f) << "every move of the frame, the last one staying";
    EXPECT_THAT(lines("ui slider"),
                ElementsAre("ui slider Barra 0.625", "ui slider Barra 2.5", "ui slider Barra 5"));

    // Once the press has begun on Barra, only x counts, wherever the pointer goes: 600 pixels from
    // the left edge would be 15, held to 10. Pixel 20 below lies left of the rectangle and would
    // be -2, held to 0.
    pointer(PointerPhase::Move, {700, 10}); // right of the slider and far above it
    tick();
    EXPECT_EQ(s.value(), 10.0f) << "off the rectangle the value holds to the end";
    pointer(PointerPhase::Move, {20, 400});
    tick();
    EXPECT_EQ(s.value(), 0.0f);

    pointer(PointerPhase::Up, {20, 400});
    // Over Barra again, at a place that would give 5 if the drag were still on.
    pointer(PointerPhase::Move, onBarra(300));
    tick();
    EXPECT_EQ(s.value(), 0.0f) << "a move after the release drags nothing";
    EXPECT_THAT(acts(), testing::Not(testing::Contains("ping p")));
}

TEST_F(SliderTest, WholeNumbersSnapWhileDragging) {
    // Entera runs from pixel 100 (-2) to 500 (2): 100 pixels a unit.
    pointer(PointerPhase::Down, {240, 360});
    tick();
    EXPECT_EQ(slider("Entera").value(), -1.0f) << "-0.6 from the left, rounded";
    // 245 / 100 - 2 = 0.45, which rounds to 0.
    pointer(PointerPhase::Move, {345, 360});
    tick();
    EXPECT_EQ(slider("Entera").value(), 0.0f);
    EXPECT_THAT(acts(), ElementsAre("level -1.000000 p", "level 0.000000 p"));
}

TEST_F(SliderTest, ASliderThatIsNotInteractableIgnoresThePointer) {
    // Row 160 is UI y 320, the middle of Quieta.
    pointer(PointerPhase::Down, {300, 160});
    pointer(PointerPhase::Move, {450, 160});
    pointer(PointerPhase::Up, {450, 160});
    tick();
    EXPECT_EQ(slider("Quieta").value(), 0.5f);
    EXPECT_THAT(lines("ui slider"), IsEmpty());

    // Made not interactable in the middle of a drag, it stops following.
    pointer(PointerPhase::Down, onBarra(300));
    tick();
    // The flag counts at each move and not just at the press: pixel 400 would have given 7.5.
    slider("Barra").interactable = false;
    pointer(PointerPhase::Move, onBarra(400));
    tick();
    EXPECT_EQ(slider("Barra").value(), 5.0f);
}

TEST_F(SliderTest, MovesWhilePressingAButtonChangeNoSlider) {
    // The press belongs to Boton, so passing over Barra drags nothing. The release comes back to
    // Boton, which still makes it a click although the pointer left in between.
    pointer(PointerPhase::Down, {650, 260});
    pointer(PointerPhase::Move, onBarra(300));
    pointer(PointerPhase::Up, {650, 260});
    tick();
    EXPECT_EQ(slider("Barra").value(), 0.0f);
    EXPECT_THAT(acts(), ElementsAre("ping p"));
}

} // namespace
} // namespace aula::test
