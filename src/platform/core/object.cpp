/*
 * Keeps the table that turns an object's id into its address. Constructing an `Object` takes a
 * slot and destroying it gives the slot back with a new generation, so ids held elsewhere stop
 * matching even after the slot is reused.
 */
#include "platform/core/object.h"

#include <cassert>

namespace aula {
namespace {

struct Slot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
};

struct Table {
    std::vector<Slot> slots;
    std::vector<std::uint32_t> free;
    std::size_t live = 0;
};

Table& table() {
    // Built on first use, so objects with static storage can register whatever the order of
    // initialisation.
    static Table t;
    return t;
}

} // namespace

ObjectId ObjectTable::add(Object* object) {
    Table& t = table();
    std::uint32_t index;
    if (!t.free.empty()) {
        // The slot keeps the generation `remove` gave it: after {3, 1} is removed, the next object
        // there is {3, 2}.
        index = t.free.back();
        t.free.pop_back();
    } else {
        index = static_cast<std::uint32_t>(t.slots.size());
        t.slots.push_back({});
    }
    Slot& slot = t.slots[index];
    slot.object = object;
    ++t.live;
    return {index, slot.generation};
}

void ObjectTable::remove(ObjectId id) {
    Table& t = table();
    assert(id.index < t.slots.size() && t.slots[id.index].generation == id.generation &&
           "ObjectTable::remove: the id names no live object (destroyed twice?)");
    Slot& slot = t.slots[id.index];
    slot.object = nullptr;
    // Skip 0 on wrap-around so that a default id never matches a live slot.
    slot.generation = slot.generation == UINT32_MAX ? 1 : slot.generation + 1;
    t.free.push_back(id.index);
    --t.live;
}

Object* ObjectTable::find(ObjectId id) {
    Table& t = table();
    if (id.index >= t.slots.size())
        return nullptr;
    const Slot& slot = t.slots[id.index];
    return slot.generation == id.generation ? slot.object : nullptr;
}

std::size_t ObjectTable::liveCount() {
    return table().live;
}

Object::Object() : id_(ObjectTable::add(this)) {}

// Runs after the derived destructors, so the id still finds the object while they run.
Object::~Object() {
    ObjectTable::remove(id_);
}

} // namespace aula
