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
#include <memory>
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

// A moment of a video as transcript lines give it: seconds to the millisecond, which is finer
// than any frame and reads the same on every run.
std::string videoMoment(double seconds);

// One video asked for: what plays, and how. A backend that shows pictures reads it with the
// player's position to know which frame belongs to the moment it draws.
struct VideoPlay {
    // Counts the plays from 1, so that the same file asked for twice is two plays.
    std::uint64_t serial = 0;
    std::string name;
    std::filesystem::path file; // empty when the name was refused
    Color background;
    VideoControls controls = VideoControls::Full;
    VideoScaling scaling = VideoScaling::AspectFill;
    double duration = 0.0; // seconds, as the file says; 0 when it cannot be read
    bool sound = false;    // the file has a sound track that can be decoded
};

// The parts of the controls a tap can meet.
enum class VideoControl { None, PlayPause, SeekBar, Close };
std::string_view videoControlName(VideoControl control);

// Where the controls of a mode sit on a screen of `width` x `height` pixels (origin top-left).
// Full: a strip along the bottom with the play/pause button at its left, the elapsed time, the
// seek bar and the total time, and the close button at the top right. Minimal: the close button
// only. CancelOnInput and Hidden: nothing (every rectangle empty).
struct VideoControlsLayout {
    Rect strip;
    Rect playPause;
    Rect elapsed;
    Rect seekBar;
    Rect total;
    Rect close;
    // The control at a screen point; None where there is none.
    VideoControl at(Vec2 point) const;
    // The seek bar's moment for a point over it, as a fraction 0..1 of the video.
    float seekFraction(Vec2 point) const;
};
VideoControlsLayout videoControlsLayout(VideoControls controls, int width, int height);

// What plays a video's sound track and keeps the clock its picture follows. The desktop app plays
// it through OpenAL; the headless backend and scenario runs have none, and a video then follows
// the engine's real clock.
class VideoSound {
public:
    virtual ~VideoSound() = default;
    // Starts the sound track of `file` `seconds` into it. False when there is no sound to play
    // (the file has no sound track, or the track cannot be decoded: logged by the implementation,
    // naming the file and the decoder's message); the picture then follows the real clock.
    virtual bool start(const std::filesystem::path& file, double seconds) = 0;
    virtual void setPaused(bool paused) = 0;
    // Goes to `seconds` into the track: what was queued is dropped and the sound goes on from there
    // (paused if it was).
    virtual void seek(double seconds) = 0;
    virtual void stop() = 0;
    // Called once a tick while the sound plays: queues decoded sound ahead of the device, and
    // returns the moment of the track being heard now, in seconds into the file. Nothing once the
    // track has ended or failed (after logging why): the picture goes on by the real clock.
    virtual std::optional<double> clock() = 0;
};

// As a system of the engine it holds the screen while a video plays, which pauses the app.
//
// The position of the video playing now moves with its sound track's clock while it has one, and
// with the real clock otherwise; it stands still while paused. A play ends when its position
// reaches its duration, when it is closed, or at once when its file cannot be read.
//
// The viewer's taps and the back key reach the player, not the app, while it holds the screen
// (see `heldTick`). By control mode:
// - Full and Minimal: the controls show for `kControlsSeconds` of real time at the start and after
//   every tap, and stay while paused. A tap while they are hidden only shows them; a tap on a
//   control uses it (play/pause, a moment of the seek bar, close); a tap elsewhere hides them.
// - CancelOnInput: any tap closes the video. Hidden: a tap does nothing.
// - The back key closes the video in every mode.
class VideoPlayer : public System {
public:
    static constexpr double kControlsSeconds = 3.0;

    VideoPlayer(Engine& engine, std::unique_ptr<VideoSound> fallback);
    ~VideoPlayer() override;

    // Puts `sound` in place of the sound in use, returning the one it replaces (the fallback when
    // none was set); the caller keeps it alive while in place and puts the previous one back.
    VideoSound& setSound(VideoSound& sound);

    // Plays `name` full screen. Returns at once; the app is paused from here until the video has
    // played (see above).
    void playFullScreen(const std::string& name, const Color& background, VideoControls controls,
                        VideoScaling scaling);

    // Whether a video is playing now, holding the app.
    bool playing() const { return !queue_.empty(); }
    // The video playing now, null when none is.
    const VideoPlay* current() const { return queue_.empty() ? nullptr : &queue_.front(); }
    // Seconds into the video playing now. Transcript lines give it to the millisecond.
    double position() const { return position_; }
    bool paused() const { return paused_; }
    // Whether the sound track's clock moves the picture (false: the real clock does).
    bool followsSound() const { return soundPlaying_; }
    bool controlsShown() const { return controlsShown_; }
    // Counts the seeks of the video playing now: a picture decoder goes to the new position when it
    // changes.
    std::uint64_t seeks() const { return seeks_; }
    VideoControlsLayout layout() const;

    // What the viewer does. Each writes its transcript line; none does anything without a video.
    void tap(Vec2 screenPoint);
    void setPaused(bool paused);
    void seek(double seconds);
    void close();

    void realTimeMoved(double realTime) override;
    bool holdsScreen() const override { return playing(); }
    double holdEndsAt() const override;
    // Takes the pointer presses and the back key queued for a held tick: they are the viewer's.
    void heldTick(Engine& engine) override;
    void engineEnding(Engine&) override;

private:
    // The front play starts: at its beginning, its sound asked for.
    void begin();
    // The front play is over; the next, if any, begins.
    void end();
    // Shows the controls (from hidden: a transcript line) for `kControlsSeconds` from now.
    void showControls();
    void hideControls();
    void record(const std::string& what, const std::string& rest);

    Engine& engine_;
    std::unique_ptr<VideoSound> fallback_;
    VideoSound* sound_ = nullptr;
    std::deque<VideoPlay> queue_;
    std::uint64_t plays_ = 0;
    double lastReal_ = 0.0;
    double position_ = 0.0;
    bool paused_ = false;
    bool soundPlaying_ = false;
    bool controlsShown_ = false;
    double controlsUntil_ = 0.0;
    std::uint64_t seeks_ = 0;
};

} // namespace aula
