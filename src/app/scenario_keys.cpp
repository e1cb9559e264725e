// The scenario command for keys: `key NAME` presses the key and runs one frame, in which the
// press is the frame's (and the app's back-key rule answers it).
#include "app/scenario.h"
#include "platform/services/keys.h"

namespace aula {

void ScenarioRunner::addKeyCommands() {
    addCommand("key", "key NAME", [this](const Args& a, std::string& error) {
        if (a.words.size() != 1) {
            error = "usage: key NAME";
            return false;
        }
        const std::optional<Key> key = keyNamed(a.words[0]);
        if (!key) {
            std::string names;
            for (std::size_t i = 0; i < kKeyCount; ++i)
                names += (i ? ", " : "") + std::string(keyName(static_cast<Key>(i)));
            error = "no key named \"" + a.words[0] + "\"; the keys are " + names;
            return false;
        }
        engine_.keys().press(*key);
        host_.frames(1);
        return true;
    });
}

} // namespace aula
