// A video's sound track through OpenAL Soft on its null output, which mixes in real time: the
// clock follows what is heard, stands still while paused, jumps on a seek and ends with the track;
// what is queued for a moment is that moment's sound, in step with the picture of that moment;
// tracks that are missing or cannot be decoded, and an app with no OpenAL device at all. Where
// the device's timing shows, the bounds are generous; what is queued is checked while paused,
// where nothing moves.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/sound/openal_output.h"
#include "backends/desktop/sound/openal_video_sound.h"
#include "backends/desktop/video/video_decoder.h"
#include "video/test_video.h"

#include <AL/al.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr tools::VideoColour kBlack{0, 0, 0};
constexpr tools::VideoColour kWhite{255, 255, 255};
// The click peaks at 0.8 of full scale; what the encoder leaves around it stays far below.
constexpr int kLoud = 16000;
constexpr int kQuiet = 3000;

ALint stateOf(unsigned source) {
    ALint s = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &s);
    return s;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class OpenAlVideoSoundTest : public EngineTest {
protected:
    static void SetUpTestSuite() { useHeadlessDevices(); }
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Vacia"});
        assets_.write("scenes/Vacia.json", R"({"objects": []})");
        start();
    }
    void TearDown() override {
        sound_.reset();
        output_.reset();
    }
    OpenAlVideoSound& sound(const char* device = nullptr) {
        output_ = std::make_unique<OpenAlOutput>(engine(), device);
        sound_ = std::make_unique<OpenAlVideoSound>(engine(), *output_);
        return *sound_;
    }
    // Three seconds, black, white, black, with a click at 1.0 s (the white second's start).
    std::filesystem::path clip(const std::string& name = "clic.mp4", bool withSound = true,
                               bool broken = false) {
        const std::filesystem::path file = assets_.root() / name;
        tools::TestVideo video;
        video.frames = 30;
        video.secondColours = {kBlack, kWhite, kBlack};
        if (withSound) {
            tools::TestSound s;
            s.clicksAt = {1.0};
            s.broken = broken;
            video.sound = s;
        }
        const auto problem = tools::writeTestVideo(file, video);
        EXPECT_FALSE(problem) << *problem;
        return file;
    }
    // Calls the clock as the ticks do, every 10 ms, for `ms`; the last clock.
    std::optional<double> tickFor(int ms) {
        std::optional<double> c = sound_->clock();
        for (int waited = 0; waited < ms; waited += 10) {
            sleepMs(10);
            c = sound_->clock();
            if (c)
                seen_.push_back(*c);
        }
        return c;
    }

    std::unique_ptr<OpenAlOutput> output_;
    std::unique_ptr<OpenAlVideoSound> sound_;
    std::vector<double> seen_; // the clocks `tickFor` read
};

TEST_F(OpenAlVideoSoundTest, TheClockFollowsWhatIsHeard) {
    OpenAlVideoSound& s = sound();
    ASSERT_TRUE(s.start(clip(), 0.0));
    EXPECT_EQ(stateOf(s.source()), AL_PLAYING);
    const std::optional<double> first = s.clock();
    ASSERT_TRUE(first);
    EXPECT_LT(*first, 0.1);
    // The queue holds a few short buffers, one after the other from the start.
    const std::vector<OpenAlVideoSound::Queued> queue = s.queued();
    ASSERT_EQ(queue.size(), OpenAlVideoSound::kBuffers);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        EXPECT_NEAR(queue[i].at, static_cast<double>(i) * OpenAlVideoSound::kBufferSeconds, 1e-9);
        EXPECT_NEAR(queue[i].seconds, OpenAlVideoSound::kBufferSeconds, 1e-9);
    }

    // The device keeps real time, give or take its mixing period; a loaded machine may sleep
    // longer than asked, so the bound is the time that really passed.
    const auto began = std::chrono::steady_clock::now();
    const std::optional<double> moved = tickFor(200);
    const double passed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(moved);
    EXPECT_GT(*moved - *first, 0.05) << "the clock moved while " << passed << " s passed";
    EXPECT_LT(*moved - *first, passed + 0.1) << "never ahead of the time that passed";
    // The clock moves inside a buffer too, as the source plays into it, not only from one
    // buffer's start to the next.
    EXPECT_TRUE(std::any_of(seen_.begin(), seen_.end(), [](double c) {
        const double into = std::fmod(c, OpenAlVideoSound::kBufferSeconds);
        return into > 0.005 && into < OpenAlVideoSound::kBufferSeconds - 0.005;
    }));

    s.setPaused(true);
    EXPECT_EQ(stateOf(s.source()), AL_PAUSED);
    const std::optional<double> held = s.clock();
    sleepMs(60);
    EXPECT_EQ(s.clock(), held) << "the clock stands still while paused";
    s.setPaused(false);
    EXPECT_EQ(stateOf(s.source()), AL_PLAYING);

    s.seek(2.0);
    const std::optional<double> there = s.clock();
    ASSERT_TRUE(there);
    EXPECT_GE(*there, 2.0);
    EXPECT_LT(*there, 2.05);
    EXPECT_NEAR(s.queued().front().at, 2.0, 1e-9);

    // The last 0.1 s is heard, then the clock says nothing.
    s.seek(2.9);
    std::optional<double> last = s.clock();
    for (int waited = 0; last && waited < 3000; waited += 10) {
        sleepMs(10);
        if (const std::optional<double> c = s.clock()) {
            EXPECT_GE(*c, *last) << "the clock only goes forward";
            last = c;
        } else {
            last.reset();
        }
    }
    EXPECT_FALSE(last) << "the clock still says " << *last << " after the track's end";
    EXPECT_FALSE(s.clock());
    EXPECT_THAT(lines("log error"), IsEmpty());
}

// The moment the clock says is heard is the one whose picture shows: the click at 1.0 s is queued
// as the sound of the white second, and what comes before it is silence under a black picture.
TEST_F(OpenAlVideoSoundTest, WhatIsQueuedForAMomentIsThePictureOfThatMoment) {
    const std::filesystem::path file = clip();
    OpenAlVideoSound& s = sound();
    VideoDecoder pictures(file);
    ASSERT_TRUE(pictures.ok()) << pictures.problem();
    ASSERT_TRUE(s.start(file, 0.0));
    s.setPaused(true);

    struct Case {
        double to;
        tools::VideoColour picture;
        bool click; // the buffer heard now holds the click
    };
    const Case cases[] = {{1.0, kWhite, true},
                          {0.9, kBlack, false},
                          {0.97, kBlack, true},
                          {1.1, kWhite, false},
                          {0.5, kBlack, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        s.seek(c.to);
        sleepMs(20);
        const std::optional<double> heard = s.clock();
        ASSERT_TRUE(heard);
        EXPECT_NEAR(*heard, c.to, 1e-9) << "paused at the moment it was sent to";
        EXPECT_NE(stateOf(s.source()), AL_PLAYING);
        const std::vector<OpenAlVideoSound::Queued> queue = s.queued();
        ASSERT_FALSE(queue.empty());
        EXPECT_NEAR(queue.front().at, *heard, 1e-9);
        EXPECT_EQ(queue.front().peak > kLoud, c.click) << "peak " << queue.front().peak;
        if (!c.click) {
            EXPECT_LT(queue.front().peak, kQuiet);
        }
        // Exactly one buffer holds the click, the one whose time spans 1.0 s.
        for (const OpenAlVideoSound::Queued& q : queue) {
            const bool spans = q.at <= 1.0 && 1.0 < q.at + q.seconds;
            EXPECT_EQ(q.peak > kLoud, spans) << "the buffer at " << q.at;
        }
        ASSERT_TRUE(pictures.seek(*heard));
        ASSERT_TRUE(pictures.showAt(*heard));
        const std::uint8_t* p = pictures.rgba().data();
        EXPECT_NEAR(p[0], c.picture.r, 8);
        EXPECT_NEAR(p[1], c.picture.g, 8);
        EXPECT_NEAR(p[2], c.picture.b, 8);
    }
    // Played on, the clock reaches the click while the picture turns white.
    s.seek(0.95);
    s.setPaused(false);
    std::optional<double> heard = s.clock();
    for (int waited = 0; heard && *heard < 1.0 && waited < 400; waited += 10) {
        sleepMs(10);
        heard = s.clock();
    }
    ASSERT_TRUE(heard);
    ASSERT_GE(*heard, 1.0);
    pictures.showAt(*heard);
    EXPECT_NEAR(pictures.rgba()[0], 255, 8);
}

// Ticks that stop for longer than the queue lasts let the source run dry; the next tick starts it
// again from what is decoded next, and the clock goes on from there.
TEST_F(OpenAlVideoSoundTest, ASourceThatRanDryStartsAgain) {
    OpenAlVideoSound& s = sound();
    ASSERT_TRUE(s.start(clip(), 0.0));
    sleepMs(static_cast<int>(OpenAlVideoSound::kBuffers * OpenAlVideoSound::kBufferSeconds * 1000) +
            150);
    // A loaded machine's device may lag behind real time: it is given up to 3 s to play the queue.
    for (int waited = 0; stateOf(s.source()) != AL_STOPPED && waited < 3000; waited += 20)
        sleepMs(20);
    EXPECT_EQ(stateOf(s.source()), AL_STOPPED) << "the queue ran dry";
    const std::optional<double> after = s.clock();
    ASSERT_TRUE(after);
    EXPECT_EQ(stateOf(s.source()), AL_PLAYING);
    EXPECT_NEAR(*after, OpenAlVideoSound::kBuffers * OpenAlVideoSound::kBufferSeconds, 0.05);
    EXPECT_NEAR(s.queued().front().at,
                OpenAlVideoSound::kBuffers * OpenAlVideoSound::kBufferSeconds, 1e-9);
}

TEST_F(OpenAlVideoSoundTest, ATrackThatCannotPlayIsOneErrorLineAndNoClock) {
    struct Case {
        std::filesystem::path file;
        std::string error; // empty: no error line
    };
    const Case cases[] = {
        {clip("mudo.mp4", false), ""},
        {clip("roto.mp4", true, true),
         "cannot open the aac decoder (Invalid data found when processing input)"},
        {assets_.root() / "no-existe.mp4", "cannot open it as a video"},
    };
    OpenAlVideoSound& s = sound();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        engine().transcript().clear();
        EXPECT_FALSE(s.start(c.file, 0.0));
        EXPECT_FALSE(s.clock());
        s.seek(1.0);
        s.setPaused(false);
        EXPECT_FALSE(s.clock());
        if (c.error.empty()) {
            EXPECT_THAT(lines("log error"), IsEmpty());
        } else {
            EXPECT_THAT(lines("log error"),
                        ElementsAre(HasSubstr("VideoPlayer.sound: cannot play the sound of \"" +
                                              c.file.string() + "\": " + c.error)));
        }
    }
    // A track that plays after them plays as any other.
    ASSERT_TRUE(s.start(clip(), 0.5));
    EXPECT_NEAR(*s.clock(), 0.5, 0.05);
}

TEST_F(OpenAlVideoSoundTest, WithoutAnOpenAlDeviceThereIsNoSound) {
    OpenAlVideoSound& s = sound("no such device");
    EXPECT_FALSE(s.start(clip(), 0.0));
    EXPECT_FALSE(s.clock());
    EXPECT_THAT(lines("log error"),
                ElementsAre(HasSubstr("OpenAlOutput: no OpenAL device named \"no such device\"")));
    EXPECT_FALSE(s.start(clip(), 0.0)) << "and no second line";
    EXPECT_EQ(lines("log error").size(), 1u);
}

} // namespace
} // namespace aula::test
