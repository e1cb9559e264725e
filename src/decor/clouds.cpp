/*
 * Fills the sky with six clouds and swaps each one for a new one when it reaches the left edge. A
 * cloud draws its speed once in `start`, and `fixedUpdate` applies it until the edge is reached.
 * There it finds the environment object by name, calls `CreateClouds` on it and requests its own
 * destruction. One replacement per cloud keeps the number steady.
 */
#include "decor/clouds.h"

#include "platform/core/engine.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/physics2d.h"

#include <string>

namespace aula {

namespace {

// The first six templates are the cloud shapes; the sky always holds that many clouds.
constexpr std::size_t kShapes = 6;
constexpr float kEnterX = 15.0f;
constexpr float kLeaveX = -15.0f;

} // namespace

void EnvironmentScript::describe(TypeBuilder<EnvironmentScript>& t) {
    t.field("clouds", &EnvironmentScript::clouds)
        .operation("CreateClouds", &EnvironmentScript::CreateClouds);
}

bool EnvironmentScript::usable(std::string_view operation) {
    if (clouds.size() < kShapes) {
        logError(operation, "clouds on " + sceneObject().name() + " lists " +
                                std::to_string(clouds.size()) +
                                " templates and 6 are needed; no cloud is made");
        return false;
    }
    // Entries after the sixth may be unset without effect.
    for (std::size_t i = 0; i < kShapes; ++i)
        if (!clouds[i]) {
            logUnset(operation, "clouds[" + std::to_string(i) + "]", "no cloud is made");
            return false;
        }
    return true;
}

void EnvironmentScript::start() {
    // Checked here as well as in `CreateClouds`, so a missing template gives one error line
    // instead of six.
    if (!usable("start"))
        return;
    for (std::size_t i = 0; i < kShapes; ++i)
        CreateClouds();
}

void EnvironmentScript::CreateClouds() {
    if (!usable("CreateClouds"))
        return;
    Random& random = engine().random();
    // The integer range leaves out its upper end, so i runs from 0 to 5, the indices `usable` has
    // checked.
    const std::int32_t i = random.range(0, static_cast<std::int32_t>(kShapes));
    const ObjectTemplate& shape = *clouds[static_cast<std::size_t>(i)];
    const float y = random.range(2.0f, 4.0f);
    engine().scenes().instantiate(shape, Vec3(kEnterX, y, 0.0f));
}

void CloudScript::describe(TypeBuilder<CloudScript>& t) {
    t.privateField("velocityValue", &CloudScript::velocityValue);
}

void CloudScript::start() {
    // Negative is leftward. At -3 the 30 units from entry to exit take 10 s, at -0.5 a full
    // minute.
    velocityValue = engine().random().range(-3.0f, 0.0f);
}

void CloudScript::fixedUpdate() {
    // A tick of several fixed steps runs this again before the destroy takes effect at its end;
    // the cloud has been replaced once and must not be again.
    if (done_ || sceneObject().destroyRequested())
        return;
    Body2D* body = sceneObject().getComponent<Body2D>();
    if (!body) {
        logError("fixedUpdate",
                 "no Body2D on " + sceneObject().name() + "; the cloud stays where it is");
        // Keeps the error from being logged again at every fixed step.
        done_ = true;
        return;
    }
    // Written at every step, so a change made to the velocity elsewhere does not last.
    body->velocity = Vec2(velocityValue, 0.0f);
    if (transform().localPosition.x > kLeaveX)
        return;
    SceneObject* env = engine().activeScene().find(kEnvironmentObject);
    EnvironmentScript* script = env ? env->getComponent<EnvironmentScript>() : nullptr;
    if (!script) {
        logError("fixedUpdate", std::string(env ? "the object \"Env\" has no EnvironmentScript"
                                                : "no active object named \"Env\" in scene " +
                                                      engine().activeScene().name()) +
                                    "; " + sceneObject().name() + " is not replaced");
        // The cloud stays in the scene, since without a replacement it is not destroyed.
        done_ = true;
        return;
    }
    done_ = true;
    script->CreateClouds();
    engine().activeScene().destroy(sceneObject());
}

} // namespace aula
