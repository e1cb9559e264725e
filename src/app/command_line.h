// The aula command line: its options, their checks, `--help` and `--version`, and where the app
// finds its assets and compiled targets when the command line does not say.
#pragma once

#include "app/scenario.h"
#include "backends/desktop/window/window.h"
#include "platform/services/http.h"

#include <filesystem>
#include <string>
#include <vector>

namespace aula {

// The exit code of a command line the app cannot run: a wrong or missing option or value, or no
// assets where the app looks for them.
inline constexpr int kUsageExitCode = 2;

struct AppOptions {
    // Empty: found by `findAssets`.
    std::string assets;
    bool checkScenes = false;
    bool describeTypes = false;
    std::string scenario;
    std::string transcript;
    double seconds = 5.0;
    bool secondsGiven = false;
    bool quiet = false;
    // headless or desktop; after parsing never empty (desktop for the app, headless for scenarios).
    std::string backend;
    WindowSize size;
    std::string screenshots;
    bool reportFirstFrame = false;
    std::string registrationHost = HttpSettings{}.registrationHost;
    std::string caFile;
    std::string camera;
    // Empty: found by `findTargets`.
    std::string targets;
    std::string calibration;
};

struct CommandLine {
    enum class Request { Run, Help, Version, UsageError };
    Request request = Request::Run;
    AppOptions options;
    // For Help: the help asked for is the scenario commands' (`--scenario-help`, printed by
    // `scenarioHelpText`) rather than the options'.
    bool scenarioHelp = false;
    // For UsageError: one line starting "aula: " that names the option and what it expects.
    std::string error;
    // What the app exits with when it does not run: 0 for help and version, kUsageExitCode for a
    // usage error.
    int exitCode = 0;
};

// Reads the command line without running anything. Every value is checked as the option needs (a
// number, a size, an existing file or folder, ...); a value never starts with "--", so
// `--size --backend headless` is a missing value rather than a size.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The `--help` text: every option, then every scenario command with its usage, then the exit codes.
std::string helpText(const std::vector<ScenarioRunner::CommandUsage>& scenarioCommands);
// "aula VERSION (GIT-DESCRIPTION)", from the project's version and `git describe` at configure
// time.
std::string versionText();

// Where an installed or built binary sits, and the build it came from; `fromThisBinary` fills it
// in for the running app, tests fill it in by hand.
struct BinaryLayout {
    // The binary's real path, symbolic links followed.
    std::filesystem::path executable;
    // The build this binary was compiled in: its bin folder, source tree and compiled targets.
    std::filesystem::path buildBinFolder;
    std::filesystem::path sourceFolder;
    std::filesystem::path buildTargetsFolder;
    static BinaryLayout fromThisBinary(const char* argv0);
};

// One place a data folder is looked for, and why it is a candidate.
struct DataPlace {
    std::filesystem::path folder;
    std::string why;
};

// The places the assets are looked for, in order: for a binary still in its build's bin folder the
// source tree's assets/, then bin/../share/aula beside the binary (an installed copy).
std::vector<DataPlace> assetPlaces(const BinaryLayout& layout);
// Likewise for the compiled targets: the build's targets/, then bin/../share/aula/targets.
std::vector<DataPlace> targetPlaces(const BinaryLayout& layout);

// The first place holding a build.json, or, when there is none, an error that lists every place
// looked and says that `--assets DIR` names the folder.
struct FoundFolder {
    std::filesystem::path folder; // empty when none was found
    std::string error;
};
FoundFolder findAssets(const std::vector<DataPlace>& places);
// The first place that is a folder; none is no error (the tracker reports the missing targets), and
// the folder is then the first place, so that its problem names where the targets were expected.
std::filesystem::path findTargets(const std::vector<DataPlace>& places);

} // namespace aula
