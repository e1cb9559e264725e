// The UI-effects package: dismiss lists, exit effects on their own clocks, and elements made whole
// again once hidden.
#include "platform/packages/ui_effects.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A canvas 1080 x 720 with a button whose dismiss list names six elements: a fading panel with a
// picture inside it, a title sliding left after a delay, a logo scaling down, an element with no
// effect, an unset reference, and an element with an effect name that does not exist.
class UiEffectsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Uno", "Dos"});
        // The lengths are spread so that the elements leave at different times: the title after
        // 0.25 + 0.5 = 0.75 s, the panel after 1 s and the logo after 2 s. The picture inside the
        // panel has an alpha of its own, 0.8, and starts inactive, so a test that wants it showing
        // must switch it on.
        assets_.write("scenes/Uno.json", R"({"objects": [
            {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}], "children": [
              {"id": "boton", "name": "Boton", "components": [{"type": "AnimatedUi", "fields":
                {"dismissList": ["panel", "titulo", "logo", "sin", null, "raro"]}}]},
              {"id": "panel", "name": "Panel", "components": [
                {"type": "Image", "fields": {"color": [1, 1, 1, 1]}},
                {"type": "UiExitEffect", "fields": {"effect": "fade", "duration": 1, "delay": 0}}],
               "children": [{"id": "icono", "name": "Icono", "active": false, "components": [
                 {"type": "Image", "fields": {"color": [1, 0.5, 0, 0.8]}}]}]},
              {"id": "titulo", "name": "Titulo", "position": [10, 20, 0], "components": [
                {"type": "UiExitEffect",
                 "fields": {"effect": "slide-left", "duration": 0.5, "delay": 0.25}}]},
              {"id": "logo", "name": "Logo", "scale": [2, 2, 2], "components": [
                {"type": "UiExitEffect", "fields": {"effect": "scale", "duration": 2}}]},
              {"id": "sin", "name": "Sin"},
              {"id": "raro", "name": "Raro", "components": [
                {"type": "UiExitEffect", "fields": {"effect": "wobble"}}]}
            ]}
        ]})");
        assets_.write("scenes/Dos.json", R"({"objects": [{"id": "otro", "name": "Otro"}]})");
        start();
        open("Uno");
        // The slides measure their way by the screen: 1080 for left and right, 720 for up and
        // down. The positions expected in the tests depend on these two numbers.
        engine().screen().width = 1080;
        engine().screen().height = 720;
        tick();
    }
    // Dereferences the lookup unchecked: ask only for ids that the active scene still holds.
    SceneObject& object(const char* id) { return *engine().activeScene().findByFileId(id); }
    bool active(const char* id) { return object(id).activeSelf(); }
    // Works for the panel and its icon, the elements here that have an Image.
    float alpha(const char* id) { return object(id).getComponent<Image>()->color().a; }
    void dismiss() {
        // The operation is looked up by name in the component's type and run by the engine, not
        // called as a method. This also proves that AnimatedUi offers it under the name "dismiss".
        Component* button = object("boton").getComponent<AnimatedUi>();
        engine().call(*button, *button->type().findOperation("dismiss"));
    }
    UiEffects& effects() { return engine().service<UiEffects>(); }
};

TEST_F(UiEffectsTest, DismissReturnsAtOnceAndEachElementLeavesOnItsOwnClock) {
    dismiss();
    // The text "ui dismiss" also matches the "ui dismissed" lines, so both kinds appear here in
    // the order they were logged. That order is the order of the dismiss list; the null entry
    // leaves no line at all.
    EXPECT_THAT(lines("ui dismiss"),
                ElementsAre("ui dismiss Panel fade", "ui dismiss Titulo slide-left",
                            "ui dismiss Logo scale", "ui dismiss Sin none", "ui dismissed Sin",
                            "ui dismiss Raro none", "ui dismissed Raro"));
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error UiExitEffect.effect: unknown exit effect \"wobble\" on "
                            "Raro; the element is hidden at once"));
    EXPECT_FALSE(active("sin")) << "an element without an exit effect goes at once";
    EXPECT_FALSE(active("raro"));
    EXPECT_TRUE(active("panel"));
    EXPECT_TRUE(active("titulo"));
    EXPECT_TRUE(active("logo"));
    // Panel, title and logo. The two elements hidden at once never count as running.
    EXPECT_EQ(effects().running(), 3u);

    struct Step {
        // The length of this tick, not the time since the dismiss; the flags are what must hold
        // after it.
        double seconds;
        bool panel, titulo, logo;
    };
    const Step steps[] = {
        {0.5, true, true, true},    // the title's delay of 0.25 s is included in its 0.75 s
        {0.25, true, false, true},  // 0.75 s: the title is gone
        {0.2, true, false, true},   // 0.95 s
        {0.05, false, false, true}, // 1 s: the panel is gone
        {0.99, false, false, true}, // 1.99 s
        {0.01, false, false, false},
    };
    double at = 0.0;
    for (const Step& s : steps) {
        tick(s.seconds);
        at += s.seconds;
        SCOPED_TRACE(::testing::Message() << "at " << at << " s");
        EXPECT_EQ(active("panel"), s.panel);
        EXPECT_EQ(active("titulo"), s.titulo);
        EXPECT_EQ(active("logo"), s.logo);
    }
    // The lines follow the time each element is hidden, not the list: the title at 0.75 s comes
    // before the panel at 1 s.
    EXPECT_THAT(lines("ui dismissed"),
                ElementsAre("ui dismissed Sin", "ui dismissed Raro", "ui dismissed Titulo",
                            "ui dismissed Panel", "ui dismissed Logo"));
    EXPECT_EQ(effects().running(), 0u);
}

TEST_F(UiEffectsTest, FadeTakesEveryPictureUnderTheElementToZeroAndPutsItBack) {
    object("icono").setActive(true);
    dismiss();
    tick(0.25);
    // A quarter of the fade leaves three quarters of each picture's starting alpha: 1 * 0.75 for
    // the panel and 0.8 * 0.75 = 0.6 for the icon.
    EXPECT_FLOAT_EQ(alpha("panel"), 0.75f);
    EXPECT_FLOAT_EQ(alpha("icono"), 0.6f) << "each picture fades from its own alpha";
    const Color icon = object("icono").getComponent<Image>()->color();
    EXPECT_EQ(icon.r, 1.0f);
    EXPECT_EQ(icon.g, 0.5f);
    EXPECT_EQ(icon.b, 0.0f) << "only the alpha changes";
    EXPECT_FALSE(lines("ui color Icono").empty()) << "the fade goes through Image::setColor";
    tick(0.5);
    EXPECT_FLOAT_EQ(alpha("panel"), 0.25f);
    EXPECT_FLOAT_EQ(alpha("icono"), 0.2f);
    tick(0.25);
    EXPECT_FALSE(active("panel"));
    // At the end of the fade the alpha is 0, and the old value cannot be worked out from that. It
    // has to be remembered from the start, which is why the comparison is exact.
    EXPECT_EQ(alpha("panel"), 1.0f) << "a hidden element is whole again";
    EXPECT_EQ(alpha("icono"), 0.8f);
    object("panel").setActive(true);
    // A tick after showing the panel again, so that an effect still holding on to it would be
    // caught changing the alpha.
    tick();
    EXPECT_EQ(alpha("panel"), 1.0f) << "showing it again shows it whole";
}

TEST_F(UiEffectsTest, PicturesUnderInactiveChildrenFadeAndComeBackToo) {
    dismiss();
    tick(0.5);
    // The icon is left inactive here, yet it fades like the panel: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(alpha("icono"), 0.4f);
    tick(0.5);
    EXPECT_EQ(alpha("icono"), 0.8f);
}

// Each moving effect, on an element at (10, 20, 0) with scale 2, over 1 s and no delay.
struct MoveCase {
    const char* effect;
    Vec3 halfwayPosition;
    Vec3 halfwayScale;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.effect; }
};

// The unnamed namespace keeps this file's MoveCase apart from the type of the same name in the
// tween tests.
class UiEffectMoves : public UiEffectsTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(UiEffectMoves, GoOffScreenAndComeBackWhole) {
    const MoveCase& c = GetParam();
    SceneObject& logo = object("logo");
    // The logo is borrowed for all the effects: its scene settings are overwritten before the
    // start, while its delay stays as loaded, which has to be 0 for the halfway values to hold.
    logo.transform().localPosition = {10.0f, 20.0f, 0.0f};
    UiExitEffect* e = logo.getComponent<UiExitEffect>();
    e->effect = c.effect;
    e->duration = 1.0f;
    // Started through the service instead of the button, so that the logo is the one element
    // leaving and the log holds just its lines.
    effects().start(logo, e);
    EXPECT_THAT(lines("ui dismiss"), ElementsAre(std::string("ui dismiss Logo ") + c.effect));
    tick(0.5);
    EXPECT_EQ(logo.transform().localPosition, c.halfwayPosition);
    EXPECT_EQ(logo.transform().localScale, c.halfwayScale);
    EXPECT_TRUE(logo.activeSelf());
    tick(0.5);
    EXPECT_FALSE(logo.activeSelf());
    // Position and scale are put back in the same tick that hides the element, so it is whole
    // before anyone shows it again.
    EXPECT_EQ(logo.transform().localPosition, Vec3(10.0f, 20.0f, 0.0f));
    EXPECT_EQ(logo.transform().localScale, Vec3(2.0f));
    EXPECT_THAT(lines("ui dismissed"), ElementsAre("ui dismissed Logo"));
}

// Halfway values from x = 10, y = 20: left 10 - 540 = -530, right 10 + 540 = 550, up 20 + 360 =
// 380, down 20 - 360 = -340. Scaling shrinks towards 0, so 2 becomes 1.
INSTANTIATE_TEST_SUITE_P(
    UiEffects, UiEffectMoves,
    ::testing::Values(MoveCase{"slide-left", {-530.0f, 20.0f, 0.0f}, Vec3(2.0f)},
                      MoveCase{"slide-right", {550.0f, 20.0f, 0.0f}, Vec3(2.0f)},
                      MoveCase{"slide-up", {10.0f, 380.0f, 0.0f}, Vec3(2.0f)},
                      MoveCase{"slide-down", {10.0f, -340.0f, 0.0f}, Vec3(2.0f)},
                      MoveCase{"scale", {10.0f, 20.0f, 0.0f}, Vec3(1.0f)}),
    [](const ::testing::TestParamInfo<MoveCase>& info) {
        std::string name = info.param.effect;
        // Test names may not contain dashes, so "slide-left" becomes "slideleft".
        std::erase(name, '-');
        return name;
    });

TEST_F(UiEffectsTest, NothingMovesDuringTheDelayAndTheClockIsScaled) {
    dismiss();
    // This tick ends exactly where the title's delay of 0.25 s ends, so the slide is at its very
    // start and the position is unchanged.
    tick(0.25);
    EXPECT_EQ(object("titulo").transform().localPosition, Vec3(10.0f, 20.0f, 0.0f));
    engine().setTimeScale(0.5f);
    tick(0.5); // 0.25 s of game time: halfway through the slide
    EXPECT_FLOAT_EQ(object("titulo").transform().localPosition.x, 10.0f - 540.0f);
    // The logo has no delay and has run 0.25 + 0.25 = 0.5 s of its 2 s, so its scale is 2 * 0.75 =
    // 1.5.
    EXPECT_FLOAT_EQ(object("logo").transform().localScale.x, 2.0f * (1.0f - 0.5f / 2.0f));
    engine().setTimeScale(0.0f);
    // The title has 0.25 s of its slide left; five seconds on a clock that still ran would hide
    // it.
    tick(5.0);
    EXPECT_TRUE(active("titulo")) << "frozen game time holds the effects";
}

TEST_F(UiEffectsTest, AnElementAlreadyLeavingOrHiddenIsLeftAlone) {
    dismiss();
    tick(0.5);
    const std::size_t before = lines("ui dismiss").size();
    // The second dismiss meets both cases: three elements are still leaving and two are already
    // hidden. Neither kind may log a new line.
    dismiss();
    EXPECT_EQ(lines("ui dismiss").size(), before) << "a second dismiss changes nothing";
    EXPECT_EQ(effects().running(), 3u);
    // One second since the first dismiss. Had the second one restarted the panel's fade, it would
    // now be halfway and still showing.
    tick(0.5);
    EXPECT_FALSE(active("panel")) << "the panel's first effect still ends on time";
}

TEST_F(UiEffectsTest, AnUnsetOrDestroyedElementIsSkipped) {
    engine().activeScene().destroy(object("titulo"));
    // The destroy takes effect at the end of a tick, so one has to pass before the list's
    // reference to the title leads nowhere.
    tick();
    dismiss();
    EXPECT_THAT(lines("ui dismiss Titulo"), IsEmpty());
    EXPECT_EQ(effects().running(), 2u);

    // This time the element goes while its effect is running. The two ticks also make up the
    // panel's full second, so both remaining effects are over, but only the panel logs that it was
    // dismissed.
    engine().activeScene().destroy(object("logo"));
    tick(0.5);
    tick(0.5);
    EXPECT_EQ(effects().running(), 0u) << "an effect whose element is gone ends with it";
    EXPECT_THAT(lines("ui dismissed"),
                ElementsAre("ui dismissed Sin", "ui dismissed Raro", "ui dismissed Panel"));
}

TEST_F(UiEffectsTest, AnEffectOfNoLengthHidesAfterItsDelay) {
    UiExitEffect* e = object("logo").getComponent<UiExitEffect>();
    // With no length there is no fraction of the way to compute; the element must go straight from
    // waiting to hidden.
    e->duration = 0.0f;
    e->delay = 0.3f;
    effects().start(object("logo"), e);
    tick(0.2);
    EXPECT_TRUE(active("logo"));
    // 0.2 + 0.1 falls a hair short of 0.3f, so the end of the delay needs the same small allowance
    // as the end of a tween.
    tick(0.1);
    EXPECT_FALSE(active("logo"));
    EXPECT_EQ(object("logo").transform().localScale, Vec3(2.0f));
}

TEST_F(UiEffectsTest, ASceneChangeDropsRunningEffects) {
    // Three effects are running when the new scene is asked for, and all of them must be gone
    // after the tick that brings it.
    dismiss();
    engine().scenes().loadScene("Dos");
    tick();
    EXPECT_EQ(engine().activeScene().name(), "Dos");
    EXPECT_EQ(effects().running(), 0u);
}

} // namespace
} // namespace aula::test
