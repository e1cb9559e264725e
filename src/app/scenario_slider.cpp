// Scenario commands for sliders: moving one to a value as a learner's drag would, and moving the
// pointer while it is pressed.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/ui/ui_slider.h"

#include <charconv>
#include <cmath>

namespace aula {
namespace {

bool parseNumber(const std::string& word, float& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc{} && end == word.data() + word.size();
}

std::string shownPoint(Vec2 p) {
    return "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ")";
}

bool onScreen(const Screen& s, Vec2 p) {
    return p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(s.width) &&
           p.y < static_cast<float>(s.height);
}

std::string screenSize(const Screen& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

} // namespace

void ScenarioRunner::addSliderCommands() {
    addCommand("slider", "slider OBJECT VALUE", [this](const Args& a, std::string& error) {
        if (a.words.size() != 2) {
            error = "usage: slider OBJECT VALUE";
            return false;
        }
        SceneObject* o = object(a.words[0], error);
        if (!o)
            return false;
        Slider* slider = o->getComponent<Slider>();
        if (!slider) {
            error = "object \"" + a.words[0] + "\" has no Slider";
            return false;
        }
        float value = 0.0f;
        if (!parseNumber(a.words[1], value) || !std::isfinite(value)) {
            error = "expected a finite number, found \"" + a.words[1] + "\"";
            return false;
        }
        // A learner can only drag what the pointer reaches: the slider must take a press at the
        // centre of its rectangle, as `toggle` asks of a toggle.
        const RectTransform* rect = o->getComponent<RectTransform>();
        if (!rect) {
            error = "object \"" + a.words[0] + "\" has no RectTransform";
            return false;
        }
        const Vec2 p = UiEventSystem::screenCenter(engine_, *rect);
        if (!onScreen(engine_.screen(), p)) {
            error = "the centre of \"" + a.words[0] + "\" " + shownPoint(p) +
                    " is off the screen (" + screenSize(engine_.screen()) + ")";
            return false;
        }
        const std::string cannot = "the slider \"" + a.words[0] + "\" cannot be dragged: ";
        if (engine_.ui().hit(engine_, p) != slider) {
            const SceneObject* top = engine_.ui().topmost(engine_, p);
            error = cannot + (top ? "\"" + top->name() + "\" is on top at " + shownPoint(p)
                                  : "nothing at " + shownPoint(p) +
                                        " is a raycast target (a raycast-target Image or Text on "
                                        "the slider or under it takes the pointer)");
            return false;
        }
        if (!slider->interactable) {
            error = cannot + "it is not interactable";
            return false;
        }
        // The value the drag ends on, through the same rule as a drag: held to the range, rounded
        // for whole numbers, and the event only when it changes.
        slider->setValue(value);
        host_.frames(1);
        return true;
    });
    addCommand("move-at", "move-at X Y", [this](const Args& a, std::string& error) {
        if (a.words.size() != 2) {
            error = "usage: move-at X Y";
            return false;
        }
        Vec2 p{0.0f};
        if (!parseNumber(a.words[0], p.x) || !parseNumber(a.words[1], p.y)) {
            error = "expected two numbers of pixels, found \"" + a.words[0] + "\" and \"" +
                    a.words[1] + "\"";
            return false;
        }
        if (!onScreen(engine_.screen(), p)) {
            error = shownPoint(p) + " is off the screen (" + screenSize(engine_.screen()) + ")";
            return false;
        }
        engine_.ui().queue({PointerPhase::Move, p});
        host_.frames(1);
        return true;
    });
}

} // namespace aula
