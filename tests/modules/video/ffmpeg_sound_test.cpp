// The video module's sound track on clips made at test time: the moment of each sample by the
// file's timestamps, with the AAC encoder's priming accounted for, seeks to the frame, mono,
// stereo and 5.1 tracks, and files whose sound is missing or cannot be decoded, as `readLength`
// and `openSound` say.
#include "platform/services/video_module.h"
#include "support/probe.h"
#include "video/test_video.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace aula::test {
namespace {

using ::testing::HasSubstr;

// A sample louder than this (of 32767) is the click; the silence around it stays well below.
constexpr int kLoud = 16000;

const VideoModule& module() {
    const Result<const VideoModule*> m = videoModule();
    EXPECT_TRUE(m.ok()) << m.message();
    return *m.value();
}

// What a track reads as from where it stands to its end.
struct Heard {
    double first = -1.0;        // the moment of the first piece
    std::optional<double> loud; // the moment of the first loud sample
    double end = 0.0;           // the moment after the last sample
    double gap = 0.0;           // the largest step between one piece's end and the next's start
    std::size_t frames = 0;
};

Heard listen(VideoSoundFrames& track, std::size_t piece = 1000) {
    Heard h;
    std::vector<std::int16_t> out;
    double at = 0.0;
    const auto channels = static_cast<std::size_t>(track.channels());
    while (track.read(out, piece, at)) {
        EXPECT_LE(out.size(), piece * channels);
        EXPECT_EQ(out.size() % channels, 0u);
        if (h.first < 0.0)
            h.first = at;
        else
            h.gap = std::max(h.gap, std::abs(at - h.end));
        for (std::size_t i = 0; i < out.size() && !h.loud; ++i)
            if (std::abs(out[i]) > kLoud)
                h.loud = at + static_cast<double>(i / channels) / track.rate();
        h.frames += out.size() / channels;
        h.end = at + static_cast<double>(out.size() / channels) / track.rate();
    }
    EXPECT_EQ(track.problem(), "");
    return h;
}

class FfmpegSoundTest : public ::testing::Test {
protected:
    // Three seconds at 10 frames a second, with a click at 1.0 s.
    std::filesystem::path clip(const std::string& name, std::optional<tools::TestSound> sound) {
        const std::filesystem::path file = assets_.root() / name;
        tools::TestVideo video;
        video.frames = 30;
        video.secondColours = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}};
        video.sound = std::move(sound);
        const auto problem = tools::writeTestVideo(file, video);
        EXPECT_FALSE(problem) << *problem;
        return file;
    }
    std::filesystem::path clicking(const std::string& name, int rate, int channels) {
        tools::TestSound sound;
        sound.rate = rate;
        sound.channels = channels;
        sound.clicksAt = {1.0};
        return clip(name, sound);
    }

    TempAssets assets_;
};

// The AAC encoder starts its track with 1024 samples of priming: the MP4 file stamps its first
// packet 1024 samples before 0 and marks them to be skipped. Counted from the first sample
// decoded rather than by the timestamps, every moment would come 21 to 23 ms late.
TEST_F(FfmpegSoundTest, TheClickIsHeardAtItsMomentInEveryLayout) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        int heardChannels;
    };
    const Case cases[] = {
        {"mono.mp4", 44100, 1, 1},
        {"estereo.mp4", 48000, 2, 2},
        {"cinco.mp4", 48000, 6, 2}, // 5.1 is mixed down to stereo
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VideoSoundFrames> track =
            module().openSound(clicking(c.name, c.rate, c.channels));
        ASSERT_EQ(track->problem(), "");
        EXPECT_EQ(track->rate(), c.rate);
        EXPECT_EQ(track->channels(), c.heardChannels);
        const Heard h = listen(*track);
        EXPECT_DOUBLE_EQ(h.first, 0.0);
        EXPECT_LT(h.gap, 1e-9) << "the pieces follow each other without a gap";
        ASSERT_TRUE(h.loud) << "no click was heard";
        EXPECT_NEAR(*h.loud, 1.0, 0.002);
        // The encoder pads its last frame; the track ends where the file says it does.
        EXPECT_EQ(h.frames, static_cast<std::size_t>(3 * c.rate));
        EXPECT_NEAR(h.end, 3.0, 1e-9);
    }
}

TEST_F(FfmpegSoundTest, ASeekGoesToItsMomentToTheFrame) {
    std::unique_ptr<VideoSoundFrames> track = module().openSound(clicking("clic.mp4", 48000, 2));
    ASSERT_EQ(track->problem(), "");
    struct Case {
        double to;
        std::optional<double> click;
    };
    // Forward, back past the click, into the first frames (the priming again), and past the end.
    const Case cases[] = {
        {0.5, 1.0}, {1.2, std::nullopt}, {0.0, 1.0}, {0.999, 1.0}, {0.01, 1.0}, {2.5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        ASSERT_TRUE(track->seek(c.to)) << track->problem();
        const Heard h = listen(*track, 4096);
        EXPECT_NEAR(h.first, c.to, 0.5 / 48000);
        EXPECT_EQ(h.frames, static_cast<std::size_t>(std::llround((3.0 - c.to) * 48000)));
        EXPECT_EQ(h.loud.has_value(), c.click.has_value());
        if (h.loud && c.click) {
            EXPECT_NEAR(*h.loud, *c.click, 0.002);
        }
    }
    ASSERT_TRUE(track->seek(5.0));
    std::vector<std::int16_t> out;
    double at = 0.0;
    EXPECT_FALSE(track->read(out, 100, at)) << "nothing lies past the end";
    EXPECT_EQ(track->problem(), "");
}

TEST_F(FfmpegSoundTest, WhatIsWrongWithASoundTrackIsSaid) {
    tools::TestSound broken;
    broken.clicksAt = {1.0};
    broken.broken = true;
    const std::string refused =
        "cannot open the aac decoder (Invalid data found when processing input)";
    struct Case {
        std::filesystem::path file;
        bool sound;
        std::string lengthProblem; // readLength's soundProblem
        std::string openProblem;   // openSound's problem
    };
    const Case cases[] = {
        {clicking("sonido.mp4", 48000, 2), true, "", ""},
        {clip("mudo.mp4", std::nullopt), false, "", std::string(kNoSoundTrack)},
        {clip("roto.mp4", broken), false, refused, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const VideoLength length = module().readLength(c.file);
        EXPECT_EQ(length.problem, "");
        EXPECT_NEAR(length.seconds, 3.0, 0.05) << "the video plays, with or without its sound";
        EXPECT_EQ(length.sound, c.sound);
        EXPECT_EQ(length.soundProblem, c.lengthProblem);
        std::unique_ptr<VideoSoundFrames> track = module().openSound(c.file);
        EXPECT_EQ(track->problem(), c.openProblem);
        if (!c.openProblem.empty()) {
            std::vector<std::int16_t> out;
            double at = 0.0;
            EXPECT_FALSE(track->read(out, 100, at));
            EXPECT_FALSE(track->seek(1.0));
        }
        // The pictures decode whatever the sound is.
        std::unique_ptr<VideoFrames> pictures = module().open(c.file);
        EXPECT_EQ(pictures->problem(), "");
        EXPECT_TRUE(pictures->showAt(1.5));
    }
    std::unique_ptr<VideoSoundFrames> none = module().openSound(assets_.root() / "no-existe.mp4");
    EXPECT_THAT(none->problem(), HasSubstr("cannot open it as a video"));
}

} // namespace
} // namespace aula::test
