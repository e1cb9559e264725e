// The app's back-key rule: which scenes quit and which go back to the cover, acted on in the frame
// of the press, and a background load under way left to finish.
#include "app/back_key.h"
#include "platform/services/application.h"
#include "platform/services/keys.h"
#include "support/probe.h"

#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

TEST(BackKeyOutcome, TheCoverAndTheIntroQuitEveryOtherSceneGoesToTheCover) {
    struct Case {
        const char* scene;
        BackKeyOutcome outcome;
    };
    const Case cases[] = {
        {"Portada", BackKeyOutcome::Quit},
        {"Intro", BackKeyOutcome::Quit},
        {"LoadingScene", BackKeyOutcome::LoadCover},
        {"Acerca", BackKeyOutcome::LoadCover},
        {"Actividad01a", BackKeyOutcome::LoadCover},
        {"Actividad02b", BackKeyOutcome::LoadCover},
        {"Registro", BackKeyOutcome::LoadCover},
        // Scene names are exact: no case folding, no trimming.
        {"portada", BackKeyOutcome::LoadCover},
        {"Portada ", BackKeyOutcome::LoadCover},
        {"", BackKeyOutcome::LoadCover},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backKeyOutcome(c.scene), c.outcome) << '"' << c.scene << '"';
}

class BackKeyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Intro", "Portada", "Actividad02b", "LoadingScene"});
        for (const char* scene : {"Intro", "Portada", "Actividad02b", "LoadingScene"})
            assets_.write(std::string("scenes/") + scene + ".json", R"({"objects": []})");
    }
    // Transcript lines of scene loads and quits.
    std::vector<std::string> outcomes() {
        std::vector<std::string> out;
        for (const auto& l : engine().transcript().lines())
            if (l.body.starts_with("scene load") || l.body.starts_with("app quit"))
                out.push_back(l.body);
        return out;
    }
};

TEST_F(BackKeyTest, ThePressIsAnsweredInItsFrameAndALoadIsMadeAtTheNext) {
    struct Case {
        const char* scene;
        bool quits;
    };
    const Case cases[] = {
        {"Intro", true}, {"Portada", true}, {"Actividad02b", false}, {"LoadingScene", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        start();
        open(c.scene);
        tick();
        engine().service<Keys>().press(Key::Back);
        tick();
        EXPECT_EQ(engine().service<Application>().quitRequested(), c.quits);
        tick();
        if (c.quits)
            EXPECT_THAT(outcomes(), ElementsAre(std::string("scene load ") + c.scene, "app quit"));
        else
            EXPECT_THAT(outcomes(),
                        ElementsAre(std::string("scene load ") + c.scene, "scene load Portada"));
        EXPECT_EQ(engine().scenes().activeSceneName(), c.quits ? c.scene : "Portada");
    }
}

TEST_F(BackKeyTest, NothingHappensWithoutThePress) {
    start();
    open("Actividad02b");
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_THAT(outcomes(), ElementsAre("scene load Actividad02b"));
    EXPECT_FALSE(engine().service<Application>().quitRequested());
}

TEST_F(BackKeyTest, ABackgroundLoadUnderWayIsLeftToFinish) {
    start(AsyncPolicy::WhenReady);
    open("LoadingScene");
    // The background read of the activity waits until the test lets it go, so the press surely
    // comes while it is under way.
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    const SceneReader& reader = engine().reader();
    engine().scenes().setSource([&reader, gate](const std::filesystem::path& file) {
        if (file.stem() == "Actividad02b")
            gate.wait();
        return reader.read(file, FileKind::Scene);
    });
    auto request = engine().scenes().loadSceneAsync("Actividad02b");
    engine().service<Keys>().press(Key::Back);
    tick();
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "LoadingScene");
    go.set_value();
    // The worker finishes in its own time: the frames go on until the switch is made.
    for (int i = 0; i < 5000 && !request->isDone(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tick();
    }
    ASSERT_TRUE(request->isDone()) << "the background load did not finish within 5 s";
    tick();
    EXPECT_THAT(outcomes(), ElementsAre("scene load LoadingScene", "scene load Actividad02b"));
    EXPECT_FALSE(engine().service<Application>().quitRequested());

    // Once there, the back key works again.
    engine().service<Keys>().press(Key::Back);
    tick();
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Portada");
}

} // namespace
} // namespace aula::test
