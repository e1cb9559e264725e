// The alert dialog the engine draws: what it shows, how its buttons answer, that nothing under it
// can be pressed, and how several alerts stack.
#include "platform/services/alerts.h"
#include "platform/ui/ui.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A probe that notes its GUI passes, and a UI button covering the whole screen that pings it.
constexpr const char* kScene = R"({"objects": [
  {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p", "logFrames": true}}]},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "fondo", "name": "Fondo", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                           "offsetMin": [0, 0], "offsetMax": [0, 0]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"object": "p", "component": "Probe", "operation": "ping"}]}}]}]}
]})";

// Shows alerts over a scene whose one UI button fills the screen and pings a probe, so a press
// that slips past a dialog leaves a "ping p" in the journal. A test shows an alert, ticks so that
// it is painted, then queues pointer events and ticks again to have them handled. Results are read
// from the list of shown alerts, the GUI draw list, the journal and the transcript.
class AlertsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Alertas"});
        assets_.write("scenes/Alertas.json", kScene);
        start();
        open("Alertas");
        tick();
        // Opening the scene and the first frame have already written entries; clearing them leaves
        // each test with only its own.
        journal().clear();
    }

    Alerts& alerts() { return engine().service<Alerts>(); }

    // Shows an alert whose callback notes "MESSAGE pressed WHICH".
    void show(const std::string& message, const std::string& title = "Tolvane",
              const std::string& positive = "Ok", const std::string& negative = "",
              const std::string& neutral = "") {
        // The message is captured by copy because the callback runs at a later press, when the
        // argument passed to show() may be gone.
        alerts().show(message, title, positive, negative, neutral, [message](int which) {
            journal().push_back(message + " pressed " + std::to_string(which));
        });
    }

    static Vec2 centre(const Rect& r) { return {r.x + r.width * 0.5f, r.y + r.height * 0.5f}; }
    // Searches the top alert only, and needs one to be shown since top() is dereferenced. An
    // unknown label fails the test and gives an empty rectangle, whose centre is the point (0, 0).
    Rect button(const std::string& label) {
        for (const Alerts::Button& b : alerts().layout(*alerts().top()).buttons)
            if (b.label == label)
                return b.rect;
        ADD_FAILURE() << "no button " << label;
        return {};
    }
    // Events are only queued here; they are handled in the next tick, so a test can put several
    // into one frame.
    void pointer(PointerPhase phase, Vec2 p) { engine().ui().queue({phase, p}); }
    // Press and release fall in the same frame, and the tick that handles them is included, so the
    // answer can be checked straight after the call.
    void tap(Vec2 p) {
        pointer(PointerPhase::Down, p);
        pointer(PointerPhase::Up, p);
        tick();
    }

    // The texts of the last repaint's draws of one kind.
    std::vector<std::string> drawn(GuiDrawKind kind) {
        // Texts come out in drawing order, so for stacked alerts the lower one's come first.
        std::vector<std::string> out;
        for (const GuiDraw& d : engine().gui().drawList())
            if (d.kind == kind)
                out.push_back(d.text);
        return out;
    }
};

TEST_F(AlertsTest, ShowReturnsAtOnceAndTheDialogIsDrawnOverEverythingFromTheNextRepaint) {
    show("Correo enviado exitosamente!!");
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_THAT(
        lines("alert show"),
        ElementsAre("alert show title=\"Tolvane\" message=\"Correo enviado exitosamente!!\" "
                    "positive=\"Ok\""));
    EXPECT_THAT(drawn(GuiDrawKind::Label), IsEmpty()) << "nothing is drawn before the repaint";

    tick();
    const std::vector<GuiDraw>& list = engine().gui().drawList();
    // The five draws are the backdrop, the dialog's box, the title, the message and one button.
    // The checks below go by index, so they also fix that order, and the ASSERT guards the
    // indexing.
    ASSERT_EQ(list.size(), 5u);
    // On 800 x 480, as 32-bit float products of the screen size.
    EXPECT_EQ(list[0].kind, GuiDrawKind::Box);
    EXPECT_EQ(list[0].rect, (Rect{0.0f, 0.0f, 800.0f, 480.0f}));
    EXPECT_EQ(list[1].kind, GuiDrawKind::Box);
    // In numbers the dialog starts at (80, 120) and is 640 wide and 240 high. Equality is exact,
    // so the products are spelled out with the same float factors instead of rounded decimals.
    EXPECT_EQ(list[1].rect, (Rect{800.0f * 0.1f, 480.0f * 0.25f, 800.0f * 0.8f, 480.0f * 0.5f}));
    EXPECT_EQ(list[1].style.background.a, 1.0f) << "the page must not show through the dialog";
    EXPECT_LT(list[0].style.background.a, 1.0f) << "the backdrop only dims the page";
    EXPECT_EQ(list[2].kind, GuiDrawKind::Label);
    EXPECT_EQ(list[2].text, "<b>Tolvane</b>");
    EXPECT_EQ(list[3].kind, GuiDrawKind::Label);
    EXPECT_EQ(list[3].text, "Correo enviado exitosamente!!");
    EXPECT_EQ(list[3].style.fontSize, 24);
    EXPECT_EQ(list[4].kind, GuiDrawKind::Button);
    EXPECT_EQ(list[4].text, "Ok");
    EXPECT_EQ(list[4].rect, (Rect{800.0f * 0.66f, 480.0f * 0.61f, 800.0f * 0.2f, 480.0f * 0.1f}));

    // The height doubles from 480 to 960 while the width grows only 1.28 times, so a font going
    // from 24 to 48 follows the height. The tick is needed because the draw list changes only with
    // a repaint.
    engine().screen() = Screen{1024, 960};
    tick();
    EXPECT_EQ(engine().gui().drawList()[3].style.fontSize, 48) << "text grows with the screen";
}

// One row of labels given to show() and what must come of it. An empty string means that the title
// or button was not asked for.
struct ShownCase {
    std::string title, positive, negative, neutral;
    std::vector<std::string> labels;  // the text of every label drawn
    std::vector<std::string> buttons; // left to right
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.title; }
};

class AlertsShownTest : public AlertsTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(AlertsShownTest, ShowsTheTitleAndTheButtonsOnlyWhenLabelled) {
    const ShownCase& c = GetParam();
    show("M", c.title, c.positive, c.negative, c.neutral);
    tick();
    EXPECT_THAT(drawn(GuiDrawKind::Label), ElementsAreArray(c.labels));
    EXPECT_THAT(drawn(GuiDrawKind::Button), ElementsAreArray(c.buttons));
    std::vector<std::string> laidOut;
    // Starts left of the screen so that the first button passes the comparison even at x = 0.
    float lastX = -1.0f;
    for (const Alerts::Button& b : alerts().layout(*alerts().top()).buttons) {
        laidOut.push_back(b.label);
        EXPECT_GT(b.rect.x, lastX) << "buttons go from left to right";
        lastX = b.rect.x;
    }
    // The drawn buttons and the laid-out ones must agree, because presses are aimed by the layout
    // while the user sees the drawing.
    EXPECT_THAT(laidOut, ElementsAreArray(c.buttons));
}

// An empty title draws no label at all. With no button labelled there is still one, with empty
// text, so the alert can be closed. The row runs neutral, negative, positive from left to right,
// whichever of them are present.
INSTANTIATE_TEST_SUITE_P(
    Labels, AlertsShownTest,
    ::testing::Values(ShownCase{"Tolvane", "Ok", "", "", {"<b>Tolvane</b>", "M"}, {"Ok"}},
                      ShownCase{"", "Ok", "", "", {"M"}, {"Ok"}},
                      ShownCase{"", "", "", "", {"M"}, {""}},
                      ShownCase{"T", "Si", "No", "", {"<b>T</b>", "M"}, {"No", "Si"}},
                      ShownCase{"T", "Si", "", "Luego", {"<b>T</b>", "M"}, {"Luego", "Si"}},
                      ShownCase{
                          "T", "Si", "No", "Luego", {"<b>T</b>", "M"}, {"Luego", "No", "Si"}}));

TEST_F(AlertsTest, EachButtonClosesItsAlertAndReportsItsIdentity) {
    // The numbers are -1 for positive, -2 for negative and -3 for neutral. They go with the
    // button's role and not its place: "Luego" is leftmost and reports -3.
    const std::pair<std::string, int> buttons[] = {{"Si", -1}, {"No", -2}, {"Luego", -3}};
    for (const auto& [label, which] : buttons) {
        journal().clear();
        show("Pregunta", "T", "Si", "No", "Luego");
        tick();
        tap(centre(button(label)));
        EXPECT_THAT(alerts().shown(), IsEmpty()) << label;
        EXPECT_THAT(journal(), ::testing::Contains("Pregunta pressed " + std::to_string(which)));
        // The transcript is not cleared between rounds, so this round's press is the last line.
        EXPECT_EQ(lines("alert press").back(),
                  "alert press \"" + label + "\" " + std::to_string(which));
    }
}

TEST_F(AlertsTest, NothingUnderTheDialogCanBePressedAndOnlyItsButtonsCloseIt) {
    show("Modal");
    tick();
    // Taken while the alert is up, since the helper needs a top alert to lay out.
    const Rect ok = button("Ok");
    // Cleared after the first paint, so the four ticks that follow, one for each of the two taps
    // and the two split presses, are the ones counted by their "gui p" entries.
    journal().clear();
    // Outside the dialog (over the UI button), on the dialog itself, and a press that leaves the
    // button before the release, or arrives on it from outside.
    tap({10.0f, 10.0f});
    // This point is on the dialog, which spans x 80 to 720 and y 120 to 360, but above its button,
    // whose top is at 292.8.
    tap({400.0f, 200.0f});
    pointer(PointerPhase::Down, centre(ok));
    pointer(PointerPhase::Up, {10.0f, 10.0f});
    tick();
    pointer(PointerPhase::Down, {10.0f, 10.0f});
    pointer(PointerPhase::Up, centre(ok));
    tick();
    EXPECT_EQ(alerts().shown().size(), 1u);
    EXPECT_THAT(lines("ui click"), IsEmpty());
    // The GUI passes saw no pointer event either: one repaint pass a frame.
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "gui p"), 4);
    EXPECT_THAT(journal(), ::testing::Not(::testing::Contains("ping p")));

    tap(centre(ok));
    EXPECT_THAT(alerts().shown(), IsEmpty());
    // The same point was swallowed at the start of the test; now the UI button under it answers.
    tap({10.0f, 10.0f});
    EXPECT_THAT(journal(), ::testing::Contains("ping p")) << "the screen takes presses again";
}

TEST_F(AlertsTest, AnAlertThatOpensDuringAPressTakesItsRelease) {
    pointer(PointerPhase::Down, {10.0f, 10.0f});
    // The tick hands the press to the screen's button before the alert exists, so only the release
    // meets the dialog. It must neither finish the click underneath nor close the alert.
    tick();
    show("En medio");
    pointer(PointerPhase::Up, {10.0f, 10.0f});
    tick();
    EXPECT_THAT(lines("ui click"), IsEmpty());
    EXPECT_EQ(alerts().shown().size(), 1u);
}

TEST_F(AlertsTest, AlertsStackInTheOrderAskedForAndTheTopOneAnswersFirst) {
    show("Primero");
    show("Segundo");
    tick();
    // The newest alert is the top one, and the draw order below agrees: "Primero" is painted first
    // and "Segundo" over it.
    EXPECT_EQ(alerts().top()->message, "Segundo");
    EXPECT_THAT(drawn(GuiDrawKind::Label),
                ElementsAre("<b>Tolvane</b>", "Primero", "<b>Tolvane</b>", "Segundo"));
    tap(centre(button("Ok")));
    EXPECT_THAT(journal(), ::testing::Contains("Segundo pressed -1"));
    EXPECT_THAT(journal(), ::testing::Not(::testing::Contains("Primero pressed -1")));
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().top()->message, "Primero");
    // The same label is looked up again, now on the alert that has come to the top. One tap
    // answers one alert, so closing both takes two.
    tap(centre(button("Ok")));
    EXPECT_THAT(alerts().shown(), IsEmpty());
    EXPECT_THAT(journal(), ::testing::Contains("Primero pressed -1"));
}

TEST_F(AlertsTest, ACallbackMayShowTheNextAlert) {
    // The callback calls show() while the press is still being handled, so the list of alerts
    // changes under the service.
    alerts().show("Primero", "T", "Ok", "", "", [this](int) { show("Siguiente"); });
    show("Debajo");
    tick();
    tap(centre(button("Ok"))); // closes "Debajo", the top one
    tap(centre(button("Ok"))); // closes "Primero", which shows "Siguiente"
    // "Primero" is gone and the alert its callback added has survived: the press closed the one it
    // belonged to, not whichever was on top afterwards.
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().top()->message, "Siguiente");
}

TEST_F(AlertsTest, AFailingCallbackIsLoggedAndItsAlertIsClosedAnyway) {
    // The exception must not leave the tick. Its text ends up in the error line, and the alert
    // closes as it would after a callback that returned.
    alerts().show("Falla", "T", "Ok", "", "", [](int) { throw std::runtime_error("no disk"); });
    tick();
    tap(centre(button("Ok")));
    EXPECT_THAT(alerts().shown(), IsEmpty());
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error Alerts.press: the button's callback failed: no disk"));
}

} // namespace
} // namespace aula::test
