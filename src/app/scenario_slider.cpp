// Scenario commands for sliders: moving one to a value as a learner's drag would, and moving the
// pointer while it is pressed.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/ui/ui_slider.h"

namespace aula {
namespace {

using Args = ScenarioRunner::Args;

std::string shownPoint(Vec2 p) {
    return "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ")";
}

bool onScreen(const Screen& s, Vec2 p) {
    return p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(s.width) &&
           p.y < static_cast<float>(s.height);
}

std::string screenSize(const Screen& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

Result<void> slider(ScenarioRunner& run, const Args& a) {
    Engine& engine = run.engine();
    const Result<SceneObject*> found = run.object(a.words[0]);
    if (!found)
        return found.problems();
    SceneObject* o = found.value();
    Slider* slider = o->getComponent<Slider>();
    if (!slider)
        return scenarioFailure("object \"" + a.words[0] + "\" has no Slider");
    const Result<float> value = parseNumber<float>(a.words[1], "a finite number");
    if (!value)
        return value.problems();
    // A learner can only drag what the pointer reaches: the slider must take a press at the
    // centre of its rectangle, as `toggle` asks of a toggle.
    const RectTransform* rect = o->getComponent<RectTransform>();
    if (!rect)
        return scenarioFailure("object \"" + a.words[0] + "\" has no RectTransform");
    const Vec2 p = UiEventSystem::screenCenter(engine, *rect);
    if (!onScreen(engine.screen(), p))
        return scenarioFailure("the centre of \"" + a.words[0] + "\" " + shownPoint(p) +
                               " is off the screen (" + screenSize(engine.screen()) + ")");
    const std::string cannot = "the slider \"" + a.words[0] + "\" cannot be dragged: ";
    if (engine.ui().hit(engine, p) != slider) {
        const SceneObject* top = engine.ui().topmost(engine, p);
        return scenarioFailure(cannot +
                               (top ? "\"" + top->name() + "\" is on top at " + shownPoint(p)
                                    : "nothing at " + shownPoint(p) +
                                          " is a raycast target (a raycast-target Image or Text "
                                          "on the slider or under it takes the pointer)"));
    }
    if (!slider->interactable)
        return scenarioFailure(cannot + "it is not interactable");
    // The value the drag ends on, through the same rule as a drag: held to the range, rounded
    // for whole numbers, and the event only when it changes.
    slider->setValue(value.value());
    run.host().frames(1);
    return {};
}

Result<void> moveAt(ScenarioRunner& run, const Args& a) {
    const Result<Vec2> p = parsePixels(a.words[0], a.words[1]);
    if (!p)
        return p.problems();
    const Screen& screen = run.engine().screen();
    if (!onScreen(screen, p.value()))
        return scenarioFailure(shownPoint(p.value()) + " is off the screen (" + screenSize(screen) +
                               ")");
    run.engine().ui().queue({PointerPhase::Move, p.value()});
    run.host().frames(1);
    return {};
}

using R = ScenarioRunner;
constexpr R::Command kCommands[] = {
    {"slider OBJECT VALUE", R::exactly(2), slider, CommandGroup::Sliders,
     "moves the slider to VALUE as a learner's drag ending there would, then runs one frame"},
    {"move-at X Y", R::exactly(2), moveAt, CommandGroup::Sliders,
     "moves the pointer to screen pixel X Y and runs one frame; after `press-at` it drags"},
};

} // namespace

std::span<const ScenarioRunner::Command> sliderScenarioCommands() {
    return kCommands;
}

} // namespace aula
