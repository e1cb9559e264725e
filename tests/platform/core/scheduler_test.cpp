// Delayed calls by name and waiting routines.
#include "platform/scene/scene.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

// Two labelled Probes in one scene, and an empty second scene to replace it with. The journal is
// cleared after the first tick, so it starts each test without the lines of loading.
class SchedulerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Uno", "Dos"});
        assets_.write("scenes/Uno.json", R"({"objects": [
            {"id": "a", "components": [{"type": "Probe", "fields": {"label": "a"}}]},
            {"id": "b", "components": [{"type": "Probe", "fields": {"label": "b"}}]}
        ]})");
        assets_.write("scenes/Dos.json", R"({"objects": []})");
        start();
        open("Uno");
        tick();
        journal().clear();
    }
};

TEST_F(SchedulerTest, ADelayOfZeroRunsInTheSameTicksTimerStep) {
    probe("a")->invoke("ping", 0.0f);
    EXPECT_TRUE(journal().empty()) << "never inside the caller";
    tick();
    EXPECT_THAT(journal(), ElementsAre("ping a"));
}

// The first tick runs "pingLater", which queues "ping" with `delay`, zero here. If a call queued
// during the timer step could run in that same step, one that kept queueing itself at zero would
// never let the step end.
TEST_F(SchedulerTest, ACallThatReschedulesItselfAtZeroWaitsForTheNextTick) {
    Probe* a = probe("a");
    a->delay = 0.0f;
    a->invoke("pingLater", 0.0f);
    tick();
    EXPECT_TRUE(journal().empty());
    tick();
    EXPECT_THAT(journal(), ElementsAre("ping a"));
}

// All the accepted calls fall due within one tick. At 0.25 come b's and then a's, in the order
// they were scheduled; a's call at 0.5 comes last although it was scheduled first.
TEST_F(SchedulerTest, DueCallsRunInDueTimeOrderThenSchedulingOrder) {
    probe("a")->invoke("ping", 0.5f);
    probe("b")->invoke("ping", 0.25f);
    probe("a")->invoke("say",
                       0.25f); // "say" takes text: a delayed call passes none, so it is refused
    probe("b")->invoke("setFlag", 0.5f);
    probe("a")->invoke("ping", 0.25f);
    tick(1.0);
    EXPECT_THAT(journal(), ElementsAre("ping b", "ping a", "ping a"));
    EXPECT_EQ(lines("log error").size(), 2u)
        << "operations that need an argument cannot be delayed calls";
}

TEST_F(SchedulerTest, ACallWaitsUntilItsTimeHasCome) {
    probe("a")->invoke("ping", 0.1f);
    HeadlessHost host(engine());
    // Two frames of 0.05 make 0.1, and the call must run on the second. As a float, 0.1 is
    // slightly above the double 0.1, so rounding must not push the call to a third frame.
    host.setFrameTime(0.05);
    host.frames(1);
    EXPECT_TRUE(journal().empty());
    host.frames(1);
    EXPECT_THAT(journal(), ElementsAre("ping a"));
}

TEST_F(SchedulerTest, AnUnknownNameIsAnErrorLineAndNothingElse) {
    probe("a")->invoke("cargar_es", 0.0f);
    // Checked before any tick: the name is looked up when the call is made, so nothing is queued.
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u);
    tick();
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error Probe.invoke: no operation named \"cargar_es\" on Probe"));
    EXPECT_TRUE(journal().empty());
}

// Covers each kind of pending work: a call due at once, a later one, a wait for seconds and a wait
// for the end of the frame.
TEST_F(SchedulerTest, CallsAndRoutinesPendingOnAReplacedSceneNeverRun) {
    Probe* a = probe("a");
    a->invoke("ping", 0.0f);
    a->invoke("ping", 1.0f);
    a->startRoutine(a->waitSeconds(0.5f));
    a->startRoutine(a->waitEndOfFrame());
    engine().scenes().loadScene("Dos");
    // `startRoutine` has already written the routines' first lines; they are dropped here.
    journal().clear();
    // Longer than every delay above. The call at zero is due in this same tick, so the scene must
    // be switched before the timer step.
    tick(2.0);
    EXPECT_EQ(engine().scenes().activeSceneName(), "Dos");
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(engine().scheduler().liveRoutines(), 0u);
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u)
        << "dead entries are forgotten at the switch";
}

TEST_F(SchedulerTest, ACallOnADestroyedComponentIsDropped) {
    probe("b")->invoke("ping", 0.5f);
    engine().activeScene().destroy(probe("b")->sceneObject());
    // A short tick, well before the call's 0.5, lets the destruction take effect; the next tick
    // passes the due time.
    tick(0.01);
    tick(1.0);
    EXPECT_TRUE(journal().empty());
}

TEST_F(SchedulerTest, ARoutineRunsItsFirstStepAtOnceAndResumesAfterItsSeconds) {
    Probe* a = probe("a");
    Routine r = a->waitSeconds(0.5f);
    EXPECT_TRUE(journal().empty()) << "made suspended";
    // Runs the routine up to its first wait, inside this call and with no tick.
    a->startRoutine(std::move(r));
    EXPECT_THAT(journal(), ElementsAre("routine begins a"));
    tick(0.25);
    EXPECT_THAT(journal(), ElementsAre("routine begins a"));
    tick(0.25);
    EXPECT_THAT(journal(), ElementsAre("routine begins a", "routine after seconds a"));
    EXPECT_EQ(engine().scheduler().liveRoutines(), 0u);
}

TEST_F(SchedulerTest, SecondsAreScaledTime) {
    Probe* a = probe("a");
    engine().setTimeScale(0.5f);
    a->startRoutine(a->waitSeconds(0.5f));
    // At half speed 0.75 gives 0.375 of scaled time, short of 0.5; the further 0.25 adds 0.125 and
    // reaches it exactly.
    tick(0.75);
    EXPECT_THAT(journal(), ElementsAre("routine begins a"));
    tick(0.25);
    EXPECT_THAT(journal(), ElementsAre("routine begins a", "routine after seconds a"));
}

// The second wait starts while the first is being resumed, and it must hold until the next frame
// instead of being resumed in the same pass.
TEST_F(SchedulerTest, EndOfFrameWaitsResumeOncePerFrame) {
    Probe* a = probe("a");
    a->startRoutine(a->waitEndOfFrame());
    tick();
    EXPECT_THAT(journal(), ElementsAre("routine begins a", "routine after end of frame a"));
    tick();
    EXPECT_THAT(journal(), ElementsAre("routine begins a", "routine after end of frame a",
                                       "routine after second end of frame a"));
}

TEST_F(SchedulerTest, ARequestWaitResumesInTheFirstTimerStepThatFindsItFinished) {
    Probe* a = probe("a");
    // Shared, so that the test can finish the request after the routine has begun waiting on it.
    auto request = std::make_shared<Request>();
    a->startRoutine(a->waitRequest(request));
    tick();
    tick();
    EXPECT_THAT(journal(), ElementsAre("routine begins a"));
    request->finish();
    tick();
    EXPECT_THAT(journal(), ElementsAre("routine begins a", "routine after request 64 a"));
}

TEST_F(SchedulerTest, DestroyingTheComponentDestroysItsRoutines) {
    // Under ASan a routine resumed after free, or a frame never freed, fails this test.
    Probe* b = probe("b");
    auto request = std::make_shared<Request>();
    b->startRoutine(b->waitRequest(request));
    b->startRoutine(b->waitSeconds(0.1f));
    b->startRoutine(b->waitEndOfFrame());
    // One routine for each kind of wait, since destroying the component has to clear all three.
    EXPECT_EQ(engine().scheduler().liveRoutines(), 3u);
    engine().activeScene().destroy(b->sceneObject());
    tick(0.01);
    EXPECT_EQ(engine().scheduler().liveRoutines(), 0u);
    // Finishing the request now must not wake the destroyed routine, and the tick of 1.0 below
    // goes past the 0.1 seconds of the other.
    request->finish();
    journal().clear();
    tick(1.0);
    EXPECT_TRUE(journal().empty());
}

} // namespace
} // namespace aula::test
