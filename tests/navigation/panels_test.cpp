// Controls inside a scene: the credits pair, the panel toggle, exit, the web link and the credits
// controller on the UI-effects and tween packages.
#include "navigation/navigation_fixture.h"
#include "navigation/panels.h"
#include "platform/core/format.h"
#include "platform/packages/tween.h"
#include "platform/packages/ui_effects.h"
#include "platform/services/application.h"
#include "platform/ui/ui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

// One scene with every control of this file, under a canvas that covers the screen.
class PanelsTest : public NavigationTest {
protected:
    // The scene holds working and deliberately incomplete controls side by side. "Cerrar" sits
    // inside the hidden panel, so it starts after the panel opens, while "CerrarMudo" sits outside
    // and can be used from the beginning. In the credits controls panel and panel1 name the same
    // object, so one panel shows both the visibility and the animator parameter.
    void SetUp() override {
        NavigationTest::SetUp();
        assets_.build({"Panel"});
        assets_.write("scenes/Panel.json", R"({"objects": [
  {"id": "lienzo", "name": "Lienzo",
   "components": [{"type": "Canvas"}, {"type": "RectTransform", "fields": {"anchorMin": [0, 0],
                   "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}}],
   "children": [
    {"id": "abrir", "name": "Abrir", "components": [{"type": "RectTransform"}, {"type": "AudioSource"},
        {"type": "Abrir_Creditos", "fields": {"panel": "panel", "panel1": "panel",
                                              "miAudio": "audio/corto.wav"}}]},
    {"id": "abrirMudo", "name": "AbrirMudo", "components": [{"type": "Abrir_Creditos",
        "fields": {"panel": "panel", "panel1": "panel"}}]},
    {"id": "abrirRoto", "name": "AbrirRoto", "components": [{"type": "Abrir_Creditos",
        "fields": {"panel1": "panel"}}]},
    {"id": "panel", "name": "Panel", "active": false,
     "components": [{"type": "RectTransform"}, {"type": "Animator"}],
     "children": [
      {"id": "cerrar", "name": "Cerrar", "components": [{"type": "AudioSource"},
          {"type": "Cerrar_Creditos", "fields": {"panel": "panel", "panel1": "panel",
                                                 "miAudio": "audio/largo.wav"}}]}]},
    {"id": "cerrarMudo", "name": "CerrarMudo", "components": [{"type": "Cerrar_Creditos",
        "fields": {"panel": "panel", "panel1": "panel"}}]},
    {"id": "ficha", "name": "Ficha", "active": false, "components": [{"type": "RectTransform"}]},
    {"id": "info", "name": "Info", "components": [{"type": "Cerrar_01A",
        "fields": {"panel": "ficha"}}]},
    {"id": "infoRota", "name": "InfoRota", "components": [{"type": "Cerrar_01A"}]},
    {"id": "salida", "name": "Salida", "components": [{"type": "Salir"}]},
    {"id": "enlace", "name": "Enlace", "components": [{"type": "Link_web",
        "fields": {"Link": "https://aula.invalid/"}}]},
    {"id": "enlaceVacio", "name": "EnlaceVacio", "components": [{"type": "Link_web"}]},
    {"id": "lista", "name": "Lista", "active": false, "position": [10, 20, 0],
     "components": [{"type": "RectTransform"}]},
    {"id": "uno", "name": "Uno", "components": [{"type": "RectTransform"},
        {"type": "UiExitEffect", "fields": {"effect": "fade", "duration": 0.2}}]},
    {"id": "dos", "name": "Dos", "components": [{"type": "RectTransform"},
        {"type": "UiExitEffect", "fields": {"effect": "slide-left", "duration": 3.0}}]},
    {"id": "descartar", "name": "Descartar",
     "components": [{"type": "RectTransform"}, {"type": "Image"},
        {"type": "AnimatedUi", "fields": {"dismissList": ["uno", "dos"]}},
        {"type": "Button", "fields": {"onClick": [{"object": "camara",
            "component": "GUIMainCamera", "operation": "ButtonDismissExample"}]}}]},
    {"id": "boton", "name": "Boton", "position": [0, -150, 0],
     "components": [{"type": "RectTransform"}, {"type": "Image"},
        {"type": "Button", "fields": {"onClick": [{"object": "camara",
            "component": "GUIMainCamera", "operation": "ButtonDismissExample"}]}}]}
   ]},
  {"id": "camara", "name": "Camara", "components": [{"type": "GUIMainCamera",
      "fields": {"creditos": "lista"}}]},
  {"id": "camaraRota", "name": "CamaraRota", "components": [{"type": "GUIMainCamera"}]}
]})");
        start();
        open("Panel");
        tick();
    }
    // Reads the object's own flag, not whether its parents are shown. The lookup also finds hidden
    // objects, so this works after a panel has closed.
    bool active(const std::string& name) { return object(name)->activeSelf(); }
    bool estado() { return component<Animator>("Panel")->getBool("estado"); }
    // Presses and releases the pointer on the middle of a UI element, as a learner's tap.
    void tap(const std::string& name) {
        // Press and release are queued at the same point and handled in one frame of zero length,
        // so the tap counts as a click and the timings that follow can be measured from the press.
        const Vec2 at = UiEventSystem::screenCenter(engine(), *component<RectTransform>(name));
        engine().ui().queue(PointerEvent{PointerPhase::Down, at});
        engine().ui().queue(PointerEvent{PointerPhase::Up, at});
        tick(0.0);
    }
    // Transcript lines that start with one of the kinds.
    std::vector<std::string> linesOf(std::initializer_list<std::string_view> kinds) {
        // Keeps the transcript's order across the kinds, which lets a test check that one kind of
        // event came before another. A kind matches as a prefix; a line that fits two of the given
        // kinds would be listed twice.
        std::vector<std::string> out;
        for (const auto& l : engine().transcript().lines())
            for (std::string_view k : kinds)
                if (l.body.rfind(k, 0) == 0)
                    out.push_back(l.body);
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// Abrir_Creditos and Cerrar_Creditos

using CreditsPanelTest = PanelsTest;

// Opening happens within the call, but closing waits for the clip: 11025 frames at 44100 a second
// make 0.25 s, so the panel is still open at 0.249 s and hidden a millisecond later. The parameter
// changes together with the visibility.
TEST_F(CreditsPanelTest, OpensAtOnceWithTheClickAndClosesOneClickLengthAfterTheClosePress) {
    call("Abrir", "Abrir_Creditos", "apretar");
    EXPECT_TRUE(active("Panel"));
    EXPECT_TRUE(estado());
    EXPECT_THAT(linesOf({"anim bool", "audio play"}),
                ElementsAre("anim bool Panel estado true",
                            "audio play Abrir audio/corto.wav pitch=1 mute=false loop=false"))
        << "shown, then the parameter, then the click on the button's own object";
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u) << "opening waits for nothing";

    tick(); // the close button inside the panel wakes and starts: its clip is on its own source
    call("Cerrar", "Cerrar_Creditos", "apretar");
    EXPECT_EQ(count("audio play Cerrar audio/largo.wav"), 1u);
    tick(0.249);
    EXPECT_TRUE(active("Panel")) << "open and usable while the click plays";
    EXPECT_TRUE(estado());
    tick(0.001);
    EXPECT_FALSE(active("Panel"));
    EXPECT_FALSE(estado());
    EXPECT_THAT(linesOf({"anim bool"}),
                ElementsAre("anim bool Panel estado true", "anim bool Panel estado false"));
    EXPECT_TRUE(lines("log error").empty());
}

// Even without a clip, closing doesn't happen inside the call: the panel is still shown right
// after it and goes in the next frame, though that frame has zero length.
TEST_F(CreditsPanelTest, WithoutAClipTheyOpenSilentlyAndCloseAtOnce) {
    call("AbrirMudo", "Abrir_Creditos", "apretar");
    EXPECT_TRUE(active("Panel"));
    EXPECT_EQ(count("audio play"), 0u);
    call("CerrarMudo", "Cerrar_Creditos", "apretar");
    EXPECT_TRUE(active("Panel"));
    tick(0.0);
    EXPECT_FALSE(active("Panel"));
    EXPECT_FALSE(estado());
    EXPECT_EQ(count("audio play"), 0u);
}

// "AbrirRoto" has panel1 but no panel. No parameter change is logged, so the missing field ends
// the press before the valid panel1 is touched.
TEST_F(CreditsPanelTest, AMissingPanelEndsThePressWithAnErrorBeforeAnythingHappens) {
    call("AbrirRoto", "Abrir_Creditos", "apretar");
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error Abrir_Creditos.apretar: the field \"panel\" of object "
                            "\"AbrirRoto\" is not set"));
    EXPECT_FALSE(estado());
    EXPECT_EQ(count("anim bool"), 0u);
}

// ---------------------------------------------------------------------------------------------
// Cerrar_01A

struct PanelToggleCase {
    // Name of the operation to call, followed by the panel's own active flag before the call and
    // the one expected after it.
    const char* operation;
    bool before;
    bool after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const PanelToggleCase& c, std::ostream* os) {
    *os << c.operation << " on a panel that is " << (c.before ? "shown" : "hidden");
}

class PanelToggleTest : public PanelsTest, public ::testing::WithParamInterface<PanelToggleCase> {};

// Both operations run from both states, which shows that they set the flag rather than flip it:
// "abrir" on a shown panel leaves it shown.
TEST_P(PanelToggleTest, ActsAtOnceAndWithoutSound) {
    object("Ficha")->setActive(GetParam().before);
    call("Info", "Cerrar_01A", GetParam().operation);
    EXPECT_EQ(active("Ficha"), GetParam().after);
    EXPECT_EQ(count("audio play"), 0u);
    // No call is left waiting, unlike after the close button of the credits, which hides its panel
    // later.
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Operations, PanelToggleTest,
                         ::testing::Values(PanelToggleCase{"abrir", false, true},
                                           PanelToggleCase{"abrir", true, true},
                                           PanelToggleCase{"cerrar", true, false},
                                           PanelToggleCase{"cerrar", false, false}));

TEST_F(PanelsTest, APanelToggleWithoutItsPanelSaysSo) {
    call("InfoRota", "Cerrar_01A", "cerrar");
    EXPECT_THAT(lines("log error"), ElementsAre("log error Cerrar_01A.cerrar: the field \"panel\" "
                                                "of object \"InfoRota\" is not set"));
}

// ---------------------------------------------------------------------------------------------
// Salir and Link_web

TEST_F(PanelsTest, SalirAsksTheAppToQuit) {
    // Checked before the press too, so that a flag already set could not pass for the button's
    // work.
    EXPECT_FALSE(engine().service<Application>().quitRequested());
    call("Salida", "Salir", "salir");
    EXPECT_TRUE(engine().service<Application>().quitRequested());
    EXPECT_THAT(lines("app"), ElementsAre("app quit"));
}

struct LinkCase {
    const char* object;
    // The complete transcript line expected for the address. With no Link set it ends after
    // "open-url", with no trailing space.
    const char* opened;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.object;
}

class LinkTest : public PanelsTest, public ::testing::WithParamInterface<LinkCase> {};

// Both kinds are read in one list because the order matters here: the request to open comes first,
// the log line second.
TEST_P(LinkTest, OpensTheAddressAsItIsAndThenLogsTheLine) {
    call(GetParam().object, "Link_web", "OpenURL");
    EXPECT_THAT(linesOf({"app", "log"}),
                ElementsAre(GetParam().opened, "log info is this working?"));
}

// "EnlaceVacio" shows that an unset address is not filtered out: the request still goes to the
// application and the log line still follows.
INSTANTIATE_TEST_SUITE_P(Links, LinkTest,
                         ::testing::Values(LinkCase{"Enlace", "app open-url https://aula.invalid/"},
                                           LinkCase{"EnlaceVacio", "app open-url"}));

// ---------------------------------------------------------------------------------------------
// GUIMainCamera

class GUIMainCameraTest : public PanelsTest {
protected:
    // The slide starts one screen width to the left, so the width of 1080 fixes the numbers below:
    // 10 - 1080 = -1070.
    void SetUp() override {
        PanelsTest::SetUp();
        engine().screen() = Screen{1080, 1920};
    }
    GUIMainCamera& camara() { return *component<GUIMainCamera>("Camara"); }
    RectTransform& listaRect() { return *component<RectTransform>("Lista"); }
    // Returns a copy taken at the time of the call, so it has to be called again after a tick to
    // see the slide move.
    Vec3 listaAt() { return object("Lista")->transform().localPosition; }
};

// The use count decides what happens: the first use shows the credits and leaves their rectangle
// and position alone, the second stretches the rectangle to its anchors and starts the slide. The
// slide ends at the position the object had before, not at the origin.
TEST_F(GUIMainCameraTest, ReplaySceneShowsFirstAndSlidesInFromOneScreenWidthLeftFromTheSecond) {
    call("Camara", "GUIMainCamera", "ReplayScene");
    EXPECT_TRUE(active("Lista"));
    EXPECT_THAT(lines("log"), ElementsAre("log info 1"));
    EXPECT_EQ(count("tween"), 0u) << "the first use only shows the credits";
    EXPECT_EQ(listaRect().offsetMin, Vec2(-50.0f, -50.0f));
    EXPECT_EQ(listaAt(), Vec3(10.0f, 20.0f, 0.0f));

    call("Camara", "GUIMainCamera", "ReplayScene");
    EXPECT_THAT(lines("log"), ElementsAre("log info 1", "log info 2"));
    EXPECT_EQ(listaRect().offsetMin, Vec2(0.0f, 0.0f)) << "it fills its anchor area";
    EXPECT_EQ(listaRect().offsetMax, Vec2(0.0f, 0.0f));
    // 1.3 divided by the default speed of 1.5, about 0.867 s. It is kept as a float so that its
    // text matches the duration in the transcript.
    const float duration = 1.3f / 1.5f;
    EXPECT_THAT(lines("tween"), ElementsAre("tween move Lista -1070 20 0 -> 10 20 0 duration=" +
                                            formatFloat(duration)));
    EXPECT_EQ(listaAt(), Vec3(10.0f - 1080.0f, 20.0f, 0.0f)) << "placed W to the left at once";
    // Ten milliseconds before the end the object must be strictly between the two ends of the
    // slide; the next tick covers the rest.
    tick(duration - 0.01);
    EXPECT_LT(listaAt().x, 10.0f);
    EXPECT_GT(listaAt().x, -1070.0f);
    tick(0.01);
    EXPECT_EQ(listaAt(), Vec3(10.0f, 20.0f, 0.0f)) << "back where it stood after 1.3 / 1.5 s";
    EXPECT_EQ(engine().service<Tweens>().running(), 0u);

    call("Camara", "GUIMainCamera", "ReplayScene");
    EXPECT_THAT(lines("log"), ElementsAre("log info 1", "log info 2", "log info 3"));
    EXPECT_EQ(camara().uses(), 3);
}

TEST_F(GUIMainCameraTest, TheSlideTakesItsSettingsFromTheComponent) {
    camara().positionEffectSpeed = 2.0f;
    camara().positionEffectDelay = 0.5f;
    camara().ignoreTimeScale = true;
    call("Camara", "GUIMainCamera", "ReplayScene");
    call("Camara", "GUIMainCamera", "ReplayScene");
    EXPECT_EQ(count("duration=0.65"), 1u);
    engine().setTimeScale(0.0f); // game time stands still; the slide runs in real time
    tick(0.5 + 0.65 - 0.01);
    EXPECT_LT(listaAt().x, 10.0f);
    tick(0.01);
    EXPECT_EQ(listaAt(), Vec3(10.0f, 20.0f, 0.0f));
}

// The use is counted before the field is checked, so uses() reads 1, yet the "1" line of a working
// use is absent and the error is the sole log entry.
TEST_F(GUIMainCameraTest, ReplaySceneWithoutCreditosCountsTheUseAndReportsTheMissingField) {
    call("CamaraRota", "GUIMainCamera", "ReplayScene");
    EXPECT_EQ(component<GUIMainCamera>("CamaraRota")->uses(), 1);
    EXPECT_THAT(lines("log"), ElementsAre("log error GUIMainCamera.ReplayScene: the field "
                                          "\"creditos\" of object \"CamaraRota\" is not set"));
}

// The hide runs on its own timer: 0.2 + 1.299 + 0.001 = 1.5 s. The 0.2 s fade ends long before it
// and the 3 s slide long after, so a hide tied to either effect would miss the expected moment.
TEST_F(GUIMainCameraTest, DismissSendsThePressedButtonsListAwayAndHidesCreditosAfterOneAndAHalf) {
    object("Lista")->setActive(true);
    // A real tap is needed here, since the operation takes its dismiss list from the element the
    // UI system saw pressed; calling it by name would leave that unset.
    tap("Descartar");
    EXPECT_EQ(count("ui click Descartar"), 1u);
    EXPECT_THAT(lines("ui dismiss "),
                ElementsAre("ui dismiss Uno fade", "ui dismiss Dos slide-left"));
    tick(0.2); // the fade is over, the slide has 2.8 s to go: neither moves the hide
    EXPECT_EQ(count("ui dismissed Uno"), 1u);
    EXPECT_TRUE(active("Lista"));
    tick(1.299);
    EXPECT_TRUE(active("Lista"));
    tick(0.001);
    EXPECT_FALSE(active("Lista")) << "1.5 s after the press, whatever the exit effects last";
    EXPECT_TRUE(active("Dos")) << "its own exit is still under way";
}

// "Boton" has the same click binding as "Descartar" but no AnimatedUi, and it stands 150 units
// away so that a tap on its middle doesn't land on the other button.
TEST_F(GUIMainCameraTest, DismissFromAButtonWithoutADismissListIsAnErrorAndHidesNothing) {
    object("Lista")->setActive(true);
    tap("Boton");
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error GUIMainCamera.ButtonDismissExample: the pressed element "
                            "\"Boton\" has no AnimatedUi with a dismiss list"));
    // Longer than the 1.5 s after which a successful dismiss hides the credits.
    tick(2.0);
    EXPECT_TRUE(active("Lista"));
}

// Calling by name bypasses the pointer, so there is no pressed element. The error ends the
// operation before the hide is scheduled, which the empty list of pending calls confirms without
// waiting.
TEST_F(GUIMainCameraTest, DismissBeforeAnyPressIsAnErrorAndHidesNothing) {
    object("Lista")->setActive(true);
    call("Camara", "GUIMainCamera", "ButtonDismissExample");
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error GUIMainCamera.ButtonDismissExample: no UI element has been "
                            "pressed, so there is nothing to dismiss"));
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u);
}

} // namespace
} // namespace aula::test
