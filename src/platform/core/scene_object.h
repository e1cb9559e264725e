// Scene objects: a name, an own active flag, a place in the hierarchy, a transform and components.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

#include <memory>
#include <string>
#include <vector>

namespace aula {

class Component;
class Engine;
class Scene;
class SceneObject;
struct TypeInfo;

class Transform {
public:
    Vec3 localPosition{0.0f};
    Quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 localScale{1.0f};

    Vec3 position() const;
    void setPosition(Vec3 world);
    Quat rotation() const;
    // Turns the object by `degrees` about the line through the world point `point` along the world
    // direction `axis` (right-handed about the axis as given), moving its position and its
    // orientation together. An axis of no length turns nothing.
    void rotateAround(Vec3 point, Vec3 axis, float degrees);

private:
    friend class SceneObject;
    explicit Transform(SceneObject& owner) : owner_(owner) {}
    SceneObject& owner_;
};

// What an object asks of the scene that holds it. The scene lives in a room above this one, so the
// object reaches it through this.
class ObjectHost {
public:
    // `object` became active in the hierarchy: its components that have not woken wake now.
    virtual void wake(SceneObject& object) = 0;

protected:
    virtual ~ObjectHost() = default;
};

class SceneObject : public Object {
public:
    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // The id the object has in its scene or template file ("" for objects made by code).
    const std::string& fileId() const { return fileId_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Activating an object wakes the components under it that have not woken yet; they start at the
    // next start step. A change of the flag writes `object active NAME true|false`.
    void setActive(bool active);

    SceneObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component* getComponent(const TypeInfo& type) const;
    template <class T> T* getComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        return nullptr;
    }

    Engine& engine() const { return engine_; }
    Scene& scene() const { return scene_; }
    bool destroyRequested() const { return destroyRequested_; }

private:
    friend class Scene;
    SceneObject(Engine& engine, Scene& scene, ObjectHost& host, std::string name,
                std::string fileId);
    void updateActiveInHierarchy(bool parentActive);

    Engine& engine_;
    Scene& scene_;
    ObjectHost& host_; // the same scene, as this room sees it
    std::string name_;
    std::string fileId_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyRequested_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_{*this};
};

} // namespace aula
