// Where the nine parts of a sliced picture lie: its corners at their own size, its edges
// stretched along their side, its centre stretched both ways, so that a rounded button keeps round
// corners however its rectangle is shaped.
#pragma once

#include "backends/desktop/gl/quad_batch.h"
#include "platform/core/math.h"

#include <array>

namespace aula {

// One part: where it lies on the screen and the part of the picture it shows.
struct SlicePart {
    Rect rect;
    UvRect uv;
};

// The nine parts, row by row from the top, each row from the left, of a picture of `picture`
// pixels with `border` (left, bottom, right, top, in the picture's pixels) over `rect` (screen
// pixels, y down), one screen pixel a picture pixel in the corners. A rectangle narrower than the
// left and right borders together has both scaled down by the same factor to fit it, and likewise
// for the height, so parts never overlap or turn over; a part of no width or height is empty,
// which the batch leaves out. Borders below 0 count as 0 and a pair wider than the picture is
// scaled down to it (scene files never hold either; code might). A rectangle of no or negative
// width or height gives only empty parts.
std::array<SlicePart, 9> nineSlice(const Rect& rect, PixelSize picture, Vec4 border);

} // namespace aula
