// The virtual camera's strip in the window: drawn thin in the top-left corner over the GUI, within
// the left three fifths of the frame whatever its size, only for a feed with controls in a scene
// that looks for a printed image; a click on a thumbnail or a number key toggles that card, and no
// press on the strip reaches the scene under it.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/gl/camera_controls_strip.h"
#include "platform/scene/scene.h"
#include "support/camera_feed_fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Color kPurple{0.5f, 0.0f, 0.5f, 1.0f};

Color scaled(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, 1.0f};
}

class CameraControlsStripTest : public DesktopTest {
protected:
    // A scene looking for the printed image "ficha", under a purple GUI button over the whole
    // screen that counts its clicks; a virtual camera of three cards, two of them with pictures.
    void SetUp() override {
        DesktopTest::SetUp();
        begin();
    }
    void begin(DesktopOptions options = {}) {
        assets_.build({"Ficha"});
        assets_.write("scenes/Ficha.json", R"({"objects": [
            {"id": "camara", "name": "Main Camera", "components": [{"type": "Camera"}]},
            {"id": "objetivo", "name": "Objetivo", "components": [
                {"type": "ImageTarget", "fields": {"targetName": "ficha"}}]}]})");
        start(options);
        open("Ficha");
        button_ = &script([](Gui& gui, DesktopGuiScript& self) {
            gui.skin().button.background = kPurple;
            if (gui.button(Rect{0, 0, 800, 480}, std::string()))
                ++self.clicks;
        });
        controls_.names = {"uno", "dos", "tres"};
        controls_.thumbnails["uno"] = cameraImage(40, 30, [](int, int) {
            return Color{1, 0, 0, 1};
        });
        controls_.thumbnails["dos"] = cameraImage(30, 40, [](int, int) {
            return Color{0, 1, 0, 1};
        });
        feed_.controlsOf = &controls_;
        engine().service<Tracking>().attachCamera(&feed_);
        frame();
    }
    void click(int x, int y) {
        mouseButton(true, x, y);
        mouseButton(false, x, y);
        frame();
    }
    static void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        SDL_PushEvent(&e);
    }

    FakeControls controls_;
    FakeFeed feed_;
    DesktopGuiScript* button_ = nullptr;
};

// On 800 x 480 the strip is the top 58 rows; the thumbnails are 46 pixels square at x 6, 58 and
// 110, from y 6; the hint's column runs from x 168 to where the strip ends, at most x 480 (three
// fifths of the width).
TEST_F(CameraControlsStripTest, AThinStripAtTheTopLeftShowsEachCardHighlightedWhileInView) {
    const CameraControlsStrip::Layout l = CameraControlsStrip::layout(800, 480, 3);
    EXPECT_EQ(l.strip, (Rect{0, 0, 800, 58}));
    ASSERT_EQ(l.thumbnails.size(), 3u);
    EXPECT_EQ(l.thumbnails[1], (Rect{58, 6, 46, 46}));
    EXPECT_EQ(l.hint, (Rect{168, 0, 306, 58})) << "the hint has the rest of the corner";
    const Rect drawn = host_->renderer().cameraControls().drawn().strip;
    EXPECT_EQ(drawn.x, 0.0f);
    EXPECT_EQ(drawn.y, 0.0f);
    EXPECT_EQ(drawn.height, 58.0f);
    EXPECT_GT(drawn.width, 300.0f) << "the hint's text is drawn";
    EXPECT_LE(drawn.width, 480.0f) << "within the corner";

    Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 29, 61, kPurple)) << "below the strip, the scene as it drew itself";
    EXPECT_TRUE(pixelIs(p, 165, 2, over(kStripBackground, kPurple))) << "the strip's ground";
    EXPECT_TRUE(pixelIs(p, 485, 29, kPurple)) << "past the corner, the scene";
    EXPECT_TRUE(pixelIs(p, 790, 29, kPurple)) << "where the home button goes, the scene";
    EXPECT_TRUE(pixelIs(p, 400, 460, kPurple)) << "along the bottom, the scene";
    EXPECT_TRUE(pixelIs(p, 29, 33, scaled({1, 0, 0, 1}, kStripDimmed.r))) << "card 1, out of view";
    EXPECT_TRUE(pixelIs(p, 81, 33, scaled({0, 1, 0, 1}, kStripDimmed.g))) << "card 2, out of view";
    EXPECT_TRUE(pixelIs(p, 6, 43, kStripOutOfView));

    controls_.shown = {"uno"};
    frame();
    p = shot();
    EXPECT_TRUE(pixelIs(p, 29, 33, {1, 0, 0, 1})) << "card 1, in view";
    EXPECT_TRUE(pixelIs(p, 6, 43, kStripInView)) << "its frame";
    EXPECT_TRUE(pixelIs(p, 81, 33, scaled({0, 1, 0, 1}, kStripDimmed.g)));
    EXPECT_EQ(controls_.thumbnailsAsked, 3) << "each card's thumbnail asked for once";
    EXPECT_EQ(host_->renderer().cameraControls().thumbnailUploads(), 2u)
        << "two cards have pictures; the third shows its name";
    EXPECT_THAT(CameraControlsStrip::hint(3),
                "Cámara virtual: toca una ficha para ponerla delante de la cámara (o pulsa 1–3)");
}

TEST_F(CameraControlsStripTest,
       AClickOnAThumbnailTogglesItsCardAndNothingOnTheStripReachesTheScene) {
    click(29, 29);
    EXPECT_THAT(controls_.toggled, ElementsAre("uno"));
    EXPECT_EQ(button_->clicks, 0) << "the button under the thumbnail is not pressed";
    click(29, 29);
    EXPECT_THAT(controls_.toggled, ElementsAre("uno", "uno"));
    EXPECT_THAT(controls_.shown, IsEmpty()) << "taken away again";

    click(300, 29);
    EXPECT_EQ(controls_.toggled.size(), 2u) << "the hint is no button";
    EXPECT_EQ(button_->clicks, 0) << "nor does the press go through it";

    // Down on card 1, up on card 2: no click on either.
    mouseButton(true, 29, 29);
    frame();
    mouseMotion(81, 29);
    mouseButton(false, 81, 29);
    frame();
    EXPECT_EQ(controls_.toggled.size(), 2u);
    EXPECT_EQ(button_->clicks, 0);

    click(400, 200);
    EXPECT_EQ(button_->clicks, 1) << "below the strip the scene has its presses";
    click(790, 29);
    EXPECT_EQ(button_->clicks, 2) << "and beside it";
    EXPECT_EQ(controls_.toggled.size(), 2u);
}

// Whatever the frame's size and however many cards, the strip as drawn keeps to the top-left
// corner the scenes leave free: about an eighth of the height, within three fifths of the width,
// and the scene shows right of it and below it.
TEST_F(CameraControlsStripTest, TheStripKeepsToTheTopLeftCornerOnFramesOfEveryShape) {
    struct Case {
        const char* what;
        WindowSize size;
        std::size_t cards;
        bool hint;
    };
    const Case cases[] = {
        {"the window, four cards", {800, 480}, 4, true},
        {"a larger window", {1280, 720}, 4, true},
        {"a squarer window", {1024, 768}, 4, true},
        {"a portrait screen: room for the thumbnails only", {480, 800}, 4, false},
        {"nine cards on a small window", {640, 360}, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopTest::TearDown();
        DesktopOptions options;
        options.size = c.size;
        begin(options);
        controls_.names.clear();
        for (std::size_t i = 0; i < c.cards; ++i)
            controls_.names.push_back("ficha" + std::to_string(i + 1));
        frame();
        const CameraControlsStrip::Layout& l = host_->renderer().cameraControls().drawn();
        const auto w = static_cast<float>(c.size.width);
        const auto h = static_cast<float>(c.size.height);
        EXPECT_EQ(l.strip.x, 0.0f);
        EXPECT_EQ(l.strip.y, 0.0f);
        EXPECT_NEAR(l.strip.height, h * kStripHeightShare, 1.0f);
        EXPECT_GT(l.strip.width, 0.0f);
        EXPECT_LE(l.strip.width, w * kStripWidthShare);
        ASSERT_EQ(l.thumbnails.size(), c.cards);
        for (const Rect& box : l.thumbnails) {
            EXPECT_GE(box.x, l.strip.x);
            EXPECT_GE(box.y, l.strip.y);
            EXPECT_LE(box.x + box.width, l.strip.x + l.strip.width);
            EXPECT_LE(box.y + box.height, l.strip.y + l.strip.height);
        }
        EXPECT_EQ(l.hint.width > 0.0f, c.hint);
        if (c.hint) {
            EXPECT_LE(l.hint.x + l.hint.width, l.strip.x + l.strip.width);
        }
        const Picture p = shot();
        const int right = static_cast<int>(l.strip.x + l.strip.width);
        const int bottom = static_cast<int>(l.strip.y + l.strip.height);
        EXPECT_TRUE(pixelIs(p, right + 1, bottom / 2, kPurple)) << "right of the strip";
        EXPECT_TRUE(pixelIs(p, right / 2, bottom + 1, kPurple)) << "below it";
        EXPECT_FALSE(pixelIs(p, right - 2, bottom / 2, kPurple)) << "its last column";
    }
}

TEST_F(CameraControlsStripTest, NumberKeysToggleTheirCards) {
    key(SDLK_2);
    frame();
    EXPECT_THAT(controls_.toggled, ElementsAre("dos"));
    key(SDLK_KP_3);
    key(SDLK_9); // there is no ninth card
    key(SDLK_a);
    frame();
    EXPECT_THAT(controls_.toggled, ElementsAre("dos", "tres"));
}

TEST_F(CameraControlsStripTest, NoStripForARealCameraNorForASceneWithoutAPrintedImage) {
    SceneObject* target = engine().activeScene().find("Objetivo");
    ASSERT_TRUE(target);
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a real camera", [this] { feed_.controlsOf = nullptr; }},
        {"no camera", [this] { engine().service<Tracking>().attachCamera(nullptr); }},
        {"no printed image", [target] { target->setActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        frame();
        EXPECT_TRUE(pixelIs(shot(), 29, 33, kPurple)) << "the scene, undisturbed";
        EXPECT_EQ(host_->renderer().cameraControls().thumbnailsHeld(), 0u) << "thumbnails released";
        const int before = button_->clicks;
        click(29, 29);
        EXPECT_EQ(button_->clicks, before + 1) << "the press is the scene's";
        key(SDLK_1);
        frame();
        EXPECT_THAT(controls_.toggled, IsEmpty());
        // Back as it was for the next case.
        feed_.controlsOf = &controls_;
        engine().service<Tracking>().attachCamera(&feed_);
        target->setActive(true);
        frame();
        EXPECT_FALSE(pixelIs(shot(), 29, 33, kPurple)) << "the strip is back";
    }
}

} // namespace
} // namespace aula::test
