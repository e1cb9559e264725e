// 2D bodies: moved by velocity x 0.02 s on every fixed step, after the fixed handlers of that
// step, in world units, and only while their object is active and not on its way out.
#include "platform/scene/scene.h"
#include "platform/services/physics2d.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

// Writes the velocity of the body on its object from its fixed handler, as a cloud does.
class Pusher : public Component {
public:
    static constexpr std::string_view kTypeName = "Pusher";
    static void describe(TypeBuilder<Pusher>& t) { t.field("push", &Pusher::push); }
    void fixedUpdate() override {
        // Noted before the velocity is written, so the journal shows where the object stood when
        // the handler ran, ahead of that step's movement.
        journal().push_back("fixed at x=" + std::to_string(transform().localPosition.x));
        // The object must also carry a Body2D, since the result is used without a null check.
        sceneObject().getComponent<Body2D>()->velocity = push;
    }
    Vec2 push{0.0f};
};

void withPusher(TypeRegistry& types) {
    registerTestTypes(types);
    types.add<Pusher>();
}

class Physics2DTest : public EngineTest {
protected:
    // Takes the JSON of the objects without the enclosing array. Dos stays empty so that a test
    // can leave Uno and see its bodies go.
    void openScene(const std::string& objects) {
        assets_.build({"Uno", "Dos"});
        assets_.write("scenes/Uno.json", R"({"objects": [)" + objects + "]}");
        assets_.write("scenes/Dos.json", R"({"objects": []})");
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        runtime_ = std::make_unique<Runtime>(o, &withPusher);
        runtime_->engine->transcript().setRecording(true);
        // A failed assertion returns from this helper only; the calling test would carry on
        // without an open scene.
        ASSERT_TRUE(runtime_->loadBuild().ok());
        open("Uno");
    }
    // The id must exist in the active scene, because the lookup is dereferenced directly. The
    // position is local to the parent, not in world units.
    Vec3 at(const std::string& id) {
        return engine().activeScene().findByFileId(id)->transform().localPosition;
    }
};

TEST_F(Physics2DTest, EachFixedStepMovesTheBodyByVelocityTimesTheStep) {
    openScene(R"({"id": "b", "position": [1, 2, 3], "components": [
        {"type": "Body2D", "fields": {"velocity": [1.5, -2]}}]})");
    tick(0.1); // five fixed steps
    // The expected value is built by five float additions, as the steps do it. One multiplication
    // by 0.1 could round differently and break the exact comparison.
    Vec3 want{1.0f, 2.0f, 3.0f};
    for (int i = 0; i < 5; ++i)
        want += Vec3(1.5f * 0.02f, -2.0f * 0.02f, 0.0f);
    EXPECT_EQ(at("b"), want);
    tick(0.01);
    EXPECT_EQ(at("b"), want) << "half a step moves nothing";
    // The two halves add up to 0.02 s, so the time left over from the earlier tick must have been
    // kept.
    tick(0.01);
    EXPECT_NE(at("b"), want);
}

TEST_F(Physics2DTest, AVelocityWrittenByAFixedHandlerMovesTheObjectInTheSameStep) {
    openScene(R"({"id": "b", "components": [{"type": "Body2D"},
        {"type": "Pusher", "fields": {"push": [10, 0]}}]})");
    tick(0.01); // starts
    // The step completes here: 10 x 0.02 = 0.2. Had the body moved before the handler, the
    // velocity would still be zero and x would stay 0.
    tick(0.01); // the first fixed step
    EXPECT_FLOAT_EQ(at("b").x, 0.2f);
    tick(0.02);
    EXPECT_THAT(journal(), ::testing::ElementsAre("fixed at x=0.000000", "fixed at x=0.200000"));
    EXPECT_FLOAT_EQ(at("b").x, 0.4f);
}

TEST_F(Physics2DTest, ABodyUnderAScaledParentMovesInWorldUnits) {
    openScene(R"({"id": "padre", "scale": [2, 2, 2], "children": [{"id": "b", "components": [
        {"type": "Body2D", "fields": {"velocity": [1, 0]}}]}]})");
    tick(0.02);
    // One world unit per second gives 0.02 in a step; under a parent scaled by 2 that is 0.01 in
    // local units.
    EXPECT_FLOAT_EQ(at("b").x, 0.01f);
    EXPECT_FLOAT_EQ(engine().activeScene().findByFileId("b")->transform().position().x, 0.02f);
}

TEST_F(Physics2DTest, InactiveDestroyedAndOldSceneBodiesDoNotMove) {
    openScene(R"({"id": "quieto", "active": false, "components": [
        {"type": "Body2D", "fields": {"velocity": [1, 0]}}]},
        {"id": "ido", "components": [{"type": "Body2D", "fields": {"velocity": [1, 0]}}]},
        {"id": "vivo", "components": [{"type": "Body2D", "fields": {"velocity": [1, 0]}}]})");
    // Three bodies are in the file, but quieto is inactive and has not woken, which leaves ido and
    // vivo.
    EXPECT_EQ(engine().service<Physics2D>().bodyCount(), 2u) << "a body joins when it wakes";
    // Destroyed before the step runs, so the count after the tick must already be without it.
    engine().activeScene().destroy(*engine().activeScene().findByFileId("ido"));
    tick(0.02);
    EXPECT_EQ(at("quieto").x, 0.0f);
    EXPECT_EQ(engine().service<Physics2D>().bodyCount(), 1u);
    EXPECT_FLOAT_EQ(at("vivo").x, 0.02f);
    // Waking joins the body in time for the next step, and the time spent inactive is not made up:
    // x is 0.02, not 0.04.
    engine().activeScene().findByFileId("quieto")->setActive(true);
    tick(0.02);
    EXPECT_FLOAT_EQ(at("quieto").x, 0.02f);
    open("Dos");
    EXPECT_EQ(engine().service<Physics2D>().bodyCount(), 0u);
    // Nothing is compared after this; the tick only has to run with the old scene's bodies gone.
    tick(0.1);
}

} // namespace
} // namespace aula::test
