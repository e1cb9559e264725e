/*
 * Holds a tree of scene objects with their components and drives them from creation to
 * destruction. Ownership runs through `roots_`, each object's `children_` and its `components_`;
 * the other lists hold plain pointers and must be pruned before anything is freed. Components
 * enter through addComponent or instantiate, wake once their object is active, start in runStarts,
 * and from then on take part in the update passes. The destroy calls just queue their target, and
 * flushDestroys later unlinks and frees it, so it has to run outside the passes that walk these
 * lists.
 */
#include "platform/scene/scene.h"

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/format.h"
#include "platform/scene/scene_file.h"

#include <algorithm>
#include <unordered_set>

namespace aula {

// The engine is kept by reference and must outlive the scene, whose destructor still uses its
// transcript.
Scene::Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

Scene::~Scene() {
    const bool record = engine_.transcript().recording();
    // Children first, in reverse creation order, so that nothing outlives what it hangs under.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
        if (record)
            engine_.transcript().record("object destroy", (*it)->name());
    // The plain pointers go before the objects they point to, so that destructors run from here on
    // find none of them in these lists.
    all_.clear();
    updates_.clear();
    fixed_.clear();
    gui_.clear();
    pendingStart_.clear();
    objects_.clear();
    while (!roots_.empty())
        roots_.pop_back();
}

// Hands the new object to its parent or to `roots_` and returns a reference that stays valid until
// the object is destroyed. It starts with its parent's active state, which build() then replaces
// with the one from the description.
SceneObject& Scene::createObject(std::string name, SceneObject* parent, std::string fileId) {
    auto object = std::unique_ptr<SceneObject>(
        new SceneObject(engine_, *this, *this, std::move(name), std::move(fileId)));
    SceneObject& ref = *object;
    if (parent) {
        object->parent_ = parent;
        object->activeInHierarchy_ = parent->activeInHierarchy_;
        parent->children_.push_back(std::move(object));
    } else {
        roots_.push_back(std::move(object));
    }
    objects_.push_back(&ref);
    // emplace keeps an existing entry: when a second object arrives with the same file id, lookups
    // still give the first.
    if (!ref.fileId().empty())
        byFileId_.emplace(ref.fileId(), &ref);
    if (engine_.transcript().recording())
        engine_.transcript().record("object create", ref.name());
    return ref;
}

// A component sits in `all_` and in one list for each handler bit its type sets, so the passes
// need not visit types without that handler. The type must be set before this call.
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
    // Runs even on an inactive object, and before awake. Components made by instantiate do not get
    // this call.
    engine_.guarded(ref, "onAdded", [&] { ref.onAdded(); });
    // On an inactive object the component keeps `awoken_` false, which leaves it for wake() to
    // pick up.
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
            // The storage must be exactly of the type the variant holds, as the cast checks
            // nothing. Names of references and event bindings are no field values in themselves
            // and are skipped; they go through PendingRef.
            if constexpr (!std::is_same_v<X, RefName> &&
                          !std::is_same_v<X, std::vector<BindingDesc>>)
                *static_cast<X*>(p) = x;
        },
        v);
}

} // namespace

// A reference, asset or event field of a component being made, set once every object of the
// description exists.
struct Scene::PendingRef {
    // For an array field this is the address of one element, so the array must not be resized
    // until the reference is set.
    void* slot;
    const ValueOps* ops;
    // Points into the description, which therefore has to stay alive until resolveReferences is
    // done.
    const FieldScalar* value;
    Component* owner;
    const FieldInfo* field;
};

// What one instantiate has made so far, handed from step to step.
struct Scene::Instantiation {
    std::vector<SceneObject*> roots;
    std::vector<SceneObject*> made;       // creation order
    std::vector<const ObjectDesc*> descs; // the description of each of `made`
    // Separate from `byFileId_`, so that references stay within this instance: when one
    // description is instantiated twice, each copy finds its own objects here, while `byFileId_`
    // keeps naming the first copy's.
    std::unordered_map<std::string, SceneObject*> ids;
    std::vector<PendingRef> refs;
    std::vector<Component*> fresh; // file order
};

// Creates the object before its children, so `made` lists parents first, and adds to `made` and
// `descs` together, because makeComponents pairs them by index.
SceneObject& Scene::build(const ObjectDesc& desc, SceneObject* parent, Instantiation& run) {
    SceneObject& object = createObject(desc.name, parent, desc.id);
    object.activeSelf_ = desc.active;
    // Worked out from the parent, whose state is already final: an object described as active
    // under an inactive parent becomes false here but keeps `activeSelf_` true.
    object.activeInHierarchy_ = desc.active && (!parent || parent->activeInHierarchy_);
    object.transform().localPosition = desc.position;
    object.transform().localRotation = desc.rotation;
    object.transform().localScale = desc.scale;
    run.made.push_back(&object);
    run.descs.push_back(&desc);
    run.ids[desc.id] = &object;
    for (const ObjectDesc& child : desc.children)
        build(child, &object, run);
    return object;
}

std::vector<SceneObject*> Scene::instantiate(const SceneDescription& description,
                                             const Vec3* position) {
    // Objects first, so that references between them can be resolved; then components with their
    // fields; then references; then every new component wakes, in file order, before any starts.
    Instantiation run;
    makeObjects(description, position, run);
    makeComponents(run);
    resolveReferences(run);
    wakeFresh(run);
    // A member of a local is not moved by itself on return, hence the explicit move.
    return std::move(run.roots);
}

void Scene::makeObjects(const SceneDescription& description, const Vec3* position,
                        Instantiation& run) {
    run.made.reserve(description.objectCount);
    run.descs.reserve(description.objectCount);
    run.ids.reserve(description.objectCount);
    for (const ObjectDesc& root : description.roots) {
        SceneObject& r = build(root, nullptr, run);
        // A given position replaces the place and rotation of every root, so several roots land on
        // the same spot. Their scale and their children's local transforms stay as described.
        if (position) {
            r.transform().localPosition = *position;
            r.transform().localRotation = Quat(1.0f, 0.0f, 0.0f, 0.0f);
        }
        run.roots.push_back(&r);
    }
}

void Scene::makeComponents(Instantiation& run) {
    for (std::size_t i = 0; i < run.made.size(); ++i) {
        SceneObject& object = *run.made[i];
        for (const ComponentDesc& cd : run.descs[i]->components) {
            // Repeats the steps of addComponent instead of calling it, because that would run
            // onAdded and awake before the fields and references are set.
            std::unique_ptr<Component> c = cd.type->create();
            c->object_ = &object;
            c->type_ = cd.type;
            Component& comp = *c;
            object.components_.push_back(std::move(c));
            registerComponent(comp);
            run.fresh.push_back(&comp);
            setFields(comp, cd, run);
        }
    }
}

void Scene::setFields(Component& comp, const ComponentDesc& cd, Instantiation& run) {
    // Plain values are written now; references wait until every object exists.
    for (const FieldValueDesc& fv : cd.fields) {
        void* slot = fv.field->address(comp);
        const ValueOps& ops = fv.field->element;
        // Assets are put off as well, although they need no other object, so that all references
        // go through referenceTarget.
        const bool deferred = ops.kind == FieldKind::ObjectRef ||
                              ops.kind == FieldKind::ComponentRef ||
                              ops.kind == FieldKind::AssetRef || ops.kind == FieldKind::Event;
        if (fv.field->isArray) {
            // Sized in full before any element's address is taken: three values give size 3 and
            // then slots 0 to 2. An array without values is resized to 0, while a single field
            // without one keeps what the component was created with.
            fv.field->resize(slot, fv.values.size());
            for (std::size_t k = 0; k < fv.values.size(); ++k) {
                void* element = fv.field->at(slot, k);
                if (deferred)
                    run.refs.push_back({element, &ops, &fv.values[k], &comp, fv.field});
                else
                    setPlain(element, fv.values[k]);
            }
        } else if (!fv.values.empty()) {
            if (deferred)
                run.refs.push_back({slot, &ops, &fv.values[0], &comp, fv.field});
            else
                setPlain(slot, fv.values[0]);
        }
    }
}

void Scene::resolveReferences(const Instantiation& run) {
    for (const PendingRef& item : run.refs) {
        // An event holds a list of bindings rather than one target. The other kinds are set even
        // when nothing was found, so that a null replaces whatever the field held.
        if (item.ops->kind == FieldKind::Event)
            bindEvent(item, run);
        else
            item.ops->setRef(item.slot, referenceTarget(item, run));
    }
}

void Scene::bindEvent(const PendingRef& item, const Instantiation& run) {
    UiEvent* event = item.ops->asEvent(item.slot);
    // Drops bindings the component was created with, so that the event holds just those of the
    // description.
    event->bindings.clear();
    for (const BindingDesc& b : std::get<std::vector<BindingDesc>>(*item.value)) {
        auto it = run.ids.find(b.objectId);
        // A binding whose object id is not in this instance is still added, with a null target, so
        // the event keeps as many bindings as the description lists.
        Component* target = it == run.ids.end() ? nullptr : it->second->getComponent(*b.type);
        event->bindings.push_back({Ref<Component>(target), b.operation, b.argument});
    }
}

// Gives null for an empty key, an unknown id, an asset that fails to load or a target the field
// does not accept. The value must hold a RefName, or std::get throws.
Object* Scene::referenceTarget(const PendingRef& item, const Instantiation& run) {
    const std::string& key = std::get<RefName>(*item.value).key;
    Object* target = nullptr;
    if (!key.empty()) {
        if (item.ops->kind == FieldKind::AssetRef) {
            // An asset that does not load costs only its field, which stays unset.
            Result<Asset*> asset = engine_.assets().load(item.ops->target, key);
            if (asset)
                target = asset.value();
            else
                engine_.reportFailure(*item.owner, item.field->name, asset.message());
        } else if (auto it = run.ids.find(key); it != run.ids.end()) {
            if (item.ops->kind == FieldKind::ObjectRef) {
                target = it->second;
            } else {
                // With several fitting components on the object, the first in its component order
                // is taken.
                for (const auto& c : it->second->components())
                    if (item.ops->accepts(c.get())) {
                        target = c.get();
                        break;
                    }
            }
        }
    }
    // Needed for objects and assets, which were found by key alone; a component has already passed
    // this test.
    if (target && !item.ops->accepts(target))
        target = nullptr;
    return target;
}

void Scene::wakeFresh(const Instantiation& run) {
    for (Component* c : run.fresh) {
        // Skipped with `awoken_` still false, so wake() can wake it once its object is active.
        if (!c->object_->activeInHierarchy())
            continue;
        c->awoken_ = true;
        pendingStart_.push_back(c);
        if (c->type().handlers & kAwake)
            engine_.guarded(*c, "awake", [c] { c->awake(); });
    }
}

// Goes through the objects in creation order, so of two active objects with the same name the
// older one is found. An object already asked to be destroyed is passed over, even before
// flushDestroys frees it.
SceneObject* Scene::find(std::string_view name) const {
    for (SceneObject* o : objects_)
        if (o->name() == name && o->activeInHierarchy() && !o->destroyRequested_)
            return o;
    return nullptr;
}

// Unlike find, this also gives inactive objects and those waiting to be destroyed.
SceneObject* Scene::findByFileId(std::string_view id) const {
    auto it = byFileId_.find(std::string(id));
    return it == byFileId_.end() ? nullptr : it->second;
}

void Scene::destroy(SceneObject& object) {
    if (object.destroyRequested_)
        return;
    // Guards against queuing the object twice, hides it from find, and lets flushDestroys
    // recognise requested ancestors.
    object.destroyRequested_ = true;
    destroyObjects_.push_back(&object);
}

void Scene::destroy(Component& component) {
    // Components carry no such flag, so the queue itself is searched to keep each one in it once.
    if (std::find(destroyComponents_.begin(), destroyComponents_.end(), &component) ==
        destroyComponents_.end())
        destroyComponents_.push_back(&component);
}

void Scene::wake(SceneObject& object) {
    // Stops for the whole subtree, since nothing below an inactive object can be active in the
    // hierarchy.
    if (!object.activeInHierarchy())
        return;
    for (auto& c : object.components_) {
        // Each component wakes once; switching its object off and on again does not repeat awake.
        if (c->awoken_)
            continue;
        c->awoken_ = true;
        pendingStart_.push_back(c.get());
        if (c->type().handlers & kAwake)
            engine_.guarded(*c, "awake", [&c] { c->awake(); });
    }
    // Goes by index and reads the size anew each time, because an awake handler may add children
    // and move the vector's storage.
    for (std::size_t i = 0; i < object.children_.size(); ++i)
        wake(*object.children_[i]);
}

void Scene::runStarts() {
    // Components that wake while others start wait for the next start step.
    std::vector<Component*> batch;
    // The batch is out of reach of flushDestroys, which prunes `pendingStart_`, so no flush may
    // happen inside this loop. If A's start creates B, B goes into the emptied list and starts on
    // the next call.
    batch.swap(pendingStart_);
    for (Component* c : batch) {
        if (c->started_)
            continue;
        if (!c->object_->activeInHierarchy()) {
            // Put back rather than dropped, so that it starts in a later call, once its object is
            // active again.
            pendingStart_.push_back(c);
            continue;
        }
        c->started_ = true;
        if (c->type().handlers & kStart)
            engine_.guarded(*c, "start", [c] { c->start(); });
    }
}

void Scene::runUpdates() {
    // An update may add components and grow this list, hence the index. A new one can be reached
    // in this same pass but is skipped, because `started_` is set in runStarts.
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        Component* c = updates_[i];
        if (c->started_ && c->object_->activeInHierarchy())
            engine_.guarded(*c, "update", [c] { c->update(); });
    }
}

void Scene::runFixedUpdates() {
    // Follows the same rules as runUpdates: by index, and without components that have not
    // started.
    for (std::size_t i = 0; i < fixed_.size(); ++i) {
        Component* c = fixed_[i];
        if (c->started_ && c->object_->activeInHierarchy())
            engine_.guarded(*c, "fixedUpdate", [c] { c->fixedUpdate(); });
    }
}

void Scene::runGuiPass(const std::function<void(std::uint64_t owner)>& beginHandler) {
    for (std::size_t i = 0; i < gui_.size(); ++i) {
        Component* c = gui_[i];
        // Asks for `awoken_`, not `started_`, so onGui can run before the component's start.
        if (c->awoken_ && c->object_->activeInHierarchy()) {
            const ObjectId id = c->objectId();
            // Packs the id into one number, widened before the shift so that the generation is not
            // lost: generation 2 and index 5 give 8589934597. A reused index with a new generation
            // thus counts as another owner.
            beginHandler((std::uint64_t{id.generation} << 32) | id.index);
            engine_.guarded(*c, "onGui", [c] { c->onGui(); });
        }
    }
}

// Appends the subtree, parents before children, and frees nothing, so the pointers stay usable for
// pruning and for the transcript.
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
    // Swapped out first, so that a destroy asked for while this flush runs waits for the next one.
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
        // Looks at all ancestors, not just the parent: if P and its grandchild C are both
        // requested, C is left out here and goes with P.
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
    // A component whose object is going is freed with that object, so it must not be erased singly
    // as well.
    for (Component* c : components)
        if (!gone.count(c) && !going.count(c->object_)) {
            gone.insert(c);
            singles.push_back(c);
        }

    auto prune = [&gone](std::vector<Component*>& list) {
        std::erase_if(list, [&gone](Component* c) { return gone.count(c) > 0; });
    };
    // All lists are pruned before the first destructor runs, so that none of them holds a freed
    // pointer.
    prune(all_);
    prune(updates_);
    prune(fixed_);
    prune(gui_);
    prune(pendingStart_);
    std::erase_if(objects_, [&going](SceneObject* o) { return going.count(o) > 0; });
    for (SceneObject* o : goneObjects)
        if (!o->fileId().empty()) {
            auto it = byFileId_.find(o->fileId());
            // The entry may belong to another object with the same file id, which must stay
            // findable.
            if (it != byFileId_.end() && it->second == o)
                byFileId_.erase(it);
        }

    for (Component* c : singles) {
        SceneObject& owner = *c->object_;
        // Done while the component still exists, since the erase below frees it.
        if (c->routines_ > 0)
            engine_.scheduler().killRoutinesOf(*c);
        std::erase_if(owner.components_,
                      [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    // The names must be read before destroyNow frees the objects.
    if (engine_.transcript().recording())
        for (SceneObject* o : goneObjects)
            engine_.transcript().record("object destroy", o->name());
    for (SceneObject* o : tops)
        destroyNow(*o);
}

// Frees the object with its subtree by taking it out of the list that owns it; `object` must not
// be used afterwards. Pruning the scene's lists is up to the caller.
void Scene::destroyNow(SceneObject& object) {
    auto& siblings = object.parent_ ? object.parent_->children_ : roots_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&object](const auto& p) { return p.get() == &object; });
    if (it != siblings.end()) {
        // Moved out first, so that the sibling list is whole while the subtree's destructors run.
        std::unique_ptr<SceneObject> doomed = std::move(*it);
        // Removes the emptied pointer; the object itself lives on in `doomed` until the reset.
        siblings.erase(it);
        doomed.reset();
    }
}

} // namespace aula
