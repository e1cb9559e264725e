// Drag to rotate a model: a horizontal drag on the model's collider turns it about the centre of
// the collider's bounds as they were when the component started. `rotate` makes the collider a
// cube with sides of 6.4; `rotate2` a 6 x 10 x 6 box centred at (-2, -3, 0), in the collider's
// local units.
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/services/physics.h"

#include <string_view>

namespace aula {

// The mechanism both types share; each gives its own collider shape.
class DragRotate : public Component {
public:
    // Only this axis turns the model; the vertical one plays no part.
    static constexpr std::string_view kAxis = "Mouse X";
    // The model turns about the backward direction, so that a drag to the right turns it
    // clockwise as seen from a camera looking along +z.
    static constexpr Vec3 kTurnAxis{0.0f, 0.0f, -1.0f};

    // While the primary button is held and the stored bounds have a size: turns the object by
    // "Mouse X" x `speed` degrees about kTurnAxis through the stored centre.
    void onDrag() override;

    // The collider's world bounds, taken once when the component starts, before the resize.
    Bounds bounds;
    // Degrees per unit of the horizontal axis.
    float speed = 2.0f;

protected:
    // Steps 1 to 3 of the set-up: the object's box collider (a new one, with the log line, when it
    // has none), with its bounds stored. The caller resizes it.
    BoxCollider& colliderWithBoundsStored();
    template <class T> static void describeFields(TypeBuilder<T>& t) {
        t.fieldVia("bounds.center", [](T& c) -> Vec3& { return c.bounds.center; })
            .fieldVia("bounds.extents", [](T& c) -> Vec3& { return c.bounds.extents; })
            .field("speed", &DragRotate::speed);
    }
};

class rotate : public DragRotate {
public:
    static constexpr std::string_view kTypeName = "rotate";
    static void describe(TypeBuilder<rotate>& t) { describeFields(t); }
    static constexpr Vec3 kColliderSize{6.4f, 6.4f, 6.4f};

    // Finds or adds the collider, stores its bounds, then makes it the 6.4 cube; its centre stays.
    void start() override;
};

class rotate2 : public DragRotate {
public:
    static constexpr std::string_view kTypeName = "rotate2";
    static void describe(TypeBuilder<rotate2>& t) { describeFields(t); }
    static constexpr Vec3 kColliderSize{6.0f, 10.0f, 6.0f};
    static constexpr Vec3 kColliderCenter{-2.0f, -3.0f, 0.0f};

    // Finds or adds the collider, stores its bounds, then makes it the 6 x 10 x 6 box centred at
    // (-2, -3, 0).
    void start() override;
};

} // namespace aula
