// The animation controller: boolean parameters, the playback speed and the state time the
// animation step moves.
#include "platform/animation.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

// Checks the Animator component in a running engine, both by calling its methods directly and by
// letting frames move its state time. The scene "Sala" holds two animators, "panel" at the default
// speed and "corazon" at 0.5, so one can be compared with the other. Parameter and speed changes
// are read back and also matched against the "anim " lines they write. The time tests set a fixed
// frame of 0.1 s and expect speed times scaled time, and reopening a scene gives new animators, so
// references have to be fetched again.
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
    // The scene file gives these objects only an id, which also serves as their name. The
    // reference is good only while the scene stays open.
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
    // Setting the same value again is not filtered out: four calls to setBool give four lines.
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
    // From here the speed is set through the registered operation, as a caller that knows only the
    // name would do it.
    const OperationInfo* op = engine().types().of<Animator>().findOperation("SetSpeed");
    ASSERT_NE(op, nullptr);
    engine().call(heart, *op, Value(-2.0f));
    EXPECT_EQ(heart.speed(), -2.0f);
    // The refusal shows as an error line, not as an exception in the test, and the speed keeps its
    // last good value.
    engine().call(heart, *op, Value(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(heart.speed(), -2.0f) << "refused";
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error Animator.SetSpeed: an animator's speed must be a finite "
                            "number, not inf"));
    // The 0.5 read from the scene file and the refused infinity write no line. 1.3000001 is the
    // rounding left by adding 0.1f three times to 1.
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
        // Opening the scene again gives each case a new animator, so the times do not add up
        // across the cases.
        open("Sala");
        Animator& panel = animator("panel");
        panel.setSpeed(c.speed);
        EXPECT_EQ(panel.stateTime(), 0.0f);
        host.frames(1);
        // One frame is a tenth of the run: speed 2.5 gives 0.25 here and 2.5 after all ten frames.
        EXPECT_NEAR(panel.stateTime(), c.afterTen / 10.0f, 1e-6f) << "moved in the first frame";
        host.frames(9);
        // The tolerance is wider than above because ten additions of 0.1 gather rounding error.
        EXPECT_NEAR(panel.stateTime(), c.afterTen, 1e-5f);
    }
}

TEST_F(AnimatorTest, StateTimeFollowsTheScaledClockAndHoldsOnInactiveObjects) {
    Animator& panel = animator("panel");
    Animator& heart = animator("corazon");
    HeadlessHost host(engine());
    host.setFrameTime(0.1);
    engine().setTimeScale(0.5f);
    // Four frames of 0.1 s at time scale 0.5 make 0.2 s, and the heart's own speed halves that
    // again to 0.1.
    host.frames(4);
    EXPECT_NEAR(panel.stateTime(), 0.2f, 1e-6f);
    EXPECT_NEAR(heart.stateTime(), 0.1f, 1e-6f) << "speed 0.5 at time scale 0.5";
    heart.gameObject().setActive(false);
    host.frames(4);
    EXPECT_NEAR(heart.stateTime(), 0.1f, 1e-6f) << "held while its object is inactive";
    EXPECT_NEAR(panel.stateTime(), 0.4f, 1e-6f);
    heart.gameObject().setActive(true);
    // Two frames add 2 x 0.1 x 0.5 x 0.5 = 0.05, so the heart goes on from 0.1 and does not catch
    // up the time it was inactive.
    host.frames(2);
    EXPECT_NEAR(heart.stateTime(), 0.15f, 1e-6f);
}

TEST_F(AnimatorTest, AnimatorsOfAReplacedSceneAreLeftBehind) {
    // Lets the animation step run on the first scene's animators before they are replaced.
    tick();
    open("Otra");
    tick(); // would touch the destroyed animators if the step still held them
    open("Sala");
    // At speed 1 the new animator shows exactly this tick; time carried over from the first "Sala"
    // would make it larger.
    tick(0.25);
    EXPECT_NEAR(animator("panel").stateTime(), 0.25f, 1e-6f)
        << "a new scene's animator starts from 0";
}

} // namespace
} // namespace aula::test
