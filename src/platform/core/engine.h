// The engine core: the clocks, the log and transcript, the scheduler, the services a component
// reaches by type, and the tick that runs a frame.
//
// One tick, in this order (tests pin it): 1 scene switch; 2 input and tracking; 3 fixed steps of
// 0.02 s (fixed handlers, then body motion); 4 start; 5 frame handlers; 6 timers (delayed calls and
// routines); 7 animation, tweens, carousels, audio; 8 rendering; 9 GUI passes (one per input event,
// then a repaint); 10 end of frame; 11 destroys asked for during the tick. The engine runs the
// steps; what each step does belongs to the systems added to it (the scenes, the UI, the services),
// called in the order they were added. While a system holds the screen (a full-screen video) a tick
// moves the real clock and skips steps 1 to 10.
//
// The core builds nothing but itself: the scene manager, the GUI and every service are made by
// the app (app/runtime.cpp) and added here, so that this room needs no other.
#pragma once

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scheduler.h"
#include "platform/core/transcript.h"
#include "platform/core/type_registry.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace aula {

struct Time {
    double time = 0.0;     // scaled seconds since the engine started
    double realTime = 0.0; // unscaled seconds
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    std::uint64_t frameCount = 0;
    static constexpr double kFixedStep = 0.02;
};

struct Screen {
    int width = 800;
    int height = 480;
};

// A part of the engine that takes part in the tick. Each step calls every system that was added,
// in the order of adding; a system overrides the steps it has work in.
class System {
public:
    virtual ~System() = default;
    // 1. Returns whether the scene was replaced.
    virtual bool switchScene(Engine&) { return false; }
    // 2.
    virtual void input(Engine&) {}
    // 3. Once per fixed step.
    virtual void fixedStep(Engine&) {}
    // 4. and 5.
    virtual void startStep(Engine&) {}
    virtual void frameStep(Engine&) {}
    // 7. and 8.
    virtual void animate(Engine&) {}
    virtual void render(Engine&) {}
    // 9. The GUI passes.
    virtual void guiPasses(Engine&) {}
    // Draws over every component's GUI, at the end of the repaint pass (the alert dialog).
    virtual void drawOverlay(Engine&) {}
    // 11. Runs in every tick, also one whose steps a held screen skipped.
    virtual void endOfTick(Engine&) {}
    // The old scene is gone and the new one is about to be made.
    virtual void sceneChanged(Engine&) {}
    // The screen holder: while `holdsScreen()` the app underneath is paused until `holdEndsAt()`
    // of real time. `realTimeMoved` comes first in every tick, before the steps.
    virtual void realTimeMoved(double /*realTime*/) {}
    virtual bool holdsScreen() const { return false; }
    virtual double holdEndsAt() const { return 0.0; }
    // A tick whose steps were skipped while the screen was held: what was queued for them
    // (keys, GUI events) acts on nothing behind the holder.
    virtual void heldTick(Engine&) {}
    // The engine is going: what the system holds of the scene goes first, before any service the
    // scene's components may still call while they are destroyed.
    virtual void engineEnding(Engine&) {}
};

class Scene;
class SceneManager;
class SceneReader;
class AssetStore;
class Gui;
class UiEventSystem;

struct EngineOptions {
    bool echoLog = true;
};

// Asked for a service that was never added: a fault of the wiring, raised where it is asked for.
class MissingService : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class Engine {
public:
    Engine(const TypeRegistry& types, EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const TypeRegistry& types() const { return types_; }
    Log& log() { return log_; }
    Transcript& transcript() { return transcript_; }
    Random& random() { return random_; }
    const Time& time() const { return time_; }
    void setTimeScale(float scale) { time_.timeScale = scale; }
    Screen& screen() { return screen_; }
    Scheduler& scheduler() { return scheduler_; }

    // Adds a service the engine owns until it goes; services go in the reverse order of adding.
    // A service that is a System also takes part in the tick. Adding a second service of a type
    // replaces the first (a backend's sound output over the silent one).
    template <class T> T& addService(std::unique_ptr<T> service) {
        T& added = *service;
        System* system = nullptr;
        if constexpr (std::is_base_of_v<System, T>)
            system = &added;
        addEntry(key<T>(), std::shared_ptr<void>(std::move(service)), system);
        return added;
    }
    // The service of type T; a type never added raises MissingService naming it.
    template <class T> T& service() {
        if (void* found = findEntry(key<T>()))
            return *static_cast<T*>(found);
        throw MissingService(missingService(typeid(T)));
    }
    template <class T> T* findService() { return static_cast<T*>(findEntry(key<T>())); }

    // The parts every scene has, by name.
    SceneManager& scenes() { return part<SceneManager>("SceneManager"); }
    AssetStore& assets() { return part<AssetStore>("AssetStore"); }
    const SceneReader& reader() { return part<SceneReader>("SceneReader"); }
    Gui& gui() { return part<Gui>("Gui"); }
    UiEventSystem& ui() { return part<UiEventSystem>("UiEventSystem"); }
    // The scene on screen; the scene manager keeps it current.
    Scene& activeScene() { return *activeScene_; }
    void setActiveScene(Scene& scene) { activeScene_ = &scene; }

    // Runs one frame that lasts `seconds` of real time (scaled by the time scale for the game
    // clock).
    void tick(double seconds);
    // Runs the scene switch now, outside a tick (app start, scenarios opening a scene).
    bool switchSceneNow();
    // Called by the scene manager between destroying the old scene and making the new one.
    void oldSceneGone();
    // Every system's overlay, at the end of the repaint pass.
    void drawOverlays();

    // Pointer press and drag on an object's collider: calls the handlers of its active components.
    void dispatchPress(SceneObject& object);
    void dispatchDrag(SceneObject& object);

    // Calls an operation; a failure it raises is logged with the component and operation named.
    void call(Component& target, const OperationInfo& operation, const Value& argument = {});
    // Runs `f` as `what` of `component`; a failure it raises ends it and is logged.
    template <class F> void guarded(const Component& component, std::string_view what, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            reportFailure(component, what, e.what());
        }
    }
    // Logs "Type.what: message", Type being the component's scene type name: the one place that
    // writes the prefix of a failure inside an operation.
    void reportFailure(const Component& component, std::string_view what, std::string_view message);

private:
    // One address per service type; it needs no complete type, so the lookup works wherever the
    // type is only declared.
    using Key = const void*;
    template <class T> static Key key() {
        static constexpr char tag = 0;
        return &tag;
    }
    void addEntry(Key key, std::shared_ptr<void> service, System* system);
    void* findEntry(Key key) const;
    // A lookup by a name given, for the parts above, whose types this header only declares.
    template <class T> T& part(std::string_view name) {
        if (void* found = findEntry(key<T>()))
            return *static_cast<T*>(found);
        throw MissingService(missingService(name));
    }
    static std::string missingService(const std::type_info& type);
    static std::string missingService(std::string_view typeName);
    System* screenHolder() const;

    struct Entry {
        Key key;
        std::shared_ptr<void> service;
        System* system; // the same object as a System, or null
    };

    const TypeRegistry& types_;
    Transcript transcript_;
    Log log_{transcript_};
    Random random_;
    Time time_;
    Screen screen_;
    Scheduler scheduler_{*this};
    std::vector<Entry> services_;
    std::vector<System*> systems_;
    Scene* activeScene_ = nullptr;
    std::uint64_t fixedSteps_ = 0;
};

} // namespace aula
