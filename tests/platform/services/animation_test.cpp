// The animation controller: boolean parameters, the playback speed, the state time the animation
// step moves, and the scale curve that poses the animator's object from the state time.
#include "platform/scene/scene.h"
#include "platform/services/animation.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

class AnimatorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Sala", "Otra"});
        assets_.write("scenes/Sala.json", R"({"objects": [
            {"id": "panel", "components": [{"type": "Animator"}]},
            {"id": "corazon", "components": [{"type": "Animator", "fields": {"speed": 0.5}}]}]})");
        assets_.write("scenes/Otra.json", R"({"objects": []})");
        start();
        open("Sala");
    }
    Animator& animator(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return *o->getComponent<Animator>();
        throw std::logic_error("no object " + name);
    }
};

TEST_F(AnimatorTest, BoolsAreSetByNameAndEverySetIsWritten) {
    Animator& panel = animator("panel");
    EXPECT_FALSE(panel.getBool("estado")) << "a parameter never set reads false";
    panel.setBool("estado", true);
    panel.setBool("estado", true);
    panel.setBool("abierto", false);
    EXPECT_TRUE(panel.getBool("estado"));
    EXPECT_FALSE(panel.getBool("abierto"));
    panel.setBool("estado", false);
    EXPECT_FALSE(panel.getBool("estado"));
    EXPECT_FALSE(animator("corazon").getBool("estado")) << "parameters belong to one animator";
    EXPECT_THAT(lines("anim "),
                ElementsAre("anim bool panel estado true", "anim bool panel estado true",
                            "anim bool panel abierto false", "anim bool panel estado false"));
}

// The speed is read back and changed in steps of 0.1, as the heartbeat buttons do; the line shows
// the 32-bit value in its shortest form.
TEST_F(AnimatorTest, SpeedIsReadBackAndWritten) {
    Animator& heart = animator("corazon");
    EXPECT_EQ(heart.speed(), 0.5f) << "from the scene file";
    heart.setSpeed(1.0f);
    for (int i = 0; i < 3; ++i)
        heart.setSpeed(heart.speed() + 0.1f);
    const OperationInfo* op = engine().types().of<Animator>().findOperation("SetSpeed");
    ASSERT_NE(op, nullptr);
    engine().call(heart, *op, Value(-2.0f));
    EXPECT_EQ(heart.speed(), -2.0f);
    engine().call(heart, *op, Value(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(heart.speed(), -2.0f) << "refused";
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error Animator.SetSpeed: an animator's speed must be a finite "
                            "number, not inf"));
    EXPECT_THAT(lines("anim "),
                ElementsAre("anim speed corazon 1", "anim speed corazon 1.1",
                            "anim speed corazon 1.2", "anim speed corazon 1.3000001",
                            "anim speed corazon -2"));
}

struct AdvanceCase {
    float speed;
    float afterTen; // state time after ten frames of 0.1 s
};

// Speed 1 follows the clock, 0 holds, a negative speed runs the state backward.
TEST_F(AnimatorTest, TheAnimationStepMovesTheStateTimeBySpeedTimesDelta) {
    const AdvanceCase cases[] = {{1.0f, 1.0f}, {0.0f, 0.0f}, {-1.0f, -1.0f}, {2.5f, 2.5f}};
    HeadlessHost host(engine());
    host.setFrameTime(0.1);
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        open("Sala");
        Animator& panel = animator("panel");
        panel.setSpeed(c.speed);
        EXPECT_EQ(panel.stateTime(), 0.0f);
        host.frames(1);
        EXPECT_NEAR(panel.stateTime(), c.afterTen / 10.0f, 1e-6f) << "moved in the first frame";
        host.frames(9);
        EXPECT_NEAR(panel.stateTime(), c.afterTen, 1e-5f);
    }
}

TEST_F(AnimatorTest, StateTimeFollowsTheScaledClockAndHoldsOnInactiveObjects) {
    Animator& panel = animator("panel");
    Animator& heart = animator("corazon");
    HeadlessHost host(engine());
    host.setFrameTime(0.1);
    engine().setTimeScale(0.5f);
    host.frames(4);
    EXPECT_NEAR(panel.stateTime(), 0.2f, 1e-6f);
    EXPECT_NEAR(heart.stateTime(), 0.1f, 1e-6f) << "speed 0.5 at time scale 0.5";
    heart.sceneObject().setActive(false);
    host.frames(4);
    EXPECT_NEAR(heart.stateTime(), 0.1f, 1e-6f) << "held while its object is inactive";
    EXPECT_NEAR(panel.stateTime(), 0.4f, 1e-6f);
    heart.sceneObject().setActive(true);
    host.frames(2);
    EXPECT_NEAR(heart.stateTime(), 0.15f, 1e-6f);
}

TEST_F(AnimatorTest, AnimatorsOfAReplacedSceneAreLeftBehind) {
    tick();
    open("Otra");
    tick(); // would touch the destroyed animators if the step still held them
    open("Sala");
    tick(0.25);
    EXPECT_NEAR(animator("panel").stateTime(), 0.25f, 1e-6f)
        << "a new scene's animator starts from 0";
}

// ---------------------------------------------------------------------------------------------
// The scale curve.

// A beat a second: up to 2 at 0.25 s, back to 1 at 0.5 s, resting until the repeat at 1 s.
constexpr const char* kBeat = R"([[0, 1, 1, 1], [0.25, 2, 3, 4], [0.5, 1, 1, 1], [1, 1, 1, 1]])";

class AnimatorCurveTest : public EngineTest {
protected:
    // "corazon" with the animator and the curve given, scaled 5 in the file; "quieto" with an
    // animator and no curve, scaled 7.
    void openWith(const std::string& curve, float speed = 1.0f) {
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json",
                      R"({"objects": [
            {"id": "corazon", "scale": [5, 5, 5], "components": [{"type": "Animator", "fields":
                {"speed": )" +
                          std::to_string(speed) + R"(, "scaleCurve": )" + curve + R"(}}]},
            {"id": "quieto", "scale": [7, 7, 7], "components": [{"type": "Animator"}]}]})");
        start();
        open("Sala");
    }
    SceneObject& object(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return *o;
        throw std::logic_error("no object " + name);
    }
    Animator& heart() { return *object("corazon").getComponent<Animator>(); }
    Vec3 scale(const std::string& name) { return object(name).transform().localScale; }
};

void expectScale(Vec3 got, Vec3 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

struct CurveCase {
    float time;
    Vec3 want;
};

// Straight lines from key to key, the state repeating after its last key, backward times wrapped
// into the same repeat.
TEST_F(AnimatorCurveTest, TheScaleRunsInStraightLinesBetweenKeysAndRepeats) {
    openWith(kBeat);
    const CurveCase cases[] = {
        {0.0f, {1, 1, 1}},         {0.125f, {1.5f, 2, 2.5f}}, {0.25f, {2, 3, 4}},
        {0.375f, {1.5f, 2, 2.5f}}, {0.75f, {1, 1, 1}},        {1.0f, {1, 1, 1}},
        {1.25f, {2, 3, 4}},        {-0.75f, {2, 3, 4}},       {-1.875f, {1.5f, 2, 2.5f}},
    };
    for (const CurveCase& c : cases)
        expectScale(heart().scaleAt(c.time), c.want, "at " + std::to_string(c.time) + " s");
}

TEST_F(AnimatorCurveTest, BeforeItsFirstKeyAStateHoldsTheFirstScaleAndOneKeyHoldsForGood) {
    openWith(R"([[0.5, 2, 2, 2], [1, 4, 4, 4]])");
    expectScale(heart().scaleAt(0.25f), {2, 2, 2}, "before the first key");
    expectScale(heart().scaleAt(0.75f), {3, 3, 3}, "between the keys");
    expectScale(heart().scaleAt(1.25f), {2, 2, 2}, "repeated, before the first key again");
    openWith(R"([[0, 3, 2, 1]])");
    expectScale(heart().scaleAt(0.0f), {3, 2, 1}, "a single key");
    expectScale(heart().scaleAt(12.5f), {3, 2, 1}, "a single key, later");
}

struct StepCase {
    float speed;
    Vec3 afterFrames; // the scale after three frames of 0.125 s
};

// The animation step poses the object from the state time, so the speed quickens, holds and
// reverses the motion; an animator without keys leaves its object's scale as the file has it.
TEST_F(AnimatorCurveTest, TheAnimationStepSetsTheObjectsScaleFromTheStateTime) {
    const StepCase cases[] = {
        {1.0f, {1.5f, 2, 2.5f}}, // 0.375 s: on the way down
        {2.0f, {1, 1, 1}},       // 0.75 s: resting
        {0.0f, {1, 1, 1}},       // held at 0, where the curve begins
        {-1.0f, {1, 1, 1}},      // 0.625 s from the end: resting
        {-2.0f, {2, 3, 4}},      // -0.75 s is 0.25 s into a repeat: the peak
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        openWith(kBeat, c.speed);
        expectScale(scale("corazon"), {5, 5, 5}, "the file's scale until the first step");
        HeadlessHost host(engine());
        host.setFrameTime(0.125);
        host.frames(3);
        expectScale(scale("corazon"), c.afterFrames, "after three frames");
        expectScale(scale("quieto"), {7, 7, 7}, "no keys, no change");
    }
}

TEST_F(AnimatorCurveTest, AnInactiveAnimatorLeavesItsObjectAsItWas) {
    openWith(kBeat);
    HeadlessHost host(engine());
    host.setFrameTime(0.125);
    host.frames(1);
    expectScale(scale("corazon"), {1.5f, 2, 2.5f}, "0.125 s in");
    object("corazon").setActive(false);
    host.frames(2);
    expectScale(scale("corazon"), {1.5f, 2, 2.5f}, "held while inactive");
}

struct BrokenCase {
    const char* curve;
    const char* problem;
};

// A curve that cannot be played is dropped with an error line naming the object and the first key
// at fault; the object keeps its scale and the rest of the animator works.
TEST_F(AnimatorCurveTest, ACurveThatCannotBePlayedIsDroppedWithTheKeyAtFaultNamed) {
    const BrokenCase cases[] = {
        {R"([[0, 1, 1, 1], [0.5, 2, 2, 2], [0.5, 1, 1, 1]])",
         "key 3 at 0.5 s does not come after key 2 at 0.5 s"},
        {R"([[0, 1, 1, 1], [0.5, 2, 2, 2], [0.25, 1, 1, 1]])",
         "key 3 at 0.25 s does not come after key 2 at 0.5 s"},
        {R"([[-1, 1, 1, 1], [1, 2, 2, 2]])", "key 1 at -1 s comes before the state begins (0 s)"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.curve);
        openWith(c.curve);
        EXPECT_THAT(lines("log error"),
                    ElementsAre(std::string("log error Animator.awake: the scaleCurve of "
                                            "\"corazon\" cannot be played: ") +
                                c.problem + "; the animator scales nothing"));
        EXPECT_TRUE(heart().scaleCurve().empty());
        tick(0.25);
        expectScale(scale("corazon"), {5, 5, 5}, "the file's scale stays");
        EXPECT_NEAR(heart().stateTime(), 0.25f, 1e-6f) << "the state time still moves";
    }
}

} // namespace
} // namespace aula::test
