// UI widgets: rectangles laid out from anchors, offsets and positions; the hit test; clicks,
// toggles and the selected element through the UI event system; picture colours; a sliced
// picture's type and border as scene files give them, and the problems of a border that does not
// fit its picture.
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "platform/ui/ui.h"
#include "support/probe.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace aula::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---------------------------------------------------------------------------------------------
// Layout

class UiLayoutTest : public EngineTest {
protected:
    // The scene stays empty because the tests build their elements in code. No test here runs a
    // frame: screenRect() answers from the fields and the screen size as they are when it is
    // called.
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Vacia"});
        assets_.write("scenes/Vacia.json", R"({"objects": []})");
        start();
    }
    // The cast is unchecked. It holds because the component is created from the type registered
    // for the same T.
    template <class T> T& add(SceneObject& o) {
        return static_cast<T&>(engine().activeScene().addComponent(o, engine().types().of<T>()));
    }
    // A canvas covering the screen, as scenes have it.
    SceneObject& canvas() {
        SceneObject& c = engine().activeScene().createObject("Canvas");
        add<Canvas>(c);
        add<RectTransform>(c);
        return c;
    }
    // A null parent makes a root object. The position goes to the object's transform, not to the
    // RectTransform, because the layout takes it from there and adds it to the offsets.
    RectTransform& element(SceneObject* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 offsetMin,
                           Vec2 offsetMax, Vec3 position = Vec3(0.0f)) {
        SceneObject& o = engine().activeScene().createObject("e", parent);
        o.transform().localPosition = position;
        auto& r = add<RectTransform>(o);
        r.anchorMin = anchorMin;
        r.anchorMax = anchorMax;
        r.offsetMin = offsetMin;
        r.offsetMax = offsetMax;
        return r;
    }
};

// Compares the four edges one by one, so a failure names the edge that is off. The comparison is
// exact, so expected values have to be numbers a float holds exactly.
void expectRect(const UiRect& r, UiRect want, const std::string& what) {
    EXPECT_EQ(r.xMin, want.xMin) << what;
    EXPECT_EQ(r.yMin, want.yMin) << what;
    EXPECT_EQ(r.xMax, want.xMax) << what;
    EXPECT_EQ(r.yMax, want.yMax) << what;
}

struct LayoutCase {
    const char* name;
    Vec2 anchorMin, anchorMax, offsetMin, offsetMax;
    // Only x and y move the rectangle: the row moved by its local position has 7 for z, and
    // nothing of it appears in the result.
    Vec3 position;
    UiRect want; // on the 800 x 480 canvas
};

TEST_F(UiLayoutTest, AnchorsPickPartOfTheParentAndOffsetsAndPositionMoveTheCorners) {
    // Each corner is the anchor times the parent's size, plus the offset, plus the position. For
    // the band along the top, x runs from 0.25 * 800 + 5 = 205 to 0.75 * 800 - 5 = 595, and y from
    // 0.5 * 480 - 10 = 230 to 480. The moved row takes the default 350 and 190 to 350 + 30 = 380
    // and 190 - 40 = 150.
    const LayoutCase cases[] = {
        {"stretched", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0, 0}, {0, 0, 800, 480}},
        {"the defaults: 100 x 100 in the middle",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {-50, -50},
         {50, 50},
         {0, 0, 0},
         {350, 190, 450, 290}},
        {"anchored at the lower-left corner",
         {0, 0},
         {0, 0},
         {10, 20},
         {110, 70},
         {0, 0, 0},
         {10, 20, 110, 70}},
        {"a band along the top with margins",
         {0.25f, 0.5f},
         {0.75f, 1},
         {5, -10},
         {-5, 0},
         {0, 0, 0},
         {205, 230, 595, 480}},
        {"moved by its local position",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {-50, -50},
         {50, 50},
         {30, -40, 7},
         {380, 150, 480, 250}},
        {"offsets filling the anchor area",
         {0, 0},
         {1, 1},
         {0, 0},
         {0, 0},
         {-800, 0, 0},
         {-800, 0, 0, 480}},
    };
    SceneObject& root = canvas();
    // The elements pile up as siblings under one canvas. That does no harm, because a rectangle
    // depends on its ancestors and not on its siblings.
    for (const LayoutCase& c : cases) {
        RectTransform& r =
            element(&root, c.anchorMin, c.anchorMax, c.offsetMin, c.offsetMax, c.position);
        expectRect(r.screenRect(), c.want, c.name);
    }
}

TEST_F(UiLayoutTest, ChildrenAreLaidOutInTheirParentsRectangle) {
    SceneObject& root = canvas();
    RectTransform& panel = element(&root, {0.5f, 0}, {1, 0.5f}, {0, 0}, {0, 0});
    expectRect(panel.screenRect(), {400, 0, 800, 240}, "the lower-right quarter");
    // The left half of the panel is x 400 to 600, y 0 to 240. The inset of 10 makes it 410 to 590
    // and 10 to 230, and the position then adds 1 to both x and 2 to both y.
    RectTransform& inner =
        element(&panel.sceneObject(), {0, 0}, {0.5f, 1}, {10, 10}, {-10, -10}, {1, 2, 0});
    expectRect(inner.screenRect(), {411, 12, 591, 232}, "the left half of the panel, inset");

    // An object in between without a RectTransform: the nearest ancestor that has one counts.
    SceneObject& plain = engine().activeScene().createObject("plain", &inner.sceneObject());
    // Stretched over its parent with no offsets, so it has to equal the rectangle of inner, the
    // nearest ancestor that has one.
    RectTransform& deep = element(&plain, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    expectRect(deep.screenRect(), {411, 12, 591, 232}, "through a plain object");

    // The same layout follows the screen.
    engine().screen() = {1920, 1080};
    expectRect(panel.screenRect(), {960, 0, 1920, 540}, "after the screen grew");
}

TEST_F(UiLayoutTest, ACanvasCoversTheScreenAndARootWithoutOneIsLaidOutInIt) {
    SceneObject& root = canvas();
    auto* rect = root.getComponent<RectTransform>();
    // On any other element these offsets and the position below would move the corners. On the
    // object with the Canvas the rectangle remains the whole screen.
    rect->offsetMin = {10, 10};
    root.transform().localPosition = {100, 100, 0};
    expectRect(rect->screenRect(), {0, 0, 800, 480}, "a canvas ignores its own layout");

    // Anchored at the upper-right corner of the screen itself: x from 800 - 100 = 700, y from 480
    // - 50 = 430.
    RectTransform& loose = element(nullptr, {1, 1}, {1, 1}, {-100, -50}, {0, 0});
    expectRect(loose.screenRect(), {700, 430, 800, 480}, "a root without a canvas");

    // In screen pixels the rectangle is turned over: origin top-left, y down.
    const Rect pixels = loose.pixelRect();
    EXPECT_EQ(pixels, (Rect{700, 0, 100, 50}));
    // Also in pixels with y down, so it can be used as the place of a pointer event: 700 + 100 / 2
    // and 0 + 50 / 2.
    const Vec2 centre = UiEventSystem::screenCenter(engine(), loose);
    EXPECT_EQ(centre, Vec2(750, 25));
}

// ---------------------------------------------------------------------------------------------
// Pointer, hit test, clicks and toggles

// UI coordinates in the scene below are y-up on an 800 x 480 screen; the pixel of UI point (x, y)
// is (x, 480 - y).
constexpr const char* kWidgets = R"({"objects": [
  {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
  {"id": "canvas", "name": "Canvas",
   "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "fondo", "name": "Fondo", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                           "offsetMin": [0, 0], "offsetMax": [0, 0]}},
      {"type": "Image", "fields": {"color": [0.2, 0.2, 0.2, 1]}}]},
    {"id": "atras", "name": "Atras", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 100], "offsetMax": [300, 200]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"object": "p", "component": "Probe", "operation": "say", "argument": "atras"}]}}]},
    {"id": "delante", "name": "Delante", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [200, 150], "offsetMax": [400, 250]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"object": "p", "component": "Probe", "operation": "say", "argument": "delante"},
        {"object": "p", "component": "Probe", "operation": "ping"}]}}]},
    {"id": "oculto", "name": "Oculto", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [500, 100], "offsetMax": [700, 200]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"object": "p", "component": "Probe", "operation": "say", "argument": "oculto"}]}}]},
    {"id": "tapa", "name": "Tapa", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [500, 100], "offsetMax": [700, 200]}},
      {"type": "Image", "fields": {"color": [1, 1, 1, 0]}}]},
    {"id": "debajo", "name": "Debajo", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [500, 300], "offsetMax": [700, 400]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"object": "p", "component": "Probe", "operation": "say", "argument": "debajo"}]}}]},
    {"id": "vidrio", "name": "Vidrio", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [500, 300], "offsetMax": [700, 400]}},
      {"type": "Image", "fields": {"raycastTarget": false}},
      {"type": "Text", "fields": {"text": "encima, sin tomar el puntero"}}]},
    {"id": "marco", "name": "Marco", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [0, 300], "offsetMax": [200, 400]}},
      {"type": "Button", "fields": {"onClick": [
        {"object": "p", "component": "Probe", "operation": "say", "argument": "marco"}]}}],
     "children": [
      {"id": "icono", "name": "Icono", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0.5, 1],
                                             "offsetMin": [0, 0], "offsetMax": [0, 0]}},
        {"type": "Image"}]},
      {"id": "leyenda", "name": "Leyenda", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 0], "anchorMax": [1, 1],
                                             "offsetMin": [0, 0], "offsetMax": [0, 0]}},
        {"type": "Text", "fields": {"text": "Marco", "raycastTarget": true}}]}]},
    {"id": "inerte", "name": "Inerte", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [300, 300], "offsetMax": [400, 400]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"interactable": false, "onClick": [
        {"object": "p", "component": "Probe", "operation": "say", "argument": "inerte"}]}}]},
    {"id": "apagado", "name": "Apagado", "active": false, "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [0, 0], "offsetMax": [100, 100]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"object": "p", "component": "Probe", "operation": "say", "argument": "apagado"}]}}]},
    {"id": "casilla", "name": "Casilla", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [700, 0], "offsetMax": [800, 100]}},
      {"type": "Image"},
      {"type": "Toggle", "fields": {"isOn": false, "onValueChanged": [
        {"object": "p", "component": "Probe", "operation": "setFlag"},
        {"object": "p", "component": "Probe", "operation": "say", "argument": "fijo"}]}}]}
   ]}
]})";

class UiEventTest : public EngineTest {
protected:
    // Otra is there for the test that leaves Widgets for another scene. The journal is cleared
    // last, so that it starts without the lines from opening the scene.
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Widgets", "Otra"});
        assets_.write("scenes/Widgets.json", kWidgets);
        assets_.write("scenes/Otra.json", R"({"objects": []})");
        start();
        open("Widgets");
        tick();
        journal().clear();
    }
    UiEventSystem& ui() { return engine().ui(); }
    // The pixel of a UI point.
    static Vec2 px(float x, float y) { return {x, 480.0f - y}; }
    // Press and release only queue their event and leave the frame to the caller, so a test can
    // put both in one frame or hold a press over several.
    void press(Vec2 at) { ui().queue({PointerPhase::Down, at}); }
    void release(Vec2 at) { ui().queue({PointerPhase::Up, at}); }
    // A whole click within a single frame, with its effects visible on return.
    void click(Vec2 at) {
        press(at);
        release(at);
        tick();
    }
    // Both overloads turn a null pointer into "(none)", so a table can state a miss as text. The
    // first takes what topmost() and selected() return, the second what hit() returns.
    std::string name(const SceneObject* o) { return o ? o->name() : "(none)"; }
    std::string name(const Selectable* s) { return s ? s->sceneObject().name() : "(none)"; }
};

// The point is in UI coordinates, y up. The first name is the object that takes the pointer, the
// second the Selectable found from there upwards, which can be another object or none.
struct HitCase {
    Vec2 ui;
    const char* topmost;
    const char* selectable;
};

TEST_F(UiEventTest, TheHitTestTakesTheRaycastTargetDrawnLastAndWalksUpToASelectable) {
    // Fondo covers the whole canvas, so a point on the screen that misses everything else ends
    // there and not at null.
    const HitCase cases[] = {
        {{50, 50}, "Fondo", "(none)"},      // the inactive button there does not count
        {{150, 120}, "Atras", "Atras"},     // only the back button
        {{250, 175}, "Delante", "Delante"}, // where both buttons are, the later one
        {{350, 250}, "Delante", "Delante"}, // the top edge (in screen pixels) is inside
        {{350, 150}, "Fondo", "(none)"},    // the bottom edge is not
        {{600, 150}, "Tapa", "(none)"},     // a clear picture on top still takes the pointer
        {{600, 350}, "Debajo", "Debajo"},   // through a picture that is no raycast target
        {{50, 350}, "Icono", "Marco"},      // up from a picture to its button
        {{150, 350}, "Leyenda", "Marco"},   // a text that is a raycast target
        {{350, 350}, "Inerte", "Inerte"},   // not interactable, but still what is there
        {{750, 50}, "Casilla", "Casilla"},
    };
    // The two edge rows follow from the turn to pixels. Delante spans UI y 150 to 250, which is
    // pixel rows 230 to 330. UI y 250 becomes row 230, the first one and inside; UI y 150 becomes
    // row 330, the end and outside, so Fondo takes it.
    for (const HitCase& c : cases) {
        EXPECT_EQ(name(ui().topmost(engine(), px(c.ui.x, c.ui.y))), c.topmost)
            << c.ui.x << "," << c.ui.y;
        // Marco has no picture of its own: its picture and text children take the pointer, and the
        // walk up reaches its button. Whether a Selectable is interactable plays no part in this
        // answer, as Inerte shows.
        EXPECT_EQ(name(ui().hit(engine(), px(c.ui.x, c.ui.y))), c.selectable)
            << c.ui.x << "," << c.ui.y;
    }
    // x 900 is past the 800 pixels of the width, where not even the background reaches.
    EXPECT_EQ(ui().topmost(engine(), {900, 10}), nullptr) << "off the screen";
}

TEST_F(UiEventTest, AClickGoesToTheElementOnTopAndRunsItsBindingsInOrder) {
    // The point lies in Atras and in Delante. Only the later sibling gets the click; nothing is
    // passed on to the button behind it.
    click(px(250, 175));
    EXPECT_THAT(lines("ui click"), ElementsAre("ui click Delante"));
    EXPECT_THAT(journal(), ElementsAre("say delante p", "ping p"));

    // Tapa covers the same rectangle as Oculto, comes later and has no button above it, so the
    // click has no effect at all. Its alpha of 0 does not let the pointer through.
    click(px(600, 150)); // the covered button
    click(px(50, 350));  // the button under its picture
    // Neither record is cleared between the clicks, so both lists still begin with the lines of
    // the first one.
    EXPECT_THAT(lines("ui click"), ElementsAre("ui click Delante", "ui click Marco"));
    EXPECT_THAT(journal(), ElementsAre("say delante p", "ping p", "say marco p"));
}

TEST_F(UiEventTest, AClickNeedsPressAndReleaseOnTheSameInteractableElement) {
    // The release point is inside Delante only, so neither button sees both halves of a click.
    press(px(150, 120));
    release(px(350, 240));
    tick();
    EXPECT_THAT(lines("ui click"), IsEmpty()) << "pressed on one button, released on another";

    // The press is remembered from frame to frame. The release is at another pixel but on the same
    // button, and it is the element that counts, not the distance.
    press(px(150, 120));
    tick();
    tick();
    release(px(160, 130));
    tick();
    EXPECT_THAT(lines("ui click"), ElementsAre("ui click Atras")) << "over several frames";

    // No press has come since the last release, so this one has nothing to complete.
    release(px(160, 130));
    tick();
    EXPECT_THAT(lines("ui click"), ElementsAre("ui click Atras")) << "a release ends the press";

    // Inerte is what the hit test finds here, but being not interactable it gets no click and its
    // binding stays silent.
    click(px(350, 350));
    EXPECT_THAT(lines("ui click"), ElementsAre("ui click Atras")) << "not interactable";
    EXPECT_THAT(journal(), ElementsAre("say atras p"));
}

TEST_F(UiEventTest, APressSelectsTheInteractableElementUnderThePointer) {
    EXPECT_EQ(ui().selected(), nullptr) << "nothing before the first press";
    press(px(150, 120));
    tick();
    EXPECT_EQ(name(ui().selected()), "Atras") << "selected at the press, before any release";
    // The point is on the background, since the button Apagado in that corner is inactive. It is
    // the press that sets or clears the selection, so a release elsewhere leaves it alone.
    release(px(10, 10));
    tick();
    EXPECT_EQ(name(ui().selected()), "Atras") << "the selection outlives the press";

    click(px(50, 350));
    EXPECT_EQ(name(ui().selected()), "Marco") << "the button, not its picture";
    // Marco is selected at this moment. Pressing a button that is not interactable does not keep
    // the earlier selection but clears it.
    click(px(350, 350));
    EXPECT_EQ(ui().selected(), nullptr) << "a button that is not interactable is not selected";
    click(px(150, 120));
    // Atras is selected again just before, so that the null afterwards is the work of the
    // background press.
    click(px(50, 50));
    EXPECT_EQ(ui().selected(), nullptr) << "a press on the background clears the selection";

    // Something has to be selected before the change of scene, or the null at the end would prove
    // nothing. The selected button belongs to the scene being left.
    click(px(150, 120));
    engine().scenes().loadScene("Otra");
    tick();
    EXPECT_EQ(ui().selected(), nullptr) << "a new scene starts with nothing selected";
}

TEST_F(UiEventTest, AToggleFlipsOnClickAndPassesItsNewStateToItsBindings) {
    auto* toggle = engine().activeScene().find("Casilla")->getComponent<Toggle>();
    ASSERT_FALSE(toggle->isOn()) << "the file set it off";
    // Each click turns the state over and runs both bindings with the new one: setFlag has no
    // argument in the file and receives true, then false, while say keeps its "fijo".
    click(px(750, 50));
    EXPECT_TRUE(toggle->isOn());
    click(px(750, 50));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_THAT(lines("ui toggle"),
                ElementsAre("ui toggle Casilla true", "ui toggle Casilla false"));
    EXPECT_THAT(journal(), ElementsAre("flag true p", "say fijo p", "flag false p", "say fijo p"))
        << "a binding without an argument gets the new state; one with an argument gets its own";

    // The toggle is already off after the second click, so no line is added and no binding runs.
    toggle->setIsOn(false);
    EXPECT_THAT(lines("ui toggle"),
                ElementsAre("ui toggle Casilla true", "ui toggle Casilla false"))
        << "setting the state it has changes nothing";
    // Two clicks with two bindings each. The change below adds two more, which makes 6.
    EXPECT_EQ(journal().size(), 4u);
    // A change made from code runs the same event as a click.
    toggle->setIsOn(true);
    EXPECT_THAT(lines("ui toggle"), Contains("ui toggle Casilla true"));
    EXPECT_EQ(journal().size(), 6u);
}

// A toggle's state can be set by another element's event, through its setIsOn operation.
TEST_F(UiEventTest, AToggleCanBeSetByName) {
    auto* toggle = engine().activeScene().find("Casilla")->getComponent<Toggle>();
    const OperationInfo* op = toggle->type().findOperation("setIsOn");
    // Stops the test if the operation is missing, since op is dereferenced below.
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->argument, ArgKind::Bool);
    // The value travels as a Value of the kind the operation declares. The result is that of a
    // direct setIsOn: the state changes and both bindings run.
    engine().call(*toggle, *op, Value(true));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_THAT(journal(), ElementsAre("flag true p", "say fijo p"));
}

// The GUI passes run after the input step, in the same tick: one per pointer event, then the
// repaint.
// A check box with its words beside it, as forms have them. UI points, y up, on 800 x 480.
constexpr const char* kLabels = R"({"objects": [
  {"id": "canvas", "name": "Canvas",
   "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "acuerdo", "name": "Acuerdo", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 100], "offsetMax": [140, 140]}},
      {"type": "Image"},
      {"type": "Toggle", "fields": {"isOn": false}}],
     "children": [
      {"id": "etiqueta", "name": "Etiqueta", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 1],
                                             "offsetMin": [52, 0], "offsetMax": [300, 0]}},
        {"type": "Text", "fields": {"text": "Acepto las condiciones"}}]},
      {"id": "ayuda", "name": "Ayuda", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                             "offsetMin": [-100, 0], "offsetMax": [-10, 40]}},
        {"type": "Image", "fields": {"raycastTarget": false}},
        {"type": "Button"}],
       "children": [
        {"id": "ayudaTexto", "name": "AyudaTexto", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                               "offsetMin": [0, 0], "offsetMax": [0, 0]}},
          {"type": "Text", "fields": {"text": "Ayuda"}}]}]}]},
    {"id": "enviar", "name": "Enviar", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [500, 100], "offsetMax": [600, 140]}},
      {"type": "Image"},
      {"type": "Button"}],
     "children": [
      {"id": "enviarTexto", "name": "EnviarTexto", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [1, 0], "anchorMax": [1, 1],
                                             "offsetMin": [10, 0], "offsetMax": [150, 0]}},
        {"type": "Text", "fields": {"text": "junto al botón"}}]}]},
    {"id": "suelto", "name": "Suelto", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 300], "offsetMax": [400, 340]}},
      {"type": "Text", "fields": {"text": "un texto sin casilla"}}]}
   ]}
]})";

// Takes the pointer helpers of UiEventTest but opens a scene of its own, with a toggle, two
// buttons and their texts.
class UiToggleLabelTest : public UiEventTest {
protected:
    void SetUp() override {
        // Calls the base of the base on purpose: UiEventTest::SetUp would build and open Widgets
        // instead. The journal is not cleared here because this scene has no probe to write to it.
        EngineTest::SetUp();
        assets_.build({"Etiquetas"});
        assets_.write("scenes/Etiquetas.json", kLabels);
        start();
        open("Etiquetas");
        tick();
    }
    Toggle& acuerdo() { return *engine().activeScene().find("Acuerdo")->getComponent<Toggle>(); }
    // The label, found among all the scene's objects: it is not a root.
    SceneObject& etiqueta() {
        // Returns the first object of that name. A reference cannot stand for a miss, so a missing
        // label throws, which GoogleTest reports as a failure of the test.
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == "Etiqueta")
                return *o;
        throw std::runtime_error("no Etiqueta in the scene");
    }
};

TEST_F(UiToggleLabelTest, TheWordsOfAToggleTakeItsPressesAndNoOtherTextDoes) {
    // Etiqueta hangs from the left edge of the box: x 100 + 52 = 152 to 100 + 300 = 400, at the
    // box's full height of 100 to 140. So 399, 139 is still inside and 410 is past it. Ayuda spans
    // x 0 to 90, and the words of Enviar x 610 to 750.
    const HitCase cases[] = {
        {{120, 120}, "Acuerdo", "Acuerdo"},  // the box itself
        {{250, 120}, "Etiqueta", "Acuerdo"}, // its words, outside the box
        {{399, 139}, "Etiqueta", "Acuerdo"}, // the words' far corner
        {{410, 120}, "(none)", "(none)"},    // past the words
        {{50, 120}, "(none)", "(none)"},     // a button's text under the toggle is the button's
        {{650, 120}, "(none)", "(none)"},    // a button's words beside it are not its label
        {{200, 320}, "(none)", "(none)"},    // a text on its own takes nothing
    };
    // No text in this scene asks to be a raycast target, so Etiqueta takes the pointer only for
    // the toggle above it. AyudaTexto also lies below that toggle, but its nearest Selectable is
    // the button Ayuda. There is no background picture, so a miss is null here.
    for (const HitCase& c : cases) {
        EXPECT_EQ(name(ui().topmost(engine(), px(c.ui.x, c.ui.y))), c.topmost)
            << c.ui.x << "," << c.ui.y;
        EXPECT_EQ(name(ui().hit(engine(), px(c.ui.x, c.ui.y))), c.selectable)
            << c.ui.x << "," << c.ui.y;
    }
}

TEST_F(UiToggleLabelTest, TappingTheWordsTicksTheBoxAndTappingAgainClearsIt) {
    click(px(250, 120));
    EXPECT_TRUE(acuerdo().isOn());
    EXPECT_EQ(name(ui().selected()), "Acuerdo") << "the toggle is selected, not its words";
    // The two halves land on different objects, Etiqueta and Acuerdo. They still make a click
    // because both lead up to the same toggle.
    press(px(250, 120)); // down on the words, up on the box: one press of one toggle
    release(px(120, 120));
    tick();
    EXPECT_FALSE(acuerdo().isOn());
    EXPECT_THAT(lines("ui toggle"),
                ElementsAre("ui toggle Acuerdo true", "ui toggle Acuerdo false"));

    // The toggle is off at this point, so a click that got through would turn it on and show.
    etiqueta().setActive(false);
    click(px(250, 120));
    EXPECT_FALSE(acuerdo().isOn()) << "hidden words take nothing";
    // Switched off while the words are hidden, and the words then come back. This way the last
    // click can fail only because of the toggle itself.
    acuerdo().interactable = false;
    etiqueta().setActive(true);
    click(px(250, 120));
    EXPECT_FALSE(acuerdo().isOn()) << "a toggle that is not interactable ignores its words too";
}

TEST_F(UiEventTest, EveryPointerEventAlsoGetsAGuiPassInTheSameTick) {
    // Makes the probe write its per-frame calls to the journal, among them the "gui p" lines
    // counted below.
    probe("p")->logFrames = true;
    // The three points are on the background and hit no button: the passes depend on the events
    // alone, not on what lies under the pointer.
    press(px(10, 10));
    ui().queue({PointerPhase::Move, px(20, 20)});
    release(px(30, 30));
    tick();
    const auto passes = std::count(journal().begin(), journal().end(), "gui p");
    // Press, move and release give three passes and the repaint one more. Only the "gui p" lines
    // are counted, so other lines the probe writes in a frame do not matter.
    EXPECT_EQ(passes, 4);
    journal().clear();
    // With the queue empty only the repaint is left.
    tick();
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "gui p"), 1)
        << "the events are used up";
}

TEST_F(UiEventTest, SettingAPictureColourIsRecorded) {
    auto* image = engine().activeScene().find("Fondo")->getComponent<Image>();
    EXPECT_EQ(image->color(), (Color{0.2f, 0.2f, 0.2f, 1})) << "the file's colour";
    // The colour from the file is in place without having passed as a change, so the only line at
    // the end of the test comes from setColor.
    EXPECT_THAT(lines("ui color"), IsEmpty()) << "loading a colour is no change to record";
    // The four numbers are red, green, blue and alpha, and the recorded line gives them in that
    // order after the object's name.
    image->setColor({1, 0.5f, 0, 0.25f});
    EXPECT_EQ(image->color(), (Color{1, 0.5f, 0, 0.25f}));
    EXPECT_THAT(lines("ui color"), ElementsAre("ui color Fondo 1 0.5 0 0.25"));
}

// ---------------------------------------------------------------------------------------------
// Sliced pictures in scene files

// A scene with one Image on a 40 x 20 picture, its fields `fields` after the texture.
class UiImageFileTest : public EngineTest {
protected:
    // The picture is written at its real size of 40 x 20, because the checks on borders measure
    // against it. Prueba is a valid sliced picture: 4 + 6 fits in 40 and 3 + 2 fits in 20.
    void SetUp() override {
        EngineTest::SetUp();
        assets_.png("pictures/cara.png", 40, 20);
        assets_.build({"Vacia", "Prueba"});
        assets_.write("scenes/Vacia.json", R"({"objects": []})");
        assets_.write(
            "scenes/Prueba.json",
            scene(R"(, "type": "Sliced", "border": [4, 3, 6, 2], "raycastTarget": false)"));
        start();
    }
    static std::string scene(const std::string& fields) {
        return "{\"objects\": [{\"id\": \"boton\", \"components\": [\n"
               "  {\"type\": \"Image\", \"fields\": {\"texture\": \"pictures/cara.png\"" +
               fields + "}}]}]}";
    }
    // Parses the text it is given, not the file on disk. The path is passed so that it appears in
    // the problems, and no scene is opened.
    Result<SceneDescription> read(const std::string& fields) {
        return engine().reader().parse("scenes/Prueba.json", scene(fields), FileKind::Scene);
    }
};

TEST_F(UiImageFileTest, ASlicedPictureKeepsItsTypeAndBorderOnTheImage) {
    // Goes the whole way from the file on disk to the component in the open scene, not just
    // through the reader.
    open("Prueba");
    // The object has only an id in its file and no name, and find() reaches it by that id.
    const Image* image = engine().activeScene().find("boton")->getComponent<Image>();
    EXPECT_EQ(image->type(), ImageType::Sliced);
    EXPECT_EQ(image->border(), Vec4(4, 3, 6, 2)) << "left, bottom, right, top";
    // Stops before the width is read through a null pointer. The 40 below is the width of the
    // picture SetUp wrote.
    ASSERT_NE(image->texture(), nullptr);
    EXPECT_EQ(image->texture()->width, 40);
}

TEST_F(UiImageFileTest, AnImageIsSimpleWithNoBorderUnlessItsFileSaysSo) {
    // Shows that a file may leave out both fields. The defaults themselves are read from an Image
    // added in code, which no file has touched.
    ASSERT_TRUE(read("").ok());
    SceneObject& o = engine().activeScene().createObject("nuevo");
    const auto& image = static_cast<const Image&>(
        engine().activeScene().addComponent(o, engine().types().of<Image>()));
    EXPECT_EQ(image.type(), ImageType::Simple);
    EXPECT_EQ(image.border(), Vec4(0.0f));
}

// The fields are pasted into the scene as they are, leading comma included. The problem is the
// text expected after the path of the border field.
struct BorderCase {
    const char* what;
    const char* fields;
    const char* problem; // empty: the file reads
};

TEST_F(UiImageFileTest, ABorderThatDoesNotFitItsPictureIsAProblemOfTheFileAtTheBorder) {
    // The place is checked as far as the line; the column that follows the last colon is left
    // open.
    const std::string at = "scenes/Prueba.json:2:";
    const std::string border =
        "/objects/0/components/0/fields/border (object \"boton\", component Image, field border): ";
    // The sum of two opposite borders may equal the size of the picture but not pass it: 15 + 25 =
    // 40 and 12 + 8 = 20 read, while 30 + 11 = 41 and 12 + 8.5 = 20.5 do not. The rule applies
    // whether or not the type is Sliced, since several rows give no type.
    const BorderCase cases[] = {
        {"a border that fits", R"(, "type": "Sliced", "border": [10, 5, 10, 5])", ""},
        {"borders filling the picture exactly", R"(, "border": [15, 12, 25, 8])", ""},
        {"a border of fractions of a pixel", R"(, "border": [0.5, 0, 0.5, 0])", ""},
        {"the left below 0", R"(, "border": [-2, 0, 0, 0])",
         "expected borders of 0 pixels or more [left, bottom, right, top], found -2 for the left"},
        {"the top below 0", R"(, "border": [0, 0, 0, -0.5])",
         "expected borders of 0 pixels or more [left, bottom, right, top], found -0.5 for the "
         "top"},
        {"left and right wider than the picture", R"(, "type": "Sliced", "border": [30, 0, 11, 0])",
         "expected left and right borders that fit across the picture \"pictures/cara.png\" of "
         "40 x 20 pixels, found 30 + 11 = 41"},
        {"bottom and top taller than the picture", R"(, "border": [0, 12, 0, 8.5])",
         "expected bottom and top borders that fit within the height of the picture "
         "\"pictures/cara.png\" of 40 x 20 pixels, found 12 + 8.5 = 20.5"},
    };
    for (const BorderCase& c : cases) {
        Result<SceneDescription> r = read(c.fields);
        // A row with no problem ends here, before the checks that need one.
        if (std::string(c.problem).empty()) {
            EXPECT_TRUE(r.ok()) << c.what << ": " << r.message();
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.what;
        // Exactly one problem, so a negative border is not reported a second time as one that does
        // not fit. It also makes front() below valid.
        ASSERT_EQ(r.problems().size(), 1u) << c.what << ": " << r.message();
        const std::string got = r.problems().front().toString();
        EXPECT_EQ(got.substr(0, at.size()), at) << c.what << ": " << got;
        // The path and the message have to stand side by side in the text, so the problem is tied
        // to this field and not only to the file.
        EXPECT_NE(got.find(border + c.problem), std::string::npos) << c.what << ": " << got;
    }
}

TEST_F(UiImageFileTest, BothBordersThatDoNotFitAreReportedAndAnUnknownTypeToo) {
    // Three mistakes in one component. The texts for the type are matched with their capitals, so
    // "sliced" is unknown, and the borders are too large both ways: 40 + 1 against 40 and 20 + 1
    // against 20.
    Result<SceneDescription> r = read(R"(, "type": "sliced", "border": [40, 20, 1, 1])");
    ASSERT_FALSE(r.ok());
    std::vector<std::string> got;
    for (const Problem& p : r.problems())
        got.push_back(p.toString());
    // The list is exact and ordered: the type first, then the width, then the height. An unknown
    // type does not keep the borders from being checked.
    EXPECT_THAT(
        got, ElementsAre(::testing::HasSubstr("field type): expected one of the texts \"Simple\", "
                                              "\"Sliced\", found the text \"sliced\""),
                         ::testing::HasSubstr("found 40 + 1 = 41"),
                         ::testing::HasSubstr("found 20 + 1 = 21")));
}

TEST_F(UiImageFileTest, ABorderWithoutAPictureHasNothingToFitButMayNotBeNegative) {
    // An image without the texture that scene() always writes. The fields come first inside their
    // braces here, so they must not begin with a comma.
    const auto without = [&](const std::string& fields) {
        return engine().reader().parse(
            "scenes/Prueba.json",
            R"({"objects": [{"id": "b", "components": [{"type": "Image", "fields": {)" + fields +
                "}}]}]}",
            FileKind::Scene);
    };
    EXPECT_TRUE(without(R"("type": "Sliced", "border": [500, 0, 500, 0])").ok())
        << "a plain rectangle has no picture to hold the border to";
    // The lower limit of 0 needs no picture to compare with, so it still applies.
    EXPECT_FALSE(without(R"("border": [0, -1, 0, 0])").ok());
    // A picture that cannot be used costs only itself: the file still reads, without it.
    assets_.write("pictures/rota.png", "no es una imagen");
    // The file exists but holds plain text, so there is no width to measure against. Left and
    // right add up to 1000 and pass as they do with no texture at all.
    Result<SceneDescription> broken =
        without(R"("texture": "pictures/rota.png", "type": "Sliced", "border": [500, 0, 500, 0])");
    EXPECT_TRUE(broken.ok()) << broken.message();
}

} // namespace
} // namespace aula::test
