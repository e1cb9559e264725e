// One picture of many screenshots: small copies in a grid, each with its name under it.
#pragma once

#include "backends/desktop/gl/picture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace aula {

class Renderer;

struct NamedPicture {
    std::string name;
    Picture picture;
};

// The width and height of one cell's picture on the sheet, in pixels.
inline constexpr int kContactSheetCellWidth = 320;
inline constexpr int kContactSheetCellHeight = 240;

// The copy of `picture` that its cell shows: scaled down (an area filter) to as large as fits the
// cell with its proportions kept, at least a pixel a side. A picture that fits the cell already is
// kept as it is, and the sheet scales it up as it draws. A run keeps these copies (packed) rather
// than its screenshots, so that the sheet costs a small picture for each screenshot.
Picture contactSheetTile(Picture picture);

// Draws the sheet with the renderer's batch and text (its OpenGL context current): at most four
// columns of cells in the order given, each picture as large as fits its cell with its proportions
// kept, centred on whole pixels, so that a picture from `contactSheetTile` is drawn pixel for
// pixel. An empty list gives an empty picture.
Picture makeContactSheet(Renderer& renderer, const std::vector<NamedPicture>& shots);

// A screenshot's copy for the sheet as a run keeps it: packed (see `packPicture`), so that a long
// tour holds a few kilobytes for each screenshot it took.
struct PackedShot {
    std::string name;
    PackedPicture tile;
};
// The copy of `screenshot` packed for the sheet; a failure names the screenshot.
Result<PackedShot> packContactSheetTile(std::string name, Picture screenshot);

// The sheet of `shots` written as a PNG file a row of cells at a time, each row's copies unpacked
// only for it, so that neither the whole sheet, nor its encoded copy, nor every copy at once is
// in memory (a long tour's sheet is many screens tall). An empty list writes nothing and fails.
Result<void> writeContactSheet(Renderer& renderer, const std::vector<PackedShot>& shots,
                               const std::filesystem::path& file);

} // namespace aula
