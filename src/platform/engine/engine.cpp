#include "platform/engine/engine.h"

#include "platform/packages/carousel.h"
#include "platform/packages/tween.h"
#include "platform/packages/ui_effects.h"
#include "platform/services/alerts.h"
#include "platform/services/animation.h"
#include "platform/services/device.h"
#include "platform/services/http.h"
#include "platform/services/keys.h"
#include "platform/services/physics2d.h"
#include "platform/services/pointer.h"
#include "platform/services/shader.h"
#include "platform/services/tracking.h"
#include "platform/services/video.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>

namespace aula {

Engine::Engine(const TypeRegistry& types, const AssetKinds& kinds, EngineOptions options)
    : types_(types), assets_(kinds, options.assetRoot), reader_(types, kinds, options.assetRoot) {
    log_.setEcho(options.echoLog);
    scenes_.setAsyncPolicy(options.asyncPolicy);
    audio_ = std::make_unique<AudioOutput>();
    // The engine's own systems come first, in tick order; backends add theirs after.
    auto ui = std::make_unique<UiEventSystem>();
    ui_ = ui.get();
    addSystem(std::move(ui));
    auto tweens = std::make_unique<Tweens>();
    tweens_ = tweens.get();
    addSystem(std::move(tweens));
    auto effects = std::make_unique<UiEffects>();
    uiEffects_ = effects.get();
    addSystem(std::move(effects));
    auto animators = std::make_unique<Animators>();
    animators_ = animators.get();
    addSystem(std::move(animators));
    auto tracking = std::make_unique<Tracking>();
    tracking_ = tracking.get();
    addSystem(std::move(tracking));
    auto http = std::make_unique<Http>(transcript_);
    http_ = http.get();
    addSystem(std::move(http));
    auto alerts = std::make_unique<Alerts>(*this);
    alerts_ = alerts.get();
    addSystem(std::move(alerts));
    // A shown alert is modal: it sees every pointer event before the widgets and the GUI passes.
    ui_->setInterceptor([a = alerts_](const PointerEvent& e) { return a->takePointer(e); });
    device_ = std::make_unique<Device>(transcript_);
    auto physics2d = std::make_unique<Physics2D>();
    physics2d_ = physics2d.get();
    addSystem(std::move(physics2d));
    auto carousels = std::make_unique<Carousels>();
    carousels_ = carousels.get();
    addSystem(std::move(carousels));
    auto pointer = std::make_unique<PointerInput>();
    pointer_ = pointer.get();
    addSystem(std::move(pointer));
    shaders_ = std::make_unique<ShaderRegistry>();
    video_ = std::make_unique<VideoPlayer>(*this);
    auto keys = std::make_unique<Keys>();
    keys_ = keys.get();
    addSystem(std::move(keys));
}

void Engine::setAudioOutput(std::unique_ptr<AudioOutput> output) {
    audio_ = output ? std::move(output) : std::make_unique<AudioOutput>();
}

Engine::~Engine() = default;

void Engine::addSystem(std::unique_ptr<System> system) {
    systems_.push_back(std::move(system));
}

void Engine::tick(double seconds) {
    if (!(seconds >= 0.0) || !std::isfinite(seconds))
        seconds = 0.0;
    // A full-screen video pauses the app: the part of the frame it plays moves the real clock only.
    double gameSeconds = seconds;
    if (video_->playing())
        gameSeconds -= std::clamp(video_->endsAt() - time_.realTime, 0.0, seconds);
    time_.unscaledDeltaTime = static_cast<float>(seconds);
    time_.deltaTime = static_cast<float>(gameSeconds * time_.timeScale);
    time_.realTime += seconds;
    time_.time += gameSeconds * time_.timeScale;
    ++time_.frameCount;
    transcript_.setClock(time_.frameCount, time_.time);
    video_->advance(time_.realTime);
    // While a video plays no step runs; a step that starts one finishes, and the rest wait.
    const auto live = [this] { return !video_->playing(); };

    // 1. Scene switch.
    if (live())
        switchSceneNow();
    // 2. Input and tracking.
    if (live())
        for (auto& s : systems_)
            s->input(*this);
    // 3. Fixed steps: counted from the start of the clock, so that no rounding builds up.
    while (live() && static_cast<double>(fixedSteps_ + 1) * Time::kFixedStep <= time_.time + 1e-9) {
        ++fixedSteps_;
        activeScene().runFixedUpdates();
        for (auto& s : systems_)
            s->physicsStep(*this);
    }
    // 4. Start. 5. Frame handlers.
    if (live())
        activeScene().runStarts();
    if (live())
        activeScene().runUpdates();
    // 6. Timers.
    if (live())
        scheduler_.runTimers(time_.time);
    // 7. Animation, tweens, carousels, audio. 8. Rendering.
    if (live())
        for (auto& s : systems_)
            s->animate(*this);
    if (live())
        for (auto& s : systems_)
            s->render(*this);
    // 9. GUI passes; the events of a tick cut short by a video are not replayed after it.
    if (live())
        runGuiPasses();
    else
        guiEvents_.clear();
    // Keys pressed while a video holds the screen act on nothing behind it.
    if (!live())
        keys_->drop();
    // 10. End of frame. 11. Destroys.
    if (live())
        scheduler_.runEndOfFrame();
    activeScene().flushDestroys();
}

bool Engine::switchSceneNow() {
    return scenes_.switchIfDue();
}

void Engine::oldSceneGone() {
    // What the systems hold for the old scene (presses, tweens, effects) goes with it, before the
    // new scene wakes and starts asking them for work.
    for (auto& s : systems_)
        s->sceneChanged(*this);
}

void Engine::runGuiPasses() {
    std::vector<GuiEvent> events;
    events.swap(guiEvents_);
    for (const GuiEvent& e : events) {
        currentGuiEvent_ = e;
        gui_.beginPass(e);
        activeScene().runGuiPass();
        gui_.endPass();
    }
    currentGuiEvent_ = GuiEvent{};
    gui_.beginPass(currentGuiEvent_);
    activeScene().runGuiPass();
    for (auto& s : systems_)
        s->drawOverlay(*this);
    gui_.endPass();
}

SceneObject* Engine::instantiate(const ObjectTemplate& source, Vec3 position) {
    if (!source.unusableReported) {
        source.unusableReported = true;
        for (const Problem& p : source.description.unusableAssets)
            log_.error("Engine.instantiate: template \"" + source.path() + "\": " + p.toString());
    }
    std::vector<SceneObject*> roots = activeScene().instantiate(source.description, &position);
    return roots.empty() ? nullptr : roots.front();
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
