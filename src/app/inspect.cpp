/*
 * Renders registered types and live components as text by appending to strings, with values
 * written as JSON fragments. describeTypes walks the registry and dumpObject walks one object's
 * components, and both hand each field to fieldValueJson, which locates the storage inside the
 * component. From there valueText picks the format by field kind, and references go on to refText
 * for a lookup in the object table. Nothing is kept between calls.
 */
#include "app/inspect.h"

#include "platform/core/component.h"
#include "platform/core/format.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"

#include <nlohmann/json.hpp>

namespace aula {
namespace {

// Returns the text with its quotes and escapes. The replace handler turns invalid UTF-8 into the
// replacement character, where the default handler would throw and abort the whole listing. Indent
// -1 keeps it on one line, and the false leaves accented letters unescaped.
std::string jsonString(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string numbers(std::initializer_list<float> values) {
    std::string out = "[";
    for (float v : values) {
        // Before the first value only the bracket is there, so a length above 1 means a comma is
        // due.
        if (out.size() > 1)
            out += ", ";
        out += formatFloat(v);
    }
    return out + "]";
}

// Resolves the stored reference through the object table, so one that finds no object reads as
// null and no stale pointer is followed. The casts below are unchecked: ops.kind must agree with
// the real type of the object found.
std::string refText(const ValueOps& ops, const void* p, const TypeRegistry* types) {
    Object* o = ObjectTable::find(ops.getRef(p));
    if (!o)
        return "null";
    switch (ops.kind) {
    case FieldKind::ObjectRef:
        return jsonString(static_cast<SceneObject*>(o)->name());
    case FieldKind::ComponentRef: {
        auto* c = static_cast<Component*>(o);
        // Joined before quoting, so an Image on the object Logo becomes the single string "Image
        // on Logo".
        return jsonString(c->type().name + " on " + c->sceneObject().name());
    }
    case FieldKind::AssetRef:
        return jsonString(static_cast<Asset*>(o)->path());
    default:
        (void)types;
        return "null";
    }
}

// The pointer must lead to a value of the very type that ops.kind stands for, since each plain
// case casts without a check.
std::string valueText(const ValueOps& ops, const void* p) {
    switch (ops.kind) {
    case FieldKind::Text:
        return jsonString(*static_cast<const std::string*>(p));
    case FieldKind::Bool:
        return *static_cast<const bool*>(p) ? "true" : "false";
    case FieldKind::Int:
        return std::to_string(*static_cast<const std::int32_t*>(p));
    case FieldKind::Float:
        return formatFloat(*static_cast<const float*>(p));
    case FieldKind::Color: {
        const Color& c = *static_cast<const Color*>(p);
        return numbers({c.r, c.g, c.b, c.a});
    }
    case FieldKind::Vec2: {
        const Vec2& v = *static_cast<const Vec2*>(p);
        return numbers({v.x, v.y});
    }
    case FieldKind::Vec3: {
        const Vec3& v = *static_cast<const Vec3*>(p);
        return numbers({v.x, v.y, v.z});
    }
    case FieldKind::Vec4: {
        const Vec4& v = *static_cast<const Vec4*>(p);
        return numbers({v.x, v.y, v.z, v.w});
    }
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef:
    case FieldKind::AssetRef:
        return refText(ops, p, nullptr);
    case FieldKind::Event: {
        // The const_cast only serves the call to asEvent; the event is read here and not changed.
        const UiEvent* e = ops.asEvent(const_cast<void*>(p));
        std::string out = "[";
        for (const UiEvent::Binding& b : e->bindings) {
            if (out.size() > 1)
                out += ", ";
            Component* c = b.target.get();
            // A binding reads as target, dot, operation, then the argument in brackets if it has
            // one: "Button on Ok.Press(3)". A target that no longer exists gives "(gone)" and a
            // missing operation "?", so a binding with neither reads "(gone).?".
            std::string call =
                (c ? c->type().name + " on " + c->sceneObject().name() : std::string("(gone)")) +
                "." + (b.operation ? b.operation->name : std::string("?"));
            if (b.argument) {
                call += '(';
                call += b.argument->toString();
                call += ')';
            }
            out += jsonString(call);
        }
        return out + "]";
    }
    // fieldValueJson takes arrays apart before calling here, so an element kind of Array has no
    // format and ends as null.
    case FieldKind::Array:
        break;
    }
    return "null";
}

} // namespace

// The field has to come from the component's own type, as it does in describeTypes and dumpObject.
// An array with no elements gives "[]".
std::string fieldValueJson(const FieldInfo& field, Component& component) {
    void* p = field.address(component);
    if (!field.isArray)
        return valueText(field.element, p);
    std::string out = "[";
    const std::size_t n = field.size(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            out += ", ";
        out += valueText(field.element, field.at(p, i));
    }
    return out + "]";
}

std::string describeTypes(const TypeRegistry& types) {
    // Written by hand rather than through a JSON library so that floats keep their shortest form.
    std::string out = "{\n  \"types\": [";
    // Separators go in front of entries: a bare newline before the first, a comma and newline
    // before later ones. That avoids a trailing comma, which JSON forbids.
    bool firstType = true;
    for (const TypeInfo* t : types.types()) {
        out += firstType ? "\n" : ",\n";
        firstType = false;
        // Defaults are read from a newly created component that lives for this one pass of the
        // loop. No scene object is given to it.
        std::unique_ptr<Component> sample = t->create();
        out += "    {\n      \"name\": " + jsonString(t->name) + ",\n      \"fields\": [";
        bool first = true;
        for (const FieldInfo& f : t->fields) {
            out += first ? "\n" : ",\n";
            first = false;
            out += "        {\"name\": " + jsonString(f.name) +
                   ", \"kind\": " + jsonString(std::string(fieldKindName(f.kind())));
            if (f.isArray)
                out += ", \"element\": " + jsonString(std::string(fieldKindName(f.element.kind)));
            // Taken from the element, not the field, so an array of references names its target
            // type too.
            const FieldKind k = f.element.kind;
            if (k == FieldKind::ObjectRef || k == FieldKind::ComponentRef ||
                k == FieldKind::AssetRef)
                out += ", \"target\": " + jsonString(types.targetName(f.element.target));
            // The key is left out when the event passes nothing, so a reader must take its absence
            // as none.
            if (k == FieldKind::Event && f.element.eventPasses != ArgKind::None)
                out +=
                    ", \"passes\": " + jsonString(std::string(argKindName(f.element.eventPasses)));
            out += ", \"access\": " + jsonString(f.access == Access::Public ? "public" : "private");
            out += ", \"default\": " + fieldValueJson(f, *sample) + "}";
        }
        out += first ? "],\n" : "\n      ],\n";
        out += "      \"operations\": [";
        // The flag is shared by both lists; without this reset, the operations of a type that has
        // fields would start with a comma.
        first = true;
        for (const OperationInfo& o : t->operations) {
            out += first ? "\n" : ",\n";
            first = false;
            out += "        {\"name\": " + jsonString(o.name) +
                   ", \"argument\": " + jsonString(std::string(argKindName(o.argument))) + "}";
        }
        out += first ? "]\n    }" : "\n      ]\n    }";
    }
    out += firstType ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// The line mixes plain key=value text with JSON values, so it is not a JSON document as a whole.
// The position is the local one, and children are only counted, not dumped in turn.
std::string dumpObject(SceneObject& object) {
    std::string out =
        jsonString(object.name()) + " active=" + (object.activeSelf() ? "true" : "false") +
        " inHierarchy=" + (object.activeInHierarchy() ? "true" : "false") + " position=" +
        numbers({object.transform().localPosition.x, object.transform().localPosition.y,
                 object.transform().localPosition.z}) +
        " children=" + std::to_string(object.children().size());
    for (const auto& c : object.components()) {
        out += " " + c->type().name + "{";
        bool first = true;
        for (const FieldInfo& f : c->type().fields) {
            if (!first)
                out += ", ";
            first = false;
            out += f.name + "=" + fieldValueJson(f, *c);
        }
        out += "}";
    }
    return out;
}

} // namespace aula
