// Sprites sized in world units by their picture and pixels per unit, whatever the object's scale,
// and the main camera a scene is seen through.
#include "platform/services/camera.h"
#include "platform/services/sprite.h"
#include "support/probe.h"

#include <gtest/gtest.h>

namespace aula::test {
namespace {

// Each test hands over the objects of a scene as JSON text, which the fixture wraps into the scene
// "Uno", starts the engine on and opens. The tests then pick objects by their file id and ask the
// sprite for its size or problem, or the scene for its main camera. The scene must be open before
// an object is looked up, because the lookups are dereferenced without a check.
class SpriteTest : public EngineTest {
protected:
    // `objects` is one or more JSON objects separated by commas, without the surrounding brackets.
    void openScene(const std::string& objects) {
        assets_.png("pictures/franja.png", 200, 100);
        assets_.build({"Uno"});
        assets_.write("scenes/Uno.json", R"({"objects": [)" + objects + "]}");
        start();
        open("Uno");
    }
    SpriteRenderer& renderer(const std::string& id) {
        return *engine().activeScene().findByFileId(id)->getComponent<SpriteRenderer>();
    }
};

TEST_F(SpriteTest, TheBoundsComeFromThePictureAndPixelsPerUnitNotFromTheScale) {
    openScene(R"({"id": "a", "scale": [3, 7, 1], "components": [{"type": "SpriteRenderer",
        "fields": {"sprite": "pictures/franja.png"}}]},
        {"id": "b", "components": [{"type": "SpriteRenderer",
        "fields": {"sprite": "pictures/franja.png", "pixelsPerUnit": 40}}]})");
    // 200 x 100 pixels at the default of 100 per unit give 2 x 1. Had the scale of 3 and 7
    // counted, it would be 6 x 7.
    EXPECT_EQ(renderer("a").spriteSize(), Vec2(2.0f, 1.0f));
    EXPECT_EQ(renderer("a").problem(), "");
    // 200 / 40 = 5 and 100 / 40 = 2.5.
    EXPECT_EQ(renderer("b").spriteSize(), Vec2(5.0f, 2.5f));
}

TEST_F(SpriteTest, NoSpriteOrNoPixelsPerUnitIsAProblemNamingTheObject) {
    openScene(R"({"id": "a", "name": "Fondo", "components": [{"type": "SpriteRenderer"}]},
        {"id": "b", "name": "Franja", "components": [{"type": "SpriteRenderer",
        "fields": {"sprite": "pictures/franja.png", "pixelsPerUnit": 0}}]})");
    EXPECT_EQ(renderer("a").problem(), "the SpriteRenderer on Fondo has no sprite");
    EXPECT_EQ(renderer("b").problem(),
              "the SpriteRenderer on Franja needs pixelsPerUnit above 0, not 0");
    // A caller that skips problem() gets an exception, not a size of zero.
    EXPECT_THROW(renderer("a").spriteSize(), ServiceFailure);
}

TEST_F(SpriteTest, TheMainCameraIsTheFirstOnAnActiveObject) {
    openScene(R"({"id": "apagada", "active": false, "components": [{"type": "Camera"}]},
        {"id": "padre", "active": false, "children": [{"id": "hija", "components": [
          {"type": "Camera"}]}]},
        {"id": "principal", "components": [{"type": "Camera"}]},
        {"id": "otra", "components": [{"type": "Camera"}]})");
    Scene& scene = engine().activeScene();
    // "apagada" is off itself and "hija" is off through its parent, so the third camera is the
    // first that counts.
    EXPECT_EQ(&Camera::main(scene)->sceneObject(), scene.findByFileId("principal"));
    scene.findByFileId("padre")->setActive(true);
    EXPECT_EQ(&Camera::main(scene)->sceneObject(), scene.findByFileId("hija"));
    scene.destroy(*scene.findByFileId("padre"));
    EXPECT_EQ(&Camera::main(scene)->sceneObject(), scene.findByFileId("principal"))
        << "an object on its way out is no longer seen through";
    scene.destroy(*scene.findByFileId("principal"));
    scene.destroy(*scene.findByFileId("otra"));
    // The destroyed objects leave during the tick. The camera on "apagada" remains, but an
    // inactive object gives no main camera.
    tick();
    EXPECT_EQ(Camera::main(scene), nullptr);
}

} // namespace
} // namespace aula::test
