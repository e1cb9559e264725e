// What the cross-fade tests share: one scene per controller type, each with its stack of pictures
// and a slider wide enough to go below and above every table, and a way to run a frame at a
// slider value and see exactly which colours it wrote.
#pragma once

#include "crossfade/cambiar_imagen.h"
#include "platform/core/format.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_slider.h"
#include "support/probe.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aula::test {

struct MemberInfo {
    const char* name;
    std::size_t pictures;
    const crossfade::Sequence& sequence;
};

inline const std::vector<MemberInfo>& members() {
    static const std::vector<MemberInfo> all = {
        {"CambiarImagen01b", 8, CambiarImagen01b::kSequence},
        {"CambiarImagen01c", 6, CambiarImagen01c::kSequence},
        {"CambiarImagen01d", 5, CambiarImagen01d::kSequence},
        {"CambiarImagen04", 4, CambiarImagen04::kSequence},
        {"CambiarImagen03", 19, CambiarImagen03::kSequence},
        {"CambiarImagen03b", 18, CambiarImagen03b::kSequence},
        {"CambiarImagen03c", 30, CambiarImagen03c::kSequence},
    };
    return all;
}

inline const MemberInfo& member(const std::string& name) {
    for (const MemberInfo& m : members())
        if (name == m.name)
            return m;
    ADD_FAILURE() << "no member " << name;
    return members().front();
}

// The colour the scene gives picture K: red, green and blue that tell the pictures apart (exact in
// binary, so they print short), and alpha 0.5, which only the pictures that keep the scene's
// alpha still show after start-up.
inline Color sceneColor(std::size_t k) {
    const float f = static_cast<float>(k) / 32.0f;
    return {f, 1.0f - f, 0.5f, 0.5f};
}

inline std::string pictureName(std::size_t k) {
    char name[16];
    std::snprintf(name, sizeof name, "Imagen%02zu", k);
    return name;
}

// The transcript line of a write of alpha `a` to picture K.
inline std::string written(std::size_t k, float a) {
    Color c = sceneColor(k);
    c.a = a;
    return "ui color " + pictureName(k) + " " + formatColor(c);
}

// A scene named after the member: a canvas holding the pictures Imagen01 ... ImagenNN, each
// covering the screen, then the slider Deslizador (range -10 to 100) at the bottom, and the
// object Control with the member's component. `leaveOut` names editor fields left unset.
inline std::string crossFadeScene(const std::string& type, std::size_t n,
                                  const std::vector<std::string>& leaveOut = {}) {
    auto unset = [&leaveOut](const std::string& field) {
        for (const std::string& f : leaveOut)
            if (f == field)
                return true;
        return false;
    };
    std::string s = R"({"objects": [
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [)";
    for (std::size_t k = 1; k <= n; ++k) {
        const Color c = sceneColor(k);
        s += "\n    {\"id\": \"imagen" + std::to_string(k) + "\", \"name\": \"" + pictureName(k) +
             "\", \"components\": [{\"type\": \"RectTransform\", \"fields\": {\"anchorMin\": [0, "
             "0], \"anchorMax\": [1, 1], \"offsetMin\": [0, 0], \"offsetMax\": [0, 0]}}, "
             "{\"type\": \"Image\", \"fields\": {\"raycastTarget\": false, \"color\": [" +
             formatFloat(c.r) + ", " + formatFloat(c.g) + ", " + formatFloat(c.b) + ", " +
             formatFloat(c.a) + "]}}]},";
    }
    s += R"(
    {"id": "slide", "name": "Deslizador", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 0],
                                           "offsetMin": [100, 20], "offsetMax": [-100, 60]}},
      {"type": "Image"},
      {"type": "Slider", "fields": {"minValue": -10, "maxValue": 100}}]}
   ]},
  {"id": "control", "name": "Control", "components": [{"type": ")" +
         type + R"(", "fields": {)";
    bool first = true;
    auto field = [&](const std::string& name, const std::string& id) {
        if (unset(name))
            return;
        s += std::string(first ? "" : ", ") + "\"" + name + "\": \"" + id + "\"";
        first = false;
    };
    for (std::size_t k = 1; k <= n; ++k)
        field(crossfade::editorFieldName(k), "imagen" + std::to_string(k));
    field("slide", "slide");
    s += "}}]}\n]}\n";
    return s;
}

class CrossFadeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::vector<std::string> scenes;
        for (const MemberInfo& m : members()) {
            assets_.write(std::string("scenes/") + m.name + ".json",
                          crossFadeScene(m.name, m.pictures));
            scenes.push_back(m.name);
        }
        assets_.build(scenes);
        start();
    }

    // Opens the member's scene and runs its first frame: the start-up step, then a frame step with
    // the slider at 0. Returns the colours that frame wrote.
    std::vector<std::string> openMember(const std::string& name) {
        open(name);
        return colourWritesOfNextFrame();
    }
    Slider& slider() { return *engine().activeScene().find("Deslizador")->getComponent<Slider>(); }
    Component& controller() {
        const TypeInfo* type = engine().types().find(engine().scenes().activeSceneName());
        return *engine().activeScene().find("Control")->getComponent(*type);
    }
    Image& picture(std::size_t k) {
        return *engine().activeScene().find(pictureName(k))->getComponent<Image>();
    }
    float alpha(std::size_t k) { return picture(k).color().a; }

    // Moves the slider to `v` and runs one frame; returns the colours written in that frame, in
    // order.
    std::vector<std::string> frameAt(float v) {
        slider().setValue(v);
        return colourWritesOfNextFrame();
    }
    std::vector<std::string> colourWritesOfNextFrame() {
        const std::size_t from = engine().transcript().lines().size();
        tick();
        std::vector<std::string> out;
        const auto& all = engine().transcript().lines();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].body.rfind("ui color ", 0) == 0)
                out.push_back(all[i].body);
        return out;
    }
};

} // namespace aula::test
