/*
 * Plays queued full-screen videos one after another and turns the viewer's presses into pause,
 * seek and close. playFullScreen() queues a play and begin() starts the front one; realTimeMoved()
 * then advances position_ by the sound's clock or by real time, and end() drops the play and
 * begins the next. soundPlaying_ decides which clock counts and whether a pause, seek or stop
 * reaches sound_. lastReal_, the real time last seen, serves as the player's present moment, so
 * holdEndsAt() and the controls' timeout count from it.
 */
#include "platform/services/video.h"

#include "platform/core/engine.h"
#include "platform/core/format.h"
#include "platform/scene/asset.h"
#include "platform/services/keys.h"
#include "platform/services/video_module.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// What the player needs of a file before it plays: its length, and whether its sound can be
// played.
Result<VideoLength> readVideoFacts(const std::filesystem::path& file) {
    const Result<const VideoModule*> module = videoModule();
    if (!module)
        return module.problems();
    VideoLength facts = module.value()->readLength(file);
    // Only `problem` makes the read fail. A sound track that cannot be decoded leaves its reason
    // in `soundProblem` and still comes back as a success, for playFullScreen() to log.
    if (!facts.problem.empty())
        return Result<VideoLength>::failure("", facts.problem);
    return facts;
}

} // namespace

Result<double> readVideoLength(const std::filesystem::path& file) {
    const Result<VideoLength> facts = readVideoFacts(file);
    if (!facts)
        return facts.problems();
    return facts.value().seconds;
}

std::string videoMoment(double seconds) {
    // Rounded as a double before narrowing to float: 12.34567 becomes 12345.67, then 12346, then
    // 12.346.
    return formatFloat(static_cast<float>(std::round(seconds * 1000.0) / 1000.0));
}

std::string_view videoControlName(VideoControl control) {
    switch (control) {
    case VideoControl::None:
        return "none";
    case VideoControl::PlayPause:
        return "play-pause";
    case VideoControl::SeekBar:
        return "seek-bar";
    case VideoControl::Close:
        return "close";
    }
    return "?";
}

VideoControl VideoControlsLayout::at(Vec2 point) const {
    // The close button is tried first, so it wins where a tiny screen makes the rectangles
    // overlap.
    if (close.contains(point))
        return VideoControl::Close;
    if (playPause.contains(point))
        return VideoControl::PlayPause;
    if (seekBar.contains(point))
        return VideoControl::SeekBar;
    return VideoControl::None;
}

float VideoControlsLayout::seekFraction(Vec2 point) const {
    // Written as a negation so that a NaN width is turned away along with zero, before the
    // division.
    if (!(seekBar.width > 0.0f))
        return 0.0f;
    return std::clamp((point.x - seekBar.x) / seekBar.width, 0.0f, 1.0f);
}

// For Full at 1920 x 1080 the shorter side is 1080, so b is 119 and m is 32. The close button
// lands at (1769, 32), the strip starts at y 897 and the bottom row at y 929. The time boxes are
// 167 wide, at x 183 and x 1721, which leaves the seek bar 1307 pixels from x 382.
VideoControlsLayout videoControlsLayout(VideoControls controls, int width, int height) {
    VideoControlsLayout l;
    if (controls != VideoControls::Full && controls != VideoControls::Minimal)
        return l;
    // Sized by the shorter side, so that a phone held either way gets buttons a finger can hit.
    const float w = static_cast<float>(std::max(width, 0));
    const float h = static_cast<float>(std::max(height, 0));
    const float side = std::min(w, h);
    // The floor of 24 pixels takes over once the shorter side is under about 218.
    const float b = std::round(std::max(side * 0.11f, 24.0f)); // a button's side
    const float m = std::round(side * 0.03f);                  // the margins around them
    l.close = {w - m - b, m, b, b};
    if (controls == VideoControls::Minimal)
        return l;
    l.strip = {0.0f, h - b - 2.0f * m, w, b + 2.0f * m};
    const float y = h - m - b;
    const float time = std::round(b * 1.4f); // room for "00:00"
    l.playPause = {m, y, b, b};
    l.elapsed = {2.0f * m + b, y, time, b};
    l.total = {w - m - time, y, time, b};
    const float barX = l.elapsed.x + time + m;
    // On a narrow screen the time boxes leave no room: at 100 x 100 the width works out at -7 and
    // becomes 0, for which seekFraction() answers 0.
    l.seekBar = {barX, y, std::max(l.total.x - m - barX, 0.0f), b};
    return l;
}

// sound_ is set from fallback_, which works because the class declares fallback_ before it and
// members are initialised in that order.
VideoPlayer::VideoPlayer(Engine& engine, std::unique_ptr<VideoSound> fallback)
    : engine_(engine), fallback_(std::move(fallback)), sound_(fallback_.get()) {}

VideoPlayer::~VideoPlayer() = default;

VideoSound& VideoPlayer::setSound(VideoSound& sound) {
    VideoSound& previous = *sound_;
    // The sound of the video playing now stays with the output it started on, so it stops there;
    // the picture goes on by the real clock.
    if (soundPlaying_)
        previous.stop();
    soundPlaying_ = false;
    // The new output is first used by the next begin(), since soundPlaying_ is now false for the
    // current play.
    sound_ = &sound;
    return previous;
}

void VideoPlayer::record(const std::string& what, const std::string& rest) {
    if (Transcript& t = engine_.transcript(); t.recording())
        t.record(what, rest);
}

void VideoPlayer::playFullScreen(const std::string& name, const Color& background,
                                 VideoControls controls, VideoScaling scaling) {
    // A fault below does not return. `facts` keeps its 0 seconds and the play is queued all the
    // same, so a refused name still gets its start and end lines in the transcript.
    VideoLength facts;
    std::filesystem::path file;
    if (Result<void> fault = assetPathFault(name); !fault) {
        engine_.log().error("VideoPlayer.playFullScreen: cannot play \"" + name +
                            "\": " + fault.message());
    } else {
        file = engine_.assets().root() / "video" / name;
        if (const Result<VideoLength> read = readVideoFacts(file); !read)
            engine_.log().error("VideoPlayer.playFullScreen: cannot play \"" + file.string() +
                                "\": " + read.message());
        else
            facts = read.value();
        if (!facts.soundProblem.empty())
            engine_.log().error("VideoPlayer.playFullScreen: cannot play the sound of \"" +
                                file.string() + "\": " + facts.soundProblem +
                                "; the video plays without it");
    }
    record("video play", name + " background " + formatColor(background) + " controls " +
                             std::string(videoControlsName(controls)) + " scaling " +
                             std::string(videoScalingName(scaling)) + " duration " +
                             formatFloat(static_cast<float>(facts.seconds)));
    queue_.push_back({++plays_, name, std::move(file), background, controls, scaling, facts.seconds,
                      facts.sound});
    // One entry means nothing was playing before. lastReal_ is then brought up to now, or time
    // that passed before this play would count as part of it.
    if (queue_.size() == 1) {
        lastReal_ = engine_.time().realTime;
        begin();
    }
    // A video of no length has played as soon as it started.
    realTimeMoved(engine_.time().realTime);
}

void VideoPlayer::begin() {
    const VideoPlay& play = queue_.front();
    position_ = 0.0;
    paused_ = false;
    controlsShown_ = false;
    seeks_ = 0;
    // A play of 0 seconds never starts its sound, as realTimeMoved() ends it at once. The flag
    // also stays false when start() refuses, which leaves the picture to the real clock.
    soundPlaying_ = play.sound && play.duration > 0.0 && sound_->start(play.file, 0.0);
}

void VideoPlayer::end() {
    // The name is moved out first because its transcript line is written after the play has left
    // the queue.
    const std::string name = std::move(queue_.front().name);
    if (soundPlaying_)
        sound_->stop();
    soundPlaying_ = false;
    queue_.pop_front();
    record("video end", name);
    if (!queue_.empty())
        begin();
}

void VideoPlayer::realTimeMoved(double realTime) {
    // The real time since the last call; what is left of it when a video ends goes to the next.
    double moved = std::max(realTime - lastReal_, 0.0);
    // Updated even while paused or idle, so that time is dropped and not added on resuming.
    lastReal_ = realTime;
    // One call can finish several plays. With 2 s and 5 s queued, no sound, and the first at 1.9,
    // a step of 0.3 takes it to 2.2; end() starts the second, and the next pass adds the remaining
    // 0.2. A play with sound ignores that remainder and takes its position from the sound's clock.
    while (!queue_.empty()) {
        const double duration = queue_.front().duration;
        if (!paused_) {
            const std::optional<double> heard =
                soundPlaying_ ? sound_->clock() : std::optional<double>();
            if (heard) {
                // The picture follows what is heard; the clock never takes it back but by a seek.
                position_ = std::max(position_, *heard);
            } else {
                // No sound, or its track has ended: the real clock from here on.
                soundPlaying_ = false;
                position_ += moved;
            }
            moved = 0.0;
        }
        // The same microsecond of slack as timers: the clock is a sum of frame times.
        if (paused_ || position_ + 1e-6 < duration)
            break;
        // Worked out before end(), because begin() sets position_ back to 0 for the next play.
        moved = std::max(position_ - duration, 0.0);
        end();
    }
    if (controlsShown_ && !paused_ && realTime + 1e-9 >= controlsUntil_)
        hideControls();
}

// Assumes that all goes on at real speed. With lastReal_ at 100, a 10 s video at 4 and a 5 s one
// waiting, the hold ends at 100 + 6 + 5 = 111. A paused video has no known end, hence infinity.
double VideoPlayer::holdEndsAt() const {
    if (queue_.empty())
        return lastReal_;
    if (paused_)
        return std::numeric_limits<double>::infinity();
    double left = std::max(queue_.front().duration - position_, 0.0);
    for (std::size_t i = 1; i < queue_.size(); ++i)
        left += queue_[i].duration;
    return lastReal_ + left;
}

VideoControlsLayout VideoPlayer::layout() const {
    if (queue_.empty())
        return {};
    // The screen size is read at each call, so a tap after a resize is tested against the new
    // rectangles.
    const Screen& s = engine_.screen();
    return videoControlsLayout(queue_.front().controls, s.width, s.height);
}

void VideoPlayer::showControls() {
    if (!controlsShown_) {
        controlsShown_ = true;
        record("video controls", queue_.front().name + " shown");
    }
    // Every call restarts the full time, but only a change from hidden writes a line.
    controlsUntil_ = lastReal_ + kControlsSeconds;
}

void VideoPlayer::hideControls() {
    if (!controlsShown_)
        return;
    controlsShown_ = false;
    record("video controls", queue_.front().name + " hidden");
}

void VideoPlayer::tap(Vec2 screenPoint) {
    if (queue_.empty())
        return;
    switch (queue_.front().controls) {
    case VideoControls::Hidden:
        return;
    case VideoControls::CancelOnInput:
        close();
        return;
    case VideoControls::Full:
    case VideoControls::Minimal:
        break;
    }
    // The first tap only brings the controls up: a viewer cannot aim at what is not shown.
    if (!controlsShown_) {
        showControls();
        return;
    }
    const VideoControlsLayout l = layout();
    switch (l.at(screenPoint)) {
    case VideoControl::None:
        hideControls();
        return;
    case VideoControl::PlayPause:
        setPaused(!paused_);
        // Needed after resuming above all: the timeout may have run out during the pause, and the
        // next realTimeMoved() would hide the controls at once.
        showControls();
        return;
    case VideoControl::SeekBar:
        // A press a quarter of the way along the bar of an 80 s video seeks to 20 s.
        seek(static_cast<double>(l.seekFraction(screenPoint)) * queue_.front().duration);
        showControls();
        return;
    case VideoControl::Close:
        close();
        return;
    }
}

void VideoPlayer::setPaused(bool paused) {
    if (queue_.empty() || paused == paused_)
        return;
    paused_ = paused;
    if (soundPlaying_)
        sound_->setPaused(paused);
    record(paused ? "video pause" : "video resume",
           queue_.front().name + " at " + videoMoment(position_));
}

void VideoPlayer::seek(double seconds) {
    if (queue_.empty())
        return;
    const double duration = queue_.front().duration;
    // std::clamp would let a NaN through, so a value that is not finite goes to the start instead.
    // This is the one place where position_ may go back within a play.
    position_ = std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration) : 0.0;
    ++seeks_;
    // The sound has to move too: after a seek back, realTimeMoved() would otherwise take the
    // larger, old sound position and undo it.
    if (soundPlaying_)
        sound_->seek(position_);
    record("video seek", queue_.front().name + " to " + videoMoment(position_));
}

void VideoPlayer::close() {
    if (queue_.empty())
        return;
    // Written before end(), which removes the play and may reset position_ for the next. A closed
    // video thus gets a close line and then an end line.
    record("video close", queue_.front().name + " at " + videoMoment(position_));
    end();
}

void VideoPlayer::heldTick(Engine& engine) {
    // Taps first, then the back key: both came between the same two ticks, and the back key
    // closing the video must not turn the taps onto the app behind it.
    if (UiEventSystem* ui = engine.findService<UiEventSystem>())
        for (const PointerEvent& e : ui->takeQueued())
            if (e.phase == PointerPhase::Down)
                tap(e.position);
    // If a tap has just closed one video and another was waiting, the back key closes that next
    // one.
    if (Keys* keys = engine.findService<Keys>(); keys && keys->take(Key::Back))
        close();
}

void VideoPlayer::engineEnding(Engine&) {
    // Only the sound is stopped; the queue is left as it is and no end line is written.
    if (soundPlaying_)
        sound_->stop();
    soundPlaying_ = false;
}

} // namespace aula
