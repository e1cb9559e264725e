// What the model-viewing tests share: a scene of the test's own objects seen by a main camera at
// (0, 0, -10) looking along +z, the box model Caja, pointer gestures, and lookups.
#pragma once

#include "platform/scene/scene.h"
#include "platform/services/pointer.h"
#include "platform/services/render.h"
#include "platform/ui/ui.h"
#include "support/model_assets.h"
#include "support/probe.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace aula::test {

class ModelViewTest : public EngineTest {
protected:
    // The box model: from (-1, 0, -0.5) to (1, 3, 0.5), so its bounds are centred at (0, 1.5, 0)
    // with size (2, 3, 1).
    static constexpr Vec3 kModelLow{-1.0f, 0.0f, -0.5f};
    static constexpr Vec3 kModelHigh{1.0f, 3.0f, 0.5f};

    void SetUp() override {
        EngineTest::SetUp();
        writeBoxModel(assets_, "models/caja.gltf", kModelLow, kModelHigh);
    }

    // Writes the scene Prueba with the camera and `objects` (JSON object texts, comma-separated),
    // starts the engine, runs `beforeOpen`, opens the scene and runs one frame so that everything
    // has started.
    void openScene(const std::string& objects, const std::function<void()>& beforeOpen = {}) {
        assets_.build({"Prueba"});
        assets_.write("scenes/Prueba.json", R"({"objects": [
          {"id": "camara", "name": "Main Camera", "position": [0, 0, -10],
           "components": [{"type": "Camera"}]})" +
                                                (objects.empty() ? "" : ", " + objects) + "]}");
        if (!runtime_)
            start();
        if (beforeOpen)
            beforeOpen();
        open("Prueba");
        tick();
    }

    // The first object of this name, active or not.
    SceneObject& object(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return *o;
        throw std::runtime_error("no object named " + name);
    }
    template <class T> T& component(const std::string& name) {
        T* c = object(name).getComponent<T>();
        if (!c)
            throw std::runtime_error(name + " has no " + std::string(T::kTypeName));
        return *c;
    }

    void pointer(PointerPhase phase, Vec2 at) { engine().ui().queue({phase, at}); }
    // Where an object's collider shows on the screen.
    Vec2 onScreen(const std::string& name) {
        const std::optional<Vec2> p =
            PointerInput::worldToScreen(engine(), component<BoxCollider>(name).bounds().center);
        if (!p)
            throw std::runtime_error(name + " is behind the camera");
        return *p;
    }
    // Presses at `from`, moves by (dx, dy) pixels in the next frame, releases in the one after.
    void drag(Vec2 from, float dx, float dy) {
        pointer(PointerPhase::Down, from);
        tick();
        pointer(PointerPhase::Move, from + Vec2(dx, dy));
        tick();
        pointer(PointerPhase::Up, from + Vec2(dx, dy));
        tick();
    }
    // A press and release in one frame, as a tap.
    void tap(Vec2 at) {
        pointer(PointerPhase::Down, at);
        pointer(PointerPhase::Up, at);
        tick();
    }
};

} // namespace aula::test
