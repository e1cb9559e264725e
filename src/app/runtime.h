// Everything one run of the app needs, made in the right order: the type registry with every
// component type, the asset kinds, the scene reader and the engine.
#pragma once

#include "backends/headless/headless_host.h"
#include "platform/core/engine.h"
#include "platform/scene/build_list.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/camera_feed.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

namespace aula {

namespace vision {
struct TargetDatabase;
}

// Where camera pictures come from and what the tracker looks for in them (`--camera`, `--targets`,
// `--calibration`).
struct CameraOptions {
    // "virtual", "/dev/videoN", "N" or a video file; empty: the run's default (the app on the
    // desktop: /dev/video0 when it opens, else the virtual camera).
    std::string camera;
    // The compiled targets' folder; empty: the one the build compiles the cards into.
    std::filesystem::path targets;
    // A calibration file of the real camera; empty: an uncalibrated 60-degree field of view.
    std::filesystem::path calibration;
};

struct RuntimeOptions {
    std::filesystem::path assetRoot = "assets";
    AsyncPolicy asyncPolicy = AsyncPolicy::AtNextTick;
    bool echoLog = true;
    // The persistent-data folder. Empty: a fresh temporary folder that the runtime removes when it
    // goes, so that tests and scenarios never touch a learner's real data. The app passes the
    // user's folder (`userDataFolder`).
    std::filesystem::path persistentData;
    CameraOptions camera;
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
    CameraOptions camera;

    // Reads the build list into the scene manager. Returns the problems, if any.
    Result<BuildList> loadBuild();

private:
    std::unique_ptr<TemporaryFolder> scratchData_; // when no persistent-data folder was given
};

// The user's persistent-data folder for the app: `$XDG_DATA_HOME/aula/` when that variable holds an
// absolute path, else `$HOME/.local/share/aula/` (the values are passed in, null when unset). It is
// made when missing; the problem says why there is none.
Result<std::filesystem::path> userDataFolder(const char* xdgDataHome, const char* home);

// How a camera feed runs: on worker threads (the app on the desktop), or stepped by the engine's
// clock in its input step (headless and scenario runs, which must repeat exactly).
enum class CameraRun { Threaded, Stepped };

// The camera feed the options ask for, with the tracker over the target folder's cards. A target
// file that cannot be read is an error line at the first input step, and the others still work; a
// camera that cannot be opened is one error line and a new try every 2 s. A failure only when the
// options themselves are wrong (an unreadable calibration file, a camera word that names no
// source). `notes` gets what was chosen when the options left it open.
Result<std::unique_ptr<CameraFeed>> makeCameraFeed(const CameraOptions& options, CameraRun run,
                                                   std::ostream* notes = nullptr);
// The folder `options` names, or the build's own.
std::filesystem::path targetFolder(const CameraOptions& options);
// The compiled targets of that folder; a build that names none is one problem saying to pass
// --targets.
vision::TargetDatabase loadTargets(const CameraOptions& options);

// Attaches a camera feed to the engine's tracking service for as long as it lives, so that the
// service never holds a feed that is gone, whichever way the run ends.
class CameraAttachment {
public:
    CameraAttachment(Engine& engine, CameraFeed& feed);
    ~CameraAttachment();
    CameraAttachment(const CameraAttachment&) = delete;
    CameraAttachment& operator=(const CameraAttachment&) = delete;

private:
    Engine& engine_;
    CameraFeed& feed_;
};

// Adds the scene manager, the GUI and every service of the engine layer to `engine`.
void addEngineParts(Engine& engine, const AssetKinds& kinds, const RuntimeOptions& options);

// Every component type of the app and of the engine layer, in the order `--describe-types` lists
// them.
void registerTypes(TypeRegistry& types);

// Runs the app on the headless host: frames of the host's frame time until `seconds` of real time
// have passed (the last frame shortened to land on the total), the app has asked to quit, or the
// transcript file could not be written.
void runHeadless(Engine& engine, HeadlessHost& host, double seconds);

} // namespace aula
