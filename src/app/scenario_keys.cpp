// The scenario command for keys: `key NAME` presses the key and runs one frame, in which the
// press is the frame's (and the app's back-key rule answers it).
#include "app/scenario.h"
#include "platform/services/keys.h"

namespace aula {
namespace {

Result<void> key(ScenarioRunner& run, const ScenarioRunner::Args& a) {
    const std::optional<Key> key = keyNamed(a.words[0]);
    if (!key) {
        std::string names;
        for (std::size_t i = 0; i < kKeyCount; ++i)
            names += (i ? ", " : "") + std::string(keyName(static_cast<Key>(i)));
        return scenarioFailure("no key named \"" + a.words[0] + "\"; the keys are " + names);
    }
    run.engine().service<Keys>().press(*key);
    run.host().frames(1);
    return {};
}

using R = ScenarioRunner;
constexpr R::Command kCommands[] = {
    {"key NAME", R::exactly(1), key, CommandGroup::Keys,
     "presses the key NAME (`back`: Escape, a phone's back button) and runs one frame"},
};

} // namespace

std::span<const ScenarioRunner::Command> keyScenarioCommands() {
    return kCommands;
}

} // namespace aula
