// Engine objects and the weak references that name them.
//
// Every scene object, component and asset is an `Object`. Each one holds an `ObjectId` (a slot
// index and a generation) registered in one process-wide table while it lives. A `Ref<T>` stores
// only the id, so once its target is destroyed the generation no longer matches and the reference
// reads as unset. Deferred work (delayed calls, routines, UI bindings) holds ids for the same
// reason: a dead target is skipped, never touched.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace aula {

struct ObjectId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0; // 0 never names a live object

    bool valid() const { return generation != 0; }
    friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

struct ObjectIdHash {
    std::size_t operator()(ObjectId id) const {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.generation} << 32) | id.index);
    }
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId objectId() const { return id_; }

private:
    ObjectId id_;
};

// The table of live objects. Only the main thread touches it.
class ObjectTable {
public:
    static ObjectId add(Object* object);
    static void remove(ObjectId id);
    static Object* find(ObjectId id);
    static std::size_t liveCount();
};

// A weak reference: set while its target lives, unset once it is destroyed. Copying is cheap and
// "is it set?" is one table look-up, the same for objects, components and assets.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(T* target) : id_(target ? target->objectId() : ObjectId{}) {}
    Ref(T& target) : id_(target.objectId()) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const {
        if (!id_.valid())
            return nullptr;
        // The table only ever holds the object the id was made from, so the cast is exact.
        return static_cast<T*>(ObjectTable::find(id_));
    }
    bool isSet() const { return get() != nullptr; }
    explicit operator bool() const { return isSet(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    void reset() { id_ = {}; }
    ObjectId id() const { return id_; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.id_ == b.id_; }

private:
    ObjectId id_;
};

} // namespace aula
