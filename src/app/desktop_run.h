// Runs on the desktop backend: the app in its window, and scenarios drawn for screenshots.
#pragma once

#include "app/runtime.h"
#include "backends/desktop/window/window.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace aula {

struct DesktopRunOptions {
    WindowSize size;
    // The app: quit after this much real time (none: when the learner quits).
    std::optional<double> seconds;
    // The app: print "first frame presented" to the output once the first frame shows.
    bool reportFirstFrame = false;
    // A scenario: where `screenshot NAME` writes NAME.png, and the contact sheet of them all goes
    // at the end (empty: no pictures).
    std::filesystem::path screenshots;
    // A scenario: called with each screenshot's file once it is written, while the scenario waits
    // on its `screenshot` line (the app leaves it empty; tests look at the file there).
    std::function<void(const std::filesystem::path& file)> screenshotWritten;
    // `--quiet`: no notes on the error stream beyond real errors.
    bool quiet = false;
};

// Opens the window on `firstScene` and runs until the app quits. Returns the exit code; a window
// that cannot open is a message on `err` and code 2.
int runDesktopApp(Runtime& runtime, const std::string& firstScene, const DesktopRunOptions& options,
                  std::ostream& out, std::ostream& err);

// Runs a scenario with the desktop backend drawing and sounding it (the clock stays the
// scenario's). With a screenshot folder, writes each screenshot and then `contact-sheet.png`, and
// says on `out` where they are. Returns the scenario's exit code, or 2 when the window cannot open
// or the folder cannot be made.
int runDesktopScenario(Runtime& runtime, const std::filesystem::path& scenario,
                       const DesktopRunOptions& options, std::ostream& out, std::ostream& err);

// The name of the contact sheet in the screenshot folder.
inline constexpr const char* kContactSheetName = "contact-sheet.png";

} // namespace aula
