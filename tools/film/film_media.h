// The film's file, written and read back with FFmpeg: H.264 pictures (libx264) and an AAC sound
// track (FFmpeg's own encoder) in MP4, and what a reader needs to check a written film against
// fresh renders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aula::tools {

// One picture: width * height pixels of 4 bytes (RGBA), top row first, rows packed.
struct FilmPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

struct FilmFormat {
    int width = 640; // even, as 4:2:0 pictures need
    int height = 360;
    int framesPerSecond = 24;
    int sampleRate = 44100; // the sound track is mono
};

class FilmEncoder;

// Writes a film frame by frame. The settings are fixed and both encoders run on one thread, so
// the same pictures and sound give the same bytes with the same FFmpeg build.
class FilmWriter {
public:
    FilmWriter();
    ~FilmWriter();
    FilmWriter(const FilmWriter&) = delete;
    FilmWriter& operator=(const FilmWriter&) = delete;

    // Opens `file` for a film of `format`. Returns what went wrong, or nothing.
    std::optional<std::string> open(const std::filesystem::path& file, const FilmFormat& format);
    // Adds the next frame; its size must be the format's.
    std::optional<std::string> addFrame(const FilmPicture& picture);
    // Writes the sound track, `sound` (mono samples in -1..1 at the format's rate, cut to the
    // encoder's whole blocks so that it does not outlast the pictures), the encoders' last
    // packets and the file's index (moved to the front, so that a player can start before the
    // whole file has arrived). The muxer holds the pictures' packets until then and interleaves
    // both tracks by time.
    std::optional<std::string> finish(std::vector<float> sound);

private:
    std::unique_ptr<FilmEncoder> encoder_;
};

// What a film file holds, as its reader sees it.
struct FilmStreams {
    std::string videoCodec; // "h264", ...; empty when there is no video stream
    int width = 0;
    int height = 0;
    double framesPerSecond = 0.0; // the stream's average frame rate
    std::int64_t frames = 0;      // frames decoded
    std::string audioCodec;       // "aac", ...; empty when there is no sound track
    int sampleRate = 0;
    int channels = 0;
    double duration = 0.0; // the container's, in seconds
};

// The streams of `file`, every picture decoded (those whose index `keep` names converted to RGBA,
// in `pictures`, in the order of `keep`) and the sound decoded to mono in `sound`. `keep` must be
// sorted. Returns what went wrong, or nothing.
std::optional<std::string> readFilm(const std::filesystem::path& file,
                                    const std::vector<std::int64_t>& keep, FilmStreams& streams,
                                    std::vector<FilmPicture>& pictures, std::vector<float>& sound);

// The picture as it comes back from the film's 4:2:0 pictures without the encoder's loss: the
// same colour conversion there and back, so that a fresh render compares with a decoded frame.
// Nothing when the converters cannot be made (out of memory).
std::optional<FilmPicture> throughFilmColours(const FilmPicture& picture);

} // namespace aula::tools
