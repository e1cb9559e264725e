// Scene and template files: read, check against the type registry, and turn into a description
// that the main thread makes objects from.
//
// Reading and checking touch no engine object, so an asynchronous load does them off the main
// thread. Every problem found is reported, each naming the file, the line and column where the
// parser knows them, the JSON pointer, the object id, the component type and the field, and what
// was expected against what was found. The format is documented in docs/scene-format.md.
#pragma once

#include "platform/core/math.h"
#include "platform/core/result.h"
#include "platform/core/type_registry.h"
#include "platform/core/value.h"
#include "platform/scene/asset.h"
#include "platform/scene/build_list.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

namespace aula {

// One UI-event binding: call `operation` of the `type` component on object `objectId`.
struct BindingDesc {
    std::string objectId;
    const TypeInfo* type = nullptr;
    const OperationInfo* operation = nullptr;
    std::optional<Value> argument; // absent: no argument, or the event's own value
};

// A reference as the file gives it: an object id, or an asset path; empty when null.
struct RefName {
    std::string key;
};

using FieldScalar = std::variant<std::string, bool, std::int32_t, float, Color, Vec2, Vec3, Vec4,
                                 RefName, std::vector<BindingDesc>>;

struct FieldValueDesc {
    const FieldInfo* field = nullptr;
    std::vector<FieldScalar> values; // one value, or the elements of an array field
};

struct ComponentDesc {
    const TypeInfo* type = nullptr;
    std::vector<FieldValueDesc> fields;
};

struct ObjectDesc {
    std::string id;
    std::string name;
    bool active = true;
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};
    std::vector<ComponentDesc> components;
    std::vector<ObjectDesc> children;
};

enum class FileKind { Scene, Template };

struct SceneDescription {
    std::string name; // the scene's name: the file's stem
    std::string file; // the path it was read from, for messages
    std::vector<ObjectDesc> roots;
    std::vector<std::string> assets; // every usable asset path the file references, once each
    // The C++ asset type each of `assets` is first named as, in the same order: what a background
    // load prepares it as.
    std::vector<std::type_index> assetTypes;
    // The assets it names that cannot be used (not there, or not readable as their kind), each at
    // the first field that names it. Those fields are left unset, so such an asset costs only
    // itself (a silent clip, a plain picture, no mesh); whoever makes the scene logs these.
    Problems unusableAssets;
    std::size_t objectCount = 0;
};

// The assets `d` names, by path and kind, as a loader prepares them.
std::vector<PreparedAsset::Use> assetUses(const SceneDescription& d);

// An object template: the description of one object (with its children and components) that code
// copies into the scene at a position.
class ObjectTemplate : public Asset {
public:
    SceneDescription description;
    std::vector<std::string> uses() const override { return description.assets; }
    // Whether the assets of the template that cannot be used have been logged: once, at its first
    // copy, not at every cloud it makes. Only the main thread copies templates.
    mutable bool unusableReported = false;
};

class SceneReader {
public:
    SceneReader(const TypeRegistry& types, const AssetKinds& kinds, std::filesystem::path assetRoot)
        : types_(types), kinds_(kinds), assetRoot_(std::move(assetRoot)) {}

    // Reads `text` as the contents of `file`. Safe to call from any thread.
    Result<SceneDescription> parse(const std::string& file, std::string_view text,
                                   FileKind kind) const;
    // Reads the file from disk, then parses it.
    Result<SceneDescription> read(const std::filesystem::path& file, FileKind kind) const;

    const std::filesystem::path& assetRoot() const { return assetRoot_; }

private:
    const TypeRegistry& types_;
    const AssetKinds& kinds_;
    std::filesystem::path assetRoot_;
};

// Adds the ObjectTemplate kind, which reads templates with `reader`; the reader must outlive
// `kinds`. It is apart from addCoreAssetKinds because reading a template needs the type registry.
void addTemplateAssetKind(AssetKinds& kinds, const SceneReader& reader);

} // namespace aula
