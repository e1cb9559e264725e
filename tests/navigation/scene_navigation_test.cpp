// The click-sound delay and the buttons that load a scene after it: Cargar_Escena, home, Interfaz.
#include "navigation/navigation_fixture.h"
#include "navigation/scene_navigation.h"
#include "platform/core/format.h"
#include "platform/scene/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

// Drives the buttons through engine ticks: a test writes scene files, opens "Uno", presses by
// calling an operation or queuing pointer events, then moves the clock to the clip's end. A press
// with a usable clip writes an audio line at once, and the action waits in the scheduler as a
// delayed call. When that call comes due it asks for a load, which the following tick carries out.
// The checks therefore read the recorded lines, then the pending calls or pending load, then the
// active scene. ClickSceneTest holds the shared scene building, and build has to come before a
// press because it starts the engine.
const char* const kPlayCorto = "audio play Sonido audio/corto.wav pitch=1 mute=false loop=false";
const char* const kPlayLargo = "audio play Sonido audio/largo.wav pitch=1 mute=false loop=false";

// A scene "Uno" with the audio source object "Sonido" and the given button objects; "Dos" and
// "Tres" are where the buttons go, "Portada" where home goes.
class ClickSceneTest : public NavigationTest {
protected:
    // Both arguments are raw JSON spliced into the file: buttons holds whole objects, with the
    // commas between them supplied by the caller, and sonidoFields is the AudioSource's fields
    // object, braces included.
    void build(const std::string& buttons, const std::string& sonidoFields = "{}") {
        assets_.build({"Uno", "Dos", "Tres", "Portada"});
        // The comma before the buttons is added only when there are some, since a trailing comma
        // would not be valid JSON. "Mudo" has no components, which gives the misconfigured cases
        // an object without an AudioSource.
        assets_.write("scenes/Uno.json",
                      R"({"objects": [
            {"id": "sonido", "name": "Sonido", "components": [{"type": "AudioSource", "fields": )" +
                          sonidoFields + R"(}]},
            {"id": "mudo", "name": "Mudo"})" +
                          (buttons.empty() ? "" : ",\n") + buttons + "\n]}");
        // The target scenes are empty, so they add no sounds or delayed calls of their own to the
        // counts taken after a load.
        assets_.write("scenes/Dos.json", R"({"objects": []})");
        assets_.write("scenes/Tres.json", R"({"objects": []})");
        assets_.write("scenes/Portada.json", R"({"objects": []})");
        start();
        open("Uno");
        tick(); // the start step: the loading step of every button
    }
    // The id doubles as the object's name, so the same string serves to press the button through
    // call.
    static std::string cargarEscena(const std::string& id, const std::string& fields) {
        return R"({"id": ")" + id + R"(", "name": ")" + id +
               R"(", "components": [{"type": "Cargar_Escena", "fields": )" + fields + "}]}";
    }
    // True from the moment a delayed call asks for a load until a tick carries the load out.
    bool loadAsked() { return engine().scenes().loadPending(); }
};

// ---------------------------------------------------------------------------------------------
// The wait is the clip's length.

struct ClipCase {
    const char* clip;
    // In seconds; checked against the loaded clip before the timing relies on it.
    float length;
    // The whole transcript line the press must write, not just the clip's path.
    const char* played;
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.clip;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one ClickSceneTest already has.
class ClickWaitTest : public ClickSceneTest, public ::testing::WithParamInterface<ClipCase> {};

// For corto.wav the clock goes to 0.149 s, where one call is pending and no load is asked for,
// then to 0.15 s, where the load is asked for.
TEST_P(ClickWaitTest, TheActionRunsExactlyOneClipLengthAfterThePress) {
    const ClipCase& c = GetParam();
    build(cargarEscena("Ir", R"({"escena": "Dos", "fuente": "sonido", "miAudio": ")" +
                                 std::string(c.clip) + R"("})"));
    // The button's start step has already put its clip on the source, so this confirms both the
    // clip and the length that the ticks below are computed from.
    ASSERT_FLOAT_EQ(engine()
                        .scenes()
                        .activeScene()
                        .find("Sonido")
                        ->getComponent<AudioSource>()
                        ->clip()
                        ->length(),
                    c.length);
    call("Ir", "Cargar_Escena", "cargar");
    // Counted before any tick: the sound belongs to the press itself, and only the action is
    // delayed.
    EXPECT_EQ(count(c.played), 1u);
    // A clip of length 0 has no moment just before its end, as length - 0.001 would be negative; a
    // tick of 0 s is enough to make its call due.
    if (c.length > 0.0f) {
        tick(c.length - 0.001);
        EXPECT_FALSE(loadAsked()) << "a millisecond before the clip has played out";
        EXPECT_EQ(engine().scheduler().pendingCalls(), 1u);
        tick(0.001);
    } else {
        tick(0.0);
    }
    EXPECT_TRUE(loadAsked()) << "the call came due with the clip's end";
    // Asking for a load does not switch scenes at once; the next tick does.
    tick();
    EXPECT_EQ(scene(), "Dos");
}

// The zero-length row still expects a play line, so an empty clip is played, unlike a clip that
// was never set.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClickWaitTest,
    ::testing::Values(ClipCase{"audio/corto.wav", 0.15f, kPlayCorto},
                      ClipCase{"audio/largo.wav", 0.25f, kPlayLargo},
                      ClipCase{"audio/mudo.wav", 0.0f,
                               "audio play Sonido audio/mudo.wav pitch=1 mute=false loop=false"}));

// Two buttons naming one `fuente`: the loading step of the one that starts last sets the clip, and
// both then play it and wait its length.
struct SharedCase {
    // firstClip belongs to button A and secondClip to button B. B comes later in the scene file
    // and starts last, so played and length describe secondClip.
    const char* firstClip;
    const char* secondClip;
    const char* played;
    float length;
};

void PrintTo(const SharedCase& c, std::ostream* os) {
    *os << c.firstClip << " then " << c.secondClip;
}

class SharedFuenteTest : public ClickSceneTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedFuenteTest, BothButtonsPlayAndWaitForTheClipOfTheOneThatStartedLast) {
    const SharedCase& c = GetParam();
    build(cargarEscena("A", R"({"escena": "Dos", "fuente": "sonido", "miAudio": ")" +
                                std::string(c.firstClip) + R"("})") +
          ",\n" +
          cargarEscena("B", R"({"escena": "Tres", "fuente": "sonido", "miAudio": ")" +
                                std::string(c.secondClip) + R"("})"));
    // No time passes between the two presses, so both calls fall due at the same moment.
    call("A", "Cargar_Escena", "cargar");
    call("B", "Cargar_Escena", "cargar");
    EXPECT_EQ(count(c.played), 2u) << "each press plays the shared source's clip";
    // The total equals the count for the expected line, so neither press played the other clip.
    EXPECT_EQ(count("audio play"), 2u);
    // With corto then largo this reaches 0.249 s, well past A's own 0.15 s clip; a wait taken from
    // A's miAudio would have ended already.
    tick(c.length - 0.001);
    EXPECT_EQ(engine().scheduler().pendingCalls(), 2u) << "neither waits for the shorter clip";
    tick(0.001);
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u) << "both came due at the clip's end";
    tick();
    // The calls run in the order of the presses, so A's request for "Dos" is replaced by B's for
    // "Tres" before the tick that loads.
    EXPECT_EQ(scene(), "Tres") << "both asked for a load; the last request of the tick wins";
}

// The rows mirror each other, so the result follows the start order and not the longer or shorter
// clip.
INSTANTIATE_TEST_SUITE_P(
    StartOrder, SharedFuenteTest,
    ::testing::Values(SharedCase{"audio/corto.wav", "audio/largo.wav", kPlayLargo, 0.25f},
                      SharedCase{"audio/largo.wav", "audio/corto.wav", kPlayCorto, 0.15f}));

// ---------------------------------------------------------------------------------------------
// Cargar_Escena

using CargarEscenaTest = ClickSceneTest;

TEST_F(CargarEscenaTest, ADoublePressPlaysTwiceAndTheCallStillPendingDiesWithTheScene) {
    build(cargarEscena("Ir", R"({"escena": "Dos", "fuente": "sonido",
                                 "miAudio": "audio/corto.wav"})"));
    call("Ir", "Cargar_Escena", "cargar");
    tick(0.05);
    call("Ir", "Cargar_Escena", "cargar");
    EXPECT_EQ(count(kPlayCorto), 2u) << "the second press restarts the click";
    EXPECT_EQ(engine().scheduler().pendingCalls(), 2u) << "no guard: one more call per press";
    tick(0.10); // the first press's clip has played out; the second's has 0.05 s to go
    EXPECT_TRUE(loadAsked());
    EXPECT_EQ(engine().scheduler().pendingCalls(), 1u);
    tick();
    EXPECT_EQ(scene(), "Dos");
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u) << "the second call went with its scene";
    // A further second goes well past 0.20 s, so the single load line shows that the dropped call
    // never ran.
    tick(1.0);
    EXPECT_EQ(count("scene load Dos"), 1u);
}

TEST_F(CargarEscenaTest, WithoutAClipNothingChangesAtStartAndAPressActsAtOnceInSilence) {
    // The button has no miAudio, while the source brings a 0.25 s clip of its own from the scene
    // file.
    build(cargarEscena("Ir", R"({"escena": "Dos", "fuente": "sonido"})"),
          R"({"clip": "audio/largo.wav"})");
    EXPECT_EQ(object("Sonido")->getComponent<AudioSource>()->clip()->path(), "audio/largo.wav")
        << "the audio source keeps the clip it had";
    call("Ir", "Cargar_Escena", "cargar");
    EXPECT_EQ(count("audio play"), 0u) << "no audio source was stored, so nothing plays";
    // No time passes, yet the call is due: the wait is not taken from the 0.25 s clip the source
    // still holds.
    tick(0.0);
    EXPECT_TRUE(loadAsked()) << "the action runs after 0 s";
    tick();
    EXPECT_EQ(scene(), "Dos");
}

TEST_F(CargarEscenaTest, AnEmptySceneNameStillClicksAndIsThenRefusedByTheEngine) {
    build(cargarEscena("Ir", R"({"escena": "", "fuente": "sonido",
                                 "miAudio": "audio/corto.wav"})"));
    call("Ir", "Cargar_Escena", "cargar");
    EXPECT_EQ(count(kPlayCorto), 1u);
    // No error up to 0.149 s: the name is judged when the delayed call asks for the load, not at
    // the press.
    tick(0.149);
    EXPECT_TRUE(lines("log error").empty());
    tick(0.001);
    EXPECT_THAT(lines("log error"), ElementsAre("log error SceneManager.loadScene: no scene named "
                                                "\"\" in the build; the current scene stays"));
    // A refused load leaves nothing pending that could change the scene on the next tick.
    tick();
    EXPECT_EQ(scene(), "Uno");
}

TEST_F(CargarEscenaTest, TheSceneNameIsPassedAsWrittenWithoutTrimmingOrCaseChange) {
    // The name differs from "Dos" in both case and a trailing space, and the error line must quote
    // both unchanged.
    build(cargarEscena("Ir", R"({"escena": "dos ", "fuente": "sonido",
                                 "miAudio": "audio/corto.wav"})"));
    call("Ir", "Cargar_Escena", "cargar");
    tick(0.15);
    EXPECT_THAT(lines("log error"), ElementsAre("log error SceneManager.loadScene: no scene named "
                                                "\"dos \" in the build; the current scene stays"));
}

// A scene that sets a clip but no usable audio source is wrong; the start says so and a press then
// acts at once without sound.
struct MisconfiguredCase {
    const char* fields;
    // The text after "log error ", compared whole, so it also fixes which object and field are
    // named.
    const char* error;
};

void PrintTo(const MisconfiguredCase& c, std::ostream* os) {
    *os << c.fields;
}

class MisconfiguredClickTest : public ClickSceneTest,
                               public ::testing::WithParamInterface<MisconfiguredCase> {};

TEST_P(MisconfiguredClickTest, TheStartLogsWhatIsMissingAndThePressActsSilently) {
    build(cargarEscena("Ir", GetParam().fields));
    // The error is already there before the press, because build runs the start step in its tick.
    EXPECT_THAT(lines("log error"), ElementsAre(std::string("log error ") + GetParam().error));
    call("Ir", "Cargar_Escena", "cargar");
    EXPECT_EQ(count("audio play"), 0u);
    // Both rows name a 0.15 s clip, but without a source to play it the wait falls to 0 s.
    tick(0.0);
    EXPECT_TRUE(loadAsked());
}

// The first row leaves fuente out; the second sets it to an object that has no AudioSource. The
// two get different messages but the same silent press.
INSTANTIATE_TEST_SUITE_P(
    Scenes, MisconfiguredClickTest,
    ::testing::Values(
        MisconfiguredCase{R"({"escena": "Dos", "miAudio": "audio/corto.wav"})",
                          "Cargar_Escena.start: the field \"fuente\" of object \"Ir\" is not "
                          "set"},
        MisconfiguredCase{R"({"escena": "Dos", "fuente": "mudo", "miAudio": "audio/corto.wav"})",
                          "Cargar_Escena.start: object \"Mudo\" (fuente) has no AudioSource to "
                          "play the click"}));

TEST_F(CargarEscenaTest, TheDelayedActionIsFoundByItsCapitalisedName) {
    build(cargarEscena("Ir", R"({"escena": "Dos", "fuente": "sonido",
                                 "miAudio": "audio/corto.wav"})"));
    // The delayed call is looked up by a string in the type's operation table, and that lookup is
    // case-sensitive.
    const TypeInfo& type = engine().types().of<Cargar_Escena>();
    ASSERT_NE(type.findOperation("Cargar_es"), nullptr);
    EXPECT_EQ(type.findOperation("cargar_es"), nullptr)
        << "a lower-case name would not resolve, and the press would schedule nothing";
    call("Ir", "Cargar_Escena", "cargar");
    // No error and one pending call together show that the name used by the press was resolved.
    EXPECT_TRUE(lines("log error").empty());
    EXPECT_EQ(engine().scheduler().pendingCalls(), 1u);
}

// ---------------------------------------------------------------------------------------------
// home

using HomeTest = ClickSceneTest;

TEST_F(HomeTest, VolverGoesToTheCoverOnceTheClipHasPlayedOut) {
    // The scene sets no target, as home has no field for one; volver itself goes to "Portada".
    build(R"({"id": "casa", "name": "Casa", "components": [{"type": "home", "fields":
                {"fuente": "sonido", "miAudio": "audio/largo.wav"}}]})");
    call("Casa", "home", "volver");
    EXPECT_EQ(count(kPlayLargo), 1u);
    tick(0.249);
    EXPECT_FALSE(loadAsked());
    tick(0.001);
    tick();
    EXPECT_EQ(scene(), "Portada");
}

// ---------------------------------------------------------------------------------------------
// Interfaz

class InterfazTest : public ClickSceneTest {
protected:
    void SetUp() override {
        ClickSceneTest::SetUp();
        // The picture and the skin have to exist before buildInterfaz opens the scene that refers
        // to them.
        assets_.png("pictures/inicio.png", 8, 8);
        assets_.write("skins/interfaz.json",
                      R"({"button": {"background": [0.1, 0.2, 0.3, 0.4], "fontSize": 17}})");
    }
    // Without a skin the Mi_interfaz field is left out of the JSON altogether, not set to an empty
    // path.
    void buildInterfaz(bool withSkin) {
        build(std::string(R"({"id": "hud", "name": "Hud", "components": [{"type": "Interfaz",
                "fields": {"Inicio": "pictures/inicio.png", "fuente": "sonido",
                           "miAudio": "audio/corto.wav")") +
              (withSkin ? R"(, "Mi_interfaz": "skins/interfaz.json")" : "") + "}}]}");
    }
    // Returns copies of the Button entries of the current draw list and skips other kinds of draw.
    std::vector<GuiDraw> buttons() {
        std::vector<GuiDraw> out;
        for (const GuiDraw& d : engine().gui().drawList())
            if (d.kind == GuiDrawKind::Button)
                out.push_back(d);
        return out;
    }
};

struct RectCase {
    int width;
    int height;
    bool skin;
    Rect expected;
};

void PrintTo(const RectCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << (c.skin ? " with Mi_interfaz" : " without Mi_interfaz");
}

class InterfazRectTest : public InterfazTest, public ::testing::WithParamInterface<RectCase> {};

// The button starts at 80% of the width and 1% of the height and takes 20% of each: for 1280x720
// that is x 1024, y 7.2, width 256 and height 144.
TEST_P(InterfazRectTest, TheButtonTakesTheTopRightCornerInSinglePrecision) {
    const RectCase& c = GetParam();
    buildInterfaz(c.skin);
    // Set before the tick, because the pass inside the tick computes the rectangle from the screen
    // size.
    engine().screen() = Screen{c.width, c.height};
    tick();
    const std::vector<GuiDraw> drawn = buttons();
    ASSERT_EQ(drawn.size(), 1u);
    // Exact 32-bit comparisons: 10.8f and 7.2f are what the single-precision products give.
    EXPECT_EQ(drawn[0].rect.x, c.expected.x);
    EXPECT_EQ(drawn[0].rect.y, c.expected.y);
    EXPECT_EQ(drawn[0].rect.width, c.expected.width);
    EXPECT_EQ(drawn[0].rect.height, c.expected.height);
    EXPECT_EQ(count("gui button " + formatRect(c.expected) + " pictures/inicio.png"), 1u);
    // ASSERT guards the dereference on the next line.
    ASSERT_NE(drawn[0].texture.get(), nullptr);
    EXPECT_EQ(drawn[0].texture->path(), "pictures/inicio.png");
    // With the skin, 17 and the background come from skins/interfaz.json. Only the font size and
    // background are compared, so the other members here merely fill the struct.
    const GuiStyle expectedStyle =
        c.skin
            ? GuiStyle{17, {1, 1, 1, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, TextAnchor::MiddleCenter, false}
            : engine().gui().defaultSkin().button;
    EXPECT_EQ(drawn[0].style.fontSize, expectedStyle.fontSize);
    EXPECT_EQ(drawn[0].style.background, expectedStyle.background)
        << (c.skin ? "Mi_interfaz is in force for the pass" : "the skin in force is unchanged");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, InterfazRectTest,
    ::testing::Values(RectCase{1920, 1080, false, Rect{1536.0f, 10.8f, 384.0f, 216.0f}},
                      RectCase{1920, 1080, true, Rect{1536.0f, 10.8f, 384.0f, 216.0f}},
                      RectCase{1280, 720, false, Rect{1024.0f, 7.2f, 256.0f, 144.0f}},
                      RectCase{1280, 720, true, Rect{1024.0f, 7.2f, 256.0f, 144.0f}}));

TEST_F(InterfazTest, TheRectangleFollowsAResolutionChangeOnTheNextPass) {
    buildInterfaz(false);
    engine().screen() = Screen{1920, 1080};
    tick();
    engine().screen() = Screen{1080, 1920}; // turned to portrait
    tick();
    const std::vector<GuiDraw> drawn = buttons();
    // Several ticks have drawn by now, yet there is one button: the draw list holds the latest
    // pass only.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rect, Interfaz::buttonRect(1080, 1920));
    // A literal beside the call to buttonRect, so an error in that function cannot confirm itself:
    // 80% of 1080 is 864.
    EXPECT_EQ(drawn[0].rect.x, 864.0f);
    // The single-precision product 1920 x 0.01f rounds to the float just below 19.2f; a product
    // taken in double and narrowed afterwards would give 19.2f.
    EXPECT_EQ(drawn[0].rect.y, 1920.0f * 0.01f);
    EXPECT_NE(drawn[0].rect.y, static_cast<float>(1920.0 * 0.01));
    EXPECT_EQ(formatFloat(drawn[0].rect.y), "19.199999");
}

TEST_F(InterfazTest, AClickOnTheButtonPlaysTheClickAndThenGoesHome) {
    buildInterfaz(true);
    engine().screen() = Screen{1280, 720};
    tick();
    // At 1280x720 the button spans x 1024 to 1280 and y 7.2 to 151.2, so this point lies inside.
    const Vec2 inside{1100.0f, 50.0f};
    engine().gui().queueEvent(GuiEvent{GuiEventType::PointerDown, inside});
    engine().gui().queueEvent(GuiEvent{GuiEventType::PointerUp, inside});
    // Handles the queued events without moving the clock, so the full 0.15 s of the clip is still
    // ahead.
    tick(0.0);
    EXPECT_EQ(count(kPlayCorto), 1u);
    tick(0.15);
    tick();
    EXPECT_EQ(scene(), "Portada");
}

TEST_F(InterfazTest, AClickOutsideTheButtonDoesNothing) {
    buildInterfaz(false);
    engine().screen() = Screen{1280, 720};
    tick();
    const Vec2 outside{1000.0f, 50.0f}; // just left of x = 1024
    engine().gui().queueEvent(GuiEvent{GuiEventType::PointerDown, outside});
    engine().gui().queueEvent(GuiEvent{GuiEventType::PointerUp, outside});
    // One second is far longer than the 0.15 s clip, so a press taken by mistake would have asked
    // for its load here and changed the scene in the next tick.
    tick(1.0);
    tick();
    EXPECT_EQ(count("audio play"), 0u);
    EXPECT_EQ(scene(), "Uno");
}

} // namespace
} // namespace aula::test
