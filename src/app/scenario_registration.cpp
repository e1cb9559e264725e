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

std::string shownPoint(Vec2 p) {
    return "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ")";
}

std::string buttonList(const Alerts::Layout& layout) {
    std::string out;
    for (const Alerts::Button& b : layout.buttons)
        out += (out.empty() ? "\"" : ", \"") + b.label + "\"";
    return out;
}

} // namespace

void ScenarioRunner::addRegistrationCommands() {
    addCommand("type", "type OBJECT TEXT", [this](const Args& a, std::string& error) {
        if (a.words.size() != 2) {
            error = "usage: type OBJECT TEXT";
            return false;
        }
        SceneObject* o = object(a.words[0], error);
        if (!o)
            return false;
        InputField* field = o->getComponent<InputField>();
        const RectTransform* rect = o->getComponent<RectTransform>();
        if (!field || !rect) {
            error =
                "object \"" + a.words[0] + "\" has no " + (field ? "RectTransform" : "InputField");
            return false;
        }
        const Vec2 p = UiEventSystem::screenCenter(engine_, *rect);
        const Screen& s = engine_.screen();
        if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(s.width) &&
              p.y < static_cast<float>(s.height))) {
            error = "the centre of \"" + a.words[0] + "\" " + shownPoint(p) + " is off the screen";
            return false;
        }
        // The learner taps the field first, so that it takes the typing; what was in the way is
        // taken before the frame, for the report.
        const Alert* alert = engine_.alerts().top();
        const std::string alertMessage = alert ? alert->message : std::string();
        SceneObject* top = engine_.ui().topmost(engine_, p);
        const std::string topName = top ? top->name() : std::string();
        const bool interactable = field->interactable;
        const Ref<InputField> ref(field);
        engine_.ui().queue({PointerPhase::Down, p});
        engine_.ui().queue({PointerPhase::Up, p});
        host_.frames(1);
        if (!ref) {
            error = "the field \"" + a.words[0] + "\" was destroyed during the frame";
            return false;
        }
        if (engine_.ui().selected() != &ref->gameObject()) {
            error =
                "the field \"" + a.words[0] + "\" did not take the tap at " + shownPoint(p) + "; ";
            if (!alertMessage.empty())
                error += "an alert is shown (\"" + alertMessage + "\") and takes every press";
            else if (!interactable)
                error += "it is not interactable";
            else if (!top)
                error += "nothing there is a raycast target (a raycast-target Image or Text on "
                         "the field or under it takes the pointer)";
            else
                error += "\"" + topName + "\" is on top there";
            return false;
        }
        ref->typeText(a.words[1]);
        return true;
    });
    addCommand("online", "online yes|no", [this](const Args& a, std::string& error) {
        if (a.words.size() != 1 || (a.words[0] != "yes" && a.words[0] != "no")) {
            error = "usage: online yes|no";
            return false;
        }
        engine_.device().setOnlineOverride(a.words[0] == "yes");
        return true;
    });
    addCommand("alert-press", "alert-press LABEL", [this](const Args& a, std::string& error) {
        if (a.words.size() != 1) {
            error = "usage: alert-press LABEL";
            return false;
        }
        const Alert* alert = engine_.alerts().top();
        if (!alert) {
            error = "no alert is shown";
            return false;
        }
        const Alerts::Layout layout = engine_.alerts().layout(*alert);
        const Alerts::Button* button = nullptr;
        for (const Alerts::Button& b : layout.buttons)
            if (b.label == a.words[0])
                button = &b;
        if (!button) {
            error = "the alert on top (\"" + alert->message + "\") has no button \"" + a.words[0] +
                    "\"; its buttons are " + buttonList(layout);
            return false;
        }
        // A finger on the middle of the button, as for `click`.
        const Vec2 p{button->rect.x + button->rect.width * 0.5f,
                     button->rect.y + button->rect.height * 0.5f};
        const std::uint64_t id = alert->id;
        engine_.ui().queue({PointerPhase::Down, p});
        engine_.ui().queue({PointerPhase::Up, p});
        host_.frames(1);
        for (const Alert& shown : engine_.alerts().shown())
            if (shown.id == id) {
                error = "the alert stayed open after its button \"" + a.words[0] +
                        "\" was pressed at " + shownPoint(p);
                return false;
            }
        return true;
    });
}

} // namespace aula
