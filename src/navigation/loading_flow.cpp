#include "navigation/loading_flow.h"

#include "navigation/click_sound.h"
#include "platform/core/engine.h"
#include "platform/scene/scene_manager.h"

namespace aula {

namespace {

// Whether nothing is left once trailing white space (ASCII) is removed.
bool blankOrEmpty(const std::string& text) {
    return text.find_last_not_of(" \t\n\v\f\r") == std::string::npos;
}

} // namespace

void SceneController::LoadLevel(Engine& engine, std::string sceneName, float loadingSceneWaitTime) {
    Constants::LOADING_SCENE_WAIT_TIME = loadingSceneWaitTime;
    previousScene = engine.scenes().activeSceneName();
    scene = std::move(sceneName);
    // By the literal, which is the text of LOADING_SCENE_NAME.
    engine.scenes().loadSceneAsync("LoadingScene");
}

void SceneController::LoadPreviousScene(Engine& engine, float loadSceneDelayTime) {
    if (blankOrEmpty(previousScene)) {
        engine.log().error("There is currently no any previous scene yet");
        return;
    }
    // A copy: LoadLevel overwrites previousScene with the scene being left.
    LoadLevel(engine, previousScene, loadSceneDelayTime);
}

void SceneController::resetToProcessStart() {
    scene.clear();
    previousScene.clear();
    Constants::LOADING_SCENE_WAIT_TIME = 1.5f;
}

LoadingSceneController::LoadingSceneController(Engine& engine) {
    LoadScene(engine);
}

void LoadingSceneController::LoadScene(Engine& engine) {
    // An empty request (the loading scene opened with no trip asked for) is handed on as it is;
    // the engine refuses it with an error line.
    engine.scenes().loadSceneAsync(scene);
}

void LoadRequestedScene::describe(TypeBuilder<LoadRequestedScene>& t) {
    t.operation("LoadRequestedScenee", &LoadRequestedScene::LoadRequestedScenee);
}

void LoadRequestedScene::start() {
    invoke("LoadRequestedScenee", Constants::LOADING_SCENE_WAIT_TIME);
}

void LoadRequestedScene::LoadRequestedScenee() {
    loadingSC = std::make_unique<LoadingSceneController>(engine());
}

void LoadingSceneDemo::describe(TypeBuilder<LoadingSceneDemo>& t) {
    t.field("requiredCustomDelay", &LoadingSceneDemo::requiredCustomDelay)
        .privateField("source", &LoadingSceneDemo::source)
        .field("fuente", &LoadingSceneDemo::fuente)
        .field("miAudio", &LoadingSceneDemo::miAudio)
        .operation("cargar", &LoadingSceneDemo::cargar)
        .operation("LoadPreviousScene", &LoadingSceneDemo::LoadPreviousScene);
}

void LoadingSceneDemo::start() {
    click_sound::load(*this, source, miAudio, fuente.get(), "fuente");
}

void LoadingSceneDemo::cargar(std::string sceneName) {
    const float length = click_sound::play(source);
    startRoutine(LoadScene(std::move(sceneName), length));
}

Routine LoadingSceneDemo::LoadScene(std::string sceneName, float tiempo) {
    // Read before the wait: the value at press time decides.
    const bool customDelay = requiredCustomDelay;
    co_await WaitForSeconds(tiempo);
    SceneController::LoadLevel(engine(), sceneName, customDelay ? 1.5f : 0.0f);
    engine().log().info("Previous Scene name was : " + SceneController::previousScene);
}

void LoadingSceneDemo::LoadPreviousScene() {
    SceneController::LoadPreviousScene(engine(), 0.0f);
}

} // namespace aula
