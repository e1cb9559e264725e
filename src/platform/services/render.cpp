/*
 * Implements materials, the mesh filter and renderer, and the asset kinds that read both from
 * disk. A material's JSON becomes a plain MaterialFile and a glTF file becomes a MeshGeometry
 * first; the asset is made from that data in a second step, so a loader's thread can do the
 * reading and the main thread the making. addRenderAssetKinds ties these steps to a check, a load
 * and a prepare for each kind. At run time a renderer keeps the shared materials it was given and
 * hands out its own copies, made on first request. Each copy knows its renderer and its slot, and
 * reports its changes through them to the engine's transcript.
 */
#include "platform/services/render.h"

#include "platform/core/engine.h"
#include "platform/core/escape.h"
#include "platform/core/format.h"
#include "platform/core/json_fault.h"
#include "platform/core/json_pointer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string_view>
#include <tiny_gltf.h>

namespace aula {

// ---------------------------------------------------------------------------------------------
// Materials

Material::Material() {
    // The lookup is dereferenced untested, so kStandard has to be one of the built-in shaders.
    shader_ = *ShaderRegistry::builtIn(ShaderRegistry::kStandard);
    shaderName_ = shader_.name;
    // A new material already has a "_Color" entry, so hasColor("_Color") holds before anything is
    // set.
    colors_.emplace("_Color", Color{});
}

// copyFor is what gives a material an owner. A material without one, such as a shared asset,
// changes without leaving a record.
void Material::record(const std::string& details) const {
    if (MeshRenderer* r = owner_.get())
        r->recordMaterial(index_, details);
}

// The description and the name change together, because a renderer that copies this material looks
// the shader up again by name.
void Material::setShader(const Shader& shader) {
    shader_ = shader;
    shaderName_ = shader.name;
    record("shader " + shader.name);
}

// Null means either that the property is unknown or that its slot holds no picture; hasTexture
// tells the two apart.
Texture2D* Material::texture(std::string_view property) const {
    const auto it = textures_.find(property);
    return it == textures_.end() ? nullptr : it->second.texture.get();
}

// A slot that was set to null still counts as present.
bool Material::hasTexture(std::string_view property) const {
    return textures_.find(property) != textures_.end();
}

// Passing null empties the slot but keeps the property. The material takes no ownership here: the
// slot refers to the picture, and the caller has to keep it alive.
void Material::setTexture(std::string_view property, Texture2D* texture) {
    auto it = textures_.find(property);
    if (it == textures_.end())
        it = textures_.emplace(std::string(property), TextureSlot{}).first;
    it->second.texture = Ref<Texture2D>(texture);
    it->second.name = texture ? texture->path() : std::string();
    // The record tells a cleared slot from a picture without a path: "texture _MainTex none" for
    // the first, "texture _MainTex unnamed" for the second.
    record("texture " + std::string(property) + " " +
           (texture ? (texture->path().empty() ? std::string("unnamed") : texture->path())
                    : std::string("none")));
}

// An unset property reads as transparent black and is no error, so callers that care must ask
// hasColor first.
Color Material::color(std::string_view property) const {
    const auto it = colors_.find(property);
    return it == colors_.end() ? Color{0.0f, 0.0f, 0.0f, 0.0f} : it->second;
}

bool Material::hasColor(std::string_view property) const {
    return colors_.find(property) != colors_.end();
}

void Material::setColor(std::string_view property, const Color& color) {
    auto it = colors_.find(property);
    if (it == colors_.end())
        colors_.emplace(std::string(property), color);
    else
        it->second = color;
    record("color " + std::string(property) + " " + formatColor(color));
}

// The copy draws with `shader` but keeps the source's shader name, so the two can differ when the
// renderer had to fall back to another shader. ownTextures_ is left out on purpose of ownership:
// the pictures still belong to the source material, and the copy's slots only refer to them.
std::unique_ptr<Material> Material::copyFor(MeshRenderer& owner, std::size_t index,
                                            const Shader& shader) const {
    auto copy = std::make_unique<Material>();
    copy->shader_ = shader;
    copy->shaderName_ = shaderName_;
    copy->textures_ = textures_;
    copy->colors_ = colors_;
    // The owner is set last, after the fields were filled directly and not through the setters, so
    // making a copy records nothing.
    copy->owner_ = Ref<MeshRenderer>(owner);
    copy->index_ = index;
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Components

void MeshFilter::describe(TypeBuilder<MeshFilter>& t) {
    t.field("mesh", &MeshFilter::mesh_);
}

// The described field is the shared list. The copies in own_ and view_ are derived from it and are
// not described.
void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
    t.field("materials", &MeshRenderer::shared_);
}

// Rebuilds own_, which owns the copies, and view_, which lists the same copies as plain pointers
// in the same order. Clearing own_ destroys the previous copies, so pointers obtained from an
// earlier materials() call are dead afterwards.
void MeshRenderer::makeCopies() {
    copied_ = true;
    own_.clear();
    view_.clear();
    for (std::size_t i = 0; i < shared_.size(); ++i) {
        const Material* source = shared_[i].get();
        // An empty slot gets a copy of a default material and is not skipped, which keeps index i
        // in view_ equal to index i in shared_.
        const Material empty;
        const Material& from = source ? *source : empty;
        // The asset kept the built-in description; the engine's registry has the last word.
        const Shader* shader = &from.shader();
        // The engine can only be asked once the renderer is attached. Before that the copy takes
        // the description stored in the material.
        if (attached()) {
            shader = engine().service<ShaderRegistry>().find(from.shaderName());
            if (!shader) {
                logError("materials", "the material \"" + from.path() + "\" names the shader \"" +
                                          from.shaderName() +
                                          "\", which is not in the shader registry; it draws "
                                          "with \"" +
                                          engine().service<ShaderRegistry>().standard().name +
                                          "\"");
                // An unknown shader does not stop the drawing: the slot falls back to the standard
                // one. The copy still carries the missing name, since copyFor takes the name from
                // the source.
                shader = &engine().service<ShaderRegistry>().standard();
            }
        }
        std::unique_ptr<Material> copy = from.copyFor(*this, i, *shader);
        // The plain pointer has to be taken first, because the move on the next line leaves `copy`
        // null.
        view_.push_back(copy.get());
        own_.push_back(std::move(copy));
    }
}

// Copies are made at the first call and then reused, so changes to them persist between calls.
// Their shaders are also settled at that moment: copies made before the renderer is attached keep
// the stored descriptions until the shared list is replaced.
const std::vector<Material*>& MeshRenderer::materials() {
    if (!copied_)
        makeCopies();
    return view_;
}

// The first slot's copy, or null when there are no slots. Like materials(), it may make the
// copies.
Material* MeshRenderer::material() {
    const std::vector<Material*>& list = materials();
    return list.empty() ? nullptr : list.front();
}

// Only marks the copies as stale. The old ones, with any changes made to them, live on until the
// next materials() call replaces them.
void MeshRenderer::setSharedMaterials(std::vector<Ref<Material>> materials) {
    shared_ = std::move(materials);
    copied_ = false;
}

// Puts the object's name and the slot before the details, so that slots of one object can be told
// apart: slot 1 of "Door" changing its shader gives "Door 1 shader ..." in the transcript.
void MeshRenderer::recordMaterial(std::size_t index, const std::string& details) {
    if (!attached())
        return;
    if (Transcript& t = engine().transcript(); t.recording())
        t.record("material", sceneObject().name() + " " + std::to_string(index) + " " + details);
}

// ---------------------------------------------------------------------------------------------
// Asset kinds

namespace {

using Json = nlohmann::json;

// Words a value for the "found ..." part of a message. Arrays are given by length and objects
// without their contents, so that a large value does not flood the message; [1, 2] reads "an array
// of 2".
std::string describeJson(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return v.get<bool>() ? "true" : "false";
    case Json::value_t::string:
        // dump() keeps the quotes and escapes, so an empty text or a line break inside it stays
        // visible.
        return "the text " + v.dump();
    case Json::value_t::array:
        return "an array of " + std::to_string(v.size());
    case Json::value_t::object:
        return "an object";
    default:
        return "the number " + v.dump();
    }
}

std::string shaderList() {
    std::string out;
    for (std::string_view n : ShaderRegistry::builtInNames()) {
        if (!out.empty())
            out += ", ";
        out += "\"" + std::string(n) + "\"";
    }
    return out;
}

// A material file's contents as plain values, with pictures still given as paths. A file that
// names no shader gets the standard one.
struct MaterialFile {
    std::string shader = std::string(ShaderRegistry::kStandard);
    std::map<std::string, Color> colors;
    std::map<std::string, std::string> textures; // property -> asset path
};

// Collects as many problems as it can in one pass; only an unreadable file, broken JSON or a top
// level that is not an object ends it early. Entries that pass are stored even when others fail,
// so `out` is to be used only when the result is empty. An empty result also promises that the
// shader is built in and that each picture exists and passed its kind's check, which the code
// making the material relies on.
Problems readMaterialFile(const std::filesystem::path& file, const std::filesystem::path& root,
                          const AssetKinds& kinds, MaterialFile& out) {
    Problems problems;
    // Places a problem as "file: /pointer", or as the bare file name when `at` is empty.
    auto problem = [&](const std::string& at, const std::string& what) {
        problems.push_back({file.string() + (at.empty() ? "" : ": " + at), what});
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problem("", "cannot read the file");
        return problems;
    }
    // The text is read whole because a failed parse needs it a second time, to find where the
    // fault is.
    std::ostringstream text;
    text << in.rdbuf();
    Json doc;
    try {
        doc = Json::parse(text.str());
    } catch (const Json::exception& e) {
        // A number too large for a double is no syntax error, but the parser stops at it too; it
        // is placed by line, column and pointer, as scene files place it.
        if (std::optional<JsonFault> fault = findJsonFault(text.str());
            fault && fault->hugeNumber) {
            // Built by hand, since the line and column follow the file name with no space:
            // "file:3:14: /colors/_Color/0". The material check below takes off both this prefix
            // and the one with a space.
            problems.push_back({file.string() + ":" + std::to_string(fault->line) + ":" +
                                    std::to_string(fault->column) + ": " + fault->pointer,
                                "expected a number within the range of a 32-bit float, found " +
                                    *fault->hugeNumber});
            return problems;
        }
        std::string reason = e.what();
        if (const std::size_t end = reason.find("] "); end != std::string::npos)
            reason = reason.substr(end + 2);
        problem("", "invalid JSON: " + reason);
        return problems;
    }
    if (!doc.is_object()) {
        problem("", "expected an object with \"shader\", \"textures\" and \"colors\", found " +
                        describeJson(doc));
        return problems;
    }
    for (const auto& [key, value] : doc.items()) {
        const std::string at = pointerWithKey("", key);
        if (key == "shader") {
            // The order of the two tests matters: get<std::string>() throws on any other type, and
            // nothing catches it here.
            if (!value.is_string() || !ShaderRegistry::builtIn(value.get<std::string>()))
                problem(at, "expected the name of a shader (" + shaderList() + "), found " +
                                describeJson(value));
            else
                out.shader = value.get<std::string>();
        } else if (key == "colors") {
            if (!value.is_object()) {
                problem(at, "expected an object from property names to colours, found " +
                                describeJson(value));
                // Leaves this key only, so the remaining keys are still checked and reported.
                continue;
            }
            for (const auto& [name, c] : value.items()) {
                const bool shaped = c.is_array() && (c.size() == 3 || c.size() == 4);
                // Starting from `shaped` keeps the loop from indexing something that is not an
                // array of three or four. The loop also ends at the first element that fails.
                bool numbers = shaped;
                // The range is tested as a double, before any conversion to float. 1e39 is a valid
                // double but exceeds the largest float, about 3.4e38, so it is refused here.
                for (std::size_t i = 0; numbers && i < c.size(); ++i)
                    numbers = c[i].is_number() &&
                              std::fabs(c[i].get<double>()) <= std::numeric_limits<float>::max();
                if (!numbers) {
                    problem(pointerWithKey(at, name),
                            "expected a colour [r, g, b] or [r, g, b, a] of numbers within the "
                            "range of a 32-bit float, found " +
                                describeJson(c));
                    continue;
                }
                // Without a fourth number the colour is opaque: [1, 0.5, 0] is stored as (1, 0.5,
                // 0, 1). Components are not clamped, so 2 stays 2.
                out.colors[name] = Color{c[0].get<float>(), c[1].get<float>(), c[2].get<float>(),
                                         c.size() == 4 ? c[3].get<float>() : 1.0f};
            }
        } else if (key == "textures") {
            if (!value.is_object()) {
                problem(at, "expected an object from property names to picture paths, found " +
                                describeJson(value));
                continue;
            }
            // May be null when no picture kind is registered. That is reported for each picture
            // below, so a material that names no pictures does not need the kind.
            const AssetKind* pictures = kinds.find(typeid(Texture2D));
            for (const auto& [name, p] : value.items()) {
                const std::string place = pointerWithKey(at, name);
                if (!p.is_string()) {
                    problem(place, "expected the path of a picture in the asset folder, found " +
                                       describeJson(p));
                    continue;
                }
                const std::string path = p.get<std::string>();
                // The path's form is judged before it is joined to the root and looked up on disk.
                if (Result<void> fault = assetPathFault(path); !fault) {
                    problem(place, fault.message() + " (\"" + path + "\")");
                    continue;
                }
                // With an error code the lookup does not throw; a file system error simply counts
                // as no regular file.
                std::error_code ec;
                if (!std::filesystem::is_regular_file(root / path, ec)) {
                    problem(place, "the picture \"" + path + "\" is not in the asset folder " +
                                       root.string());
                    continue;
                }
                if (!pictures) {
                    problem(place, "no asset kind loads pictures");
                    continue;
                }
                // The picture kind's own check runs here, so a picture that cannot be used is
                // reported together with the material's other problems and not first at loading.
                if (Result<void> usable = pictures->check(root / path); !usable) {
                    problem(place, "\"" + path + "\": " + usable.message());
                    continue;
                }
                out.textures[name] = path;
            }
        } else {
            // Unknown keys are problems, so a misspelt "colour" is reported and not silently
            // ignored.
            problem(at, "unknown key \"" + key +
                            "\"; a material has \"shader\", \"textures\" and \"colors\"");
        }
    }
    return problems;
}

// Joins only what went wrong, separated by "; ". The places are dropped.
std::string joined(const Problems& problems) {
    std::string out;
    for (const Problem& p : problems) {
        if (!out.empty())
            out += "; ";
        out += p.what;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// glTF meshes

// Images are the materials' business; a mesh needs none of them decoded.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
    // True tells tinygltf that the image was dealt with; false would make it fail the whole file.
    return true;
}

// Walks accessors of one model, which has to outlive the reader. A failed call leaves its reason
// in `error`, and the caller adds the attribute it was reading.
struct Reader {
    const tinygltf::Model& model;
    std::string error;

    // The bytes of element `i` of an accessor, checked against its buffer; null on failure (with
    // `error` set).
    template <class F>
    bool each(int accessorIndex, int type, const std::vector<int>& components, F&& f) {
        // Calls `f` with a pointer to each element in turn and with the component type found. Each
        // index is checked before it is used, and all checks come before the first call of `f`, so
        // a failing accessor appends nothing to the caller's list.
        if (accessorIndex < 0 || accessorIndex >= static_cast<int>(model.accessors.size()))
            return fail("names accessor " + std::to_string(accessorIndex) + ", which is not there");
        const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(accessorIndex)];
        std::string at = "/accessors";
        appendPointerIndex(at, static_cast<std::size_t>(accessorIndex));
        if (a.sparse.isSparse)
            return fail(at + ": sparse accessors are not read");
        if (a.type != type)
            return fail(at + ": expected " + typeName(type) + " elements, found " +
                        typeName(a.type));
        bool known = false;
        for (int c : components)
            known = known || a.componentType == c;
        if (!known)
            return fail(at + ": its component type " + std::to_string(a.componentType) +
                        " is not one this attribute may have");
        // tinygltf leaves the index at -1 when the file gives no buffer view, and such an accessor
        // is refused here.
        if (a.bufferView < 0 || a.bufferView >= static_cast<int>(model.bufferViews.size()))
            return fail(at + ": it has no buffer view");
        const tinygltf::BufferView& view =
            model.bufferViews[static_cast<std::size_t>(a.bufferView)];
        if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size()))
            return fail(at + ": its buffer view names no buffer");
        const std::vector<unsigned char>& data =
            model.buffers[static_cast<std::size_t>(view.buffer)].data;
        // For interleaved data this is the distance between elements, for packed data the size of
        // one. tinygltf gives -1 when the view's stride is not valid.
        const int stride = a.ByteStride(view);
        const int elementSize =
            tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType)) *
            tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
        if (stride <= 0 || elementSize <= 0)
            return fail(at + ": its byte stride is not valid");
        const std::size_t start = view.byteOffset + a.byteOffset;
        // An empty accessor skips this, because count - 1 would wrap around to a huge unsigned
        // number.
        if (a.count > 0) {
            // The last element needs only its own size, not a full stride. Three VEC3 floats at a
            // stride of 32 take 32 * 2 + 12 = 76 bytes, and asking for 96 would refuse valid
            // interleaved data.
            const std::size_t end = start + static_cast<std::size_t>(stride) * (a.count - 1) +
                                    static_cast<std::size_t>(elementSize);
            // The elements have to stay inside their view and also inside the bytes really loaded,
            // as the view's own figures come from the file.
            if (end > view.byteOffset + view.byteLength || end > data.size())
                return fail(at + ": its " + std::to_string(a.count) +
                            " elements run past the end of the buffer");
        }
        for (std::size_t i = 0; i < a.count; ++i)
            f(data.data() + start + i * static_cast<std::size_t>(stride), a.componentType);
        return true;
    }

    // Returns false so that a check can store its reason and leave in one statement.
    bool fail(std::string what) {
        error = std::move(what);
        return false;
    }

    static std::string typeName(int type) {
        switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return "SCALAR";
        case TINYGLTF_TYPE_VEC2:
            return "VEC2";
        case TINYGLTF_TYPE_VEC3:
            return "VEC3";
        case TINYGLTF_TYPE_VEC4:
            return "VEC4";
        default:
            return "type " + std::to_string(type);
        }
    }
};

// Copies the bytes because an element need not be aligned for T. T has to match the file's layout
// exactly: Vec3 must be three packed floats, 12 bytes, and the host little-endian as glTF is.
template <class T> T readAt(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reads the file's mesh into `out`. It makes no engine object, so any thread may call it; on
// success the result holds no asset.
Result<std::unique_ptr<Asset>> readMesh(const std::filesystem::path& file, MeshGeometry& out) {
    auto failure = [&file](const std::string& at, const std::string& what) {
        return Result<std::unique_ptr<Asset>>::failure(
            file.string() + (at.empty() ? "" : ": " + at), what);
    };
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&skipImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    // The comparison is case-sensitive, so "door.GLB" is refused.
    const std::string ext = file.extension().string();
    bool ok = false;
    if (ext == ".glb")
        ok = loader.LoadBinaryFromFile(&model, &err, &warn, file.string());
    else if (ext == ".gltf")
        ok = loader.LoadASCIIFromFile(&model, &err, &warn, file.string());
    else
        return failure("", "expected a glTF file ending in .gltf or .glb");
    if (!ok)
        return failure("", "not a glTF file that can be read: " + (err.empty() ? warn : err));
    if (model.meshes.empty())
        return failure("/meshes", "the file has no mesh");

    // Primitives are appended straight into `out`, so a failure halfway leaves it partly filled;
    // the callers here discard it then.
    MeshGeometry* mesh = &out;
    Reader reader{model, {}};
    // Only the first mesh is read, with its primitives merged into one geometry. Nodes are not
    // consulted, so positions stay in the mesh's own space and no node transform is applied.
    const tinygltf::Mesh& source = model.meshes.front();
    for (std::size_t p = 0; p < source.primitives.size(); ++p) {
        const tinygltf::Primitive& prim = source.primitives[p];
        std::string at = "/meshes/0/primitives";
        appendPointerIndex(at, p);
        // tinygltf gives -1 when the file leaves the mode out, which in glTF means triangles.
        if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES)
            return failure(at + "/mode", "only triangle lists (mode 4) are read, found mode " +
                                             std::to_string(prim.mode));
        const auto position = prim.attributes.find("POSITION");
        if (position == prim.attributes.end())
            return failure(at + "/attributes", "the primitive has no POSITION");
        // Indices in the file count from the primitive's own first vertex, so they are shifted by
        // the vertices already read. After a primitive of 4 vertices, index 0 of the next one
        // becomes 4.
        const std::uint32_t base = static_cast<std::uint32_t>(mesh->positions.size());
        if (!reader.each(
                position->second, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT},
                [&](const unsigned char* e, int) { mesh->positions.push_back(readAt<Vec3>(e)); }))
            return failure(at + "/attributes/POSITION", reader.error);
        const std::size_t count = mesh->positions.size() - base;
        if (const auto n = prim.attributes.find("NORMAL"); n != prim.attributes.end()) {
            const std::size_t before = mesh->normals.size();
            if (!reader.each(
                    n->second, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT},
                    [&](const unsigned char* e, int) { mesh->normals.push_back(readAt<Vec3>(e)); }))
                return failure(at + "/attributes/NORMAL", reader.error);
            // Normals may be missing, but a primitive that has them must give one for each
            // position. Otherwise the normals of later primitives would line up with the wrong
            // vertices.
            if (mesh->normals.size() - before != count)
                return failure(at + "/attributes/NORMAL",
                               "expected as many normals as positions (" + std::to_string(count) +
                                   ")");
        }
        if (const auto t = prim.attributes.find("TEXCOORD_0"); t != prim.attributes.end()) {
            const std::size_t before = mesh->uvs.size();
            if (!reader.each(
                    t->second, TINYGLTF_TYPE_VEC2, {TINYGLTF_COMPONENT_TYPE_FLOAT},
                    [&](const unsigned char* e, int) { mesh->uvs.push_back(readAt<Vec2>(e)); }))
                return failure(at + "/attributes/TEXCOORD_0", reader.error);
            if (mesh->uvs.size() - before != count)
                return failure(at + "/attributes/TEXCOORD_0",
                               "expected as many texture coordinates as positions (" +
                                   std::to_string(count) + ")");
        }
        const std::size_t firstIndex = mesh->indices.size();
        if (prim.indices >= 0) {
            if (!reader.each(prim.indices, TINYGLTF_TYPE_SCALAR,
                             {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                             [&](const unsigned char* e, int component) {
                                 // The file may store indices in one, two or four bytes; they are
                                 // all widened to 32 bits.
                                 std::uint32_t i = 0;
                                 if (component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
                                     i = *e;
                                 else if (component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
                                     i = readAt<std::uint16_t>(e);
                                 else
                                     i = readAt<std::uint32_t>(e);
                                 mesh->indices.push_back(base + i);
                             }))
                return failure(at + "/indices", reader.error);
            // Subtracting `base` gives back the file's own index, for the test and for the
            // message. With 4 positions, 3 is the last index accepted.
            for (std::size_t i = firstIndex; i < mesh->indices.size(); ++i)
                if (mesh->indices[i] - base >= count)
                    return failure(at + "/indices", "index " +
                                                        std::to_string(mesh->indices[i] - base) +
                                                        " is past the primitive's " +
                                                        std::to_string(count) + " positions");
        } else {
            // Without an index list the vertices are taken in order, three to a triangle, so the
            // rest of the code can count on indices.
            for (std::size_t i = 0; i < count; ++i)
                mesh->indices.push_back(base + static_cast<std::uint32_t>(i));
        }
        // Counted for each primitive by itself, so that leftovers of one cannot form a triangle
        // with the next: 7 and 5 indices are refused although they add up to 12.
        if ((mesh->indices.size() - firstIndex) % 3 != 0)
            return failure(at, "a triangle list needs a multiple of three indices, found " +
                                   std::to_string(mesh->indices.size() - firstIndex));
    }
    // Normals and texture coordinates are kept only when every primitive gives them.
    if (mesh->normals.size() != mesh->positions.size())
        mesh->normals.clear();
    // Comparing totals is enough, as a primitive that has coordinates was held to one for each
    // position. If primitives of 4 and 3 positions have coordinates only in the first, 4 differs
    // from 7 and the list is dropped.
    if (mesh->uvs.size() != mesh->positions.size())
        mesh->uvs.clear();
    // Computed after the loop so that the bounds cover all primitives together.
    mesh->bounds = Bounds::around(mesh->positions.data(), mesh->positions.size());
    return std::unique_ptr<Asset>();
}

// A Mesh is itself a MeshGeometry, so the file is read straight into the new asset. The successful
// result of readMesh holds no asset, which is why a new one is returned.
Result<std::unique_ptr<Asset>> loadMesh(const std::filesystem::path& file) {
    auto mesh = std::make_unique<Mesh>();
    Result<std::unique_ptr<Asset>> r = readMesh(file, *mesh);
    if (!r)
        return r;
    return std::unique_ptr<Asset>(std::move(mesh));
}

} // namespace

// Makes materials, for the material kind's load and for a material prepared by a loader.
struct MaterialMaker {
    using PictureOf =
        std::function<Result<std::unique_ptr<Asset>>(const std::string&, const std::string&)>;
    // A material of `parsed`, read from `file`, with each of its pictures from `picture(property,
    // path)`; fails naming the property whose picture did not load.
    static Result<std::unique_ptr<Asset>>
    make(const MaterialFile& parsed, const std::filesystem::path& file, const PictureOf& picture);
};

Result<std::unique_ptr<Asset>> MaterialMaker::make(const MaterialFile& parsed,
                                                   const std::filesystem::path& file,
                                                   const PictureOf& picture) {
    auto m = std::make_unique<Material>();
    // Dereferenced untested, because readMaterialFile accepts only names of built-in shaders.
    m->shader_ = *ShaderRegistry::builtIn(parsed.shader);
    m->shaderName_ = parsed.shader;
    // A "_Color" in the file replaces the one the constructor put there; without it the
    // constructor's stays.
    for (const auto& [name, c] : parsed.colors)
        m->colors_[name] = c;
    for (const auto& [name, path] : parsed.textures) {
        Result<std::unique_ptr<Asset>> loaded = picture(name, path);
        if (!loaded)
            return Result<std::unique_ptr<Asset>>::failure(file.string() + ": " +
                                                               pointerWithKey("/textures", name),
                                                           "\"" + path + "\": " + loaded.message());
        auto* texture = dynamic_cast<Texture2D*>(loaded.value().get());
        if (!texture)
            return Result<std::unique_ptr<Asset>>::failure(
                file.string() + ": " + pointerWithKey("/textures", name),
                "\"" + path + "\" did not load as a picture");
        // Ownership is given up only after the cast succeeded. On the failures above, `loaded`
        // still owns the asset and destroys it.
        loaded.value().release();
        // The material owns the pictures it loaded, while the slot set next only refers to one.
        // Replacing a slot later therefore does not destroy its picture.
        m->ownTextures_.emplace_back(texture);
        m->textures_[name] = Material::TextureSlot{Ref<Texture2D>(texture), path};
    }
    return std::unique_ptr<Asset>(std::move(m));
}

namespace {

// A material read, and its pictures decoded, on a loader's thread; made into its asset on the
// main thread.
class PreparedMaterial : public PreparedAsset {
public:
    std::unique_ptr<Asset> make() override {
        Result<std::unique_ptr<Asset>> made = MaterialMaker::make(
            parsed, file, [this](const std::string& property, const std::string&) {
                // Found by property and not by path, so two properties that name the same file
                // each get their own picture. prepare stores an entry for every texture in
                // `parsed` or gives up, so the lookup finds one.
                return Result<std::unique_ptr<Asset>>(pictures.at(property)->make());
            });
        // Every picture was prepared, so each made a picture and nothing can fail here.
        return made ? std::move(made.value()) : nullptr;
    }
    MaterialFile parsed;
    std::filesystem::path file;
    std::map<std::string, std::unique_ptr<PreparedAsset>> pictures;
};

// A mesh read on a loader's thread, made into its asset on the main thread.
class PreparedMesh : public PreparedAsset {
public:
    std::unique_ptr<Asset> make() override {
        auto mesh = std::make_unique<Mesh>();
        // The cast assigns only the geometry part of the mesh. The data is moved out, not copied,
        // so make() is meant to be called once.
        static_cast<MeshGeometry&>(*mesh) = std::move(geometry);
        return mesh;
    }
    MeshGeometry geometry;
};

} // namespace

void addRenderAssetKinds(AssetKinds& kinds, const std::filesystem::path& assetRoot) {
    AssetKind mesh;
    mesh.name = "Mesh";
    mesh.type = typeid(Mesh);
    // Scene files are checked on a loader's thread, so the check reads the geometry only and
    // makes no engine object.
    mesh.check = [](const std::filesystem::path& file) -> Result<void> {
        // The geometry is read in full just to find problems and is then thrown away.
        MeshGeometry geometry;
        Result<std::unique_ptr<Asset>> r = readMesh(file, geometry);
        if (r)
            return {};
        return Result<void>::failure("", joined(r.problems()));
    };
    mesh.load = &loadMesh;
    mesh.prepare = [](const std::filesystem::path& file) -> std::unique_ptr<PreparedAsset> {
        auto prepared = std::make_unique<PreparedMesh>();
        // Null leaves the file to the kind's load, which reads it again and returns the reason.
        if (!readMesh(file, prepared->geometry))
            return nullptr;
        return prepared;
    };
    kinds.add(std::move(mesh));

    // The functions below keep this pointer, so `kinds` must outlive them and stay where it is.
    // They look up the picture kind when they run, so it may be registered after this call.
    const AssetKinds* all = &kinds;
    AssetKind material;
    material.name = "Material";
    material.type = typeid(Material);
    material.check = [all, assetRoot](const std::filesystem::path& file) -> Result<void> {
        MaterialFile parsed;
        const Problems problems = readMaterialFile(file, assetRoot, *all, parsed);
        if (problems.empty())
            return {};
        // The scene's problem names the file; each of the material's keeps its place in it (a
        // pointer, or line, column and pointer).
        const std::string name = escapeControls(file.string());
        std::string out;
        for (const Problem& p : problems) {
            if (!out.empty())
                out += "; ";
            // Cuts the file name off the place: "file: /shader" leaves "/shader", and "file:3:14:
            // /colors" leaves "3:14: /colors". When nothing is left, or the name does not match,
            // only the problem's text is used.
            std::string_view place;
            if (p.where.rfind(name, 0) == 0)
                place = std::string_view(p.where).substr(name.size());
            // The longer prefix is tested first, since ":" alone matches both forms and would
            // leave a leading space.
            if (place.rfind(": ", 0) == 0)
                place.remove_prefix(2);
            else if (place.rfind(':', 0) == 0)
                place.remove_prefix(1);
            out += place.empty() ? p.what : std::string(place) + ": " + p.what;
        }
        return Result<void>::failure("", out);
    };
    material.load =
        [all, assetRoot](const std::filesystem::path& file) -> Result<std::unique_ptr<Asset>> {
        MaterialFile parsed;
        Problems problems = readMaterialFile(file, assetRoot, *all, parsed);
        if (!problems.empty())
            return problems;
        // This may be null, but then any texture in the file was already a problem above. What is
        // left is a material without pictures, for which the function below is not called.
        const AssetKind* pictures = all->find(typeid(Texture2D));
        return MaterialMaker::make(parsed, file, [&](const std::string&, const std::string& path) {
            return pictures->load(assetRoot / path);
        });
    };
    // Reads the file and decodes its pictures. A material whose file or pictures do not read is
    // left to its load, which reports why.
    material.prepare =
        [all, assetRoot](const std::filesystem::path& file) -> std::unique_ptr<PreparedAsset> {
        auto prepared = std::make_unique<PreparedMaterial>();
        if (!readMaterialFile(file, assetRoot, *all, prepared->parsed).empty())
            return nullptr;
        const AssetKind* pictures = all->find(typeid(Texture2D));
        if (!pictures->prepare)
            return nullptr;
        for (const auto& [name, path] : prepared->parsed.textures) {
            std::unique_ptr<PreparedAsset> picture = pictures->prepare(assetRoot / path);
            if (!picture)
                return nullptr;
            // Stored under the property name, which is the key PreparedMaterial::make looks up.
            prepared->pictures.emplace(name, std::move(picture));
        }
        prepared->file = file;
        return prepared;
    };
    kinds.add(std::move(material));
}

} // namespace aula
