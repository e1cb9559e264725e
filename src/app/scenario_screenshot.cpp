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
Result<void> checkName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return scenarioFailure("a screenshot name has 1 to " + std::to_string(kMaxNameLength) +
                               " characters");
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || (c == '.' && i > 0);
        if (!plain)
            return scenarioFailure("the screenshot name \"" + std::string(name) + "\" has \"" +
                                   std::string(1, c) + "\" at " + std::to_string(i + 1) +
                                   "; names use letters, digits, '-', '_' and '.' (not first)");
    }
    return {};
}

Result<void> screenshot(ScenarioRunner& run, const ScenarioRunner::Args& a) {
    if (Result<void> named = checkName(a.words[0]); !named)
        return named;
    run.engine().transcript().record("screenshot", a.words[0]);
    if (const auto& write = run.screenshotWriter(); write)
        if (const Result<void> written = write(a.words[0]); !written)
            return scenarioFailure(written.message());
    return {};
}

using R = ScenarioRunner;
constexpr R::Command kCommands[] = {
    {"screenshot NAME", R::exactly(1), screenshot, CommandGroup::Screenshots,
     "writes `screenshot NAME`; on the desktop backend with --screenshots DIR, also DIR/NAME.png"},
};

} // namespace

std::span<const ScenarioRunner::Command> screenshotScenarioCommands() {
    return kCommands;
}

} // namespace aula
