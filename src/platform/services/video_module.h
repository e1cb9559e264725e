// The entry points of the video module (`libaula-video.so`, see modules.h): the FFmpeg code that
// reads a video's length and decodes its pictures. Only full-screen video needs it, so it is
// loaded at the first video rather than at start.
#pragma once

#include "platform/core/result.h"
#include "platform/services/video.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

// One open video file, decoded forward as a clock asks (backends/desktop/video/video_decoder.h says
// what each call does).
class VideoFrames {
public:
    virtual ~VideoFrames() = default;
    virtual const std::string& problem() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual const std::string& codec() const = 0;
    virtual double aspect() const = 0;
    virtual bool showAt(double seconds) = 0;
    // Goes to `seconds` into the video: the next `showAt` decodes from the last key frame at or
    // before it, so the clock may go back. False (with `problem()`) when the file cannot seek.
    virtual bool seek(double seconds) = 0;
    virtual double pictureTime() const = 0; // negative before the first picture
    virtual const std::vector<std::uint8_t>& rgba() const = 0;
    virtual std::uint64_t framesDecoded() const = 0;
};

// A video's length as the module reads it. The module links no engine code, so what crosses into
// it is plain data: the reason is a text, empty when `seconds` was read.
struct VideoLength {
    double seconds = 0.0;
    std::string problem;
    // Whether the file has a sound track whose decoder opens; when it has one that does not,
    // `soundProblem` says why (the video still plays, without sound).
    bool sound = false;
    std::string soundProblem;
};

// The sound track of an open video file, decoded forward into 16-bit samples, interleaved, at
// the track's own rate, stereo (mono stays mono).
class VideoSoundFrames {
public:
    virtual ~VideoSoundFrames() = default;
    // Empty while the track decodes; otherwise what went wrong, once it has.
    virtual const std::string& problem() const = 0;
    virtual int rate() const = 0;
    virtual int channels() const = 0;
    // Decodes the next piece of sound: at most `maxFrames` frames (a frame is one sample of every
    // channel) into `out`, replacing what it held, and the moment of its first frame, in seconds
    // from the start of the video. False at the end of the track or on an error.
    virtual bool read(std::vector<std::int16_t>& out, std::size_t maxFrames, double& at) = 0;
    // Goes to `seconds` into the video; the next `read` starts there, to the frame.
    virtual bool seek(double seconds) = 0;
};

// The problem of a file that has no sound track: no failure, a video without sound.
inline constexpr std::string_view kNoSoundTrack = "it has no sound track";

struct VideoModule {
    VideoLength (*readLength)(const std::filesystem::path& file);
    std::unique_ptr<VideoFrames> (*open)(const std::filesystem::path& file);
    // The sound track; its `problem()` says "it has no sound track" for a file without one.
    std::unique_ptr<VideoSoundFrames> (*openSound)(const std::filesystem::path& file);
};

// The video module, loaded at the first call, or a failure saying why it cannot be.
Result<const VideoModule*> videoModule();

} // namespace aula
