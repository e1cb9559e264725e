#include "platform/services/video.h"

#include "platform/core/engine.h"
#include "platform/core/format.h"
#include "platform/scene/asset.h"
#include "platform/services/video_module.h"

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

Result<double> readVideoLength(const std::filesystem::path& file) {
    const Result<const VideoModule*> module = videoModule();
    if (!module)
        return module.problems();
    const VideoLength length = module.value()->readLength(file);
    if (!length.problem.empty())
        return Result<double>::failure("", length.problem);
    return length.seconds;
}

void VideoPlayer::playFullScreen(const std::string& name, const Color& background,
                                 VideoControls controls, VideoScaling scaling) {
    double seconds = 0.0;
    std::filesystem::path file;
    if (Result<void> fault = assetPathFault(name); !fault) {
        engine_.log().error("VideoPlayer.playFullScreen: cannot play \"" + name +
                            "\": " + fault.message());
    } else {
        file = engine_.assets().root() / "video" / name;
        if (const Result<double> length = readVideoLength(file); !length)
            engine_.log().error("VideoPlayer.playFullScreen: cannot play \"" + file.string() +
                                "\": " + length.message());
        else
            seconds = length.value();
    }
    if (Transcript& t = engine_.transcript(); t.recording())
        t.record("video play", name + " background " + formatColor(background) + " controls " +
                                   std::string(videoControlsName(controls)) + " scaling " +
                                   std::string(videoScalingName(scaling)) + " duration " +
                                   formatFloat(static_cast<float>(seconds)));
    const double start = queue_.empty() ? engine_.time().realTime : queue_.back().endsAt;
    queue_.push_back(
        {++plays_, name, std::move(file), background, controls, scaling, start, start + seconds});
    // A video of no length has played as soon as it started.
    advance(engine_.time().realTime);
}

void VideoPlayer::advance(double realTime) {
    // The same microsecond of slack as timers: the clock is a sum of frame times.
    while (!queue_.empty() && queue_.front().endsAt <= realTime + 1e-6) {
        const std::string name = std::move(queue_.front().name);
        queue_.pop_front();
        if (Transcript& t = engine_.transcript(); t.recording())
            t.record("video end", name);
    }
}

} // namespace aula
