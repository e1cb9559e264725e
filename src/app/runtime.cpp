#include "app/runtime.h"

#include "app/back_key.h"
#include "platform/audio.h"
#include "platform/failure.h"
#include "platform/render.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    if (!::mkdtemp(pattern.data()))
        throw ServiceFailure("cannot make a temporary folder in " + base.string() + ": " +
                             std::strerror(errno));
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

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
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return Result<std::filesystem::path>::failure(folder.string(),
                                                      "cannot make the folder: " + ec.message());
    if (!std::filesystem::is_directory(folder, ec))
        return Result<std::filesystem::path>::failure(folder.string(),
                                                      "a file is in the way of the folder");
    return folder;
}

Runtime::Runtime(RuntimeOptions options) : Runtime(std::move(options), nullptr) {}

Runtime::Runtime(RuntimeOptions options, void (*extraTypes)(TypeRegistry&)) {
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
    reader = std::make_unique<SceneReader>(types, kinds, options.assetRoot);
    addTemplateAssetKind(kinds, *reader);
    types.nameAssetType(typeid(ObjectTemplate), "ObjectTemplate");
    EngineOptions engineOptions;
    engineOptions.assetRoot = options.assetRoot;
    engineOptions.asyncPolicy = options.asyncPolicy;
    engineOptions.echoLog = options.echoLog;
    engine = std::make_unique<Engine>(types, kinds, engineOptions);
    addBackKeyRule(*engine);
    if (options.persistentData.empty()) {
        scratchData_ = std::make_unique<TemporaryFolder>("aula-data");
        options.persistentData = scratchData_->path();
    }
    engine->files().setPersistentDataPath(options.persistentData.string());
}

Runtime::~Runtime() {
    // The engine goes first: its scene's components may still write into the scratch folder.
    engine.reset();
}

Result<BuildList> Runtime::loadBuild() {
    Result<BuildList> build = readBuildList(reader->assetRoot());
    if (build)
        engine->scenes().setBuild(build.value());
    return build;
}

void runHeadless(Engine& engine, HeadlessHost& host, double seconds) {
    host.seconds(seconds, [&engine] { return engine.app().quitRequested(); });
}

} // namespace aula
