// Short generated videos: the clips tests make at test time (the app's own film is tools/film/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace aula::tools {

struct VideoColour {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct TestVideo {
    int width = 64; // even, as 4:2:0 pictures need
    int height = 48;
    int framesPerSecond = 10;
    int frames = 20; // so the video plays frames / framesPerSecond seconds
    // When given, every frame of second n is one solid colour, secondColours[n] (the last one
    // for the seconds after), instead of the moving bands: tests know what each moment shows.
    std::vector<VideoColour> secondColours;
};

// Writes an MP4 of moving colour bands, H.264 when the FFmpeg build has an encoder for it and
// MPEG-4 Part 2 otherwise. The bytes depend only on `video` and the encoder's version. Returns
// what went wrong, or nothing.
std::optional<std::string> writeTestVideo(const std::filesystem::path& file,
                                          const TestVideo& video);

} // namespace aula::tools
