// Image targets and their status listeners: the status reported at registration, changes delivered
// in the input-and-tracking step with their transcript lines, listeners that are gone, and which
// objects are a target's content and when it counts as found.
#include "platform/scene/scene.h"
#include "platform/services/tracking.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A listener that registers with the target `target` when it starts and writes every status it
// hears into the journal as "status LABEL PREVIOUS NEW".
class StatusJournal : public Component, public TrackingStatusListener {
public:
    // The name that the "type" entries in the scene text use, and the one that begins the error
    // line when this listener throws.
    static constexpr std::string_view kTypeName = "StatusJournal";
    // Ties the keys under "fields" in the scene text to the members, so a test can set them
    // without code of its own.
    static void describe(TypeBuilder<StatusJournal>& t) {
        t.field("label", &StatusJournal::label)
            .field("target", &StatusJournal::target)
            .field("failing", &StatusJournal::failing);
    }
    // Registering calls the listener back at once, so the first journal line is written from
    // inside this call. With no target set, the component stays silent.
    void start() override {
        if (ImageTarget* t = target.get())
            t->registerListener(*this);
    }
    void onTrackingStatusChanged(TrackingStatus previous, TrackingStatus current) override {
        journal().push_back("status " + label + " " + std::to_string(static_cast<int>(previous)) +
                            " " + std::to_string(static_cast<int>(current)));
        // The throw comes after the journal entry, so a failing listener still leaves proof that
        // it was called.
        if (failing)
            throw ServiceFailure("the listener broke");
    }

    std::string label;
    Ref<ImageTarget> target;
    bool failing = false;
};

// The shared test types are needed as well, since the scene also holds a Probe.
void registerTrackingTestTypes(TypeRegistry& types) {
    registerTestTypes(types);
    types.add<StatusJournal>();
}

// A scene with the target "Objetivo", the listeners "A" and "B" that register with it when they
// start, and an inactive probe "P" that notes when it wakes and starts.
class TrackingTest : public EngineTest {
protected:
    // Only A's fields can be varied; B keeps its own, so it serves as the well-behaved neighbour
    // when A is told to fail.
    void build(const std::string& aFields = R"({"label": "a", "target": "objetivo"})") {
        assets_.build({"Escaneo", "Otra"});
        assets_.write("scenes/Escaneo.json", R"({"objects": [
            {"id": "objetivo", "name": "Objetivo", "components": [
                {"type": "ImageTarget", "fields": {"targetName": "ficha01"}}]},
            {"id": "a", "name": "A", "components": [{"type": "StatusJournal", "fields": )" +
                                                 aFields + R"(}]},
            {"id": "b", "name": "B", "components": [{"type": "StatusJournal",
                "fields": {"label": "b", "target": "objetivo"}}]},
            {"id": "p", "name": "P", "active": false,
             "components": [{"type": "Probe", "fields": {"label": "p"}}]}
        ]})");
        assets_.write("scenes/Otra.json", R"({"objects": []})");
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        // The runtime is made here because it must be given this file's type registration; without
        // it the scene's StatusJournal components would be unknown.
        runtime_ = std::make_unique<Runtime>(o, &registerTrackingTestTypes);
        // Switched on before the scene opens, so that the lines of the first tick are recorded
        // too.
        runtime_->engine->transcript().setRecording(true);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(runtime_->loadBuild().ok());
        open("Escaneo");
    }
    // Looks the target up afresh on each call, so it needs "Escaneo" to be the active scene; after
    // a switch to "Otra" there is no such object to dereference.
    ImageTarget& target() {
        return *engine().activeScene().find("Objetivo")->getComponent<ImageTarget>();
    }
    // Only queues the status; the target changes in the input step of the next tick.
    void report(TrackingStatus status) { engine().service<Tracking>().report(target(), status); }
    std::vector<std::string> statuses() {
        std::vector<std::string> out;
        // rfind with position 0 tests whether the line starts with "status ", which leaves out the
        // probe's awake and start lines.
        for (const std::string& j : journal())
            if (j.rfind("status ", 0) == 0)
                out.push_back(j);
        return out;
    }
};

// Whatever the target's status when a listener registers, it hears (0, that status) at once.
class RegistrationTest : public TrackingTest, public ::testing::WithParamInterface<int> {};

TEST_P(RegistrationTest, ARegisteringListenerHearsNoPoseThenTheCurrentStatusAtOnce) {
    const int status = GetParam();
    build();
    // Reported before the first tick, when no listener exists yet. With 3, the input step sets the
    // target to 3 with nobody to tell, and the start step then gives each new listener (0, 3).
    report(static_cast<TrackingStatus>(status));
    tick(); // input step: the status arrives; start step: A and B register
    const std::string s = std::to_string(status);
    EXPECT_THAT(statuses(), ElementsAre("status a 0 " + s, "status b 0 " + s));
    EXPECT_EQ(target().listenerCount(), 2u);
    EXPECT_EQ(lines("track ").size(), status == 0 ? 0u : 1u)
        << "a status the target already has is no change";
}

// One run for each status from NoPose (0) to ExtendedTracked (4); 0 is the case that leaves no
// transcript line.
INSTANTIATE_TEST_SUITE_P(Statuses, RegistrationTest, ::testing::Values(0, 1, 2, 3, 4));

TEST_F(TrackingTest, ChangesArriveInTheInputStepOfTheNextTickBeforeAnythingStarts) {
    build();
    // The first tick lets A and B start and register; clearing the journal then removes what they
    // heard on registering.
    tick();
    journal().clear();
    // P is the last object in the scene text, hence back(). Waking is immediate, so "awake p"
    // comes first in the journal, and "start p" comes last because starts follow the input step.
    engine().activeScene().objects().back()->setActive(true); // P wakes now, starts next tick
    report(TrackingStatus::Tracked);
    EXPECT_THAT(lines("track "), IsEmpty()) << "nothing is delivered between ticks";
    EXPECT_EQ(target().status(), TrackingStatus::NoPose);
    tick();
    EXPECT_THAT(lines("track "), ElementsAre("track Objetivo 0 3"));
    EXPECT_THAT(journal(), ElementsAre("awake p", "status a 0 3", "status b 0 3", "start p"));
}

TEST_F(TrackingTest, EveryChangeOfATickReachesEveryListenerInOrderWithItsPreviousStatus) {
    build();
    tick();
    journal().clear();
    // Each report is compared with the status left by the one before it, so the four give 0 to 2,
    // nothing, 2 to 0 and 0 to 4. Keeping only the last report of a tick would lose the first two
    // changes.
    report(TrackingStatus::Detected);
    report(TrackingStatus::Detected); // no change
    report(TrackingStatus::NoPose);
    report(TrackingStatus::ExtendedTracked);
    tick();
    EXPECT_THAT(lines("track "),
                ElementsAre("track Objetivo 0 2", "track Objetivo 2 0", "track Objetivo 0 4"));
    // A change reaches both listeners before the next change is handled, in the order in which
    // they registered.
    EXPECT_THAT(statuses(), ElementsAre("status a 0 2", "status b 0 2", "status a 2 0",
                                        "status b 2 0", "status a 0 4", "status b 0 4"));
    EXPECT_EQ(target().status(), TrackingStatus::ExtendedTracked);
}

TEST_F(TrackingTest, ADestroyedListenerIsSkippedAndTheOthersStillHear) {
    build();
    tick();
    Component* a = engine().activeScene().find("A")->getComponent<StatusJournal>();
    // Destroys the component alone; object A stays in the scene.
    engine().activeScene().destroy(*a);
    tick(); // the destroy takes effect at the end of this tick
    journal().clear();
    report(TrackingStatus::Tracked);
    tick();
    EXPECT_THAT(statuses(), ElementsAre("status b 0 3"));
    // The count has dropped although nobody called unregisterListener.
    EXPECT_EQ(target().listenerCount(), 1u);
}

TEST_F(TrackingTest, AnUnregisteredListenerHearsNothingMore) {
    build();
    tick();
    // Unlike a destroyed listener, B still exists and could hear; only its registration is gone.
    target().unregisterListener(*engine().activeScene().find("B")->getComponent<StatusJournal>());
    journal().clear();
    report(TrackingStatus::Limited);
    tick();
    EXPECT_THAT(statuses(), ElementsAre("status a 0 1"));
}

TEST_F(TrackingTest, AListenerRegisteredTwiceHearsEachChangeOnce) {
    build();
    tick();
    auto* a = engine().activeScene().find("A")->getComponent<StatusJournal>();
    // Registering again repeats the greeting but adds no second entry, or A would appear twice in
    // the last check.
    target().registerListener(*a);
    EXPECT_THAT(statuses(), ElementsAre("status a 0 0", "status b 0 0", "status a 0 0"))
        << "the second registration reports the current status again";
    journal().clear();
    report(TrackingStatus::Tracked);
    tick();
    EXPECT_THAT(statuses(), ElementsAre("status a 0 3", "status b 0 3"));
}

TEST_F(TrackingTest, AFailingListenerIsLoggedByNameAndTheNextOneStillHears) {
    build(R"({"label": "a", "target": "objetivo", "failing": true})");
    tick();
    report(TrackingStatus::Detected);
    tick();
    EXPECT_THAT(statuses(),
                ElementsAre("status a 0 0", "status b 0 0", "status a 0 2", "status b 0 2"));
    // The same line twice: once for the status given at registration and once for the change to
    // Detected. The first failure doesn't cost the listener its registration.
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error StatusJournal.onTrackingStatusChanged: the listener broke",
                            "log error StatusJournal.onTrackingStatusChanged: the listener broke"));
}

TEST_F(TrackingTest, WhatWasReportedForTheTargetsOfAReplacedSceneIsDropped) {
    build();
    tick();
    // Still queued when the scene is replaced. Delivering it later would reach a target that went
    // with the old scene, so the queue must be empty after the tick.
    report(TrackingStatus::Tracked);
    engine().scenes().loadScene("Otra");
    tick(); // the scene switch comes before the input step
    EXPECT_EQ(engine().scenes().activeSceneName(), "Otra");
    EXPECT_EQ(engine().service<Tracking>().pending(), 0u);
    EXPECT_THAT(lines("track "), IsEmpty());
}

// Found is DETECTED or TRACKED only; limited and extended tracking place no content.
TEST_F(TrackingTest, ATargetCountsAsFoundWhileDetectedOrTracked) {
    build();
    tick();
    // The expected answers alternate between false and true, so an answer left over from the
    // previous step would be caught each time.
    const std::pair<TrackingStatus, bool> cases[] = {
        {TrackingStatus::Limited, false},         {TrackingStatus::Detected, true},
        {TrackingStatus::ExtendedTracked, false}, {TrackingStatus::Tracked, true},
        {TrackingStatus::NoPose, false},
    };
    EXPECT_FALSE(target().found()) << "before any report";
    for (const auto& [status, found] : cases) {
        report(status);
        tick();
        EXPECT_EQ(target().found(), found) << "status " << static_cast<int>(status);
    }
}

TEST_F(TrackingTest, AnObjectIsContentOfTheNearestTargetOnItOrAboveIt) {
    build();
    Scene& scene = engine().activeScene();
    SceneObject& objetivo = *scene.find("Objetivo");
    // The tree is Objetivo, under it Corazon, and under that Vena and Ficha; Ficha gets a target
    // of its own and holds Dentro.
    SceneObject& corazon = scene.createObject("Corazon", &objetivo);
    SceneObject& vena = scene.createObject("Vena", &corazon);
    SceneObject& ficha = scene.createObject("Ficha", &corazon);
    // addComponent is told the type at run time, so its result must be cast. The static_cast holds
    // because the type passed in is ImageTarget itself.
    auto& inner =
        static_cast<ImageTarget&>(scene.addComponent(ficha, engine().types().of<ImageTarget>()));
    SceneObject& dentro = scene.createObject("Dentro", &ficha);
    // The search begins at the object itself and climbs, so Dentro meets the target on Ficha
    // before the one on Objetivo.
    EXPECT_EQ(targetOf(objetivo), &target()) << "the target's own object";
    EXPECT_EQ(targetOf(vena), &target()) << "two levels down";
    EXPECT_EQ(targetOf(dentro), &inner) << "the nearer of two targets";
    EXPECT_EQ(targetOf(*scene.find("A")), nullptr) << "an object under no target";
}

} // namespace
} // namespace aula::test
