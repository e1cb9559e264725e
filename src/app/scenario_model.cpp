// Scenario commands for the 3D scene: pressing and dragging on an object's collider as a learner's
// finger would, and reading where an object stands.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/services/camera.h"
#include "platform/services/physics.h"
#include "platform/services/pointer.h"
#include "platform/ui/ui.h"

#include <charconv>
#include <glm/gtc/quaternion.hpp>

namespace aula {
namespace {

bool parseNumber(const std::string& word, float& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc{} && end == word.data() + word.size();
}

std::string shown(Vec2 p) {
    return "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ")";
}

std::string listed(Vec3 v) {
    // Adding 0 turns -0 into 0: a rotation of none reads the same however it was computed.
    v += Vec3(0.0f);
    return "[" + formatFloat(v.x) + ", " + formatFloat(v.y) + ", " + formatFloat(v.z) + "]";
}

} // namespace

void ScenarioRunner::addModelCommands() {
    // Where a finger lands to press OBJECT's collider: the screen point of its bounds' centre,
    // checked to be on the screen and to meet that collider first.
    auto target = [this](const std::string& name, Vec2& at, std::string& error) {
        SceneObject* o = object(name, error);
        if (!o)
            return false;
        const BoxCollider* collider = o->getComponent<BoxCollider>();
        if (!collider) {
            error = "object \"" + name + "\" has no BoxCollider";
            return false;
        }
        if (!Camera::main(engine_.activeScene())) {
            error = "scene \"" + engine_.scenes().activeSceneName() +
                    "\" has no main camera (an active object with a Camera)";
            return false;
        }
        const std::optional<Vec2> p =
            PointerInput::worldToScreen(engine_, collider->bounds().center);
        if (!p) {
            error = "the collider of \"" + name + "\" is behind the main camera";
            return false;
        }
        const Screen& s = engine_.screen();
        if (!(p->x >= 0.0f && p->y >= 0.0f && p->x < static_cast<float>(s.width) &&
              p->y < static_cast<float>(s.height))) {
            error = "the collider of \"" + name + "\" shows at " + shown(*p) +
                    ", off the screen (" + std::to_string(s.width) + "x" +
                    std::to_string(s.height) + ")";
            return false;
        }
        const std::optional<Ray> ray = PointerInput::screenRay(engine_, *p);
        const std::optional<RaycastHit> hit =
            ray ? raycast(engine_.activeScene(), *ray) : std::nullopt;
        if (!hit || &hit->collider->gameObject() != o) {
            error = "at " + shown(*p) + " the ray from the main camera meets " +
                    (hit ? "the collider of \"" + hit->collider->gameObject().name() + "\" first"
                         : std::string("no collider"));
            return false;
        }
        at = *p;
        return true;
    };
    auto pointer = [this](PointerPhase phase, Vec2 p) { engine_.ui().queue({phase, p}); };

    addCommand("press", "press OBJECT", [this, target, pointer](const Args& a, std::string& error) {
        if (a.words.size() != 1) {
            error = "usage: press OBJECT";
            return false;
        }
        Vec2 at{0.0f};
        if (!target(a.words[0], at, error))
            return false;
        pointer(PointerPhase::Down, at);
        pointer(PointerPhase::Up, at);
        host_.frames(1);
        return true;
    });
    addCommand("drag", "drag OBJECT DX DY [FRAMES]",
               [this, target, pointer](const Args& a, std::string& error) {
                   const std::string usage = "drag OBJECT DX DY [FRAMES]";
                   if (a.words.size() < 3 || a.words.size() > 4) {
                       error = "usage: " + usage;
                       return false;
                   }
                   Vec2 d{0.0f};
                   if (!parseNumber(a.words[1], d.x) || !parseNumber(a.words[2], d.y)) {
                       error = "expected two numbers of pixels, found \"" + a.words[1] +
                               "\" and \"" + a.words[2] + "\"";
                       return false;
                   }
                   int frames = 1;
                   if (a.words.size() == 4) {
                       const std::string& w = a.words[3];
                       auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), frames);
                       if (ec != std::errc{} || end != w.data() + w.size() || frames < 1 ||
                           frames > 10000) {
                           error = "expected a whole number of frames from 1 to 10000, found \"" +
                                   w + "\"";
                           return false;
                       }
                   }
                   Vec2 at{0.0f};
                   if (!target(a.words[0], at, error))
                       return false;
                   pointer(PointerPhase::Down, at);
                   host_.frames(1);
                   // Each frame moves by its share, counted from the start so that the shares add
                   // up to exactly DX and DY.
                   for (int k = 1; k <= frames; ++k) {
                       const float part = static_cast<float>(k) / static_cast<float>(frames);
                       pointer(PointerPhase::Move, at + d * part);
                       host_.frames(1);
                   }
                   pointer(PointerPhase::Up, at + d);
                   host_.frames(1);
                   return true;
               });
    addCommand("pose", "pose OBJECT", [this](const Args& a, std::string& error) {
        if (a.words.size() != 1) {
            error = "usage: pose OBJECT";
            return false;
        }
        SceneObject* o = object(a.words[0], error);
        if (!o)
            return false;
        const Vec3 euler = glm::degrees(glm::eulerAngles(o->transform().rotation()));
        engine_.transcript().record("pose", o->name() +
                                                " position=" + listed(o->transform().position()) +
                                                " rotation=" + listed(euler));
        return true;
    });
}

} // namespace aula
