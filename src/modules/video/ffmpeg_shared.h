// What the video module's picture and sound code share: FFmpeg's error texts, its quiet log,
// opening a file, the step that feeds a decoder from the file, the test for a file cut short, and
// the sound track's decoder as `readLength` looks for it.
#pragma once

#include "platform/services/video_module.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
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

// Opens `file` with the demuxer that its name's extension belongs to, and with the one that
// libavformat's probe picks only when that one cannot read it (or the name says no kind): the
// probe asks every demuxer of the library whether the file is of its kind, which brings 2 MB of
// their code into memory for nothing when the name has said it. Returns what
// `avformat_open_input` does; a failure is the probe's, as if the name had not been looked at.
inline int openInput(AVFormatContext** format, const std::filesystem::path& file) {
    const std::string name = file.string();
    void* at = nullptr;
    while (const AVInputFormat* demuxer = av_demuxer_iterate(&at)) {
        if (demuxer->extensions && av_match_ext(name.c_str(), demuxer->extensions) > 0) {
            if (avformat_open_input(format, name.c_str(), demuxer, nullptr) >= 0)
                return 0;
            break;
        }
    }
    return avformat_open_input(format, name.c_str(), nullptr, nullptr);
}

inline void quietLibrary() {
    // The library's own messages would only repeat, on stderr, what the caller logs. Set at every
    // open, not once: OpenCV's capture (the camera module) sets its own level when it loads.
    av_log_set_level(AV_LOG_QUIET);
}

// What a decoder that gave no frame (`avcodec_receive_frame` answered `received`) came to: ask it
// for a frame again, the stream is over, or it failed (`problem` says why).
enum class Fed { Again, Ended, Failed };

// When the decoder of `stream` asks for more (AVERROR(EAGAIN)), reads the file's next packet and
// hands it over when it is that stream's. At the end of the file the decoder is told so once
// (`flushing`), so that the frames it still holds come out; asked for more after that, nothing
// more comes. A damaged packet is dropped: the decoder goes on from the next one, as players do.
// Any other answer than EAGAIN ends the stream (AVERROR_EOF) or is a failure "cannot decode
// `what` (...)".
inline Fed feedDecoder(int received, const char* what, AVFormatContext* format,
                       AVCodecContext* codec, AVPacket* packet, int stream, bool& flushing,
                       std::string& problem) {
    if (received == AVERROR_EOF)
        return Fed::Ended;
    if (received != AVERROR(EAGAIN)) {
        problem = "cannot decode " + std::string(what) + " (" + averror(received) + ")";
        return Fed::Failed;
    }
    if (flushing)
        return Fed::Ended;
    const int read = av_read_frame(format, packet);
    if (read == AVERROR_EOF) {
        flushing = true;
        avcodec_send_packet(codec, nullptr);
        return Fed::Again;
    }
    if (read < 0) {
        problem = "cannot read the file (" + averror(read) + ")";
        return Fed::Failed;
    }
    if (packet->stream_index == stream)
        avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
    return Fed::Again;
}

// Why the file ends before the last packet of `stream` that its index names, as a copy or a
// download broken off leaves it: "the file is cut short: ..." with both sizes, or empty when the
// file holds every packet its index names (also when it has no index). The decoder cannot tell
// this itself: it ends where the packets end, and only the index says that more were written.
inline std::string cutShort(AVFormatContext* format, int stream) {
    AVStream* s = format->streams[stream];
    const int entries = avformat_index_get_entries_count(s);
    const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(s, entries - 1) : nullptr;
    const std::int64_t size = format->pb ? avio_size(format->pb) : -1;
    if (!last || size < 0 || last->pos + last->size <= size)
        return {};
    return "the file is cut short: it ends at byte " + std::to_string(size) +
           ", and its index has packets up to byte " + std::to_string(last->pos + last->size);
}

// Why the best sound track of an open file cannot be decoded: empty when its decoder opens,
// `kNoSoundTrack` when there is none. Opens the decoder and decodes nothing, so that it is cheap
// enough for every play.
std::string soundTrackProblem(AVFormatContext* format);

std::unique_ptr<VideoSoundFrames> openSoundFrames(const std::filesystem::path& file);

} // namespace aula
