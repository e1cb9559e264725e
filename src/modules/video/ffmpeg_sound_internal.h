// What the video module's picture and sound code share: FFmpeg's error texts, its quiet log, and
// the sound track's decoder as `readLength` looks for it.
#pragma once

#include "platform/services/video_module.h"

#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace aula {

inline std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

inline void quietLibrary() {
    // The library's own messages would only repeat, on stderr, what the caller logs. Set at every
    // open, not once: OpenCV's capture (the camera module) sets its own level when it loads.
    av_log_set_level(AV_LOG_QUIET);
}

// Why the best sound track of an open file cannot be decoded: empty when its decoder opens,
// `kNoSoundTrack` when there is none. Opens the decoder and decodes nothing, so that it is cheap
// enough for every play.
std::string soundTrackProblem(AVFormatContext* format);

std::unique_ptr<VideoSoundFrames> openSoundFrames(const std::filesystem::path& file);

} // namespace aula
