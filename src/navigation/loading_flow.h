// The loading-scene flow: a trip to a scene through the intermediate scene "LoadingScene", which
// waits a set time and then loads the target in the background, with a one-level history so that a
// back button returns to the scene the learner came from.
//
// The flow's settings and history are process-wide (static) and outlive every scene change: they
// are the only navigation state that does. Everything runs on the main thread, so they need no
// lock.
#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/core/type_registry.h"
#include "platform/services/audio.h"

#include <memory>
#include <string>
#include <string_view>

namespace aula {

class Engine;

// The flow's settings. Its instances carry nothing.
class Constants {
public:
    static constexpr std::string_view LOADING_SCENE_NAME = "LoadingScene";
    // How long the loading scene waits before it loads the target: 1.5 s until the first trip,
    // then whatever the last `LoadLevel` set.
    static inline float LOADING_SCENE_WAIT_TIME = 1.5f;
};

// The flow's history and the two ways to start a trip. Its instances carry nothing.
class SceneController {
public:
    // The scene the last `LoadLevel` asked for; the loading scene loads it.
    static inline std::string scene;
    // The scene that was active when `LoadLevel` was last called.
    static inline std::string previousScene;

    // Starts a trip to `sceneName` through the loading scene, which will wait
    // `loadingSceneWaitTime` seconds. Records the scene being left, then returns at once.
    static void LoadLevel(Engine& engine, std::string sceneName, float loadingSceneWaitTime);
    // Starts a trip back to `previousScene`. With no previous scene (empty, or white space only)
    // it logs an error and changes nothing. Back again from there returns here: back toggles
    // between the last two scenes.
    static void LoadPreviousScene(Engine& engine, float loadSceneDelayTime);

    // Tests only: puts the history and the wait time back as they are when the process starts,
    // since tests share one process and the flow's state outlives every engine made in it.
    static void resetToProcessStart();
};

// Constructing one starts the background load of `SceneController::scene`; nothing else is done
// with it. It adds no fields.
class LoadingSceneController : public SceneController {
public:
    explicit LoadingSceneController(Engine& engine);
    void LoadScene(Engine& engine);
};

// In the loading scene: waits the flow's wait time, then loads the requested scene.
class LoadRequestedScene : public Component {
public:
    static constexpr std::string_view kTypeName = "LoadRequestedScene";
    static void describe(TypeBuilder<LoadRequestedScene>& t);

    // Schedules `LoadRequestedScenee` after the wait time read now.
    void start() override;
    // Constructs the controller, which starts the load. The name has a doubled final e.
    void LoadRequestedScenee();

    const LoadingSceneController* controller() const { return loadingSC.get(); }

private:
    // Kept and never read. It is a plain object, not an engine object, so the type registry has no
    // kind for it and it is not listed among the fields.
    std::unique_ptr<LoadingSceneController> loadingSC;
};

// A button that plays its click, waits for it, and goes through the loading scene; also the back
// button of the flow.
class LoadingSceneDemo : public Component {
public:
    static constexpr std::string_view kTypeName = "LoadingSceneDemo";
    static void describe(TypeBuilder<LoadingSceneDemo>& t);

    void start() override;
    // Button action with the target scene as its argument: the click, then the routine.
    void cargar(std::string sceneName);
    // The waiting routine: reads `requiredCustomDelay` at once, waits `tiempo` seconds, then starts
    // the trip (the loading scene waiting 1.5 s, or 0 s without the custom delay) and logs the
    // scene left. Made suspended; it runs when started on this component.
    Routine LoadScene(std::string sceneName, float tiempo);
    // Back button: a trip back with no wait in the loading scene. It plays no click.
    void LoadPreviousScene();

    bool requiredCustomDelay = true;

private:
    Ref<AudioSource> source;

public:
    Ref<SceneObject> fuente;
    Ref<AudioClip> miAudio;
};

} // namespace aula
