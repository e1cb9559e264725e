#include "platform/scene/scene.h"

#include "platform/core/component.h"
#include "platform/core/format.h"
#include "platform/engine/engine.h"
#include "platform/scene/scene_file.h"

#include <algorithm>
#include <unordered_set>

namespace aula {

Scene::Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

Scene::~Scene() {
    const bool record = engine_.transcript().recording();
    // Children first, in reverse creation order, so that nothing outlives what it hangs under.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
        if (record)
            engine_.transcript().record("object destroy", (*it)->name());
    all_.clear();
    updates_.clear();
    fixed_.clear();
    gui_.clear();
    pendingStart_.clear();
    objects_.clear();
    while (!roots_.empty())
        roots_.pop_back();
}

SceneObject& Scene::createObject(std::string name, SceneObject* parent, std::string fileId) {
    auto object = std::unique_ptr<SceneObject>(
        new SceneObject(engine_, *this, std::move(name), std::move(fileId)));
    SceneObject& ref = *object;
    if (parent) {
        object->parent_ = parent;
        object->activeInHierarchy_ = parent->activeInHierarchy_;
        parent->children_.push_back(std::move(object));
    } else {
        roots_.push_back(std::move(object));
    }
    objects_.push_back(&ref);
    if (!ref.fileId().empty())
        byFileId_.emplace(ref.fileId(), &ref);
    if (engine_.transcript().recording())
        engine_.transcript().record("object create", ref.name());
    return ref;
}

void Scene::registerComponent(Component& c) {
    all_.push_back(&c);
    const unsigned h = c.type().handlers;
    if (h & kUpdate)
        updates_.push_back(&c);
    if (h & kFixedUpdate)
        fixed_.push_back(&c);
    if (h & kGui)
        gui_.push_back(&c);
}

Component& Scene::addComponent(SceneObject& object, const TypeInfo& type) {
    std::unique_ptr<Component> c = type.create();
    c->object_ = &object;
    c->type_ = &type;
    Component& ref = *c;
    object.components_.push_back(std::move(c));
    registerComponent(ref);
    engine_.guarded(ref, "onAdded", [&] { ref.onAdded(); });
    if (object.activeInHierarchy()) {
        ref.awoken_ = true;
        pendingStart_.push_back(&ref);
        if (type.handlers & kAwake)
            engine_.guarded(ref, "awake", [&] { ref.awake(); });
    }
    return ref;
}

namespace {

// Writes one plain value of a description into the field's storage.
void setPlain(void* p, const FieldScalar& v) {
    std::visit(
        [p](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (!std::is_same_v<X, RefName> &&
                          !std::is_same_v<X, std::vector<BindingDesc>>)
                *static_cast<X*>(p) = x;
        },
        v);
}

struct PendingRefs {
    struct Item {
        void* slot;
        const ValueOps* ops;
        const FieldScalar* value;
        Component* owner;
        const FieldInfo* field;
    };
    std::vector<Item> items;
};

} // namespace

SceneObject& Scene::build(const ObjectDesc& desc, SceneObject* parent,
                          std::vector<SceneObject*>& made,
                          std::unordered_map<std::string, SceneObject*>& ids) {
    SceneObject& object = createObject(desc.name, parent, desc.id);
    object.activeSelf_ = desc.active;
    object.activeInHierarchy_ = desc.active && (!parent || parent->activeInHierarchy_);
    object.transform().localPosition = desc.position;
    object.transform().localRotation = desc.rotation;
    object.transform().localScale = desc.scale;
    made.push_back(&object);
    ids[desc.id] = &object;
    for (const ObjectDesc& child : desc.children)
        build(child, &object, made, ids);
    return object;
}

std::vector<SceneObject*> Scene::instantiate(const SceneDescription& description,
                                             const Vec3* position) {
    // Objects first, so that references between them can be resolved; then components with their
    // fields; then references; then every new component wakes, in file order, before any starts.
    std::vector<SceneObject*> made;
    std::vector<SceneObject*> roots;
    made.reserve(description.objectCount);
    std::unordered_map<std::string, SceneObject*> ids;
    ids.reserve(description.objectCount);
    for (const ObjectDesc& root : description.roots) {
        SceneObject& r = build(root, nullptr, made, ids);
        if (position) {
            r.transform().localPosition = *position;
            r.transform().localRotation = Quat(1.0f, 0.0f, 0.0f, 0.0f);
        }
        roots.push_back(&r);
    }

    // Walk the descriptions in the same order the objects were made.
    std::vector<const ObjectDesc*> descs;
    descs.reserve(made.size());
    auto flatten = [&descs](const ObjectDesc& d, auto& self) -> void {
        descs.push_back(&d);
        for (const ObjectDesc& c : d.children)
            self(c, self);
    };
    for (const ObjectDesc& root : description.roots)
        flatten(root, flatten);

    PendingRefs refs;
    std::vector<Component*> fresh;
    for (std::size_t i = 0; i < made.size(); ++i) {
        SceneObject& object = *made[i];
        for (const ComponentDesc& cd : descs[i]->components) {
            std::unique_ptr<Component> c = cd.type->create();
            c->object_ = &object;
            c->type_ = cd.type;
            Component& comp = *c;
            object.components_.push_back(std::move(c));
            registerComponent(comp);
            fresh.push_back(&comp);
            for (const FieldValueDesc& fv : cd.fields) {
                void* slot = fv.field->address(comp);
                const ValueOps& ops = fv.field->element;
                const bool deferred =
                    ops.kind == FieldKind::ObjectRef || ops.kind == FieldKind::ComponentRef ||
                    ops.kind == FieldKind::AssetRef || ops.kind == FieldKind::Event;
                if (fv.field->isArray) {
                    fv.field->resize(slot, fv.values.size());
                    for (std::size_t k = 0; k < fv.values.size(); ++k) {
                        void* element = fv.field->at(slot, k);
                        if (deferred)
                            refs.items.push_back({element, &ops, &fv.values[k], &comp, fv.field});
                        else
                            setPlain(element, fv.values[k]);
                    }
                } else if (!fv.values.empty()) {
                    if (deferred)
                        refs.items.push_back({slot, &ops, &fv.values[0], &comp, fv.field});
                    else
                        setPlain(slot, fv.values[0]);
                }
            }
        }
    }

    for (const PendingRefs::Item& item : refs.items) {
        if (item.ops->kind == FieldKind::Event) {
            UiEvent* event = item.ops->asEvent(item.slot);
            event->bindings.clear();
            for (const BindingDesc& b : std::get<std::vector<BindingDesc>>(*item.value)) {
                auto it = ids.find(b.objectId);
                Component* target = it == ids.end() ? nullptr : it->second->getComponent(*b.type);
                event->bindings.push_back({Ref<Component>(target), b.operation, b.argument});
            }
            continue;
        }
        const std::string& key = std::get<RefName>(*item.value).key;
        Object* target = nullptr;
        if (!key.empty()) {
            if (item.ops->kind == FieldKind::AssetRef) {
                Result<Asset*> asset = engine_.assets().load(item.ops->target, key);
                if (asset)
                    target = asset.value();
                else
                    engine_.log().error(item.owner->type().name + "." + item.field->name + ": " +
                                        asset.message());
            } else if (auto it = ids.find(key); it != ids.end()) {
                if (item.ops->kind == FieldKind::ObjectRef) {
                    target = it->second;
                } else {
                    for (const auto& c : it->second->components())
                        if (item.ops->accepts(c.get())) {
                            target = c.get();
                            break;
                        }
                }
            }
        }
        if (target && !item.ops->accepts(target))
            target = nullptr;
        item.ops->setRef(item.slot, target);
    }

    for (Component* c : fresh) {
        if (!c->object_->activeInHierarchy())
            continue;
        c->awoken_ = true;
        pendingStart_.push_back(c);
        if (c->type().handlers & kAwake)
            engine_.guarded(*c, "awake", [c] { c->awake(); });
    }
    return roots;
}

SceneObject* Scene::find(std::string_view name) const {
    for (SceneObject* o : objects_)
        if (o->name() == name && o->activeInHierarchy() && !o->destroyRequested_)
            return o;
    return nullptr;
}

SceneObject* Scene::findByFileId(std::string_view id) const {
    auto it = byFileId_.find(std::string(id));
    return it == byFileId_.end() ? nullptr : it->second;
}

void Scene::destroy(SceneObject& object) {
    if (object.destroyRequested_)
        return;
    object.destroyRequested_ = true;
    destroyObjects_.push_back(&object);
}

void Scene::destroy(Component& component) {
    if (std::find(destroyComponents_.begin(), destroyComponents_.end(), &component) ==
        destroyComponents_.end())
        destroyComponents_.push_back(&component);
}

void Scene::wake(SceneObject& object) {
    if (!object.activeInHierarchy())
        return;
    for (auto& c : object.components_) {
        if (c->awoken_)
            continue;
        c->awoken_ = true;
        pendingStart_.push_back(c.get());
        if (c->type().handlers & kAwake)
            engine_.guarded(*c, "awake", [&c] { c->awake(); });
    }
    for (std::size_t i = 0; i < object.children_.size(); ++i)
        wake(*object.children_[i]);
}

void Scene::runStarts() {
    // Components that wake while others start wait for the next start step.
    std::vector<Component*> batch;
    batch.swap(pendingStart_);
    for (Component* c : batch) {
        if (c->started_)
            continue;
        if (!c->object_->activeInHierarchy()) {
            pendingStart_.push_back(c);
            continue;
        }
        c->started_ = true;
        if (c->type().handlers & kStart)
            engine_.guarded(*c, "start", [c] { c->start(); });
    }
}

void Scene::runUpdates() {
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        Component* c = updates_[i];
        if (c->started_ && c->object_->activeInHierarchy())
            engine_.guarded(*c, "update", [c] { c->update(); });
    }
}

void Scene::runFixedUpdates() {
    for (std::size_t i = 0; i < fixed_.size(); ++i) {
        Component* c = fixed_[i];
        if (c->started_ && c->object_->activeInHierarchy())
            engine_.guarded(*c, "fixedUpdate", [c] { c->fixedUpdate(); });
    }
}

void Scene::runGuiPass() {
    for (std::size_t i = 0; i < gui_.size(); ++i) {
        Component* c = gui_[i];
        if (c->awoken_ && c->object_->activeInHierarchy()) {
            const ObjectId id = c->objectId();
            engine_.gui().beginHandler((std::uint64_t{id.generation} << 32) | id.index);
            engine_.guarded(*c, "onGui", [c] { c->onGui(); });
        }
    }
}

void Scene::collect(SceneObject& object, std::vector<Component*>& components,
                    std::vector<SceneObject*>& objects) {
    objects.push_back(&object);
    for (auto& c : object.components_)
        components.push_back(c.get());
    for (auto& child : object.children_)
        collect(*child, components, objects);
}

void Scene::flushDestroys() {
    if (destroyObjects_.empty() && destroyComponents_.empty())
        return;
    std::vector<SceneObject*> objects;
    objects.swap(destroyObjects_);
    std::vector<Component*> components;
    components.swap(destroyComponents_);

    // A destroyed object takes its subtree with it; an object inside a subtree already going is
    // dropped from the list so that nothing is freed twice.
    std::unordered_set<SceneObject*> going;
    std::vector<Component*> goneComponents;
    std::vector<SceneObject*> goneObjects;
    std::vector<SceneObject*> tops;
    for (SceneObject* o : objects) {
        bool inside = false;
        for (SceneObject* p = o->parent_; p; p = p->parent_)
            if (p->destroyRequested_)
                inside = true;
        if (!inside)
            tops.push_back(o);
    }
    for (SceneObject* o : tops)
        collect(*o, goneComponents, goneObjects);
    for (SceneObject* o : goneObjects)
        going.insert(o);
    std::unordered_set<Component*> gone(goneComponents.begin(), goneComponents.end());
    std::vector<Component*> singles;
    for (Component* c : components)
        if (!gone.count(c) && !going.count(c->object_)) {
            gone.insert(c);
            singles.push_back(c);
        }

    auto prune = [&gone](std::vector<Component*>& list) {
        std::erase_if(list, [&gone](Component* c) { return gone.count(c) > 0; });
    };
    prune(all_);
    prune(updates_);
    prune(fixed_);
    prune(gui_);
    prune(pendingStart_);
    std::erase_if(objects_, [&going](SceneObject* o) { return going.count(o) > 0; });
    for (SceneObject* o : goneObjects)
        if (!o->fileId().empty()) {
            auto it = byFileId_.find(o->fileId());
            if (it != byFileId_.end() && it->second == o)
                byFileId_.erase(it);
        }

    for (Component* c : singles) {
        SceneObject& owner = *c->object_;
        if (c->routines_ > 0)
            engine_.scheduler().killRoutinesOf(*c);
        std::erase_if(owner.components_,
                      [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    if (engine_.transcript().recording())
        for (SceneObject* o : goneObjects)
            engine_.transcript().record("object destroy", o->name());
    for (SceneObject* o : tops)
        destroyNow(*o);
}

void Scene::destroyNow(SceneObject& object) {
    auto& siblings = object.parent_ ? object.parent_->children_ : roots_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&object](const auto& p) { return p.get() == &object; });
    if (it != siblings.end()) {
        // Moved out first, so that the sibling list is whole while the subtree's destructors run.
        std::unique_ptr<SceneObject> doomed = std::move(*it);
        siblings.erase(it);
        doomed.reset();
    }
}

} // namespace aula
