// Meshes: the glTF reader, as a binary file when the input starts with the binary signature and
// as a JSON file otherwise.
#include "fuzz_support.h"
#include "platform/services/render.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    static const AssetKinds kinds = [] {
        AssetKinds k;
        addCoreAssetKinds(k);
        addRenderAssetKinds(k, std::filesystem::path(AULA_SOURCE_DIR) / "assets");
        return k;
    }();
    static fuzz::ScratchFile binary("mesh.glb");
    static fuzz::ScratchFile text("mesh.gltf");
    const AssetKind* kind = kinds.find(typeid(Mesh));
    fuzz::expect(kind != nullptr, "the Mesh kind is registered");
    const bool isBinary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const std::filesystem::path& file = (isBinary ? binary : text).write(data, size);
    const Result<void> why = kind->check(file);
    fuzz::expectResult(why);
    const Result<std::unique_ptr<Asset>> loaded = kind->load(file);
    fuzz::expectResult(loaded);
    fuzz::expect(why.ok() == loaded.ok(), "check and load agree", why.message());
    if (!loaded)
        return 0;
    const auto* mesh = dynamic_cast<const Mesh*>(loaded.value().get());
    fuzz::expect(mesh != nullptr, "a mesh file loads as a Mesh");
    // What the renderer relies on: whole triangles over the positions there are, and normals and
    // texture coordinates either absent or one per position.
    fuzz::expect(mesh->indices.size() % 3 == 0, "a mesh is whole triangles");
    for (const std::uint32_t i : mesh->indices)
        fuzz::expect(i < mesh->positions.size(), "every index names a position");
    fuzz::expect(mesh->normals.empty() || mesh->normals.size() == mesh->positions.size(),
                 "normals are absent or one per position");
    fuzz::expect(mesh->uvs.empty() || mesh->uvs.size() == mesh->positions.size(),
                 "texture coordinates are absent or one per position");
    return 0;
}
