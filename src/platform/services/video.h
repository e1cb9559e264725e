// Full-screen video: a packaged file played over the whole app, which waits until it has played.
//
// The file is named by its path in the asset folder's `video/` folder ("v6_x264.mp4" is
// `assets/video/v6_x264.mp4`), as the app packages its videos. While a video plays the app is
// paused: the ticks go on and the real clock runs, but the game clock stands still and nothing
// else of the tick happens (no scene switch, input, fixed steps, starts, frame handlers, timers,
// animation, rendering, GUI passes or end of frame). The tick in which playback starts finishes
// the step that started it and skips the rest. The first tick whose real time reaches the end of
// playback runs in full, its game clock advanced by the part of the frame after the end.
//
// The length comes from the file itself, read with FFmpeg's libavformat in the video module
// (video_module.h), loaded at the first play; a file that cannot be read, or a module that cannot
// be loaded, is reported with an error line and "plays" for 0 seconds, so that the app does not
// pause.
// A play asked for while another video plays starts when that one ends.
//
// Transcript lines:
//
//     video play NAME background R G B A controls CONTROLS scaling SCALING duration SECONDS
//     video end NAME
#pragma once

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/result.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace aula {

class Engine;

// What the viewer may do while the video plays.
enum class VideoControls { Full, Minimal, CancelOnInput, Hidden };
// How the picture fills the screen: not scaled, fitted inside it with its aspect ratio, filling it
// with its aspect ratio (cropping what overflows), or stretched to it.
enum class VideoScaling { None, AspectFit, AspectFill, Fill };

std::string_view videoControlsName(VideoControls controls);
std::string_view videoScalingName(VideoScaling scaling);

// The length of a video file in seconds, read from its container (or, when the container does not
// say, from its longest stream); a failure with the reason when it cannot be read or does not say.
Result<double> readVideoLength(const std::filesystem::path& file);

// One video asked for: what plays, how, and when on the real clock. A backend that shows
// pictures reads it to know which frame belongs to the moment it draws.
struct VideoPlay {
    // Counts the plays from 1, so that the same file asked for twice is two plays.
    std::uint64_t serial = 0;
    std::string name;
    std::filesystem::path file; // empty when the name was refused
    Color background;
    VideoControls controls = VideoControls::Full;
    VideoScaling scaling = VideoScaling::AspectFill;
    double startsAt = 0.0;
    double endsAt = 0.0;
};

// As a system of the engine it holds the screen while a video plays, which pauses the app.
class VideoPlayer : public System {
public:
    explicit VideoPlayer(Engine& engine) : engine_(engine) {}

    // Plays `name` full screen. Returns at once; the app is paused from here until the video has
    // played (see above).
    void playFullScreen(const std::string& name, const Color& background, VideoControls controls,
                        VideoScaling scaling);

    // Whether a video is playing now, holding the app.
    bool playing() const { return !queue_.empty(); }
    // The real time at which the last video asked for ends (meaningful while playing).
    double endsAt() const { return queue_.empty() ? 0.0 : queue_.back().endsAt; }
    // The video playing now, null when none is.
    const VideoPlay* current() const { return queue_.empty() ? nullptr : &queue_.front(); }

    // Called by the tick with the real clock: ends the videos that have played by `realTime`.
    void advance(double realTime);

    void realTimeMoved(double realTime) override { advance(realTime); }
    bool holdsScreen() const override { return playing(); }
    double holdEndsAt() const override { return endsAt(); }

private:
    Engine& engine_;
    std::deque<VideoPlay> queue_;
    std::uint64_t plays_ = 0;
};

} // namespace aula
