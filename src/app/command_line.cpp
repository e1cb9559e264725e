/*
 * Turns the argument words into checked options, a request for help or version, or an error
 * message, and works out which folders the binary can take its data from. Parsing goes through a
 * fixed order of steps: a scan of the raw words for missing or repeated values, CLI11's parse into
 * text, then the checks of single values and of options against each other. The option table is
 * built afresh for each parse and each help text, so nothing is kept between calls. Data folders
 * are found separately: the binary's own location gives an ordered list of candidates, and the
 * first one that passes a test on disk is taken.
 */
#include "app/command_line.h"

#include "app/build_info.h"
#include "backends/vision/camera_sources.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

namespace aula {

namespace {

// Written by hand and appended to the help as it stands, so a change to `kUsageExitCode` or to
// what a code means has to be made here too.
const char* const kExitCodes = R"(Exit codes:
  0  the app ran and quit, every scenario check held, --check-scenes found no problem, or
     --describe-types, --help or --version printed
  1  a scenario command or check failed (or named an unknown command), --check-scenes found
     problems, or the build list cannot be read or names a scene file that is missing
  2  the command line is wrong (an unknown option, a missing or bad value, an extra argument),
     no assets were found, the scenario file cannot be read, a folder the run needs (the
     persistent data, a scenario's scratch data, the screenshots) cannot be made, the window or
     the camera cannot be set up, or the transcript cannot be opened or written
)";

// The option table, shared by parsing and `--help` so that the two never disagree. Each value is
// read as text and checked afterwards, so that every message is this app's own.
struct Table {
    CLI::App app{"aula: an augmented-reality teaching app (Spanish interface).", "aula"};
    // CLI11 keeps references to these members and writes through them while parsing, so a Table
    // has to stay where it was built until the parse is over.
    AppOptions o;
    std::string seconds;
    std::string size;
    bool help = false;
    bool scenarioHelp = false;
    bool version = false;

    Table() {
        // Without a name this removes CLI11's built-in help flag. The built-in one reports help by
        // throwing a kind of ParseError, which `parseCommandLine` would turn into a usage error;
        // the plain flag added below only sets a bool.
        app.set_help_flag();
        // Unknown words are collected rather than thrown as an error, so `--help` still works
        // beside them and `parseCommandLine` can word the message itself.
        app.allow_extras();
        auto format = std::make_shared<CLI::Formatter>();
        // The same width as the 24 columns `helpText` pads command names to, so that both tables
        // line up.
        format->column_width(24);
        format->label("OPTIONS", "options");
        format->label("Usage", "usage");
        app.formatter(format);
        // Registers an option that takes a value and notes its type word under the same name.
        // `describeFault` knows only the names in that map: an option added past this helper would
        // get no check for a missing, empty or repeated value there.
        auto value = [this](const char* name, std::string& out, const char* type,
                            const char* what) {
            app.add_option(name, out, what)->type_name(type);
            valueTypes[name] = type;
        };
        value("--assets", o.assets, "DIR",
              "the asset folder (build list, scenes, templates); default: the source tree's\n"
              "assets/ for a built binary, else share/aula beside the installed one");
        app.add_flag("--check-scenes", o.checkScenes,
                     "read every scene of the build and every template, list all problems");
        app.add_flag("--describe-types", o.describeTypes,
                     "print every component type with its fields and operations, as JSON");
        value("--scenario", o.scenario, "FILE",
              "run a scenario (see the scenario commands below), on the headless backend\n"
              "unless --backend says otherwise");
        value("--backend", o.backend, "NAME",
              "headless or desktop; default: desktop for the app, headless for scenarios");
        value("--size", size, "WxH",
              "the desktop window's size in pixels, portrait or landscape (default 800x480)");
        value("--screenshots", o.screenshots, "DIR",
              "with --scenario and --backend desktop: write each `screenshot NAME` as\n"
              "DIR/NAME.png, then DIR/contact-sheet.png of them all");
        value("--transcript", o.transcript, "OUT",
              "with --scenario or a headless run: also write the transcript to OUT; a\n"
              "line that cannot be written ends the run with exit code 2");
        // The default of 5 is repeated from the initial value of `AppOptions::seconds`; the two
        // have to change together.
        value("--seconds", seconds, "N",
              "the app on the headless backend: run the first scene for N virtual seconds\n"
              "(default 5) or until the app quits; on the desktop backend: quit after N\n"
              "real seconds (default: when the learner quits). Its data folder is\n"
              "$XDG_DATA_HOME/aula or ~/.local/share/aula");
        app.add_flag("--report-first-frame", o.reportFirstFrame,
                     "the app on the desktop backend: print \"first frame presented\" when it "
                     "shows");
        value("--registration-host", o.registrationHost, "HOST",
              "where the registration form posts: a host name or address with an\n"
              "optional :PORT; default: registro.invalid, a placeholder that sends nothing");
        value("--ca-file", o.caFile, "FILE",
              "trust the certificate authorities in this PEM file for HTTPS instead of\n"
              "the system's store");
        value("--camera", o.camera, "SOURCE",
              "the app's camera: virtual (printed cards on a desk, shown from the\n"
              "window), /dev/videoN or N (a V4L2 camera), or a video file (played in a\n"
              "loop); default: /dev/video0 when it opens, else virtual. Scenarios always\n"
              "use the virtual camera of their camera-... commands");
        value("--targets", o.targets, "DIR",
              "the compiled targets the tracker looks for; default: the build's own for a\n"
              "built binary, else share/aula/targets beside the installed one");
        value("--calibration", o.calibration, "FILE",
              "the real camera's calibration (OpenCV's YAML or JSON); default: an\n"
              "uncalibrated 60-degree field of view");
        app.add_flag("--quiet", o.quiet, "do not echo log lines to stderr");
        app.add_flag("-h,--help", help, "this text");
        app.add_flag("--scenario-help", scenarioHelp,
                     "every scenario command with what it does, grouped as docs/scenarios.md "
                     "groups them");
        app.add_flag("--version", version, "print the version and the source revision");
    }

    // Each option that takes a value, with the word for its value in `--help`.
    std::map<std::string, std::string> valueTypes;
};

std::string inQuotes(const std::string& s) {
    return "\"" + s + "\"";
}

// Whether CLI11 takes the word for an option rather than a value: "--" and anything after it, or a
// dash and a letter; a negative number ("-5") is a value.
bool looksLikeOption(const std::string& word) {
    if (word.rfind("--", 0) == 0)
        return true;
    // A lone "-" counts as a value, and so does "-.5", because a point may start a number. The
    // cast is needed because isdigit is undefined for a negative char, which a byte of a non-ASCII
    // argument can be.
    return word.size() > 1 && word[0] == '-' &&
           !std::isdigit(static_cast<unsigned char>(word[1])) && word[1] != '.';
}

// A value missing or an option given twice, said in the app's words; empty when there is none.
std::string describeFault(const Table& t, int argc, const char* const* argv) {
    // Counts by bare option name, so `--size 800x480 --size=640x480` is found as a repeat although
    // the two are written differently.
    std::map<std::string, int> seen;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--")
            return "aula: unexpected argument \"--\"; aula takes only options (see aula --help)";
        // Only the first "=" separates name and value: `--scenario=a=b.txt` gives the name
        // `--scenario` and the value `a=b.txt`.
        const bool joined = word.find('=') != std::string::npos && word.rfind("--", 0) == 0;
        const std::string name = joined ? word.substr(0, word.find('=')) : word;
        const auto type = t.valueTypes.find(name);
        // Flags and unknown words are passed over here; CLI11 sorts them out in the parse that
        // follows.
        if (type == t.valueTypes.end())
            continue;
        if (++seen[name] > 1)
            return "aula: " + name + " is given more than once; give it once";
        const std::string needs = "aula: " + name + " needs a value (" + type->second + ")";
        if (joined) {
            const std::string value = word.substr(word.find('=') + 1);
            if (value.empty())
                return needs + ", not an empty one";
            // Narrower than the test for a separate word below: after "=" a value with a single
            // dash, such as `-x`, is let through, as it cannot be mistaken for the next option.
            if (value.rfind("--", 0) == 0)
                return needs + ", not the option " + inQuotes(value);
            continue;
        }
        if (i + 1 >= argc)
            return needs;
        if (looksLikeOption(argv[i + 1]))
            return needs + ", not the option " + inQuotes(argv[i + 1]);
        if (argv[i + 1][0] == '\0')
            return needs + ", not an empty one";
        // Steps over the value, so that the next round starts at the word after it.
        ++i;
    }
    return {};
}

bool isFile(const std::string& path) {
    // The overload with an error code returns false where the other would throw, so a path that
    // cannot be looked at counts as no file.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// The checks each value needs, and those between options; empty when all hold.
std::string checkValues(Table& t, const std::vector<std::string>& given) {
    AppOptions& o = t.o;
    // Asks whether the option was on the command line, which the value cannot tell:
    // `registrationHost`, for one, starts out with a default that needs no check.
    auto has = [&given](const char* name) {
        for (const std::string& g : given)
            if (g == name)
                return true;
        return false;
    };
    if (has("--seconds")) {
        char* end = nullptr;
        o.seconds = std::strtod(t.seconds.c_str(), &end);
        // Each part stops a different input: no number at all ("abc"), text left after it ("5s"),
        // a negative number or NaN, and anything above a day, infinity included. NaN fails every
        // comparison, hence `!(x >= 0)` rather than `x < 0`.
        if (end == t.seconds.c_str() || *end || !(o.seconds >= 0.0) || o.seconds > 86400.0)
            return "aula: --seconds takes a number from 0 to 86400, not " + inQuotes(t.seconds);
        // Lets a caller tell `--seconds 5` from the default, which is also 5.
        o.secondsGiven = true;
    }
    if (has("--backend") && o.backend != "headless" && o.backend != "desktop")
        return "aula: --backend is headless or desktop, not " + inQuotes(o.backend);
    if (has("--size")) {
        const Result<WindowSize> size = parseWindowSize(t.size);
        if (!size)
            return "aula: --size: " + size.message();
        o.size = size.value();
    }
    if (has("--registration-host"))
        if (const Result<void> host = checkHost(o.registrationHost); !host)
            return "aula: --registration-host: " + host.message();
    if (has("--ca-file") && !isFile(o.caFile))
        return "aula: --ca-file: " + inQuotes(o.caFile) + " is not a readable file";
    // Only whether the text names a usable choice matters here; the choice is dropped and the
    // options keep the text.
    if (has("--camera"))
        if (const Result<vision::SourceChoice> choice = vision::chooseSource(o.camera); !choice)
            return "aula: --camera: " + choice.message();
    if (has("--targets") && !isFolder(o.targets))
        return "aula: --targets: " + inQuotes(o.targets) + " is not a folder";
    if (has("--calibration") && !isFile(o.calibration))
        return "aula: --calibration: " + inQuotes(o.calibration) + " is not a readable file";

    // Has to come before the `--screenshots` check, which reads the final backend. With
    // `--scenario` and `--screenshots` but no `--backend`, the backend becomes headless here and
    // that check then refuses the line.
    if (o.backend.empty())
        o.backend = o.scenario.empty() ? "desktop" : "headless";
    // A test for empty is enough to see whether these were given, since `describeFault` has
    // already refused empty values. When both are present the message names `--camera`.
    if (!o.scenario.empty() && (!o.camera.empty() || !o.calibration.empty()))
        return std::string("aula: ") + (o.camera.empty() ? "--calibration" : "--camera") +
               " is for the app; a scenario's camera is the virtual one of its camera-... "
               "commands";
    if (!o.screenshots.empty() && (o.scenario.empty() || o.backend != "desktop"))
        return "aula: --screenshots needs --scenario and --backend desktop";
    return {};
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine out;
    Table t;
    // Values missing or taken from the next option, and options given twice, are found first, in
    // the order of the arguments, so that the message names the first fault as the person wrote it.
    out.error = describeFault(t, argc, argv);
    // This comes before the help flags are looked at, so `--size --help` is reported as a missing
    // value and prints no help.
    if (!out.error.empty()) {
        out.request = CommandLine::Request::UsageError;
        out.exitCode = kUsageExitCode;
        return out;
    }
    try {
        t.app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        out.request = CommandLine::Request::UsageError;
        out.exitCode = kUsageExitCode;
        out.error = std::string("aula: ") + e.what() + " (see aula --help)";
        return out;
    }
    // Help and version win over everything else on the line, as people expect of them.
    if (t.help || t.scenarioHelp) {
        // Decided before unknown words and values are checked, so `--help --bogus` and `--help
        // --size abc` both give the help. With both help flags set, the options' help is chosen.
        out.request = CommandLine::Request::Help;
        out.scenarioHelp = t.scenarioHelp && !t.help;
        return out;
    }
    if (t.version) {
        out.request = CommandLine::Request::Version;
        return out;
    }
    // CLI11 leaves unknown words to the app; the first one is named.
    const std::vector<std::string> extras = t.app.remaining();
    if (!extras.empty()) {
        out.request = CommandLine::Request::UsageError;
        out.exitCode = kUsageExitCode;
        const std::string& word = extras.front();
        // A lone "-" is called an argument, not an option; any longer word that starts with a dash
        // is called an option.
        out.error = word.rfind("-", 0) == 0 && word.size() > 1
                        ? "aula: unknown option " + inQuotes(word) + " (see aula --help)"
                        : "aula: unexpected argument " + inQuotes(word) +
                              "; aula takes only options (see aula --help)";
        return out;
    }
    std::vector<std::string> given;
    // Collects the names of the options that were present, in the dashed form `checkValues`
    // compares with.
    for (const CLI::Option* opt : t.app.get_options())
        if (opt->count() > 0)
            given.push_back(opt->get_name());
    out.error = checkValues(t, given);
    if (!out.error.empty()) {
        out.request = CommandLine::Request::UsageError;
        out.exitCode = kUsageExitCode;
        return out;
    }
    // The only path that fills in `options`; each earlier return leaves them at their defaults, so
    // they mean something only when the request is Run. The parse is over, so the table's copy can
    // be moved from.
    out.options = std::move(t.o);
    return out;
}

std::string helpText(const std::vector<ScenarioRunner::CommandUsage>& scenarioCommands) {
    Table t;
    std::ostringstream footer;
    footer << "Scenario commands (one a line of a --scenario FILE; see docs/scenarios.md):\n";
    // A table of name and arguments, as the options are, so that the man page made from this text
    // keeps one command to an entry.
    for (const ScenarioRunner::CommandUsage& c : scenarioCommands) {
        std::string arguments = c.usage;
        // Takes the name off the front of the usage, as it has a column of its own: the name `tap`
        // with the usage `tap X Y` leaves `X Y`. A usage that does not start with the name is
        // shown whole.
        if (arguments.rfind(c.name + " ", 0) == 0)
            arguments = arguments.substr(c.name.size() + 1);
        else if (arguments == c.name)
            arguments = "(no arguments)";
        std::string name = "  " + c.name;
        // Pads to 24 columns but keeps at least one space: a 4-letter name takes 6 columns with
        // its indent and gets 18 spaces, while a 22-letter one fills all 24 and gets one more.
        name.resize(std::max<std::size_t>(name.size() + 1, 24), ' ');
        footer << name << arguments << '\n';
    }
    footer << '\n' << kExitCodes;
    // The footer has to be set before `help()`, which puts the whole text together.
    t.app.footer(footer.str());
    return t.app.help();
}

std::string versionText() {
    return std::string("aula ") + build_info::kVersion + " (" + build_info::kGitDescription + ")\n";
}

BinaryLayout BinaryLayout::fromThisBinary(const char* argv0) {
    BinaryLayout layout;
    std::error_code ec;
    // Linux gives the running binary's real path here however it was started. If that fails, the
    // path is worked out from `argv0`, and if that fails too it stays empty, which the functions
    // below take as unknown.
    layout.executable = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec && argv0)
        layout.executable = std::filesystem::weakly_canonical(argv0, ec);
    layout.buildBinFolder = build_info::kBuildBinFolder;
    layout.sourceFolder = build_info::kSourceFolder;
    layout.buildTargetsFolder = build_info::kBuildTargetsFolder;
    return layout;
}

namespace {

bool inBuildTree(const BinaryLayout& layout) {
    if (layout.executable.empty() || layout.buildBinFolder.empty())
        return false;
    std::error_code ec;
    // Compares the folders on disk rather than their spelling, so a link to the bin folder still
    // matches. A folder that no longer exists gives false through the error code instead of an
    // exception.
    return std::filesystem::equivalent(layout.executable.parent_path(), layout.buildBinFolder, ec);
}

std::filesystem::path installedShare(const BinaryLayout& layout) {
    // Goes up two levels from the binary: `/usr/bin/aula` gives `/usr/share/aula`. This works on
    // the text of the path alone, so the folder need not exist.
    return (layout.executable.parent_path().parent_path() / "share" / "aula").lexically_normal();
}

} // namespace

std::vector<DataPlace> assetPlaces(const BinaryLayout& layout) {
    std::vector<DataPlace> places;
    // Pushed first because `findAssets` takes the first match: a binary in its build folder
    // prefers its own source tree to an installed copy. With an unknown executable path neither
    // place is added and the list is empty.
    if (inBuildTree(layout))
        places.push_back({layout.sourceFolder / "assets", "the source tree of this build"});
    if (!layout.executable.empty())
        places.push_back({installedShare(layout), "share/aula beside the installed binary"});
    return places;
}

std::vector<DataPlace> targetPlaces(const BinaryLayout& layout) {
    std::vector<DataPlace> places;
    if (inBuildTree(layout))
        places.push_back({layout.buildTargetsFolder, "the targets this build compiled"});
    if (!layout.executable.empty())
        places.push_back(
            {installedShare(layout) / "targets", "share/aula/targets beside the installed binary"});
    return places;
}

FoundFolder findAssets(const std::vector<DataPlace>& places) {
    FoundFolder found;
    for (const DataPlace& place : places)
        if (isFile((place.folder / "build.json").string())) {
            found.folder = place.folder;
            return found;
        }
    std::ostringstream error;
    error << "aula: no assets found (a folder with build.json); looked in:\n";
    for (const DataPlace& place : places)
        error << "  " << place.folder.string() << " (" << place.why << ")\n";
    if (places.empty())
        error << "  nowhere: the binary's own path is unknown\n";
    error << "aula: pass --assets DIR to name the asset folder";
    found.error = error.str();
    return found;
}

std::filesystem::path findTargets(const std::vector<DataPlace>& places) {
    for (const DataPlace& place : places)
        if (isFolder(place.folder.string()))
            return place.folder;
    return places.empty() ? std::filesystem::path() : places.front().folder;
}

} // namespace aula
