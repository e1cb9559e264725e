// Scenario commands for the tracker: showing or hiding a printed image target, as the camera would
// report it.
#include "app/scenario.h"
#include "platform/services/tracking.h"

namespace aula {
namespace {

Result<void> track(ScenarioRunner& run, const ScenarioRunner::Args& a) {
    const Result<SceneObject*> o = run.object(a.words[0]);
    if (!o)
        return o.problems();
    ImageTarget* target = o.value()->getComponent<ImageTarget>();
    if (!target)
        return scenarioFailure("object \"" + a.words[0] + "\" has no ImageTarget");
    const Result<std::int32_t> status = parseNumber<std::int32_t>(
        a.words[1],
        "a tracking status from 0 to 4 (0 no pose, 1 limited, 2 detected, 3 tracked, 4 extended "
        "tracking)",
        {.low = kLowestTrackingStatus, .high = kHighestTrackingStatus});
    if (!status)
        return status.problems();
    // Delivered in the input-and-tracking step of the next frame, as the camera's would be.
    run.engine().service<Tracking>().report(*target, static_cast<TrackingStatus>(status.value()));
    return {};
}

using R = ScenarioRunner;
constexpr R::Command kCommands[] = {
    {"track OBJECT STATUS", R::exactly(2), track, CommandGroup::Tracking,
     "reports STATUS (0 to 4) for the ImageTarget on OBJECT, delivered in the next frame"},
};

} // namespace

std::span<const ScenarioRunner::Command> trackingScenarioCommands() {
    return kCommands;
}

} // namespace aula
