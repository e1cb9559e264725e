/*
 * Answers lookups of component types by name or C++ type, and of a type's fields and operations by
 * name. Registration puts each description into a name map that owns it, while the type map and
 * the ordered list hold plain pointers into the same object. Lookups that find nothing return
 * null, so callers must check.
 */
#include "platform/core/type_registry.h"

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace aula {

std::string_view fieldKindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
        return "text";
    case FieldKind::Bool:
        return "bool";
    case FieldKind::Int:
        return "int";
    case FieldKind::Float:
        return "float";
    case FieldKind::Color:
        return "color";
    case FieldKind::Vec2:
        return "vec2";
    case FieldKind::Vec3:
        return "vec3";
    case FieldKind::Vec4:
        return "vec4";
    case FieldKind::ObjectRef:
        return "object";
    case FieldKind::ComponentRef:
        return "component";
    case FieldKind::AssetRef:
        return "asset";
    case FieldKind::Event:
        return "event";
    case FieldKind::Array:
        return "array";
    }
    // Reached only by a value outside the enum, as each kind returns above.
    return "?";
}

// The result points into the `fields` vector, so adding a field afterwards can invalidate it.
const FieldInfo* TypeInfo::findField(std::string_view field) const {
    for (const FieldInfo& f : fields)
        if (f.name == field)
            return &f;
    return nullptr;
}

const OperationInfo* TypeInfo::findOperation(std::string_view operation) const {
    for (const OperationInfo& o : operations)
        if (o.name == operation)
            return &o;
    return nullptr;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// Tries scene objects first, then registered components, then named assets. The last resort,
// `type.name()`, is implementation-defined text, so its spelling varies between compilers.
std::string TypeRegistry::targetName(std::type_index type) const {
    if (type == typeid(SceneObject))
        return "SceneObject";
    if (const TypeInfo* t = find(type))
        return t->name;
    if (auto it = assetNames_.find(type); it != assetNames_.end())
        return it->second;
    // A component base class that is not itself registered (a reference to any component).
    return type == typeid(Component) ? "Component" : type.name();
}

void TypeRegistry::nameAssetType(std::type_index type, std::string name) {
    // Naming the same type again replaces the earlier name.
    assetNames_[type] = std::move(name);
}

const TypeInfo& TypeRegistry::insert(std::unique_ptr<TypeInfo> info) {
    assert(!byName_.count(info->name) &&
           "TypeRegistry::add: a type of this name is registered already");
    // Taken before `info` is moved into the map below. The move hands over ownership without
    // relocating the TypeInfo, so this pointer stays good for the other two containers and the
    // returned reference.
    const TypeInfo* raw = info.get();
    byType_[raw->cppType] = raw;
    order_.push_back(raw);
    byName_.emplace(raw->name, std::move(info));
    return *raw;
}

} // namespace aula
