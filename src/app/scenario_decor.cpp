// Scenario commands for the decorative scenes: how many objects of a name the scene holds (clouds
// leaving and entering), and an object's local scale (background sprites fitted to the view).
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/scene/scene.h"

namespace aula {
namespace {

using Args = ScenarioRunner::Args;

Result<void> expectCount(ScenarioRunner& run, const Args& a) {
    const Result<std::size_t> want =
        parseNumber<std::size_t>(a.words[1], "a whole number of objects");
    if (!want)
        return want.problems();
    // What the learner sees: objects active in the hierarchy that are not being destroyed at the
    // end of this frame.
    std::size_t found = 0;
    for (const SceneObject* o : run.engine().activeScene().objects())
        if (o->name() == a.words[0] && o->activeInHierarchy() && !o->destroyRequested())
            ++found;
    if (found == want.value())
        return {};
    return scenarioFailure("expected " + std::to_string(want.value()) + " active objects named \"" +
                           a.words[0] + "\", found " + std::to_string(found));
}

Result<void> expectScale(ScenarioRunner& run, const Args& a) {
    const Result<SceneObject*> o = run.object(a.words[0]);
    if (!o)
        return o.problems();
    // Compared as the transcript prints numbers, so that 32-bit results are written as they are
    // (8.888889, not 8.89).
    const std::string seen = formatVec(o.value()->transform().localScale);
    const std::string want = a.words[1] + " " + a.words[2] + " " + a.words[3];
    if (seen == want)
        return {};
    return scenarioFailure("expected the local scale of \"" + a.words[0] + "\" to be " + want +
                           ", found " + seen);
}

using R = ScenarioRunner;
constexpr R::Command kCommands[] = {
    {"expect-count NAME COUNT", R::exactly(2), expectCount, CommandGroup::Decor,
     "checks how many objects named NAME are active and not being destroyed"},
    {"expect-scale OBJECT X Y Z", R::exactly(4), expectScale, CommandGroup::Decor,
     "checks the object's local scale, each number as the transcript prints it"},
};

} // namespace

std::span<const ScenarioRunner::Command> decorScenarioCommands() {
    return kCommands;
}

} // namespace aula
