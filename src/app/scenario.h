// The scenario runner: a script of learner actions and checks, run against the headless backend
// with a virtual clock. The command set and the transcript lines are documented in
// docs/scenarios.md.
#pragma once

#include "app/runtime.h"
#include "backends/headless/headless_host.h"
#include "platform/core/math.h"
#include "platform/core/result.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace aula {

// A scenario command's failure, in the words the report prints after "FILE:LINE: COMMAND: ". The
// text is kept exactly as written, line breaks included (a failed expectation goes on with the
// recent transcript lines, one a line), so the problem is made field by field: Problem's own
// constructor escapes line breaks, as it must for text quoted from files.
template <class T = void> Result<T> scenarioFailure(std::string what) {
    Problem problem;
    problem.what = std::move(what);
    return Result<T>(Problems{std::move(problem)});
}

// The text of a failure made by `scenarioFailure` (or any problems), as written, one a line.
std::string failureText(const Problems& problems);

// What a number word of a scenario command may hold: from `low` to `high`, `low` itself left out
// with `aboveLow`. A real number must be finite unless `finite` is false (an operation's float
// argument takes what a UI binding could pass it, nan and inf too); a whole type reads only whole
// numbers. The bounds are doubles for every type: the ranges of the commands are all exact in one.
struct NumberRange {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool aboveLow = false;
    bool finite = true;
};

// A scenario word read whole as a number of type T, the way std::from_chars reads it: plain
// decimal, `-` only where the type allows it, no `+`, blanks or units, and `.5` and `1e-3` are
// numbers. The failure is `expected WHAT, found "WORD"`, WHAT saying what the word stands for and
// the range it must be in.
template <class T>
Result<T> parseNumber(std::string_view word, std::string_view what, NumberRange range = {}) {
    T value{};
    const char* end = word.data() + word.size();
    const auto [stop, ec] = std::from_chars(word.data(), end, value);
    bool fits = ec == std::errc{} && stop == end;
    if constexpr (std::is_floating_point_v<T>) {
        if (fits && !std::isfinite(value)) {
            if (!range.finite)
                return value;
            fits = false;
        }
    }
    const auto number = static_cast<double>(value);
    fits = fits && !(number < range.low) && !(number > range.high) &&
           !(range.aboveLow && number == range.low);
    if (!fits)
        return scenarioFailure<T>("expected " + std::string(what) + ", found \"" +
                                  std::string(word) + "\"");
    return value;
}

// X Y of the pointer commands (DX DY of `drag`): two finite numbers of screen pixels.
Result<Vec2> parsePixels(const std::string& x, const std::string& y);

// The sections of docs/scenarios.md (and the pages it points to) that the commands are documented
// in, in the order of the page; the scenario help groups the commands by them.
enum class CommandGroup {
    Scenes,
    ScreenAndClock,
    CallingOperations,
    CheckingTheTranscript,
    PointerAndUi,
    PersistentData,
    Tracking,
    Sliders,
    Models,
    Decor,
    Registration,
    Screenshots,
    Keys,
    Camera,
    TesterTools,
};
std::string_view commandGroupTitle(CommandGroup group);

class ScenarioRunner {
public:
    // `out` receives the failure message and the output of `dump`.
    ScenarioRunner(Runtime& runtime, std::ostream& out);

    // Runs every line of the file; stops at the first failed command. Returns 0 on success.
    int runFile(const std::filesystem::path& file);
    // Runs a script given as text; `name` is what messages call it.
    int runText(const std::string& name, const std::string& text,
                const std::filesystem::path& baseDir);

    // One line's command as its action gets it, its words already counted against its row.
    struct Args {
        // The words after the command name; for a text command, the words before its text.
        std::vector<std::string> words;
        // The rest of the line as written, from its first non-blank character.
        std::string rest;
        // A text command's text, never empty: the contents of one quoted word, or the rest of the
        // line after the words before it, exactly as written.
        std::string text;
        // The command's usage, for an action that refuses a value with it (`online yes|no`).
        std::string_view usage;
    };
    using Action = Result<void> (*)(ScenarioRunner& run, const Args& args);

    // How many words may follow a command's name: from `min` to `max`, in steps of `step` from
    // `min`. A text command takes `min` words before its text (see `Args::text`).
    struct WordCount {
        std::size_t min = 0;
        std::size_t max = 0;
        std::size_t step = 1;
        bool text = false;
    };
    static constexpr WordCount none() { return {0, 0}; }
    static constexpr WordCount exactly(std::size_t n) { return {n, n}; }
    static constexpr WordCount between(std::size_t min, std::size_t max) { return {min, max}; }
    static constexpr WordCount textAfter(std::size_t words) { return {words, words, 1, true}; }

    // One row of the command table. The usage is written only here: its first word is the
    // command's name, and it is what a wrong word count fails with (`usage: USAGE`) and what the
    // help lists.
    struct Command {
        std::string_view usage;
        WordCount words;
        Action action;
        CommandGroup group;
        // What the command does, in one line, for the help.
        std::string_view meaning;

        std::string_view name() const { return usage.substr(0, usage.find(' ')); }
    };
    // Every command, each file's rows in the order docs/scenarios.md gives them.
    static const std::vector<Command>& commandTable();

    // Every command's name and usage line, in name order, for `aula --help`.
    struct CommandUsage {
        std::string name;
        std::string usage;
    };
    static std::vector<CommandUsage> commandUsages();

    // How many seen lines the transcript holds at most before they are forgotten: the lines a
    // run holds are these and the lines after the cursor.
    static constexpr std::size_t kForgetBatch = 1024;

    // What `screenshot NAME` does besides its transcript line: on the desktop backend with
    // `--screenshots DIR`, draws the frame and writes DIR/NAME.png. Unset on the headless backend.
    using ScreenshotWriter = std::function<Result<void>(const std::string& name)>;
    void setScreenshotWriter(ScreenshotWriter writer) { screenshots_ = std::move(writer); }

    // What the commands' actions act on.
    Engine& engine() { return engine_; }
    HeadlessHost& host() { return host_; }
    std::ostream& out() { return out_; }
    // The folder relative paths of the script are read from: the scenario file's.
    const std::filesystem::path& baseDir() const { return baseDir_; }
    // The run's own fresh persistent-data folder.
    const std::filesystem::path& runDataFolder() const;
    const ScreenshotWriter& screenshotWriter() const { return screenshots_; }
    // OBJECT of the commands: `NAME` or `NAME#N`, the Nth (from 1) of that name in creation order,
    // among the objects active in the hierarchy and not being destroyed, or among every object
    // of the scene with `anyActivity` (so that an inactive one can be activated).
    Result<SceneObject*> object(const std::string& name, bool anyActivity = false);
    // The stepped virtual camera, made at the first camera command (scenario_camera.cpp).
    struct CameraState;
    Result<CameraState*> camera();
    // The first line after the cursor that is `text` (or contains it), the cursor moved past it.
    Result<void> expectLine(const std::string& text, bool contains);
    // expect-near: the first line after the cursor that is `text` with every number within
    // `tolerance`.
    Result<void> expectNear(double tolerance, const std::string& text);
    // That no line after the cursor contains `text`; the cursor stays.
    Result<void> expectNone(const std::string& text);
    // Moves the cursor to the end of the transcript.
    void mark();

private:
    // The command of a line's first word, or null.
    static const Command* find(std::string_view name);
    // The words of `args.rest` as `command` takes them, counted against its row.
    static Result<void> readWords(const Command& command, std::size_t column, Args& args);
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

    Runtime& runtime_;
    Engine& engine_;
    HeadlessHost host_;
    std::ostream& out_;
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

// The rows each file of commands adds to the table.
std::span<const ScenarioRunner::Command> coreScenarioCommands();         // scenario.cpp
std::span<const ScenarioRunner::Command> uiScenarioCommands();           // scenario_ui.cpp
std::span<const ScenarioRunner::Command> fileScenarioCommands();         // scenario_files.cpp
std::span<const ScenarioRunner::Command> trackingScenarioCommands();     // scenario_tracking.cpp
std::span<const ScenarioRunner::Command> sliderScenarioCommands();       // scenario_slider.cpp
std::span<const ScenarioRunner::Command> modelScenarioCommands();        // scenario_model.cpp
std::span<const ScenarioRunner::Command> videoScenarioCommands();        // scenario_video.cpp
std::span<const ScenarioRunner::Command> decorScenarioCommands();        // scenario_decor.cpp
std::span<const ScenarioRunner::Command> registrationScenarioCommands(); // ..._registration.cpp
std::span<const ScenarioRunner::Command> requestScenarioCommands();      // scenario_requests.cpp
std::span<const ScenarioRunner::Command> screenshotScenarioCommands();   // ..._screenshot.cpp
std::span<const ScenarioRunner::Command> keyScenarioCommands();          // scenario_keys.cpp
std::span<const ScenarioRunner::Command> cameraScenarioCommands();       // scenario_camera.cpp
std::span<const ScenarioRunner::Command> objectScenarioCommands();       // scenario_objects.cpp

// The words of a line: spaces and tabs separate, double quotes group (with \" and \\ inside); a
// quote left open is a failure naming its column. `column` is where `line` starts in the scenario
// line, so that messages point into the file.
Result<std::vector<std::string>> splitWords(const std::string& line, std::size_t column = 1);

// The lines of a scenario text, in order, one entry per line of the file so that line numbers
// hold: a UTF-8 byte-order mark at the start is dropped, lines end at `\n`, and the carriage
// return of a `\r\n` ending is dropped. A line of blanks and carriage returns only counts as
// blank for the runner.
std::vector<std::string> scenarioLines(std::string_view text);

// Whether `body` reads as `want` when every number in both is taken as a number: numbers (an
// optional minus sign and decimal digits, not glued to a letter, digit, `_` or `.` before them)
// match within `tolerance`, and everything else matches exactly.
bool matchesNear(std::string_view body, std::string_view want, double tolerance);

// The scenario help: every command's usage and what it does, grouped as docs/scenarios.md groups
// them.
std::string scenarioHelpText();

} // namespace aula
