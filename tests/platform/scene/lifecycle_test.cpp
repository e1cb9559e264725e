// Wake-up, start, activation, destruction and the order of one tick.
#include "platform/scene/scene.h"
#include "platform/ui/gui.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

class LifecycleTest : public EngineTest {};

TEST_F(LifecycleTest, EveryComponentWakesBeforeAnyStarts) {
    assets_.build({"Uno"});
    assets_.write("scenes/Uno.json", R"({"objects": [
        {"id": "a", "components": [{"type": "Probe", "fields": {"label": "a"}}]},
        {"id": "b", "components": [{"type": "Probe", "fields": {"label": "b"}}],
         "children": [{"id": "c", "components": [{"type": "Probe", "fields": {"label": "c"}}]}]}
    ]})");
    start();
    open("Uno");
    // Opening the scene is enough to wake its components, in file order with the parent `b` ahead
    // of its child `c`. No tick has run yet, so nothing may have started.
    EXPECT_THAT(journal(), ElementsAre("awake a", "awake b", "awake c"));
    tick();
    EXPECT_THAT(journal(),
                ElementsAre("awake a", "awake b", "awake c", "start a", "start b", "start c"));
    tick();
    EXPECT_EQ(journal().size(), 6u) << "start runs once";
}

TEST_F(LifecycleTest, InactiveObjectsNeitherWakeNorStartUntilActivated) {
    assets_.build({"Uno"});
    assets_.write("scenes/Uno.json", R"({"objects": [
        {"id": "on", "components": [{"type": "Probe", "fields": {"label": "on"}}]},
        {"id": "off", "active": false, "components": [{"type": "Probe", "fields": {"label": "off"}}],
         "children": [{"id": "kid", "components": [{"type": "Probe", "fields": {"label": "kid"}}]}]}
    ]})");
    start();
    open("Uno");
    tick();
    tick();
    EXPECT_THAT(journal(), ElementsAre("awake on", "start on"));

    SceneObject* off = engine().activeScene().findByFileId("off");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->children()[0]->activeInHierarchy())
        << "a child of an inactive object is inactive";
    off->setActive(true);
    EXPECT_THAT(journal(), ElementsAre("awake on", "start on", "awake off", "awake kid"))
        << "activation wakes at once, the subtree included";
    tick();
    EXPECT_THAT(journal(), ElementsAre("awake on", "start on", "awake off", "awake kid",
                                       "start off", "start kid"));

    // No tick runs between the two calls, and both components have started already, so neither
    // switching off nor switching on again may add an entry to the six.
    off->setActive(false);
    off->setActive(true);
    tick();
    EXPECT_EQ(journal().size(), 6u) << "waking and starting happen once in a component's life";
}

TEST_F(LifecycleTest, TickRunsItsStepsInOrder) {
    assets_.build({"Uno"});
    assets_.write("scenes/Uno.json", R"({"objects": [
        {"id": "a", "components": [{"type": "Probe", "fields": {"label": "a", "logFrames": true}}]}
    ]})");
    start();
    open("Uno");
    Probe* a = probe("a");
    ASSERT_NE(a, nullptr);
    // A delay of 0 makes the call due in the next tick, not at once: the journal is cleared after
    // this line, and `ping a` still shows up behind `update a`.
    a->invoke("ping", 0.0f);
    journal().clear();
    tick(0.02);
    EXPECT_THAT(journal(), ElementsAre("start a", "update a", "ping a", "gui a"))
        << "fixed handlers wait for the component to have started";
    a->startRoutine(a->waitEndOfFrame());
    a->invoke("ping", 0.0f);
    // Asked for before the tick, yet the object runs the whole tick, its end-of-frame routine
    // included, and is gone only afterwards.
    engine().activeScene().destroy(a->sceneObject());
    journal().clear();
    tick(0.02);
    // A tick of 0.02 s holds one fixed step. In the first tick `a` had not started when that step
    // ran, so nothing was logged for it; now `a` has started and `fixed a` leads the list.
    EXPECT_THAT(journal(), ElementsAre("fixed a", "update a", "ping a", "gui a",
                                       "routine after end of frame a"));
    EXPECT_EQ(engine().activeScene().objectCount(), 0u) << "the destroy comes last";
}

TEST_F(LifecycleTest, GuiRunsOnePassPerInputEventThenARepaint) {
    assets_.build({"Uno"});
    assets_.write("scenes/Uno.json", R"({"objects": [
        {"id": "a", "components": [{"type": "Probe", "fields": {"label": "a", "logFrames": true}}]}
    ]})");
    start();
    open("Uno");
    // Two ticks of 1 ms stay below the fixed step of 0.02 s, so no `fixed a` mixes into the
    // entries. The first tick gets `start a` out of the way, and clearing the journal drops it.
    tick(0.001);
    journal().clear();
    engine().gui().queueEvent({GuiEventType::PointerDown, {10.0f, 10.0f}});
    engine().gui().queueEvent({GuiEventType::PointerUp, {10.0f, 10.0f}});
    tick(0.001);
    EXPECT_THAT(journal(), ElementsAre("update a", "gui a", "gui a", "gui a"));
}

TEST_F(LifecycleTest, FixedStepsFollowTheClockWithoutDrift) {
    assets_.build({"Uno"});
    assets_.write("scenes/Uno.json", R"({"objects": [
        {"id": "a", "components": [{"type": "Probe", "fields": {"label": "a", "logFrames": true}}]}
    ]})");
    start();
    open("Uno");
    HeadlessHost host(engine());
    host.seconds(10.0);
    // 10 s make 600 frames, and 10 / 0.02 = 500 steps. The count is compared exactly because a
    // rounding error carried from frame to frame would show as a step too few or too many.
    const auto fixed = std::count(journal().begin(), journal().end(), "fixed a");
    EXPECT_EQ(fixed, 500) << "10 s of 1/60 s frames hold exactly 500 fixed steps of 0.02 s";
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheTickAndUnsetsReferences) {
    assets_.build({"Uno"});
    assets_.write("scenes/Uno.json", R"({"objects": [
        {"id": "a", "components": [{"type": "Probe", "fields": {"label": "a", "other": "b", "peer": "b"}}]},
        {"id": "b", "components": [{"type": "Probe", "fields": {"label": "b", "logFrames": true}}],
         "children": [{"id": "c"}]}
    ]})");
    start();
    open("Uno");
    tick();
    Probe* a = probe("a");
    ASSERT_TRUE(a->other.isSet());
    ASSERT_TRUE(a->peer.isSet());
    // Valid until the tick that removes the object; after that the test looks at the references
    // and no longer at this pointer.
    SceneObject* b = a->other.get();
    // A reference held by the test and not by a component, to show that it is unset in the same
    // way as `other` and `peer`.
    Ref<SceneObject> child(b->children()[0].get());
    const std::size_t before = engine().activeScene().objectCount();

    engine().activeScene().destroy(*b);
    EXPECT_TRUE(a->other.isSet()) << "still there until the end of the tick";
    journal().clear();
    tick();
    EXPECT_THAT(journal(), ::testing::IsSupersetOf({"update b", "gui b"}))
        << "it runs out the tick it was destroyed in";
    EXPECT_FALSE(a->other.isSet());
    EXPECT_FALSE(a->peer.isSet());
    EXPECT_FALSE(child.isSet()) << "children go with their parent";
    EXPECT_EQ(engine().activeScene().objectCount(), before - 2);
    EXPECT_EQ(lines("object destroy").size(), 2u);
    journal().clear();
    tick();
    // `a` does not log its frames, so an entry here would have to come from the removed `b`.
    EXPECT_TRUE(journal().empty());
}

TEST_F(LifecycleTest, AFailureInAnOperationIsLoggedWithComponentAndOperation) {
    assets_.build({"Uno"});
    assets_.write("scenes/Uno.json", R"({"objects": [
        {"id": "a", "components": [{"type": "Probe", "fields": {"label": "a"}}]}
    ]})");
    start();
    open("Uno");
    Probe* a = probe("a");
    // Queued ahead of `ping` and due in the same tick, so that `ping a` in the journal shows the
    // later call surviving the failure before it.
    a->invoke("fail", 0.0f);
    a->invoke("ping", 0.0f);
    tick();
    EXPECT_THAT(lines("log error"), ElementsAre("log error Probe.fail: the disk is full"));
    EXPECT_THAT(journal(), ::testing::Contains("ping a")) << "the app goes on after a failure";
}

TEST_F(LifecycleTest, ComponentsAddedAtRunTimeWakeAtOnceAndStartAtTheNextStartStep) {
    assets_.build({"Uno"});
    assets_.write("scenes/Uno.json", R"({"objects": [{"id": "a"}]})");
    start();
    open("Uno");
    tick();
    SceneObject* a = engine().activeScene().findByFileId("a");
    // The cast holds because the type passed in is that of `Probe`. The component wakes inside the
    // call, before `label` is set by the next statement, which is why its entry reads `awake `
    // with nothing after it.
    auto& p =
        static_cast<Probe&>(engine().activeScene().addComponent(*a, engine().types().of<Probe>()));
    p.label = "late";
    EXPECT_THAT(journal(), ElementsAre("awake "));
    tick();
    EXPECT_THAT(journal(), ElementsAre("awake ", "start late"));
}

} // namespace
} // namespace aula::test
