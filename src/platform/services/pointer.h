// Pointer input for the 3D scene: the primary button, the movement axes, and presses and drags on
// colliders.
//
// The pointer events of a tick are the ones the UI event system takes in the same input step (a
// backend or a scenario queues them there once); this system reads them after the UI has, so both
// see the same pointer. A press on the UI does not shield the colliders behind it.
//
// - The primary button (button 0, the first touch) is held from a press until its release; in the
//   frame of the release it is no longer held.
// - "Mouse X" is the pointer's horizontal movement in this frame, in pixels to the right, times
//   the sensitivity; "Mouse Y" the same upward. A press moves the pointer to where it lands
//   without counting as movement. The sensitivity is 0.1 axis units per pixel unless set.
// - A press casts a ray from the main camera through the pointer into the scene's colliders; the
//   nearest collider met gets the press: the press handlers of its object's components run at
//   once. From the next frame on, its drag handlers run once every frame, wherever the pointer
//   is, until the release; the frame of the release runs none.
//
// The main camera is the first object, in creation order, that is active in the hierarchy and has
// a Camera. A camera looks along its +z axis with +x to the right of the screen and +y up; a
// perspective camera's field of view is vertical, an orthographic one shows `orthographicSize`
// world units above and below its centre, and both take the screen's aspect ratio. While the
// tracking service's view of this tick has a camera picture with usable intrinsics, the main
// camera projects as that camera did instead (`pictureProjection` in camera_projection.h, the
// projection the picture is drawn with), so a press lands on content where it is drawn over the
// picture.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/services/physics.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace aula {

class Camera;

class PointerInput : public System {
public:
    static constexpr float kDefaultSensitivity = 0.1f;

    void input(Engine& engine) override;
    void sceneChanged(Engine&) override { pressed_.reset(); }

    // Whether a pointer button is held in this frame. Only button 0 exists; others are never held.
    bool buttonHeld(int button) const { return button == 0 && held_; }
    // The value of an input axis in this frame: "Mouse X" or "Mouse Y". Any other name raises
    // ServiceFailure naming it, which ends the operation that asked.
    float axis(std::string_view name) const;
    // Where the pointer is, in screen pixels (origin top-left, y down).
    Vec2 position() const { return position_; }

    float sensitivity() const { return sensitivity_; }
    void setSensitivity(float unitsPerPixel) { sensitivity_ = unitsPerPixel; }

    // The object whose collider the current press went to, while the button is held; null
    // otherwise.
    SceneObject* pressed() const { return pressed_.get(); }

    // The ray from the main camera through a screen point; nothing without a main camera.
    static std::optional<Ray> screenRay(Engine& engine, Vec2 screenPoint);
    // Where a world point shows on the screen, in pixels; nothing without a main camera or for a
    // point behind a perspective camera (every camera is one while its picture shows).
    static std::optional<Vec2> worldToScreen(Engine& engine, Vec3 world);

private:
    bool held_ = false;
    Vec2 position_{0.0f};
    Vec2 movement_{0.0f}; // this frame's, in pixels, y down
    float sensitivity_ = kDefaultSensitivity;
    Ref<SceneObject> pressed_;
    std::uint64_t pressFrame_ = 0;
};

} // namespace aula
