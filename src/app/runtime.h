// Everything one run of the app needs, made in the right order: the type registry with every
// component type, the asset kinds, the scene reader and the engine.
#pragma once

#include "platform/engine.h"

#include <filesystem>
#include <memory>

namespace aula {

struct RuntimeOptions {
    std::filesystem::path assetRoot = "assets";
    AsyncPolicy asyncPolicy = AsyncPolicy::AtNextTick;
    bool echoLog = true;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    // For tests: registers extra component types before the engine is made.
    Runtime(RuntimeOptions options, void (*extraTypes)(TypeRegistry&));

    TypeRegistry types;
    AssetKinds kinds;
    std::unique_ptr<SceneReader> reader;
    std::unique_ptr<Engine> engine;

    // Reads the build list into the scene manager. Returns the problems, if any.
    Result<BuildList> loadBuild();
};

// Every component type of the app and of the engine layer, in the order `--describe-types` lists
// them.
void registerTypes(TypeRegistry& types);

} // namespace aula
