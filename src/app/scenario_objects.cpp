// Scenario commands that change objects as code would: their own active flag, a picture's colour
// and the local position. None runs a frame, so what they change is what the next frame sees.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/ui/ui.h"

namespace aula {
namespace {

using Args = ScenarioRunner::Args;

// Both look among every object of the scene, so that an object under an inactive parent, or
// inactive itself, can be reached; the numbering of NAME#N counts them all.
Result<void> setActive(ScenarioRunner& run, const Args& a, bool on) {
    const Result<SceneObject*> o = run.object(a.words[0], true);
    if (!o)
        return o.problems();
    o.value()->setActive(on);
    return {};
}

Result<void> activate(ScenarioRunner& run, const Args& a) {
    return setActive(run, a, true);
}

Result<void> deactivate(ScenarioRunner& run, const Args& a) {
    return setActive(run, a, false);
}

Result<void> imageColor(ScenarioRunner& run, const Args& a) {
    const Result<SceneObject*> o = run.object(a.words[0]);
    if (!o)
        return o.problems();
    Image* image = o.value()->getComponent<Image>();
    if (!image)
        return scenarioFailure("object \"" + a.words[0] + "\" has no Image");
    float c[4] = {};
    const char* names[] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i) {
        const Result<float> v = parseNumber<float>(
            a.words[1 + i], std::string(names[i]) + " from 0 to 1", {.low = 0.0f, .high = 1.0f});
        if (!v)
            return v.problems();
        c[i] = v.value();
    }
    image->setColor(Color{c[0], c[1], c[2], c[3]});
    return {};
}

Result<void> moveObject(ScenarioRunner& run, const Args& a) {
    const Result<SceneObject*> o = run.object(a.words[0]);
    if (!o)
        return o.problems();
    Vec3 p{0.0f};
    const char* names[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        const Result<float> v =
            parseNumber<float>(a.words[1 + i], std::string(names[i]) + " as a finite number");
        if (!v)
            return v.problems();
        p[i] = v.value();
    }
    o.value()->transform().localPosition = p;
    return {};
}

using R = ScenarioRunner;
constexpr R::Command kCommands[] = {
    {"activate OBJECT", R::exactly(1), activate, CommandGroup::TesterTools,
     "sets the object's own active flag, as code would; the object may be inactive"},
    {"deactivate OBJECT", R::exactly(1), deactivate, CommandGroup::TesterTools,
     "clears the object's own active flag"},
    {"image-color OBJECT R G B A", R::exactly(5), imageColor, CommandGroup::TesterTools,
     "sets the colour of the object's Image as code does, which writes `ui color`"},
    {"move-object OBJECT X Y Z", R::exactly(4), moveObject, CommandGroup::TesterTools,
     "sets the object's local position"},
};

} // namespace

std::span<const ScenarioRunner::Command> objectScenarioCommands() {
    return kCommands;
}

} // namespace aula
