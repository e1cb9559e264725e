// One picture of many screenshots: small copies in a grid, each with its name under it.
#pragma once

#include "backends/desktop/picture.h"

#include <string>
#include <vector>

namespace aula {

class Renderer;

struct NamedPicture {
    std::string name;
    Picture picture;
};

// Draws the sheet with the renderer's batch and text (its OpenGL context current): at most four
// columns of cells in the order given, each copy as large as fits its cell with its proportions
// kept. An empty list gives an empty picture.
Picture makeContactSheet(Renderer& renderer, const std::vector<NamedPicture>& shots);

} // namespace aula
