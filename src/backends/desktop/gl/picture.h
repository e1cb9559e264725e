// Pictures in memory (8-bit RGBA, top row first) and PNG files, for screenshots and the contact
// sheet.
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace aula {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes, top row first

    struct Pixel {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        friend bool operator==(const Pixel&, const Pixel&) = default;
    };
    // The pixel at column x, row y from the top; both must lie inside the picture.
    Pixel at(int x, int y) const;
};

// Writes `picture` as a PNG file, replacing what is there, or fails with a problem naming the file
// and the reason.
Result<void> writePng(const std::filesystem::path& file, const Picture& picture);
// Reads a PNG (or any picture stb_image reads) as RGBA, or fails with a problem naming the file
// and the reason.
Result<Picture> readPicture(const std::filesystem::path& file);

} // namespace aula
