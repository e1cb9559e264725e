#include "backends/desktop/gl/nine_slice.h"

#include <algorithm>

namespace aula {
namespace {

// The two borders of one axis, each at least 0, scaled down together to fit `room` when they
// are wider than it.
struct Pair {
    float start = 0.0f;
    float end = 0.0f;
};
Pair fitted(float start, float end, float room) {
    Pair p{std::max(start, 0.0f), std::max(end, 0.0f)};
    const float both = p.start + p.end;
    if (both > room && both > 0.0f) {
        const float k = std::max(room, 0.0f) / both;
        p.start *= k;
        // The far border ends where the near one does, so the two meet without a gap of rounding.
        p.end = std::max(room, 0.0f) - p.start;
    }
    return p;
}

} // namespace

std::array<SlicePart, 9> nineSlice(const Rect& rect, PixelSize picture, Vec4 border) {
    std::array<SlicePart, 9> parts{};
    if (rect.width <= 0.0f || rect.height <= 0.0f || picture.width <= 0 || picture.height <= 0) {
        for (SlicePart& p : parts)
            p.rect = Rect{rect.x, rect.y, 0.0f, 0.0f};
        return parts;
    }
    const auto w = static_cast<float>(picture.width);
    const auto h = static_cast<float>(picture.height);
    // In the picture's pixels, then on the screen; the picture's top row comes first, as v = 0.
    const Pair px = fitted(border.x, border.z, w);
    const Pair py = fitted(border.w, border.y, h);
    const Pair sx = fitted(px.start, px.end, rect.width);
    const Pair sy = fitted(py.start, py.end, rect.height);
    const float xs[4] = {rect.x, rect.x + sx.start, rect.x + rect.width - sx.end,
                         rect.x + rect.width};
    const float ys[4] = {rect.y, rect.y + sy.start, rect.y + rect.height - sy.end,
                         rect.y + rect.height};
    const float us[4] = {0.0f, px.start / w, 1.0f - px.end / w, 1.0f};
    const float vs[4] = {0.0f, py.start / h, 1.0f - py.end / h, 1.0f};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            SlicePart& p = parts[static_cast<std::size_t>(row * 3 + column)];
            p.rect = Rect{xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]};
            p.uv = UvRect{us[column], vs[row], us[column + 1], vs[row + 1]};
        }
    return parts;
}

} // namespace aula
