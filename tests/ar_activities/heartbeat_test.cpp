// The heartbeat activity togle_corazon01: the start step, the muted prompt while the target is not
// found, the speed buttons and the bottom label while it is, pitch and speed in 32-bit float
// steps, and what happens with the exterior model hidden or missing.
#include "ar_activities/ar_fixture.h"
#include "ar_activities/heartbeat.h"
#include "platform/services/animation.h"
#include "platform/services/audio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Values;
using S = TrackingStatus;

// "latido" and "exterior" are ids of objects in the scene that heart() builds, not their names, so
// renaming an object leaves these references intact. The two pictures are written by
// ArTest::SetUp().
constexpr const char* kAllFields = R"({"audioc": "latido", "anim": "exterior",
    "mas": "pictures/mas.png", "menos": "pictures/menos.png"})";

// The defaults describe a complete scene; a test changes one member to take away or rename a
// single piece and see what the activity does without it.
struct HeartScene {
    std::string fields = kAllFields;
    std::string exteriorName = "corAnimadExt";
    bool interior = true;
    bool withTarget = true;
};

// "Objetivo" with its target and the component; under it the looping heartbeat "Latido" (pitch 0.5
// in the file), the exterior model with the animator (speed 2 in the file) and the interior model.
std::string heart(const HeartScene& s = {}) {
    // The order of the children matters: the exterior model must stay second, since the fixture
    // reaches it by position. The file's pitch of 0.5 and speed of 2 differ from the 1 that the
    // start step sets, so a test can tell whether that step touched them.
    return R"({"id": "objetivo", "name": "Objetivo", "components": [)" +
           std::string(s.withTarget ? R"({"type": "ImageTarget"}, )" : "") +
           R"({"type": "togle_corazon01", "fields": )" + s.fields + R"(}],
        "children": [
          {"id": "latido", "name": "Latido", "components": [{"type": "AudioSource", "fields":
              {"clip": "audio/latido.wav", "loop": true, "playOnAwake": true, "pitch": 0.5}}]},
          {"id": "exterior", "name": ")" +
           s.exteriorName + R"(", "components": [{"type": "Animator", "fields": {"speed": 2}}]})" +
           (s.interior ? R"(, {"id": "interior", "name": "corazonInteriores"})" : "") + "]}";
}

class HeartbeatTest : public ArTest {
protected:
    // The accessors dereference what they find without a check, so they suit only a scene that is
    // open and has the object.
    AudioSource& audio() { return *object("Latido")->getComponent<AudioSource>(); }
    // Goes by position among the children of "Objetivo" and not by name, because a test may give
    // the exterior model another name.
    Animator& animator() { return *object("Objetivo")->children()[1]->getComponent<Animator>(); }
    SceneObject& exterior() { return *object("Objetivo")->children()[1]; }
    // Opens the scene, starts it, and has the target tracked from the next tick on.
    void openTracked(const HeartScene& s = {}, int width = 800, int height = 480) {
        // Two ticks are needed. The first runs the start step and a prompt pass, which mutes the
        // sound and leaves size 30 in the label style at this height; the second delivers the
        // status and draws the found pass. Tests that count transcript lines or frames rely on
        // both.
        openScan(heart(s), width, height);
        tick();
        report({S::Tracked});
        tick();
    }
    // Centres of the buttons on 800 x 480: faster (720, 384, 80, 48), slower (720, 432, 80, 48).
    void faster() { tapAt({760.0f, 408.0f}); }
    // The tap points are fixed for 800 x 480. On another screen size they miss: at 1920 x 1080 the
    // buttons begin at x = 1728. A tap also runs one tick, so each press moves the frame count on
    // by one.
    void slower() { tapAt({760.0f, 456.0f}); }
};

TEST_F(HeartbeatTest, TheStartHidesTheInteriorModelAndSetsPitchAndSpeedTo1) {
    openScan(heart());
    // No tick has run yet, so this is still the value from the scene file; it shows that the 1
    // checked below comes from the start step.
    EXPECT_EQ(audio().pitch(), 0.5f);
    tick();
    EXPECT_FALSE(object("corazonInteriores")->activeSelf());
    EXPECT_TRUE(exterior().activeSelf());
    EXPECT_EQ(audio().pitch(), 1.0f);
    EXPECT_EQ(animator().speed(), 1.0f);
    EXPECT_EQ(count("audio pitch Latido 1"), 1u);
    EXPECT_EQ(count("anim speed corAnimadExt 1"), 1u);
    EXPECT_THAT(lines("log error"), IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Found and not found.

class HeartStatusTest : public HeartbeatTest, public ::testing::WithParamInterface<int> {};

// The parameter is the raw number of a TrackingStatus, so that all five values from 0 to 4 go
// through the same steps. Only 2 and 3 count as found.
TEST_P(HeartStatusTest, DetectedAndTrackedShowTheButtonsAndUnmuteOtherStatusesKeepTheMutedPrompt) {
    const int status = GetParam();
    const bool found = status == 2 || status == 3;
    openScan(heart());
    tick();
    EXPECT_TRUE(audio().mute()) << "not found from the start";
    report({static_cast<TrackingStatus>(status)});
    tick();
    EXPECT_EQ(audio().mute(), !found);
    // The rectangles are fractions of the screen. At 800 x 480 the buttons sit at x = 0.9 x 800 =
    // 720 and y = 0.8 and 0.9 x 480 = 384 and 432, each a tenth of the screen wide and high. The
    // labels start at 0.4 x 800 = 320 and 0.28 x 800 = 224, and are 0.08 x 480 high, which in
    // 32-bit floats prints as 38.399998.
    const std::vector<std::string> drawn = drawnLastTick();
    if (found)
        EXPECT_THAT(drawn, ElementsAre("button 720 384 80 48 pictures/mas.png",
                                       "button 720 432 80 48 pictures/menos.png",
                                       "label 320 432 800 38.399998 size=24 \"<b>Toca el "
                                       "Corazon</b>\""));
    else
        EXPECT_THAT(drawn, ElementsAre("box 0 0 800 480 size=0 \"\"",
                                       "label 224 240 800 38.399998 size=30 \"<b>Actividad 02: "
                                       "Latido del corazón</b>\""));
    EXPECT_FALSE(loadAsked()) << "the activity runs in its own scene";
}

INSTANTIATE_TEST_SUITE_P(Statuses, HeartStatusTest, Values(0, 1, 2, 3, 4));

// The same fractions on a larger screen: 0.28 x 1920 = 537.6 and 0.08 x 1080 = 86.4. The font
// sizes do not scale smoothly but by whole steps: 1080 / 480 counts as 2, hence 60 for the prompt
// and 48 beside the buttons.
TEST_F(HeartbeatTest, On1920x1080TheRectanglesAndSizesAreTheSinglePrecisionOnes) {
    openScan(heart(), 1920, 1080);
    tick();
    EXPECT_THAT(drawnLastTick(),
                ElementsAre("box 0 0 1920 1080 size=0 \"\"",
                            "label 537.6 540 1920 86.4 size=60 \"<b>Actividad 02: Latido del "
                            "corazón</b>\""));
    report({S::Detected});
    tick();
    EXPECT_THAT(drawnLastTick(),
                ElementsAre("button 1728 864 192 108 pictures/mas.png",
                            "button 1728 972 192 108 pictures/menos.png",
                            "label 768 972 1920 86.4 size=48 \"<b>Toca el Corazon</b>\""));
}

// Prompt size (S = 30) and button-row size (S = 24) by screen height; at size 0 no label is drawn.
struct HeartHeightCase {
    int height;
    int prompt;
    int buttons;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const HeartHeightCase& c, std::ostream* os) {
    *os << "height " << c.height;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class HeartHeightTest : public HeartbeatTest,
                        public ::testing::WithParamInterface<HeartHeightCase> {};

TEST_P(HeartHeightTest, BothSizesStepWithWholeMultiplesOf480Pixels) {
    const HeartHeightCase& c = GetParam();
    openScan(heart(), 800, c.height);
    tick();
    // The size is read from the default skin because this scene sets no skin of its own. The
    // activity writes it there during the pass and it remains afterwards, which the tests with the
    // hidden model build on.
    EXPECT_EQ(engine().gui().defaultSkin().label.fontSize, c.prompt);
    EXPECT_EQ(count("gui label"), c.prompt == 0 ? 0u : 1u);
    report({S::Tracked});
    tick();
    EXPECT_EQ(engine().gui().defaultSkin().label.fontSize, c.buttons);
    EXPECT_EQ(count("gui button"), 2u) << "the buttons show pictures, whatever the size";
    // The prompt label starts at x = 224 on this width, so matching "320 " counts the bottom label
    // alone, although the transcript still holds the prompt from the first tick.
    EXPECT_EQ(count("gui label 320 "), c.buttons == 0 ? 0u : 1u);
    if (c.buttons != 0) {
        EXPECT_EQ(count(" size=" + std::to_string(c.buttons) + " \"<b>Toca el Corazon</b>\""), 1u);
    }
}

// The division drops the remainder: 479 gives 0 steps and so size 0, 1440 gives 3 (90 and 72), and
// 2160, which is 4.5 times 480, gives 4 (120 and 96).
INSTANTIATE_TEST_SUITE_P(Heights, HeartHeightTest,
                         Values(HeartHeightCase{479, 0, 0}, HeartHeightCase{480, 30, 24},
                                HeartHeightCase{1080, 60, 48}, HeartHeightCase{1440, 90, 72},
                                HeartHeightCase{2160, 120, 96}),
                         [](const auto& info) { return std::to_string(info.param.height); });

// ---------------------------------------------------------------------------------------------
// The speed buttons.

TEST_F(HeartbeatTest, ThreePressesUpGive1Point3AndThreeDownReturnTo1) {
    openTracked();
    faster();
    // The first line comes from the start step, the second from the press.
    EXPECT_THAT(lines("audio pitch"),
                ElementsAre("audio pitch Latido 1", "audio pitch Latido 1.1"));
    faster();
    faster();
    // EXPECT_FLOAT_EQ allows a few units in the last place, needed here because adding 0.1f three
    // times ends one step above 1.3f. The exact text is checked through the transcript two lines
    // below.
    EXPECT_FLOAT_EQ(audio().pitch(), 1.3f);
    EXPECT_FLOAT_EQ(animator().speed(), 1.3f);
    EXPECT_EQ(count("audio pitch Latido 1.3000001"), 1u) << "the float sum, one step above 1.3f";
    slower();
    slower();
    slower();
    // Compared exactly: the three subtractions undo the rounding of the three additions and land
    // on 1 itself.
    EXPECT_EQ(audio().pitch(), 1.0f);
    EXPECT_EQ(animator().speed(), 1.0f);
}

TEST_F(HeartbeatTest, APressSetsThePitchFirstAndThenTheSpeed) {
    openTracked();
    // Remembers where the transcript ends, so that the pitch and speed lines written by the start
    // step are left out and only those of the press are compared.
    const std::size_t from = engine().transcript().lines().size();
    faster();
    std::vector<std::string> changes;
    for (std::size_t i = from; i < engine().transcript().lines().size(); ++i) {
        const std::string& body = engine().transcript().lines()[i].body;
        if (body.rfind("audio pitch", 0) == 0 || body.rfind("anim speed", 0) == 0)
            changes.push_back(body);
    }
    EXPECT_THAT(changes, ElementsAre("audio pitch Latido 1.1", "anim speed corAnimadExt 1.1"));
}

TEST_F(HeartbeatTest, TenPressesDownLeaveATinyNegativeValueAndTheLayersPauseAndRunBackward) {
    openTracked();
    for (int i = 0; i < 10; ++i)
        slower();
    EXPECT_NE(audio().pitch(), 0.0f);
    EXPECT_LT(audio().pitch(), 0.0f);
    EXPECT_NEAR(audio().pitch(), -7.4505806e-08f, 1e-12f);
    // Exact equality holds because pitch and speed start from the same 1 and go through the same
    // steps.
    EXPECT_EQ(animator().speed(), audio().pitch());
    slower();
    EXPECT_NEAR(audio().pitch(), -0.1f, 1e-6f) << "clearly negative now, and kept as computed";
    EXPECT_EQ(count("audio pitch Latido -0.100000076"), 1u);

    // The audio layer holds a source at a pitch at or below 0 where it is; the animation layer
    // runs the state backward.
    const float soundAt = audio().time();
    // Both positions are taken just before a tick of half a second, long enough for a clear
    // difference: the sound has to stay exactly where it was while the animation state moves back.
    const float poseAt = animator().stateTime();
    tick(0.5);
    EXPECT_EQ(audio().time(), soundAt);
    EXPECT_LT(animator().stateTime(), poseAt);
}

// Taps the very points where the buttons would be. The pitch and speed of 1 come from the start
// step, and no button line may appear in any of the passes, not just the last.
TEST_F(HeartbeatTest, WithoutTheTargetTheButtonPlacesTakeNoPresses) {
    openScan(heart());
    tick();
    faster();
    slower();
    EXPECT_EQ(audio().pitch(), 1.0f);
    EXPECT_EQ(animator().speed(), 1.0f);
    EXPECT_EQ(count("gui button"), 0u);
}

// ---------------------------------------------------------------------------------------------
// Muting, and the exterior model hidden.

TEST_F(HeartbeatTest, LosingTheTargetMutesOnTheNextPassAndRegainingItUnmutes) {
    openTracked();
    EXPECT_FALSE(audio().mute());
    // openTracked() has just run the tick that found the target, so this is the frame of the first
    // unmute. Each tick below adds one frame, which gives the found + 1 and found + 2 expected
    // later.
    const std::uint64_t found = engine().time().frameCount;
    report({S::Limited});
    tick();
    EXPECT_TRUE(audio().mute());
    // The count covers the whole transcript: one prompt from the first pass, one from the pass
    // after the loss.
    EXPECT_EQ(count("gui label 224 240 800 38.399998 size=30"), 2u) << "the prompt is back";
    report({S::Tracked});
    tick();
    EXPECT_FALSE(audio().mute());
    // Frames are collected next to the texts because a mute that came one pass late would leave
    // the same four lines in the same order.
    std::vector<std::uint64_t> muteFrames;
    for (const auto& l : engine().transcript().lines())
        if (l.body.rfind("audio mute Latido", 0) == 0)
            muteFrames.push_back(l.frame);
    // Muted at the first pass, unmuted when found, muted after the loss, unmuted again.
    EXPECT_THAT(muteFrames, ElementsAre(1u, found, found + 1, found + 2));
    EXPECT_THAT(lines("audio mute Latido"),
                ElementsAre("audio mute Latido true", "audio mute Latido false",
                            "audio mute Latido true", "audio mute Latido false"));
}

// With the exterior model hidden the found pass draws only the bottom label, at the size the label
// style holds from an earlier pass, and leaves the mute state as it was.
struct HiddenCase {
    const char* name;
    int height;
    bool foundBeforeHiding; // else the target is found only after the model is hidden
    // Whether the sound is muted at the end, which depends on the last pass before the model was
    // hidden: a prompt pass leaves it muted, a pass with the buttons leaves it unmuted.
    bool muted;
    int size; // 0: no label drawn
};

void PrintTo(const HiddenCase& c, std::ostream* os) {
    *os << c.name;
}

class HiddenExteriorTest : public HeartbeatTest,
                           public ::testing::WithParamInterface<HiddenCase> {};

// A found pass with the model hidden does not set a font size, so the label takes whatever the
// last full pass wrote. At height 1080 that is 24 x 2 = 48 after the buttons but 30 x 2 = 60 after
// the prompt.
TEST_P(HiddenExteriorTest, OnlyTheBottomLabelIsDrawnAtTheSizeLeftInTheStyle) {
    const HiddenCase& c = GetParam();
    openScan(heart(), 800, c.height);
    tick(); // the prompt: muted, size 30 x steps
    if (c.foundBeforeHiding) {
        report({S::Tracked});
        tick(); // the buttons: unmuted, size 24 x steps
    }
    exterior().setActive(false); // as the tap actions swap the models
    // Counted after the set-up passes, so the comparison below sees any mute line written while
    // the model is hidden, even one that sets the same value again.
    const std::size_t mutes = count("audio mute");
    report({S::Detected});
    // Two passes run so that a change made only on the second one would show too; the draws
    // compared at the end are those of the second.
    tick();
    tick();
    EXPECT_EQ(audio().mute(), c.muted);
    EXPECT_EQ(count("audio mute"), mutes) << "the mute state is left as it was";
    // Stays empty for size 0, when nothing at all may be drawn. The positions are written out for
    // the two heights where a label appears: 0.9 x 480 = 432 and 0.9 x 1080 = 972.
    std::vector<std::string> expected;
    if (c.size != 0)
        expected.push_back(
            "label " + std::string(c.height == 480 ? "320 432 800 38.399998" : "320 972 800 86.4") +
            " size=" + std::to_string(c.size) + " \"<b>Toca el Corazon</b>\"");
    EXPECT_THAT(drawnLastTick(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Histories, HiddenExteriorTest,
                         Values(HiddenCase{"AfterTheButtons", 1080, true, false, 48},
                                HiddenCase{"AfterThePrompt", 1080, false, true, 60},
                                HiddenCase{"AfterThePromptAt480", 480, false, true, 30},
                                HiddenCase{"AfterAPromptAtSize0", 479, false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Scenes set up wrong.

TEST_F(HeartbeatTest, AMissingExteriorModelIsLoggedAndCountsAsHidden) {
    HeartScene s;
    // Only the name changes. The field "anim" refers to the object by its id and still resolves,
    // so the failed search by name is the single error expected.
    s.exteriorName = "OtroCorazon";
    openTracked(s);
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error togle_corazon01.start: no active object named "
                            "\"corAnimadExt\" in the scene; the speed buttons stay hidden as if "
                            "the exterior heart model were"));
    // Size 30 is left over from the prompt pass of the first tick, as with a model that is present
    // but hidden.
    EXPECT_THAT(drawnLastTick(),
                ElementsAre("label 320 432 800 38.399998 size=30 \"<b>Toca el Corazon</b>\""));
    EXPECT_TRUE(audio().mute()) << "never unmuted";
}

TEST_F(HeartbeatTest, AMissingInteriorModelIsLoggedAndTheRestWorks) {
    HeartScene s;
    // Without the interior model the start step has nothing to hide. It logs that and carries on,
    // so the pitch still starts from 1 and one press gives 1.1.
    s.interior = false;
    openTracked(s);
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error togle_corazon01.start: no active object named "
                            "\"corazonInteriores\" in the scene, so there is none to hide"));
    faster();
    EXPECT_FLOAT_EQ(audio().pitch(), 1.1f);
}

TEST_F(HeartbeatTest, UnsetSoundOrAnimationIsLoggedAndThePressesChangeWhatIsThere) {
    HeartScene s;
    // Leaves out "audioc" and "anim" while the objects themselves stay in the scene, so the values
    // checked below show that the activity does not go looking for a source or an animator by
    // itself.
    s.fields = R"({"mas": "pictures/mas.png", "menos": "pictures/menos.png"})";
    openTracked(s);
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error togle_corazon01.start: the field \"audioc\" of object "
                            "\"Objetivo\" is not set; the heartbeat has no sound to mute or "
                            "pitch",
                            "log error togle_corazon01.start: the field \"anim\" of object "
                            "\"Objetivo\" is not set; the heartbeat has no animation to speed up "
                            "or slow down"));
    // The exterior model is there and active, so the buttons are drawn and the press is taken. The
    // values stay at the 0.5 and 2 of the scene file because the start step had no references
    // through which to set them to 1.
    faster();
    EXPECT_EQ(audio().pitch(), 0.5f) << "the source nobody named keeps its own pitch";
    EXPECT_EQ(animator().speed(), 2.0f);
    EXPECT_EQ(count("log error"), 2u) << "the presses themselves raise nothing";

    s.fields = R"({"audioc": "latido"})"; // no pictures: buttons without a picture still work
    // Opens a second scene in the same test, now with the sound set but neither animation nor
    // pictures. The pitch must change even though there is no animator to change with it.
    openTracked(s);
    EXPECT_EQ(count("gui button 720 384 80 48 (none)"), 1u);
    faster();
    EXPECT_FLOAT_EQ(audio().pitch(), 1.1f);
}

TEST_F(HeartbeatTest, WithoutAnImageTargetTheMutedPromptStays) {
    HeartScene s;
    s.withTarget = false;
    openScan(heart(s));
    // Several passes, to show that the prompt is not just a first-frame state. With no target
    // there is nothing to report on, so no status is sent.
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_TRUE(audio().mute());
    // The two draws are the box and the prompt label.
    EXPECT_EQ(drawnLastTick().size(), 2u);
    EXPECT_THAT(lines("log error"), IsEmpty());
}

TEST_F(HeartbeatTest, TheFieldsAreListedInOrderWithTheEditorOnesPublic) {
    // No tick is needed, as the field list belongs to the registered type and not to a running
    // component.
    openScan(heart());
    const TypeInfo& type = engine().types().of<togle_corazon01>();
    std::vector<std::string> names, publicOnes;
    for (const FieldInfo& f : type.fields) {
        names.push_back(f.name);
        if (f.access == Access::Public)
            publicOnes.push_back(f.name);
    }
    // ElementsAre compares the order as well, so moving a field in the registration fails here
    // even if nothing else changes.
    EXPECT_THAT(names,
                ElementsAre("mTrackableBehaviour", "mShowGUIButton", "corazon01", "corazon02",
                            "Mi_interfaz", "defaultResolutionHeight", "defaultFontSize",
                            "defaultFontSize2", "audioc", "anim", "mas", "menos"));
    EXPECT_THAT(publicOnes, ElementsAre("Mi_interfaz", "audioc", "anim", "mas", "menos"));
}

} // namespace
} // namespace aula::test
