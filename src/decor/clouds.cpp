#include "decor/clouds.h"

#include "platform/engine/engine.h"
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
    const std::string head =
        "EnvironmentScript." + std::string(operation) + ": clouds on " + gameObject().name();
    if (clouds.size() < kShapes) {
        engine().log().error(head + " lists " + std::to_string(clouds.size()) +
                             " templates and 6 are needed; no cloud is made");
        return false;
    }
    for (std::size_t i = 0; i < kShapes; ++i)
        if (!clouds[i]) {
            engine().log().error("EnvironmentScript." + std::string(operation) + ": clouds[" +
                                 std::to_string(i) + "] on " + gameObject().name() +
                                 " is not set; no cloud is made");
            return false;
        }
    return true;
}

void EnvironmentScript::start() {
    if (!usable("start"))
        return;
    for (std::size_t i = 0; i < kShapes; ++i)
        CreateClouds();
}

void EnvironmentScript::CreateClouds() {
    if (!usable("CreateClouds"))
        return;
    Random& random = engine().random();
    const std::int32_t i = random.range(0, static_cast<std::int32_t>(kShapes));
    const ObjectTemplate& shape = *clouds[static_cast<std::size_t>(i)];
    const float y = random.range(2.0f, 4.0f);
    engine().instantiate(shape, Vec3(kEnterX, y, 0.0f));
}

void CloudScript::describe(TypeBuilder<CloudScript>& t) {
    t.privateField("velocityValue", &CloudScript::velocityValue);
}

void CloudScript::start() {
    velocityValue = engine().random().range(-3.0f, 0.0f);
}

void CloudScript::fixedUpdate() {
    // A tick of several fixed steps runs this again before the destroy takes effect at its end;
    // the cloud has been replaced once and must not be again.
    if (done_ || gameObject().destroyRequested())
        return;
    Body2D* body = gameObject().getComponent<Body2D>();
    if (!body) {
        engine().log().error("CloudScript.fixedUpdate: no Body2D on " + gameObject().name() +
                             "; the cloud stays where it is");
        done_ = true;
        return;
    }
    body->velocity = Vec2(velocityValue, 0.0f);
    if (transform().localPosition.x > kLeaveX)
        return;
    SceneObject* env = engine().findObject(kEnvironmentObject);
    EnvironmentScript* script = env ? env->getComponent<EnvironmentScript>() : nullptr;
    if (!script) {
        engine().log().error("CloudScript.fixedUpdate: " +
                             std::string(env ? "the object \"Env\" has no EnvironmentScript"
                                             : "no active object named \"Env\" in scene " +
                                                   engine().activeScene().name()) +
                             "; " + gameObject().name() + " is not replaced");
        done_ = true;
        return;
    }
    done_ = true;
    script->CreateClouds();
    engine().destroy(gameObject());
}

} // namespace aula
