/*
 * Works out what the masks above an object leave visible of it. Both queries climb from the
 * object's parent to the root and ask `maskRect` at each step: `uiClip` folds the rectangles into
 * one, while `clippedAt` stops at the first that excludes the point.
 */
#include "platform/ui/ui_mask.h"

#include "platform/core/failure.h"
#include "platform/ui/ui.h"

#include <algorithm>

namespace aula {
namespace {

// The rectangle a mask on `object` holds its descendants to; none for an object without a mask or
// without a rectangle.
std::optional<Rect> maskRect(const SceneObject& object) {
    if (!object.getComponent<RectMask2D>())
        return std::nullopt;
    const RectTransform* rect = object.getComponent<RectTransform>();
    if (!rect)
        return std::nullopt;
    return rect->pixelRect();
}

Rect intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not meet would otherwise get a negative size: x from 0 to 10 against 20
    // to 30 gives x0 = 20 and x1 = 10, so the width is held at 0 instead of -10.
    return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

} // namespace

void RectMask2D::awake() {
    if (!sceneObject().getComponent<RectTransform>())
        throw ServiceFailure("\"" + sceneObject().name() +
                             "\" has no RectTransform, so its mask has no rectangle and clips "
                             "nothing");
}

std::optional<Rect> uiClip(const SceneObject& object) {
    std::optional<Rect> clip;
    for (const SceneObject* o = object.parent(); o; o = o->parent())
        if (const std::optional<Rect> r = maskRect(*o))
            clip = clip ? intersection(*clip, *r) : *r;
    return clip;
}

const SceneObject* clippedAt(const SceneObject& object, Vec2 screenPoint) {
    for (const SceneObject* o = object.parent(); o; o = o->parent())
        if (const std::optional<Rect> r = maskRect(*o); r && !r->contains(screenPoint))
            return o;
    return nullptr;
}

} // namespace aula
