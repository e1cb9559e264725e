// Material files: the shader, colours and textures of a material, with texture paths resolved
// against the build's own asset folder.
#include "fuzz_support.h"
#include "platform/services/render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    static const AssetKinds kinds = [] {
        AssetKinds k;
        addCoreAssetKinds(k);
        addRenderAssetKinds(k, std::filesystem::path(AULA_SOURCE_DIR) / "assets");
        return k;
    }();
    static fuzz::ScratchFile scratch("material.json");
    const AssetKind* kind = kinds.find(typeid(Material));
    fuzz::expect(kind != nullptr, "the Material kind is registered");
    const std::filesystem::path& file = scratch.write(data, size);
    fuzz::expectResult(kind->check(file));
    Result<std::unique_ptr<Asset>> loaded = kind->load(file);
    fuzz::expectResult(loaded);
    if (loaded) {
        const auto* material = dynamic_cast<const Material*>(loaded.value().get());
        fuzz::expect(material != nullptr, "a material file loads as a Material");
        // Every material has its main colour, whatever the file gives.
        fuzz::expect(material->hasColor("_Color"), "a loaded material has _Color");
    }
    return 0;
}
