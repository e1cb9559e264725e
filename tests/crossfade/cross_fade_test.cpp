// The seven controllers in their scenes: the start-up step, the frame step at the values where
// the tables are easy to get wrong, the writes each frame makes (exactly the windows that contain
// v, in table order), and what the controllers leave alone.
#include "crossfade/cambiar_imagen.h"
#include "crossfade_fixture.h"
#include "platform/scene/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ---------------------------------------------------------------------------------------------
// Start-up

TEST_F(CrossFadeTest, StartUpMakesPictureOneOpaqueAndTheRestClearButForThoseThatKeepTheScene) {
    // openMember returns the writes of a single tick, which holds both the start-up step and the
    // first frame step, so the expected list joins the two in that order.
    for (const MemberInfo& m : members()) {
        const std::vector<std::string> writes = openMember(m.name);
        std::vector<std::string> want;
        // Start-up writes each picture once, in picture order. A picture that keeps its scene
        // alpha is written too, with the 0.5 it already had, so it still adds a line here.
        for (std::size_t k = 1; k <= m.pictures; ++k)
            want.push_back(written(k, k == 1                          ? 1.0f
                                      : m.sequence.keepsSceneAlpha(k) ? sceneColor(k).a
                                                                      : 0.0f));
        // Then the first frame step, with the slider at 0: window 1 only (and, in 03c, its
        // clearing of picture 2).
        want.push_back(written(1, 1.0f));
        // Window 1 of this member forces picture 2 to 0 even though start-up has just cleared it.
        // The write is not skipped for being redundant, so it must be expected a second time.
        if (std::string(m.name) == "CambiarImagen03c")
            want.push_back(written(2, 0.0f));
        EXPECT_THAT(writes, ElementsAreArray(want)) << m.name;
    }
}

// The times follow from the table. Picture 12 fades in from 1.5 * 12 - 3.5 = 14.5, so
// CambiarImagen03 first writes it there with alpha 0, and 14.75 gives 0.25. In CambiarImagen03c
// the fade-out of picture 11, over [14, 15), clears picture 12 before its own fade-in starts, so
// 14.25 already shows 0.
TEST_F(CrossFadeTest, TheKeptScenePictureShowsItsAlphaUntilAWindowOfItsOwnApplies) {
    struct Case {
        const char* member;
        std::size_t picture;
        float before; // still the scene's alpha here
        float at;     // first written here
        float then;
    };
    const Case cases[] = {
        {"CambiarImagen03", 12, 14.25f, 14.5f, 0.0f},
        {"CambiarImagen03b", 12, 14.25f, 14.75f, 0.25f},
        {"CambiarImagen03c", 12, 13.75f, 14.25f, 0.0f}, // window 21 clears it
        {"CambiarImagen03c", 22, 28.75f, 29.25f, 0.0f}, // window 41 clears it
    };
    for (const Case& c : cases) {
        openMember(c.member);
        // Quarter steps are exact in binary, so the loop reaches c.before itself. Running the
        // frames in between, rather than jumping, would expose an earlier window that touched the
        // picture.
        for (float v = 0.0f; v <= c.before; v += 0.25f)
            frameAt(v);
        EXPECT_EQ(alpha(c.picture), 0.5f) << c.member << " picture " << c.picture;
        EXPECT_THAT(frameAt(c.at), testing::Contains(written(c.picture, c.then)))
            << c.member << " picture " << c.picture;
        EXPECT_EQ(alpha(c.picture), c.then) << c.member;
    }
}

// ---------------------------------------------------------------------------------------------
// Frame step at the values that matter

struct Write {
    std::size_t picture;
    float alpha;
};

// The writes are compared as a complete ordered list, while the alphas in then are samples. These
// often name pictures the frame does not write, to show that they keep an older value.
struct FrameCase {
    const char* what;
    std::vector<const char*> members;
    std::vector<float> before; // frames run first, after the first one at 0
    float v;
    std::vector<Write> writes;                       // all the frame at v writes, in order
    std::vector<std::pair<std::size_t, float>> then; // alphas after it
};

// Every member but CambiarImagen03c, whose clearing adds writes to most frames and has cases of
// its own.
const std::vector<const char*> kPlain = {"CambiarImagen01b", "CambiarImagen01c",
                                         "CambiarImagen01d", "CambiarImagen04",
                                         "CambiarImagen03",  "CambiarImagen03b"};
const std::vector<const char*> k03c = {"CambiarImagen03c"};

const FrameCase kFrames[] = {
    {"0.75: windows 1 and 2", kPlain, {}, 0.75f, {{1, 0.25f}, {2, 0.25f}}, {{3, 0.0f}}},
    {"0.75 in 03c: window 1 clears picture 2, window 2 writes it",
     k03c,
     {},
     0.75f,
     {{1, 0.25f}, {2, 0.0f}, {2, 0.25f}},
     {{2, 0.25f}}},
    {"1 exactly: window 1 is over and picture 1 keeps its last alpha",
     kPlain,
     {0.75f},
     1.0f,
     {{2, 0.5f}},
     {{1, 0.25f}}},
    {"1 exactly in 03c", k03c, {0.75f}, 1.0f, {{2, 0.5f}}, {{1, 0.25f}}},
    {"a jump from 0.25 to 3.25 leaves pictures 1 and 2 as they were",
     kPlain,
     {0.25f},
     3.25f,
     {{3, 0.75f}},
     {{1, 0.75f}, {2, 0.0f}}},
    {"the same jump in 03c: window 5 clears picture 4",
     k03c,
     {0.25f},
     3.25f,
     {{3, 0.75f}, {4, 0.0f}},
     {{1, 0.75f}, {2, 0.0f}}},
    {"a jump from 0.25 to 5.25",
     {"CambiarImagen01b", "CambiarImagen01c", "CambiarImagen01d", "CambiarImagen03",
      "CambiarImagen03b"},
     {0.25f},
     5.25f,
     {{4, 0.25f}, {5, 0.25f}},
     {{1, 0.75f}}},
    {"5.25 is beyond CambiarImagen04", {"CambiarImagen04"}, {0.25f}, 5.25f, {}, {{1, 0.75f}}},
    {"a jump from 0.25 to 5.25 in 03c: window 7 clears picture 5 first",
     k03c,
     {0.25f},
     5.25f,
     {{4, 0.25f}, {5, 0.0f}, {5, 0.25f}},
     {{1, 0.75f}}},
    {"7.25: pictures 6 and 7 both fade in",
     {"CambiarImagen01b", "CambiarImagen03", "CambiarImagen03b", "CambiarImagen03c"},
     {},
     7.25f,
     {{6, 0.75f}, {7, 0.25f}},
     {}},
    {"7.75: window 11 fades picture 6 out while 12 fades 7 in",
     {"CambiarImagen01b", "CambiarImagen03", "CambiarImagen03b"},
     {},
     7.75f,
     {{6, 0.75f}, {7, 0.75f}},
     {{7, 0.75f}}},
    {"7.75 in 03c: window 11's forced 0 on picture 7 is overwritten by window 12",
     k03c,
     {},
     7.75f,
     {{6, 0.75f}, {7, 0.0f}, {7, 0.75f}},
     {{7, 0.75f}}},
    {"7.75 is beyond CambiarImagen01c's last window",
     {"CambiarImagen01c"},
     {7.25f},
     7.75f,
     {},
     {{6, 0.75f}}},
    {"03b at 23.25: window 33 holds picture 18 clear",
     {"CambiarImagen03b"},
     {},
     23.25f,
     {{17, 0.75f}, {18, 0.0f}},
     {}},
    {"03b at 23.75: window 33 clears picture 18, window 34 fades it in",
     {"CambiarImagen03b"},
     {},
     23.75f,
     {{17, 0.25f}, {18, 0.0f}, {18, 0.25f}},
     {{18, 0.25f}}},
    {"03 at 23.75 has no clearing",
     {"CambiarImagen03"},
     {},
     23.75f,
     {{17, 0.25f}, {18, 0.25f}},
     {}},
    {"03c at 0.25: window 1 clears picture 2, window 2 has not begun",
     k03c,
     {},
     0.25f,
     {{1, 0.75f}, {2, 0.0f}},
     {}},
    {"a negative value writes nothing", kPlain, {0.75f}, -0.5f, {}, {{1, 0.25f}, {2, 0.25f}}},
    {"a negative value in 03c", k03c, {0.75f}, -0.001f, {}, {{1, 0.25f}, {2, 0.25f}}},
    {"far above every table", kPlain, {0.75f}, 99.0f, {}, {{1, 0.25f}, {2, 0.25f}}},
    // Values that are not on a quarter: the alphas are 32-bit float differences.
    {"0.1", kPlain, {}, 0.1f, {{1, 0.9f}}, {}},
    {"7.6: 1 - (7.6 - 7.5) and 7.6 - 7",
     {"CambiarImagen03"},
     {},
     7.6f,
     {{6, 1.0f - (7.6f - 7.5f)}, {7, 7.6f - 7.0f}},
     {}},
    {"16.4: 1 - (16.4 - 15.5) and 16.4 - 16",
     {"CambiarImagen03b"},
     {},
     16.4f,
     {{12, 0.10000038f}, {13, 0.39999962f}},
     {}},
};

TEST_F(CrossFadeTest, AFrameWritesExactlyTheWindowsThatContainTheValueInTableOrder) {
    for (const FrameCase& c : kFrames) {
        for (const char* name : c.members) {
            // Opening the scene anew for each case and member resets the alphas to start-up plus
            // one frame at 0, so no case depends on the ones before it.
            openMember(name);
            // These frames leave alphas behind for the frame under test. After 0.25, for example,
            // picture 1 stays at 0.75 when the slider then jumps past the rest of its fade-out.
            for (float v : c.before)
                frameAt(v);
            std::vector<std::string> want;
            for (const Write& w : c.writes)
                want.push_back(written(w.picture, w.alpha));
            // An empty expected list is a real check: it passes only if the frame wrote no colour
            // at all.
            EXPECT_THAT(frameAt(c.v), ElementsAreArray(want)) << name << ": " << c.what;
            for (const auto& [k, a] : c.then)
                EXPECT_EQ(alpha(k), a) << name << ": " << c.what << ", picture " << k;
        }
    }
}

// At the top of each table no window applies: the last picture keeps what the frame below gave it.
TEST_F(CrossFadeTest, AtTheTopOfTheCoveredRangeNothingIsWritten) {
    for (const MemberInfo& m : members()) {
        openMember(m.name);
        // The top is the upper bound of the last window, 4.5 for CambiarImagen04. A quarter below
        // it, the last fade-in has reached 4.25 - 3.5 = 0.75.
        const float top = m.sequence.coveredTo();
        const std::vector<std::string> below = frameAt(top - 0.25f);
        EXPECT_THAT(below, testing::Contains(written(m.pictures, 0.75f))) << m.name;
        // The upper bound is exclusive, so the last picture is not brought to 1 here. It stays at
        // the alpha of the last frame that fell inside its window.
        EXPECT_THAT(frameAt(top), IsEmpty()) << m.name << " at " << top;
        EXPECT_EQ(alpha(m.pictures), 0.75f) << m.name;
    }
}

// The frame step runs every frame, whether or not the slider moved.
TEST_F(CrossFadeTest, AStillSliderIsWrittenAgainEveryFrame) {
    openMember("CambiarImagen04");
    EXPECT_THAT(frameAt(2.25f), ElementsAre(written(2, 0.25f), written(3, 0.25f)));
    // Unlike frameAt, this ticks without setting the slider, so the same two writes must come from
    // the frame step alone.
    EXPECT_THAT(colourWritesOfNextFrame(), ElementsAre(written(2, 0.25f), written(3, 0.25f)));
}

// A sweep over every member's whole range and beyond, on eighths (and so on every bound), against
// the construction rule worked out here: picture 1 out over [0, 1), then picture K in from
// f(K) = 1.5K - 2.5 (K <= 6) or 1.5K - 3.5, and out one unit later but for the last, with the
// clearing each long member does.
TEST_F(CrossFadeTest, ASweepWritesWhatTheRuleSaysAndNothingElse) {
    for (const MemberInfo& m : members()) {
        const std::string name = m.name;
        const std::size_t n = m.pictures;
        openMember(m.name);
        // Starting at -1 and ending one unit above the table covers values where the expected list
        // stays empty. Eighths are exact in float, so the bounds are hit exactly and no rounding
        // error builds up.
        for (float v = -1.0f; v <= m.sequence.coveredTo() + 1.0f; v += 0.125f) {
            std::vector<std::string> want;
            // Adds the forced zeros of one fade-out. It has to be called right after that window's
            // own write, because a window writes its own picture first and then the ones it
            // clears.
            auto clears = [&](std::size_t k, int number) {
                if (name == "CambiarImagen03c" && k < n)
                    want.push_back(written(k + 1, 0.0f));
                if (name == "CambiarImagen03b" && number == 33)
                    want.push_back(written(18, 0.0f));
            };
            // Picture 1 has no fade-in, so its only window stands outside the loop, which handles
            // pictures with both.
            if (v >= 0.0f && v < 1.0f) {
                want.push_back(written(1, 1.0f - v));
                clears(1, 1);
            }
            // Adding the fade-in and then the fade-out of each picture reproduces table order,
            // since they are windows 2K - 2 and 2K - 1. Sorting by lower bound would be wrong:
            // window 12 begins at 7, before window 11 at 7.5.
            for (std::size_t k = 2; k <= n; ++k) {
                const float K = static_cast<float>(k);
                // The offset changes at picture 7: picture 6 begins at 6.5 and picture 7 at 7, a
                // step of 0.5 where the others are 1.5 apart.
                const float in = k <= 6 ? 1.5f * K - 2.5f : 1.5f * K - 3.5f;
                if (v >= in && v < in + 1.0f)
                    want.push_back(written(k, v - in));
                // At exactly in + 1 the fade-in is over and the fade-out gives 1, so the picture
                // is written once there and reaches full alpha.
                if (k < n && v >= in + 1.0f && v < in + 2.0f) {
                    want.push_back(written(k, 1.0f - (v - (in + 1.0f))));
                    // The number picks out window 33 for CambiarImagen03b: the fade-out of picture
                    // 17 is 2 * 17 - 1 = 33.
                    clears(k, static_cast<int>(2 * k - 1));
                }
            }
            EXPECT_THAT(frameAt(v), ElementsAreArray(want)) << name << " at " << v;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// What the controllers leave alone

TEST_F(CrossFadeTest, RedGreenAndBlueComeBackFromStartUpAtTheNextWrite) {
    for (const char* name : {"CambiarImagen04", "CambiarImagen03c"}) {
        openMember(name);
        frameAt(2.25f);
        // Colours set from outside between two frames. The next write to picture 3 replaces all
        // four channels, using the red, green and blue stored at start-up, so the outside change
        // is lost.
        picture(3).setColor({0.9f, 0.8f, 0.7f, 0.6f});
        picture(4).setColor({0.1f, 0.2f, 0.3f, 0.4f});
        // 2.5 writes picture 3 (window 4), not picture 4.
        EXPECT_THAT(frameAt(2.5f), testing::Contains(written(3, 0.5f))) << name;
        // The value 2.5 suits both members: window 4 gives picture 3 the alpha 2.5 - 2 = 0.5,
        // while picture 4 is untouched even in CambiarImagen03c, whose window 5 clears it only
        // from 3 on.
        EXPECT_EQ(picture(3).color(), (Color{sceneColor(3).r, sceneColor(3).g, 0.5f, 0.5f}))
            << name;
        EXPECT_EQ(picture(4).color(), (Color{0.1f, 0.2f, 0.3f, 0.4f}))
            << name << ": a picture no window writes keeps what it was given";
    }
}

TEST_F(CrossFadeTest, UpdateObjectChangesNothing) {
    for (const MemberInfo& m : members()) {
        openMember(m.name);
        // At 0.75 pictures 1 and 2 are both partly faded, so a reset or a repeated start-up step
        // would show in their alphas.
        frameAt(0.75f);
        std::vector<Color> before;
        for (std::size_t k = 1; k <= m.pictures; ++k)
            before.push_back(picture(k).color());
        // Counts transcript lines of every kind, not just colour writes, so the operation may not
        // log anything either.
        const std::size_t lines = engine().transcript().lines().size();
        const OperationInfo* op = controller().type().findOperation("UpdateObject");
        ASSERT_NE(op, nullptr) << m.name;
        EXPECT_EQ(op->argument, ArgKind::None);
        engine().call(controller(), *op);
        EXPECT_EQ(engine().transcript().lines().size(), lines) << m.name;
        for (std::size_t k = 1; k <= m.pictures; ++k)
            EXPECT_EQ(picture(k).color(), before[k - 1]) << m.name << " picture " << k;
        EXPECT_EQ(slider().value(), 0.75f);
    }
}

TEST_F(CrossFadeTest, TheControllerNeverSetsTheSlider) {
    openMember("CambiarImagen03");
    // The table of this member ends at 26 but the slider accepts values up to 100, so a change
    // away from 30 could not come from the slider's own range.
    frameAt(30.0f);
    colourWritesOfNextFrame();
    EXPECT_EQ(slider().value(), 30.0f) << "beyond the table, and left there";
    // The single slider line comes from the setValue in frameAt. A controller that set the slider,
    // even for one frame, would add another.
    EXPECT_THAT(lines("ui slider"), ElementsAre("ui slider Deslizador 30"));
}

// ---------------------------------------------------------------------------------------------
// Fields and references

TEST_F(CrossFadeTest, EachMemberHasItsFieldsInOrderWithTheirAccess) {
    for (const MemberInfo& m : members()) {
        const TypeInfo* type = engine().types().find(m.name);
        ASSERT_NE(type, nullptr) << m.name;
        std::vector<std::string> want;
        // The order is part of the check: editor fields, the slider, then the private images and
        // the private colours. For CambiarImagen04 that makes 4 + 1 + 4 + 4 = 13 fields.
        for (std::size_t k = 1; k <= m.pictures; ++k)
            want.push_back(crossfade::editorFieldName(k) + " public component Image");
        want.push_back("slide public component Slider");
        for (std::size_t k = 1; k <= m.pictures; ++k)
            want.push_back("imag" + std::to_string(k) + " private component Image");
        for (std::size_t k = 1; k <= m.pictures; ++k)
            want.push_back("temp" + std::to_string(k) + " private color");
        std::vector<std::string> have;
        for (const FieldInfo& f : type->fields) {
            std::string s = f.name + (f.access == Access::Public ? " public " : " private ") +
                            std::string(fieldKindName(f.kind()));
            // Only component references have a target type to name; the colour fields end at their
            // kind.
            if (f.kind() == FieldKind::ComponentRef)
                s += " " + engine().types().targetName(f.element.target);
            have.push_back(s);
        }
        EXPECT_THAT(have, ElementsAreArray(want)) << m.name;
        EXPECT_EQ(type->handlers, kStart | kUpdate) << m.name;
        ASSERT_EQ(type->operations.size(), 1u);
        EXPECT_EQ(type->operations[0].name, "UpdateObject");
    }
    EXPECT_EQ(crossfade::editorFieldName(3), "imagen03");
    EXPECT_EQ(crossfade::editorFieldName(30), "imagen30");
}

TEST_F(CrossFadeTest, ThePrivateFieldsHoldThePicturesAndTheirStoredColours) {
    openMember("CambiarImagen01d");
    frameAt(2.25f);
    // The fixture hands out a plain Component, so the cast is needed to reach the accessors of the
    // concrete type.
    auto* c = dynamic_cast<CambiarImagen01d*>(&controller());
    ASSERT_NE(c, nullptr);
    for (std::size_t k = 1; k <= 5; ++k) {
        EXPECT_EQ(c->picture(k).get(), &picture(k)) << k;
        // The stored colour must match the shown one for unwritten pictures as well: at 2.25
        // picture 1 still has alpha 1 from the frame at 0, and picture 5 the 0 from start-up.
        EXPECT_EQ(c->stored(k), picture(k).color()) << k;
    }
    EXPECT_EQ(c->stored(3).a, 0.25f);
}

// A picture field or the slider left unset: the scene still runs, one error line says which.
class CrossFadeSetupTest : public EngineTest {};

// Derives from EngineTest directly because the SetUp of CrossFadeTest already builds its own
// scenes and starts the engine. Here the two incomplete scenes must be written and built before
// start.
TEST_F(CrossFadeSetupTest, AnUnsetReferenceIsReportedAndTheRestStillWorks) {
    assets_.write("scenes/SinImagen.json", crossFadeScene("CambiarImagen04", 4, {"imagen02"}));
    assets_.write("scenes/SinDeslizador.json", crossFadeScene("CambiarImagen04", 4, {"slide"}));
    assets_.build({"SinImagen", "SinDeslizador"});
    start();

    open("SinImagen");
    tick();
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error CambiarImagen04.start: the field \"imagen02\" of object "
                            "\"Control\" is not set; picture 2 is left out of the sequence"));
    auto* slide = engine().activeScene().find("Deslizador")->getComponent<Slider>();
    slide->setValue(0.75f);
    // Taken after setValue, so the slider's own line is not counted. All lines from here on are
    // collected, which also shows that the error is not logged again on a later frame.
    const std::size_t from = engine().transcript().lines().size();
    tick();
    std::vector<std::string> writes;
    for (std::size_t i = from; i < engine().transcript().lines().size(); ++i)
        writes.push_back(engine().transcript().lines()[i].body);
    EXPECT_THAT(writes, ElementsAre(written(1, 0.25f))) << "picture 2 is skipped";
    // The full scene colour, alpha 0.5 included, shows that the start-up step did not write the
    // unreferenced picture either.
    EXPECT_EQ(engine().activeScene().find("Imagen02")->getComponent<Image>()->color(),
              sceneColor(2));

    open("SinDeslizador");
    tick();
    EXPECT_THAT(lines("log error"),
                testing::Contains(HasSubstr("the field \"slide\" of object \"Control\" is not "
                                            "set; the pictures keep their start-up alphas")));
    // The start-up writes happened in the previous tick and are already in this count, so an equal
    // count afterwards means the frame step wrote nothing.
    const std::size_t after = lines("ui color").size();
    tick();
    EXPECT_EQ(lines("ui color").size(), after) << "no slider, no frame writes";
}

// A picture destroyed while the scene runs is skipped from then on.
TEST_F(CrossFadeTest, APictureDestroyedLaterIsSkipped) {
    openMember("CambiarImagen04");
    engine().activeScene().destroy(*engine().activeScene().find(pictureName(2)));
    // With the slider still at 0, this frame applies window 1 only and does not need picture 2.
    // The next one, at 0.75, falls in window 2 and would write it.
    tick();
    EXPECT_THAT(frameAt(0.75f), ElementsAre(written(1, 0.25f)));
    // A picture that disappears later is passed over silently, unlike a field unset at start-up,
    // which logs an error.
    EXPECT_THAT(lines("log error"), IsEmpty());
}

} // namespace
} // namespace aula::test
