/*
 * Turns a model about a fixed pivot while it is dragged. Each `start` has
 * `colliderWithBoundsStored` save the box's bounds, then resizes the box. `onDrag` uses only the
 * saved bounds, so the resize does not shift the pivot.
 */
#include "model_view/drag_rotate.h"

#include "platform/core/engine.h"
#include "platform/scene/scene.h"
#include "platform/services/pointer.h"

#include <glm/geometric.hpp>

namespace aula {

BoxCollider& DragRotate::colliderWithBoundsStored() {
    BoxCollider* collider = sceneObject().getComponent<BoxCollider>();
    if (!collider) {
        Component& added =
            sceneObject().scene().addComponent(sceneObject(), engine().types().of<BoxCollider>());
        collider = static_cast<BoxCollider*>(&added);
        engine().log().info("No Collider is Detected");
    }
    // Before the resize: the pivot is the box the object had, not the one it gets.
    bounds = collider->bounds();
    return *collider;
}

void DragRotate::onDrag() {
    PointerInput& pointer = engine().service<PointerInput>();
    if (!pointer.buttonHeld(0))
        return;
    // The negated comparison also turns away a NaN length.
    if (!(glm::length(bounds.size()) > 0.0f))
        return;
    // An axis value of 3 at the default speed of 2 turns the model 6 degrees.
    const float h = pointer.axis(kAxis);
    transform().rotateAround(bounds.center, kTurnAxis, h * speed);
}

void rotate::start() {
    colliderWithBoundsStored().setSize(kColliderSize);
}

void rotate2::start() {
    BoxCollider& collider = colliderWithBoundsStored();
    collider.setSize(kColliderSize);
    collider.setCenter(kColliderCenter);
}

} // namespace aula
