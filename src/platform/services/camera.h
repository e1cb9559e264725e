// The camera a scene is seen through. Rendering is the backend's; components read its projection
// (the orthographic size fits background sprites to the view).
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/scene/scene.h"

#include <string_view>

namespace aula {

class Camera : public Component {
public:
    static constexpr std::string_view kTypeName = "Camera";
    static void describe(TypeBuilder<Camera>& t) {
        t.field("orthographic", &Camera::orthographic)
            .field("orthographicSize", &Camera::orthographicSize)
            .field("fieldOfView", &Camera::fieldOfView)
            .field("background", &Camera::background);
    }

    // The scene's main camera: the first camera, in creation order, on an object that is active in
    // the hierarchy and not on its way out (itself or under an object being destroyed); null when
    // the scene has none.
    static Camera* main(const Scene& scene) {
        auto going = [](const SceneObject* o) {
            for (; o; o = o->parent())
                if (o->destroyRequested())
                    return true;
            return false;
        };
        for (SceneObject* o : scene.objects())
            if (o->activeInHierarchy() && !going(o))
                if (Camera* camera = o->getComponent<Camera>())
                    return camera;
        return nullptr;
    }

    bool orthographic = false;
    float orthographicSize = 5.0f; // half the view's height in world units
    float fieldOfView = 60.0f;     // vertical, in degrees
    Color background{0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace aula
