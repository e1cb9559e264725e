// Drag to rotate: the collider set-up of `rotate` and `rotate2` (an existing collider against an
// added one, the bounds from before the resize) and the drag step (only "Mouse X" turns, h units
// give h x speed degrees about the backward axis through the stored centre).
#include "model_view/drag_rotate.h"
#include "model_view/model_view_fixture.h"

#include <glm/gtc/quaternion.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tolerance is absolute, 1e-4 on each axis, so float rounding from a turn passes and a failure
// names the axis that is off.
void expectNear(Vec3 actual, Vec3 expected, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << ", axis " << i;
}

// A quaternion and its negative are the same rotation, so the sign of the dot product is dropped.
// For unit quaternions the dot is the cosine of half the angle between them; 1e-6 below 1 lets
// through a difference of about 0.16 degrees.
void expectSameRotation(Quat actual, Quat expected, const std::string& what) {
    EXPECT_NEAR(std::fabs(glm::dot(actual, expected)), 1.0f, 1e-6f) << what;
}

// The turn a drag of h axis units gives at `speed`.
Quat turnOf(float h, float speed) {
    // For example, h = 1.5 at speed 2 is 3 degrees about -z, which is clockwise for a viewer
    // looking along -z.
    return glm::angleAxis(glm::radians(h * speed), Vec3(0.0f, 0.0f, -1.0f));
}

class DragRotateTest : public ModelViewTest {
protected:
    // The cast gives null for any other component type, so each BoxCollider adds one. A set-up
    // that added a second collider beside an editor one would show here as 2.
    std::size_t colliders(const std::string& name) {
        std::size_t n = 0;
        for (const auto& c : object(name).components())
            n += dynamic_cast<BoxCollider*>(c.get()) != nullptr;
        return n;
    }
};

TEST_F(DragRotateTest, SetUpStoresTheBoundsFromBeforeTheResize) {
    struct Case {
        const char* name;
        const char* type;
        const char* components; // what the object has besides the rotate component
        Vec3 position;
        bool added;
        Vec3 boundsCenter, boundsExtents; // stored: before the resize, in world space
        Vec3 size, center;                // the collider afterwards, local
    };
    // The stored bounds follow from the input: in the first case position (1, 2, 0) plus collider
    // centre (0, 1, 0) gives (1, 3, 0), and half of size 2 gives extents of 1. Taken after the
    // resize, the extents would be 3.2 instead. `rotate` leaves the collider's centre alone, while
    // `rotate2` replaces it with (-2, -3, 0).
    const Case cases[] = {
        {"rotate keeps an editor collider's centre",
         "rotate",
         R"({"type": "BoxCollider", "fields": {"size": [2, 2, 2], "center": [0, 1, 0]}})",
         {1, 2, 0},
         false,
         {1, 3, 0},
         {1, 1, 1},
         {6.4f, 6.4f, 6.4f},
         {0, 1, 0}},
        {"rotate2 re-centres an editor collider",
         "rotate2",
         R"({"type": "BoxCollider", "fields": {"size": [2, 4, 2], "center": [1, 0, 0]}})",
         {0, 0, 5},
         false,
         {1, 0, 5},
         {1, 2, 1},
         {6, 10, 6},
         {-2, -3, 0}},
        {"rotate adds a collider fitted to the mesh",
         "rotate",
         R"({"type": "MeshFilter", "fields": {"mesh": "models/caja.gltf"}})",
         {0, 0, 0},
         true,
         {0, 1.5f, 0},
         {1, 1.5f, 0.5f},
         {6.4f, 6.4f, 6.4f},
         {0, 1.5f, 0}},
        {"rotate2 adds a unit cube without a mesh",
         "rotate2",
         nullptr,
         {3, 0, 0},
         true,
         {3, 0, 0},
         {0.5f, 0.5f, 0.5f},
         {6, 10, 6},
         {-2, -3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene gives the bounds values of 9 that no case expects, so set-up has to overwrite
        // them for the test to pass.
        std::string components =
            std::string("{\"type\": \"") + c.type +
            "\", \"fields\": {\"bounds.center\": [9, 9, 9], \"bounds.extents\": [9, 9, 9]}}";
        if (c.components)
            components = std::string(c.components) + ", " + components;
        const Vec3 p = c.position;
        openScene(R"({"id": "m", "name": "Modelo", "position": [)" + std::to_string(p.x) + ", " +
                  std::to_string(p.y) + ", " + std::to_string(p.z) + R"(], "components": [)" +
                  components + "]}");
        // `c.type` is a C string, so one side is made a std::string to compare text and not
        // pointers. The casts to the shared base give both branches one type.
        const DragRotate& r = c.type == std::string("rotate")
                                  ? static_cast<DragRotate&>(component<rotate>("Modelo"))
                                  : static_cast<DragRotate&>(component<rotate2>("Modelo"));
        EXPECT_EQ(colliders("Modelo"), 1u);
        // The message marks the path that had to add a collider; an object that came with one must
        // stay silent.
        EXPECT_EQ(lines("No Collider is Detected").size(), c.added ? 1u : 0u);
        expectNear(r.bounds.center, c.boundsCenter, "stored centre");
        expectNear(r.bounds.extents, c.boundsExtents, "stored extents");
        const BoxCollider& collider = component<BoxCollider>("Modelo");
        EXPECT_EQ(collider.size(), c.size);
        EXPECT_EQ(collider.center(), c.center);
        EXPECT_EQ(r.speed, 2.0f) << "the constructor's speed";
        // `r` and `collider` refer into this runtime's scene and must not be used past this point.
        // The log must not carry over either: the last two cases each expect exactly one message.
        runtime_.reset();
    }
}

// The two extra frames would show a message repeated per frame, since ElementsAre accepts one line
// and no more.
TEST_F(DragRotateTest, TheMessageIsLoggedOnceAtInformationLevel) {
    openScene(R"({"id": "m", "name": "Modelo", "components": [{"type": "rotate"}]})");
    tick();
    tick();
    EXPECT_THAT(lines("No Collider"), ElementsAre("log info No Collider is Detected"));
}

// Modelo shows the box model at the origin with a `rotate`: the collider becomes the 6.4 cube
// about (0, 1.5, 0), which is also the stored pivot.
class DragTest : public DragRotateTest {
protected:
    void SetUp() override {
        DragRotateTest::SetUp();
        openScene(R"({"id": "m", "name": "Modelo", "components": [
            {"type": "MeshFilter", "fields": {"mesh": "models/caja.gltf"}},
            {"type": "rotate"}]})");
    }
    Transform& model() { return object("Modelo").transform(); }
    static constexpr Vec3 kPivot{0.0f, 1.5f, 0.0f};
};

TEST_F(DragTest, AHorizontalDragTurnsBySpeedDegreesPerAxisUnit) {
    struct Case {
        float speed;
        float dx; // pixels; the axis is a tenth of it
    };
    // With speed 2, 15 pixels are 1.5 units and 3 degrees; -40 pixels give -8 degrees. Speed 0
    // must not turn at all, and a negative speed turns the other way.
    for (const Case c : {Case{2.0f, 15.0f}, Case{2.0f, -40.0f}, Case{0.0f, 30.0f},
                         Case{-2.0f, 15.0f}, Case{0.5f, 7.0f}}) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", dx " + std::to_string(c.dx));
        // All cases share one scene, so the pose is put back before each drag; otherwise the turns
        // would add up and the press would aim at a moved model.
        model().localPosition = Vec3(0.0f);
        model().localRotation = Quat(1.0f, 0.0f, 0.0f, 0.0f);
        component<rotate>("Modelo").speed = c.speed;
        drag(onScreen("Modelo"), c.dx, 0.0f);
        const float h = c.dx * PointerInput::kDefaultSensitivity;
        const Quat turn = turnOf(h, c.speed);
        expectSameRotation(model().rotation(), turn, "rotation");
        // Turning about a point moves the model's origin as well: the offset from the pivot is
        // turned and added back. At 3 degrees the origin goes from (0, 0, 0) to about (-0.079,
        // 0.002, 0).
        expectNear(model().position(), kPivot + turn * (Vec3(0.0f) - kPivot), "position");
    }
}

TEST_F(DragTest, TwoDegreesPerUnitTurnsTheModelClockwiseForARightwardDrag) {
    // 45 pixels: 4.5 units, 9 degrees about (0, 0, -1): +x turns toward -y.
    drag(onScreen("Modelo"), 45.0f, 0.0f);
    // This checks the direction without `turnOf`, so a wrong sign shared by the helper and the
    // component would still fail here.
    const Vec3 right = model().rotation() * Vec3(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(right.x, std::cos(glm::radians(9.0f)), 1e-6f);
    EXPECT_NEAR(right.y, -std::sin(glm::radians(9.0f)), 1e-6f);
}

TEST_F(DragTest, AVerticalDragDoesNotTurn) {
    drag(onScreen("Modelo"), 0.0f, -60.0f);
    EXPECT_EQ(model().localRotation, Quat(1.0f, 0.0f, 0.0f, 0.0f));
    expectNear(model().position(), Vec3(0.0f), "position");
}

TEST_F(DragTest, ADragBegunOutsideTheColliderDoesNotTurn) {
    drag({5.0f, 5.0f}, 200.0f, 0.0f);
    const Vec2 past = onScreen("Modelo");
    // The press lands 300 pixels left of the model, then the held pointer crosses onto it and
    // moves 50 pixels more. Where the press began decides, so entering the collider later must not
    // start a turn.
    pointer(PointerPhase::Down, {past.x - 300.0f, past.y});
    tick();
    pointer(PointerPhase::Move, past);
    tick();
    pointer(PointerPhase::Move, past + Vec2(50.0f, 0.0f));
    tick();
    pointer(PointerPhase::Up, past);
    tick();
    EXPECT_EQ(model().localRotation, Quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(model().localPosition, Vec3(0.0f));
}

TEST_F(DragTest, EveryFrameOfADragTurnsByThatFramesMovement) {
    const Vec2 at = onScreen("Modelo");
    pointer(PointerPhase::Down, at);
    tick();
    float total = 0.0f;
    for (float dx : {10.0f, 20.0f, -5.0f}) {
        // Pointer positions are absolute, so the moves go to +10, +30 and +25 pixels from the
        // start. Turns about one axis add up: 25 pixels are 2.5 units, or 5 degrees.
        pointer(PointerPhase::Move, at + Vec2(total + dx, 0.0f));
        total += dx;
        tick();
    }
    tick(); // held, no movement: a drag of 0
    // The release is 25 pixels back from the last move, and the expected sum leaves that out.
    pointer(PointerPhase::Up, at);
    tick();
    expectSameRotation(model().rotation(), turnOf(total * 0.1f, 2.0f), "the sum of the frames");
}

TEST_F(DragTest, ThePivotStaysWhereItWasAtSetUpAfterTheModelMoves) {
    model().localPosition = {3.0f, 0.0f, 0.0f};
    EXPECT_EQ(component<rotate>("Modelo").bounds.center, kPivot) << "not taken again";
    // 30 pixels are 3 units, so 6 degrees about the pivot stored at set-up, although the model now
    // stands 3 units to its right.
    drag(onScreen("Modelo"), 30.0f, 0.0f);
    const Quat turn = turnOf(3.0f, 2.0f);
    expectNear(model().position(), kPivot + turn * (Vec3(3.0f, 0.0f, 0.0f) - kPivot),
               "turned about the old centre");
}

TEST_F(DragTest, NothingTurnsWithoutTheButtonHeld) {
    // The engine drags only while it is held; the component checks again.
    component<rotate>("Modelo").onDrag();
    EXPECT_EQ(model().localRotation, Quat(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(DragRotateTest, BoundsOfNoSizeNeverTurn) {
    openScene(R"({"id": "m", "name": "Plano", "components": [
        {"type": "BoxCollider", "fields": {"size": [0, 0, 0]}}, {"type": "rotate"}]})");
    // The stored bounds keep the zero size from before the resize, while the collider itself has
    // grown.
    EXPECT_EQ(component<rotate>("Plano").bounds.size(), Vec3(0.0f));
    // The resized collider still takes the press.
    drag(onScreen("Plano"), 50.0f, 0.0f);
    // The logged press proves that the drag did reach the object, so the missing turn comes from
    // the empty bounds and not from a missed click. With real bounds, 50 pixels would give 10
    // degrees.
    EXPECT_THAT(lines("pointer press"), ElementsAre("pointer press Plano"));
    EXPECT_EQ(object("Plano").transform().localRotation, Quat(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(DragRotateTest, DescribeTypesListsTheBoundsAndSpeed) {
    openScene("");
    for (const char* type : {"rotate", "rotate2"}) {
        const TypeInfo* info = engine().types().find(type);
        ASSERT_NE(info, nullptr) << type;
        std::vector<std::string> names;
        // Each field becomes "name:kind", so one ElementsAre checks names, kinds, order and that
        // there are no extra fields.
        for (const FieldInfo& f : info->fields)
            names.push_back(f.name + ":" + std::string(fieldKindName(f.kind())));
        EXPECT_THAT(names, ElementsAre("bounds.center:vec3", "bounds.extents:vec3", "speed:float"))
            << type;
        // `handlers` is a bit mask, so each handler is tested by its own bit.
        EXPECT_NE(info->handlers & kDrag, 0u);
        EXPECT_NE(info->handlers & kStart, 0u);
    }
    EXPECT_THAT(lines("log error"), IsEmpty());
}

} // namespace
} // namespace aula::test
