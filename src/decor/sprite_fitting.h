// Background sprites stretched to the main camera's view when they start: `HeightResize` fits the
// height, `WidthResize` the width, `SpriteResizer` both. The axes a component does not fit are
// left at 1, and nothing is refitted later.
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"

#include <string_view>

namespace aula {

class HeightResize : public Component {
public:
    static constexpr std::string_view kTypeName = "HeightResize";
    static void describe(TypeBuilder<HeightResize>& t);
    void start() override { ResizeHeight(); }
    // Local scale (1, view height / sprite height, 1).
    void ResizeHeight();
};

class WidthResize : public Component {
public:
    static constexpr std::string_view kTypeName = "WidthResize";
    static void describe(TypeBuilder<WidthResize>& t);
    void start() override { ResizeWidth(); }
    // Local scale (view width / sprite width, 1, 1).
    void ResizeWidth();
};

class SpriteResizer : public Component {
public:
    static constexpr std::string_view kTypeName = "SpriteResizer";
    static void describe(TypeBuilder<SpriteResizer>& t);
    void start() override { Resize(); }
    // Local scale (view width / sprite width, view height / sprite height, 1).
    void Resize();
};

} // namespace aula
