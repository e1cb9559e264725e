// The rendering model: meshes, materials, and the components that show a mesh with materials.
//
// A `MeshFilter` names the mesh an object shows; a `MeshRenderer` draws it with its list of
// materials. Drawing is the backend's; the engine keeps what a renderer needs and what
// components change.
//
// Materials are assets (`materials/*.json`), shared by every renderer that names them. A renderer
// never writes into the shared asset: the first time code asks for its materials it makes its own
// copies, one per slot, and every change goes to those. So a change lasts as long as the
// renderer's object, and each load of a scene starts from the material files as written. The
// transcript records every change of a renderer's materials:
//
//     material OBJECT INDEX shader NAME
//     material OBJECT INDEX texture PROPERTY PATH       (PATH "none" for no texture)
//     material OBJECT INDEX color PROPERTY R G B A
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"
#include "platform/services/physics.h"
#include "platform/services/shader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

// A triangle mesh read from a glTF file (`.gltf` or `.glb`): the first mesh of the file with all
// its triangle primitives, in the mesh's own coordinates (node transforms are not applied).
// Its geometry is plain data, so that a loader's thread can read it without making an engine
// object.
struct MeshGeometry {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals; // empty when the file gives none
    std::vector<Vec2> uvs;     // the first texture coordinates; empty when the file gives none
    std::vector<std::uint32_t> indices; // three per triangle
    Bounds bounds;                      // of the positions, in the mesh's coordinates
};

class Mesh : public Asset, public MeshGeometry {};

class MeshRenderer;

class Material : public Asset {
public:
    Material();

    const Shader& shader() const { return shader_; }
    void setShader(const Shader& shader);
    // The texture of a property; null when the property has none (or is not there).
    Texture2D* texture(std::string_view property) const;
    bool hasTexture(std::string_view property) const;
    // Sets a texture property, adding it when the material lacks it; null clears it.
    void setTexture(std::string_view property, Texture2D* texture);
    // The colour of a property; (0, 0, 0, 0) for one the material does not have. Every material has
    // "_Color", white unless its file says otherwise.
    Color color(std::string_view property) const;
    bool hasColor(std::string_view property) const;
    void setColor(std::string_view property, const Color& color);

    // The shader name a material file gave. A renderer looks it up in the engine's registry when it
    // makes its copy; the asset itself keeps the built-in description.
    const std::string& shaderName() const { return shaderName_; }

    // A copy drawn with `shader` that records its changes as slot `index` of `owner`.
    std::unique_ptr<Material> copyFor(MeshRenderer& owner, std::size_t index,
                                      const Shader& shader) const;

    void forEachOwnPicture(const std::function<void(const Texture2D&)>& f) const override {
        for (const std::unique_ptr<Texture2D>& picture : ownTextures_)
            f(*picture);
    }

private:
    friend void addRenderAssetKinds(AssetKinds&, const std::filesystem::path&);
    friend struct MaterialMaker;
    struct TextureSlot {
        Ref<Texture2D> texture;
        std::string name; // what the transcript calls it: its asset path
    };
    void record(const std::string& details) const;

    Shader shader_;
    std::string shaderName_;
    std::map<std::string, TextureSlot, std::less<>> textures_;
    std::map<std::string, Color, std::less<>> colors_;
    // Pictures a material file names belong to the material, so that they live exactly as long as
    // it does, whatever the scene that loaded it keeps.
    std::vector<std::unique_ptr<Texture2D>> ownTextures_;
    Ref<MeshRenderer> owner_;
    std::size_t index_ = 0;
};

// The mesh an object shows.
class MeshFilter : public Component {
public:
    static constexpr std::string_view kTypeName = "MeshFilter";
    static void describe(TypeBuilder<MeshFilter>& t);

    Mesh* mesh() const { return mesh_.get(); }
    void setMesh(Mesh* mesh) { mesh_ = Ref<Mesh>(mesh); }

private:
    Ref<Mesh> mesh_;
};

// What draws an object's mesh: its materials, one per slot. The one kind of renderer that has
// materials, so components that restyle a model name it directly.
class MeshRenderer : public Component {
public:
    static constexpr std::string_view kTypeName = "MeshRenderer";
    static void describe(TypeBuilder<MeshRenderer>& t);

    // The renderer's own materials, one per slot of the scene file's list, made on the first call
    // from the material assets (an empty slot gets a fresh default material). A material whose
    // file names a shader the engine's registry lacks gets the default shader, with an error line.
    const std::vector<Material*>& materials();
    // The first material, or null when the renderer has none.
    Material* material();
    // The material assets the scene file names, shared with other renderers; code reads them but
    // changes only the renderer's own copies.
    const std::vector<Ref<Material>>& sharedMaterials() const { return shared_; }
    // Replaces the list; the renderer makes new copies of it at the next call of `materials`.
    void setSharedMaterials(std::vector<Ref<Material>> materials);

    // Writes a transcript line about one of the renderer's materials.
    void recordMaterial(std::size_t index, const std::string& details);

private:
    void makeCopies();
    std::vector<Ref<Material>> shared_;
    bool copied_ = false;
    std::vector<std::unique_ptr<Material>> own_;
    std::vector<Material*> view_;
};

// Adds the Mesh kind (glTF) and the Material kind (JSON; the format is in
// docs/models-and-video.md). Texture paths in material files are relative to `assetRoot`.
void addRenderAssetKinds(AssetKinds& kinds, const std::filesystem::path& assetRoot);

} // namespace aula
