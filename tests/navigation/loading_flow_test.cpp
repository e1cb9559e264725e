// The loading-scene flow: SceneController's history, LoadRequestedScene in the loading scene and
// the LoadingSceneDemo buttons.
#include "navigation/loading_flow.h"
#include "navigation/navigation_fixture.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

// The text is a whole transcript line, with the kind "log error" in front of the message, because
// the tests compare it with lines exactly as lines() returns them.
const char* const kNoPrevious = "log error There is currently no any previous scene yet";

// Drives the flow by button calls and frame ticks, then reads the outcome from the transcript and
// from the static fields of SceneController and Constants. Those statics outlive a scene and a
// test, so the base class puts them back around each test.
class LoadingFlowTest : public NavigationTest {
protected:
    // The base setup comes first because it writes the clips the scenes name and resets the static
    // state. "Viaje" leaves requiredCustomDelay unset and so shows the default, a 1.5 s wait,
    // while "Rapido" turns it off and has the longer clip, 0.25 s against 0.15 s.
    void SetUp() override {
        NavigationTest::SetUp();
        assets_.build({"Portada", "LoadingScene", "Acerca", "Otra"});
        // Portada: a trip button with the click and a back button; Acerca: back and a trip
        // button with the custom delay off; Otra: only back.
        assets_.write("scenes/Portada.json", R"({"objects": [
            {"id": "sonido", "name": "Sonido", "components": [{"type": "AudioSource"}]},
            {"id": "viaje", "name": "Viaje", "components": [{"type": "LoadingSceneDemo",
                "fields": {"fuente": "sonido", "miAudio": "audio/corto.wav"}}]},
            {"id": "atras", "name": "Atras", "components": [{"type": "LoadingSceneDemo"}]}
        ]})");
        assets_.write("scenes/LoadingScene.json", R"({"objects": [
            {"id": "cargador", "name": "Cargador", "components": [{"type": "LoadRequestedScene"}]}
        ]})");
        assets_.write("scenes/Acerca.json", R"({"objects": [
            {"id": "sonido", "name": "Sonido", "components": [{"type": "AudioSource"}]},
            {"id": "atras", "name": "Atras", "components": [{"type": "LoadingSceneDemo"}]},
            {"id": "rapido", "name": "Rapido", "components": [{"type": "LoadingSceneDemo",
                "fields": {"requiredCustomDelay": false, "fuente": "sonido",
                           "miAudio": "audio/largo.wav"}}]}
        ]})");
        assets_.write("scenes/Otra.json", R"({"objects": [
            {"id": "atras", "name": "Atras", "components": [{"type": "LoadingSceneDemo"}]}
        ]})");
        start();
    }
    // The extra frame lets the scene's components start before a test presses anything. Tests that
    // must watch the start itself call open() and tick separately.
    void openStarted(const std::string& name) {
        open(name);
        tick();
    }
    void trip(const std::string& button, const std::string& target) {
        call(button, "LoadingSceneDemo", "cargar", Value(target));
    }
    // Works in Portada, Acerca and Otra, which each have an "Atras" object. In LoadingScene the
    // lookup would fail the test.
    void back() { call("Atras", "LoadingSceneDemo", "LoadPreviousScene"); }
    // Checks the active scene apart from the requested one, since they differ while a trip is
    // under way. The wait is compared exactly, which holds because the values used (0, 0.75 and
    // 1.5) have exact binary forms.
    void expectState(const char* active, const char* requested, const char* previous, float wait) {
        EXPECT_EQ(scene(), active);
        EXPECT_EQ(SceneController::scene, requested);
        EXPECT_EQ(SceneController::previousScene, previous);
        EXPECT_EQ(Constants::LOADING_SCENE_WAIT_TIME, wait);
    }
};

// ---------------------------------------------------------------------------------------------
// A trip there and back, step by step

struct TripStep {
    const char* what;
    std::function<void()> act;
    const char* scene;
    const char* requested;
    const char* previous;
    float wait;
    // Cumulative, as the transcript keeps growing through the test. A finished trip adds two: one
    // start for the loading scene and one for the target, so three trips end at 6.
    std::size_t asyncStarts; // "scene async-start" lines so far
};

using TripTest = LoadingFlowTest;

// LoadLevel records the active scene as the previous one, and that makes back toggle: leaving
// Acerca for Portada stores Acerca, so the next back goes there. The first trip waits 0.15 s for
// the click and 1.5 s in the loading scene; the trips back set the wait to 0 and need neither.
TEST_F(TripTest, ThereThroughTheLoadingSceneAndBackTogglingBetweenTheLastTwoScenes) {
    // The steps run in order on one engine and each builds on the state the one before left, so a
    // step can't be moved or dropped without changing the expectations after it.
    const std::vector<TripStep> steps = {
        {"press on Portada: the click plays, the routine waits",
         [this] { trip("Viaje", "Acerca"); }, "Portada", "", "", 1.5f, 0},
        {"a millisecond before the click's end", [this] { tick(0.149); }, "Portada", "", "", 1.5f,
         0},
        {"the click has played out: LoadLevel", [this] { tick(0.001); }, "Portada", "Acerca",
         "Portada", 1.5f, 1},
        {"the loading scene replaces Portada and schedules its call", [this] { tick(0.01); },
         "LoadingScene", "Acerca", "Portada", 1.5f, 1},
        {"a millisecond before the loading scene's wait ends", [this] { tick(1.499); },
         "LoadingScene", "Acerca", "Portada", 1.5f, 1},
        {"the wait is over: the controller starts loading Acerca", [this] { tick(0.001); },
         "LoadingScene", "Acerca", "Portada", 1.5f, 2},
        {"Acerca replaces the loading scene", [this] { tick(0.01); }, "Acerca", "Acerca", "Portada",
         1.5f, 2},
        {"back on Acerca: LoadLevel with Portada and 0, no click", [this] { back(); }, "Acerca",
         "Portada", "Acerca", 0.0f, 3},
        {"the loading scene starts the load of Portada in the tick it starts",
         [this] { tick(0.01); }, "LoadingScene", "Portada", "Acerca", 0.0f, 4},
        {"Portada is back", [this] { tick(0.01); }, "Portada", "Portada", "Acerca", 0.0f, 4},
        {"back again on Portada returns to Acerca", [this] { back(); }, "Portada", "Acerca",
         "Portada", 0.0f, 5},
        {"through the loading scene", [this] { tick(0.01); }, "LoadingScene", "Acerca", "Portada",
         0.0f, 6},
        {"Acerca again", [this] { tick(0.01); }, "Acerca", "Acerca", "Portada", 0.0f, 6},
    };
    openStarted("Portada");
    for (const TripStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        expectState(step.scene, step.requested, step.previous, step.wait);
        EXPECT_EQ(count("scene async-start"), step.asyncStarts);
    }
    // The counts in the steps don't say which scene was started; this checks the names and their
    // order.
    EXPECT_THAT(lines("scene async-start"),
                ElementsAre("scene async-start LoadingScene", "scene async-start Acerca",
                            "scene async-start LoadingScene", "scene async-start Portada",
                            "scene async-start LoadingScene", "scene async-start Acerca"));
    EXPECT_THAT(lines("log info"), ElementsAre("log info Previous Scene name was : Portada"))
        << "only the button's trip logs; back does not";
    EXPECT_EQ(count("audio play"), 1u) << "back plays no click";
    EXPECT_TRUE(lines("log error").empty());
}

// ---------------------------------------------------------------------------------------------
// SceneController

class NoPreviousTest : public LoadingFlowTest, public ::testing::WithParamInterface<const char*> {};

// The request and the wait are set to values other than the process-start ones ("" and 1.5), so a
// reset to the defaults would show up as well as a new trip.
TEST_P(NoPreviousTest, BackWithoutAPreviousSceneLogsAnErrorAndChangesNothing) {
    openStarted("Portada");
    SceneController::previousScene = GetParam();
    SceneController::scene = "Otra";
    Constants::LOADING_SCENE_WAIT_TIME = 0.75f;
    back();
    EXPECT_THAT(lines("log"), ElementsAre(kNoPrevious));
    // Gives a load or routine started by mistake the time to show itself before the state is
    // checked.
    tick(1.0);
    tick();
    EXPECT_EQ(count("scene async-start"), 0u);
    expectState("Portada", "Otra", GetParam(), 0.75f);
}

INSTANTIATE_TEST_SUITE_P(Blank, NoPreviousTest, ::testing::Values("", " ", "   ", " \t\r\n"));

TEST_F(LoadingFlowTest, BackBeforeAnyTripFindsTheProcessStartState) {
    openStarted("Portada");
    expectState("Portada", "", "", 1.5f);
    back();
    EXPECT_THAT(lines("log error"), ElementsAre(kNoPrevious));
}

// The blank test doesn't trim the stored name: " Acerca" is requested with its space, matches no
// scene in the build and leaves the loading scene active. One tick is enough because back sets the
// wait to 0.
TEST_F(LoadingFlowTest, ThePreviousSceneIsHandedOnUntrimmed) {
    openStarted("Portada");
    SceneController::previousScene = " Acerca";
    back();
    EXPECT_EQ(SceneController::scene, " Acerca") << "only a blank name counts as none";
    tick(); // the loading scene
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error SceneManager.loadSceneAsync: no scene named \" Acerca\" in "
                            "the build; the current scene stays"));
}

// After the direct load the active scene is Otra while the request still reads Acerca. Back then
// takes the stored Portada as its target and records Otra, the scene really active, as the
// previous one.
TEST_F(LoadingFlowTest, ADirectLoadLeavesTheHistoryAsTheLastTripSetIt) {
    openStarted("Portada");
    SceneController::LoadLevel(engine(), "Acerca", 0.0f);
    tick();
    tick();
    ASSERT_EQ(scene(), "Acerca");
    engine().scenes().loadScene("Otra");
    tick();
    ASSERT_EQ(scene(), "Otra");
    expectState("Otra", "Acerca", "Portada", 0.0f);
    back();
    tick();
    tick();
    EXPECT_EQ(scene(), "Portada") << "back returns to the scene the last trip left";
    EXPECT_EQ(SceneController::previousScene, "Otra");
}

// ---------------------------------------------------------------------------------------------
// LoadRequestedScene

class LoadingWaitTest : public LoadingFlowTest, public ::testing::WithParamInterface<float> {};

TEST_P(LoadingWaitTest, TheLoadingSceneWaitsTheWaitTimeReadAsItStarts) {
    const float wait = GetParam();
    SceneController::scene = "Otra";
    Constants::LOADING_SCENE_WAIT_TIME = wait;
    open("LoadingScene");
    tick(0.0);                                 // starts: the call is scheduled now
    Constants::LOADING_SCENE_WAIT_TIME = 9.0f; // read at start only
    if (wait > 0.0f) {
        EXPECT_EQ(count("scene async-start Otra"), 0u);
        // With a wait of 1.5 this stops at 1.499 s, where nothing may have started, and the next
        // millisecond must start the load. A wait of 0 skips this block, as the call has already
        // run in the starting frame.
        tick(wait - 0.001);
        EXPECT_EQ(count("scene async-start Otra"), 0u);
        tick(0.001);
    }
    EXPECT_EQ(count("scene async-start Otra"), 1u);
    ASSERT_NE(component<LoadRequestedScene>("Cargador")->controller(), nullptr)
        << "the controller is kept";
    tick();
    EXPECT_EQ(scene(), "Otra");
}

INSTANTIATE_TEST_SUITE_P(Waits, LoadingWaitTest, ::testing::Values(1.5f, 0.5f, 0.0f));

// Opening the scene directly bypasses LoadLevel, so the process-start values apply: an empty
// request and a wait of 1.5 s. The failed load leaves the loading scene in place.
TEST_F(LoadingFlowTest, TheLoadingSceneOpenedWithNoRequestAsksForAnEmptyName) {
    open("LoadingScene");
    tick(0.0);
    tick(1.5);
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error SceneManager.loadSceneAsync: no scene named \"\" in the "
                            "build; the current scene stays"));
    tick();
    EXPECT_EQ(scene(), "LoadingScene");
}

// ---------------------------------------------------------------------------------------------
// LoadingSceneDemo

TEST_F(LoadingFlowTest, WithoutTheCustomDelayTheLoadingSceneLoadsTheTargetAtOnce) {
    openStarted("Portada");
    // This trip leaves the shared wait at 1.5, so the 0 seen after the press on "Rapido" must come
    // from that press. The three ticks bring in the loading scene, run out its wait and bring in
    // Acerca.
    SceneController::LoadLevel(engine(), "Acerca", 1.5f);
    tick();
    tick(1.5);
    tick();
    ASSERT_EQ(scene(), "Acerca");
    trip("Rapido", "Otra");
    tick(0.25); // the clip of "Rapido"
    expectState("Acerca", "Otra", "Acerca", 0.0f);
    EXPECT_EQ(count("scene async-start Otra"), 0u);
    // A frame of zero length still replaces the scene but lets no time pass, so the load of Otra
    // seen after it can't be the result of a wait.
    tick(0.0);
    EXPECT_EQ(scene(), "LoadingScene");
    EXPECT_EQ(count("scene async-start Otra"), 1u) << "in the tick the loading scene started";
    tick(0.0);
    EXPECT_EQ(scene(), "Otra");
}

// The field changes while the click still plays. Reading it when the click ends would give a wait
// of 0, so 1.5 shows that the press had already fixed the value.
TEST_F(LoadingFlowTest, TheCustomDelayIsReadAtPressTime) {
    openStarted("Portada");
    trip("Viaje", "Acerca");
    component<LoadingSceneDemo>("Viaje")->requiredCustomDelay = false;
    tick(0.15);
    EXPECT_EQ(Constants::LOADING_SCENE_WAIT_TIME, 1.5f);
}

// The presses come at 0 and 0.05 s and their clicks end at 0.15 and 0.20 s. The frame that reaches
// 0.20 s finishes both routines while Portada is still active, so both log Portada and both start
// the loading scene.
TEST_F(LoadingFlowTest, TwoPressesWithinTheClickLengthRequestTwoTrips) {
    openStarted("Portada");
    trip("Viaje", "Acerca");
    tick(0.05);
    trip("Viaje", "Acerca");
    EXPECT_EQ(count("audio play"), 2u);
    EXPECT_EQ(engine().scheduler().liveRoutines(), 2u);
    tick(0.15); // both clicks have played out within this frame
    EXPECT_THAT(lines("log info"), ElementsAre("log info Previous Scene name was : Portada",
                                               "log info Previous Scene name was : Portada"));
    EXPECT_EQ(count("scene async-start LoadingScene"), 2u);
    tick();
    tick();
    EXPECT_EQ(count("scene load LoadingScene"), 2u) << "the loading scene comes twice";
    tick(1.5);
    tick();
    EXPECT_EQ(scene(), "Acerca");
    EXPECT_EQ(count("scene load Acerca"), 1u)
        << "the first loading scene's call went with it; the second one loads the target";
}

// The routine belongs to an object of Portada and goes with that scene before its 0.15 s are up.
// LoadLevel is never reached, so the request, the previous scene and the wait keep their
// process-start values.
TEST_F(LoadingFlowTest, ARoutineStillWaitingWhenItsSceneGoesIsDropped) {
    openStarted("Portada");
    trip("Viaje", "Acerca");
    engine().scenes().loadScene("Otra");
    tick();
    EXPECT_EQ(engine().scheduler().liveRoutines(), 0u);
    tick(1.0);
    EXPECT_EQ(count("scene async-start"), 0u);
    expectState("Otra", "", "", 1.5f);
}

// A whole second passes without effect because the routine has not been handed to startRoutine.
// The 0.0f argument is not the loading scene's wait, which is still 1.5 at the end.
TEST_F(LoadingFlowTest, LoadSceneMakesTheRoutineWithoutRunningIt) {
    openStarted("Portada");
    auto* demo = component<LoadingSceneDemo>("Atras");
    Routine r = demo->LoadScene("Acerca", 0.0f);
    tick(1.0);
    EXPECT_EQ(count("scene async-start"), 0u);
    demo->startRoutine(std::move(r));
    tick(0.0);
    EXPECT_EQ(count("scene async-start LoadingScene"), 1u);
    EXPECT_EQ(Constants::LOADING_SCENE_WAIT_TIME, 1.5f);
}

} // namespace
} // namespace aula::test
