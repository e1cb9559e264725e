// Sprites: pictures shown in the 2D world, sized in world units.
//
// A sprite is a picture and the number of its pixels that make one world unit, so a 200 x 100
// picture at 100 pixels per unit is 2 x 1 units. Those bounds are the sprite's own: the object's
// scale stretches what is drawn, never the sprite.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"

#include <string>
#include <string_view>

namespace aula {

class SpriteRenderer : public Component {
public:
    static constexpr std::string_view kTypeName = "SpriteRenderer";
    static void describe(TypeBuilder<SpriteRenderer>& t);

    // What keeps the sprite from having bounds, naming the object: no sprite, or pixelsPerUnit
    // that is not a number above 0. Empty when the bounds are there.
    std::string problem() const;
    // The width and height of the sprite's bounds in world units, whatever the object's scale.
    // Raises a ServiceFailure with `problem()` when there are none.
    Vec2 spriteSize() const;

    Ref<Texture2D> sprite;
    float pixelsPerUnit = 100.0f;
    Color color;
};

} // namespace aula
