// The nine parts of a sliced picture, worked out without drawing: where each lies and what part
// of the picture it shows, borders scaled down alike when the rectangle is smaller than they are,
// and borders that no scene file would hold kept from overlapping or turning over.
#include "backends/desktop/gl/nine_slice.h"

#include <gtest/gtest.h>

namespace aula {
namespace {

// The frame edges of the columns (or rows) the parts make: their starts, then the last end.
std::array<float, 4> columns(const std::array<SlicePart, 9>& parts) {
    return {parts[0].rect.x, parts[1].rect.x, parts[2].rect.x,
            parts[2].rect.x + parts[2].rect.width};
}
std::array<float, 4> rows(const std::array<SlicePart, 9>& parts) {
    return {parts[0].rect.y, parts[3].rect.y, parts[6].rect.y,
            parts[6].rect.y + parts[6].rect.height};
}

TEST(NineSlice, CornersKeepThePicturesPixelsAndTheRestStretches) {
    // A 20 x 12 picture with 8 left, 2 bottom, 4 right, 4 top, over 100 x 50 from (10, 30).
    const auto parts = nineSlice(Rect{10, 30, 100, 50}, {20, 12}, Vec4(8, 2, 4, 4));
    EXPECT_EQ(columns(parts), (std::array<float, 4>{10, 18, 106, 110}));
    EXPECT_EQ(rows(parts), (std::array<float, 4>{30, 34, 78, 80})) << "the top border first";
    const UvRect& topLeft = parts[0].uv;
    EXPECT_FLOAT_EQ(topLeft.u1, 8.0f / 20.0f);
    EXPECT_FLOAT_EQ(topLeft.v1, 4.0f / 12.0f);
    const UvRect& bottomRight = parts[8].uv;
    EXPECT_FLOAT_EQ(bottomRight.u0, 16.0f / 20.0f);
    EXPECT_FLOAT_EQ(bottomRight.v0, 10.0f / 12.0f);
    EXPECT_FLOAT_EQ(bottomRight.u1, 1.0f);
    EXPECT_FLOAT_EQ(bottomRight.v1, 1.0f);
    for (std::size_t i = 0; i < 9; ++i) {
        // Each part shows the part of the picture of its row and column.
        EXPECT_FLOAT_EQ(parts[i].uv.u0, parts[i % 3].uv.u0) << i;
        EXPECT_FLOAT_EQ(parts[i].uv.v0, parts[i / 3 * 3].uv.v0) << i;
    }
}

struct FitCase {
    const char* what;
    Rect rect;
    Vec4 border; // left, bottom, right, top
    std::array<float, 4> columns, rows;
};

TEST(NineSlice, BordersAreScaledDownAlikeToFitAndNeverOverlapOrTurnOver) {
    const FitCase cases[] = {
        {"narrower than left and right: both halved",
         Rect{0, 0, 6, 40},
         Vec4(8, 2, 4, 4),
         {0, 4, 4, 6},
         {0, 4, 38, 40}},
        {"lower than bottom and top: both a third",
         Rect{0, 0, 40, 2},
         Vec4(8, 2, 4, 4),
         {0, 8, 36, 40},
         {0, 4.0f / 3.0f, 4.0f / 3.0f, 2}},
        {"exactly the borders: no centre",
         Rect{0, 0, 12, 6},
         Vec4(8, 2, 4, 4),
         {0, 8, 8, 12},
         {0, 4, 4, 6}},
        {"no border: the centre is all",
         Rect{0, 0, 30, 10},
         Vec4(0),
         {0, 0, 30, 30},
         {0, 0, 10, 10}},
        {"a border below 0 counts as none",
         Rect{0, 0, 30, 10},
         Vec4(-5, 0, 4, 0),
         {0, 0, 26, 30},
         {0, 0, 10, 10}},
        {"a pair wider than the picture is held to it",
         Rect{0, 0, 100, 100},
         Vec4(30, 0, 10, 0),
         {0, 15, 95, 100},
         {0, 0, 100, 100}},
    };
    for (const FitCase& c : cases) {
        const auto parts = nineSlice(c.rect, {20, 12}, c.border);
        const auto cs = columns(parts), rs = rows(parts);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(cs[i], c.columns[i]) << c.what << ", column edge " << i;
            EXPECT_FLOAT_EQ(rs[i], c.rows[i]) << c.what << ", row edge " << i;
        }
        for (const SlicePart& p : parts) {
            EXPECT_GE(p.rect.width, 0.0f) << c.what;
            EXPECT_GE(p.rect.height, 0.0f) << c.what;
            EXPECT_LE(p.uv.u0, p.uv.u1) << c.what;
            EXPECT_LE(p.uv.v0, p.uv.v1) << c.what;
        }
    }
}

TEST(NineSlice, ARectangleOfNoSizeGivesOnlyEmptyParts) {
    for (const Rect& r : {Rect{5, 5, 0, 20}, Rect{5, 5, -10, 20}, Rect{5, 5, 20, -1}})
        for (const SlicePart& p : nineSlice(r, {20, 12}, Vec4(2)))
            EXPECT_TRUE(p.rect.width == 0.0f && p.rect.height == 0.0f);
}

} // namespace
} // namespace aula
