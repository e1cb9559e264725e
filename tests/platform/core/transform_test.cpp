// Turning a transform about a world point and axis: position and orientation together, in world
// space, whatever the parents do.
#include "platform/scene/scene.h"
#include "support/probe.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

// The tolerance is absolute, 1e-5 on each component, so rounding from sines and cosines passes at
// the small coordinates used here. A failure names the case and the component, 0 to 2.
void expectNear(Vec3 actual, Vec3 expected, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << ", axis " << i;
}

// Quaternions q and -q are the same rotation.
void expectSameRotation(Quat actual, Quat expected, const std::string& what) {
    // For unit quaternions the dot product is the cosine of half the angle between them, and fabs
    // drops the sign that tells q from -q. The cosine is flat near 1, so 1e-5 still lets rotations
    // about half a degree apart pass.
    EXPECT_NEAR(std::fabs(glm::dot(actual, expected)), 1.0f, 1e-5f) << what;
}

// angleAxis takes radians and a unit axis, so both are converted here. The axis must not be zero,
// since normalizing it would divide by zero.
Quat turn(float degrees, Vec3 axis) {
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

class TransformTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Vacia"});
        assets_.write("scenes/Vacia.json", R"({"objects": []})");
        start();
        open("Vacia");
    }
    // The position is local; it equals the world position only when no parent is given.
    SceneObject& make(const std::string& name, Vec3 position, SceneObject* parent = nullptr) {
        SceneObject& o = engine().activeScene().createObject(name, parent);
        o.transform().localPosition = position;
        return o;
    }
};

TEST_F(TransformTest, RotateAroundTurnsPositionAndOrientationTogether) {
    struct Case {
        const char* name;
        Vec3 position;
        Quat rotation;
        Vec3 point, axis;
        float degrees;
        Vec3 expectedPosition;
        Quat expectedRotation;
    };
    // The constructor takes w first, so this is the identity.
    const Quat none(1.0f, 0.0f, 0.0f, 0.0f);
    const Case cases[] = {
        {"a quarter turn about +z at the origin",
         {1, 0, 0},
         none,
         {0, 0, 0},
         {0, 0, 1},
         90.0f,
         {0, 1, 0},
         turn(90.0f, {0, 0, 1})},
        {"about the backward direction the turn goes the other way",
         {1, 0, 0},
         none,
         {0, 0, 0},
         {0, 0, -1},
         90.0f,
         {0, -1, 0},
         turn(90.0f, {0, 0, -1})},
        {"about a pivot off the object",
         {1, 0, 0},
         none,
         {1, 1, 0},
         {0, 0, 1},
         180.0f,
         {1, 2, 0},
         turn(180.0f, {0, 0, 1})},
        {"an axis of any length",
         {0, 0, 3},
         none,
         {0, 0, 0},
         {0, 5, 0},
         90.0f,
         {3, 0, 0},
         turn(90.0f, {0, 1, 0})},
        {"an object at the pivot only turns",
         {2, 2, 2},
         turn(30.0f, {1, 0, 0}),
         {2, 2, 2},
         {0, 0, 1},
         45.0f,
         {2, 2, 2},
         turn(45.0f, {0, 0, 1}) * turn(30.0f, {1, 0, 0})},
        {"negative degrees turn back",
         {0, 1, 0},
         none,
         {0, 0, 0},
         {0, 0, 1},
         -90.0f,
         {1, 0, 0},
         turn(-90.0f, {0, 0, 1})},
    };
    for (const Case& c : cases) {
        SceneObject& o = make(c.name, c.position);
        o.transform().localRotation = c.rotation;
        // For the pivot case, (1,0,0) minus (1,1,0) is (0,-1,0); half a turn makes it (0,1,0), and
        // adding the pivot back gives (1,2,0). The new turn is applied in world space after the
        // old one, hence on the left of the expected product.
        o.transform().rotateAround(c.point, c.axis, c.degrees);
        expectNear(o.transform().position(), c.expectedPosition, c.name);
        expectSameRotation(o.transform().rotation(), c.expectedRotation, c.name);
    }
}

TEST_F(TransformTest, RotateAroundWorksInWorldSpaceUnderATurnedScaledParent) {
    SceneObject& parent = make("Padre", {5, 0, 0});
    parent.transform().localRotation = turn(90.0f, {0, 0, 1});
    parent.transform().localScale = Vec3(2.0f);
    SceneObject& child = make("Hijo", {1, 0, 0}, &parent);
    // The parent scales (1,0,0) to (2,0,0), turns it to (0,2,0) and adds its own (5,0,0).
    expectNear(child.transform().position(), {5, 2, 0}, "before");

    child.transform().rotateAround({0, 0, 0}, {0, 0, 1}, 90.0f);
    expectNear(child.transform().position(), {-2, 5, 0}, "world position after");
    expectSameRotation(child.transform().rotation(), turn(180.0f, {0, 0, 1}), "world rotation");
    // The world turn is 180 degrees and the parent supplies 90 of them, so 90 remain in the local
    // rotation.
    expectSameRotation(child.transform().localRotation, turn(90.0f, {0, 0, 1}),
                       "local rotation, in the parent's frame");
}

TEST_F(TransformTest, AnAxisOfNoLengthTurnsNothing) {
    SceneObject& o = make("Quieto", {1, 2, 3});
    o.transform().rotateAround({0, 0, 0}, {0, 0, 0}, 90.0f);
    // Exact comparison: the call must leave both fields untouched, and a NaN from normalizing the
    // zero axis would fail here.
    EXPECT_EQ(o.transform().localPosition, Vec3(1, 2, 3));
    EXPECT_EQ(o.transform().localRotation, Quat(1.0f, 0.0f, 0.0f, 0.0f));
}

} // namespace
} // namespace aula::test
