// The target-found launchers Mensaje_a1 .. Mensaje_a5: the prompt while the target is not found,
// the load of the activity's second scene on the first GUI pass after it is, rectangles and font
// sizes in single precision, and Mensaje_a1's extra steps.
#include "ar_activities/ar_fixture.h"
#include "ar_activities/launchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::Combine;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Values;

// The scan object "Objetivo": an image target (unless left out) and the launcher.
std::string launcher(const std::string& type, const std::string& fields = "{}",
                     bool withTarget = true) {
    // The target comes before the launcher in the component list. `fields` is pasted in as it is
    // and has to be a whole JSON object, "{}" when nothing is set.
    return R"({"id": "objetivo", "name": "Objetivo", "components": [)" +
           std::string(withTarget
                           ? R"({"type": "ImageTarget", "fields": {"targetName": "ficha"}}, )"
                           : "") +
           R"({"type": ")" + type + R"(", "fields": )" + fields + "}]}";
}

// Shares its index with kScenes: the launcher at index i loads the scene at index i, so the two
// arrays must keep the same order and length. The parameterized tests below pass this index
// instead of a name.
const char* const kMembers[] = {"Mensaje_a1", "Mensaje_a2", "Mensaje_a3", "Mensaje_a4",
                                "Mensaje_a5"};
const char* const kScenes[] = {"Actividad01b", "Actividad02b", "Actividad03b", "Actividad04b",
                               "Actividad05b"};

using LauncherTest = ArTest;

// ---------------------------------------------------------------------------------------------
// Found and not found, for every member and every status.

class StatusTest : public ArTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

// The load takes two ticks to see. In the pass after the report the launcher asks for the scene
// and draws nothing; the scene becomes the active one in the following tick, which is why the name
// is checked only after one more.
TEST_P(StatusTest, DetectedAndTrackedLoadTheMembersSceneAndEveryOtherStatusKeepsThePrompt) {
    const auto [member, status] = GetParam();
    const bool found = status == 2 || status == 3;
    openScan(launcher(kMembers[member]));
    tick();
    // An assertion and not an expectation, because the checks after the report mean something only
    // if the prompt was on screen before it. Mensaje_a1 has two draws here as well, since no hand
    // picture is set.
    ASSERT_EQ(drawnLastTick().size(), 2u) << "box and title while nothing is reported";
    ASSERT_FALSE(loadAsked());

    report({static_cast<TrackingStatus>(status)});
    tick();
    EXPECT_EQ(loadAsked(), found);
    if (found)
        EXPECT_THAT(drawnLastTick(), IsEmpty()) << "the pass that loads draws nothing";
    else
        EXPECT_EQ(drawnLastTick().size(), 2u);
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), found ? kScenes[member] : "Escaneo");
}

// Every launcher with every status value, 5 x 5 = 25 cases.
INSTANTIATE_TEST_SUITE_P(MembersAndStatuses, StatusTest,
                         Combine(Values(0, 1, 2, 3, 4), Values(0, 1, 2, 3, 4)),
                         [](const auto& info) {
                             // Gives names such as "Mensaje_a3_status2". GoogleTest requires them
                             // to be unique and made of letters, digits and underscores, which
                             // both halves keep to.
                             return std::string(kMembers[std::get<0>(info.param)]) + "_status" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Statuses arriving within one tick: only the last one counts at the GUI pass.
struct SequenceCase {
    const char* name;
    std::vector<TrackingStatus> statuses;
    // Whether the last status of the list is one that counts as found.
    bool loads;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class SequenceTest : public ArTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTest, OnlyTheStatusInForceAtTheGuiPassDecides) {
    openScan(launcher("Mensaje_a3"));
    tick();
    // All statuses are reported before a single tick, so they are delivered together and the GUI
    // pass sees only the result. A found status that is overtaken in the same tick must not leave
    // a load behind.
    for (TrackingStatus s : GetParam().statuses)
        engine().service<Tracking>().report(target(), s);
    tick();
    EXPECT_EQ(loadAsked(), GetParam().loads);
    EXPECT_EQ(drawnLastTick().empty(), GetParam().loads);
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), GetParam().loads ? "Actividad03b" : "Escaneo");
}

using S = TrackingStatus;
// The cases go both ways: found and then lost keeps the prompt, lost and then found loads.
// "TrackedThenExtended" shows that ExtendedTracked does not count as found, even straight after
// Tracked.
INSTANTIATE_TEST_SUITE_P(
    InOneTick, SequenceTest,
    Values(SequenceCase{"FoundThenLost", {S::Tracked, S::NoPose}, false},
           SequenceCase{"DetectedThenLimited", {S::Detected, S::Limited}, false},
           SequenceCase{"TrackedThenExtended", {S::Tracked, S::ExtendedTracked}, false},
           SequenceCase{"LostThenFound", {S::Limited, S::Detected}, true},
           SequenceCase{"DetectedThenTracked", {S::Detected, S::Tracked}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherTest, ATargetAlreadyTrackedAtStartLoadsOnTheFirstPassWithoutDrawing) {
    openScan(launcher("Mensaje_a1", R"({"mano_touch": "pictures/mano.png", "textos": "textos"})") +
             R"(, {"id": "textos", "name": "Textos"})");
    report({S::Tracked}); // delivered in the first tick's input step, before the launcher starts
    tick();
    // Even the very first pass may skip the prompt: the status is in force before the launcher
    // draws anything, so neither the box nor the hand appears for one frame.
    EXPECT_THAT(drawnLastTick(), IsEmpty());
    EXPECT_TRUE(loadAsked());
    // Looks the object up in the scan scene, which is still active in this tick; after the next
    // one it would no longer be found.
    EXPECT_FALSE(object("Textos")->activeSelf()) << "the start step still hides textos";
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Actividad01b");
}

TEST_F(LauncherTest, WithoutAnImageTargetThePromptStaysAndNothingIsSaid) {
    openScan(launcher("Mensaje_a2", "{}", false));
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(drawnLastTick().size(), 2u);
    EXPECT_FALSE(loadAsked());
    // Matches log lines of any level, so a mere warning about the absent target would fail as
    // well.
    EXPECT_THAT(lines("log "), IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// What the prompt draws: rectangles as 32-bit float products, font sizes, texts byte for byte.

struct PromptCase {
    // Index into kMembers. Case 0, Mensaje_a1, is the one that also gets the hand picture.
    int member;
    int width;
    int height;
    std::vector<std::string> drawn;
};

// The cases below have no name generator and are numbered by GoogleTest, so this text is what
// tells which launcher and screen failed.
void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << kMembers[c.member] << " on " << c.width << "x" << c.height;
}

class PromptTest : public ArTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptTest, TheBoxTheTitleAndTheHandAreDrawnInSinglePrecision) {
    const PromptCase& c = GetParam();
    const std::string fields =
        c.member == 0 ? R"({"mano_touch": "pictures/mano.png"})" : std::string("{}");
    openScan(launcher(kMembers[c.member], fields), c.width, c.height);
    tick();
    EXPECT_THAT(drawnLastTick(), ElementsAreArray(c.drawn));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PromptTest,
    Values(PromptCase{0,
                      800,
                      480,
                      {"box 0 0 800 480 size=0 \"\"",
                       "label 256 240 800 38.399998 size=30 \"<b>Río Petorca: La Mega Sequía</b>\"",
                       "texture 200 336 409.6 96 pictures/mano.png"}},
           PromptCase{0,
                      1920,
                      1080,
                      {"box 0 0 1920 1080 size=0 \"\"",
                       "label 614.39996 540 1920 86.4 size=60 \"<b>Río Petorca: La Mega "
                       "Sequía</b>\"",
                       "texture 480 756 983.04004 216 pictures/mano.png"}},
           PromptCase{1,
                      800,
                      480,
                      {"box 0 0 800 480 size=0 \"\"",
                       "label 240.00002 240 800 96 size=30 \"<b>Glaciares Cuenca de "
                       "Aconcagua:\\n Cambios en los últimos 30 años</b>\""}},
           PromptCase{1,
                      1920,
                      1080,
                      {"box 0 0 1920 1080 size=0 \"\"",
                       "label 576 540 1920 216 size=60 \"<b>Glaciares Cuenca de "
                       "Aconcagua:\\n Cambios en los últimos 30 años</b>\""}},
           PromptCase{2,
                      800,
                      480,
                      {"box 0 0 800 480 size=0 \"\"",
                       "label 256 240 800 38.399998 size=30 \"<b>Parque La Campana: El bosque "
                       "se seca</b>\""}},
           PromptCase{2,
                      1920,
                      1080,
                      {"box 0 0 1920 1080 size=0 \"\"",
                       "label 614.39996 540 1920 86.4 size=60 \"<b>Parque La Campana: El "
                       "bosque se seca</b>\""}},
           PromptCase{3,
                      800,
                      480,
                      {"box 0 0 800 480 size=0 \"\"",
                       "label 200 240 800 96 size=30 \"<b>Area Metropolitana de Valparaíso: "
                       "\\n                Cambios Globales</b>\""}},
           PromptCase{3,
                      1920,
                      1080,
                      {"box 0 0 1920 1080 size=0 \"\"",
                       "label 480 540 1920 216 size=60 \"<b>Area Metropolitana de Valparaíso: "
                       "\\n                Cambios Globales</b>\""}},
           PromptCase{4,
                      800,
                      480,
                      {"box 0 0 800 480 size=0 \"\"",
                       "label 288 240 800 38.399998 size=30 \"<b>Latido del corazón</b>\""}},
           PromptCase{4,
                      1920,
                      1080,
                      {"box 0 0 1920 1080 size=0 \"\"",
                       "label 691.2 540 1920 86.4 size=60 \"<b>Latido del corazón</b>\""}}));

// Reads the draw list instead of the transcript, so the rectangle is compared as floats with no
// formatting in between. Multiplying in double and rounding at the end would give 614.4f, one
// float away from the expected 614.39996f.
TEST_F(LauncherTest, TheTitleRectangleIsTheSinglePrecisionProductNotARoundedDouble) {
    openScan(launcher("Mensaje_a1"), 1920, 1080);
    tick();
    const std::vector<GuiDraw>& drawn = engine().gui().drawList();
    // The size is asserted before indexing: [0] is the box and [1] the title, with no hand because
    // the picture is not set.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].rect, (Rect{614.39996f, 540.0f, 1920.0f, 86.4f}));
    EXPECT_NE(drawn[1].rect.x, static_cast<float>(1920.0 * 0.32)) << "that would be 614.4f";
    // The title keeps its real line breaks and spaces; only the transcript escapes them.
    openScan(launcher("Mensaje_a4"));
    tick();
    ASSERT_EQ(engine().gui().drawList().size(), 2u);
    // Here the line break is a real one, while the transcript lines in the prompt cases show it as
    // a backslash and an n.
    EXPECT_EQ(engine().gui().drawList()[1].text,
              "<b>Area Metropolitana de Valparaíso: \n                Cambios Globales</b>");
}

// The font size steps with whole multiples of 480 pixels; below 480 it is 0 and the title, which
// would show nothing, is not drawn.
struct HeightCase {
    int height;
    int size;
};

void PrintTo(const HeightCase& c, std::ostream* os) {
    *os << "height " << c.height;
}

class HeightTest : public ArTest, public ::testing::WithParamInterface<HeightCase> {};

// The width stays at 800, so the height alone drives the size.
TEST_P(HeightTest, TheTitleSizeIsTheWholeNumberOf480PixelStepsTimes30) {
    const HeightCase& c = GetParam();
    openScan(launcher("Mensaje_a3"), 800, c.height);
    tick();
    EXPECT_EQ(engine().gui().defaultSkin().label.fontSize, c.size)
        << "the size stays in the default skin's label style after the pass";
    const std::vector<std::string> drawn = drawnLastTick();
    // Stops before drawn[0] is read from an empty list. The box is expected at every height,
    // including those where the title is left out.
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].rfind("box 0 0 800 " + std::to_string(c.height) + " ", 0), 0u);
    if (c.size == 0) {
        EXPECT_EQ(drawn.size(), 1u) << "no title at font size 0";
    } else {
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_THAT(drawn[1], ::testing::HasSubstr(" size=" + std::to_string(c.size) + " "));
    }
}

// 959 is one pixel short of two steps and still gives 30, which shows that the quotient is cut and
// not rounded; 479 does the same at the edge between 0 and 1.
INSTANTIATE_TEST_SUITE_P(Heights, HeightTest,
                         Values(HeightCase{479, 0}, HeightCase{480, 30}, HeightCase{959, 30},
                                HeightCase{1080, 60}, HeightCase{1440, 90}, HeightCase{2160, 120}),
                         [](const auto& info) { return std::to_string(info.param.height); });

// The size goes into the label style of the skin in force: Mi_interfaz when set, else the
// default skin; it is still there after the pass, for every later label drawn with that style.
class SkinTest : public ArTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SkinTest, TheSizeIsWrittenIntoTheLabelStyleOfTheSkinInForceAndStaysThere) {
    const bool withSkin = GetParam();
    openScan(launcher("Mensaje_a2", withSkin ? R"({"Mi_interfaz": "skins/actividad.json"})" : "{}"),
             1920, 1080);
    tick();
    // get() gives null when the field is not set; the assertion below makes sure that the case
    // really runs with the skin it claims to have.
    const GuiSkin* skin = object("Objetivo")->getComponent<Mensaje_a2>()->Mi_interfaz.get();
    ASSERT_EQ(skin != nullptr, withSkin);
    // With a skin of its own the launcher must leave the default skin alone, at 0. Without one the
    // size lands there: 1080 / 480 counts as 2, so 2 x 30 = 60.
    EXPECT_EQ(engine().gui().defaultSkin().label.fontSize, withSkin ? 0 : 60);
    if (skin) {
        EXPECT_EQ(skin->label.fontSize, 60);
    }
    ASSERT_EQ(engine().gui().drawList().size(), 2u);
    // The skin file written by the fixture gives the box an opaque black background, which tells
    // it apart from the default one.
    EXPECT_EQ(engine().gui().drawList()[0].style.background,
              withSkin ? (Color{0, 0, 0, 1}) : engine().gui().defaultSkin().box.background)
        << "the box is drawn with the skin in force";
}

INSTANTIATE_TEST_SUITE_P(Skins, SkinTest, Values(false, true),
                         [](const auto& info) { return info.param ? "Mi_interfaz" : "default"; });

// ---------------------------------------------------------------------------------------------
// Mensaje_a1's extra steps.

struct ExtrasCase {
    const char* name;
    bool withTarget;
    bool textos;
    bool hand;
};

void PrintTo(const ExtrasCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtrasTest : public ArTest, public ::testing::WithParamInterface<ExtrasCase> {};

// Covers the two optional fields of Mensaje_a1 separately, and the hiding of textos without a
// target, since that step must not depend on one. An unset field is normal here and must not be
// logged.
TEST_P(ExtrasTest, TextosIsHiddenAtStartAndTheHandIsDrawnOnlyWhenSet) {
    const ExtrasCase& c = GetParam();
    // The JSON is put together by hand; the comma goes in only when both fields are present, so
    // every combination remains valid.
    std::string fields = "{";
    if (c.textos)
        fields += R"("textos": "textos")";
    if (c.hand)
        fields += std::string(c.textos ? ", " : "") + R"("mano_touch": "pictures/mano.png")";
    fields += "}";
    // The object "Textos" is in the scene in every case, even when the field does not refer to it.
    // That lets "NoTextos" check that the launcher leaves it active instead of finding it by name.
    openScan(launcher("Mensaje_a1", fields, c.withTarget) +
             R"(, {"id": "textos", "name": "Textos"})");
    tick();
    EXPECT_EQ(object("Textos")->activeSelf(), !c.textos);
    EXPECT_EQ(count("gui texture 200 336 409.6 96 pictures/mano.png"), c.hand ? 1u : 0u);
    // Together with the line above this rules out a texture drawn at some other place or with
    // another picture.
    EXPECT_EQ(count("gui texture"), c.hand ? 1u : 0u);
    EXPECT_EQ(count("gui label"), 1u);
    EXPECT_THAT(lines("log "), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Fields, ExtrasTest,
                         Values(ExtrasCase{"Everything", true, true, true},
                                ExtrasCase{"NoTargetStillHidesTextos", false, true, true},
                                ExtrasCase{"NoTextos", true, false, true},
                                ExtrasCase{"NoHand", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherTest, TheMembersHaveTheirFieldsInOrderAndOnlyMensaje_a1HasTheExtraOnes) {
    // An empty scene is enough, as the types are looked up by name in the registry and no launcher
    // has to exist.
    openScan("");
    const std::vector<std::string> common = {"mTrackableBehaviour", "mShowGUIButton", "Mi_interfaz",
                                             "defaultResolutionHeight", "defaultFontSize2"};
    for (const char* member : kMembers) {
        const TypeInfo* type = engine().types().find(member);
        // find() returns a pointer, and a launcher that is not registered has to end the test
        // here, before its fields are read.
        ASSERT_NE(type, nullptr) << member;
        std::vector<std::string> names;
        std::vector<std::string> publicOnes;
        for (const FieldInfo& f : type->fields) {
            names.push_back(f.name);
            if (f.access == Access::Public)
                publicOnes.push_back(f.name);
        }
        // Starts from the shared list in each round, so what is added for Mensaje_a1 does not
        // carry over to the next launcher. The extra fields go at the end because the comparison
        // includes the order.
        std::vector<std::string> expected = common;
        std::vector<std::string> expectedPublic = {"Mi_interfaz"};
        if (std::string(member) == "Mensaje_a1") {
            expected.insert(expected.end(), {"mano_touch", "textos"});
            expectedPublic.insert(expectedPublic.end(), {"mano_touch", "textos"});
        }
        EXPECT_EQ(names, expected) << member;
        EXPECT_EQ(publicOnes, expectedPublic) << member;
    }
}

} // namespace
} // namespace aula::test
