#include "app/scenario.h"

#include "app/inspect.h"
#include "app/open_requests.h"
#include "platform/core/failure.h"
#include "platform/services/http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <utility>

namespace aula {

bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error,
                std::size_t column) {
    words.clear();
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
            if (!closed) {
                error = "the quote opened at column " + std::to_string(open + column) +
                        " is not closed";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return true;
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

// A number of `matchesNear` starting at `at`: its value and where it ends.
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

bool parseInt(const std::string& s, std::int64_t& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && end == s.data() + s.size();
}

bool parseFloat(const std::string& s, double& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && end == s.data() + s.size();
}

bool parseArgument(ArgKind kind, const std::string& word, Value& out, std::string& error) {
    switch (kind) {
    case ArgKind::None:
        out = Value();
        return true;
    case ArgKind::Text:
        out = Value(word);
        return true;
    case ArgKind::Bool:
        if (word != "true" && word != "false") {
            error = "expected true or false, found \"" + word + "\"";
            return false;
        }
        out = Value(word == "true");
        return true;
    case ArgKind::Int: {
        std::int64_t v = 0;
        if (!parseInt(word, v) || v < INT32_MIN || v > INT32_MAX) {
            error = "expected a 32-bit integer, found \"" + word + "\"";
            return false;
        }
        out = Value(static_cast<std::int32_t>(v));
        return true;
    }
    case ArgKind::Float: {
        float v = 0.0f;
        auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (ec != std::errc{} || end != word.data() + word.size()) {
            error = "expected a number, found \"" + word + "\"";
            return false;
        }
        out = Value(v);
        return true;
    }
    }
    return false;
}

// The text argument of expect-like commands: one quoted word as it is, or the rest of the line.
std::string textOf(const ScenarioRunner::Args& args) {
    if (!args.rest.empty() && args.rest.front() == '"' && args.words.size() == 1)
        return args.words[0];
    return args.rest;
}

} // namespace

ScenarioRunner::ScenarioRunner(Runtime& runtime, std::ostream& out)
    : runtime_(runtime), engine_(*runtime.engine), host_(*runtime.engine), out_(out) {
    engine_.transcript().setRecording(true);
    addCoreCommands();
    addFileCommands();
    addUiCommands();
    addSliderCommands();
    addTrackingCommands();
    addRegistrationCommands();
    addScreenshotCommands();
    addModelCommands();
    addDecorCommands();
    addKeyCommands();
    addCameraCommands();
    addObjectCommands();
    addRequestCommands();
}

void ScenarioRunner::addCommand(std::string name, std::string usage, Command command) {
    commands_[std::move(name)] = Entry{std::move(usage), std::move(command)};
}

void ScenarioRunner::addTextCommand(std::string name, std::string usage,
                                    std::function<bool(const std::string&, std::string&)> run) {
    Command command = [usage, run = std::move(run)](const Args& a, std::string& error) {
        const std::string text = textOf(a);
        if (text.empty()) {
            error = "usage: " + usage;
            return false;
        }
        return run(text, error);
    };
    commands_[std::move(name)] = Entry{std::move(usage), std::move(command), true};
}

SceneObject* ScenarioRunner::object(const std::string& word, std::string& error, bool anyActivity) {
    // NAME#N: the digits after the last '#' number the objects of that name.
    std::string name = word;
    std::int64_t nth = 1;
    if (const std::size_t hash = word.rfind('#');
        hash != std::string::npos && hash > 0 && hash + 1 < word.size() &&
        word.find_first_not_of("0123456789", hash + 1) == std::string::npos) {
        name = word.substr(0, hash);
        if (!parseInt(word.substr(hash + 1), nth))
            nth = INT64_MAX;
    }
    const char* which = anyActivity ? "" : "active ";
    std::vector<SceneObject*> found;
    for (SceneObject* o : engine_.activeScene().objects())
        if (o->name() == name && !o->destroyRequested() && (anyActivity || o->activeInHierarchy()))
            found.push_back(o);
    const std::string scene = engine_.scenes().activeSceneName();
    if (found.empty()) {
        error =
            std::string("no ") + which + "object named \"" + name + "\" in scene \"" + scene + "\"";
        return nullptr;
    }
    if (nth < 1 || nth > static_cast<std::int64_t>(found.size())) {
        error = "\"" + word + "\": " + (nth < 1 ? "objects are numbered from 1; " : "") +
                "scene \"" + scene + "\" has " + std::to_string(found.size()) + " " + which +
                (found.size() == 1 ? "object" : "objects") + " named \"" + name + "\"";
        return nullptr;
    }
    return found[static_cast<std::size_t>(nth - 1)];
}

void ScenarioRunner::addCoreCommands() {
    auto count = [](const Args& a, std::size_t min, std::size_t max, const std::string& usage,
                    std::string& error) {
        if (a.words.size() < min || a.words.size() > max) {
            error = "usage: " + usage;
            return false;
        }
        return true;
    };

    addCommand("open", "open SCENE", [this, count](const Args& a, std::string& error) {
        if (!count(a, 1, 1, "open SCENE", error))
            return false;
        if (!engine_.scenes().build().contains(a.words[0])) {
            error = "no scene named \"" + a.words[0] + "\" in the build";
            return false;
        }
        engine_.scenes().loadScene(a.words[0]);
        if (!engine_.switchSceneNow()) {
            error = "scene \"" + a.words[0] + "\" could not be loaded (see the error log)";
            return false;
        }
        return true;
    });
    addCommand("open-file", "open-file PATH", [this, count](const Args& a, std::string& error) {
        if (!count(a, 1, 1, "open-file PATH", error))
            return false;
        std::filesystem::path p = a.words[0];
        if (p.is_relative())
            p = baseDir_ / p;
        engine_.scenes().loadSceneFile(p);
        if (!engine_.switchSceneNow()) {
            error = "scene file \"" + p.string() + "\" could not be loaded (see the error log)";
            return false;
        }
        return true;
    });
    addCommand("load", "load SCENE", [this, count](const Args& a, std::string& error) {
        if (!count(a, 1, 1, "load SCENE", error))
            return false;
        engine_.scenes().loadScene(a.words[0]);
        return true;
    });
    addCommand("screen", "screen WIDTH HEIGHT", [this, count](const Args& a, std::string& error) {
        std::int64_t w = 0, h = 0;
        if (!count(a, 2, 2, "screen WIDTH HEIGHT", error))
            return false;
        if (!parseInt(a.words[0], w) || !parseInt(a.words[1], h) || w <= 0 || h <= 0 || w > 65535 ||
            h > 65535) {
            error = "expected two whole numbers from 1 to 65535";
            return false;
        }
        engine_.screen() = Screen{static_cast<int>(w), static_cast<int>(h)};
        engine_.transcript().record("screen", a.words[0] + " " + a.words[1]);
        return true;
    });
    addCommand("frame-time", "frame-time SECONDS",
               [this, count](const Args& a, std::string& error) {
                   double s = 0;
                   if (!count(a, 1, 1, "frame-time SECONDS", error))
                       return false;
                   if (!parseFloat(a.words[0], s) || !(s > 0.0) || s > 60.0) {
                       error = "expected a number of seconds above 0 and at most 60";
                       return false;
                   }
                   host_.setFrameTime(s);
                   return true;
               });
    addCommand("frames", "frames COUNT", [this, count](const Args& a, std::string& error) {
        std::int64_t n = 0;
        if (!count(a, 1, 1, "frames COUNT", error))
            return false;
        if (!parseInt(a.words[0], n) || n < 0 || n > 10'000'000) {
            error = "expected a whole number of frames from 0 to 10000000";
            return false;
        }
        host_.frames(static_cast<std::uint64_t>(n));
        return true;
    });
    addCommand("seconds", "seconds SECONDS", [this, count](const Args& a, std::string& error) {
        double s = 0;
        if (!count(a, 1, 1, "seconds SECONDS", error))
            return false;
        if (!parseFloat(a.words[0], s) || !(s >= 0.0) || s > 86400.0) {
            error = "expected a number of seconds from 0 to 86400";
            return false;
        }
        host_.seconds(s);
        return true;
    });
    addCommand("time-scale", "time-scale SCALE", [this, count](const Args& a, std::string& error) {
        double s = 0;
        if (!count(a, 1, 1, "time-scale SCALE", error))
            return false;
        if (!parseFloat(a.words[0], s) || !(s >= 0.0) || s > 100.0) {
            error = "expected a time scale from 0 to 100";
            return false;
        }
        engine_.setTimeScale(static_cast<float>(s));
        return true;
    });
    addCommand("seed", "seed NUMBER", [this, count](const Args& a, std::string& error) {
        std::int64_t n = 0;
        if (!count(a, 1, 1, "seed NUMBER", error))
            return false;
        if (!parseInt(a.words[0], n) || n < 0 || n > UINT32_MAX) {
            error = "expected a whole number from 0 to 4294967295";
            return false;
        }
        engine_.random().seed(static_cast<std::uint32_t>(n));
        return true;
    });
    auto findOperation = [this](const Args& a, Component*& target, const OperationInfo*& op,
                                std::string& error) {
        SceneObject* o = object(a.words[0], error);
        if (!o)
            return false;
        const TypeInfo* type = engine_.types().find(a.words[1]);
        if (!type) {
            error = "no component type named \"" + a.words[1] + "\"";
            return false;
        }
        target = o->getComponent(*type);
        if (!target) {
            error = "object \"" + a.words[0] + "\" has no " + a.words[1] + " component";
            return false;
        }
        op = type->findOperation(a.words[2]);
        return true;
    };
    addCommand("call", "call OBJECT TYPE OPERATION [ARGUMENT]",
               [this, count, findOperation](const Args& a, std::string& error) {
                   if (!count(a, 3, 4, "call OBJECT TYPE OPERATION [ARGUMENT]", error))
                       return false;
                   Component* target = nullptr;
                   const OperationInfo* op = nullptr;
                   if (!findOperation(a, target, op, error))
                       return false;
                   if (!op) {
                       // As for a delayed call: an error line naming the type and the operation.
                       engine_.log().error(target->type().name + ".call: no operation named \"" +
                                           a.words[2] + "\" on " + target->type().name);
                       return true;
                   }
                   Value arg;
                   if (op->argument != ArgKind::None) {
                       if (a.words.size() != 4) {
                           error = op->name + " takes a " + std::string(argKindName(op->argument)) +
                                   " argument";
                           return false;
                       }
                       if (!parseArgument(op->argument, a.words[3], arg, error))
                           return false;
                   } else if (a.words.size() == 4) {
                       error = op->name + " takes no argument";
                       return false;
                   }
                   engine_.call(*target, *op, arg);
                   return true;
               });
    addCommand("invoke", "invoke OBJECT TYPE OPERATION SECONDS",
               [this, count](const Args& a, std::string& error) {
                   if (!count(a, 4, 4, "invoke OBJECT TYPE OPERATION SECONDS", error))
                       return false;
                   SceneObject* o = object(a.words[0], error);
                   if (!o)
                       return false;
                   const TypeInfo* type = engine_.types().find(a.words[1]);
                   Component* target = type ? o->getComponent(*type) : nullptr;
                   double s = 0;
                   if (!target) {
                       error = "object \"" + a.words[0] + "\" has no component of type \"" +
                               a.words[1] + "\"";
                       return false;
                   }
                   if (!parseFloat(a.words[3], s) || !(s >= 0.0) || s > 86400.0) {
                       error = "expected a number of seconds from 0 to 86400, found \"" +
                               a.words[3] + "\"";
                       return false;
                   }
                   target->invoke(a.words[2], static_cast<float>(s));
                   return true;
               });
    addTextCommand("expect", "expect TEXT", [this](const std::string& text, std::string& error) {
        return expectLine(text, false, error);
    });
    addTextCommand("expect-contains", "expect-contains TEXT",
                   [this](const std::string& text, std::string& error) {
                       return expectLine(text, true, error);
                   });
    addTextCommand(
        "expect-not", "expect-not TEXT",
        [this](const std::string& text, std::string& error) { return expectNone(text, error); });
    // The rest of the line after TOLERANCE is the text, as for `expect`.
    {
        const std::string usage = "expect-near TOLERANCE TEXT";
        Command near = [this, usage](const Args& a, std::string& error) {
            const std::size_t blank = a.rest.find_first_of(" \t");
            const std::size_t textStart =
                blank == std::string::npos ? blank : a.rest.find_first_not_of(" \t", blank);
            if (textStart == std::string::npos) {
                error = "usage: " + usage;
                return false;
            }
            const std::string word = a.rest.substr(0, blank);
            double tolerance = 0;
            if (!parseFloat(word, tolerance) || !(tolerance >= 0.0) || !std::isfinite(tolerance)) {
                error = "expected a tolerance of 0 or more, found \"" + word + "\"";
                return false;
            }
            Args text;
            text.rest = a.rest.substr(textStart);
            std::string ignored;
            if (!splitWords(text.rest, text.words, ignored))
                text.words.clear();
            return expectNear(tolerance, textOf(text), error);
        };
        commands_["expect-near"] = Entry{usage, std::move(near), true};
    }
    addCommand("expect-scene", "expect-scene NAME",
               [this, count](const Args& a, std::string& error) {
                   if (!count(a, 1, 1, "expect-scene NAME", error))
                       return false;
                   if (engine_.scenes().activeSceneName() != a.words[0]) {
                       error = "expected the active scene \"" + a.words[0] + "\", found \"" +
                               engine_.scenes().activeSceneName() + "\"";
                       return false;
                   }
                   return true;
               });
    addCommand("mark", "mark", [this](const Args&, std::string&) {
        cursor_ = engine_.transcript().recorded();
        return true;
    });
    addCommand("dump", "dump OBJECT", [this, count](const Args& a, std::string& error) {
        if (!count(a, 1, 1, "dump OBJECT", error))
            return false;
        SceneObject* o = object(a.words[0], error);
        if (!o)
            return false;
        const std::string text = dumpObject(*o);
        engine_.transcript().record("dump", text);
        out_ << text << '\n';
        return true;
    });
}

std::size_t ScenarioRunner::heldCursor() const {
    const Transcript& t = engine_.transcript();
    return std::min(cursor_ - std::min(cursor_, t.forgotten()), t.lines().size());
}

std::size_t ScenarioRunner::oldestOpenRequest() const {
    const auto& lines = engine_.transcript().lines();
    // Every request gets its "http done" line when it ends, so with none in flight no line is
    // needed by `wait-requests`; the common case costs nothing.
    if (engine_.http().inFlight() == 0)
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

bool ScenarioRunner::expectLine(const std::string& text, bool contains, std::string& error) {
    const auto& lines = engine_.transcript().lines();
    for (std::size_t i = heldCursor(); i < lines.size(); ++i) {
        const std::string& body = lines[i].body;
        if (contains ? body.find(text) != std::string::npos : body == text) {
            cursor_ = engine_.transcript().forgotten() + i + 1;
            return true;
        }
    }
    error = std::string("expected a transcript line ") + (contains ? "containing " : "") + "\"" +
            text + "\"; the lines since the last match are:\n" + recentLines();
    return false;
}

bool ScenarioRunner::expectNear(double tolerance, const std::string& text, std::string& error) {
    const auto& lines = engine_.transcript().lines();
    for (std::size_t i = heldCursor(); i < lines.size(); ++i)
        if (matchesNear(lines[i].body, text, tolerance)) {
            cursor_ = engine_.transcript().forgotten() + i + 1;
            return true;
        }
    std::ostringstream tol;
    tol << tolerance;
    error = "expected a transcript line \"" + text + "\" (numbers within " + tol.str() +
            "); the lines since the last match are:\n" + recentLines();
    return false;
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

bool ScenarioRunner::expectNone(const std::string& text, std::string& error) {
    const auto& lines = engine_.transcript().lines();
    for (std::size_t i = heldCursor(); i < lines.size(); ++i)
        if (lines[i].body.find(text) != std::string::npos) {
            error = "expected no transcript line containing \"" + text +
                    "\", found: " + Transcript::format(lines[i]);
            return false;
        }
    return true;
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
    engine_.files().setPersistentDataPath(runData_->path().string());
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
        const std::string command =
            line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Args args;
        std::size_t restStart = std::string::npos;
        if (end != std::string::npos) {
            restStart = line.find_first_not_of(" \t", end);
            if (restStart != std::string::npos)
                args.rest = line.substr(restStart);
        }
        std::string error;
        auto it = commands_.find(command);
        if (it == commands_.end()) {
            std::string known;
            for (const auto& [n, e] : commands_)
                known += (known.empty() ? "" : ", ") + n;
            report(name + ":" + std::to_string(number) + ": unknown command \"" + command +
                   "\"; the commands are " + known);
            return 1;
        }
        // Text commands take the rest of the line as written, so a lone quote in it is no error.
        const bool split = splitWords(args.rest, args.words, error,
                                      restStart == std::string::npos ? 1 : restStart + 1);
        if (!split && it->second.takesText) {
            args.words.clear();
            error.clear();
        }
        if ((!split && !it->second.takesText) || !it->second.run(args, error)) {
            report(name + ":" + std::to_string(number) + ": " + command + ": " + error);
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
