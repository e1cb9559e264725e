// Scenario commands for the tracker: showing or hiding a printed image target, as the camera would
// report it.
#include "app/scenario.h"
#include "platform/services/tracking.h"

#include <charconv>

namespace aula {

void ScenarioRunner::addTrackingCommands() {
    addCommand("track", "track OBJECT STATUS", [this](const Args& a, std::string& error) {
        if (a.words.size() != 2) {
            error = "usage: track OBJECT STATUS";
            return false;
        }
        SceneObject* o = object(a.words[0], error);
        if (!o)
            return false;
        ImageTarget* target = o->getComponent<ImageTarget>();
        if (!target) {
            error = "object \"" + a.words[0] + "\" has no ImageTarget";
            return false;
        }
        const std::string& word = a.words[1];
        std::int32_t status = -1;
        auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), status);
        if (ec != std::errc{} || end != word.data() + word.size() ||
            status < kLowestTrackingStatus || status > kHighestTrackingStatus) {
            error = "expected a tracking status from 0 to 4 (0 no pose, 1 limited, 2 detected, 3 "
                    "tracked, 4 extended tracking), found \"" +
                    word + "\"";
            return false;
        }
        // Delivered in the input-and-tracking step of the next frame, as the camera's would be.
        engine_.tracking().report(*target, static_cast<TrackingStatus>(status));
        return true;
    });
}

} // namespace aula
