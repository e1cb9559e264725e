#include "platform/core/engine.h"

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>

namespace aula {

Engine::Engine(const TypeRegistry& types, EngineOptions options) : types_(types) {
    log_.setEcho(options.echoLog);
}

Engine::~Engine() {
    // The scene's objects go before the services they use; then the services, newest first.
    for (System* s : systems_)
        s->engineEnding(*this);
    systems_.clear();
    while (!services_.empty())
        services_.pop_back();
}

void Engine::addEntry(Key key, std::shared_ptr<void> service, System* system) {
    const auto same = [key](const Entry& e) { return e.key == key; };
    auto old = std::find_if(services_.begin(), services_.end(), same);
    if (old == services_.end()) {
        services_.push_back({key, std::move(service), system});
        if (system)
            systems_.push_back(system);
        return;
    }
    // A replacement takes the tick's place of the service it replaces.
    auto place = std::find(systems_.begin(), systems_.end(), old->system);
    if (old->system && place != systems_.end()) {
        if (system)
            *place = system;
        else
            systems_.erase(place);
    } else if (system) {
        systems_.push_back(system);
    }
    old->service = std::move(service);
    old->system = system;
}

void* Engine::findEntry(Key key) const {
    for (const Entry& e : services_)
        if (e.key == key)
            return e.service.get();
    return nullptr;
}

std::string Engine::missingService(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string_view name = status == 0 && readable ? readable.get() : type.name();
    if (name.starts_with("aula::"))
        name.remove_prefix(6);
    return missingService(name);
}

std::string Engine::missingService(std::string_view typeName) {
    return "Engine.service: no " + std::string(typeName) +
           " was added to the engine; the app adds its services in addEngineParts";
}

System* Engine::screenHolder() const {
    for (System* s : systems_)
        if (s->holdsScreen())
            return s;
    return nullptr;
}

void Engine::tick(double seconds) {
    if (!(seconds >= 0.0) || !std::isfinite(seconds))
        seconds = 0.0;
    // A held screen pauses the app: the part of the frame it holds moves the real clock only.
    double gameSeconds = seconds;
    if (const System* holder = screenHolder())
        gameSeconds -= std::clamp(holder->holdEndsAt() - time_.realTime, 0.0, seconds);
    time_.unscaledDeltaTime = static_cast<float>(seconds);
    time_.deltaTime = static_cast<float>(gameSeconds * time_.timeScale);
    time_.realTime += seconds;
    time_.time += gameSeconds * time_.timeScale;
    ++time_.frameCount;
    transcript_.setClock(time_.frameCount, time_.time);
    for (System* s : systems_)
        s->realTimeMoved(time_.realTime);
    // While the screen is held no step runs; a step that starts a hold finishes, and the rest
    // wait.
    const auto live = [this] { return screenHolder() == nullptr; };
    // By index: a system added during a step (a backend's, at a scene's start) takes part at once.
    const auto each = [this](auto&& step) {
        for (std::size_t i = 0; i < systems_.size(); ++i)
            step(*systems_[i]);
    };

    // 1. Scene switch.
    if (live())
        switchSceneNow();
    // 2. Input and tracking.
    if (live())
        each([this](System& s) { s.input(*this); });
    // 3. Fixed steps: counted from the start of the clock, so that no rounding builds up.
    while (live() && static_cast<double>(fixedSteps_ + 1) * Time::kFixedStep <= time_.time + 1e-9) {
        ++fixedSteps_;
        each([this](System& s) { s.fixedStep(*this); });
    }
    // 4. Start. 5. Frame handlers.
    if (live())
        each([this](System& s) { s.startStep(*this); });
    if (live())
        each([this](System& s) { s.frameStep(*this); });
    // 6. Timers.
    if (live())
        scheduler_.runTimers(time_.time);
    // 7. Animation, tweens, carousels, audio. 8. Rendering.
    if (live())
        each([this](System& s) { s.animate(*this); });
    if (live())
        each([this](System& s) { s.render(*this); });
    // 9. GUI passes.
    if (live())
        each([this](System& s) { s.guiPasses(*this); });
    // What was queued for the skipped steps is not replayed after the hold. A held tick stays
    // held to its end, even when the holder lets go in it (a video closed by a tap): the app
    // goes on from the next tick.
    const bool held = !live();
    if (held)
        each([this](System& s) { s.heldTick(*this); });
    // 10. End of frame. 11. Destroys.
    if (!held)
        scheduler_.runEndOfFrame();
    each([this](System& s) { s.endOfTick(*this); });
}

bool Engine::switchSceneNow() {
    bool replaced = false;
    for (std::size_t i = 0; i < systems_.size(); ++i)
        replaced = systems_[i]->switchScene(*this) || replaced;
    return replaced;
}

void Engine::oldSceneGone() {
    // What the systems hold for the old scene (presses, tweens, effects) goes with it, before the
    // new scene wakes and starts asking them for work.
    for (System* s : systems_)
        s->sceneChanged(*this);
}

void Engine::drawOverlays() {
    for (System* s : systems_)
        s->drawOverlay(*this);
}

void Engine::dispatchPress(SceneObject& object) {
    if (!object.activeInHierarchy())
        return;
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
    if (operation.argument != ArgKind::None && argument.kind() != operation.argument) {
        reportFailure(target, operation.name,
                      "takes a " + std::string(argKindName(operation.argument)) +
                          " argument, was given " +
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
