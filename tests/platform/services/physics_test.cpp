// Box colliders: world bounds under every kind of transform, the shape of a collider added at run
// time, and rays cast into a scene's colliders.
#include "platform/scene/scene.h"
#include "platform/services/physics.h"
#include "platform/services/render.h"
#include "support/model_assets.h"
#include "support/probe.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

// Compares axis by axis with a tolerance, since rotations leave rounding errors, and names the
// case and axis that failed.
void expectNear(Vec3 actual, Vec3 expected, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << ", axis " << i;
}

// The model Caja is a mesh box from (-1, 0, -0.5) to (1, 3, 0.5): bounds centred at (0, 1.5, 0),
// size (2, 3, 1). ConMalla shows it and has a collider the file gives no shape; Malla shows it with
// no collider; Suelto has neither.
constexpr const char* kScene = R"({"objects": [
  {"id": "conMalla", "name": "ConMalla", "components": [
    {"type": "MeshFilter", "fields": {"mesh": "models/caja.gltf"}},
    {"type": "BoxCollider"}]},
  {"id": "malla", "name": "Malla", "position": [5, 0, 0], "components": [
    {"type": "MeshFilter", "fields": {"mesh": "models/caja.gltf"}}]},
  {"id": "suelto", "name": "Suelto"}
]})";

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The model and the scene must be written before start() and open(), because the scene
        // refers to the model by path.
        writeBoxModel(assets_, "models/caja.gltf", {-1.0f, 0.0f, -0.5f}, {1.0f, 3.0f, 0.5f});
        assets_.build({"Cajas"});
        assets_.write("scenes/Cajas.json", kScene);
        start();
        open("Cajas");
    }
    // The position is local: with a parent given, it is moved and scaled by that parent.
    SceneObject& make(const std::string& name, Vec3 position = Vec3(0.0f),
                      SceneObject* parent = nullptr) {
        SceneObject& o = engine().activeScene().createObject(name, parent);
        o.transform().localPosition = position;
        return o;
    }
    // Adds through the scene, as code does at run time, so the collider gets its shape by the rule
    // for added colliders. The cast holds because the type asked for is BoxCollider.
    BoxCollider& addCollider(SceneObject& o) {
        return static_cast<BoxCollider&>(
            engine().activeScene().addComponent(o, engine().types().of<BoxCollider>()));
    }
    // Returns the first object of that name and throws when there is none, so a misspelt name
    // fails the test instead of giving a null reference.
    SceneObject& object(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return *o;
        throw std::runtime_error("no object " + name);
    }
};

TEST_F(PhysicsTest, BoundsFollowTheObjectAndItsParents) {
    struct Case {
        const char* name;
        Vec3 size, center, position, eulerDegrees, scale;
        Vec3 parentPosition, parentScale;
        // Extents are half sizes, measured along the world axes.
        Vec3 expectedCenter, expectedExtents;
    };
    const Vec3 one(1.0f), zero(0.0f);
    const float r2 = std::sqrt(2.0f);
    // In the second case the centre (0, 1, 0) doubles to (0, 2, 0) and moves by (1, 2, 3) to (1,
    // 4, 3), while the size (1, 2, 3) doubles and halves back to extents (1, 2, 3). In the eighth
    // turn, half sizes of 1 give cos 45 + sin 45 = √2 along x and z. Under the parent, x is 10 + 3
    // x 1 = 13 and the extents are 3 x 0.5 = 1.5.
    const Case cases[] = {
        {"a unit cube at the origin", one, zero, zero, zero, one, zero, one, zero, Vec3(0.5f)},
        {"moved, scaled, its centre off the origin",
         {1, 2, 3},
         {0, 1, 0},
         {1, 2, 3},
         zero,
         Vec3(2.0f),
         zero,
         one,
         {1, 4, 3},
         {1, 2, 3}},
        {"a quarter turn about z swaps width and height",
         {4, 2, 2},
         zero,
         zero,
         {0, 0, 90},
         one,
         zero,
         one,
         zero,
         {1, 2, 1}},
        {"an eighth turn about y widens the box",
         {2, 2, 2},
         zero,
         zero,
         {0, 45, 0},
         one,
         zero,
         one,
         zero,
         {r2, 1, r2}},
        {"under a moved, scaled parent",
         one,
         zero,
         {1, 0, 0},
         zero,
         one,
         {10, 0, 0},
         Vec3(3.0f),
         {13, 0, 0},
         Vec3(1.5f)},
        {"a negative size counts as its magnitude",
         {-2, 1, 1},
         zero,
         zero,
         zero,
         one,
         zero,
         one,
         zero,
         {1, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        // The objects of earlier cases stay in the scene. That does no harm here, as each collider
        // is asked for its own bounds.
        SceneObject& parent = make(std::string("padre ") + c.name, c.parentPosition);
        parent.transform().localScale = c.parentScale;
        SceneObject& o = make(c.name, c.position, &parent);
        // The quaternion constructor takes radians. Each case turns about one axis at most, so the
        // order in which the angles are applied does not matter.
        o.transform().localRotation = Quat(glm::radians(c.eulerDegrees));
        o.transform().localScale = c.scale;
        BoxCollider& collider = addCollider(o);
        // Set after the collider is added, replacing the unit cube it gets on an object without a
        // mesh.
        collider.setSize(c.size);
        collider.setCenter(c.center);
        const Bounds b = collider.bounds();
        expectNear(b.center, c.expectedCenter, std::string(c.name) + ": centre");
        expectNear(b.extents, c.expectedExtents, std::string(c.name) + ": extents");
        expectNear(b.size(), c.expectedExtents * 2.0f, std::string(c.name) + ": size");
    }
}

TEST_F(PhysicsTest, AColliderOnAnInactiveObjectHasEmptyBounds) {
    SceneObject& o = make("Apagado", {4, 4, 4});
    addCollider(o);
    o.setActive(false);
    // The component is still found on the inactive object, but its bounds are the default value
    // and not a box around (4, 4, 4).
    EXPECT_EQ(object("Apagado").getComponent<BoxCollider>()->bounds(), Bounds{});
}

TEST_F(PhysicsTest, AColliderAddedByCodeFitsTheMeshOrIsAUnitCube) {
    // The size and centre are in the object's own space; the object's position of 5 along x
    // appears only in the world bounds below.
    BoxCollider& fitted = addCollider(object("Malla"));
    EXPECT_EQ(fitted.size(), Vec3(2.0f, 3.0f, 1.0f));
    EXPECT_EQ(fitted.center(), Vec3(0.0f, 1.5f, 0.0f));
    expectNear(fitted.bounds().center, {5.0f, 1.5f, 0.0f}, "fitted bounds");

    BoxCollider& plain = addCollider(object("Suelto"));
    EXPECT_EQ(plain.size(), Vec3(1.0f));
    EXPECT_EQ(plain.center(), Vec3(0.0f));
}

TEST_F(PhysicsTest, AColliderFromAFileKeepsWhatTheFileSaysEvenOverAMesh) {
    // The file gave no size: the constructor's unit cube stays; only code-added colliders fit.
    const BoxCollider* c = object("ConMalla").getComponent<BoxCollider>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->size(), Vec3(1.0f));
    EXPECT_EQ(c->center(), Vec3(0.0f));
}

TEST_F(PhysicsTest, RaysMeetTheNearestActiveCollider) {
    // Without this, the rays would start inside its unit cube and meet it at distance 0.
    object("ConMalla").setActive(false); // its collider is at the origin the rays start from
    SceneObject& near = make("Cerca", {0, 0, 5});
    SceneObject& far = make("Lejos", {0, 0, 10});
    addCollider(near);
    addCollider(far);
    const Ray ahead{{0, 0, 0}, {0, 0, 1}};

    std::optional<RaycastHit> hit = raycast(engine().activeScene(), ahead);
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->sceneObject(), &near);
    // A unit cube at z = 5 begins at 4.5. The distance is to the face the ray enters, not to the
    // object's position.
    EXPECT_FLOAT_EQ(hit->distance, 4.5f);
    expectNear(hit->point, {0, 0, 4.5f}, "point");

    // No tick follows, so the change must count for the very next ray. The far cube then begins at
    // 10 - 0.5 = 9.5.
    near.setActive(false);
    hit = raycast(engine().activeScene(), ahead);
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->sceneObject(), &far);
    EXPECT_FLOAT_EQ(hit->distance, 9.5f);

    EXPECT_FALSE(raycast(engine().activeScene(), Ray{{0, 0, 0}, {0, 0, -1}})) << "behind";
    // The cubes reach only to y = 0.5, so a ray at y = 2 passes over them.
    EXPECT_FALSE(raycast(engine().activeScene(), Ray{{0, 2, 0}, {0, 0, 1}})) << "above";
    // Starts at the centre of Lejos, where the distance is 0 and not that of the face the ray
    // leaves by.
    hit = raycast(engine().activeScene(), Ray{{0, 0, 10}, {1, 0, 0}});
    ASSERT_TRUE(hit) << "a ray that starts inside a collider meets it";
    EXPECT_EQ(hit->distance, 0.0f);
}

TEST_F(PhysicsTest, RaysSkipFlattenedAndDestroyedCollidersAndTiesGoToTheFirst) {
    object("ConMalla").setActive(false);
    SceneObject& flat = make("Plano", {0, 0, 3});
    // No height is left, yet the ray at y = 0 runs exactly through its plane. If it counted, it
    // would win at distance 2.5, before the cubes that begin at 5.5.
    flat.transform().localScale = {1, 0, 1};
    addCollider(flat);
    // Both cubes fill the same space, so the distances tie at 5.5. Primero is both created and
    // given its collider first.
    SceneObject& first = make("Primero", {0, 0, 6});
    SceneObject& second = make("Segundo", {0, 0, 6});
    addCollider(first);
    addCollider(second);
    const Ray ahead{{0, 0, 0}, {0, 0, 1}};
    std::optional<RaycastHit> hit = raycast(engine().activeScene(), ahead);
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->sceneObject(), &first);

    // Destroyed without a tick in between: the object must drop out of ray casts at once, not at
    // the end of the frame.
    engine().activeScene().destroy(first);
    hit = raycast(engine().activeScene(), ahead);
    ASSERT_TRUE(hit) << "an object being destroyed is no longer met";
    EXPECT_EQ(&hit->collider->sceneObject(), &second);
}

} // namespace
} // namespace aula::test
