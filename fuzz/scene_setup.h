// The type registry, asset kinds and scene reader of the app, made as the runtime makes them but
// without an engine, for the targets that read scene and template files. Asset paths resolve
// against the build's own asset folder, so references that the shipped scenes make are found.
#pragma once

#include "app/runtime.h"
#include "fuzz_support.h"
#include "platform/scene/scene_file.h"
#include "platform/services/audio.h"
#include "platform/services/render.h"
#include "platform/ui/gui.h"

#include <memory>
#include <set>
#include <string_view>

namespace aula::fuzz {

struct SceneSetup {
    TypeRegistry types;
    AssetKinds kinds;
    std::unique_ptr<SceneReader> reader;

    SceneSetup() {
        const std::filesystem::path assetRoot = std::filesystem::path(AULA_SOURCE_DIR) / "assets";
        registerTypes(types);
        addCoreAssetKinds(kinds);
        addGuiSkinAssetKind(kinds);
        addAudioAssetKind(kinds);
        addRenderAssetKinds(kinds, assetRoot);
        for (const auto& [type, kind] : kinds.all())
            types.nameAssetType(type, kind.name);
        reader = std::make_unique<SceneReader>(types, kinds, assetRoot);
        addTemplateAssetKind(kinds, *reader);
        types.nameAssetType(typeid(ObjectTemplate), "ObjectTemplate");
    }
};

// Reads `data` as a file of `kind` and holds the result to what the reader promises.
inline void readDescription(const std::uint8_t* data, std::size_t size, FileKind kind,
                            const char* file) {
    static const SceneSetup setup;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<SceneDescription> r = setup.reader->parse(file, text, kind);
    expectResult(r);
    if (!r)
        return;
    const SceneDescription& d = r.value();
    for (const ObjectDesc& o : d.roots)
        for (const ComponentDesc& c : o.components)
            expect(c.type != nullptr, "every component of a description has its type");
    // The asset list names each path once.
    std::set<std::string_view> seen;
    for (const std::string& path : d.assets)
        expect(seen.insert(path).second, "a description lists each asset once", path);
}

} // namespace aula::fuzz
