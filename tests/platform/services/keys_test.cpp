// The keys service: a press belongs to the next tick alone, is seen by components' handlers in
// that tick, counts once however often it came, and is dropped when a full-screen video holds that
// tick.
#include "platform/scene/scene.h"
#include "platform/services/keys.h"
#include "platform/services/video.h"
#include "support/model_assets.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

// Notes, in its frame handler, whether the back key was pressed in this frame.
class BackWatcher : public Component {
public:
    static constexpr std::string_view kTypeName = "BackWatcher";
    static void describe(TypeBuilder<BackWatcher>&) {}
    void update() override {
        journal().push_back(engine().service<Keys>().pressedThisFrame(Key::Back) ? "back" : "-");
    }
};

void registerKeyTestTypes(TypeRegistry& types) {
    registerTestTypes(types);
    types.add<BackWatcher>();
}

class KeysTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json", R"({"objects": []})");
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        runtime_ = std::make_unique<Runtime>(o, &registerKeyTestTypes);
        engine().transcript().setRecording(true);
        ASSERT_TRUE(runtime_->loadBuild().ok());
        open("Sala");
        Scene& scene = engine().activeScene();
        scene.addComponent(scene.createObject("vigia"), engine().types().of<BackWatcher>());
        tick();
        journal().clear();
    }
    Keys& keys() { return engine().service<Keys>(); }
    std::vector<std::string> keyLines() {
        std::vector<std::string> out;
        for (const auto& l : engine().transcript().lines())
            if (l.body.starts_with("key "))
                out.push_back(Transcript::format(l));
        return out;
    }
};

TEST_F(KeysTest, APressIsTheNextTicksAloneAndItsHandlersSeeIt) {
    keys().press(Key::Back);
    EXPECT_FALSE(keys().pressedThisFrame(Key::Back)) << "not before its tick";
    tick();
    EXPECT_TRUE(keys().pressedThisFrame(Key::Back)) << "from its tick's input step on";
    tick();
    EXPECT_FALSE(keys().pressedThisFrame(Key::Back)) << "and not in the tick after";
    EXPECT_THAT(journal(), ElementsAre("back", "-"));
    // The line carries the frame the press belonged to: the set-up's one tick, then this one.
    ASSERT_EQ(keyLines().size(), 1u);
    EXPECT_THAT(keyLines()[0], ::testing::StartsWith("[2 "));
    EXPECT_THAT(keyLines()[0], ::testing::EndsWith("] key back"));
}

TEST_F(KeysTest, PressesBeforeOneTickCountOnce) {
    keys().press(Key::Back);
    keys().press(Key::Back);
    keys().press(Key::Back);
    tick();
    tick();
    EXPECT_THAT(journal(), ElementsAre("back", "-"));
    EXPECT_EQ(keyLines().size(), 1u);
}

TEST_F(KeysTest, TheBackKeyDuringAVideoClosesItAndNeverReachesTheApp) {
    writeVideo(assets_, "video/corto.mp4", 5); // half a second
    engine().service<VideoPlayer>().playFullScreen("corto.mp4", Color{0, 0, 0, 1},
                                                   VideoControls::Hidden, VideoScaling::AspectFit);
    ASSERT_TRUE(engine().service<VideoPlayer>().playing());
    tick(0.1);
    keys().press(Key::Back);
    tick(0.1);
    EXPECT_FALSE(engine().service<VideoPlayer>().playing()) << "the video took the key";
    EXPECT_THAT(lines("video "),
                ElementsAre(::testing::StartsWith("video play corto.mp4"),
                            "video close corto.mp4 at 0.2", "video end corto.mp4"));
    EXPECT_FALSE(keys().pressedThisFrame(Key::Back));
    tick(0.1);
    EXPECT_FALSE(keys().pressedThisFrame(Key::Back)) << "not kept for after the video either";
    EXPECT_TRUE(keyLines().empty());

    // Once the video is over the key is the app's again.
    keys().press(Key::Back);
    tick(0.1);
    EXPECT_TRUE(keys().pressedThisFrame(Key::Back));
    EXPECT_THAT(journal(), ElementsAre("-", "back")) << "no frame handler ran during the video";
    EXPECT_EQ(keyLines().size(), 1u);
}

TEST(KeyNames, EveryKeyIsNamedAndTheNamesReadBack) {
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const auto key = static_cast<Key>(i);
        EXPECT_EQ(keyNamed(keyName(key)), key) << keyName(key);
    }
    EXPECT_EQ(keyName(Key::Back), "back");
    for (const char* name : {"", "Back", "escape", "back "})
        EXPECT_FALSE(keyNamed(name)) << '"' << name << '"';
}

} // namespace
} // namespace aula::test
