// Scenario commands for the decorative scenes: how many objects of a name the scene holds (clouds
// leaving and entering), and an object's local scale (background sprites fitted to the view).
#include "app/scenario.h"
#include "platform/core/format.h"

#include <charconv>

namespace aula {

void ScenarioRunner::addDecorCommands() {
    addCommand(
        "expect-count", "expect-count NAME COUNT", [this](const Args& a, std::string& error) {
            if (a.words.size() != 2) {
                error = "usage: expect-count NAME COUNT";
                return false;
            }
            const std::string& w = a.words[1];
            std::size_t want = 0;
            auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), want);
            if (ec != std::errc{} || end != w.data() + w.size()) {
                error = "expected a whole number of objects, found \"" + w + "\"";
                return false;
            }
            // What the learner sees: objects active in the hierarchy that are not being
            // destroyed at the end of this frame.
            std::size_t found = 0;
            for (const SceneObject* o : engine_.activeScene().objects())
                if (o->name() == a.words[0] && o->activeInHierarchy() && !o->destroyRequested())
                    ++found;
            if (found == want)
                return true;
            error = "expected " + std::to_string(want) + " active objects named \"" + a.words[0] +
                    "\", found " + std::to_string(found);
            return false;
        });
    addCommand("expect-scale", "expect-scale OBJECT X Y Z",
               [this](const Args& a, std::string& error) {
                   if (a.words.size() != 4) {
                       error = "usage: expect-scale OBJECT X Y Z";
                       return false;
                   }
                   SceneObject* o = object(a.words[0], error);
                   if (!o)
                       return false;
                   // Compared as the transcript prints numbers, so that 32-bit results are
                   // written as they are (8.888889, not 8.89).
                   const std::string seen = formatVec(o->transform().localScale);
                   const std::string want = a.words[1] + " " + a.words[2] + " " + a.words[3];
                   if (seen == want)
                       return true;
                   error = "expected the local scale of \"" + a.words[0] + "\" to be " + want +
                           ", found " + seen;
                   return false;
               });
}

} // namespace aula
