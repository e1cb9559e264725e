/*
 * Maps a press of the back key to quitting or to loading the cover. The choice depends on the
 * active scene's name alone and touches no engine, while the system polls the key in each input
 * step and carries the choice out.
 */
#include "app/back_key.h"

#include "navigation/scene_navigation.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/application.h"
#include "platform/services/keys.h"

#include <memory>

namespace aula {

// Any name but these two, an empty one included, gives LoadCover.
BackKeyOutcome backKeyOutcome(std::string_view scene) {
    return scene == kCoverScene || scene == kIntroScene ? BackKeyOutcome::Quit
                                                        : BackKeyOutcome::LoadCover;
}

void BackKeyRule::input(Engine& engine) {
    if (!engine.service<Keys>().pressedThisFrame(Key::Back) || engine.scenes().loadPending())
        return;
    switch (backKeyOutcome(engine.scenes().activeSceneName())) {
    case BackKeyOutcome::Quit:
        engine.service<Application>().quit();
        break;
    case BackKeyOutcome::LoadCover:
        engine.scenes().loadScene(kCoverScene);
        break;
    }
}

void addBackKeyRule(Engine& engine) {
    engine.addService(std::make_unique<BackKeyRule>());
}

} // namespace aula
