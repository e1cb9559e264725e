/*
 * Runs the frame loop and calls into components. tick advances the clocks, then hands the frame in
 * a fixed order to the scene manager, the registered systems, the active scene and the scheduler,
 * so later steps see what earlier ones did. Presses, drags and named operations reach components
 * through guarded, and reportFailure writes failures to the log.
 */
#include "platform/engine.h"

#include <cmath>

namespace aula {

Engine::Engine(const TypeRegistry& types, const AssetKinds& kinds, EngineOptions options)
    : types_(types), assets_(kinds, options.assetRoot), reader_(types, kinds, options.assetRoot) {
    log_.setEcho(options.echoLog);
    scenes_.setAsyncPolicy(options.asyncPolicy);
}

Engine::~Engine() = default;

// Systems run in the order they were added, in every step of tick that loops over them.
void Engine::addSystem(std::unique_ptr<System> system) {
    systems_.push_back(std::move(system));
}

void Engine::tick(double seconds) {
    // Written as a negation so that NaN, which fails every ordering test, also becomes 0; the
    // frame still runs and is counted.
    if (!(seconds >= 0.0) || !std::isfinite(seconds))
        seconds = 0.0;
    time_.unscaledDeltaTime = static_cast<float>(seconds);
    time_.deltaTime = static_cast<float>(seconds * time_.timeScale);
    time_.realTime += seconds;
    time_.time += seconds * time_.timeScale;
    ++time_.frameCount;
    transcript_.setClock(time_.frameCount, time_.time);

    // 1. Scene switch.
    if (scenes_.switchIfDue())
        for (auto& s : systems_)
            s->sceneChanged(*this);
    // 2. Input and tracking.
    for (auto& s : systems_)
        s->input(*this);
    // 3. Fixed steps: counted from the start of the clock, so that no rounding builds up.
    while (static_cast<double>(fixedSteps_ + 1) * Time::kFixedStep <= time_.time + 1e-9) {
        // At time scale 1 a first tick of 0.05 s runs two steps, for 0.02 and 0.04, since 0.06 is
        // past the clock; the remaining 0.01 s counts towards the next tick.
        ++fixedSteps_;
        activeScene().runFixedUpdates();
        for (auto& s : systems_)
            s->physicsStep(*this);
    }
    // 4. Start. 5. Frame handlers.
    activeScene().runStarts();
    activeScene().runUpdates();
    // 6. Timers.
    scheduler_.runTimers(time_.time);
    // 7. Animation, tweens, carousels, audio. 8. Rendering.
    for (auto& s : systems_)
        s->animate(*this);
    for (auto& s : systems_)
        s->render(*this);
    // 9. GUI passes.
    runGuiPasses();
    // 10. End of frame. 11. Destroys.
    scheduler_.runEndOfFrame();
    activeScene().flushDestroys();
}

void Engine::runGuiPasses() {
    std::vector<GuiEvent> events;
    // Emptying the queue first means an event queued during a pass waits for the next tick.
    events.swap(guiEvents_);
    for (const GuiEvent& e : events) {
        currentGuiEvent_ = e;
        activeScene().runGuiPass();
    }
    currentGuiEvent_ = GuiEvent{};
    activeScene().runGuiPass();
}

SceneObject* Engine::instantiate(const ObjectTemplate& source, Vec3 position) {
    std::vector<SceneObject*> roots = activeScene().instantiate(source.description, &position);
    return roots.empty() ? nullptr : roots.front();
}

void Engine::dispatchPress(SceneObject& object) {
    if (!object.activeInHierarchy())
        return;
    // The size is read again each time round, so components a handler appends are visited too, if
    // already started.
    for (std::size_t i = 0; i < object.components().size(); ++i) {
        Component* c = object.components()[i].get();
        if ((c->type().handlers & kPress) && c->started())
            guarded(*c, "onPress", [c] { c->onPress(); });
    }
}

void Engine::dispatchDrag(SceneObject& object) {
    if (!object.activeInHierarchy())
        return;
    for (std::size_t i = 0; i < object.components().size(); ++i) {
        Component* c = object.components()[i].get();
        if ((c->type().handlers & kDrag) && c->started())
            guarded(*c, "onDrag", [c] { c->onDrag(); });
    }
}

void Engine::call(Component& target, const OperationInfo& operation, const Value& argument) {
    // An operation that takes no argument accepts any value; otherwise the kinds must match
    // exactly, so an Int given to a Float operation is logged and not called.
    if (operation.argument != ArgKind::None && argument.kind() != operation.argument) {
        log_.error(target.type().name + "." + operation.name + ": takes a " +
                   std::string(argKindName(operation.argument)) + " argument, was given " +
                   (argument.kind() == ArgKind::None
                        ? std::string("none")
                        : "a " + std::string(argKindName(argument.kind()))));
        return;
    }
    guarded(target, operation.name, [&] { operation.call(target, argument); });
}

void Engine::reportFailure(const Component& component, std::string_view what,
                           std::string_view message) {
    log_.error(component.type().name + "." + std::string(what) + ": " + std::string(message));
}

} // namespace aula
