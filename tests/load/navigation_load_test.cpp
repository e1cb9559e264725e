// A learner hammering one navigation button: 100 presses within one second of game time on each
// button of the cover and of an activity, over the app's own scenes. Every press must be one click
// while its button is there and nothing once its scene has gone, the scene the button leads to
// must open once, and the app must end where that one press would have taken it.
#include "app/runtime.h"
#include "backends/headless/headless_host.h"
#include "platform/scene/scene.h"
#include "platform/services/application.h"
#include "platform/services/keys.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace aula::test {
namespace {

constexpr int kPresses = 100;
// 100 frames of 0.01 s: one press and release a frame, all within one second.
constexpr double kFrame = 0.01;

struct PressCase {
    const char* scene;   // where the presses start
    const char* button;  // the object pressed at its centre; null for `pixel`
    Vec2 pixel;          // an immediate-mode GUI button has no object to aim at
    const char* clicked; // the `ui click` name a press writes; null when it writes none
    const char* ends;    // the scene the app is in once everything has played out
};

void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.scene << " " << (c.button ? c.button : "pixel");
}

class NavigationLoadTest : public ::testing::TestWithParam<PressCase> {
protected:
    void SetUp() override {
        RuntimeOptions o;
        o.assetRoot = std::filesystem::path(AULA_SOURCE_DIR) / "assets";
        o.echoLog = false;
        runtime_ = std::make_unique<Runtime>(o);
        ASSERT_TRUE(runtime_->loadBuild().ok());
        engine().transcript().setRecording(true);
        host_ = std::make_unique<HeadlessHost>(engine());
        host_->setFrameTime(kFrame);
    }
    Engine& engine() { return *runtime_->engine; }
    std::size_t count(const std::string& body) {
        std::size_t n = 0;
        for (const auto& l : engine().transcript().lines())
            n += l.body == body ? 1 : 0;
        return n;
    }
    std::vector<std::string> linesStarting(const std::string& start) {
        std::vector<std::string> out;
        for (const auto& l : engine().transcript().lines())
            if (l.body.rfind(start, 0) == 0)
                out.push_back(l.body);
        return out;
    }
    void open(const std::string& scene) {
        engine().scenes().loadScene(scene);
        ASSERT_TRUE(engine().switchSceneNow());
        host_->frames(1);
    }

    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<HeadlessHost> host_;
};

TEST_P(NavigationLoadTest, AHundredPressesInOneSecondAreOneTrip) {
    const PressCase& c = GetParam();
    open(c.scene);
    Vec2 at = c.pixel;
    if (c.button) {
        SceneObject* button = engine().activeScene().find(c.button);
        ASSERT_NE(button, nullptr) << c.button << " is not on " << c.scene;
        at = UiEventSystem::screenCenter(engine(), *button->getComponent<RectTransform>());
    }
    const std::size_t before = engine().transcript().lines().size();

    // A press is handled by the scene active at its frame's input step, which is the scene when
    // the frame ends: a load asked for in a frame takes effect at the start of the next one.
    const double startedAt = engine().time().time;
    int whileThere = 0;
    for (int i = 0; i < kPresses; ++i) {
        engine().ui().queue({PointerPhase::Down, at});
        engine().ui().queue({PointerPhase::Up, at});
        host_->frames(1);
        if (engine().scenes().activeSceneName() == c.scene)
            ++whileThere;
    }
    EXPECT_LE(engine().time().time - startedAt, 1.0 + 1e-6) << "the presses took over a second";
    // Whatever the trip's own waits are (a click sound, the loading scene), they play out here.
    host_->seconds(3.0);

    std::vector<std::string> loads;
    std::size_t errors = 0;
    const auto& all = engine().transcript().lines();
    for (std::size_t i = before; i < all.size(); ++i) {
        if (all[i].body.rfind("scene load ", 0) == 0)
            loads.push_back(all[i].body.substr(11));
        errors += all[i].body.rfind("log error", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(whileThere, 0);
    if (c.clicked) {
        EXPECT_EQ(count(std::string("ui click ") + c.clicked), static_cast<std::size_t>(whileThere))
            << "every press made while the button was there is one click, and none after";
    }
    EXPECT_EQ(errors, 0u) << ::testing::PrintToString(linesStarting("log error"));
    EXPECT_EQ(engine().scenes().activeSceneName(), c.ends);
    // The trip is made once: the scene it leads to opens once, however often it was asked for
    // (through the loading scene, that scene opens once too).
    ASSERT_FALSE(loads.empty()) << "no scene opened";
    EXPECT_EQ(loads.back(), c.ends);
    for (const std::string& scene : loads)
        EXPECT_EQ(std::count(loads.begin(), loads.end(), scene), 1)
            << scene << " opened more than once: " << ::testing::PrintToString(loads);
}

// The back key: the first press leaves the activity for the cover, and on the cover the next one
// quits, as the app's one back-key rule says; the other presses change nothing more.
TEST_F(NavigationLoadTest, AHundredBackPressesInOneSecondLeaveForTheCoverThenQuit) {
    open("Actividad01b");
    const std::size_t before = engine().transcript().lines().size();
    for (int i = 0; i < kPresses; ++i) {
        engine().service<Keys>().press(Key::Back);
        host_->frames(1);
    }
    host_->seconds(1.0);
    std::vector<std::string> seen;
    const auto& all = engine().transcript().lines();
    for (std::size_t i = before; i < all.size(); ++i)
        if (all[i].body == "key back" || all[i].body.rfind("scene load", 0) == 0 ||
            all[i].body.rfind("app quit", 0) == 0 || all[i].body.rfind("log error", 0) == 0)
            seen.push_back(all[i].body);
    ASSERT_THAT(seen, ::testing::Contains("scene load Portada"));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "key back"), kPresses)
        << "every press is the key of its frame";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "scene load Portada"), 1);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& l) { return l.rfind("log error", 0) == 0; }),
              0);
    EXPECT_TRUE(engine().service<Application>().quitRequested());
    EXPECT_EQ(engine().scenes().activeSceneName(), "Portada");
}

INSTANTIATE_TEST_SUITE_P(
    Launchers, NavigationLoadTest,
    ::testing::Values(
        PressCase{"Portada", "BotonActividad1", {}, "BotonActividad1", "Actividad01a"},
        PressCase{"Portada", "BotonActividad2", {}, "BotonActividad2", "Actividad02a"},
        PressCase{"Portada", "BotonActividad3", {}, "BotonActividad3", "Actividad03a"},
        PressCase{"Portada", "BotonActividad4", {}, "BotonActividad4", "Actividad04a"},
        PressCase{"Portada", "BotonModelos", {}, "BotonModelos", "Modelos"},
        PressCase{"Portada", "BotonDecorado", {}, "BotonDecorado", "Decorado"},
        PressCase{"Portada", "BotonRegistro", {}, "BotonRegistro", "Registro"},
        PressCase{"Portada", "BotonAcerca", {}, "BotonAcerca", "Acerca"},
        PressCase{"Actividad01b", "PestanaRio", {}, "PestanaRio", "Actividad01c"},
        PressCase{"Actividad01b", "PestanaCultivos", {}, "PestanaCultivos", "Actividad01d"},
        // The home button drawn in the top-right corner of every activity.
        PressCase{"Actividad01b", nullptr, {720.0f, 50.0f}, nullptr, "Portada"},
        PressCase{"Actividad02a", nullptr, {720.0f, 50.0f}, nullptr, "Portada"}));

} // namespace
} // namespace aula::test
