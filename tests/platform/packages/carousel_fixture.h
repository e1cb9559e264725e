// Carousel scenes for tests: a full-screen canvas holding carousels of toggles, and the reads the
// carousel and decor tests share.
#pragma once

#include "platform/packages/carousel.h"
#include "platform/scene/scene.h"
#include "support/probe.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aula::test {

// A carousel `id` (also its name) 100 x 300 pixels at the centre of the screen, with `toggles`
// toggles named id0, id1, ..., 80 pixels square; toggle `on` is on (-1: all of them, as toggles
// start), the others off. `settings` are more CarouselToggler fields ("\"loop\": false"), and
// `components` more components of the carousel's object, each a JSON object.
inline std::string carousel(const std::string& id, int toggles, int on = 0,
                            const std::string& settings = "",
                            const std::vector<std::string>& components = {}) {
    std::string list;
    std::string children;
    for (int i = 0; i < toggles; ++i) {
        const std::string t = id + std::to_string(i);
        list += (i ? ", \"" : "\"") + t + "\"";
        children += std::string(i ? ", " : "") + R"({"id": ")" + t + R"(", "components": [
            {"type": "RectTransform", "fields": {"offsetMin": [-40, -40], "offsetMax": [40, 40]}},
            {"type": "Image"},
            {"type": "Toggle", "fields": {"isOn": )" +
                    (on < 0 || on == i ? "true" : "false") + "}}]}";
    }
    std::string extra;
    for (const std::string& c : components)
        extra += ", " + c;
    return R"({"id": ")" + id + R"(", "components": [
        {"type": "RectTransform", "fields": {"offsetMin": [-50, -150], "offsetMax": [50, 150]}},
        {"type": "CarouselToggler", "fields": {"toggles": [)" +
           list + "]" +
           (settings.find("spacing") == std::string::npos ? ", \"spacing\": 100" : "") +
           (settings.empty() ? "" : ", " + settings) + "}}, {\"type\": \"CarouselRotator\"}" +
           extra + "], \"children\": [" + children + "]}";
}

// A scene file whose canvas holds `objects` (JSON objects, comma-joined) under a full-screen
// canvas, with `roots` (more JSON objects) after the canvas.
inline std::string canvasScene(const std::vector<std::string>& objects,
                               const std::vector<std::string>& roots = {}) {
    std::string children;
    for (const std::string& o : objects)
        children += (children.empty() ? "" : ", ") + o;
    std::string more;
    for (const std::string& r : roots)
        more += ", " + r;
    return R"({"objects": [{"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"},
        {"type": "RectTransform"}], "children": [)" +
           children + "]}" + more + "]}";
}

class CarouselSceneTest : public EngineTest {
protected:
    // Writes the scene "Uno", starts the engine on it and runs one frame, so that everything has
    // started.
    void openScene(const std::string& text) {
        assets_.build({"Uno"});
        assets_.write("scenes/Uno.json", text);
        start();
        open("Uno");
        tick();
    }
    SceneObject& object(const std::string& id) {
        SceneObject* o = engine().activeScene().findByFileId(id);
        EXPECT_NE(o, nullptr) << "no object " << id;
        return *o;
    }
    CarouselToggler& toggler(const std::string& id) {
        return *object(id).getComponent<CarouselToggler>();
    }
    Toggle& toggle(const std::string& id) { return *object(id).getComponent<Toggle>(); }
    // The names of the toggles that are on, in order: exactly one for a carousel at rest.
    std::vector<std::string> on(const std::string& id) {
        std::vector<std::string> names;
        for (Toggle* t : toggler(id).liveToggles())
            if (t->isOn())
                names.push_back(t->sceneObject().name());
        return names;
    }
    // Runs frames of 1/60 s until `seconds` have passed.
    void run(double seconds) {
        const int frames = static_cast<int>(seconds * 60.0 + 0.5);
        for (int i = 0; i < frames; ++i)
            tick(1.0 / 60.0);
    }
    void pointer(PointerPhase phase, Vec2 at) { engine().ui().queue({phase, at}); }
    // Where the transcript ends now, and the bodies containing `text` written after that.
    std::size_t mark() { return engine().transcript().lines().size(); }
    std::vector<std::string> since(std::size_t from, const std::string& text) {
        std::vector<std::string> out;
        const auto& all = engine().transcript().lines();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].body.find(text) != std::string::npos)
                out.push_back(all[i].body);
        return out;
    }
};

} // namespace aula::test
