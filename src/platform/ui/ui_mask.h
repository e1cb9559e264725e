// UI masks: a `RectMask2D` on an object holds everything under it to the object's rectangle. A
// masked element is drawn only inside the rectangles of all the masks above it, and the pointer
// reaches it only there: a press on a part that is clipped away goes to what is drawn beneath it,
// as if the part were not there. The mask's own object is not clipped by its own mask.
//
// Scrolling strips (the carousels) are the use: their items move out of the strip's window and
// must neither show nor take presses outside it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"

#include <optional>
#include <string_view>

namespace aula {

class RectMask2D : public Component {
public:
    static constexpr std::string_view kTypeName = "RectMask2D";
    static void describe(TypeBuilder<RectMask2D>&) {}
    // A mask needs a RectTransform on its object to have a rectangle; without one it clips
    // nothing, which is a fault of the scene (ServiceFailure, logged as `RectMask2D.awake`).
    void awake() override;
};

// The part of the screen (pixels, origin top-left, y down) that `object` is drawn in and takes
// presses in: the intersection of the rectangles of the masks on its ancestors. None when no
// ancestor has a mask; an intersection that is empty has no width or no height.
std::optional<Rect> uiClip(const SceneObject& object);

// The nearest ancestor of `object` whose mask clips it away at `screenPoint` (pixels, origin
// top-left); null when the point is inside every mask above it.
const SceneObject* clippedAt(const SceneObject& object, Vec2 screenPoint);

} // namespace aula
