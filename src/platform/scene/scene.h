// A scene: the objects of one screen, and the lists the tick walks over.
#pragma once

#include "platform/core/math.h"
#include "platform/core/scene_object.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace aula {

class Component;
class Engine;
struct ComponentDesc;
struct ObjectDesc;
struct SceneDescription;
struct TypeInfo;

class Scene : public ObjectHost {
public:
    Scene(Engine& engine, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }

    // Makes an object (under `parent` when given). It is active and has no components.
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr,
                              std::string fileId = {});
    // Adds a component; it wakes at once when its object is active, and starts at the next start
    // step.
    Component& addComponent(SceneObject& object, const TypeInfo& type);

    // Makes the objects of a description and wakes them (all of them before any starts). With a
    // position, the root objects are placed there with no rotation, as templates are. Returns the
    // roots made.
    std::vector<SceneObject*> instantiate(const SceneDescription& description,
                                          const Vec3* position = nullptr);

    // The first object in creation order that has this name and is active in the hierarchy.
    SceneObject* find(std::string_view name) const;
    // The object with this id in the scene's file.
    SceneObject* findByFileId(std::string_view id) const;

    // Destroys take effect at the end of the tick; until then the object is still there.
    void destroy(SceneObject& object);
    void destroy(Component& component);

    std::size_t objectCount() const { return objects_.size(); }
    std::size_t componentCount() const { return all_.size(); }
    const std::vector<SceneObject*>& objects() const { return objects_; }

    // The tick's steps over this scene.
    void runStarts();
    void runUpdates();
    void runFixedUpdates();
    // Calls every active GUI handler; `beginHandler` is told each handler's owner first, so that
    // the GUI tells its controls apart.
    void runGuiPass(const std::function<void(std::uint64_t owner)>& beginHandler);
    void flushDestroys();
    // Wakes the components under `object` that are active and have not woken yet.
    void wake(SceneObject& object) override;

private:
    friend class SceneObject;
    void registerComponent(Component& component);
    void destroyNow(SceneObject& object);
    void collect(SceneObject& object, std::vector<Component*>& components,
                 std::vector<SceneObject*>& objects);

    // The steps of instantiate, in the order it takes them.
    struct Instantiation;
    struct PendingRef;
    void makeObjects(const SceneDescription& description, const Vec3* position, Instantiation& run);
    SceneObject& build(const ObjectDesc& desc, SceneObject* parent, Instantiation& run);
    void makeComponents(Instantiation& run);
    void setFields(Component& component, const ComponentDesc& desc, Instantiation& run);
    void resolveReferences(const Instantiation& run);
    void bindEvent(const PendingRef& item, const Instantiation& run);
    Object* referenceTarget(const PendingRef& item, const Instantiation& run);
    void wakeFresh(const Instantiation& run);

    Engine& engine_;
    std::string name_;
    std::vector<std::unique_ptr<SceneObject>> roots_;
    std::vector<SceneObject*> objects_; // creation order
    std::unordered_map<std::string, SceneObject*> byFileId_;
    std::vector<Component*> all_;
    std::vector<Component*> updates_;
    std::vector<Component*> fixed_;
    std::vector<Component*> gui_;
    std::vector<Component*> pendingStart_;
    std::vector<SceneObject*> destroyObjects_;
    std::vector<Component*> destroyComponents_;
};

} // namespace aula
