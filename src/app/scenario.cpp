#include "app/scenario.h"

#include "app/inspect.h"
#include "app/open_requests.h"
#include "platform/core/failure.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/files.h"
#include "platform/services/http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <utility>

namespace aula {

std::string failureText(const Problems& problems) {
    std::string out;
    for (const Problem& p : problems) {
        if (!out.empty())
            out += '\n';
        out += p.where.empty() ? p.what : p.where + ": " + p.what;
    }
    return out;
}

Result<Vec2> parsePixels(const std::string& x, const std::string& y) {
    const Result<float> px = parseNumber<float>(x, "a number of pixels");
    const Result<float> py = parseNumber<float>(y, "a number of pixels");
    if (!px || !py)
        return scenarioFailure<Vec2>("expected two numbers of pixels, found \"" + x + "\" and \"" +
                                     y + "\"");
    return Vec2{px.value(), py.value()};
}

std::string_view commandGroupTitle(CommandGroup group) {
    switch (group) {
    case CommandGroup::Scenes:
        return "Scenes";
    case CommandGroup::ScreenAndClock:
        return "Screen and clock";
    case CommandGroup::CallingOperations:
        return "Calling operations";
    case CommandGroup::CheckingTheTranscript:
        return "Checking the transcript";
    case CommandGroup::PointerAndUi:
        return "Pointer and UI (docs/ui-and-gui.md)";
    case CommandGroup::PersistentData:
        return "Persistent data and files (docs/audio-files-app.md)";
    case CommandGroup::Tracking:
        return "Tracking";
    case CommandGroup::Sliders:
        return "Sliders and picture colours";
    case CommandGroup::Models:
        return "Models, colliders and video";
    case CommandGroup::Decor:
        return "Decorative scenes";
    case CommandGroup::Registration:
        return "Registration form: text fields, alerts, vibration, connectivity, HTTP";
    case CommandGroup::Screenshots:
        return "Desktop backend and screenshots";
    case CommandGroup::Keys:
        return "Keys and the back key";
    case CommandGroup::Camera:
        return "The camera";
    case CommandGroup::TesterTools:
        return "Tester's tools: the data folder, objects";
    }
    return "Other";
}

Result<std::vector<std::string>> splitWords(const std::string& line, std::size_t column) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            const std::size_t open = i++;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed)
                return scenarioFailure<std::vector<std::string>>("the quote opened at column " +
                                                                 std::to_string(open + column) +
                                                                 " is not closed");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> scenarioLines(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom)
        text.remove_prefix(bom.size());
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

namespace {

// A number of `matchesNear` starting at `at`: its value and where it ends. Unlike a command's
// word, a number here is the longest one that starts at `at`, inside a line of text.
bool numberAt(std::string_view s, std::size_t at, double& value, std::size_t& end) {
    if (at > 0) {
        const auto before = static_cast<unsigned char>(s[at - 1]);
        if (std::isalnum(before) || before == '_' || before == '.')
            return false;
    }
    std::size_t digit = at;
    if (digit < s.size() && s[digit] == '-')
        ++digit;
    if (digit < s.size() && s[digit] == '.')
        ++digit;
    if (digit >= s.size() || !std::isdigit(static_cast<unsigned char>(s[digit])))
        return false;
    const char* first = s.data() + at;
    auto [stop, ec] = std::from_chars(first, s.data() + s.size(), value);
    if (ec != std::errc{})
        return false;
    end = at + static_cast<std::size_t>(stop - first);
    return true;
}

} // namespace

bool matchesNear(std::string_view body, std::string_view want, double tolerance) {
    std::size_t i = 0, j = 0;
    while (i < body.size() && j < want.size()) {
        double a = 0, b = 0;
        std::size_t endA = 0, endB = 0;
        if (numberAt(body, i, a, endA) && numberAt(want, j, b, endB)) {
            if (!(std::fabs(a - b) <= tolerance))
                return false;
            i = endA;
            j = endB;
            continue;
        }
        if (body[i] != want[j])
            return false;
        ++i;
        ++j;
    }
    return i == body.size() && j == want.size();
}

namespace {

using Args = ScenarioRunner::Args;
using Command = ScenarioRunner::Command;

// ARGUMENT of `call`, read by the operation's argument kind into `out`. (A Result<Value> would
// hold a variant in an optional, which g++ 12 under the sanitizers takes for read uninitialized.)
Result<void> parseArgument(ArgKind kind, const std::string& word, Value& out) {
    switch (kind) {
    case ArgKind::None:
        out = Value();
        return {};
    case ArgKind::Text:
        out = Value(word);
        return {};
    case ArgKind::Bool:
        if (word != "true" && word != "false")
            return scenarioFailure("expected true or false, found \"" + word + "\"");
        out = Value(word == "true");
        return {};
    case ArgKind::Int: {
        const Result<std::int32_t> v = parseNumber<std::int32_t>(word, "a 32-bit integer");
        if (!v)
            return v.problems();
        out = Value(v.value());
        return {};
    }
    case ArgKind::Float: {
        // As a UI binding may pass any float, nan and inf reach the operation, which says what
        // it makes of them.
        const Result<float> v = parseNumber<float>(word, "a number", {.finite = false});
        if (!v)
            return v.problems();
        out = Value(v.value());
        return {};
    }
    }
    return scenarioFailure("an operation's argument kind is unknown");
}

Result<void> open(ScenarioRunner& run, const Args& a) {
    Engine& engine = run.engine();
    if (!engine.scenes().build().contains(a.words[0]))
        return scenarioFailure("no scene named \"" + a.words[0] + "\" in the build");
    engine.scenes().loadScene(a.words[0]);
    if (!engine.switchSceneNow())
        return scenarioFailure("scene \"" + a.words[0] +
                               "\" could not be loaded (see the error log)");
    return {};
}

Result<void> openFile(ScenarioRunner& run, const Args& a) {
    std::filesystem::path p = a.words[0];
    if (p.is_relative())
        p = run.baseDir() / p;
    run.engine().scenes().loadSceneFile(p);
    if (!run.engine().switchSceneNow())
        return scenarioFailure("scene file \"" + p.string() +
                               "\" could not be loaded (see the error log)");
    return {};
}

Result<void> load(ScenarioRunner& run, const Args& a) {
    run.engine().scenes().loadScene(a.words[0]);
    return {};
}

Result<void> expectScene(ScenarioRunner& run, const Args& a) {
    const std::string& active = run.engine().scenes().activeSceneName();
    if (active != a.words[0])
        return scenarioFailure("expected the active scene \"" + a.words[0] + "\", found \"" +
                               active + "\"");
    return {};
}

Result<void> screen(ScenarioRunner& run, const Args& a) {
    const NumberRange range{.low = 1, .high = 65535};
    const Result<int> w = parseNumber<int>(a.words[0], "a width", range);
    const Result<int> h = parseNumber<int>(a.words[1], "a height", range);
    if (!w || !h)
        return scenarioFailure("expected two whole numbers from 1 to 65535, found \"" + a.words[0] +
                               "\" and \"" + a.words[1] + "\"");
    run.engine().screen() = Screen{w.value(), h.value()};
    run.engine().transcript().record("screen", a.words[0] + " " + a.words[1]);
    return {};
}

Result<void> frameTime(ScenarioRunner& run, const Args& a) {
    const Result<double> s =
        parseNumber<double>(a.words[0], "a number of seconds above 0 and at most 60",
                            {.low = 0.0, .high = 60.0, .aboveLow = true});
    if (!s)
        return s.problems();
    run.host().setFrameTime(s.value());
    return {};
}

Result<void> frames(ScenarioRunner& run, const Args& a) {
    const Result<std::uint64_t> n = parseNumber<std::uint64_t>(
        a.words[0], "a whole number of frames from 0 to 10000000", {.low = 0, .high = 10'000'000});
    if (!n)
        return n.problems();
    run.host().frames(n.value());
    return {};
}

Result<void> seconds(ScenarioRunner& run, const Args& a) {
    const Result<double> s = parseNumber<double>(a.words[0], "a number of seconds from 0 to 86400",
                                                 {.low = 0.0, .high = 86400.0});
    if (!s)
        return s.problems();
    run.host().seconds(s.value());
    return {};
}

Result<void> timeScale(ScenarioRunner& run, const Args& a) {
    const Result<double> s =
        parseNumber<double>(a.words[0], "a time scale from 0 to 100", {.low = 0.0, .high = 100.0});
    if (!s)
        return s.problems();
    run.engine().setTimeScale(static_cast<float>(s.value()));
    return {};
}

Result<void> seed(ScenarioRunner& run, const Args& a) {
    const Result<std::uint32_t> n =
        parseNumber<std::uint32_t>(a.words[0], "a whole number from 0 to 4294967295");
    if (!n)
        return n.problems();
    run.engine().random().seed(n.value());
    return {};
}

Result<void> call(ScenarioRunner& run, const Args& a) {
    Engine& engine = run.engine();
    const Result<SceneObject*> o = run.object(a.words[0]);
    if (!o)
        return o.problems();
    const TypeInfo* type = engine.types().find(a.words[1]);
    if (!type)
        return scenarioFailure("no component type named \"" + a.words[1] + "\"");
    Component* target = o.value()->getComponent(*type);
    if (!target)
        return scenarioFailure("object \"" + a.words[0] + "\" has no " + a.words[1] + " component");
    const OperationInfo* op = type->findOperation(a.words[2]);
    if (!op) {
        // As for a delayed call: an error line naming the type and the operation.
        target->logError("call",
                         "no operation named \"" + a.words[2] + "\" on " + target->type().name);
        return {};
    }
    Value arg;
    if (op->argument != ArgKind::None) {
        if (a.words.size() != 4)
            return scenarioFailure(op->name + " takes a " + std::string(argKindName(op->argument)) +
                                   " argument");
        if (Result<void> parsed = parseArgument(op->argument, a.words[3], arg); !parsed)
            return parsed;
    } else if (a.words.size() == 4) {
        return scenarioFailure(op->name + " takes no argument");
    }
    engine.call(*target, *op, arg);
    return {};
}

Result<void> invoke(ScenarioRunner& run, const Args& a) {
    const Result<SceneObject*> o = run.object(a.words[0]);
    if (!o)
        return o.problems();
    const TypeInfo* type = run.engine().types().find(a.words[1]);
    Component* target = type ? o.value()->getComponent(*type) : nullptr;
    if (!target)
        return scenarioFailure("object \"" + a.words[0] + "\" has no component of type \"" +
                               a.words[1] + "\"");
    const Result<double> s = parseNumber<double>(a.words[3], "a number of seconds from 0 to 86400",
                                                 {.low = 0.0, .high = 86400.0});
    if (!s)
        return s.problems();
    target->invoke(a.words[2], static_cast<float>(s.value()));
    return {};
}

Result<void> expect(ScenarioRunner& run, const Args& a) {
    return run.expectLine(a.text, false);
}

Result<void> expectContains(ScenarioRunner& run, const Args& a) {
    return run.expectLine(a.text, true);
}

Result<void> expectNot(ScenarioRunner& run, const Args& a) {
    return run.expectNone(a.text);
}

Result<void> expectNear(ScenarioRunner& run, const Args& a) {
    const Result<double> tolerance =
        parseNumber<double>(a.words[0], "a tolerance of 0 or more", {.low = 0.0});
    if (!tolerance)
        return tolerance.problems();
    return run.expectNear(tolerance.value(), a.text);
}

Result<void> mark(ScenarioRunner& run, const Args&) {
    run.mark();
    return {};
}

Result<void> dump(ScenarioRunner& run, const Args& a) {
    const Result<SceneObject*> o = run.object(a.words[0]);
    if (!o)
        return o.problems();
    const std::string text = dumpObject(*o.value());
    run.engine().transcript().record("dump", text);
    run.out() << text << '\n';
    return {};
}

using R = ScenarioRunner;
constexpr Command kCoreCommands[] = {
    {"open SCENE", R::exactly(1), open, CommandGroup::Scenes,
     "loads a scene of the build now, outside a frame; nothing starts until the next frame"},
    {"open-file PATH", R::exactly(1), openFile, CommandGroup::Scenes,
     "the same for a scene file, a relative PATH read from the scenario file's folder"},
    {"load SCENE", R::exactly(1), load, CommandGroup::Scenes,
     "asks for a load as a component would: it takes effect at the next frame's scene switch"},
    {"expect-scene NAME", R::exactly(1), expectScene, CommandGroup::Scenes,
     "checks the active scene's name"},
    {"screen WIDTH HEIGHT", R::exactly(2), screen, CommandGroup::ScreenAndClock,
     "sets the screen size (800 by 480 at first) and writes the line `screen WIDTH HEIGHT`"},
    {"frame-time SECONDS", R::exactly(1), frameTime, CommandGroup::ScreenAndClock,
     "the length of one frame for `frames` and `seconds`; 1/60 s until set"},
    {"frames COUNT", R::exactly(1), frames, CommandGroup::ScreenAndClock,
     "runs COUNT frames of the frame time"},
    {"seconds SECONDS", R::exactly(1), seconds, CommandGroup::ScreenAndClock,
     "runs frames until exactly SECONDS of real time have passed, the last one shortened"},
    {"time-scale SCALE", R::exactly(1), timeScale, CommandGroup::ScreenAndClock,
     "the game clock moves SCALE times as fast as real time"},
    {"seed NUMBER", R::exactly(1), seed, CommandGroup::ScreenAndClock,
     "seeds the engine's random numbers, so that a run repeats them"},
    {"call OBJECT TYPE OPERATION [ARGUMENT]", R::between(3, 4), call,
     CommandGroup::CallingOperations,
     "calls an operation of the object's TYPE component now, as a UI binding would"},
    {"invoke OBJECT TYPE OPERATION SECONDS", R::exactly(4), invoke, CommandGroup::CallingOperations,
     "schedules a delayed call by name, due SECONDS of game time from now"},
    {"expect TEXT", R::textAfter(0), expect, CommandGroup::CheckingTheTranscript,
     "finds the first line after the cursor that is TEXT and moves the cursor past it"},
    {"expect-contains TEXT", R::textAfter(0), expectContains, CommandGroup::CheckingTheTranscript,
     "the same for the first line that contains TEXT"},
    {"expect-not TEXT", R::textAfter(0), expectNot, CommandGroup::CheckingTheTranscript,
     "checks that no line after the cursor contains TEXT; the cursor stays"},
    {"expect-near TOLERANCE TEXT", R::textAfter(1), expectNear, CommandGroup::CheckingTheTranscript,
     "as `expect`, every number of the line within TOLERANCE of the one in TEXT"},
    {"mark", R::none(), mark, CommandGroup::CheckingTheTranscript,
     "moves the cursor to the end of the transcript"},
    {"dump OBJECT", R::exactly(1), dump, CommandGroup::CheckingTheTranscript,
     "writes the object's state as the line `dump STATE` and prints it"},
};

// The text argument of a text command: one quoted word as it is, or the rest of the line.
std::string textOf(const std::string& rest) {
    Result<std::vector<std::string>> words = splitWords(rest);
    if (!rest.empty() && rest.front() == '"' && words && words.value().size() == 1)
        return words.value()[0];
    return rest;
}

} // namespace

std::span<const Command> coreScenarioCommands() {
    return kCoreCommands;
}

const std::vector<Command>& ScenarioRunner::commandTable() {
    static const std::vector<Command> table = [] {
        std::vector<Command> all;
        for (const std::span<const Command> rows :
             {coreScenarioCommands(), uiScenarioCommands(), fileScenarioCommands(),
              trackingScenarioCommands(), sliderScenarioCommands(), modelScenarioCommands(),
              videoScenarioCommands(), decorScenarioCommands(), registrationScenarioCommands(),
              requestScenarioCommands(), screenshotScenarioCommands(), keyScenarioCommands(),
              cameraScenarioCommands(), objectScenarioCommands()})
            all.insert(all.end(), rows.begin(), rows.end());
        return all;
    }();
    return table;
}

const ScenarioRunner::Command* ScenarioRunner::find(std::string_view name) {
    static const std::map<std::string_view, const Command*> byName = [] {
        std::map<std::string_view, const Command*> out;
        for (const Command& c : commandTable())
            out.emplace(c.name(), &c);
        return out;
    }();
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

std::vector<ScenarioRunner::CommandUsage> ScenarioRunner::commandUsages() {
    std::vector<CommandUsage> out;
    for (const Command& c : commandTable())
        out.push_back({std::string(c.name()), std::string(c.usage)});
    std::sort(out.begin(), out.end(),
              [](const CommandUsage& a, const CommandUsage& b) { return a.name < b.name; });
    return out;
}

std::string scenarioHelpText() {
    std::vector<const ScenarioRunner::Command*> rows;
    for (const ScenarioRunner::Command& c : ScenarioRunner::commandTable())
        rows.push_back(&c);
    // Grouped in the order of the page; each file's rows keep their own order within a group.
    std::stable_sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) {
        return static_cast<int>(a->group) < static_cast<int>(b->group);
    });
    std::string out = "Scenario commands, one a line of a --scenario FILE (docs/scenarios.md also "
                      "gives\nwhat each fails with and the transcript lines they write):\n";
    const ScenarioRunner::Command* previous = nullptr;
    for (const ScenarioRunner::Command* c : rows) {
        if (!previous || previous->group != c->group)
            out += "\n" + std::string(commandGroupTitle(c->group)) + "\n";
        out += "  " + std::string(c->usage) + "\n      " + std::string(c->meaning) + "\n";
        previous = c;
    }
    return out;
}

ScenarioRunner::ScenarioRunner(Runtime& runtime, std::ostream& out)
    : runtime_(runtime), engine_(*runtime.engine), host_(*runtime.engine), out_(out) {
    engine_.transcript().setRecording(true);
}

const std::filesystem::path& ScenarioRunner::runDataFolder() const {
    return runData_->path();
}

Result<SceneObject*> ScenarioRunner::object(const std::string& word, bool anyActivity) {
    // NAME#N: the digits after the last '#' number the objects of that name.
    std::string name = word;
    std::int64_t nth = 1;
    if (const std::size_t hash = word.rfind('#');
        hash != std::string::npos && hash > 0 && hash + 1 < word.size() &&
        word.find_first_not_of("0123456789", hash + 1) == std::string::npos) {
        name = word.substr(0, hash);
        // Digits past any count of objects stand for a number past the count.
        const Result<std::int64_t> n = parseNumber<std::int64_t>(word.substr(hash + 1), "a number");
        nth = n ? n.value() : INT64_MAX;
    }
    const char* which = anyActivity ? "" : "active ";
    std::vector<SceneObject*> found;
    for (SceneObject* o : engine_.activeScene().objects())
        if (o->name() == name && !o->destroyRequested() && (anyActivity || o->activeInHierarchy()))
            found.push_back(o);
    const std::string scene = engine_.scenes().activeSceneName();
    if (found.empty())
        return scenarioFailure<SceneObject*>(std::string("no ") + which + "object named \"" + name +
                                             "\" in scene \"" + scene + "\"");
    if (nth < 1 || nth > static_cast<std::int64_t>(found.size()))
        return scenarioFailure<SceneObject*>(
            "\"" + word + "\": " + (nth < 1 ? "objects are numbered from 1; " : "") + "scene \"" +
            scene + "\" has " + std::to_string(found.size()) + " " + which +
            (found.size() == 1 ? "object" : "objects") + " named \"" + name + "\"");
    return found[static_cast<std::size_t>(nth - 1)];
}

void ScenarioRunner::mark() {
    cursor_ = engine_.transcript().recorded();
}

Result<void> ScenarioRunner::readWords(const Command& command, std::size_t column, Args& args) {
    const WordCount& count = command.words;
    const auto usage = [&] { return scenarioFailure("usage: " + std::string(command.usage)); };
    if (!count.text) {
        Result<std::vector<std::string>> words = splitWords(args.rest, column);
        if (!words)
            return words.problems();
        args.words = std::move(words.value());
        const std::size_t n = args.words.size();
        if (n < count.min || n > count.max || (n - count.min) % count.step != 0)
            return usage();
        return {};
    }
    // A text command takes its first words as written up to a blank, and then the rest of the
    // line as its text, so that a lone quote in the text is no error.
    std::string rest = args.rest;
    for (std::size_t k = 0; k < count.min; ++k) {
        const std::size_t blank = rest.find_first_of(" \t");
        const std::size_t next =
            blank == std::string::npos ? blank : rest.find_first_not_of(" \t", blank);
        if (next == std::string::npos)
            return usage();
        args.words.push_back(rest.substr(0, blank));
        rest = rest.substr(next);
    }
    args.text = textOf(rest);
    if (args.text.empty())
        return usage();
    return {};
}

std::size_t ScenarioRunner::heldCursor() const {
    const Transcript& t = engine_.transcript();
    return std::min(cursor_ - std::min(cursor_, t.forgotten()), t.lines().size());
}

std::size_t ScenarioRunner::oldestOpenRequest() const {
    const auto& lines = engine_.transcript().lines();
    // Every request gets its "http done" line when it ends, so with none in flight no line is
    // needed by `wait-requests`; the common case costs nothing.
    if (engine_.service<Http>().inFlight() == 0)
        return lines.size();
    const std::vector<OpenRequest> open = openRequests(engine_.transcript());
    return open.empty() ? lines.size() : open.front().line;
}

void ScenarioRunner::forgetSeenLines() {
    // Seen lines go a batch at a time, so that a short run leaves its whole transcript for
    // whoever reads it after the run (the tests of the commands do).
    if (heldCursor() < kForgetBatch)
        return;
    const std::size_t seen = std::min(heldCursor(), oldestOpenRequest());
    if (seen >= kForgetBatch)
        engine_.transcript().forgetBefore(engine_.transcript().forgotten() + seen);
}

std::string ScenarioRunner::recentLines() const {
    const auto& lines = engine_.transcript().lines();
    const std::size_t from = heldCursor();
    std::string out;
    const std::size_t shown = 12;
    const std::size_t start = lines.size() - from > shown ? lines.size() - shown : from;
    if (start > from)
        out += "  ... " + std::to_string(start - from) + " earlier lines\n";
    for (std::size_t i = start; i < lines.size(); ++i)
        out += "  " + Transcript::format(lines[i]) + "\n";
    return out.empty() ? "  (no lines)\n" : out;
}

Result<void> ScenarioRunner::expectLine(const std::string& text, bool contains) {
    const auto& lines = engine_.transcript().lines();
    for (std::size_t i = heldCursor(); i < lines.size(); ++i) {
        const std::string& body = lines[i].body;
        if (contains ? body.find(text) != std::string::npos : body == text) {
            cursor_ = engine_.transcript().forgotten() + i + 1;
            return {};
        }
    }
    return scenarioFailure(std::string("expected a transcript line ") +
                           (contains ? "containing " : "") + "\"" + text +
                           "\"; the lines since the last match are:\n" + recentLines());
}

Result<void> ScenarioRunner::expectNear(double tolerance, const std::string& text) {
    const auto& lines = engine_.transcript().lines();
    for (std::size_t i = heldCursor(); i < lines.size(); ++i)
        if (matchesNear(lines[i].body, text, tolerance)) {
            cursor_ = engine_.transcript().forgotten() + i + 1;
            return {};
        }
    std::ostringstream tol;
    tol << tolerance;
    return scenarioFailure("expected a transcript line \"" + text + "\" (numbers within " +
                           tol.str() + "); the lines since the last match are:\n" + recentLines());
}

std::string ScenarioRunner::errorLinesSinceCursor(const std::string& report) const {
    const auto& lines = engine_.transcript().lines();
    std::vector<std::string> errors;
    for (std::size_t i = heldCursor(); i < lines.size(); ++i)
        if (lines[i].body.rfind("log error ", 0) == 0) {
            std::string text = "  " + Transcript::format(lines[i]) + "\n";
            if (report.find(text) == std::string::npos)
                errors.push_back(std::move(text));
        }
    if (errors.empty())
        return {};
    const std::size_t shown = 12;
    std::string out = "the engine's errors since the last match:\n";
    if (errors.size() > shown)
        out += "  ... " + std::to_string(errors.size() - shown) + " earlier errors\n";
    for (std::size_t k = errors.size() > shown ? errors.size() - shown : 0; k < errors.size(); ++k)
        out += errors[k];
    return out;
}

Result<void> ScenarioRunner::expectNone(const std::string& text) {
    const auto& lines = engine_.transcript().lines();
    for (std::size_t i = heldCursor(); i < lines.size(); ++i)
        if (lines[i].body.find(text) != std::string::npos)
            return scenarioFailure("expected no transcript line containing \"" + text +
                                   "\", found: " + Transcript::format(lines[i]));
    return {};
}

int ScenarioRunner::runFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        out_ << file.string() << ": cannot read the scenario file\n";
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return runText(file.string(), text.str(), file.parent_path());
}

int ScenarioRunner::runText(const std::string& name, const std::string& text,
                            const std::filesystem::path& baseDir) {
    baseDir_ = baseDir;
    runData_.reset();
    try {
        runData_ = std::make_unique<TemporaryFolder>("aula-scenario");
    } catch (const ServiceFailure& e) {
        out_ << name << ": " << e.what() << "\n";
        return 2;
    }
    engine_.service<Files>().setPersistentDataPath(runData_->path().string());
    const std::vector<std::string> lines = scenarioLines(text);
    int number = 0;
    // A failure's report goes on with the engine's errors since the last match (unless the
    // report already shows them), since a run with --quiet shows no log.
    auto report = [this](const std::string& what) {
        out_ << what << "\n" << errorLinesSinceCursor(what);
    };
    for (const std::string& line : lines) {
        ++number;
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::size_t end = line.find_first_of(" \t", start);
        const std::string commandName =
            line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const Command* command = find(commandName);
        if (!command) {
            std::string known;
            for (const CommandUsage& c : commandUsages())
                known += (known.empty() ? "" : ", ") + c.name;
            report(name + ":" + std::to_string(number) + ": unknown command \"" + commandName +
                   "\"; the commands are " + known);
            return 1;
        }
        Args args;
        args.usage = command->usage;
        std::size_t restStart = std::string::npos;
        if (end != std::string::npos) {
            restStart = line.find_first_not_of(" \t", end);
            if (restStart != std::string::npos)
                args.rest = line.substr(restStart);
        }
        // The word count is checked here, from the command's row, so no action counts words.
        Result<void> done =
            readWords(*command, restStart == std::string::npos ? 1 : restStart + 1, args);
        if (done)
            done = command->action(*this, args);
        if (!done) {
            report(name + ":" + std::to_string(number) + ": " + commandName + ": " +
                   failureText(done.problems()));
            return 1;
        }
        // The transcript file has lost a line: the run cannot be trusted to have recorded the
        // rest, so it ends here rather than at the end of a long scenario.
        if (const std::string& failed = engine_.transcript().fileError(); !failed.empty()) {
            out_ << name << ":" << number << ": " << failed << "\n";
            return 2;
        }
        forgetSeenLines();
    }
    return 0;
}

} // namespace aula
