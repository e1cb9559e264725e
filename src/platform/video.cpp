/*
 * Measures how long a video file plays and times a queue of full-screen plays against the engine's
 * real time. `playFullScreen` gets the length from `readVideoLength`, books the play behind those
 * already queued and calls `advance`, which removes the plays whose end has come. A file that
 * cannot be measured is logged and still queued with length 0, so that its end is reached like
 * that of any other play.
 */
#include "platform/video.h"

#include "platform/asset.h"
#include "platform/engine.h"
#include "platform/format.h"

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace aula {

std::string_view videoControlsName(VideoControls controls) {
    switch (controls) {
    case VideoControls::Full:
        return "Full";
    case VideoControls::Minimal:
        return "Minimal";
    case VideoControls::CancelOnInput:
        return "CancelOnInput";
    case VideoControls::Hidden:
        return "Hidden";
    }
    return "?";
}

std::string_view videoScalingName(VideoScaling scaling) {
    switch (scaling) {
    case VideoScaling::None:
        return "None";
    case VideoScaling::AspectFit:
        return "AspectFit";
    case VideoScaling::AspectFill:
        return "AspectFill";
    case VideoScaling::Fill:
        return "Fill";
    }
    return "?";
}

namespace {

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

VideoLength readVideoLength(const std::filesystem::path& file) {
    // The library's own messages would only repeat, on stderr, what the caller logs.
    static std::once_flag quiet;
    // The level is one setting for the whole process, so other users of the library fall silent
    // too. `call_once` keeps the first call safe when several threads read lengths.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    AVFormatContext* format = nullptr;
    // On failure the library frees the context itself and leaves the pointer null, so returning
    // before `close` exists leaks nothing.
    if (const int r = avformat_open_input(&format, file.string().c_str(), nullptr, nullptr); r < 0)
        return {0.0, "cannot open it as a video (" + averror(r) + ")"};
    // Closes the file on every return below.
    struct Close {
        AVFormatContext*& f;
        ~Close() { avformat_close_input(&f); }
    } close{format};

    auto fromStreams = [format]() -> double {
        double longest = 0.0;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* s = format->streams[i];
            // Each stream counts in its own time base: 90000 units of 1/30000 second are 3
            // seconds. Streams without a duration are passed over.
            if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
                longest =
                    std::max(longest, static_cast<double>(s->duration) * av_q2d(s->time_base));
        }
        return longest;
    };
    // Most containers say how long they are in their header; the others need their streams read.
    if (format->duration == AV_NOPTS_VALUE || format->duration <= 0) {
        if (const int r = avformat_find_stream_info(format, nullptr); r < 0)
            return {0.0, "cannot read its streams (" + averror(r) + ")"};
    }
    double seconds = 0.0;
    // Tested again because reading the streams may have filled it in. It counts in units of
    // 1/AV_TIME_BASE second, so 2500000 gives 2.5.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    else
        seconds = fromStreams();
    if (!(seconds > 0.0))
        return {0.0, "it does not say how long it plays"};
    return {seconds, {}};
}

void VideoPlayer::playFullScreen(const std::string& name, const Color& background,
                                 VideoControls controls, VideoScaling scaling) {
    double seconds = 0.0;
    std::filesystem::path file;
    // A name with a fault is not joined to the asset root: `file` stays empty and `seconds` stays
    // 0.
    if (auto why = assetPathFault(name)) {
        engine_.log().error("VideoPlayer.playFullScreen: cannot play \"" + name + "\": " + *why);
    } else {
        file = engine_.assets().root() / "video" / name;
        const VideoLength length = readVideoLength(file);
        if (!length.problem.empty())
            engine_.log().error("VideoPlayer.playFullScreen: cannot play \"" + file.string() +
                                "\": " + length.problem);
        seconds = length.seconds;
    }
    // Written at the request, even when the play must wait behind others.
    if (Transcript& t = engine_.transcript(); t.recording())
        t.record("video play", name + " background " + formatColor(background) + " controls " +
                                   std::string(videoControlsName(controls)) + " scaling " +
                                   std::string(videoScalingName(scaling)) + " duration " +
                                   formatFloat(static_cast<float>(seconds)));
    // Plays run back to back: with the last one ending at 12.0, a 3-second video requested at 10.0
    // runs from 12.0 to 15.0.
    const double start = queue_.empty() ? engine_.time().realTime : queue_.back().endsAt;
    queue_.push_back(
        {++plays_, name, std::move(file), background, controls, scaling, start, start + seconds});
    // A video of no length has played as soon as it started.
    advance(engine_.time().realTime);
}

// Each play starts where the one before it ends, so looking at the front is enough; the loop
// covers a step of time that passes several ends.
void VideoPlayer::advance(double realTime) {
    // The same microsecond of slack as timers: the clock is a sum of frame times.
    while (!queue_.empty() && queue_.front().endsAt <= realTime + 1e-6) {
        // Taken out first, because `pop_front` destroys the entry and the transcript still needs
        // the name.
        const std::string name = std::move(queue_.front().name);
        queue_.pop_front();
        if (Transcript& t = engine_.transcript(); t.recording())
            t.record("video end", name);
    }
}

} // namespace aula
