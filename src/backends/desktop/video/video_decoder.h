// The pictures of a video file, decoded with FFmpeg's libavformat and libavcodec and converted to
// RGBA with libswscale, one moment at a time. That code is the video module
// (platform/services/video_module.h), loaded at the first video; when it cannot be loaded,
// `problem()` names the module and says why.
//
// The decoder is driven by a clock, not by its own speed: `showAt(t)` decodes forward to the last
// frame whose time is at or before `t` seconds from the start of the video, and keeps that frame's
// picture. Frames between two calls are decoded and dropped without being converted. Frame times
// come from the stream's timestamps (best-effort ones, counted from the stream's first), so the
// same file and the same moments give the same pictures on every run. `seek` lets the clock jump,
// back or forward. Only the best video stream is read here; the sound track is decoded by the
// module's sound reader (`VideoSoundFrames`), which `OpenAlVideoSound` plays, on the same moments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace aula {

class VideoFrames;

class VideoDecoder {
public:
    // Opens `file` and its first video stream's decoder; `problem()` says why it could not.
    explicit VideoDecoder(const std::filesystem::path& file);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Empty once the file is open and decoding; otherwise what went wrong, once it has.
    const std::string& problem() const { return problem_; }
    bool ok() const { return problem_.empty(); }

    // The picture size, as the stream gives it (every frame is converted to it).
    int width() const;
    int height() const;
    // The decoder's name ("h264", "mpeg4", ...).
    const std::string& codec() const;
    // How wide the picture shows for its height: the size's ratio times the pixels' own shape.
    double aspect() const;
    // Decodes up to the moment `seconds` after the start. Returns whether the picture changed.
    // Before the first frame's time, and after an error, the picture stays as it was; a moment
    // earlier than the frame shown changes nothing (the clock only goes forward).
    bool showAt(double seconds);
    // Goes to `seconds` into the video: the next `showAt` decodes from the last key frame at or
    // before it (so the clock may go back), dropping the frames before the moment it is given.
    // The picture shown stays until then. False, with `problem()`, when it cannot.
    bool seek(double seconds);
    // Whether a frame has been converted yet, and its time.
    bool hasPicture() const;
    double pictureTime() const;
    // The picture, `width() * height()` pixels of 4 bytes (RGBA), top row first, rows packed.
    const std::vector<std::uint8_t>& rgba() const;
    // Frames decoded so far, converted or not.
    std::uint64_t framesDecoded() const;

private:
    std::unique_ptr<VideoFrames> frames_;
    std::string problem_;
};

} // namespace aula
