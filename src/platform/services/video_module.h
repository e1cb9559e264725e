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
    virtual double pictureTime() const = 0; // negative before the first picture
    virtual const std::vector<std::uint8_t>& rgba() const = 0;
    virtual std::uint64_t framesDecoded() const = 0;
};

// A video's length as the module reads it. The module links no engine code, so what crosses into
// it is plain data: the reason is a text, empty when `seconds` was read.
struct VideoLength {
    double seconds = 0.0;
    std::string problem;
};

struct VideoModule {
    VideoLength (*readLength)(const std::filesystem::path& file);
    std::unique_ptr<VideoFrames> (*open)(const std::filesystem::path& file);
};

// The video module, loaded at the first call, or a failure saying why it cannot be.
Result<const VideoModule*> videoModule();

} // namespace aula
