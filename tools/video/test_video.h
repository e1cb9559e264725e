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

// A sound track: silence with a short loud click at each of `clicksAt` seconds, encoded AAC by
// FFmpeg's own encoder.
struct TestSound {
    int rate = 48000;
    int channels = 2; // every channel carries the same clicks
    std::vector<double> clicksAt;
    // Writes the track with a codec configuration that the demuxer takes but no AAC decoder
    // opens (its sample rate given by a rate index decoders refuse), for the files whose sound
    // cannot be decoded.
    bool broken = false;
};

// A click: a burst of a 2 kHz tone this long, its peak this loud (of full scale), starting at its
// moment's sample.
inline constexpr double kClickSeconds = 0.005;
inline constexpr double kClickAmplitude = 0.8;

struct TestVideo {
    int width = 64; // even, as 4:2:0 pictures need
    int height = 48;
    int framesPerSecond = 10;
    int frames = 20; // so the video plays frames / framesPerSecond seconds
    // When given, every frame of second n is one solid colour, secondColours[n] (the last one
    // for the seconds after), instead of the moving bands: tests know what each moment shows.
    std::vector<VideoColour> secondColours;
    // A sound track as long as the pictures; none when not given.
    std::optional<TestSound> sound;
};

// Writes an MP4 of moving colour bands, H.264 when the FFmpeg build has an encoder for it and
// MPEG-4 Part 2 otherwise, with the sound track when one is asked for. The bytes depend only on
// `video` and the encoder's version. Returns what went wrong, or nothing.
std::optional<std::string> writeTestVideo(const std::filesystem::path& file,
                                          const TestVideo& video);

} // namespace aula::tools
