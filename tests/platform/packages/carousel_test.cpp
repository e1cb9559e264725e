// The carousel package: one toggle on at a time, rotator steps that wrap, impulses in toggles per
// second slowed by the deceleration, snaps and their events, and the pointer dragging the strip
// without clicking the toggle it was pressed on.
#include "platform/packages/carousel.h"
#include "platform/packages/carousel_fixture.h"
#include "platform/scene/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Notes every snap event of the carousel it is given, with the toggle passed.
class SnapLog : public Component {
public:
    static constexpr std::string_view kTypeName = "SnapLog";
    // No fields are described; the component is added from code and not read from a scene file.
    static void describe(TypeBuilder<SnapLog>&) {}
    // Passing *this makes the component the owner of its subscriptions, which is what lets the
    // carousel skip them once the component is destroyed.
    void listen(CarouselToggler& c) {
        c.subscribe(SnapEvent::Started, *this, &SnapLog::started, "started");
        c.subscribe(SnapEvent::Moved, *this, &SnapLog::moved, "moved");
        c.subscribe(SnapEvent::Ended, *this, &SnapLog::ended, "ended");
    }
    void started(Toggle& t) { journal().push_back("started " + t.sceneObject().name()); }
    void moved(Toggle& t) { journal().push_back("moved " + t.sceneObject().name()); }
    // Notes the toggle's state at the moment of the event, so the journal shows whether it was
    // already on when the snap ended.
    void ended(Toggle& t) {
        journal().push_back("ended " + t.sceneObject().name() + (t.isOn() ? " on" : " off"));
    }
};

class CarouselTest : public CarouselSceneTest {
protected:
    // Toggles are children of the carousel's object, so 0 is the centre of the strip. Local y
    // grows upward: in a column, later toggles have negative values.
    float y(const std::string& id) { return object(id).transform().localPosition.y; }
    float x(const std::string& id) { return object(id).transform().localPosition.x; }
    void step(const std::string& id, bool forward) {
        object(id).getComponent<CarouselRotator>()->step(forward);
    }
    SnapLog& snapLog(const std::string& id) {
        // The type is registered once per engine, so a test may call this for a second carousel
        // without adding it again.
        if (!engine().types().find(SnapLog::kTypeName))
            runtime_->types.add<SnapLog>();
        SceneObject& o = engine().activeScene().createObject("Registro");
        // addComponent returns the base type; the cast holds because the component is created from
        // SnapLog's own type entry.
        auto& log = static_cast<SnapLog&>(
            engine().activeScene().addComponent(o, engine().types().of<SnapLog>()));
        log.listen(toggler(id));
        return log;
    }
    // Runs frames until the carousel rests, at most `limit` seconds.
    double settle(const std::string& id, double limit = 10.0) {
        double t = 0.0;
        // The limit turns a strip that never rests into a failed expectation instead of an endless
        // loop. The time returned is simulated time, a sum of frames.
        while (toggler(id).moving() && t < limit) {
            tick(1.0 / 60.0);
            t += 1.0 / 60.0;
        }
        EXPECT_FALSE(toggler(id).moving()) << id << " still moves after " << limit << " s";
        return t;
    }
};

TEST_F(CarouselTest, StartKeepsTheFirstToggleThatIsOnAndLaysTheStripOutAroundIt) {
    openScene(canvasScene({carousel("c", 4, -1)}));
    EXPECT_THAT(on("c"), ElementsAre("c0")) << "every toggle starts on; the first one stays";
    EXPECT_EQ(toggler("c").position(), 0.0f);
    EXPECT_FALSE(toggler("c").moving());
    // A loop of four: the fourth toggle sits above the first, the short way round.
    EXPECT_EQ(y("c0"), 0.0f);
    EXPECT_EQ(y("c1"), -100.0f);
    EXPECT_EQ(y("c2"), 200.0f) << "two spacings either way: the wrap puts it above";
    EXPECT_EQ(y("c3"), 100.0f);
}

TEST_F(CarouselTest, StartCentresTheToggleThatIsOnAndARowRunsLeftToRight) {
    openScene(canvasScene({carousel("c", 3, 2, R"("vertical": false, "loop": false)")}));
    EXPECT_THAT(on("c"), ElementsAre("c2"));
    EXPECT_EQ(toggler("c").position(), 2.0f);
    // Toggle i sits at (i - position) x 100, so with position 2 the three are at -200, -100 and 0.
    EXPECT_EQ(x("c0"), -200.0f);
    EXPECT_EQ(x("c1"), -100.0f);
    EXPECT_EQ(x("c2"), 0.0f);
}

TEST_F(CarouselTest, RotatorStepsSwitchTheNextTogglesOnWrappingAtBothEnds) {
    // With the loop off the strip has two ends, yet the rotator's steps still wrap from the last
    // toggle to the first and back.
    openScene(canvasScene({carousel("c", 3, 0, R"("loop": false)")}));
    struct Step {
        bool forward;
        const char* on;
        float position;
    };
    const Step steps[] = {
        {true, "c1", 1.0f},  {true, "c2", 2.0f},  {true, "c0", 0.0f}, // forward wraps to the first
        {false, "c2", 2.0f}, {false, "c1", 1.0f}, {false, "c0", 0.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.forward ? "forward to " : "backward to ") + s.on);
        step("c", s.forward);
        // Checked before a frame has run: the step itself switches the toggle, and the strip
        // catches up during settle.
        EXPECT_THAT(on("c"), ElementsAre(s.on)) << "the toggle is switched on at the step";
        EXPECT_TRUE(toggler("c").moving()) << "and the strip snaps to centre it";
        settle("c");
        // Exact equality, because a finished snap must land on the whole number and not just near
        // it.
        EXPECT_EQ(toggler("c").position(), s.position);
        EXPECT_EQ(object(std::string(s.on)).transform().localPosition.y, 0.0f);
        EXPECT_THAT(on("c"), ElementsAre(s.on));
    }
    EXPECT_EQ(lines("carousel settle").size(), 6u);
}

TEST_F(CarouselTest, ALoopSnapsTheShortWayRound) {
    openScene(canvasScene({carousel("c", 5)}));
    step("c", false); // from the first toggle back to the fifth: one spacing up, not four down
    tick(1.0 / 60.0);
    const float p = toggler("c").position();
    // The short way from 0 to 4 in a loop of five is one step down. A position of -0.1, say, is
    // reported as 4.9, whereas the long way round would give a small positive value after one
    // frame.
    EXPECT_GT(p, 4.0f) << "the position wraps below 0 to just under 5";
    EXPECT_LT(p, 5.0f);
    settle("c");
    EXPECT_EQ(toggler("c").position(), 4.0f);
}

TEST_F(CarouselTest, WithoutTogglesStepsAndImpulsesDoNothing) {
    // Two different empty cases: a carousel whose toggle list is empty, which stays silent, and a
    // rotator on an object without a carousel, which logs an error.
    openScene(canvasScene({carousel("c", 0), R"({"id": "suelto", "components": [
        {"type": "CarouselRotator"}]})"}));
    const std::size_t from = mark();
    step("c", true);
    toggler("c").addImpulse({0.0f, 5.0f});
    EXPECT_FALSE(toggler("c").moving());
    run(0.5);
    // The search is case-sensitive: it finds the lower-case carousel events, not messages that
    // name the classes.
    EXPECT_THAT(since(from, "carousel"), IsEmpty());
    step("suelto", true);
    EXPECT_THAT(since(from, "log error"),
                ElementsAre("log error CarouselRotator.step: no CarouselToggler on suelto; "
                            "nothing steps"));
}

TEST_F(CarouselTest, AnImpulseSlidesAtTogglesPerSecondAndSlowsByTheDecelerationEverySecond) {
    openScene(canvasScene({carousel("c", 5, 0, R"("loop": false, "deceleration": 5)")}));
    toggler("c").addImpulse({0.0f, 6.0f});
    EXPECT_TRUE(toggler("c").moving()) << "an impulse makes the strip move at once";
    EXPECT_THAT(lines("carousel impulse"), ElementsAre("carousel impulse c 0 6"));
    run(0.5);
    EXPECT_NEAR(toggler("c").speed(), 3.5f, 1e-4f) << "6 toggles a second, minus 5 x 0.5 s";
    // The tolerance is wide because motion is added up frame by frame. With frames of 1/60 s, such
    // a sum can differ from the exact 3 - 0.625 by about 0.02.
    EXPECT_NEAR(toggler("c").position(), 2.375f, 0.05f) << "about 6 x 0.5 - 5 x 0.5^2 / 2";
    run(0.65);
    // The speed left is 6 - 5 x 1.15 = 0.25 toggles a second.
    EXPECT_GT(toggler("c").speed(), 0.0f) << "1.15 s: still sliding";
    const double rest = settle("c");
    // About 0.05 s of slide plus 0.25 s of snap makes 0.30 s, which leaves a few frames of margin.
    EXPECT_LT(rest, 0.35) << "the slide ends at 1.2 s and the snap takes 0.25 s";
    // 3.65 toggles in all: the strip settles on the fifth toggle.
    EXPECT_EQ(toggler("c").position(), 4.0f);
    EXPECT_THAT(on("c"), ElementsAre("c4"));
    EXPECT_THAT(lines("carousel settle"), ElementsAre("carousel settle c c4"));
}

TEST_F(CarouselTest, ImpulsesAddUpAndARowTakesTheXPartTheOtherWay) {
    // The row starts at toggle 4 of 9 so that moving toward earlier toggles lowers the position.
    // From 0 the loop would wrap it to just under 9, and the last check would fail.
    openScene(canvasScene({carousel("v", 9), carousel("h", 9, 4, R"("vertical": false)")}));
    toggler("v").addImpulse({7.0f, 2.0f});
    toggler("v").addImpulse({0.0f, 1.0f});
    // Read before a frame runs, so no deceleration has been taken off yet: 2 + 1 is exactly 3.
    EXPECT_EQ(toggler("v").speed(), 3.0f) << "only the part along the column counts";
    toggler("h").addImpulse({2.0f, 9.0f});
    EXPECT_EQ(toggler("h").speed(), -2.0f) << "a row moving right brings earlier toggles";
    tick(1.0 / 60.0);
    EXPECT_GT(toggler("v").position(), 0.0f);
    EXPECT_LT(toggler("h").position(), 4.0f);
}

TEST_F(CarouselTest, WithInertiaOffAnImpulseDoesNothing) {
    openScene(canvasScene({carousel("c", 3, 0, R"("inertia": false)")}));
    toggler("c").addImpulse({0.0f, 10.0f});
    EXPECT_FALSE(toggler("c").moving());
    run(1.0);
    EXPECT_EQ(toggler("c").position(), 0.0f);
    // Not even an impulse or settle line is written, so the impulse is dropped and not merely
    // slowed to nothing.
    EXPECT_THAT(lines("carousel"), IsEmpty());
}

TEST_F(CarouselTest, ASnapRaisesStartedThenMovedEveryFrameThenEndedWithTheToggleSwitchedOn) {
    openScene(canvasScene({carousel("c", 3, 0, R"("snapDuration": 0.1)")}));
    snapLog("c");
    step("c", true);
    // The started event comes from within step, before the next frame.
    EXPECT_THAT(journal(), ElementsAre("started c1"));
    // 0.1 x 60 + 0.5 truncates to 6 frames; the sixth raises both the last moved and the ended
    // event.
    run(0.1);
    EXPECT_THAT(journal(), ElementsAre("started c1", "moved c1", "moved c1", "moved c1", "moved c1",
                                       "moved c1", "moved c1", "ended c1 on"))
        << "six frames of 1/60 s make the 0.1 s snap";
    EXPECT_FALSE(toggler("c").moving());
}

TEST_F(CarouselTest, AHandlerWhoseOwnerIsGoneIsSkipped) {
    openScene(canvasScene({carousel("c", 3)}));
    SnapLog& log = snapLog("c");
    engine().activeScene().destroy(log.sceneObject());
    // The destroy takes effect at the end of a frame, so this frame must run before the step for
    // the owner to be really gone.
    tick();
    step("c", true);
    run(0.5);
    EXPECT_THAT(journal(), IsEmpty());
    // The snap itself still runs to its end; only the handlers are left out.
    EXPECT_FALSE(toggler("c").moving());
}

TEST_F(CarouselTest, ADragFollowsThePointerAndTheReleaseClicksNothing) {
    // Without inertia the release starts no slide, so the strip snaps from exactly where the
    // pointer left it.
    openScene(canvasScene({carousel("c", 5, 0, R"("inertia": false, "loop": false)")}));
    const Vec2 centre{400.0f, 240.0f};
    pointer(PointerPhase::Down, centre);
    tick();
    EXPECT_FALSE(toggler("c").moving()) << "a press alone is no drag";
    // Up by 230 pixels (screen y grows downward) in steps: 2.3 spacings toward later toggles.
    for (int i = 1; i <= 23; ++i) {
        // Each move is measured from the centre and given its own frame, so the drag advances 10
        // pixels a frame.
        pointer(PointerPhase::Move, centre - Vec2(0.0f, 10.0f * static_cast<float>(i)));
        tick();
    }
    EXPECT_TRUE(toggler("c").moving());
    EXPECT_NEAR(toggler("c").position(), 2.3f, 1e-5f);
    // c2 sits at (2.3 - 2) x 100 = 30, above the centre because the strip has moved up.
    EXPECT_NEAR(y("c2"), 30.0f, 1e-3f) << "the third toggle has gone 30 pixels past the centre";
    EXPECT_FALSE(toggle("c0").interactable) << "while dragged, no toggle takes the release";
    // Taken before the release, so the list below holds only what the release and the snap cause.
    const std::size_t from = mark();
    pointer(PointerPhase::Up, centre - Vec2(0.0f, 230.0f));
    tick();
    EXPECT_TRUE(toggle("c0").interactable) << "the release gives the clicks back";
    settle("c");
    // 2.3 rounds to 2, the nearest toggle.
    EXPECT_EQ(toggler("c").position(), 2.0f);
    // c0 goes off and c2 on because of the snap. A click on c0, where the press began, would have
    // put other lines here.
    EXPECT_THAT(since(from, "ui toggle"), ElementsAre("ui toggle c0 false", "ui toggle c2 true"))
        << "the toggle the press began on was not clicked";
}

TEST_F(CarouselTest, ASmallMoveStaysATapAndATapOnAToggleCentresIt) {
    openScene(canvasScene({carousel("c", 5)}));
    // The second toggle sits 100 pixels below the centre.
    const Vec2 second{400.0f, 340.0f};
    // All three phases are queued before one frame, so they must be handled in order within it.
    // Screen y grows downward, which puts c1, at local y -100, at 240 + 100 = 340.
    pointer(PointerPhase::Down, second);
    pointer(PointerPhase::Move, second + Vec2(0.0f, 5.0f));
    pointer(PointerPhase::Up, second + Vec2(0.0f, 5.0f));
    tick();
    EXPECT_THAT(on("c"), ElementsAre("c1"));
    settle("c");
    EXPECT_EQ(toggler("c").position(), 1.0f);
    // A tap on the toggle that is on would switch it off; the carousel always shows a position.
    pointer(PointerPhase::Down, {400.0f, 240.0f});
    // c1 is now the centred toggle, so this tap lands on the one that is already on.
    pointer(PointerPhase::Up, {400.0f, 240.0f});
    tick();
    EXPECT_THAT(on("c"), ElementsAre("c1"));
}

TEST_F(CarouselTest, AFlickSlidesOnAfterTheReleaseAndAFingerCatchesTheSlide) {
    openScene(canvasScene({carousel("c", 10)}));
    const Vec2 centre{400.0f, 240.0f};
    pointer(PointerPhase::Down, centre);
    tick();
    // Six moves of 20 pixels drag the strip by 120 pixels, or 1.2 toggles.
    for (int i = 1; i <= 6; ++i) {
        pointer(PointerPhase::Move, centre - Vec2(0.0f, 20.0f * static_cast<float>(i)));
        tick();
    }
    pointer(PointerPhase::Up, centre - Vec2(0.0f, 120.0f));
    tick();
    // The bound is far below 12, so the check does not depend on how the release speed is measured
    // or how much one frame slows it.
    EXPECT_GT(toggler("c").speed(), 1.0f) << "20 pixels a frame is 12 toggles a second";
    run(0.2);
    // The drag accounts for only 1.2, so anything above 1.5 must come from the slide.
    EXPECT_GT(toggler("c").position(), 1.5f) << "the strip slid on past the finger";
    EXPECT_TRUE(toggler("c").moving());
    pointer(PointerPhase::Down, centre);
    tick();
    EXPECT_EQ(toggler("c").speed(), 0.0f) << "a finger on the strip stops it";
    EXPECT_TRUE(toggler("c").moving()) << "it is held";
    const float held = toggler("c").position();
    run(0.2);
    // Exact equality over 12 frames: a held strip neither slides nor snaps until the finger lifts.
    EXPECT_EQ(toggler("c").position(), held);
    pointer(PointerPhase::Up, centre);
    tick();
    settle("c");
    // The snap goes to the nearest toggle, and the remainder covers the seam of the loop: a held
    // position of 9.7 rounds to 10, which is toggle 0.
    EXPECT_EQ(toggler("c").position(), static_cast<float>(std::lround(held) % 10));
}

TEST_F(CarouselTest, APressOnSomethingDrawnOverTheStripIsNoDrag) {
    // The covering image comes after the carousel among the canvas's children, so it is drawn on
    // top and takes the press.
    openScene(canvasScene({carousel("c", 5, 0, R"("inertia": false)"),
                           R"({"id": "tapa", "components": [{"type": "RectTransform"},
                               {"type": "Image"}]})"}));
    pointer(PointerPhase::Down, {400.0f, 240.0f});
    // 140 pixels would move the strip by 1.4 toggles if the drag were taken.
    pointer(PointerPhase::Move, {400.0f, 100.0f});
    tick();
    EXPECT_FALSE(toggler("c").moving());
    EXPECT_EQ(toggler("c").position(), 0.0f);
}

TEST_F(CarouselTest, SettingsThatCannotWorkAreAnErrorAndTheCarouselStaysStill) {
    openScene(canvasScene(
        {carousel("a", 3, 0, R"("spacing": 0)"), carousel("b", 3, 0, R"("deceleration": -1)")}));
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error CarouselToggler.start: spacing on a must be a number of "
                            "pixels above 0, not 0; the carousel stays still",
                            "log error CarouselToggler.start: deceleration on b must be a number "
                            "above 0, not -1; the carousel stays still"));
    step("a", true);
    toggler("b").addImpulse({0.0f, 3.0f});
    EXPECT_FALSE(toggler("a").moving());
    EXPECT_FALSE(toggler("b").moving());
    // The refused step must not switch a toggle either, or the one that is on would no longer
    // match the centred one.
    EXPECT_THAT(on("a"), ElementsAre("a0"));
}

TEST_F(CarouselTest, AnUnsetToggleIsAnErrorAndIsLeftOutOfTheStrip) {
    std::string scene = canvasScene({carousel("c", 3)});
    const std::string list = R"("toggles": ["c0", "c1", "c2"])";
    // The fixture cannot write a null entry, so the finished text is edited. The list must match
    // the fixture's output character for character, spaces included; if it is not found, replace
    // throws std::out_of_range.
    scene.replace(scene.find(list), list.size(), R"("toggles": ["c0", null, "c2"])");
    openScene(scene);
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error CarouselToggler.start: the field \"toggles[1]\" of object "
                            "\"c\" is not set; it is left out of the strip"));
    step("c", true);
    // With c1 left out, the strip is c0 and c2, so one step forward from c0 reaches c2.
    EXPECT_THAT(on("c"), ElementsAre("c2"));
}

TEST_F(CarouselTest, ADestroyedToggleLeavesTheStripAndTheOthersCloseUp) {
    openScene(canvasScene({carousel("c", 4, 1, R"("loop": false)")}));
    engine().activeScene().destroy(object("c0"));
    tick(); // the destroy takes effect at the end of this frame
    EXPECT_EQ(toggler("c").liveToggles().size(), 3u);
    tick();
    // The position is still 1 from the start, but c1 has become index 0, one spacing from the
    // centre, so the strip must snap.
    EXPECT_TRUE(toggler("c").moving()) << "the next frame finds c1 off centre";
    settle("c");
    EXPECT_EQ(toggler("c").position(), 0.0f) << "c1 is now the first toggle";
    EXPECT_EQ(y("c1"), 0.0f);
    // c3 is now index 2, two spacings below the centre.
    EXPECT_EQ(y("c3"), -200.0f);
}

} // namespace
} // namespace aula::test
