// Pointer input for the 3D scene: the button, the movement axes, presses on the nearest collider
// under the pointer, drags in the frames after the press until the release, and the main
// camera's projection.
#include "platform/core/failure.h"
#include "platform/core/format.h"
#include "platform/services/camera.h"
#include "platform/services/physics.h"
#include "platform/services/pointer.h"
#include "platform/services/tracking.h"
#include "platform/ui/ui.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Notes presses and drags, with the horizontal axis a drag sees.
class Tocable : public Component {
public:
    static constexpr std::string_view kTypeName = "Tocable";
    static void describe(TypeBuilder<Tocable>&) {}
    void onPress() override { journal().push_back("press " + sceneObject().name()); }
    void onDrag() override {
        // Reads the axis during the drag itself, so the journal proves that the frame's movement
        // is already known when onDrag runs.
        journal().push_back("drag " + sceneObject().name() + " " +
                            formatFloat(engine().service<PointerInput>().axis("Mouse X")));
    }
};

// Both statics are made once and live until the program ends, so the type stays valid for the
// components of every test's engine. The registry is separate from the engine's own, which is why
// components of this type are added by reference and not named in the scene file.
const TypeInfo& tocableType() {
    static TypeRegistry types;
    static const TypeInfo& info = types.add<Tocable>();
    return info;
}

// The main camera at (0, 0, -10) looks along +z with a 60 degree view on 800 x 480. Cerca is a cube
// of side 2 at the origin, in front of Lejos, a cube of side 6 at (0, 0, 5); Lado is a unit cube at
// (4, 0, 0).
constexpr const char* kScene = R"({"objects": [
  {"id": "camara", "name": "Main Camera", "position": [0, 0, -10],
   "components": [{"type": "Camera"}]},
  {"id": "cerca", "name": "Cerca", "scale": [2, 2, 2], "components": [{"type": "BoxCollider"}]},
  {"id": "lejos", "name": "Lejos", "position": [0, 0, 5], "scale": [6, 6, 6],
   "components": [{"type": "BoxCollider"}]},
  {"id": "lado", "name": "Lado", "position": [4, 0, 0], "components": [{"type": "BoxCollider"}]}
]})";

class PointerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Toques", "Otra"});
        assets_.write("scenes/Toques.json", kScene);
        assets_.write("scenes/Otra.json", R"({"objects": []})");
        start();
        open("Toques");
        // The names must be in kScene, as find's result is dereferenced unchecked.
        for (const char* name : {"Cerca", "Lejos", "Lado"})
            engine().activeScene().addComponent(*find(name), tocableType());
        // Lets the scene settle for a frame, then empties the journal so that each test sees only
        // its own presses and drags.
        tick();
        journal().clear();
    }
    // Returns null when no object has the name; callers dereference it and so must ask for one
    // that exists.
    SceneObject* find(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return o;
        return nullptr;
    }
    // Only queues the event. It takes effect in the next tick, and several queued before one tick
    // belong to the same frame.
    void pointer(PointerPhase phase, Vec2 at) { engine().ui().queue({phase, at}); }
    PointerInput& input() { return engine().service<PointerInput>(); }
    // The centre of the 800 x 480 screen, where the ray runs along +z through Cerca and then
    // Lejos.
    static constexpr Vec2 kMiddle{400.0f, 240.0f};
};

TEST_F(PointerTest, TheButtonIsHeldFromThePressUntilTheFrameOfTheRelease) {
    EXPECT_FALSE(input().buttonHeld(0));
    pointer(PointerPhase::Down, {10, 10});
    tick();
    EXPECT_TRUE(input().buttonHeld(0));
    EXPECT_FALSE(input().buttonHeld(1)) << "only button 0 exists";
    tick();
    EXPECT_TRUE(input().buttonHeld(0)) << "held while no event comes";
    pointer(PointerPhase::Up, {10, 10});
    tick();
    EXPECT_FALSE(input().buttonHeld(0));
}

TEST_F(PointerTest, TheAxesAreThisFramesMovementTimesTheSensitivity) {
    pointer(PointerPhase::Down, {300, 200});
    tick();
    EXPECT_EQ(input().axis("Mouse X"), 0.0f) << "a press is no movement";
    pointer(PointerPhase::Move, {310, 195});
    // Both moves fall in one frame and add up: 300 to 320 is 20 pixels, times 0.1 is 2. Screen y
    // grows downwards, so going from 200 to 195 gives a positive 0.5.
    pointer(PointerPhase::Move, {320, 195});
    tick();
    EXPECT_FLOAT_EQ(input().axis("Mouse X"), 2.0f) << "20 pixels right at 0.1 a pixel";
    EXPECT_FLOAT_EQ(input().axis("Mouse Y"), 0.5f) << "5 pixels up";
    EXPECT_EQ(input().position(), Vec2(320, 195));
    tick();
    EXPECT_EQ(input().axis("Mouse X"), 0.0f) << "a frame without movement";
    // Applies to movement from now on: 320 to 300 is -20 pixels, times 0.5 is -10.
    input().setSensitivity(0.5f);
    pointer(PointerPhase::Move, {300, 195});
    tick();
    EXPECT_FLOAT_EQ(input().axis("Mouse X"), -10.0f);
    // An unknown axis name is an error and does not read as 0.
    EXPECT_THROW(input().axis("Mouse Z"), ServiceFailure);
}

TEST_F(PointerTest, APressGoesToTheNearestColliderUnderThePointer) {
    pointer(PointerPhase::Down, kMiddle);
    pointer(PointerPhase::Up, kMiddle);
    // Press and release arrive in one frame and both are still handled, in order.
    tick();
    EXPECT_THAT(journal(), ElementsAre("press Cerca"));
    EXPECT_THAT(lines("pointer "), ElementsAre("pointer press Cerca", "pointer release Cerca"));

    journal().clear();
    find("Cerca")->setActive(false);
    pointer(PointerPhase::Down, kMiddle);
    pointer(PointerPhase::Up, kMiddle);
    tick();
    EXPECT_THAT(journal(), ElementsAre("press Lejos")) << "the inactive one lets the ray through";
}

TEST_F(PointerTest, ContentOnAPrintedImageIsTouchableOnlyWhileTheImageIsFound) {
    // Contenido, a unit cube between the camera and Cerca, is content on a printed image.
    Scene& scene = engine().activeScene();
    SceneObject& target = scene.createObject("Objetivo");
    SceneObject& content = scene.createObject("Contenido", &target);
    // The target stands at the origin, so the cube spans z from -3.5 to -2.5, ahead of Cerca's
    // front face at -1. While it can be touched it is the nearest.
    content.transform().localPosition = {0.0f, 0.0f, -3.0f};
    scene.addComponent(content, *engine().types().find("BoxCollider"));
    scene.addComponent(content, tocableType());
    auto& image = static_cast<ImageTarget&>(
        scene.addComponent(target, *engine().types().find("ImageTarget")));
    struct Step {
        TrackingStatus status;
        const char* pressed;
    };
    // The found states lie between the others, so the content has to become touchable and then
    // stop being so again, after having been found.
    const Step steps[] = {
        {TrackingStatus::NoPose, "press Cerca"},
        {TrackingStatus::Limited, "press Cerca"},
        {TrackingStatus::Detected, "press Contenido"},
        {TrackingStatus::Tracked, "press Contenido"},
        {TrackingStatus::ExtendedTracked, "press Cerca"},
    };
    for (const Step& step : steps) {
        // Reported a full frame before the press, so the content is already switched when the ray
        // is cast.
        engine().service<Tracking>().report(image, step.status);
        tick();
        journal().clear();
        pointer(PointerPhase::Down, kMiddle);
        // Released within the step, so the button is up again when the next status is tried.
        pointer(PointerPhase::Up, kMiddle);
        tick();
        EXPECT_THAT(journal(), ElementsAre(step.pressed))
            << "status " << static_cast<int>(step.status);
    }
}

TEST_F(PointerTest, DragsRunEveryFrameAfterThePressUntilTheRelease) {
    pointer(PointerPhase::Down, kMiddle);
    tick();
    EXPECT_THAT(journal(), ElementsAre("press Cerca")) << "no drag in the frame of the press";
    // No event comes in this frame, yet a drag still runs, with an axis of 0.
    tick();
    pointer(PointerPhase::Move, {420, 240});
    tick();
    // Far off every collider: the drag goes on.
    pointer(PointerPhase::Move, {5, 5});
    // The pointer goes from 420 to 5, which is -415 pixels, times 0.1 is -41.5. The object pressed
    // keeps the drag whatever lies under the pointer.
    tick();
    pointer(PointerPhase::Up, {5, 5});
    // The frame of the release brings no drag, and neither does the one after it.
    tick();
    tick();
    EXPECT_THAT(journal(),
                ElementsAre("press Cerca", "drag Cerca 0", "drag Cerca 2", "drag Cerca -41.5"));
    EXPECT_EQ(input().pressed(), nullptr);
}

TEST_F(PointerTest, APressThatMissesEveryColliderDragsNothing) {
    pointer(PointerPhase::Down, {5, 5});
    tick();
    // Moving onto Cerca with the button down does not start a press: the collider is chosen only
    // at the moment of the press.
    pointer(PointerPhase::Move, kMiddle);
    tick();
    tick();
    pointer(PointerPhase::Up, kMiddle);
    tick();
    EXPECT_THAT(journal(), IsEmpty());
    EXPECT_THAT(lines("pointer "), IsEmpty());
}

TEST_F(PointerTest, APressReleasedInTheSameFrameIsATapWithoutDrags) {
    pointer(PointerPhase::Down, kMiddle);
    // Fifty pixels of movement, but the release is in the same frame and so no drag follows.
    pointer(PointerPhase::Move, {450, 240});
    pointer(PointerPhase::Up, {450, 240});
    tick();
    tick();
    EXPECT_THAT(journal(), ElementsAre("press Cerca"));
}

TEST_F(PointerTest, ASceneChangeEndsThePress) {
    pointer(PointerPhase::Down, kMiddle);
    tick();
    engine().scenes().loadScene("Otra");
    // Ticks past the load, so a press that outlived its scene would show up as a drag in the
    // journal.
    tick();
    tick();
    EXPECT_THAT(journal(), ElementsAre("press Cerca"));
    EXPECT_EQ(input().pressed(), nullptr);
    EXPECT_TRUE(input().buttonHeld(0)) << "the finger is still down";
}

TEST_F(PointerTest, NoMainCameraMeansNoPress) {
    find("Main Camera")->setActive(false);
    EXPECT_EQ(Camera::main(engine().activeScene()), nullptr);
    // Without a main camera there is no ray at all; the empty result is what callers must check
    // for.
    EXPECT_FALSE(PointerInput::screenRay(engine(), kMiddle));
    pointer(PointerPhase::Down, kMiddle);
    tick();
    EXPECT_THAT(journal(), IsEmpty());
}

TEST_F(PointerTest, ScreenPointsAndRaysAgreeForBothProjections) {
    struct Case {
        const char* name;
        bool orthographic;
        Vec3 world;
    };
    const Case cases[] = {
        {"perspective, the centre", false, {0, 0, 0}},
        {"perspective, up and right", false, {2, 1, 0}},
        {"perspective, far down left", false, {-7, -3, 20}},
        {"orthographic, the centre", true, {0, 0, 0}},
        {"orthographic, up and right", true, {2, 1, 3}},
    };
    // The same camera is changed in place through the test, so its projection has to be read on
    // each call, not kept from the first.
    Camera* camera = Camera::main(engine().activeScene());
    ASSERT_NE(camera, nullptr);
    for (const Case& c : cases) {
        camera->orthographic = c.orthographic;
        const std::optional<Vec2> p = PointerInput::worldToScreen(engine(), c.world);
        ASSERT_TRUE(p) << c.name;
        const std::optional<Ray> ray = PointerInput::screenRay(engine(), *p);
        ASSERT_TRUE(ray) << c.name;
        // The world point lies on the ray through its own screen point.
        const Vec3 to = c.world - ray->origin;
        // Takes away the part of the offset that lies along the ray and leaves the distance from
        // it. This needs a direction of unit length.
        const Vec3 off = to - ray->direction * glm::dot(to, ray->direction);
        EXPECT_LT(glm::length(off), 1e-4f) << c.name;
    }
    camera->orthographic = false;
    EXPECT_EQ(*PointerInput::worldToScreen(engine(), {0, 0, 0}), Vec2(400, 240));
    // The camera is at z = -10 and looks along +z, so a point at -20 has no place on the screen
    // and gives an empty result.
    EXPECT_FALSE(PointerInput::worldToScreen(engine(), {0, 0, -20})) << "behind the camera";
    camera->orthographic = true;
    camera->orthographicSize = 5.0f;
    // 800 x 480 shows 5 units above the centre and 5 x 800 / 480 to its right.
    const std::optional<Vec2> corner =
        PointerInput::worldToScreen(engine(), {5.0f * 800.0f / 480.0f, 5.0f, 0.0f});
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->x, 800.0f, 1e-3f);
    // The top edge is y = 0. World x here is 5 x 800 / 480, about 8.33, which lands on the right
    // edge at 800.
    EXPECT_NEAR(corner->y, 0.0f, 1e-3f);
}

} // namespace
} // namespace aula::test
