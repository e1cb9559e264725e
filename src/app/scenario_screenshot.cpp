// The scenario command for pictures of the screen: `screenshot NAME` writes its transcript line
// and, on the desktop backend with a screenshot folder, the frame as NAME.png there.
#include "app/scenario.h"

#include <string_view>

namespace aula {
namespace {

constexpr std::size_t kMaxNameLength = 64;

// A screenshot's name becomes a file name inside the screenshot folder, so it may only hold
// letters, digits, '-', '_' and '.', and may not start with '.': no name can reach another folder
// or make a hidden file.
bool checkName(std::string_view name, std::string& error) {
    if (name.empty() || name.size() > kMaxNameLength) {
        error = "a screenshot name has 1 to " + std::to_string(kMaxNameLength) + " characters";
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || (c == '.' && i > 0);
        if (!plain) {
            error = "the screenshot name \"" + std::string(name) + "\" has \"" + std::string(1, c) +
                    "\" at " + std::to_string(i + 1) +
                    "; names use letters, digits, '-', '_' and '.' (not first)";
            return false;
        }
    }
    return true;
}

} // namespace

void ScenarioRunner::addScreenshotCommands() {
    addCommand("screenshot", "screenshot NAME", [this](const Args& a, std::string& error) {
        if (a.words.size() != 1) {
            error = "usage: screenshot NAME";
            return false;
        }
        if (!checkName(a.words[0], error))
            return false;
        engine_.transcript().record("screenshot", a.words[0]);
        return !screenshots_ || screenshots_(a.words[0], error);
    });
}

} // namespace aula
