// Scenario commands for the pointer: clicking UI elements by name as a learner would, switching
// toggles, and pressing and releasing at screen pixels for the immediate-mode GUI.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_mask.h"

namespace aula {
namespace {

using Args = ScenarioRunner::Args;

std::string shownPoint(Vec2 p) {
    return "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ")";
}

Result<void> onScreen(Engine& engine, Vec2 p) {
    const Screen& s = engine.screen();
    // Pixel 0 is on the screen and the pixel at the full width or height is not: for 800x600,
    // (799, 599) passes and (800, 0) fails. A NaN coordinate fails the comparisons and so is
    // refused.
    if (p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(s.width) &&
        p.y < static_cast<float>(s.height))
        return {};
    return scenarioFailure(shownPoint(p) + " is off the screen (" + std::to_string(s.width) + "x" +
                           std::to_string(s.height) + ")");
}

// X Y of the pixel commands: screen pixels, origin top-left, y down.
Result<Vec2> point(ScenarioRunner& run, const Args& a) {
    const Result<Vec2> p = parsePixels(a.words[0], a.words[1]);
    if (!p)
        return p;
    if (Result<void> on = onScreen(run.engine(), p.value()); !on)
        return on.problems();
    return p;
}

// OBJECT of the element commands: its centre, where a learner's finger would land.
struct Target {
    SceneObject* object = nullptr;
    Vec2 centre{0.0f};
};

// Finds the point but not what lies there: click presses it whatever is on top, while toggle looks
// into what is in the way.
Result<Target> centre(ScenarioRunner& run, const Args& a) {
    const Result<SceneObject*> o = run.object(a.words[0]);
    if (!o)
        return o.problems();
    const RectTransform* rect = o.value()->getComponent<RectTransform>();
    if (!rect)
        return scenarioFailure<Target>("object \"" + a.words[0] + "\" has no RectTransform");
    const Vec2 p = UiEventSystem::screenCenter(run.engine(), *rect);
    if (Result<void> on = onScreen(run.engine(), p); !on)
        return scenarioFailure<Target>("the centre of \"" + a.words[0] + "\" " +
                                       failureText(on.problems()));
    return Target{o.value(), p};
}

void pointer(ScenarioRunner& run, PointerPhase phase, Vec2 p) {
    run.engine().ui().queue({phase, p});
}

// Succeeds once the frame has run, whether or not the object took the press.
Result<void> click(ScenarioRunner& run, const Args& a) {
    const Result<Target> t = centre(run, a);
    if (!t)
        return t.problems();
    pointer(run, PointerPhase::Down, t.value().centre);
    pointer(run, PointerPhase::Up, t.value().centre);
    run.host().frames(1);
    return {};
}

Result<void> toggle(ScenarioRunner& run, const Args& a) {
    const Result<Target> t = centre(run, a);
    if (!t)
        return t.problems();
    Engine& engine = run.engine();
    SceneObject* o = t.value().object;
    const Vec2 p = t.value().centre;
    // Looked up before any event is queued, so an object without a Toggle fails before a frame is
    // run.
    Toggle* toggle = o->getComponent<Toggle>();
    if (!toggle)
        return scenarioFailure("object \"" + a.words[0] + "\" has no Toggle");
    // What the press meets, taken before the frame so that the report names what was in the way
    // even if the frame changes the scene.
    SceneObject* top = engine.ui().topmost(engine, p);
    // A copy, since the frame may destroy that object; afterwards top and mask are only tested for
    // null.
    const std::string topName = top ? top->name() : std::string();
    const SceneObject* mask = clippedAt(*o, p);
    const std::string maskName = mask ? mask->name() : std::string();
    // hit() is compared with the Toggle itself, while topmost() gives the object lying on top, so
    // a picture under the toggle in the tree can be on top without blocking it.
    const bool blockedByTop = engine.ui().hit(engine, p) != toggle;
    const bool interactable = toggle->interactable;
    // The outcome is judged against this, so the command works in both directions, on to off and
    // off to on.
    const bool before = toggle->isOn();
    // Tells after the frame whether the toggle still exists; the raw pointer is not used once the
    // frame has run.
    const Ref<Toggle> ref(toggle);
    pointer(run, PointerPhase::Down, p);
    pointer(run, PointerPhase::Up, p);
    run.host().frames(1);
    if (!ref)
        return scenarioFailure("the toggle \"" + a.words[0] + "\" was destroyed during the frame");
    if (ref->isOn() != before)
        return {};
    std::string error = "the toggle \"" + a.words[0] + "\" did not change (it is still " +
                        (before ? "on" : "off") + "); ";
    // The causes are ruled out in turn, and the order matters: where a mask clips the toggle away,
    // there may also be nothing or another object on top, and the mask is the cause to name. The
    // last branch is what remains when an interactable toggle was there to take the press and
    // still ended as it began.
    if (mask)
        error += "it is clipped away at " + shownPoint(p) + " by the mask on \"" + maskName + "\"";
    else if (!top)
        error += "nothing at " + shownPoint(p) +
                 " is a raycast target (a raycast-target Image or Text on the toggle or under it "
                 "takes the pointer)";
    else if (blockedByTop)
        error += "\"" + topName + "\" is on top at " + shownPoint(p);
    else if (!interactable)
        error += "it is not interactable";
    else
        error += "\"" + topName + "\" is on top at " + shownPoint(p) + " and the click set it back";
    return scenarioFailure(std::move(error));
}

Result<void> tap(ScenarioRunner& run, const Args& a) {
    const Result<Vec2> p = point(run, a);
    if (!p)
        return p.problems();
    // Both events go into one frame; press-at and release-at split the same gesture over several.
    pointer(run, PointerPhase::Down, p.value());
    pointer(run, PointerPhase::Up, p.value());
    run.host().frames(1);
    return {};
}

// Leaves the pointer down, so that a move-at that follows drags until release-at lets go.
Result<void> pressAt(ScenarioRunner& run, const Args& a) {
    const Result<Vec2> p = point(run, a);
    if (!p)
        return p.problems();
    pointer(run, PointerPhase::Down, p.value());
    run.host().frames(1);
    return {};
}

Result<void> releaseAt(ScenarioRunner& run, const Args& a) {
    const Result<Vec2> p = point(run, a);
    if (!p)
        return p.problems();
    pointer(run, PointerPhase::Up, p.value());
    run.host().frames(1);
    return {};
}

using R = ScenarioRunner;
// The handlers index a.words directly, so these counts must cover what they read: point() takes
// two words and centre() one.
constexpr R::Command kCommands[] = {
    {"click OBJECT", R::exactly(1), click, CommandGroup::PointerAndUi,
     "presses and releases at the centre of the object's rectangle and runs one frame"},
    {"toggle OBJECT", R::exactly(1), toggle, CommandGroup::PointerAndUi,
     "like `click`, on a Toggle; after the frame, checks that the toggle changed"},
    {"tap X Y", R::exactly(2), tap, CommandGroup::PointerAndUi,
     "presses and releases at screen pixel X Y (origin top-left, y down) and runs one frame"},
    {"press-at X Y", R::exactly(2), pressAt, CommandGroup::PointerAndUi,
     "presses at X Y and runs one frame"},
    {"release-at X Y", R::exactly(2), releaseAt, CommandGroup::PointerAndUi,
     "releases at X Y and runs one frame"},
};

} // namespace

std::span<const ScenarioRunner::Command> uiScenarioCommands() {
    return kCommands;
}

} // namespace aula
