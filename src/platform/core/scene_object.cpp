/*
 * Computes world positions and rotations by walking up the parent chain on each call, so nothing
 * world-space is cached and a moved parent shows at once in its descendants. Active state works
 * the other way: it is stored per object and pushed down the tree when a flag changes, after which
 * the host is asked to wake the object. Destruction takes children first, then routines, then
 * components.
 */
#include "platform/core/scene_object.h"

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/format.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace aula {

// Each ancestor applies scale, then rotation, then translation. Under an unrotated parent at x = 1
// with scale 2, a local x of 3 gives 1 + 2 * 3 = 7.
Vec3 Transform::position() const {
    Vec3 p = localPosition;
    for (const SceneObject* o = owner_.parent(); o; o = o->parent()) {
        const Transform& t = o->transform();
        p = t.localPosition + t.localRotation * (t.localScale * p);
    }
    return p;
}

Quat Transform::rotation() const {
    Quat q = localRotation;
    for (const SceneObject* o = owner_.parent(); o; o = o->parent())
        q = o->transform().localRotation * q;
    return q;
}

void Transform::setPosition(Vec3 world) {
    const SceneObject* parent = owner_.parent();
    if (!parent) {
        localPosition = world;
        return;
    }
    const Transform& pt = parent->transform();
    const Vec3 local = glm::inverse(pt.rotation()) * (world - pt.position());
    Vec3 scale{1.0f};
    for (const SceneObject* o = parent; o; o = o->parent())
        scale *= o->transform().localScale;
    // An axis scaled to zero gets 0 here, since dividing by it would store an infinity or NaN.
    localPosition =
        Vec3(scale.x != 0.0f ? local.x / scale.x : 0.0f, scale.y != 0.0f ? local.y / scale.y : 0.0f,
             scale.z != 0.0f ? local.z / scale.z : 0.0f);
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
    const float length = glm::length(axis);
    // Written as a negated comparison so that a NaN length also returns.
    if (!(length > 0.0f))
        return;
    const Quat turn = glm::angleAxis(glm::radians(degrees), axis / length);
    setPosition(point + turn * (position() - point));
    // The new world orientation, brought back into the parent's frame.
    const SceneObject* parent = owner_.parent();
    const Quat world = turn * rotation();
    // World rotation is parent times local, hence the inverse on the left. About one shared axis,
    // a world turn of 60 degrees under a parent at 30 leaves 30 local.
    localRotation = parent ? glm::inverse(parent->transform().rotation()) * world : world;
}

SceneObject::SceneObject(Engine& engine, Scene& scene, ObjectHost& host, std::string name,
                         std::string fileId)
    : engine_(engine), scene_(scene), host_(host), name_(std::move(name)),
      fileId_(std::move(fileId)) {}

SceneObject::~SceneObject() {
    children_.clear();
    Scheduler& scheduler = engine_.scheduler();
    // Routines go first, while the component they run on is whole.
    for (auto& c : components_)
        if (c->routines_ > 0)
            scheduler.killRoutinesOf(*c);
    // Components go in reverse order, last one first.
    while (!components_.empty())
        components_.pop_back();
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active)
        return;
    activeSelf_ = active;
    // Written here, where the flag changes, so that every cause (a component, a UI binding, a
    // scenario) shows in the transcript once per change.
    engine_.transcript().record("object", "active " + name_ + (active ? " true" : " false"));
    // The flags of the whole subtree must be settled before the host is told to wake it.
    updateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
    if (activeInHierarchy_)
        host_.wake(*this);
}

void SceneObject::updateActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    // Children derive their state from this value, so an unchanged value ends the walk here.
    if (now == activeInHierarchy_)
        return;
    activeInHierarchy_ = now;
    for (auto& child : children_)
        child->updateActiveInHierarchy(now);
}

// The first match in component order wins, and a component of a derived type matches too.
Component* SceneObject::getComponent(const TypeInfo& type) const {
    for (const auto& c : components_)
        if (type.isInstance(*c))
            return c.get();
    return nullptr;
}

} // namespace aula
