// Pictures in memory (8-bit RGBA, top row first) and PNG files, for screenshots and the contact
// sheet.
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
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

// A picture kept as PNG bytes in memory (libpng), for pictures held a long time and drawn seldom:
// a screen of flat colours packs to a small part of its pixels. Unpacking gives it back exactly.
struct PackedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> png;
};
// A failure (no memory, an empty picture or one whose bytes do not match its size) says why; it
// has no place of its own, so the caller names what it packed.
Result<PackedPicture> packPicture(const Picture& picture);
Result<Picture> unpackPicture(const PackedPicture& packed);

// A PNG file written a band of rows at a time (libpng), so that a picture taller than the screen
// (the contact sheet) never has to be whole in memory, nor its encoded copy. The rows go into a
// file beside the destination that takes its name only once the last row is written, so that a
// failure, or a writer dropped before `finish`, leaves what was there before and no half-written
// file.
class PngWriter {
public:
    // Starts `file` for a picture of `width` x `height` (8-bit RGBA); a failure names the file.
    static Result<std::unique_ptr<PngWriter>> open(const std::filesystem::path& file, int width,
                                                   int height);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // The next `count` rows, top first, width * 4 bytes each; writing past the last row fails.
    Result<void> write(const std::uint8_t* rows, int count);
    // Ends the file once every row is written and gives it its name.
    Result<void> finish();

private:
    struct State;
    explicit PngWriter(std::unique_ptr<State> state);
    Result<void> fail(std::string what);
    std::unique_ptr<State> state_;
};
// Reads a PNG (or any picture stb_image reads) as RGBA, or fails with a problem naming the file
// and the reason.
Result<Picture> readPicture(const std::filesystem::path& file);

} // namespace aula
