// The engine: the services a component reaches, and the tick that runs a frame.
//
// One tick, in this order (tests pin it): 1 scene switch; 2 input and tracking; 3 fixed steps of
// 0.02 s (fixed handlers, then body motion); 4 start; 5 frame handlers; 6 timers (delayed calls and
// routines); 7 animation, tweens, carousels, audio; 8 rendering; 9 GUI passes (one per input event,
// then a repaint); 10 end of frame; 11 destroys asked for during the tick. While a full-screen
// video plays (platform/services/video.h) a tick moves the real clock and skips steps 1 to 10.
#pragma once

#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scheduler.h"
#include "platform/core/transcript.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/application.h"
#include "platform/services/audio.h"
#include "platform/services/files.h"
#include "platform/ui/gui.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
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

// A service that takes part in the tick (input, tracking, physics, animation, audio, rendering).
class System {
public:
    virtual ~System() = default;
    virtual void input(Engine&) {}
    virtual void physicsStep(Engine&) {}
    virtual void animate(Engine&) {}
    virtual void render(Engine&) {}
    // Draws over every component's GUI, at the end of the repaint pass (the alert dialog).
    virtual void drawOverlay(Engine&) {}
    // The old scene is gone and the new one is about to be made.
    virtual void sceneChanged(Engine&) {}
};

class UiEventSystem;
class Tweens;
class UiEffects;
class Animators;
class Physics2D;
class Carousels;
class Tracking;
class Http;
class Alerts;
class Device;
class PointerInput;
class ShaderRegistry;
class VideoPlayer;
class Keys;

struct EngineOptions {
    std::filesystem::path assetRoot = "assets";
    AsyncPolicy asyncPolicy = AsyncPolicy::WhenReady;
    bool echoLog = true;
};

class Engine {
public:
    Engine(const TypeRegistry& types, const AssetKinds& kinds, EngineOptions options = {});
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
    AssetStore& assets() { return assets_; }
    const SceneReader& reader() const { return reader_; }
    SceneManager& scenes() { return scenes_; }
    Scene& activeScene() { return scenes_.activeScene(); }

    Gui& gui() { return gui_; }
    Files& files() { return files_; }
    Application& app() { return app_; }
    AudioOutput& audio() { return *audio_; }
    void setAudioOutput(std::unique_ptr<AudioOutput> output);
    UiEventSystem& ui() { return *ui_; }
    Tweens& tweens() { return *tweens_; }
    UiEffects& uiEffects() { return *uiEffects_; }
    Animators& animators() { return *animators_; }
    Physics2D& physics2d() { return *physics2d_; }
    Carousels& carousels() { return *carousels_; }
    Tracking& tracking() { return *tracking_; }
    Http& http() { return *http_; }
    Alerts& alerts() { return *alerts_; }
    Device& device() { return *device_; }
    PointerInput& pointer() { return *pointer_; }
    ShaderRegistry& shaders() { return *shaders_; }
    VideoPlayer& video() { return *video_; }
    Keys& keys() { return *keys_; }

    // Runs one frame that lasts `seconds` of real time (scaled by the time scale for the game
    // clock).
    void tick(double seconds);
    // Runs the scene switch now, outside a tick (app start, scenarios opening a scene).
    bool switchSceneNow();
    // Called by the scene manager between destroying the old scene and making the new one.
    void oldSceneGone();

    // The first active object of this name in the active scene.
    SceneObject* findObject(std::string_view name) { return activeScene().find(name); }
    void destroy(SceneObject& object) { activeScene().destroy(object); }
    // Copies a template into the active scene at `position`, with no rotation.
    SceneObject* instantiate(const ObjectTemplate& source, Vec3 position);

    void addSystem(std::unique_ptr<System> system);
    // GUI events delivered by the input step; each gets its own GUI pass this tick.
    void queueGuiEvent(GuiEvent event) { guiEvents_.push_back(event); }
    const GuiEvent& currentGuiEvent() const { return currentGuiEvent_; }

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
    void reportFailure(const Component& component, std::string_view what, std::string_view message);

private:
    void runGuiPasses();

    const TypeRegistry& types_;
    Transcript transcript_;
    Log log_{transcript_};
    Random random_;
    Time time_;
    Screen screen_;
    AssetStore assets_;
    SceneReader reader_;
    Scheduler scheduler_{*this};
    Gui gui_{*this};
    Files files_{transcript_};
    Application app_{transcript_};
    std::unique_ptr<AudioOutput> audio_;
    std::vector<std::unique_ptr<System>> systems_;
    // The engine's own systems, also in `systems_`, in the order the tick runs them.
    UiEventSystem* ui_ = nullptr;
    Tweens* tweens_ = nullptr;
    UiEffects* uiEffects_ = nullptr;
    Animators* animators_ = nullptr;
    Physics2D* physics2d_ = nullptr;
    Carousels* carousels_ = nullptr;
    Tracking* tracking_ = nullptr;
    Http* http_ = nullptr;
    Alerts* alerts_ = nullptr;
    std::unique_ptr<Device> device_;
    PointerInput* pointer_ = nullptr;
    std::unique_ptr<ShaderRegistry> shaders_;
    std::unique_ptr<VideoPlayer> video_;
    Keys* keys_ = nullptr;
    std::vector<GuiEvent> guiEvents_;
    GuiEvent currentGuiEvent_;
    std::uint64_t fixedSteps_ = 0;
    SceneManager scenes_{*this}; // last: its scene's objects go before the services they use
};

} // namespace aula
