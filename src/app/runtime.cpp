#include "app/runtime.h"

namespace aula {

Runtime::Runtime(RuntimeOptions options) : Runtime(std::move(options), nullptr) {}

Runtime::Runtime(RuntimeOptions options, void (*extraTypes)(TypeRegistry&)) {
    registerTypes(types);
    if (extraTypes)
        extraTypes(types);
    addCoreAssetKinds(kinds);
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
}

Result<BuildList> Runtime::loadBuild() {
    Result<BuildList> build = readBuildList(reader->assetRoot());
    if (build)
        engine->scenes().setBuild(build.value());
    return build;
}

} // namespace aula
