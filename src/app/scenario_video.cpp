// Scenario commands for the full-screen video: the viewer's taps on its controls, as a finger
// would make them, and a line saying where the video stands.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/services/video.h"
#include "platform/ui/ui.h"

namespace aula {
namespace {

using Args = ScenarioRunner::Args;

Vec2 centreOf(const Rect& r) {
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

// The video playing now, or why a command about it cannot run.
Result<const VideoPlay*> playing(ScenarioRunner& run) {
    // Null here means that nothing plays. Turning it into a failure in this one place lets the
    // commands below use the value without a null check of their own.
    const VideoPlay* play = run.engine().service<VideoPlayer>().current();
    if (!play)
        return scenarioFailure<const VideoPlay*>("no video is playing");
    return play;
}

// The rectangle of a control the viewer can tap now, checked to be shown.
Result<Rect> shownControl(ScenarioRunner& run, VideoControl control) {
    // The checks run from the broadest cause to the narrowest: no video, then a control this video
    // does not have, then controls that are merely hidden. The first that applies is the one
    // reported.
    const Result<const VideoPlay*> play = playing(run);
    if (!play)
        return play.problems();
    const VideoPlayer& player = run.engine().service<VideoPlayer>();
    const VideoControlsLayout l = player.layout();
    // Whatever is neither PlayPause nor SeekBar falls through to the close rectangle, so a new
    // VideoControl value needs its own branch here.
    const Rect r = control == VideoControl::PlayPause ? l.playPause
                   : control == VideoControl::SeekBar ? l.seekBar
                                                      : l.close;
    const std::string& name = play.value()->name;
    // A control absent from this video's kind of controls shows up as a rectangle without area.
    // This is tested before visibility because showing the controls would not make such a control
    // appear. The negated form also rejects a NaN size.
    if (!(r.width > 0.0f && r.height > 0.0f))
        return scenarioFailure<Rect>("the video \"" + name + "\" plays with controls " +
                                     std::string(videoControlsName(play.value()->controls)) +
                                     ", which have no " + std::string(videoControlName(control)));
    if (!player.controlsShown())
        return scenarioFailure<Rect>("the controls of the video \"" + name +
                                     "\" are hidden (a tap anywhere shows them)");
    return r;
}

// Press and release are queued at the same point before the single frame runs, so the frame finds
// the whole tap waiting. Without that frame the events would still be in the queue when the
// command returned.
void tapAt(ScenarioRunner& run, Vec2 p) {
    run.engine().ui().queue({PointerPhase::Down, p});
    run.engine().ui().queue({PointerPhase::Up, p});
    run.host().frames(1);
}

Result<void> videoTap(ScenarioRunner& run, const Args& a) {
    // Reading the first word needs no length check because the table below registers this command
    // with exactly one argument.
    const std::string& what = a.words[0];
    if (what == "screen") {
        // Above the strip of the full controls and away from the close button: the picture.
        if (const Result<const VideoPlay*> play = playing(run); !play)
            return play.problems();
        const Screen& s = run.engine().screen();
        // On a 1280x720 screen this is (640, 288). Unlike the named controls, this tap does not
        // require the controls to be shown, so a script can use it to bring hidden ones back.
        tapAt(run, {static_cast<float>(s.width) * 0.5f, static_cast<float>(s.height) * 0.4f});
        return {};
    }
    VideoControl control = VideoControl::None;
    if (what == "play-pause")
        control = VideoControl::PlayPause;
    else if (what == "close")
        control = VideoControl::Close;
    else
        return scenarioFailure("expected a control to tap (play-pause, close or screen), found \"" +
                               what + "\"");
    // The rectangle is looked up at the moment of the tap, so the tap follows the current layout
    // instead of fixed coordinates.
    const Result<Rect> r = shownControl(run, control);
    if (!r)
        return r.problems();
    tapAt(run, centreOf(r.value()));
    return {};
}

Result<void> videoSeek(ScenarioRunner& run, const Args& a) {
    // Text that is not a number, or lies outside 0 to 1e6, fails here before the video is looked
    // at. The video's own length is checked further down.
    const Result<double> seconds = parseNumber<double>(a.words[0], "a number of seconds, 0 or more",
                                                       {.low = 0.0, .high = 1e6});
    if (!seconds)
        return seconds.problems();
    const Result<Rect> bar = shownControl(run, VideoControl::SeekBar);
    if (!bar)
        return bar.problems();
    // Dereferencing without a null check relies on shownControl having just succeeded, which
    // includes a playing video, and on no frame having run since.
    const VideoPlay& play = *run.engine().service<VideoPlayer>().current();
    // A time equal to the duration is accepted and taps the right end of the bar.
    if (seconds.value() > play.duration)
        return scenarioFailure("the video \"" + play.name + "\" plays " +
                               formatFloat(static_cast<float>(play.duration)) +
                               " s, so it cannot go to " + a.words[0]);
    const Rect& r = bar.value();
    // With a duration of 0 only 0 seconds gets past the check above, and the share is then 0
    // instead of 0 divided by 0.
    const double share = play.duration > 0.0 ? seconds.value() / play.duration : 0.0;
    // For a bar at x 100, 400 wide, and a 20 s video, 5 s gives a share of 0.25 and a tap at x
    // 200, halfway down the bar.
    tapAt(run, {r.x + r.width * static_cast<float>(share), r.y + r.height * 0.5f});
    return {};
}

Result<void> videoState(ScenarioRunner& run, const Args&) {
    // Only a playing video is required, so the state can be recorded with hidden controls too, and
    // no frame is run.
    const Result<const VideoPlay*> play = playing(run);
    if (!play)
        return play.problems();
    const VideoPlayer& player = run.engine().service<VideoPlayer>();
    run.engine().transcript().record(
        "video state", play.value()->name + " at " + videoMoment(player.position()) + " " +
                           (player.paused() ? "paused" : "playing") + " controls " +
                           (player.controlsShown() ? "shown" : "hidden"));
    return {};
}

using R = ScenarioRunner;
// The exact argument counts here are what the handlers rely on when they read their words
// unchecked.
constexpr R::Command kCommands[] = {
    {"video-tap CONTROL", R::exactly(1), videoTap, CommandGroup::Models,
     "taps the shown control of the video playing (play-pause or close), or the picture (screen), "
     "and runs one frame"},
    {"video-seek SECONDS", R::exactly(1), videoSeek, CommandGroup::Models,
     "taps the shown seek bar at the point of SECONDS into the video and runs one frame"},
    {"video-state", R::exactly(0), videoState, CommandGroup::Models,
     "writes the line `video state NAME at SECONDS playing|paused controls shown|hidden`"},
};

} // namespace

// The span points into a constant array with static storage, so it stays valid after the call.
std::span<const ScenarioRunner::Command> videoScenarioCommands() {
    return kCommands;
}

} // namespace aula
