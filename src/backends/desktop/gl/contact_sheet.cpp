#include "backends/desktop/gl/contact_sheet.h"

#include "backends/desktop/gl/frame_target.h"
#include "backends/desktop/gl/renderer.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>
#include <new>
// Static, so that another file with its own copy of the resizer does not clash with this one.
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace aula {
namespace {

constexpr int kColumns = 4;
constexpr int kCellWidth = kContactSheetCellWidth;
constexpr int kCellHeight = kContactSheetCellHeight;
constexpr int kLabelHeight = 28;
constexpr int kMargin = 16;
constexpr int kLabelSize = 16;
// From the top of one row of cells to the top of the next.
constexpr int kRowPitch = kCellHeight + kLabelHeight + kMargin;

// How much a picture of this size is scaled to fit a cell with its proportions kept.
float fitScale(int width, int height) {
    return std::min(static_cast<float>(kCellWidth) / static_cast<float>(width),
                    static_cast<float>(kCellHeight) / static_cast<float>(height));
}

} // namespace

Picture contactSheetTile(Picture picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        (picture.width <= kCellWidth && picture.height <= kCellHeight))
        return picture;
    const float s = fitScale(picture.width, picture.height);
    // Rounded, the side that fills the cell stays the cell's: the scale is never above its
    // quotient, so neither side grows past it.
    Picture tile;
    tile.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(picture.width) * s)));
    tile.height =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(picture.height) * s)));
    tile.rgba.resize(static_cast<std::size_t>(tile.width) * static_cast<std::size_t>(tile.height) *
                     4);
    // The box filter averages the pixels each copy's pixel covers: no ringing at the sharp
    // edges of a GUI, and a plain area stays its exact colour.
    if (!stbir_resize_uint8_generic(picture.rgba.data(), picture.width, picture.height,
                                    picture.width * 4, tile.rgba.data(), tile.width, tile.height,
                                    tile.width * 4, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                                    STBIR_COLORSPACE_LINEAR, nullptr))
        // The resizer fails only when its working memory cannot be had.
        throw std::bad_alloc();
    return tile;
}

Picture makeContactSheet(Renderer& renderer, const std::vector<NamedPicture>& shots) {
    if (shots.empty())
        return {};
    const int n = static_cast<int>(shots.size());
    const int columns = std::min(kColumns, n);
    const int rows = (n + columns - 1) / columns;
    const int width = kMargin + columns * (kCellWidth + kMargin);
    const int height = kMargin + rows * kRowPitch;

    Picture sheet;
    sheet.width = width;
    sheet.height = height;
    sheet.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);

    // The sheet is drawn one row of cells at a time into a target of one row's height, and each
    // row is copied into the picture: a long tour's sheet is many screens tall, and a target of
    // its whole size would cost its colour, its depth and its read-back on top of the picture.
    // Only the row's own pictures are textures at a time, for the same reason.
    const int stripHeight = kMargin + kRowPitch;
    FrameTarget target;
    target.bind(width, stripHeight);
    glViewport(0, 0, width, stripHeight);
    glClearColor(0.16f, 0.17f, 0.2f, 1.0f);

    QuadBatch& batch = renderer.batch();
    std::vector<unsigned> textures;
    for (int row = 0; row < rows; ++row) {
        // Each strip starts where the row above ends, so that its top margin is that row's
        // bottom one; the last strip also holds the sheet's bottom margin.
        const int top = row * kRowPitch;
        glClear(GL_COLOR_BUFFER_BIT);
        batch.begin(width, stripHeight);
        for (int i = row * columns; i < std::min(n, (row + 1) * columns); ++i) {
            const Picture& p = shots[static_cast<std::size_t>(i)].picture;
            const float cellX =
                static_cast<float>(kMargin + (i % columns) * (kCellWidth + kMargin));
            const float cellY = static_cast<float>(kMargin + row * kRowPitch - top);
            if (p.width > 0 && p.height > 0) {
                const float s = fitScale(p.width, p.height);
                const float w = static_cast<float>(p.width) * s;
                const float h = static_cast<float>(p.height) * s;
                textures.push_back(uploadTexture(p));
                // On whole pixels, a tile's pixels land on the sheet's rather than blurred
                // between two.
                batch.quad(Rect{std::round(cellX + (static_cast<float>(kCellWidth) - w) * 0.5f),
                                std::round(cellY + (static_cast<float>(kCellHeight) - h) * 0.5f), w,
                                h},
                           textures.back(), Color{1.0f, 1.0f, 1.0f, 1.0f});
            }
            TextStyle style;
            style.size = kLabelSize;
            style.color = Color{0.92f, 0.93f, 0.95f, 1.0f};
            style.alignment = TextAnchor::MiddleCenter;
            style.markup = false;
            renderer.text().draw(batch,
                                 Rect{cellX, cellY + static_cast<float>(kCellHeight),
                                      static_cast<float>(kCellWidth),
                                      static_cast<float>(kLabelHeight)},
                                 shots[static_cast<std::size_t>(i)].name, style);
        }
        batch.flush();
        const Picture strip = target.read();
        const int kept = std::min(stripHeight, height - top);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        std::copy_n(strip.rgba.begin(), static_cast<std::size_t>(kept) * rowBytes,
                    sheet.rgba.begin() +
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(top) * rowBytes));
        for (unsigned t : textures)
            deleteTexture(t);
        textures.clear();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return sheet;
}

} // namespace aula
