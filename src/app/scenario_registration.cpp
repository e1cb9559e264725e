// Scenario commands for the registration form's services: typing into a text field as a learner
// would, fixing the answer of the connectivity check, and pressing a button of the alert on top.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/services/alerts.h"
#include "platform/services/device.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_input_field.h"

namespace aula {
namespace {

using Args = ScenarioRunner::Args;

std::string shownPoint(Vec2 p) {
    return "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ")";
}

std::string buttonList(const Alerts::Layout& layout) {
    std::string out;
    for (const Alerts::Button& b : layout.buttons)
        out += (out.empty() ? "\"" : ", \"") + b.label + "\"";
    return out;
}

// A real tap comes first, and the text goes in only once the field is seen to be selected. No
// frame runs after the typing, so the next command that runs one is the first to work with the new
// text.
Result<void> type(ScenarioRunner& run, const Args& a) {
    Engine& engine = run.engine();
    const Result<SceneObject*> o = run.object(a.words[0]);
    if (!o)
        return o.problems();
    InputField* field = o.value()->getComponent<InputField>();
    const RectTransform* rect = o.value()->getComponent<RectTransform>();
    if (!field || !rect)
        return scenarioFailure("object \"" + a.words[0] + "\" has no " +
                               (field ? "RectTransform" : "InputField"));
    const Vec2 p = UiEventSystem::screenCenter(engine, *rect);
    const Screen& s = engine.screen();
    if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(s.width) &&
          p.y < static_cast<float>(s.height)))
        return scenarioFailure("the centre of \"" + a.words[0] + "\" " + shownPoint(p) +
                               " is off the screen");
    // The learner taps the field first, so that it takes the typing; what was in the way is taken
    // before the frame, for the report.
    const Alert* alert = engine.service<Alerts>().top();
    // A copy, because the frame may close the alert and leave the pointer dangling.
    const std::string alertMessage = alert ? alert->message : std::string();
    // After the frame this pointer is only tested for null, never followed, because the object may
    // be gone by then; its name is copied for the message.
    SceneObject* top = engine.ui().topmost(engine, p);
    const std::string topName = top ? top->name() : std::string();
    // Read before the tap, since code that the tap runs could change it.
    const bool interactable = field->interactable;
    // Goes empty if the field is destroyed, which the raw pointer could not show.
    const Ref<InputField> ref(field);
    engine.ui().queue({PointerPhase::Down, p});
    engine.ui().queue({PointerPhase::Up, p});
    run.host().frames(1);
    if (!ref)
        return scenarioFailure("the field \"" + a.words[0] + "\" was destroyed during the frame");
    // Selection is the proof that the tap arrived: what is selected must be the field's own
    // object.
    if (engine.ui().selected() != &ref->sceneObject()) {
        std::string error =
            "the field \"" + a.words[0] + "\" did not take the tap at " + shownPoint(p) + "; ";
        // The order matters: an alert takes every press whatever lies under it, so it is named
        // before the field's own state or what covers the field.
        if (!alertMessage.empty())
            error += "an alert is shown (\"" + alertMessage + "\") and takes every press";
        else if (!interactable)
            error += "it is not interactable";
        else if (!top)
            error += "nothing there is a raycast target (a raycast-target Image or Text on the "
                     "field or under it takes the pointer)";
        else
            error += "\"" + topName + "\" is on top there";
        return scenarioFailure(std::move(error));
    }
    ref->typeText(a.words[1]);
    return {};
}

// The match is exact, so "Yes" or "1" gets the usage line. No frame is run.
Result<void> online(ScenarioRunner& run, const Args& a) {
    if (a.words[0] != "yes" && a.words[0] != "no")
        return scenarioFailure("usage: " + std::string(a.usage));
    run.engine().service<Device>().setOnlineOverride(a.words[0] == "yes");
    return {};
}

Result<void> alertPress(ScenarioRunner& run, const Args& a) {
    Engine& engine = run.engine();
    Alerts& alerts = engine.service<Alerts>();
    const Alert* alert = alerts.top();
    if (!alert)
        return scenarioFailure("no alert is shown");
    // Held by value to the end of the function, because button points into its list of buttons.
    const Alerts::Layout layout = alerts.layout(*alert);
    const Alerts::Button* button = nullptr;
    // The loop does not stop at a match, so of two buttons with the same label the last is
    // pressed.
    for (const Alerts::Button& b : layout.buttons)
        if (b.label == a.words[0])
            button = &b;
    if (!button)
        return scenarioFailure("the alert on top (\"" + alert->message + "\") has no button \"" +
                               a.words[0] + "\"; its buttons are " + buttonList(layout));
    // A finger on the middle of the button, as for `click`.
    const Vec2 p{button->rect.x + button->rect.width * 0.5f,
                 button->rect.y + button->rect.height * 0.5f};
    // Kept because the alert pointer may dangle once the frame has closed the alert.
    const std::uint64_t id = alert->id;
    engine.ui().queue({PointerPhase::Down, p});
    engine.ui().queue({PointerPhase::Up, p});
    run.host().frames(1);
    // Every shown alert is searched, not just the top one: the button may have opened a new alert
    // over the old one, which would otherwise pass for closed.
    for (const Alert& shown : alerts.shown())
        if (shown.id == id)
            return scenarioFailure("the alert stayed open after its button \"" + a.words[0] +
                                   "\" was pressed at " + shownPoint(p));
    return {};
}

using R = ScenarioRunner;
constexpr R::Command kCommands[] = {
    {"type OBJECT TEXT", R::exactly(2), type, CommandGroup::Registration,
     "taps the text field, runs one frame, then adds TEXT at the end of its text"},
    {"online yes|no", R::exactly(1), online, CommandGroup::Registration,
     "fixes what the connectivity check answers from now on"},
    {"alert-press LABEL", R::exactly(1), alertPress, CommandGroup::Registration,
     "taps the button LABEL of the alert on top and runs one frame; the alert must close"},
};

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const ScenarioRunner::Command> registrationScenarioCommands() {
    return kCommands;
}

} // namespace aula
