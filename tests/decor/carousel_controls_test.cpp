// Carousel controls: digit wheels that carry (most significant first, the pressed one last) and
// borrow, three reels pushed 0.5 s apart with their own random speeds, a spin ignored while any
// reel moves, and the snap log.
#include "decor/carousel_controls.h"
#include "platform/core/format.h"
#include "platform/packages/carousel_fixture.h"
#include "platform/scene/scene.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A wheel of three toggles with its ButtonControl; `next` is the next digit's id or "null".
std::string wheel(const std::string& id, int on, const std::string& next) {
    // A JSON null must stand bare, while an id needs quotes: "null" gives null and "c" gives
    // "\"c\"". A wheel can therefore not have the id null.
    const std::string ref = next == "null" ? "null" : "\"" + next + "\"";
    // The toggles are named after the wheel with their position added, so wheel "u" holds u0, u1
    // and u2. The 0 and 2 in "first" and "last" follow from the count of 3, and a wheel of another
    // size needs another "last".
    return carousel(id, 3, on, "",
                    {R"({"type": "ButtonControl", "fields": {"nextDigit": )" + ref +
                     R"(, "first": ")" + id + R"(0", "last": ")" + id + R"(2"}})"});
}

class ButtonControlTest : public CarouselSceneTest {
protected:
    // Presses a wheel's control through its registered "Move" operation, the same name a button's
    // onClick uses. Both the component and the operation are dereferenced unchecked, so `id` must
    // name an object with a ButtonControl.
    void move(const std::string& id, bool forward) {
        Component& c = *object(id).getComponent<ButtonControl>();
        engine().call(c, *c.type().findOperation("Move"), Value(forward));
    }
};

// Units "u", tens "d" and hundreds "c", each stepping its own wheel and carrying into the next.
TEST_F(ButtonControlTest, AForwardCarryStepsTheMostSignificantWheelFirstAndThePressedOneLast) {
    // The wheels read 0 2 2 from hundreds to units. Units and tens both stand on their last
    // position, so one forward step carries twice and gives 1 0 0.
    openScene(canvasScene({wheel("c", 0, "null"), wheel("d", 2, "c"), wheel("u", 2, "d")}));
    const std::size_t from = mark();
    move("u", true);
    // ElementsAre also checks the order: c steps before d and d before u, and within a wheel the
    // old toggle goes off before the new one goes on.
    EXPECT_THAT(since(from, "ui toggle"),
                ElementsAre("ui toggle c0 false", "ui toggle c1 true", "ui toggle d2 false",
                            "ui toggle d0 true", "ui toggle u2 false", "ui toggle u0 true"));
    run(0.5);
    // Exactly one toggle may be on in each wheel once the movement has had time to end.
    EXPECT_THAT(on("c"), ElementsAre("c1"));
    EXPECT_THAT(on("d"), ElementsAre("d0"));
    EXPECT_THAT(on("u"), ElementsAre("u0"));
}

TEST_F(ButtonControlTest, ABackwardStepFromTheFirstPositionBorrowsFromTheNextWheel) {
    // The wheels read 1 1 0. Going back from the first units position borrows one from the tens,
    // which gives 1 0 2.
    openScene(canvasScene({wheel("c", 1, "null"), wheel("d", 1, "c"), wheel("u", 0, "d")}));
    const std::size_t from = mark();
    move("u", false);
    EXPECT_THAT(since(from, "ui toggle"), ElementsAre("ui toggle d1 false", "ui toggle d0 true",
                                                      "ui toggle u0 false", "ui toggle u2 true"))
        << "the tens were not at their first position, so the hundreds stay";
    EXPECT_THAT(on("c"), ElementsAre("c1"));
}

TEST_F(ButtonControlTest, StepsAwayFromTheEdgesAndTheLastWheelCarryNothing) {
    struct Case {
        const char* what;
        std::string id;
        bool forward;
        std::vector<std::string> lines;
    };
    // The cases start from hundreds 2, tens 0 and units 1. They cover a middle position in both
    // directions, an edge that matters only in the other direction, and a wrap with no wheel to
    // carry into.
    const Case cases[] = {
        {"units in the middle, forward", "u", true, {"ui toggle u1 false", "ui toggle u2 true"}},
        {"units in the middle, backward", "u", false, {"ui toggle u1 false", "ui toggle u0 true"}},
        {"tens at the first position, forward",
         "d",
         true,
         {"ui toggle d0 false", "ui toggle d1 true"}},
        {"hundreds wrap with no next digit",
         "c",
         true,
         {"ui toggle c2 false", "ui toggle c0 true"}},
    };
    // One scene serves all the cases, so each case has to leave the wheels as it found them.
    openScene(canvasScene({wheel("c", 2, "null"), wheel("d", 0, "c"), wheel("u", 1, "d")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t from = mark();
        move(c.id, c.forward);
        EXPECT_EQ(since(from, "ui toggle"), c.lines);
        // Half a second passes after each move, so a case does not begin while the wheel is still
        // turning from the one before.
        run(0.5);
        // Put the wheel back for the next case.
        move(c.id, !c.forward);
        // The way back carries nothing either: units go from 2 to 1 or from 0 to 1, tens from 1 to
        // 0, and the hundreds wrap from 0 to 2 with no next digit.
        run(0.5);
    }
}

TEST_F(ButtonControlTest, ButtonsBoundToMoveStepTheWheel) {
    openScene(canvasScene({wheel("u", 0, "null"), R"({"id": "mas", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
          "offsetMin": [0, 0], "offsetMax": [100, 50]}},
        {"type": "Image"},
        {"type": "Button", "fields": {"onClick": [
          {"object": "u", "component": "ButtonControl", "operation": "Move", "argument": true}]}}
        ]})"}));
    // Press and release share one point, with x = 50 in the middle of the button's 0 to 100, so
    // together they make a click. The binding passes true, which is a forward step.
    pointer(PointerPhase::Down, {50.0f, 455.0f});
    pointer(PointerPhase::Up, {50.0f, 455.0f});
    tick();
    EXPECT_THAT(on("u"), ElementsAre("u1"));
}

TEST_F(ButtonControlTest, WhatIsMissingIsAnErrorLineAndNothingSteps) {
    struct Case {
        const char* what;
        std::string object;
        bool forward;
        std::string error;
    };
    // Which edge field is needed depends on the direction: "last" decides a forward carry and
    // "first" a backward one, so the same wheel "u" gives two different errors.
    const Case cases[] = {
        {"no rotator", "sin", true,
         "log error ButtonControl.Move: no CarouselRotator on sin; the carousel does not step"},
        {"no last for a forward carry", "u", true,
         "log error ButtonControl.Move: the field \"last\" of object \"u\" is not set; the "
         "carousel does not step"},
        {"no first for a backward carry", "u", false,
         "log error ButtonControl.Move: the field \"first\" of object \"u\" is not set; the "
         "carousel does not step"},
    };
    // Wheel "u" stands on its last position and has a next digit but neither edge field. "sin" has
    // the control alone, with no carousel around it.
    openScene(canvasScene(
        {wheel("d", 0, "null"),
         carousel("u", 3, 2, "", {R"({"type": "ButtonControl", "fields": {"nextDigit": "d"}})"}),
         R"({"id": "sin", "components": [{"type": "ButtonControl"}]})"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t from = mark();
        move(c.object, c.forward);
        EXPECT_THAT(since(from, "log error"), ElementsAre(c.error));
        // The check covers every wheel in the scene, so "d" must not receive a carry from a move
        // that ends in an error.
        EXPECT_THAT(since(from, "ui toggle"), IsEmpty());
    }
}

TEST_F(ButtonControlTest, AChainThatComesBackIsStoppedWithAnError) {
    // Each wheel names the other as its next digit and both stand on their last position, so
    // following the carries from a leads to b and then to a again.
    openScene(canvasScene({wheel("a", 2, "b"), wheel("b", 2, "a")}));
    const std::size_t from = mark();
    move("a", true);
    EXPECT_THAT(since(from, "log error"),
                ElementsAre("log error ButtonControl.Move: the nextDigit chain comes back to a; "
                            "the carry stops there"));
    // Stopping the chain does not cancel the move: both wheels wrap once from 2 to 0, and a is not
    // stepped a second time.
    EXPECT_THAT(on("a"), ElementsAre("a0"));
    EXPECT_THAT(on("b"), ElementsAre("b0"));
}

// ---------------------------------------------------------------------------------------------
// SlotsControl

class SlotsControlTest : public CarouselSceneTest {
protected:
    // The arguments are pasted into the JSON as they stand. Numbers come as text, and `reelB`
    // brings its own quotes so that a bare null can take its place.
    void openSlots(const std::string& speed, const std::string& variance,
                   const std::string& reelB = "\"B\"") {
        // A deceleration of 5 stops a reel pushed at speed 10 after 10 / 5 = 2 s. The moments in
        // the test of ignored spins depend on this value.
        const std::string reel = R"("deceleration": 5)";
        openScene(canvasScene({carousel("A", 6, 0, reel), carousel("B", 6, 0, reel),
                               carousel("C", 6, 0, reel),
                               R"({"id": "maquina", "components": [{"type": "SlotsControl",
                                   "fields": {"SlotA": "A", "SlotB": )" +
                                   reelB + R"(, "SlotC": "C", "Speed": )" + speed +
                                   R"(, "SpeedVariance": )" + variance + "}}]}"}));
    }
    SlotsControl& slots() { return *object("maquina").getComponent<SlotsControl>(); }
    void spin() { engine().call(slots(), *slots().type().findOperation("Spin")); }
};

TEST_F(SlotsControlTest, RandomSpeedsStayWithinTheVarianceOfTheSpeedOverManySeededDraws) {
    // A variance of 0.2 is a share of the speed: 10 x 0.2 = 2 either way, so draws lie between 8
    // and 12.
    openSlots("10", "0.2");
    for (std::uint32_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        // A fixed seed makes the draws repeatable, so the spread checks give the same result on
        // every run.
        engine().random().seed(seed);
        // Both start outside the expected range on the far side, so the first draw replaces each
        // of them.
        float low = 100.0f;
        float high = 0.0f;
        for (int i = 0; i < 2000; ++i) {
            const float v = slots().getRandomSpeed();
            low = std::min(low, v);
            high = std::max(high, v);
        }
        EXPECT_GE(low, 8.0f);
        EXPECT_LE(high, 12.0f);
        // The margin of 0.05 is 1/80 of the range of 4, so an even spread would put about 25 of
        // the 2000 draws in it at each end.
        EXPECT_LT(low, 8.05f) << "the draws spread over the whole range";
        EXPECT_GT(high, 11.95f);
    }
    // One more draw ties the log to the result: the last info line must show the value just
    // returned.
    const float v = slots().getRandomSpeed();
    EXPECT_EQ(lines("log info").back(), "log info Random speed is: " + formatFloat(v));
}

TEST_F(SlotsControlTest, ASpinPushesTheThreeReelsHalfASecondApartAndLogsEachSpeed) {
    // With no variance each draw is exactly 10, so the impulse and log lines can be compared as
    // fixed text.
    openSlots("10", "0");
    const std::size_t from = mark();
    spin();
    // The first reel is pushed inside the call itself, before any time has run.
    EXPECT_THAT(since(from, "carousel impulse"), ElementsAre("carousel impulse A 0 10"));
    run(0.25);
    // Halfway to the second push there must still be one impulse, which catches a delay that is
    // too short.
    EXPECT_EQ(since(from, "carousel impulse").size(), 1u);
    run(0.25);
    EXPECT_THAT(since(from, "carousel impulse"),
                ElementsAre("carousel impulse A 0 10", "carousel impulse B 0 10"));
    run(0.5);
    EXPECT_THAT(since(from, "carousel impulse"),
                ElementsAre("carousel impulse A 0 10", "carousel impulse B 0 10",
                            "carousel impulse C 0 10"));
    // A speed is drawn and logged for each push, three in all, not once for the whole spin.
    EXPECT_THAT(since(from, "Random speed"),
                ElementsAre("log info Random speed is: 10", "log info Random speed is: 10",
                            "log info Random speed is: 10"));
}

TEST_F(SlotsControlTest, ASpinWhileAnyReelMovesIsIgnoredEvenBeforeTheLaterReelsArePushed) {
    openSlots("10", "0");
    const std::size_t from = mark();
    spin();
    // Each reel slides 2 s and snaps for 0.25 s: A rests from 2.25 s, B from 2.75 s, C from 3.25 s.
    struct Moment {
        double at;
        const char* what;
    };
    const Moment ignored[] = {
        {0.1, "A slides, B and C not pushed yet"},
        {0.75, "A and B slide, C not pushed yet"},
        {2.5, "A rests, B and C slide"},
        {3.0, "only C slides"},
    };
    // The moments count from the first spin while run() takes a duration, so each pass runs only
    // the difference: 0.1, 0.65, 1.75 and 0.5 s.
    double now = 0.0;
    for (const Moment& m : ignored) {
        SCOPED_TRACE(m.what);
        run(m.at - now);
        now = m.at;
        spin();
        // An accepted spin would push A at once and log one more speed. The count must therefore
        // match the first spin alone: 1 before 0.5 s, 2 before 1 s and 3 from then on.
        EXPECT_EQ(since(from, "Random speed").size(), static_cast<std::size_t>(now < 0.5   ? 1
                                                                               : now < 1.0 ? 2
                                                                                           : 3));
    }
    // This brings the time to 4 s, past the 3.25 s at which the last reel comes to rest.
    run(1.0);
    EXPECT_THAT(since(from, "carousel impulse"),
                ElementsAre("carousel impulse A 0 10", "carousel impulse B 0 10",
                            "carousel impulse C 0 10"));
    EXPECT_FALSE(object("C").getComponent<CarouselToggler>()->moving());
    spin();
    // Three impulses belong to the first spin and the fourth is the new spin's push of A.
    EXPECT_EQ(since(from, "carousel impulse").size(), 4u) << "all reels rest: a new spin starts";
}

TEST_F(SlotsControlTest, AnUnsetReelIsAnErrorAndNothingSpins) {
    // The bare null leaves SlotB unset while A and C are valid.
    openSlots("10", "0", "null");
    spin();
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error SlotsControl.Spin: the field \"SlotB\" of object "
                            "\"maquina\" is not set; the reels do not spin"));
    // B and C would be pushed at 0.5 s and 1 s, so a full second shows that no later push was left
    // waiting. A is not pushed either, although its own field is set.
    run(1.0);
    EXPECT_THAT(lines("carousel impulse"), IsEmpty());
    EXPECT_THAT(lines("Random speed"), IsEmpty());
}

TEST_F(SlotsControlTest, AReelDestroyedDuringTheSpinEndsItWithAnError) {
    openSlots("10", "0");
    spin();
    // A has already been pushed and B and C are still waiting when C is destroyed.
    engine().activeScene().destroy(object("C"));
    tick();
    run(1.0);
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error SlotsControl.Spin: SlotC on maquina is gone; the spin "
                            "stops"));
    // The two impulses are those of A and B: losing C stops the spin at C's turn and does not undo
    // or prevent the earlier pushes.
    EXPECT_EQ(lines("carousel impulse").size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// events

TEST_F(CarouselSceneTest, EventsLogEverySnapStartedMovingAndFinished) {
    openScene(canvasScene({carousel("c", 3, 0, R"("snapDuration": 0.05)", {R"({"type": "events",
                                                            "fields": {"carousel": "c"}})"})}));
    tick(); // events subscribes when it starts
    const std::size_t from = mark();
    // The rotator is stepped directly, so the log depends on the snap alone and needs no
    // ButtonControl.
    object("c").getComponent<CarouselRotator>()->step(true);
    // Twice the snap duration of 0.05 s leaves room for the finishing line. The number of "moving"
    // lines depends on that duration.
    run(0.1);
    EXPECT_THAT(since(from, "log info"),
                ElementsAre("log info started snapping", "log info moving", "log info moving",
                            "log info moving", "log info finished snapping"));
}

TEST_F(CarouselSceneTest, EventsWithoutACarouselIsAnError) {
    openScene(canvasScene({R"({"id": "solo", "components": [{"type": "events"}]})"}));
    // The line is expected straight after the scene opens, with no further tick.
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error events.start: the field \"carousel\" of object \"solo\" "
                            "is not set; no snap is logged"));
}

} // namespace
} // namespace aula::test
