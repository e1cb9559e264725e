// What the AR activity tests share: a scan scene written by the test, the scenes the launchers go
// to, status reports as the tracker makes them, and the GUI draws of the last repaint.
#pragma once

#include "navigation/navigation_fixture.h" // writeWav
#include "platform/core/format.h"
#include "platform/core/ui_event.h"
#include "platform/scene/scene.h"
#include "platform/services/tracking.h"
#include "platform/ui/gui.h"
#include "support/probe.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aula::test {

class ArTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.png("pictures/mano.png", 8, 8);
        assets_.png("pictures/mas.png", 8, 8);
        assets_.png("pictures/menos.png", 8, 8);
        writeWav(assets_.root() / "audio/latido.wav", kClipRate); // 1 s
        assets_.write("skins/actividad.json", R"({"box": {"background": [0, 0, 0, 1]}})");
    }

    // Writes the scene "Escaneo" with `objects` (a JSON array's contents), opens it on a `width` x
    // `height` screen and turns the transcript's attention to what follows. Nothing has started
    // yet: the first tick runs the start step.
    void openScan(const std::string& objects, int width = 800, int height = 480) {
        assets_.build({"Escaneo", "Actividad01b", "Actividad02b", "Actividad03b", "Actividad04b",
                       "Actividad05b"});
        assets_.write("scenes/Escaneo.json", "{\"objects\": [" + objects + "]}");
        for (const char* s :
             {"Actividad01b", "Actividad02b", "Actividad03b", "Actividad04b", "Actividad05b"})
            assets_.write(std::string("scenes/") + s + ".json", R"({"objects": []})");
        start();
        open("Escaneo");
        engine().screen() = Screen{width, height};
    }

    // The first object of this name in the active scene, active or not.
    SceneObject* object(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return o;
        ADD_FAILURE() << "no object named \"" << name << "\"";
        return nullptr;
    }
    ImageTarget& target() { return *object("Objetivo")->getComponent<ImageTarget>(); }
    // Reports statuses of "Objetivo" in order; the next tick delivers them.
    void report(std::initializer_list<TrackingStatus> statuses) {
        for (TrackingStatus s : statuses)
            engine().service<Tracking>().report(target(), s);
    }

    // The `gui` transcript lines of the last tick, without their kind.
    std::vector<std::string> drawnLastTick() {
        std::vector<std::string> out;
        const auto& all = engine().transcript().lines();
        for (const auto& l : all)
            if (l.frame == engine().time().frameCount && l.body.rfind("gui ", 0) == 0)
                out.push_back(l.body.substr(4));
        return out;
    }
    bool loadAsked() { return engine().scenes().loadPending(); }
    std::size_t count(const std::string& text) { return lines(text).size(); }

    // Presses and releases at a screen point in the next tick, as a finger tap would.
    void tapAt(Vec2 p) {
        engine().gui().queueEvent(GuiEvent{GuiEventType::PointerDown, p});
        engine().gui().queueEvent(GuiEvent{GuiEventType::PointerUp, p});
        tick();
    }
};

} // namespace aula::test
