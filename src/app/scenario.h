// The scenario runner: a script of learner actions and checks, run against the headless backend
// with a virtual clock. The command set and the transcript lines are documented in
// docs/scenarios.md.
#pragma once

#include "app/runtime.h"
#include "backends/headless/headless_host.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

class ScenarioRunner {
public:
    // `out` receives the failure message and the output of `dump`.
    ScenarioRunner(Runtime& runtime, std::ostream& out);

    // Runs every line of the file; stops at the first failed command. Returns 0 on success.
    int runFile(const std::filesystem::path& file);
    // Runs a script given as text; `name` is what messages call it.
    int runText(const std::string& name, const std::string& text,
                const std::filesystem::path& baseDir);

    // One scenario command: its words after the command name, and the rest of the line as written.
    struct Args {
        std::vector<std::string> words;
        std::string rest;
    };
    using Command = std::function<bool(const Args& args, std::string& error)>;
    // Later services add their commands (click, toggle, track, ...) here.
    void addCommand(std::string name, std::string usage, Command command);
    // Every command's name and usage line, in name order, for `aula --help`.
    struct CommandUsage {
        std::string name;
        std::string usage;
    };
    std::vector<CommandUsage> commandUsages() const {
        std::vector<CommandUsage> out;
        for (const auto& [name, entry] : commands_)
            out.push_back({name, entry.usage});
        return out;
    }

    // How many seen lines the transcript holds at most before they are forgotten: the lines a
    // run holds are these and the lines after the cursor.
    static constexpr std::size_t kForgetBatch = 1024;

    // What `screenshot NAME` does besides its transcript line: on the desktop backend with
    // `--screenshots DIR`, draws the frame and writes DIR/NAME.png. Unset on the headless backend.
    using ScreenshotWriter = std::function<bool(const std::string& name, std::string& error)>;
    void setScreenshotWriter(ScreenshotWriter writer) { screenshots_ = std::move(writer); }

private:
    struct Entry {
        std::string usage;
        Command run;
        bool takesText = false; // the rest of the line is its text, quotes and all
    };
    // A command whose argument is one text: one quoted word, or the rest of the line as written.
    void addTextCommand(std::string name, std::string usage,
                        std::function<bool(const std::string&, std::string&)> run);
    void addCoreCommands();
    // persistent-data, data-path, make-file, make-dir, delete-data-file, expect-file
    // (scenario_files.cpp).
    void addFileCommands();
    // click, toggle, tap, press-at, release-at (scenario_ui.cpp).
    void addUiCommands();
    // slider, move-at (scenario_slider.cpp).
    void addSliderCommands();
    // track (scenario_tracking.cpp).
    void addTrackingCommands();
    // type, online, alert-press (scenario_registration.cpp).
    void addRegistrationCommands();
    // screenshot (scenario_screenshot.cpp).
    void addScreenshotCommands();
    // press, drag, pose: the pointer on objects' colliders (scenario_model.cpp).
    void addModelCommands();
    // expect-count, expect-scale (scenario_decor.cpp).
    void addDecorCommands();
    // key (scenario_keys.cpp).
    void addKeyCommands();
    // activate, deactivate, image-color, move-object (scenario_objects.cpp).
    void addObjectCommands();
    // wait-requests: the real clock while web requests run (scenario_requests.cpp).
    void addRequestCommands();
    // camera-show, camera-move, camera-hide, camera-effect, camera-seed: the stepped virtual
    // camera, made at the first of them (scenario_camera.cpp).
    void addCameraCommands();
    struct CameraState;
    CameraState* camera(std::string& error);
    bool expectLine(const std::string& text, bool contains, std::string& error);
    // expect-near: the first line after the cursor that is `text` with every number within
    // `tolerance`.
    bool expectNear(double tolerance, const std::string& text, std::string& error);
    bool expectNone(const std::string& text, std::string& error);
    // The lines after the cursor, at most the last twelve, for a failure's report.
    std::string recentLines() const;
    // Where the cursor is among the lines the transcript still holds.
    std::size_t heldCursor() const;
    // The held line of the oldest web request still in flight, which `wait-requests` names when
    // it gives up, or the number of held lines when there is none.
    std::size_t oldestOpenRequest() const;
    // Forgets the held lines no command can look at again, once there are `kForgetBatch` of
    // them: those before the cursor (no expectation, report or `mark` looks back past it) and
    // before the oldest request in flight.
    void forgetSeenLines();
    // The engine's error lines after the cursor that `report` does not already show, under a
    // heading, for a failure's report; empty when there are none.
    std::string errorLinesSinceCursor(const std::string& report) const;
    // OBJECT of the commands: `NAME` or `NAME#N`, the Nth (from 1) of that name in creation order,
    // among the objects active in the hierarchy and not being destroyed, or among every object
    // of the scene with `anyActivity` (so that an inactive one can be activated).
    SceneObject* object(const std::string& name, std::string& error, bool anyActivity = false);

    Runtime& runtime_;
    Engine& engine_;
    HeadlessHost host_;
    std::ostream& out_;
    std::map<std::string, Entry> commands_;
    std::filesystem::path baseDir_;
    // Expectations look at transcript lines from here on; it counts every line recorded, those
    // forgotten too, so that it stays right as seen lines are forgotten.
    std::size_t cursor_ = 0;
    // The persistent-data folder each run starts with: fresh and empty, removed when the next run
    // starts or the runner goes.
    std::unique_ptr<TemporaryFolder> runData_;
    ScreenshotWriter screenshots_;
    // Held shared so that its type may stay incomplete here; it detaches itself from the engine.
    std::shared_ptr<CameraState> camera_;
};

// Splits a line into words: spaces separate, double quotes group (with \" and \\ inside).
// Returns false with a message when a quote is left open.
// `column` is where `line` starts in the scenario line, so that messages point into the file.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error,
                std::size_t column = 1);

// The lines of a scenario text, in order, one entry per line of the file so that line numbers
// hold: a UTF-8 byte-order mark at the start is dropped, lines end at `\n`, and the carriage
// return of a `\r\n` ending is dropped. A line of blanks and carriage returns only counts as
// blank for the runner.
std::vector<std::string> scenarioLines(std::string_view text);

// Whether `body` reads as `want` when every number in both is taken as a number: numbers (an
// optional minus sign and decimal digits, not glued to a letter, digit, `_` or `.` before them)
// match within `tolerance`, and everything else matches exactly.
bool matchesNear(std::string_view body, std::string_view want, double tolerance);

} // namespace aula
