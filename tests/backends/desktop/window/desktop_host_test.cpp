// The desktop host: the window's mouse and touch events as the engine's pointer, a GUI texture
// button clicked by synthesised presses, the screen following a resize, the placement of the
// frame in the window, the ways the loop ends, and the services it gives the app.
#include "backends/desktop/desktop_fixture.h"
#include "backends/headless/null_devices.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class DesktopHostTest : public DesktopTest {
protected:
    void emptyScene() {
        assets_.build({"Vacia"});
        assets_.write("scenes/Vacia.json", R"({"objects": []})");
        std::filesystem::create_directories(assets_.root() / "pictures");
        ASSERT_TRUE(succeeded(
            writePng(assets_.root() / "pictures/verde.png", Picture{1, 1, {0, 255, 0, 255}})));
    }
    // A texture button at (300, 200, 200, 80) counting its clicks.
    DesktopGuiScript& textureButton() {
        Result<Texture2D*> green = engine().assets().load<Texture2D>("pictures/verde.png");
        EXPECT_TRUE(green.ok()) << green.message();
        DesktopGuiScript& s = script([](Gui& gui, DesktopGuiScript& self) {
            if (gui.button(Rect{300, 200, 200, 80}, self.picture.get()))
                ++self.clicks;
        });
        s.picture = Ref<Texture2D>(green.value());
        return s;
    }
    static void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
};

TEST_F(DesktopHostTest, ATextureButtonIsClickedByAPressAndAReleaseInsideItOnly) {
    struct Case {
        const char* what;
        int downX, downY, upX, upY;
        bool sameFrame;
        int clicks;
    };
    const Case cases[] = {
        {"press and release inside, one frame", 400, 240, 410, 250, true, 1},
        {"press and release inside, two frames", 301, 201, 499, 279, false, 1},
        {"pressed inside, released outside", 400, 240, 520, 240, false, 0},
        {"pressed outside, released inside", 290, 240, 400, 240, false, 0},
        {"on the right edge, which is outside", 500, 240, 500, 240, true, 0},
    };
    emptyScene();
    start();
    for (const Case& c : cases) {
        open("Vacia");
        DesktopGuiScript& button = textureButton();
        frame();
        mouseButton(true, c.downX, c.downY);
        if (!c.sameFrame)
            frame();
        mouseButton(false, c.upX, c.upY);
        frame();
        EXPECT_EQ(button.clicks, c.clicks) << c.what;
    }
    EXPECT_TRUE(pixelIs(shot(), 400, 240, {0, 1, 0, 1})) << "the button shows its picture";
}

TEST_F(DesktopHostTest, TheFirstFingerIsThePointerAndSdlsMouseCopiesOfTouchesAreLeftOut) {
    emptyScene();
    start();
    open("Vacia");
    DesktopGuiScript& button = textureButton();
    frame();
    // At the button's centre (400, 240) of the 800 x 480 window.
    finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
    finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f); // a second finger: not the pointer
    SDL_Event copy{};
    copy.type = SDL_MOUSEBUTTONDOWN;
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    copy.button.x = 10;
    copy.button.y = 10;
    SDL_PushEvent(&copy);
    frame();
    finger(SDL_FINGERUP, 8, 0.5f, 0.5f);
    frame();
    EXPECT_EQ(button.clicks, 0) << "the second finger's lift is not the pointer's release";
    finger(SDL_FINGERUP, 7, 0.5f, 0.5f);
    frame();
    EXPECT_EQ(button.clicks, 1);
}

TEST_F(DesktopHostTest, AResizeSetsTheScreenAndTheGuiRectanglesFollowIt) {
    emptyScene();
    start();
    open("Vacia");
    script([](Gui& gui, DesktopGuiScript&) {
        const auto w = static_cast<float>(gui.screenWidth());
        const auto h = static_cast<float>(gui.screenHeight());
        gui.skin().box.background = Color{1, 0, 0, 1};
        gui.box(Rect{w * 0.5f, 0, w * 0.5f, h}, "");
    });
    frame();
    Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 600, 240, {1, 0, 0, 1}));
    EXPECT_TRUE(pixelIs(p, 300, 240, {0, 0, 0, 1}));

    // Turned to portrait.
    host_->window().resize({400, 600});
    frame();
    EXPECT_EQ(engine().screen().width, 400);
    EXPECT_EQ(engine().screen().height, 600);
    EXPECT_THAT(lines("screen "), Contains("screen 400 600"));
    EXPECT_THAT(lines("gui box"), Contains("gui box 200 0 200 600 size=0 \"\""));
    p = shot();
    ASSERT_EQ(p.width, 400);
    ASSERT_EQ(p.height, 600);
    EXPECT_TRUE(pixelIs(p, 300, 500, {1, 0, 0, 1}));
    EXPECT_TRUE(pixelIs(p, 150, 500, {0, 0, 0, 1}));
}

TEST_F(DesktopHostTest, TheFrameIsPlacedInTheWindowWithItsProportionsAndPointersMapBack) {
    struct Case {
        const char* what;
        WindowSize drawable, screen;
        Vec2 window, onScreen;
    };
    const Case cases[] = {
        {"the same size", {800, 480}, {800, 480}, {10, 20}, {10, 20}},
        {"twice the pixels", {1600, 960}, {800, 480}, {800, 480}, {400, 240}},
        {"wider: bars left and right", {1000, 480}, {800, 480}, {100, 0}, {0, 0}},
        {"wider, far corner", {1000, 480}, {800, 480}, {900, 480}, {800, 480}},
        {"taller: bars above and below", {800, 800}, {800, 480}, {400, 160}, {400, 0}},
    };
    for (const Case& c : cases) {
        const Vec2 got = Renderer::toScreen(c.window, c.drawable, c.screen);
        EXPECT_FLOAT_EQ(got.x, c.onScreen.x) << c.what;
        EXPECT_FLOAT_EQ(got.y, c.onScreen.y) << c.what;
    }
}

TEST_F(DesktopHostTest, TheLoopEndsWhenTheAppQuitsWhenTheWindowClosesAndAfterItsTime) {
    emptyScene();
    start();
    open("Vacia");
    // The app's quit service, from a component in its third frame.
    SceneObject& o = engine().activeScene().createObject("salida");
    engine().activeScene().addComponent(o, engine().types().of<QuitOnThirdFrame>());
    int shown = 0;
    host_->run(std::nullopt, [&] { ++shown; });
    EXPECT_EQ(engine().time().frameCount, 3u);
    EXPECT_EQ(shown, 1) << "the first frame is announced once";
    EXPECT_TRUE(host_->quitRequested()) << "the app's host was asked to quit";

    // The window closing: the quit event ends the loop before another frame.
    DesktopTest::TearDown();
    start();
    open("Vacia");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    host_->run(std::nullopt);
    EXPECT_EQ(engine().time().frameCount, 0u);

    // A run of no time still shows one frame.
    DesktopTest::TearDown();
    start();
    open("Vacia");
    host_->run(0.0);
    EXPECT_EQ(engine().time().frameCount, 1u);
}

// SDL's offscreen driver accepts vsync but does not wait at the swap: unpaced, the loop ran
// thousands of frames a second and the software renderer's queued work grew by hundreds of
// megabytes a second. A third of a second is at most about a third of the refresh rate's frames.
TEST_F(DesktopHostTest, TheLoopIsPacedToTheDisplayEvenWhenTheSwapDoesNotWait) {
    emptyScene();
    start();
    open("Vacia");
    host_->run(1.0 / 3.0);
    const double most = host_->window().refreshRate() / 3.0 + 3.0;
    EXPECT_GE(engine().time().frameCount, 2u);
    EXPECT_LE(static_cast<double>(engine().time().frameCount), most);
}

TEST_F(DesktopHostTest, TypingGoesToTheSelectedTextFieldAndBackspaceTakesBackOneCharacter) {
    assets_.build({"Campo"});
    assets_.write("scenes/Campo.json", R"({"objects": [
        {"id": "l", "name": "Lienzo", "components": [{"type": "Canvas"}], "children": [
          {"id": "campo", "name": "Campo", "components": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "offsetMin": [100, 200], "offsetMax": [500, 260]}},
            {"type": "Image"},
            {"type": "InputField", "fields": {"textComponent": "texto"}}],
           "children": [{"id": "texto", "name": "Texto", "components": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}},
            {"type": "Text"}]}]},
          {"id": "fuera", "name": "Fuera", "components": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "offsetMin": [600, 0], "offsetMax": [800, 100]}},
            {"type": "Image"}]}]}]})");
    start();
    open("Campo");
    auto typeText = [](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    };
    auto key = [](SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        SDL_PushEvent(&e);
    };
    frame();
    typeText("antes");
    frame();
    EXPECT_TRUE(lines("ui text").empty()) << "nothing is selected, so typing goes nowhere";
    EXPECT_FALSE(SDL_IsTextInputActive());

    // The field's centre is (300, 250) in the 800 x 480 window.
    mouseButton(true, 300, 250);
    mouseButton(false, 300, 250);
    frame();
    EXPECT_TRUE(SDL_IsTextInputActive()) << "text input while the field is selected";
    typeText("año");
    frame();
    key(SDLK_BACKSPACE);
    frame();
    key(SDLK_BACKSPACE);
    key(SDLK_BACKSPACE);
    key(SDLK_BACKSPACE);
    frame();
    EXPECT_THAT(lines("ui text"), ElementsAre("ui text Campo \"año\"", "ui text Campo \"añ\"",
                                              "ui text Campo \"a\"", "ui text Campo \"\""))
        << "a backspace takes the whole two-byte ñ, and none is taken from an empty text";
    EXPECT_EQ(engine().activeScene().find("Texto")->getComponent<Text>()->text, "");

    mouseButton(true, 700, 400);
    mouseButton(false, 700, 400);
    frame();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "pressing elsewhere ends the typing";
}

TEST_F(DesktopHostTest, EscapeAndThePhonesBackButtonAreTheBackKeyThatReachesTheApp) {
    assets_.build({"Portada", "Actividad01b"});
    assets_.write("scenes/Portada.json", R"({"objects": []})");
    assets_.write("scenes/Actividad01b.json", R"({"objects": []})");
    start();
    open("Actividad01b");
    auto key = [](Uint32 type, SDL_Scancode code, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&e);
    };
    // Other keys, releases and a held key's repeats are no back key.
    key(SDL_KEYDOWN, SDL_SCANCODE_A);
    key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, true);
    frame();
    EXPECT_TRUE(lines("key").empty());

    // Escape in an activity: back to the cover at once.
    key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    frame();
    EXPECT_THAT(lines("key"), ElementsAre("key back"));
    frame();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Portada");
    EXPECT_FALSE(host_->quitRequested());

    // The phone's back button on the cover: the app quits.
    key(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK);
    frame();
    EXPECT_THAT(lines("key"), ElementsAre("key back", "key back"));
    EXPECT_THAT(lines("app quit"), ElementsAre("app quit"));
    EXPECT_TRUE(host_->quitRequested());
}

TEST_F(DesktopHostTest, OnlyWebAndMailAddressesAreHandedToTheSystem) {
    emptyScene();
    start();
    for (const char* url :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://aula.invalid/", "aula.invalid", ""}) {
        host_->openUrl(url);
        EXPECT_THAT(lines("log error").back(),
                    HasSubstr("is not an http, https or mailto address; it is not opened"))
            << url;
    }
    EXPECT_EQ(lines("log error").size(), 5u);
}

// In the app's role the window is the application's and the device's host while it is open, and
// the hosts it took over from (the runtime's null ones) have the calls again once it is gone, so
// that nothing calls into a host that no longer exists; a scenario's window takes neither.
TEST_F(DesktopHostTest, TheAppsWindowHostsItsServicesWhileOpenAndPutsBackTheHostsBefore) {
    emptyScene();
    start();
    Application& app = engine().service<Application>();
    Device& device = engine().service<Device>();
    EXPECT_EQ(&app.host(), static_cast<AppHost*>(host_.get()));
    EXPECT_EQ(&device.host(), static_cast<DeviceHost*>(host_.get()));
    host_.reset();
    EXPECT_NE(dynamic_cast<NullAppHost*>(&app.host()), nullptr);
    EXPECT_NE(dynamic_cast<NullDeviceHost*>(&device.host()), nullptr);
    app.quit();
    device.vibrate(10);
    EXPECT_TRUE(app.quitRequested());
    EXPECT_THAT(lines("device vibrate"), ElementsAre("device vibrate 10"));

    DesktopTest::TearDown();
    DesktopOptions scenario;
    scenario.role = HostRole::Scenario;
    start(scenario);
    EXPECT_NE(dynamic_cast<NullAppHost*>(&engine().service<Application>().host()), nullptr);
    EXPECT_NE(dynamic_cast<NullDeviceHost*>(&engine().service<Device>().host()), nullptr);
}

TEST_F(DesktopHostTest, ThePersistentDataFolderIsTheUsersDataFolderEndingInASeparator) {
    TempAssets home; // a fresh folder to stand in for the user's data folder
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_DATA_HOME", home.root().c_str(), 1);
    Result<std::string> folder = desktopDataFolder();
    if (before)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(folder.ok()) << folder.message();
    EXPECT_EQ(folder.value(), (home.root() / "aula").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(folder.value()));
}

} // namespace
} // namespace aula::test
