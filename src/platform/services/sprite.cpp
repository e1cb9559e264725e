/*
 * Checks whether a sprite has usable bounds and works them out from its picture's pixel size; the
 * size is computed only after the check passes.
 */
#include "platform/services/sprite.h"

#include "platform/core/failure.h"
#include "platform/core/format.h"

#include <cmath>

namespace aula {

void SpriteRenderer::describe(TypeBuilder<SpriteRenderer>& t) {
    t.field("sprite", &SpriteRenderer::sprite)
        .field("pixelsPerUnit", &SpriteRenderer::pixelsPerUnit)
        .field("color", &SpriteRenderer::color);
}

std::string SpriteRenderer::problem() const {
    if (!sprite)
        return "the SpriteRenderer on " + sceneObject().name() + " has no sprite";
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too;
    // infinity passes it and is caught by the second test.
    if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit))
        return "the SpriteRenderer on " + sceneObject().name() +
               " needs pixelsPerUnit above 0, not " + formatFloat(pixelsPerUnit);
    return {};
}

Vec2 SpriteRenderer::spriteSize() const {
    if (std::string why = problem(); !why.empty())
        throw ServiceFailure(why);
    // The check above guarantees a picture and a finite divisor above zero: 64 pixels at 32 per
    // unit give 2 units.
    const Texture2D* picture = sprite.get();
    return {static_cast<float>(picture->width) / pixelsPerUnit,
            static_cast<float>(picture->height) / pixelsPerUnit};
}

} // namespace aula
