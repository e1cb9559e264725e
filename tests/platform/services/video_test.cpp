// Full-screen video: lengths read from real files with libavformat, and the app held paused while
// a video plays (no frame handlers, timers, GUI passes or end of frame; the game clock still).
#include "platform/core/format.h"
#include "platform/services/keys.h"
#include "platform/services/video.h"
#include "platform/ui/ui.h"
#include "support/model_assets.h"
#include "support/probe.h"
#include "video/test_video.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Plays generated clips through the engine's own tick and reads the outcome from the player's
// state, the transcript's video lines and the journal the probe writes when its handlers run.
// Clips are made from a frame count, so their lengths are known beforehand: 5 frames last 0.5 s
// and 50 last 5 s. The fixture opens a scene, ticks once and clears the journal before a test
// begins, so later entries come from the test itself. Taps are queued and then taken by a tick of
// 0.1 s, which can move the clip too, so expected positions count those ticks as well.
constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};

Vec2 centreOf(const Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST(VideoLength, IsReadFromTheFile) {
    TempAssets assets;
    struct Case {
        int frames, fps;
        double seconds;
    };
    // The length is frames over rate, so 3 frames at 25 per second give 0.12 s. Each round
    // overwrites the same path, so a length remembered from the round before would fail.
    for (const Case c : {Case{5, 10, 0.5}, Case{20, 10, 2.0}, Case{3, 25, 0.12}}) {
        writeVideo(assets, "video/clip.mp4", c.frames, c.fps);
        const Result<double> length = readVideoLength(assets.root() / "video/clip.mp4");
        // Ends the test on a failed read, so value() below is taken only from a result that holds
        // one.
        ASSERT_TRUE(length) << length.message();
        // MP4 keeps durations in whole units of a timescale, hence a millisecond of tolerance
        // instead of equality.
        EXPECT_NEAR(length.value(), c.seconds, 1e-3) << c.frames << " frames at " << c.fps;
    }
}

TEST(VideoLength, IsAFailureWithAReasonForWhatCannotBeRead) {
    TempAssets assets;
    assets.write("video/texto.mp4", "this is no video");
    // The first file exists but holds plain text, the second was never written; both must give the
    // same wording.
    for (const char* name : {"video/texto.mp4", "video/ninguno.mp4"}) {
        const Result<double> length = readVideoLength(assets.root() / name);
        EXPECT_FALSE(length) << name;
        EXPECT_THAT(length.message(), HasSubstr("cannot open it as a video")) << name;
    }
}

class VideoTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        writeVideo(assets_, "video/medio.mp4", 5); // 0.5 s
        assets_.build({"Sala"});
        // With logFrames the probe journals its frame handlers, so an app frame leaves entries
        // such as "update p" and a held app leaves none.
        assets_.write("scenes/Sala.json", R"({"objects": [
          {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p", "logFrames": true}}]}
        ]})");
        start();
        open("Sala");
        // This ordinary frame puts 0.1 s on the real clock, which the first test's realTime check
        // includes.
        engine().tick(0.1);
        journal().clear();
    }
    VideoPlayer& video() { return engine().service<VideoPlayer>(); }
    // Names are relative to the video folder: "medio.mp4" plays video/medio.mp4.
    void play(const std::string& name) {
        video().playFullScreen(name, kBlack, VideoControls::Full, VideoScaling::AspectFill);
    }
};

TEST_F(VideoTest, ThePlayIsRecordedAndHoldsTheAppForTheVideosLength) {
    const double game = engine().time().time;
    play("medio.mp4");
    // Checked before any tick: the length is already known and written when the play call returns.
    EXPECT_THAT(lines("video "), ElementsAre("video play medio.mp4 background 0 0 0 1 controls "
                                             "Full scaling AspectFill duration 0.5"));
    EXPECT_TRUE(video().playing());
    // Four ticks make 0.4 s, which stops 0.1 s short of the clip's end.
    for (int i = 0; i < 4; ++i)
        engine().tick(0.1);
    EXPECT_THAT(journal(), IsEmpty()) << "no handler ran during playback";
    EXPECT_EQ(engine().time().time, game) << "the game clock stands still";
    // 0.1 s from SetUp plus four ticks of 0.1 s: the real clock runs on while the game clock is
    // held.
    EXPECT_NEAR(engine().time().realTime, 0.5, 1e-9);
    EXPECT_TRUE(video().playing());
    EXPECT_THAT(lines("video end"), IsEmpty());

    // This frame reaches the end at 0.5 s and runs in full, with 0.05 s of game time.
    engine().tick(0.15);
    EXPECT_FALSE(video().playing());
    EXPECT_THAT(lines("video end"), ElementsAre("video end medio.mp4"));
    // The clip had 0.1 s left, so 0.15 - 0.1 = 0.05 s is all that reaches the game clock; the held
    // time is never paid back.
    EXPECT_NEAR(engine().time().time, game + 0.05, 1e-9);
    EXPECT_NEAR(engine().time().deltaTime, 0.05f, 1e-6f);
    EXPECT_EQ(journalCount("update"), 1);
    EXPECT_EQ(journalCount("gui"), 1);
}

TEST_F(VideoTest, TimersAndRoutinesWaitForTheEndOfPlayback) {
    Probe* p = probe("p");
    // Both waits are set going before the clip starts, so the hold has to freeze a timer and a
    // routine that are already pending.
    p->delay = 0.05f;
    p->pingLater();
    p->startRoutine(p->waitEndOfFrame());
    play("medio.mp4");
    // Ten ticks of 0.04 s are 0.4 s: eight times the delay, yet still inside the 0.5 s clip.
    for (int i = 0; i < 10; ++i)
        engine().tick(0.04);
    EXPECT_EQ(journalCount("ping"), 0);
    EXPECT_EQ(journalCount("routine after end of frame"), 0);
    engine().tick(0.14); // playback ends 0.1 s into it: 0.04 s of game time, short of the delay
    EXPECT_EQ(journalCount("ping"), 0);
    // The frame in which playback ends runs to its own end, and that is what wakes the routine.
    EXPECT_EQ(journalCount("routine after end of frame"), 1);
    engine().tick(0.04);
    // 0.04 + 0.04 = 0.08 s of game time have now passed the 0.05 s delay.
    EXPECT_EQ(journalCount("ping"), 1);
    EXPECT_EQ(journalCount("routine after second end of frame"), 1);
}

TEST_F(VideoTest, AVideoThatCannotBeReadPlaysForNoTime) {
    assets_.write("video/roto.mp4", "not a video");
    struct Case {
        const char* name;
        const char* error;
    };
    // The first two fail for their content or absence, the third because its path climbs out of
    // the asset folder.
    const Case cases[] = {
        {"roto.mp4", "cannot open it as a video"},
        {"falta.mp4", "cannot open it as a video"},
        {"../build.json", "asset paths may not leave the asset folder"},
    };
    for (const Case& c : cases) {
        // Remembers where the transcript stood, so that the loop below gathers only what this play
        // adds.
        const std::size_t before = engine().transcript().lines().size();
        play(c.name);
        EXPECT_FALSE(video().playing()) << c.name;
        std::vector<std::string> now;
        for (std::size_t i = before; i < engine().transcript().lines().size(); ++i)
            now.push_back(engine().transcript().lines()[i].body);
        // A failed play still writes its play line and the matching end line, after the error and
        // without waiting for a tick. The assertion also guards the three indexed reads below.
        ASSERT_EQ(now.size(), 3u) << c.name;
        EXPECT_THAT(now[0], HasSubstr("log error VideoPlayer.playFullScreen: cannot play"));
        EXPECT_THAT(now[0], HasSubstr(c.error));
        EXPECT_THAT(now[1], HasSubstr("duration 0"));
        EXPECT_EQ(now[2], std::string("video end ") + c.name);
    }
    engine().tick(0.1);
    EXPECT_EQ(journalCount("update"), 1) << "the app was never held";
}

TEST_F(VideoTest, ASecondPlayStartsWhenTheFirstEnds) {
    play("medio.mp4");
    // A play during playback waits its turn; it neither replaces nor cuts short the first one.
    play("medio.mp4");
    // 0.5 s finish the first clip and the remaining 0.1 s already count for the second, which is
    // why 0.4 s more are enough to end it.
    engine().tick(0.6);
    EXPECT_TRUE(video().playing());
    EXPECT_THAT(lines("video end"), ElementsAre("video end medio.mp4"));
    engine().tick(0.4);
    EXPECT_FALSE(video().playing());
    EXPECT_THAT(lines("video end"), ElementsAre("video end medio.mp4", "video end medio.mp4"));
    // A count of one also shows that the 0.6 s tick ran no app frame, since the second clip took
    // over within it.
    EXPECT_EQ(journalCount("update"), 1) << "the frame that lands exactly on the end runs";
}

// The viewer's side: taps on the controls, the back key, and the sound's clock. The clip plays 5 s
// on a screen of 1280x720.
class VideoControlsTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        writeVideo(assets_, "video/largo.mp4", 50); // 5 s
        // Fixes where the controls lie; the taps written as plain coordinates depend on this size.
        engine().screen() = Screen{1280, 720};
    }
    void playLong(VideoControls controls) {
        video().playFullScreen("largo.mp4", kBlack, controls, VideoScaling::AspectFit);
    }
    // A tap as a backend queues it, between two ticks; the tick after it is the player's.
    void tapAt(Vec2 p) {
        // Both halves of the tap wait for the same tick. That tick's 0.1 s also moves a clip that
        // is not paused.
        engine().ui().queue({PointerPhase::Down, p});
        engine().ui().queue({PointerPhase::Up, p});
        engine().tick(0.1);
    }
    // Can be asked while the controls are hidden, which lets a test aim at a button that is not
    // showing yet.
    VideoControlsLayout layout() { return video().layout(); }
    std::vector<std::string> videoLines() { return withoutPlays(lines("video ")); }
};

TEST_F(VideoControlsTest, PauseSeekAndCloseByTapsWhileTheAppStaysPausedUnderneath) {
    Probe* p = probe("p");
    p->startRoutine(p->waitEndOfFrame());
    // Cleared after the routine starts, so that anything logged on starting stays out of the
    // emptiness check further down.
    journal().clear();
    const double game = engine().time().time;
    playLong(VideoControls::Full);
    engine().tick(0.5);
    EXPECT_FALSE(video().controlsShown()) << "the controls wait for a tap";

    // The first tap only shows the controls, even on the play button's place.
    tapAt(centreOf(layout().playPause));
    EXPECT_TRUE(video().controlsShown());
    EXPECT_FALSE(video().paused());
    tapAt(centreOf(layout().playPause));
    ASSERT_TRUE(video().paused());
    const double at = video().position();
    // 0.5 s plus the two taps' ticks of 0.1 s: the tick that takes the pausing tap still plays its
    // share before the clip stands still.
    EXPECT_NEAR(at, 0.7, 1e-9);
    for (int i = 0; i < 80; ++i) // 8 s: longer than the whole video
        engine().tick(0.1);
    EXPECT_TRUE(video().playing()) << "a paused video does not end";
    EXPECT_EQ(video().position(), at);
    // 8 s are well beyond the 3 s after which the controls of a running video hide.
    EXPECT_TRUE(video().controlsShown()) << "the controls stay while paused";

    // A tap on the seek bar at its middle goes to the middle of the video, still paused.
    const Rect bar = layout().seekBar;
    tapAt({bar.x + bar.width * 0.5f, bar.y + bar.height * 0.5f});
    // Half of the 5 s clip.
    EXPECT_NEAR(video().position(), 2.5, 1e-3);
    EXPECT_TRUE(video().paused());
    // Unlike the pausing tap, the resuming one adds nothing in its own tick, so the resume line
    // reads 2.5.
    tapAt(centreOf(layout().playPause));
    EXPECT_FALSE(video().paused());
    engine().tick(0.5);
    EXPECT_NEAR(video().position(), 2.5 + 0.5, 1e-3)
        << "the real clock moves it again from the tick after the tap";

    // The clip stands at 3.0 and this tap's tick plays another 0.1 s, giving the 3.1 in the close
    // line.
    tapAt(centreOf(layout().close));
    EXPECT_FALSE(video().playing());
    EXPECT_THAT(videoLines(),
                ElementsAre("video controls largo.mp4 shown", "video pause largo.mp4 at 0.7",
                            "video seek largo.mp4 to 2.5", "video resume largo.mp4 at 2.5",
                            "video close largo.mp4 at 3.1", "video end largo.mp4"));
    // The tick that closes the video runs no app frame either. This differs from a clip that
    // reaches its end by itself, where the same tick goes on with the app.
    EXPECT_THAT(journal(), IsEmpty()) << "nothing of the app ran while the video held it";
    EXPECT_EQ(engine().time().time, game) << "the game clock stood still throughout";

    // The app goes on at the next tick, and the routine that waited resumes.
    engine().tick(0.1);
    EXPECT_EQ(journalCount("update"), 1);
    EXPECT_EQ(journalCount("routine after end of frame"), 1);
    // One whole tick and nothing of the time spent in the video.
    EXPECT_NEAR(engine().time().time, game + 0.1, 1e-9);
}

TEST_F(VideoControlsTest, TheControlsHideAFewSecondsAfterATapOrAtATapAway) {
    playLong(VideoControls::Full);
    tapAt({640, 300});
    ASSERT_TRUE(video().controlsShown());
    // Shown at 0.1 s of real time into the video: hidden once 3 s have passed.
    for (int i = 0; i < 29; ++i)
        engine().tick(0.1);
    // 29 ticks make 2.9 s since the controls appeared; the next one completes the 3 s.
    EXPECT_TRUE(video().controlsShown());
    engine().tick(0.1);
    EXPECT_FALSE(video().controlsShown());
    // The first of these taps brings the controls back and the second hides them at once, without
    // the 3 s wait.
    tapAt({640, 300});
    tapAt({640, 300}); // away from every control
    EXPECT_FALSE(video().controlsShown());
    EXPECT_THAT(videoLines(),
                ElementsAre("video controls largo.mp4 shown", "video controls largo.mp4 hidden",
                            "video controls largo.mp4 shown", "video controls largo.mp4 hidden"));
}

TEST_F(VideoControlsTest, EachModeAnswersTapsAndTheBackKeyItsOwnWay) {
    struct Case {
        VideoControls controls;
        bool firstTapShows;     // a tap in the middle shows the controls
        bool firstTapCloses;    // ... or closes the video
        bool closeButtonCloses; // then a tap on the full controls' close button's place
    };
    // CancelOnInput has false in the last column because its first tap ends the video, so the
    // second tap is not tried.
    const Case cases[] = {
        {VideoControls::Full, true, false, true},
        {VideoControls::Minimal, true, false, true},
        {VideoControls::CancelOnInput, false, true, false},
        {VideoControls::Hidden, false, false, false},
    };
    // Taken from the full layout for every mode, because Hidden and CancelOnInput have no close
    // button to ask for. Minimal has its own in the same place.
    const Rect closeButton = videoControlsLayout(VideoControls::Full, 1280, 720).close;
    for (const Case& c : cases) {
        const std::string mode(videoControlsName(c.controls));
        playLong(c.controls);
        tapAt({640, 300});
        EXPECT_EQ(video().controlsShown(), c.firstTapShows) << mode;
        EXPECT_EQ(!video().playing(), c.firstTapCloses) << mode;
        if (video().playing()) {
            tapAt(centreOf(closeButton));
            EXPECT_EQ(!video().playing(), c.closeButtonCloses) << mode;
        }
        // With the table's values only Hidden is still playing here; the others were closed by a
        // tap above.
        if (video().playing()) {
            // Whatever taps do, the back key closes the video.
            engine().service<Keys>().press(Key::Back);
            engine().tick(0.1);
            EXPECT_FALSE(video().playing()) << mode;
        }
        EXPECT_THAT(lines("video end"), SizeIs(1)) << mode;
        // Empties the transcript so that the next mode's single end line is counted alone.
        engine().transcript().clear();
    }
    // A tick that closes a video does not run the app, so one more is needed before the journal
    // can show an update.
    engine().tick(0.1);
    EXPECT_THAT(journal(), Contains("update p")) << "the app goes on after the last";
}

TEST_F(VideoControlsTest, TapsDuringTheVideoNeverReachTheAppAfterIt) {
    // Kept for the input step, they would press whatever lies under them once the video is over.
    playLong(VideoControls::Hidden);
    for (int i = 0; i < 5; ++i)
        tapAt({640, 360});
    // Hidden ignores the taps and 0.5 s have played, so the clip is still running and has to be
    // closed from code.
    video().close();
    engine().tick(0.1);
    EXPECT_TRUE(engine().ui().eventsThisTick().empty())
        << "the first tick after it had " << engine().ui().eventsThisTick().size() << " events";
}

// A sound whose clock the test sets, standing for the desktop's OpenAL track.
class ScriptedSound final : public VideoSound {
public:
    // Each call is noted as text, so the test can compare the player's whole conversation with the
    // sound in order.
    bool start(const std::filesystem::path&, double seconds) override {
        calls.push_back("start " + formatFloat(static_cast<float>(seconds)));
        return true;
    }
    void setPaused(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
    void seek(double seconds) override {
        calls.push_back("seek " + formatFloat(static_cast<float>(seconds)));
        // The scripted clock moves along with the seek; left at its old value, it would pull the
        // picture back on the next tick.
        heard = seconds;
    }
    void stop() override { calls.push_back("stop"); }
    std::optional<double> clock() override { return heard; }
    // Empty once the track is over; the player then goes on by the real clock.
    std::optional<double> heard = 0.0;
    std::vector<std::string> calls;
};

TEST_F(VideoControlsTest, ThePictureFollowsTheSoundsClockAndTheRealClockAfterItsEnd) {
    // The player asks the sound only of files whose sound track can be decoded.
    tools::TestVideo clip;
    clip.frames = 50;
    clip.sound = tools::TestSound{};
    clip.sound->clicksAt = {1.0};
    const auto problem = tools::writeTestVideo(assets_.root() / "video/sonido.mp4", clip);
    ASSERT_FALSE(problem) << *problem;
    ScriptedSound sound;
    // The previous sound is kept to be put back at the end, because the scripted one is a local
    // that is gone before the fixture's engine.
    VideoSound& before = video().setSound(sound);
    video().playFullScreen("sonido.mp4", kBlack, VideoControls::Full, VideoScaling::AspectFit);
    ASSERT_TRUE(video().followsSound());
    sound.heard = 0.25; // the device is behind the frames: the picture waits for it
    engine().tick(0.5);
    EXPECT_DOUBLE_EQ(video().position(), 0.25);
    // The clock gains 0.75 s during a tick of 0.1 s, and the picture jumps with it.
    sound.heard = 1.0;
    engine().tick(0.1);
    EXPECT_DOUBLE_EQ(video().position(), 1.0);
    video().setPaused(true);
    video().seek(3.0);
    video().setPaused(false);
    // The position stays at 3.0 although 0.1 s pass, since the scripted clock has not moved since
    // the seek.
    engine().tick(0.1);
    EXPECT_DOUBLE_EQ(video().position(), 3.0);
    sound.heard.reset(); // the track is over before the pictures
    engine().tick(0.5);
    EXPECT_FALSE(video().followsSound());
    // From the last heard position the real clock takes over: 3.0 + 0.5.
    EXPECT_NEAR(video().position(), 3.5, 1e-9);
    // Bounded, so a clip that never ended would fail the check below instead of hanging the test.
    for (int i = 0; i < 20 && video().playing(); ++i)
        engine().tick(0.1);
    EXPECT_FALSE(video().playing());
    // No stop is expected, as the track had run out before the pictures did.
    EXPECT_THAT(sound.calls, ElementsAre("start 0", "pause", "seek 3", "resume"));
    video().setSound(before);
}

TEST(VideoControlsLayout, EveryControlIsOnTheScreenApartAndFoundAtItsCentre) {
    for (const auto& [w, h] :
         {std::pair{1280, 720}, std::pair{720, 1280}, std::pair{320, 240}, std::pair{2560, 1440}}) {
        const std::string screen = std::to_string(w) + "x" + std::to_string(h);
        const VideoControlsLayout l = videoControlsLayout(VideoControls::Full, w, h);
        const std::pair<Rect, VideoControl> controls[] = {{l.playPause, VideoControl::PlayPause},
                                                          {l.seekBar, VideoControl::SeekBar},
                                                          {l.close, VideoControl::Close}};
        for (const auto& [r, control] : controls) {
            // Wide enough to hit with a finger even on the 320x240 screen.
            EXPECT_GT(r.width, 20.0f) << screen << " " << videoControlName(control);
            EXPECT_GE(r.x, 0.0f) << screen;
            EXPECT_GE(r.y, 0.0f) << screen;
            EXPECT_LE(r.x + r.width, static_cast<float>(w)) << screen;
            EXPECT_LE(r.y + r.height, static_cast<float>(h)) << screen;
            EXPECT_EQ(l.at({r.x + r.width / 2, r.y + r.height / 2}), control) << screen;
        }
        // The two time labels flank the seek bar, elapsed on its left and total on its right,
        // without overlapping it.
        EXPECT_LE(l.elapsed.x + l.elapsed.width, l.seekBar.x) << screen;
        EXPECT_LE(l.seekBar.x + l.seekBar.width, l.total.x) << screen;
        // At 1280x720 this is (640, 288), close to the (640, 300) other tests tap as an empty
        // spot.
        EXPECT_EQ(l.at({static_cast<float>(w) / 2, static_cast<float>(h) * 0.4f}),
                  VideoControl::None)
            << screen;
        // Points 50 pixels beyond either end clamp to 0 and 1, so a seek cannot leave the video.
        EXPECT_EQ(l.seekFraction({l.seekBar.x - 50, 0}), 0.0f);
        EXPECT_EQ(l.seekFraction({l.seekBar.x + l.seekBar.width + 50, 0}), 1.0f);

        const VideoControlsLayout minimal = videoControlsLayout(VideoControls::Minimal, w, h);
        EXPECT_EQ(minimal.close, l.close) << screen;
        EXPECT_EQ(minimal.at(centreOf(l.playPause)), VideoControl::None) << screen;
        for (const VideoControls none : {VideoControls::Hidden, VideoControls::CancelOnInput})
            EXPECT_EQ(videoControlsLayout(none, w, h).at(centreOf(l.close)), VideoControl::None);
    }
}

} // namespace
} // namespace aula::test
