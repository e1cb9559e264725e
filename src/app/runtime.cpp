/*
 * Assembles what one run needs and takes it down in a fixed order. The Runtime constructor fills
 * the type registry and asset kinds, makes the scene reader and engine from them, and has
 * addEngineParts install the services; loadBuild then gives the scene manager its scenes. For the
 * camera, makeCameraFeed combines calibration, targets and a picture source into a pipeline, and
 * CameraAttachment lends that feed to the tracking service. runHeadless finally drives the engine
 * through its host.
 */
#include "app/runtime.h"

#include "app/back_key.h"
#include "backends/headless/null_devices.h"
#include "backends/vision/camera_pipeline.h"
#include "backends/vision/camera_sources.h"
#include "platform/core/failure.h"
#include "platform/packages/carousel.h"
#include "platform/packages/tween.h"
#include "platform/packages/ui_effects.h"
#include "platform/scene/asset.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/alerts.h"
#include "platform/services/animation.h"
#include "platform/services/application.h"
#include "platform/services/audio.h"
#include "platform/services/device.h"
#include "platform/services/files.h"
#include "platform/services/http.h"
#include "platform/services/keys.h"
#include "platform/services/physics2d.h"
#include "platform/services/pointer.h"
#include "platform/services/render.h"
#include "platform/services/shader.h"
#include "platform/services/tracking.h"
#include "platform/services/video.h"
#include "platform/ui/gui.h"
#include "platform/ui/ui.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <system_error>

namespace aula {

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        throw ServiceFailure("cannot find the system's temporary folder: " + ec.message());
    // mkdtemp picks a name nobody else has and makes the folder in one step, so two runs at once
    // never share one.
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X's, so the buffer must be writable and
    // afterwards holds the real path: /tmp/aula-data-XXXXXX might become /tmp/aula-data-k3Zq9B.
    if (!::mkdtemp(pattern.data()))
        throw ServiceFailure("cannot make a temporary folder in " + base.string() + ": " +
                             std::strerror(errno));
    // Set only on success. After a throw the destructor does not run, so there is nothing to
    // remove.
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    // The error_code form does not throw on a file-system error, which matters in a destructor; a
    // folder that cannot be removed stays behind.
    std::filesystem::remove_all(path_, ec);
}

// Null and empty values both count as unset. With XDG_DATA_HOME=/data the result is /data/aula;
// with the relative value "data" it is ignored and HOME decides.
Result<std::filesystem::path> userDataFolder(const char* xdgDataHome, const char* home) {
    std::filesystem::path folder;
    // Relative values of XDG_DATA_HOME are to be ignored, as the base-directory rules say.
    if (xdgDataHome && *xdgDataHome && std::filesystem::path(xdgDataHome).is_absolute())
        folder = std::filesystem::path(xdgDataHome) / "aula";
    else if (home && *home)
        folder = std::filesystem::path(home) / ".local" / "share" / "aula";
    else
        return Result<std::filesystem::path>::failure(
            "persistent-data folder", "neither XDG_DATA_HOME (an absolute path) nor HOME is set");
    std::error_code ec;
    // The return value is false for a folder that already exists, so only the error code tells a
    // failure.
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return Result<std::filesystem::path>::failure(folder.string(),
                                                      "cannot make the folder: " + ec.message());
    // Catches a path that exists but is no folder, should the call above have reported no error
    // for it.
    if (!std::filesystem::is_directory(folder, ec))
        return Result<std::filesystem::path>::failure(folder.string(),
                                                      "a file is in the way of the folder");
    return folder;
}

Runtime::Runtime(RuntimeOptions options) : Runtime(std::move(options), nullptr) {}

// The engine's parts and services, in the order the tick runs them: the scenes first (their fixed
// handlers come before any body moves), then the UI's input, the packages, the services; backends
// add theirs after. Services go in the reverse order, so the scene manager, which waits for its
// loader, outlives nothing its loader reads.
void addEngineParts(Engine& engine, const AssetKinds& kinds, const RuntimeOptions& options) {
    engine.addService(std::make_unique<AssetStore>(kinds, options.assetRoot));
    // A second reader beside Runtime::reader, made from the same types, kinds and asset root.
    engine.addService(std::make_unique<SceneReader>(engine.types(), kinds, options.assetRoot));
    engine.addService(std::make_unique<SceneManager>(engine)).setAsyncPolicy(options.asyncPolicy);
    engine.addService(std::make_unique<Gui>(engine));
    engine.addService(std::make_unique<Files>(engine.transcript()));
    // The Null hosts and outputs here let the engine run with no window or sound device.
    engine.addService(
        std::make_unique<Application>(engine.transcript(), std::make_unique<NullAppHost>()));
    // The type is spelled out so that the service is added as AudioOutput; deduction would make it
    // NullAudioOutput.
    engine.addService<AudioOutput>(std::make_unique<NullAudioOutput>());
    engine.addService(std::make_unique<UiEventSystem>());
    engine.addService(std::make_unique<Tweens>());
    engine.addService(std::make_unique<UiEffects>());
    engine.addService(std::make_unique<Animators>());
    engine.addService(std::make_unique<Tracking>());
    engine.addService(std::make_unique<Http>(engine.transcript()));
    engine.addService(std::make_unique<Alerts>(engine));
    engine.addService(
        std::make_unique<Device>(engine.transcript(), std::make_unique<NullDeviceHost>()));
    engine.addService(std::make_unique<Physics2D>());
    engine.addService(std::make_unique<Carousels>());
    engine.addService(std::make_unique<PointerInput>());
    engine.addService(std::make_unique<ShaderRegistry>());
    engine.addService(std::make_unique<VideoPlayer>(engine, std::make_unique<NullVideoSound>()));
    engine.addService(std::make_unique<Keys>());
}

// The options come by value because an empty persistentData is filled in below.
Runtime::Runtime(RuntimeOptions options, void (*extraTypes)(TypeRegistry&))
    : camera(options.camera) {
    registerTypes(types);
    if (extraTypes)
        extraTypes(types);
    addCoreAssetKinds(kinds);
    addGuiSkinAssetKind(kinds);
    addAudioAssetKind(kinds);
    addRenderAssetKinds(kinds, options.assetRoot);
    // Every kind added so far is named after itself (Texture2D, GuiSkin, ...).
    for (const auto& [type, kind] : kinds.all())
        types.nameAssetType(type, kind.name);
    // The template kind needs this reader, so it can only be added afterwards. It therefore misses
    // the naming loop above, and ObjectTemplate is named by hand.
    reader = std::make_unique<SceneReader>(types, kinds, options.assetRoot);
    addTemplateAssetKind(kinds, *reader);
    types.nameAssetType(typeid(ObjectTemplate), "ObjectTemplate");
    engine = std::make_unique<Engine>(types, EngineOptions{options.echoLog});
    addEngineParts(*engine, kinds, options);
    addBackKeyRule(*engine);
    if (options.persistentData.empty()) {
        // Throws ServiceFailure when the folder cannot be made, which main reports with exit code
        // 2. The member keeps the folder alive as long as the runtime.
        scratchData_ = std::make_unique<TemporaryFolder>("aula-data");
        options.persistentData = scratchData_->path();
    }
    engine->service<Files>().setPersistentDataPath(options.persistentData.string());
}

// Members are destroyed in reverse order of declaration, so without the explicit reset
// scratchData_, declared last, would delete its folder while the engine still existed.
Runtime::~Runtime() {
    // The engine goes first: its scene's components may still write into the scratch folder.
    engine.reset();
}

// On failure the scene manager is left as it was and the caller gets the problems. main calls this
// before it takes the first scene from the list.
Result<BuildList> Runtime::loadBuild() {
    Result<BuildList> build = readBuildList(reader->assetRoot());
    if (build)
        engine->scenes().setBuild(build.value());
    return build;
}

std::filesystem::path targetFolder(const CameraOptions& options) {
    return options.targets.empty() ? vision::defaultTargetFolder() : options.targets;
}

// A missing folder is not a failure here: the problem travels inside an otherwise empty database,
// and makeCameraFeed passes it on to the pipeline.
vision::TargetDatabase loadTargets(const CameraOptions& options) {
    const std::filesystem::path folder = targetFolder(options);
    if (!folder.empty())
        return vision::loadTargetDatabase(folder);
    vision::TargetDatabase none;
    none.problems.push_back({"the target folder", "this build names none; pass --targets DIR"});
    return none;
}

// Only references are kept, so the engine and the feed must both outlive this object.
CameraAttachment::CameraAttachment(Engine& engine, CameraFeed& feed)
    : engine_(engine), feed_(feed) {
    engine_.service<Tracking>().attachCamera(&feed_);
}

CameraAttachment::~CameraAttachment() {
    // Detaches only its own feed. If A is attached and then B, the end of A finds B in place and
    // leaves it there.
    if (engine_.service<Tracking>().camera() == &feed_)
        engine_.service<Tracking>().attachCamera(nullptr);
}

// Calibration and the camera word are checked before the pipeline is built, so a failure returns
// with no feed made.
Result<std::unique_ptr<CameraFeed>> makeCameraFeed(const CameraOptions& options, CameraRun run,
                                                   std::ostream* notes) {
    vision::PipelineSettings settings;
    settings.mode =
        run == CameraRun::Threaded ? vision::PipelineMode::Threaded : vision::PipelineMode::Stepped;
    if (!options.calibration.empty()) {
        Result<vision::CameraModel> model = vision::readCalibration(options.calibration);
        if (!model)
            return model.problems();
        settings.calibration = model.value();
    }
    const vision::TargetDatabase database = loadTargets(options);

    std::unique_ptr<vision::FrameSource> source;
    std::string word = options.camera;
    if (word.empty()) {
        // The app's default: a real camera when one is there, else the virtual one.
        auto camera = std::make_unique<vision::V4l2Camera>("/dev/video0");
        // The result is true on success and stays in scope in the else branch, where it supplies
        // the reason. On success the source is already open when it is moved.
        if (const Result<void> opened = camera->open()) {
            source = std::move(camera);
        } else {
            // The source stays null, so the block below handles this word as if it had been given
            // as an option.
            word = "virtual";
            if (notes)
                *notes << "aula: no camera at /dev/video0 (" << opened.message()
                       << "); the virtual camera stands in\n";
        }
    }
    if (!source) {
        Result<vision::SourceChoice> choice = vision::chooseSource(word);
        if (!choice)
            return choice.problems();
        switch (choice->kind) {
        case vision::SourceKind::Virtual:
            source = std::make_unique<vision::VirtualCameraSource>(database.targets);
            break;
        // Unlike the default camera above, this one is not opened here, so a device that fails to
        // open does not make this function fail.
        case vision::SourceKind::Camera:
            source = std::make_unique<vision::V4l2Camera>(choice->where);
            break;
        case vision::SourceKind::File:
            source = std::make_unique<vision::VideoFileSource>(choice->where);
            break;
        }
    }
    return std::unique_ptr<CameraFeed>(std::make_unique<vision::CameraPipeline>(
        std::move(source), database.targets, vision::imageTrackerFactory(database.targets),
        settings, database.problems));
}

// The host must have been made for this same engine, since the stop test reads the engine's own
// services and transcript.
void runHeadless(Engine& engine, HeadlessHost& host, double seconds) {
    // A transcript file that cannot be written ends the run at once: what follows would be lost.
    host.seconds(seconds, [&engine] {
        // Either condition ends the run; an empty fileError means that no write has failed so far.
        return engine.service<Application>().quitRequested() ||
               !engine.transcript().fileError().empty();
    });
}

} // namespace aula
