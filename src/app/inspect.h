// What the registry and a live object look like from outside: `--describe-types` and the
// scenario runner's `dump`.
#pragma once

#include <string>

namespace aula {

class Component;
class SceneObject;
class TypeRegistry;
struct FieldInfo;

// Every registered type with its fields (name, kind, access, constructor value) and its
// operations (name and argument kind), as JSON.
std::string describeTypes(const TypeRegistry& types);
// A field's current value as JSON text (floats in shortest form).
std::string fieldValueJson(const FieldInfo& field, Component& component);
// One line: the object's name, active flags, position, and every component with its fields.
std::string dumpObject(SceneObject& object);

} // namespace aula
