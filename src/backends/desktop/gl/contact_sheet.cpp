#include "backends/desktop/gl/contact_sheet.h"

#include "backends/desktop/gl/frame_target.h"
#include "backends/desktop/gl/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <epoxy/gl.h>
#include <functional>
#include <memory>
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

namespace {

struct SheetSize {
    int width = 0;
    int height = 0;
};

// The sheet's size for `n` shots.
SheetSize sheetSize(int n) {
    const int columns = std::min(kColumns, n);
    const int rows = (n + columns - 1) / columns;
    return {kMargin + columns * (kCellWidth + kMargin), kMargin + rows * kRowPitch};
}

// Draws the sheet of `n` shots (at least one), the `i`th from `shotAt(i)`, a row of cells at a
// time, and hands each band of the sheet's rows, top first, to `rowsDrawn` (their bytes, their
// number), stopping at the first failure of either.
Result<void>
drawContactSheet(Renderer& renderer, int n,
                 const std::function<Result<NamedPicture>(std::size_t)>& shotAt,
                 const std::function<Result<void>(const std::uint8_t*, int)>& rowsDrawn) {
    const int columns = std::min(kColumns, n);
    const int rows = (n + columns - 1) / columns;
    const SheetSize size = sheetSize(n);
    const int width = size.width;
    const int height = size.height;

    // The sheet is drawn one row of cells at a time into a target of one row's height, and each
    // row is handed on: a long tour's sheet is many screens tall, and a target of its whole size
    // would cost its colour, its depth and its read-back on top of the picture. Only the row's
    // own pictures are textures at a time, for the same reason.
    const int stripHeight = kMargin + kRowPitch;
    FrameTarget target;
    target.bind(width, stripHeight);
    glViewport(0, 0, width, stripHeight);
    glClearColor(0.16f, 0.17f, 0.2f, 1.0f);

    QuadBatch& batch = renderer.batch();
    std::vector<unsigned> textures;
    Result<void> outcome;
    for (int row = 0; row < rows && outcome.ok(); ++row) {
        // Each strip starts where the row above ends, so that its top margin is that row's
        // bottom one; the last strip also holds the sheet's bottom margin.
        const int top = row * kRowPitch;
        glClear(GL_COLOR_BUFFER_BIT);
        batch.begin(width, stripHeight);
        for (int i = row * columns; i < std::min(n, (row + 1) * columns) && outcome.ok(); ++i) {
            Result<NamedPicture> shot = shotAt(static_cast<std::size_t>(i));
            if (!shot) {
                outcome = shot.problems();
                break;
            }
            const Picture& p = shot.value().picture;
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
                                 shot.value().name, style);
        }
        batch.flush();
        const Picture strip = target.read();
        for (unsigned t : textures)
            deleteTexture(t);
        textures.clear();
        if (!outcome)
            break;
        // A strip's last rows are the next strip's top margin, drawn again there: only the last
        // strip is handed on whole.
        outcome = rowsDrawn(strip.rgba.data(), row + 1 < rows ? kRowPitch : height - top);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return outcome;
}

} // namespace

Picture makeContactSheet(Renderer& renderer, const std::vector<NamedPicture>& shots) {
    if (shots.empty())
        return {};
    const SheetSize size = sheetSize(static_cast<int>(shots.size()));
    Picture sheet;
    sheet.width = size.width;
    sheet.height = size.height;
    sheet.rgba.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
                      4);
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 4;
    std::size_t done = 0;
    const auto shotAt = [&shots](std::size_t i) { return Result<NamedPicture>(shots[i]); };
    (void)drawContactSheet(renderer, static_cast<int>(shots.size()), shotAt,
                           [&](const std::uint8_t* rows, int count) {
                               std::copy_n(rows, static_cast<std::size_t>(count) * rowBytes,
                                           sheet.rgba.begin() + static_cast<std::ptrdiff_t>(done));
                               done += static_cast<std::size_t>(count) * rowBytes;
                               return Result<void>();
                           });
    return sheet;
}

Result<PackedShot> packContactSheetTile(std::string name, Picture screenshot) {
    Result<PackedPicture> packed = packPicture(contactSheetTile(std::move(screenshot)));
    if (!packed)
        return Result<PackedShot>::failure("the copy of screenshot \"" + name + "\"",
                                           packed.message());
    return PackedShot{std::move(name), std::move(packed.value())};
}

Result<void> writeContactSheet(Renderer& renderer, const std::vector<PackedShot>& shots,
                               const std::filesystem::path& file) {
    if (shots.empty())
        return Result<void>::failure(file.string(), "a contact sheet of no screenshots");
    const SheetSize size = sheetSize(static_cast<int>(shots.size()));
    Result<std::unique_ptr<PngWriter>> writer = PngWriter::open(file, size.width, size.height);
    if (!writer)
        return writer.problems();
    PngWriter& png = *writer.value();
    const auto shotAt = [&shots](std::size_t i) -> Result<NamedPicture> {
        Result<Picture> tile = unpackPicture(shots[i].tile);
        if (!tile)
            return Result<NamedPicture>::failure("the copy of screenshot \"" + shots[i].name + "\"",
                                                 tile.message());
        return NamedPicture{shots[i].name, std::move(tile.value())};
    };
    if (Result<void> drawn = drawContactSheet(
            renderer, static_cast<int>(shots.size()), shotAt,
            [&png](const std::uint8_t* rows, int count) { return png.write(rows, count); });
        !drawn)
        return drawn;
    return png.finish();
}

} // namespace aula
