// Scenario commands that change objects as code would: their own active flag, a picture's colour
// and the local position. None runs a frame, so what they change is what the next frame sees.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/ui/ui.h"

#include <charconv>
#include <cmath>

namespace aula {
namespace {

// A finite number of a command, whole word.
bool finite(const std::string& word, float& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc{} && end == word.data() + word.size() && std::isfinite(out);
}

} // namespace

void ScenarioRunner::addObjectCommands() {
    // Both look among every object of the scene, so that an object under an inactive parent,
    // or inactive itself, can be reached; the numbering of NAME#N counts them all.
    for (const bool on : {true, false}) {
        const std::string name = on ? "activate" : "deactivate";
        addCommand(name, name + " OBJECT", [this, on, name](const Args& a, std::string& error) {
            if (a.words.size() != 1) {
                error = "usage: " + name + " OBJECT";
                return false;
            }
            SceneObject* o = object(a.words[0], error, true);
            if (!o)
                return false;
            o->setActive(on);
            return true;
        });
    }

    addCommand("image-color", "image-color OBJECT R G B A",
               [this](const Args& a, std::string& error) {
                   if (a.words.size() != 5) {
                       error = "usage: image-color OBJECT R G B A";
                       return false;
                   }
                   SceneObject* o = object(a.words[0], error);
                   if (!o)
                       return false;
                   Image* image = o->getComponent<Image>();
                   if (!image) {
                       error = "object \"" + a.words[0] + "\" has no Image";
                       return false;
                   }
                   float c[4] = {};
                   const char* names[] = {"R", "G", "B", "A"};
                   for (int i = 0; i < 4; ++i)
                       if (!finite(a.words[1 + i], c[i]) || c[i] < 0.0f || c[i] > 1.0f) {
                           error = std::string("expected ") + names[i] + " from 0 to 1, found \"" +
                                   a.words[1 + i] + "\"";
                           return false;
                       }
                   image->setColor(Color{c[0], c[1], c[2], c[3]});
                   return true;
               });

    addCommand("move-object", "move-object OBJECT X Y Z",
               [this](const Args& a, std::string& error) {
                   if (a.words.size() != 4) {
                       error = "usage: move-object OBJECT X Y Z";
                       return false;
                   }
                   SceneObject* o = object(a.words[0], error);
                   if (!o)
                       return false;
                   Vec3 p{0.0f};
                   const char* names[] = {"X", "Y", "Z"};
                   for (int i = 0; i < 3; ++i)
                       if (!finite(a.words[1 + i], p[i])) {
                           error = std::string("expected ") + names[i] +
                                   " as a finite number, found \"" + a.words[1 + i] + "\"";
                           return false;
                       }
                   o->transform().localPosition = p;
                   return true;
               });
}

} // namespace aula
