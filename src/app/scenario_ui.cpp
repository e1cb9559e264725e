// Scenario commands for the pointer: clicking UI elements by name as a learner would, switching
// toggles, and pressing and releasing at screen pixels for the immediate-mode GUI.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_mask.h"

#include <charconv>

namespace aula {
namespace {

bool parseNumber(const std::string& word, float& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc{} && end == word.data() + word.size();
}

std::string shownPoint(Vec2 p) {
    return "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ")";
}

} // namespace

void ScenarioRunner::addUiCommands() {
    auto onScreen = [this](Vec2 p, std::string& error) {
        const Screen& s = engine_.screen();
        if (p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(s.width) &&
            p.y < static_cast<float>(s.height))
            return true;
        error = shownPoint(p) + " is off the screen (" + std::to_string(s.width) + "x" +
                std::to_string(s.height) + ")";
        return false;
    };
    // X Y of the pixel commands: screen pixels, origin top-left, y down.
    auto point = [onScreen](const Args& a, const std::string& usage, Vec2& p, std::string& error) {
        if (a.words.size() != 2) {
            error = "usage: " + usage;
            return false;
        }
        if (!parseNumber(a.words[0], p.x) || !parseNumber(a.words[1], p.y)) {
            error = "expected two numbers of pixels, found \"" + a.words[0] + "\" and \"" +
                    a.words[1] + "\"";
            return false;
        }
        return onScreen(p, error);
    };
    // OBJECT of the element commands: its centre, where a learner's finger would land.
    auto centre = [this, onScreen](const Args& a, const std::string& usage, SceneObject*& o,
                                   Vec2& p, std::string& error) {
        if (a.words.size() != 1) {
            error = "usage: " + usage;
            return false;
        }
        o = object(a.words[0], error);
        if (!o)
            return false;
        const RectTransform* rect = o->getComponent<RectTransform>();
        if (!rect) {
            error = "object \"" + a.words[0] + "\" has no RectTransform";
            return false;
        }
        p = UiEventSystem::screenCenter(engine_, *rect);
        std::string where;
        if (!onScreen(p, where)) {
            error = "the centre of \"" + a.words[0] + "\" " + where;
            return false;
        }
        return true;
    };
    auto pointer = [this](PointerPhase phase, Vec2 p) { engine_.ui().queue({phase, p}); };

    addCommand("click", "click OBJECT", [this, centre, pointer](const Args& a, std::string& error) {
        SceneObject* o = nullptr;
        Vec2 p{0.0f};
        if (!centre(a, "click OBJECT", o, p, error))
            return false;
        pointer(PointerPhase::Down, p);
        pointer(PointerPhase::Up, p);
        host_.frames(1);
        return true;
    });
    addCommand("toggle", "toggle OBJECT",
               [this, centre, pointer](const Args& a, std::string& error) {
                   SceneObject* o = nullptr;
                   Vec2 p{0.0f};
                   if (!centre(a, "toggle OBJECT", o, p, error))
                       return false;
                   Toggle* toggle = o->getComponent<Toggle>();
                   if (!toggle) {
                       error = "object \"" + a.words[0] + "\" has no Toggle";
                       return false;
                   }
                   // What the press meets, taken before the frame so that the report names what
                   // was in the way even if the frame changes the scene.
                   SceneObject* top = engine_.ui().topmost(engine_, p);
                   const std::string topName = top ? top->name() : std::string();
                   const SceneObject* mask = clippedAt(*o, p);
                   const std::string maskName = mask ? mask->name() : std::string();
                   const bool blockedByTop = engine_.ui().hit(engine_, p) != toggle;
                   const bool interactable = toggle->interactable;
                   const bool before = toggle->isOn();
                   const Ref<Toggle> ref(toggle);
                   pointer(PointerPhase::Down, p);
                   pointer(PointerPhase::Up, p);
                   host_.frames(1);
                   if (!ref) {
                       error = "the toggle \"" + a.words[0] + "\" was destroyed during the frame";
                       return false;
                   }
                   if (ref->isOn() != before)
                       return true;
                   error = "the toggle \"" + a.words[0] + "\" did not change (it is still " +
                           (before ? "on" : "off") + "); ";
                   if (mask)
                       error += "it is clipped away at " + shownPoint(p) + " by the mask on \"" +
                                maskName + "\"";
                   else if (!top)
                       error += "nothing at " + shownPoint(p) +
                                " is a raycast target (a raycast-target Image or Text on the "
                                "toggle or under it takes the pointer)";
                   else if (blockedByTop)
                       error += "\"" + topName + "\" is on top at " + shownPoint(p);
                   else if (!interactable)
                       error += "it is not interactable";
                   else
                       error += "\"" + topName + "\" is on top at " + shownPoint(p) +
                                " and the click set it back";
                   return false;
               });
    addCommand("tap", "tap X Y", [this, point, pointer](const Args& a, std::string& error) {
        Vec2 p{0.0f};
        if (!point(a, "tap X Y", p, error))
            return false;
        pointer(PointerPhase::Down, p);
        pointer(PointerPhase::Up, p);
        host_.frames(1);
        return true;
    });
    addCommand("press-at", "press-at X Y",
               [this, point, pointer](const Args& a, std::string& error) {
                   Vec2 p{0.0f};
                   if (!point(a, "press-at X Y", p, error))
                       return false;
                   pointer(PointerPhase::Down, p);
                   host_.frames(1);
                   return true;
               });
    addCommand("release-at", "release-at X Y",
               [this, point, pointer](const Args& a, std::string& error) {
                   Vec2 p{0.0f};
                   if (!point(a, "release-at X Y", p, error))
                       return false;
                   pointer(PointerPhase::Up, p);
                   host_.frames(1);
                   return true;
               });
}

} // namespace aula
