// Components: the behaviours attached to scene objects.
//
// A component type derives from `Component`, names itself in `static constexpr std::string_view
// kTypeName`, lists its fields and operations in `static void describe(TypeBuilder<T>&)`, and
// overrides the handlers it needs. Handlers must be public so that the registry can see which ones
// a type overrides; the tick calls only those.
#pragma once

#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/core/scene_object.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace aula {

class Engine;
struct TypeInfo;

// A scene whose editor references are missing or wrong. Raised inside an operation, it ends the
// operation, and the engine logs it as "Type.operation: message"; the app goes on.
class SceneSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Component : public Object {
public:
    ~Component() override;

    // Called once, when the object is first active in the hierarchy (at scene load: before any
    // component of the scene starts).
    virtual void awake() {}
    // Called once, at the first start step after waking.
    virtual void start() {}
    // Called every frame.
    virtual void update() {}
    // Called every fixed step of 0.02 s.
    virtual void fixedUpdate() {}
    // Called on every immediate-mode GUI pass.
    virtual void onGui() {}
    // Called when the pointer presses on this object's collider.
    virtual void onPress() {}
    // Called every frame while the pointer drags from a press on this object's collider.
    virtual void onDrag() {}
    // Called when code adds the component to an object at run time (`Scene::addComponent`), before
    // it wakes. Components made from a scene file do not get it: their fields come from the file.
    virtual void onAdded() {}

    // False only for a sample made by the registry, which is on no object and reaches no engine.
    bool attached() const { return object_ != nullptr; }
    SceneObject& sceneObject() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    Engine& engine() const { return object_->engine(); }
    const TypeInfo& type() const { return *type_; }

    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

    // Calls this component's operation `operation` after `seconds` of scaled time. An unknown name
    // is an error log line naming the type and the operation; nothing is scheduled.
    void invoke(std::string_view operation, float seconds);
    // Runs the routine's first step now; later steps as its waits end. The routine dies with this
    // component.
    void startRoutine(Routine routine);

    // Writes the error line "Type.operation: message", Type being the component's scene type name.
    void logError(std::string_view operation, std::string_view message) const;

    // A missing editor reference (a field the scene file left unset) reads the same everywhere:
    // `the field "F" of object "O" is not set`, O being the object this component is on.
    std::string unsetField(std::string_view field) const;

    // The target of an editor reference the operation cannot do without. When it is unset this
    // raises SceneSetupError, which ends the operation and is logged with its name.
    template <class T> T& need(const Ref<T>& ref, std::string_view field) const {
        if (T* target = ref.get())
            return *target;
        throw SceneSetupError(unsetField(field));
    }
    // The target of an editor reference the operation goes on without. When it is unset this logs
    // `Type.operation: the field "F" of object "O" is not set; consequence` and returns null.
    template <class T>
    T* want(const Ref<T>& ref, std::string_view operation, std::string_view field,
            std::string_view consequence) const {
        T* target = ref.get();
        if (!target)
            logUnset(operation, field, consequence);
        return target;
    }
    // The line `want` writes, for a reference that is not one `Ref` field (an element of an array
    // field is named "clouds[2]").
    void logUnset(std::string_view operation, std::string_view field,
                  std::string_view consequence) const;

private:
    friend class Scene;
    friend class Scheduler;
    friend class SceneObject;
    SceneObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    int routines_ = 0; // live routines owned, so that destruction only asks when there are some
};

} // namespace aula
