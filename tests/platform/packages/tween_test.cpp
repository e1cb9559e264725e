// The tween package: the easing curves, and moves from a position back to where an object stands.
#include "platform/packages/tween.h"
#include "platform/scene/scene.h"
#include "support/probe.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The endpoint test walks this list, so a new curve gets that check only once it is added here.
// The order has no meaning to the test, which names a failing curve by its number in the enum.
constexpr Ease kAllCurves[] = {
    Ease::Linear,       Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad,
    Ease::InCubic,      Ease::OutCubic,  Ease::InOutCubic, Ease::InBack,
    Ease::OutBack,      Ease::InOutBack, Ease::InElastic,  Ease::OutElastic,
    Ease::InOutElastic, Ease::InBounce,  Ease::OutBounce,  Ease::InOutBounce,
};

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (Ease e : kAllCurves) {
        SCOPED_TRACE(static_cast<int>(e));
        // The ends are compared exactly, with no tolerance. A curve whose formula lands a rounding
        // error away from 0 or 1 fails here, and a move built on it would not stop exactly where
        // it should.
        EXPECT_EQ(ease(e, 0.0f), 0.0f);
        EXPECT_EQ(ease(e, 1.0f), 1.0f);
        EXPECT_EQ(ease(e, -0.5f), 0.0f) << "fractions below 0 hold the start";
        EXPECT_EQ(ease(e, 1.5f), 1.0f) << "fractions above 1 hold the end";
    }
}

TEST(Ease, KnownValuesOfTheStandardCurves) {
    struct Case {
        Ease curve;
        float t;
        float expected;
    };
    // The numbers can be worked out by hand. InBack at 0.5 is 2.70158 * 0.125 - 1.70158 * 0.25 =
    // -0.0876975, and OutBack is 1 minus that. OutBounce is made of parabolas, and 0.25, 0.5 and
    // 0.8 fall on three different ones: at 0.25 it is 7.5625 * 0.0625 = 0.47265625. The InOut rows
    // at 0.25 and 0.75 take one point from each half, since the middle alone is 0.5 whatever the
    // halves look like.
    const Case cases[] = {
        {Ease::Linear, 0.5f, 0.5f},
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.5f, 0.5f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.5f, 0.5f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InOutCubic, 0.75f, 0.9375f},
        {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::InElastic, 0.5f, -0.015625f},
        {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::OutBounce, 0.25f, 0.47265625f},
        {Ease::OutBounce, 0.8f, 0.94f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ease(c.curve, c.t), c.expected, 1e-5f)
            << "curve " << static_cast<int>(c.curve) << " at " << c.t;
}

// Out is In turned over (1 - In(1 - t)), and every InOut curve is symmetric about its middle:
// a curve that is wrong on one side or in one half breaks one of these.
TEST(Ease, OutMirrorsInAndInOutIsSymmetric) {
    // The order within a row matters: the checks below read In, Out and InOut by position. Linear
    // belongs to no family and is left out.
    const Ease families[][3] = {
        {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
        {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
        {Ease::InBack, Ease::OutBack, Ease::InOutBack},
        {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
        {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
    };
    for (const auto& f : families)
        for (int i = 1; i < 40; ++i) {
            // The steps run from 0.025 to 0.975; the ends are left to the endpoint test. At i = 20
            // the symmetry check compares a value with itself, which pins the middle of each InOut
            // curve to 0.5.
            const float t = static_cast<float>(i) / 40.0f;
            SCOPED_TRACE(::testing::Message() << "curve " << static_cast<int>(f[0]) << " t " << t);
            // For example, OutQuad at 0.25 is 1 - 0.75 * 0.75 = 0.4375, and 1 - InQuad(0.75) = 1 -
            // 0.5625 gives the same.
            EXPECT_NEAR(ease(f[1], t), 1.0f - ease(f[0], 1.0f - t), 2e-5f);
            EXPECT_NEAR(ease(f[2], t) + ease(f[2], 1.0f - t), 1.0f, 2e-5f);
        }
}

TEST(Ease, BackOvershootsAndBounceStaysInside) {
    // Both searches begin at the curve's own end value, so a back curve that never overshoots
    // leaves them at 0 and 1 and fails the checks after the loop.
    float lowestInBack = 0.0f;
    float highestOutBack = 1.0f;
    // Steps of 0.001 come close enough to the turning points for the tolerance below: InBack is
    // lowest near t = 0.42, at 2 * 1.70158 / (3 * 2.70158), and OutBack is highest at the mirrored
    // point near 0.58.
    for (int i = 0; i <= 1000; ++i) {
        const float t = static_cast<float>(i) / 1000.0f;
        lowestInBack = std::min(lowestInBack, ease(Ease::InBack, t));
        highestOutBack = std::max(highestOutBack, ease(Ease::OutBack, t));
        for (Ease e : {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce}) {
            EXPECT_GE(ease(e, t), 0.0f) << static_cast<int>(e) << " at " << t;
            EXPECT_LE(ease(e, t), 1.0f) << static_cast<int>(e) << " at " << t;
        }
    }
    // With the overshoot 1.70158 the back curves reach 10 % beyond their ends.
    EXPECT_NEAR(lowestInBack, -0.1f, 0.001f);
    EXPECT_NEAR(highestOutBack, 1.1f, 0.001f);
}

// A component that starts a move from its frame handler, to pin when a tween's clock starts.
class Mover : public Component {
public:
    static constexpr std::string_view kTypeName = "Mover";
    static void describe(TypeBuilder<Mover>&) {}
    void update() override {
        // update runs on later ticks too. Without this guard each of them would start a fresh
        // move, which replaces the running one and puts the object back at x = -8.
        if (!moved) {
            moved = true;
            MoveSettings s;
            // Only the duration is set. The test that uses this component expects a quarter of the
            // way after a quarter of the time, so it also depends on the default curve being
            // linear.
            s.duration = 1.0f;
            engine().service<Tweens>().moveFrom(sceneObject(), Vec3{-8.0f, 0.0f, 0.0f}, s);
        }
    }
    // Public so that the test can make sure the move was really started before it judges the
    // position.
    bool moved = false;
};

// Every test starts from the open scene Uno after one tick, starts moves through the Tweens
// service and steps time with tick(). Results are read in two ways: the object's position, and the
// log lines that lines() picks out by their text.
class TweenTest : public EngineTest {
protected:
    // A canvas 1080 x 720 with "Creditos" at local (40, 10, 0) under "Marco", which stands at
    // (100, 0, 0) with scale 2, so that local and world positions differ.
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Uno", "Dos"});
        assets_.write("scenes/Uno.json", R"({"objects": [
            {"id": "marco", "name": "Marco", "position": [100, 0, 0], "scale": [2, 2, 2],
             "children": [{"id": "creditos", "name": "Creditos", "position": [40, 10, 0]}]}
        ]})");
        assets_.write("scenes/Dos.json", R"({"objects": [{"id": "otro", "name": "Otro"}]})");
        start();
        open("Uno");
        engine().screen().width = 1080;
        engine().screen().height = 720;
        tick(); // past the first frame, so that moves start from a settled scene
    }
    // The object is looked up again on each call and the result is dereferenced unchecked, so call
    // this only while Uno is the active scene and still holds the object.
    SceneObject& creditos() { return *engine().activeScene().findByFileId("creditos"); }
    // Returns a copy, so a position saved before a move does not change with it.
    Vec3 local() { return creditos().transform().localPosition; }
    Tweens& tweens() { return engine().service<Tweens>(); }
};

TEST_F(TweenTest, SlidesInFromOneScreenWidthLeftOverItsDuration) {
    MoveSettings s;
    s.duration = 1.3f / 1.5f;
    const Vec3 at = local();
    // Only the start is passed in. The end is where the object stands at the call, so the move
    // covers 1080 units, from x = -1040 to 40.
    tweens().moveFrom(creditos(), Vec3{at.x - 1080.0f, at.y, at.z}, s);
    EXPECT_EQ(local(), Vec3(-1040.0f, 10.0f, 0.0f)) << "the object is placed at `from` at once";
    EXPECT_THAT(lines("tween"),
                ElementsAre("tween move Creditos -1040 10 0 -> 40 10 0 duration=0.8666666"));

    // Halving a float loses nothing, so this tick and the next add up to exactly the duration.
    // Half of 1080 is 540, which puts x at -500.
    tick(s.duration / 2.0f);
    EXPECT_FLOAT_EQ(local().x, -500.0f);
    EXPECT_FLOAT_EQ(local().y, 10.0f);
    tick(s.duration / 2.0f);
    EXPECT_EQ(local(), at) << "the end is exact, not a sum of steps";
    EXPECT_EQ(tweens().running(), 0u);
    EXPECT_THAT(lines("tween end"), ElementsAre("tween end Creditos"));
    // 7 is neither end of the move, so any further write by the tween would show.
    creditos().transform().localPosition.x = 7.0f;
    tick(0.5);
    EXPECT_EQ(local().x, 7.0f) << "an ended tween leaves the object alone";
}

TEST_F(TweenTest, EndsAtTheStepThatReachesItsEndAndNoEarlier) {
    MoveSettings s;
    s.duration = 0.1f; // a little over 0.1 as a float, as scenarios write it
    tweens().moveFrom(creditos(), Vec3{0.0f, 10.0f, 0.0f}, s);
    // Four steps make 0.08 s, which is 80 % of the way: x = 40 * 0.8 = 32.
    for (int i = 0; i < 4; ++i)
        tick(0.02);
    EXPECT_THAT(lines("tween end"), IsEmpty());
    EXPECT_NEAR(local().x, 32.0f, 1e-3f);
    // Five steps of 0.02 sum to about 0.1, while 0.1f is about 0.1000000015. A plain comparison of
    // elapsed time with the duration would need a sixth tick, so the tween has to accept a tiny
    // shortfall as its end.
    tick(0.02);
    EXPECT_EQ(local().x, 40.0f);
    EXPECT_THAT(lines("tween end"), ElementsAre("tween end Creditos"))
        << "five steps of 0.02 s finish a tween of 0.1f s";
}

// One move per case, followed through its steps: each step is a tick and the fraction of the way
// from `from` (x = 0) to where the object stands (x = 40) expected after it.
struct MoveCase {
    // Also becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    MoveSettings settings;
    float timeScale;
    // The seconds are the length of that tick before the time scale is applied. The fraction is
    // the total position after it, not the part added by it.
    std::vector<std::pair<double, float>> steps;
    // Whether the move is over after the last step; loops and a frozen clock leave it running.
    bool ends;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

class TweenMoves : public TweenTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(TweenMoves, FollowTheirCurveAndClock) {
    const MoveCase& c = GetParam();
    engine().setTimeScale(c.timeScale);
    tweens().moveFrom(creditos(), Vec3{0.0f, 10.0f, 0.0f}, c.settings);
    int n = 0;
    for (const auto& [seconds, fraction] : c.steps) {
        tick(seconds);
        // The move starts at x = 0 and ends at 40, so the position is simply 40 times the
        // fraction.
        EXPECT_NEAR(local().x, 40.0f * fraction, 1e-4f) << "after step " << ++n;
        EXPECT_EQ(local().y, 10.0f);
    }
    // A finished move has left the service and logged one end line; an unfinished one still counts
    // as running and has logged none, however many rounds it has made.
    EXPECT_EQ(tweens().running(), c.ends ? 0u : 1u);
    EXPECT_EQ(lines("tween end").size(), c.ends ? 1u : 0u);
}

// Spells out the fields the cases vary, so that a row in the table needs to name only what differs
// from a plain linear move. The choice between local and world is not among them; the world test
// sets it on the result.
MoveSettings settings(float duration, float delay = 0.0f, Ease e = Ease::Linear,
                      bool ignoreTimeScale = false, LoopType loop = LoopType::None) {
    MoveSettings s;
    s.duration = duration;
    s.delay = delay;
    s.ease = e;
    s.ignoreTimeScale = ignoreTimeScale;
    s.loop = loop;
    return s;
}

// Traced by elapsed time: Loop at 1 s is already back at 0, while PingPong at 1 s stands at 1 and
// turns, so 1.25 s gives 0.75, 2 s gives 0 and 3.25 s gives 0.75 on the second way back. Under
// InQuad the way back reruns the same curve: 1.75 s is curve time 0.25, hence 0.0625. With a time
// scale of 0.5, ticks of 0.5, 1 and 0.5 s count as 0.25, 0.5 and 0.25 s. A loop without a positive
// length has no round to repeat, so it jumps to its end and stops.
INSTANTIATE_TEST_SUITE_P(
    Tween, TweenMoves,
    ::testing::Values(
        MoveCase{"Linear", settings(1.0f), 1.0f, {{0.25, 0.25f}, {0.5, 0.75f}, {0.25, 1.0f}}, true},
        MoveCase{"Eased",
                 settings(1.0f, 0.0f, Ease::InQuad),
                 1.0f,
                 {{0.5, 0.25f}, {0.25, 0.5625f}, {0.25, 1.0f}},
                 true},
        MoveCase{"DelayHoldsAtFrom",
                 settings(1.0f, 0.5f),
                 1.0f,
                 {{0.25, 0.0f}, {0.25, 0.0f}, {0.5, 0.5f}, {0.5, 1.0f}},
                 true},
        MoveCase{"GameTimeIsScaled",
                 settings(1.0f),
                 0.5f,
                 {{0.5, 0.25f}, {1.0, 0.75f}, {0.5, 1.0f}},
                 true},
        MoveCase{"RealTimeIgnoresTheScale",
                 settings(1.0f, 0.0f, Ease::Linear, true),
                 0.5f,
                 {{0.5, 0.5f}, {0.5, 1.0f}},
                 true},
        MoveCase{"FrozenGameTimeHoldsIt", settings(1.0f), 0.0f, {{0.5, 0.0f}, {2.0, 0.0f}}, false},
        MoveCase{"LoopRestartsFromFrom",
                 settings(1.0f, 0.0f, Ease::Linear, false, LoopType::Loop),
                 1.0f,
                 {{0.25, 0.25f},
                  {0.25, 0.5f},
                  {0.25, 0.75f},
                  {0.25, 0.0f},
                  {0.25, 0.25f},
                  {0.25, 0.5f},
                  {0.25, 0.75f},
                  {0.25, 0.0f},
                  {0.375, 0.375f}},
                 false},
        MoveCase{"PingPongGoesBackAndForth",
                 settings(1.0f, 0.0f, Ease::Linear, false, LoopType::PingPong),
                 1.0f,
                 {{0.25, 0.25f},
                  {0.5, 0.75f},
                  {0.25, 1.0f},
                  {0.25, 0.75f},
                  {0.5, 0.25f},
                  {0.25, 0.0f},
                  {0.25, 0.25f},
                  {1.0, 0.75f},
                  {0.75, 0.0f}},
                 false},
        MoveCase{"PingPongRunsTheCurveBackwards",
                 settings(1.0f, 0.0f, Ease::InQuad, false, LoopType::PingPong),
                 1.0f,
                 {{0.5, 0.25f}, {1.0, 0.25f}, {0.25, 0.0625f}},
                 false},
        MoveCase{"LoopWaitsForItsDelayOnce",
                 settings(1.0f, 0.5f, Ease::Linear, false, LoopType::Loop),
                 1.0f,
                 {{0.5, 0.0f}, {0.5, 0.5f}, {1.0, 0.5f}},
                 false},
        MoveCase{"NoLengthJumpsAfterTheDelay", // 0.2f + 0.1f falls a little short of 0.3f
                 settings(0.0f, 0.3f),
                 1.0f,
                 {{0.2, 0.0f}, {0.1, 1.0f}},
                 true},
        MoveCase{"NegativeLengthLoopingJumpsAndEnds",
                 settings(-1.0f, 0.0f, Ease::Linear, false, LoopType::Loop),
                 1.0f,
                 {{0.01, 1.0f}},
                 true}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(TweenTest, WorldMovesPlaceTheWorldPosition) {
    // Marco stands at x = 100 with scale 2, so the world position is 100 + 2 * 40 = 180 and 2 * 10
    // = 20. The numbers below rest on this, hence the ASSERT that follows.
    const Vec3 world = creditos().transform().position();
    ASSERT_EQ(world, Vec3(180.0f, 20.0f, 0.0f));
    MoveSettings s = settings(1.0f);
    s.local = false;
    // The start is a world position here. To get there the tween has to undo the parent's
    // transform: (0 - 100) / 2 = -50 and 20 / 2 = 10.
    tweens().moveFrom(creditos(), Vec3{0.0f, 20.0f, 0.0f}, s);
    EXPECT_EQ(local(), Vec3(-50.0f, 10.0f, 0.0f)) << "world x 0 is local x -50 under Marco";
    EXPECT_THAT(lines("tween move"),
                ElementsAre("tween move Creditos 0 20 0 -> 180 20 0 duration=1"));
    tick(0.5);
    EXPECT_FLOAT_EQ(creditos().transform().position().x, 90.0f);
    tick(0.5);
    EXPECT_EQ(creditos().transform().position(), world);
    EXPECT_EQ(local(), Vec3(40.0f, 10.0f, 0.0f));
}

TEST_F(TweenTest, ADestroyedObjectEndsItsTween) {
    // A ping-pong move never ends by itself, so if it is gone later, the destroyed object is the
    // reason.
    tweens().moveFrom(creditos(), Vec3{0.0f, 10.0f, 0.0f},
                      settings(1.0f, 0.0f, Ease::Linear, false, LoopType::PingPong));
    engine().activeScene().destroy(creditos());
    tick(0.25); // the destroy takes effect at the end of this tick
    tick(0.25); // the tween finds its object gone: under ASan, touching it would fail here
    EXPECT_EQ(tweens().running(), 0u);
    EXPECT_THAT(lines("tween end"), IsEmpty()) << "a tween cut short does not report an end";
    // One more tick after the tween was dropped, to show that nothing is left that would still
    // reach for the object.
    tick(0.25);
}

TEST_F(TweenTest, ANewMoveOnTheSameObjectReplacesTheRunningOne) {
    tweens().moveFrom(creditos(), Vec3{0.0f, 10.0f, 0.0f}, settings(1.0f));
    tick(0.5);
    ASSERT_FLOAT_EQ(local().x, 20.0f);
    // Halfway through the first move x is 20, and that becomes the new end. The 40 of the first
    // move is forgotten, so the object does not return to its original place.
    tweens().moveFrom(creditos(), Vec3{-80.0f, 10.0f, 0.0f}, settings(1.0f));
    EXPECT_EQ(tweens().running(), 1u);
    EXPECT_THAT(lines("tween move"),
                ElementsAre("tween move Creditos 0 10 0 -> 40 10 0 duration=1",
                            "tween move Creditos -80 10 0 -> 20 10 0 duration=1"))
        << "the new move goes back to where the object stood at the call";
    tick(1.0);
    EXPECT_EQ(local().x, 20.0f);
    // Only the second move reports an end; the one it replaced goes silently.
    EXPECT_THAT(lines("tween end"), ElementsAre("tween end Creditos"));
}

TEST_F(TweenTest, ASceneChangeDropsRunningTweens) {
    // A loop would run forever, so only the scene change can bring the count to 0.
    tweens().moveFrom(creditos(), Vec3{0.0f, 10.0f, 0.0f},
                      settings(1.0f, 0.0f, Ease::Linear, false, LoopType::Loop));
    engine().scenes().loadScene("Dos");
    tick();
    EXPECT_EQ(engine().activeScene().name(), "Dos");
    EXPECT_EQ(tweens().running(), 0u);
}

TEST_F(TweenTest, AMoveStartedInsideATickCountsFromTheNextOne) {
    // Both are static so that they outlive the engine, which the fixture takes down after the test
    // body has returned; the component's type must still exist then.
    static TypeRegistry extra;
    static const TypeInfo& mover = extra.add<Mover>();
    Mover& m = static_cast<Mover&>(engine().activeScene().addComponent(creditos(), mover));
    tick(0.25); // starts the mover, whose update then starts the move before the animation step
    ASSERT_TRUE(m.moved);
    EXPECT_EQ(local().x, -8.0f) << "the tick that made the move does not advance it";
    tick(0.25);
    // From -8 to 40 is 48 units, and a quarter second of a one-second move covers 12 of them: x =
    // 4. Had the starting tick counted too, x would already be 16.
    EXPECT_FLOAT_EQ(local().x, -8.0f + 48.0f * 0.25f);
}

} // namespace
} // namespace aula::test
