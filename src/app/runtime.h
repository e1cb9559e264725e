// Everything one run of the app needs, made in the right order: the type registry with every
// component type, the asset kinds, the scene reader and the engine.
#pragma once

#include "backends/headless/headless_host.h"
#include "platform/engine.h"

#include <filesystem>
#include <memory>

namespace aula {

struct RuntimeOptions {
    std::filesystem::path assetRoot = "assets";
    AsyncPolicy asyncPolicy = AsyncPolicy::AtNextTick;
    bool echoLog = true;
    // The persistent-data folder. Empty: a fresh temporary folder that the runtime removes when it
    // goes, so that tests and scenarios never touch a learner's real data. The app passes the
    // user's folder (`userDataFolder`).
    std::filesystem::path persistentData;
};

// A fresh, empty folder under the system's temporary folder, removed with everything in it when
// this goes. Making it throws ServiceFailure with the reason when the system refuses.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    // For tests: registers extra component types before the engine is made.
    Runtime(RuntimeOptions options, void (*extraTypes)(TypeRegistry&));
    ~Runtime();

    TypeRegistry types;
    AssetKinds kinds;
    std::unique_ptr<SceneReader> reader;
    std::unique_ptr<Engine> engine;

    // Reads the build list into the scene manager. Returns the problems, if any.
    Result<BuildList> loadBuild();

private:
    std::unique_ptr<TemporaryFolder> scratchData_; // when no persistent-data folder was given
};

// The user's persistent-data folder for the app: `$XDG_DATA_HOME/aula/` when that variable holds an
// absolute path, else `$HOME/.local/share/aula/` (the values are passed in, null when unset). It is
// made when missing; the problem says why there is none.
Result<std::filesystem::path> userDataFolder(const char* xdgDataHome, const char* home);

// Every component type of the app and of the engine layer, in the order `--describe-types` lists
// them.
void registerTypes(TypeRegistry& types);

// Runs the app on the headless host: frames of the host's frame time until `seconds` of real time
// have passed (the last frame shortened to land on the total) or the app has asked to quit.
void runHeadless(Engine& engine, HeadlessHost& host, double seconds);

} // namespace aula
