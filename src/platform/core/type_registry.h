// The type registry: every component type by name, with its editor fields and its operations
// callable by name. Scene files are checked against it, `--describe-types` prints it, delayed calls
// and UI bindings find operations through it.
//
// A component type describes itself in a static `describe(TypeBuilder<T>&)`, which may name private
// members. The app registers every type in one explicit list (app/register_types.cpp).
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ui_event.h"
#include "platform/core/value.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace aula {

class Component;
class SceneObject;
class Asset;

enum class FieldKind {
    Text,
    Bool,
    Int,
    Float,
    Color,
    Vec2,
    Vec3,
    Vec4,
    ObjectRef,
    ComponentRef,
    AssetRef,
    Event,
    Array,
};

std::string_view fieldKindName(FieldKind kind);

enum class Access { Public, Private };

// The handlers a type overrides; the tick skips components whose type lacks a handler.
enum Handler : unsigned {
    kAwake = 1u << 0,
    kStart = 1u << 1,
    kUpdate = 1u << 2,
    kFixedUpdate = 1u << 3,
    kGui = 1u << 4,
    kPress = 1u << 5,
    kDrag = 1u << 6,
};

// How to read and write one value of a field (or one element of an array field) through a pointer
// to it. Reference kinds check the target's type with `accepts` before `setRef`.
struct ValueOps {
    FieldKind kind = FieldKind::Text;
    std::type_index target = typeid(void); // component or asset type of a reference
    std::function<bool(const Object*)> accepts;
    std::function<void(void*, Object*)> setRef;
    std::function<ObjectId(const void*)> getRef;
    ArgKind eventPasses = ArgKind::None; // events: the value passed to bindings without an argument
    std::function<UiEvent*(void*)> asEvent;
};

struct FieldInfo {
    std::string name;
    Access access = Access::Public;
    bool isArray = false;
    ValueOps element;                             // the field itself, or each element of an array
    std::function<void*(Component&)> address;     // the member inside a component
    std::function<std::size_t(const void*)> size; // arrays only
    std::function<void(void*, std::size_t)> resize;
    std::function<void*(void*, std::size_t)> at;

    FieldKind kind() const { return isArray ? FieldKind::Array : element.kind; }
};

struct OperationInfo {
    std::string name;
    ArgKind argument = ArgKind::None;
    std::function<void(Component&, const Value&)> call;
};

// The fields a scene file gives one component, as a type's own checks see them: what its fields
// must keep together beyond each one's kind, such as a border that fits the picture another field
// names. Only values that passed their own field's check are there; a check reports what it finds
// at the value of the field it names, as a problem of the file.
class GivenFields {
public:
    virtual ~GivenFields() = default;
    // The value the file gives a field of that kind; none when it gives none.
    virtual const std::string* text(std::string_view field) const = 0;
    virtual std::optional<Vec4> vec4(std::string_view field) const = 0;
    // The size of the usable picture an asset field names, with its path; none when the field
    // names none, or a picture that cannot be used (which is reported on its own).
    virtual std::optional<PixelSize> picture(std::string_view field) const = 0;
    virtual std::string_view path(std::string_view field) const = 0;
    // How a problem names the value the file gives `field`: `the text "abc"`, `an array of 3
    // elements`, as the reader's own problems do.
    virtual std::string found(std::string_view field) const = 0;
    // A problem at the value of `field`, which the file gives: what was expected, what was found.
    virtual void problem(std::string_view field, std::string what) = 0;
};

struct TypeInfo {
    std::string name;
    std::type_index cppType = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Component&)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    // The type's checks of the fields a scene file gives it together (TypeBuilder::check).
    std::vector<std::function<void(GivenFields&)>> checks;
    unsigned handlers = 0;

    const FieldInfo* findField(std::string_view field) const;
    const OperationInfo* findOperation(std::string_view operation) const;
};

namespace detail {

template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};

template <class M> ValueOps valueOps() {
    ValueOps ops;
    if constexpr (std::is_same_v<M, std::string>)
        ops.kind = FieldKind::Text;
    else if constexpr (std::is_same_v<M, bool>)
        ops.kind = FieldKind::Bool;
    else if constexpr (std::is_same_v<M, std::int32_t>)
        ops.kind = FieldKind::Int;
    else if constexpr (std::is_same_v<M, float>)
        ops.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<M, Color>)
        ops.kind = FieldKind::Color;
    else if constexpr (std::is_same_v<M, Vec2>)
        ops.kind = FieldKind::Vec2;
    else if constexpr (std::is_same_v<M, Vec3>)
        ops.kind = FieldKind::Vec3;
    else if constexpr (std::is_same_v<M, Vec4>)
        ops.kind = FieldKind::Vec4;
    else if constexpr (std::is_base_of_v<UiEvent, M>) {
        ops.kind = FieldKind::Event;
        ops.eventPasses = M().passes();
        ops.asEvent = [](void* p) -> UiEvent* { return static_cast<M*>(p); };
    } else if constexpr (IsRef<M>::value) {
        using T = typename IsRef<M>::Target;
        if constexpr (std::is_same_v<T, SceneObject>)
            ops.kind = FieldKind::ObjectRef;
        else if constexpr (std::is_base_of_v<Component, T>)
            ops.kind = FieldKind::ComponentRef;
        else if constexpr (std::is_base_of_v<Asset, T>)
            ops.kind = FieldKind::AssetRef;
        else
            static_assert(sizeof(T) == 0,
                          "a Ref field names a scene object, a component or an asset");
        ops.target = typeid(T);
        ops.accepts = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
        ops.setRef = [](void* p, Object* o) {
            *static_cast<Ref<T>*>(p) = Ref<T>(o ? dynamic_cast<T*>(o) : nullptr);
        };
        ops.getRef = [](const void* p) { return static_cast<const Ref<T>*>(p)->id(); };
    } else {
        static_assert(sizeof(M) == 0, "this member type cannot be an editor field");
    }
    return ops;
}

// A handler counts as overridden when `&T::handler` no longer names Component's own member.
template <class T> unsigned handlersOf() {
    unsigned h = 0;
    if constexpr (!std::is_same_v<decltype(&T::awake), void (Component::*)()>)
        h |= kAwake;
    if constexpr (!std::is_same_v<decltype(&T::start), void (Component::*)()>)
        h |= kStart;
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>)
        h |= kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>)
        h |= kFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::onGui), void (Component::*)()>)
        h |= kGui;
    if constexpr (!std::is_same_v<decltype(&T::onPress), void (Component::*)()>)
        h |= kPress;
    if constexpr (!std::is_same_v<decltype(&T::onDrag), void (Component::*)()>)
        h |= kDrag;
    return h;
}

template <class A> constexpr ArgKind argKindOf() {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, std::string>)
        return ArgKind::Text;
    else if constexpr (std::is_same_v<D, bool>)
        return ArgKind::Bool;
    else if constexpr (std::is_same_v<D, std::int32_t>)
        return ArgKind::Int;
    else if constexpr (std::is_same_v<D, float>)
        return ArgKind::Float;
    else
        static_assert(sizeof(A) == 0,
                      "an operation takes no argument or one text, bool, int or float");
}

template <class A> decltype(auto) argOf(const Value& v) {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, std::string>)
        return v.text();
    else if constexpr (std::is_same_v<D, bool>)
        return v.boolean();
    else if constexpr (std::is_same_v<D, std::int32_t>)
        return v.integer();
    else
        return v.number();
}

} // namespace detail

template <class T> class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    // `C` is T or a base of T, so that inherited members can be fields too.
    template <class M, class C>
    requires std::is_base_of_v<C, T> TypeBuilder& field(std::string name, M C::*member,
                                                        Access access = Access::Public) {
        FieldInfo f;
        f.name = std::move(name);
        f.access = access;
        f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
        if constexpr (detail::IsVector<M>::value) {
            using E = typename detail::IsVector<M>::Element;
            f.isArray = true;
            f.element = detail::valueOps<E>();
            f.size = [](const void* p) { return static_cast<const M*>(p)->size(); };
            f.resize = [](void* p, std::size_t n) { static_cast<M*>(p)->resize(n); };
            f.at = [](void* p, std::size_t i) -> void* { return &(*static_cast<M*>(p))[i]; };
        } else {
            f.element = detail::valueOps<M>();
        }
        assert(!info_.findField(f.name) && "TypeBuilder::field: the field name is taken");
        info_.fields.push_back(std::move(f));
        return *this;
    }
    template <class M> TypeBuilder& privateField(std::string name, M T::*member) {
        return field(std::move(name), member, Access::Private);
    }
    // A field that no member pointer can name, such as one element of a fixed array that scene
    // files still see as a field of its own ("imagen01", "imagen02", ...). `get` returns the
    // member inside the component; it must not keep state of its own.
    template <class Get>
    requires std::is_lvalue_reference_v<std::invoke_result_t<const Get&, T&>> TypeBuilder&
    fieldVia(std::string name, Get get, Access access = Access::Public) {
        using M = std::remove_reference_t<std::invoke_result_t<const Get&, T&>>;
        static_assert(!detail::IsVector<M>::value, "an array field needs a member pointer");
        FieldInfo f;
        f.name = std::move(name);
        f.access = access;
        f.address = [get](Component& c) -> void* { return &get(static_cast<T&>(c)); };
        f.element = detail::valueOps<M>();
        assert(!info_.findField(f.name) && "TypeBuilder::fieldVia: the field name is taken");
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // A check of what the fields must keep together in a scene file, run when the file is read
    // (and by `--check-scenes`), after each field's own check.
    TypeBuilder& check(std::function<void(GivenFields&)> f) {
        info_.checks.push_back(std::move(f));
        return *this;
    }

    template <class R> TypeBuilder& operation(std::string name, R (T::*method)()) {
        return add(std::move(name), ArgKind::None,
                   [method](Component& c, const Value&) { (static_cast<T&>(c).*method)(); });
    }
    template <class R, class A> TypeBuilder& operation(std::string name, R (T::*method)(A)) {
        return add(std::move(name), detail::argKindOf<A>(), [method](Component& c, const Value& v) {
            (static_cast<T&>(c).*method)(detail::argOf<A>(v));
        });
    }

private:
    TypeBuilder& add(std::string name, ArgKind arg,
                     std::function<void(Component&, const Value&)> f) {
        assert(!info_.findOperation(name) && "TypeBuilder::operation: the operation name is taken");
        info_.operations.push_back({std::move(name), arg, std::move(f)});
        return *this;
    }
    TypeInfo& info_;
};

class TypeRegistry {
public:
    // Registers T under T::kTypeName, with the fields and operations of T::describe.
    template <class T> const TypeInfo& add() {
        auto info = std::make_unique<TypeInfo>();
        info->name = std::string(T::kTypeName);
        info->cppType = typeid(T);
        info->create = [] { return std::unique_ptr<Component>(new T()); };
        info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        info->handlers = detail::handlersOf<T>();
        TypeBuilder<T> builder(*info);
        T::describe(builder);
        return insert(std::move(info));
    }

    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    template <class T> const TypeInfo& of() const {
        const TypeInfo* t = find(typeid(T));
        assert(t && "TypeRegistry::of: the type was never registered (see app/register_types.cpp)");
        return *t;
    }
    // The name a reference field's target type is known by: a registered component type, an asset
    // kind, or "SceneObject".
    std::string targetName(std::type_index type) const;
    void nameAssetType(std::type_index type, std::string name);

    // Registration order, which is also the order `--describe-types` prints.
    const std::vector<const TypeInfo*>& types() const { return order_; }

private:
    const TypeInfo& insert(std::unique_ptr<TypeInfo> info);

    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
    std::map<std::type_index, const TypeInfo*> byType_;
    std::map<std::type_index, std::string> assetNames_;
    std::vector<const TypeInfo*> order_;
};

} // namespace aula
