// Immediate and asynchronous scene loads, the build list and the active scene.
#include "support/probe.h"

#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

// Drives scene switches through a build of three scenes, each holding one Probe whose label is the
// scene's name, so a journal entry such as "awake Dos" tells which scene it came from. A test
// starts the engine, opens "Uno", asks for a load and then ticks, because a request takes effect
// only inside a tick. What happened is read from the active scene's name, the journal and the
// transcript lines.
class SceneManagerTest : public EngineTest {
protected:
    // The engine is not started here: each test calls start() itself, so it can first replace a
    // scene file and choose how async loads are completed.
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Uno", "Dos", "Tres"});
        for (const char* name : {"Uno", "Dos", "Tres"})
            assets_.write(
                std::string("scenes/") + name + ".json",
                std::string(
                    R"({"objects": [{"id": "p", "components": [{"type": "Probe", "fields": {"label": ")") +
                    name + R"("}}]}]})");
    }
    // The transcript's load lines in order. A request that was replaced before its switch leaves
    // none, which the test with two immediate loads relies on.
    std::vector<std::string> loads() { return lines("scene load"); }
};

TEST_F(SceneManagerTest, AnImmediateLoadTakesEffectAtTheNextTicksSwitch) {
    start();
    open("Uno");
    engine().scenes().loadScene("Dos");
    // The call has only recorded the request, so the old scene is still the active one until the
    // tick.
    EXPECT_EQ(engine().scenes().activeSceneName(), "Uno");
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Dos");
    // The exact list also pins the order inside the tick: there is no "start Uno", so the switch
    // came before the starts and "Uno" was replaced after waking but before starting.
    EXPECT_THAT(journal(), ElementsAre("awake Uno", "awake Dos", "start Dos"));
}

TEST_F(SceneManagerTest, TwoImmediateLoadsInOneTickLoadTheLastOnceOnly) {
    start();
    open("Uno");
    engine().scenes().loadScene("Dos");
    engine().scenes().loadScene("Tres");
    tick();
    // A second tick would bring out a request left over from the first, as another load line or
    // another active scene.
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Tres");
    EXPECT_THAT(loads(), ElementsAre("scene load Uno", "scene load Tres"));
}

TEST_F(SceneManagerTest, ASceneNotInTheBuildIsRefusedAndTheCurrentSceneStays) {
    start();
    open("Uno");
    // Neither name is in the build list. The quotes in the error lines keep the trailing space and
    // the empty name visible.
    engine().scenes().loadScene("Portada ");
    engine().scenes().loadSceneAsync("");
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Uno");
    EXPECT_THAT(
        lines("log error"),
        ElementsAre(
            "log error SceneManager.loadScene: no scene named \"Portada \" in the build; the "
            "current "
            "scene stays",
            "log error SceneManager.loadSceneAsync: no scene named \"\" in the build; the current "
            "scene stays"));
}

TEST_F(SceneManagerTest, ABrokenSceneFileIsRefusedAndTheCurrentSceneStays) {
    // "Dos" stays in the build list, so its name is accepted and the load fails only when the
    // file's unknown component type is met. The file is replaced before the engine starts.
    assets_.write("scenes/Dos.json",
                  R"({"objects": [{"id": "p", "components": [{"type": "Nope"}]}]})");
    start();
    open("Uno");
    engine().scenes().loadScene("Dos");
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Uno");
    // This has to be an ASSERT, since the next check indexes the first line and would read past
    // the end of an empty list.
    ASSERT_EQ(lines("log error").size(), 1u);
    EXPECT_THAT(lines("log error")[0], ::testing::HasSubstr("Nope"));
}

TEST_F(SceneManagerTest, AnAsyncLoadReplacesTheSceneOnlyWhenReady) {
    start(AsyncPolicy::WhenReady);
    open("Uno");
    // The worker blocks until the test lets it go, so "not ready yet" is certain.
    auto gate = std::make_shared<std::promise<void>>();
    // A shared_future can be copied, unlike a plain future, so the lambda below that captures it
    // by value stays copyable too.
    std::shared_future<void> released = gate->get_future().share();
    const SceneReader& reader = engine().reader();
    // The source is replaced only after "Uno" is open, so the load of "Dos" is the one that meets
    // the gate. Once released it does the real read. The reader is captured by reference and must
    // outlive the load.
    engine().scenes().setSource([released, &reader](const std::filesystem::path& file) {
        released.wait();
        return reader.read(file, FileKind::Scene);
    });
    auto request = engine().scenes().loadSceneAsync("Dos");
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Uno");
    EXPECT_FALSE(request->isDone());
    EXPECT_THAT(journal(), ::testing::Contains("start Uno"))
        << "the old scene runs on while the load waits";

    // The checks above are EXPECTs, which do not return on failure, so the release is reached even
    // when one of them fails and the worker is not left waiting.
    gate->set_value();
    // The worker finishes at a moment the test cannot know, so it polls: up to 1000 rounds of a 1
    // ms sleep and a tick. The tick is needed because the finished load is switched in there, and
    // the bound keeps a load that never ends from hanging the test.
    for (int i = 0; i < 1000 && engine().scenes().activeSceneName() != "Dos"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tick();
    }
    EXPECT_EQ(engine().scenes().activeSceneName(), "Dos");
    EXPECT_TRUE(request->isDone());
    // Being done says only that the request is over; whether the scene was taken is told by
    // refused().
    EXPECT_FALSE(request->refused());
}

TEST_F(SceneManagerTest, HeadlessAsyncLoadsSwitchAtTheNextTick) {
    start(AsyncPolicy::AtNextTick);
    open("Uno");
    auto first = engine().scenes().loadSceneAsync("Dos");
    // Async requests queue, where a later immediate load replaces the earlier one. The first tick
    // therefore completes "Dos" alone and "Tres" waits for the second.
    auto second = engine().scenes().loadSceneAsync("Tres");
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Dos");
    EXPECT_TRUE(first->isDone());
    EXPECT_FALSE(second->isDone());
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Tres")
        << "two requests make two trips, in order";
}

TEST_F(SceneManagerTest, AssetsNotUsedByTheNewSceneAreUnloaded) {
    assets_.png("pics/a.png", 4, 2);
    assets_.write(
        "scenes/Uno.json",
        R"({"objects": [{"id": "p", "components": [{"type": "Probe", "fields": {"picture": "pics/a.png"}}]}]})");
    start();
    open("Uno");
    // This is a copy of the probe's reference, held past the switch on purpose: the probe goes
    // with its scene, and the copy must then read as unset.
    Ref<Texture2D> picture = probe("p")->picture;
    ASSERT_TRUE(picture.isSet());
    EXPECT_EQ(picture->width, 4);
    EXPECT_EQ(picture->height, 2);
    engine().scenes().loadScene("Dos");
    tick();
    EXPECT_FALSE(picture.isSet());
}

// One file that cannot be read, named by many objects, costs only itself: the scene opens through
// a background load, every object is made with that field unset, and one error line names the
// file and the first field that names it.
TEST_F(SceneManagerTest, AnAssetThatCannotBeReadCostsOnlyItself) {
    assets_.png("pics/a.png", 4, 2);
    // The file exists but is empty, so it is found and then fails to decode.
    assets_.write("pics/vacia.png", "");
    std::string objects;
    // Makes objects "v0" to "v38", each text ending in a comma, so that "p" can follow as the last
    // element and close the list as valid JSON.
    for (int i = 0; i < 39; ++i)
        objects +=
            R"({"id": "v)" + std::to_string(i) +
            R"(", "components": [{"type": "Probe", "fields": {"picture": "pics/vacia.png"}}]},)";
    assets_.write(
        "scenes/Dos.json",
        R"({"objects": [)" + objects +
            R"({"id": "p", "components": [{"type": "Probe", "fields": {"picture": "pics/a.png"}}]}]})");
    start(AsyncPolicy::AtNextTick);
    open("Uno");
    auto request = engine().scenes().loadSceneAsync("Dos");
    tick();
    ASSERT_EQ(engine().scenes().activeSceneName(), "Dos");
    EXPECT_TRUE(request->isDone());
    EXPECT_FALSE(request->refused());
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error SceneManager.load: \"Dos\": " +
                            (assets_.root() / "scenes/Dos.json").string() +
                            ":1:82: /objects/0/components/0/fields/picture (object \"v0\", "
                            "component Probe, field picture): asset \"pics/vacia.png\" is not a "
                            "usable Texture2D: not a picture stb_image can read (unknown image "
                            "type); the scene goes on without it (39 fields name it)"));
    // The first and the last of the 39 objects stand for the rest: both exist, with the field
    // unset, while "p" keeps its readable picture.
    EXPECT_FALSE(probe("v0")->picture.isSet());
    EXPECT_FALSE(probe("v38")->picture.isSet());
    ASSERT_TRUE(probe("p")->picture.isSet());
    EXPECT_EQ(probe("p")->picture->width, 4);
}

} // namespace
} // namespace aula::test
