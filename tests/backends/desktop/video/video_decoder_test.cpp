// The video decoder on clips made at test time: the picture of each moment by the clip's
// timestamps (not by how fast frames decode), a clock that only goes forward until a seek moves it
// back or ahead, files that are not videos, videos under a name of another kind, and the H.264
// sample the app ships.
#include "backends/desktop/video/video_decoder.h"
#include "platform/services/video.h"
#include "support/probe.h"
#include "video/test_video.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace aula::test {
namespace {

using ::testing::HasSubstr;

constexpr tools::VideoColour kRed{220, 30, 30};
constexpr tools::VideoColour kGreen{30, 200, 40};
constexpr tools::VideoColour kBlue{40, 50, 210};

// The channels of the picture's pixel are those of `want`, within what 4:2:0 YUV rounds away.
::testing::AssertionResult pictureIs(const VideoDecoder& d, int x, int y, tools::VideoColour want) {
    const std::size_t at = (static_cast<std::size_t>(y) * d.width() + x) * 4;
    const int got[4] = {d.rgba()[at], d.rgba()[at + 1], d.rgba()[at + 2], d.rgba()[at + 3]};
    const int w[4] = {want.r, want.g, want.b, 255};
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - w[i]) > 6)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is (" << got[0] << ", " << got[1] << ", "
                   << got[2] << ", " << got[3] << "), expected (" << w[0] << ", " << w[1] << ", "
                   << w[2] << ", 255)";
    return ::testing::AssertionSuccess();
}

class VideoDecoderTest : public ::testing::Test {
protected:
    // Three seconds of 10 frames: red, then green, then blue.
    std::filesystem::path colourClip() {
        const std::filesystem::path file = assets_.root() / "colores.mp4";
        tools::TestVideo video;
        video.width = 64;
        video.height = 48;
        video.framesPerSecond = 10;
        video.frames = 30;
        video.secondColours = {kRed, kGreen, kBlue};
        const auto problem = tools::writeTestVideo(file, video);
        EXPECT_FALSE(problem) << *problem;
        return file;
    }

    TempAssets assets_;
};

TEST_F(VideoDecoderTest, EachMomentShowsTheLastFrameAtOrBeforeIt) {
    VideoDecoder d(colourClip());
    ASSERT_TRUE(d.ok()) << d.problem();
    EXPECT_EQ(d.width(), 64);
    EXPECT_EQ(d.height(), 48);
    EXPECT_DOUBLE_EQ(d.aspect(), 64.0 / 48.0);
    EXPECT_FALSE(d.hasPicture());

    struct Case {
        double at;
        bool changes; // a new frame is due
        double frame; // the time of the frame shown
        tools::VideoColour colour;
    };
    const Case cases[] = {
        {0.0, true, 0.0, kRed},
        {0.5, true, 0.5, kRed},
        // The clock is a sum of frame times: a hair before a frame's time still shows it.
        {0.9999999, true, 1.0, kGreen},
        {1.05, false, 1.0, kGreen},
        {1.5, true, 1.5, kGreen},
        {2.25, true, 2.2, kBlue},
        // Past the end the last frame stays.
        {10.0, true, 2.9, kBlue},
        {11.0, false, 2.9, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(d.showAt(c.at), c.changes);
        EXPECT_NEAR(d.pictureTime(), c.frame, 1e-9);
        EXPECT_TRUE(pictureIs(d, 0, 0, c.colour));
        EXPECT_TRUE(pictureIs(d, 63, 47, c.colour));
    }
    EXPECT_TRUE(d.ok()) << d.problem();
    EXPECT_EQ(d.framesDecoded(), 30u);
}

TEST_F(VideoDecoderTest, DecodesOnlyAsFarAsTheClockAndNeverGoesBack) {
    VideoDecoder d(colourClip());
    ASSERT_TRUE(d.ok()) << d.problem();
    ASSERT_TRUE(d.showAt(0.5));
    // Frames 0.0 to 0.5, and the one after, read to learn that 0.5 is the last one due.
    EXPECT_EQ(d.framesDecoded(), 7u);
    EXPECT_FALSE(d.showAt(0.55)) << "no new frame is due yet";
    EXPECT_FALSE(d.showAt(0.2)) << "an earlier moment changes nothing";
    EXPECT_NEAR(d.pictureTime(), 0.5, 1e-9);
    EXPECT_TRUE(pictureIs(d, 10, 10, kRed));
    ASSERT_TRUE(d.showAt(1.5));
    EXPECT_EQ(d.framesDecoded(), 17u);
    EXPECT_TRUE(pictureIs(d, 10, 10, kGreen));
}

// A key frame a second: a seek decodes from the one at or before its moment, not from the start.
TEST_F(VideoDecoderTest, ASeekGoesBackAndForthToThePictureOfItsMoment) {
    VideoDecoder d(colourClip());
    ASSERT_TRUE(d.ok()) << d.problem();
    struct Case {
        double to;
        double frame;
        tools::VideoColour colour;
    };
    const Case cases[] = {
        {2.5, 2.5, kBlue},   {0.3, 0.3, kRed},  {1.0, 1.0, kGreen},       {0.0, 0.0, kRed},
        {1.95, 1.9, kGreen}, {2.0, 2.0, kBlue}, {0.9999999, 1.0, kGreen}, {10.0, 2.9, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::uint64_t before = d.framesDecoded();
        ASSERT_TRUE(d.seek(c.to)) << d.problem();
        ASSERT_TRUE(d.showAt(c.to));
        EXPECT_NEAR(d.pictureTime(), c.frame, 1e-9);
        EXPECT_TRUE(pictureIs(d, 0, 0, c.colour));
        EXPECT_TRUE(pictureIs(d, 63, 47, c.colour));
        // From the key frame of its second up to the moment, and the one after.
        EXPECT_LE(d.framesDecoded() - before, 11u);
    }
    // After a seek the clock goes forward from there as before.
    ASSERT_TRUE(d.seek(0.5));
    ASSERT_TRUE(d.showAt(0.5));
    EXPECT_FALSE(d.showAt(0.2)) << "an earlier moment changes nothing";
    ASSERT_TRUE(d.showAt(1.5));
    EXPECT_TRUE(pictureIs(d, 10, 10, kGreen));
    EXPECT_TRUE(d.ok()) << d.problem();
}

TEST_F(VideoDecoderTest, AFileThatIsNotAVideoSaysWhy) {
    // A sound file: its container has a length, so the engine times it, but it has no pictures.
    std::string wav = "RIFF";
    auto le = [&wav](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const std::uint32_t samples = 8000;
    le(36 + samples * 2, 4);
    wav += "WAVEfmt ";
    // PCM, one channel, 8000 samples a second of 16 bits.
    for (const auto& [value, bytes] :
         {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {8000u, 4}, {16000u, 4}, {2u, 2}, {16u, 2}})
        le(value, bytes);
    wav += "data";
    le(samples * 2, 4);
    wav += std::string(samples * 2, '\0');
    assets_.write("sonido.mp4", wav);
    assets_.write("basura.mp4", "these bytes are no container of any kind");

    struct Case {
        const char* file;
        const char* problem;
    };
    const Case cases[] = {
        {"sonido.mp4", "it has no video stream"},
        {"basura.mp4", "cannot open it as a video"},
        {"no-existe.mp4", "cannot open it as a video"},
    };
    for (const Case& c : cases) {
        VideoDecoder d(assets_.root() / c.file);
        EXPECT_FALSE(d.ok()) << c.file;
        EXPECT_THAT(d.problem(), HasSubstr(c.problem)) << c.file;
        EXPECT_FALSE(d.showAt(1.0)) << c.file;
        EXPECT_FALSE(d.seek(0.5)) << c.file;
        EXPECT_FALSE(d.hasPicture()) << c.file;
    }
}

TEST_F(VideoDecoderTest, AVideoUnderANameOfAnotherKindOrOfNoKindPlaysAsUnderItsOwn) {
    // The demuxer a name's extension belongs to is tried first; one that cannot read the file
    // must leave it to the probe, as the WAV under a video's name above does the other way round.
    const std::filesystem::path clip = colourClip();
    for (const char* name : {"colores.webm", "colores.avi", "colores"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = assets_.root() / name;
        std::filesystem::copy_file(clip, file);
        const Result<double> length = readVideoLength(file);
        ASSERT_TRUE(length) << length.message();
        EXPECT_NEAR(length.value(), 3.0, 0.05);
        VideoDecoder d(file);
        ASSERT_TRUE(d.ok()) << d.problem();
        EXPECT_EQ(d.width(), 64);
        ASSERT_TRUE(d.showAt(1.5));
        EXPECT_NEAR(d.pictureTime(), 1.5, 1e-9);
        EXPECT_TRUE(pictureIs(d, 10, 10, kGreen));
        d.showAt(10.0);
        EXPECT_TRUE(d.ok()) << d.problem();
        EXPECT_EQ(d.framesDecoded(), 30u);
    }
}

TEST(VideoDecoderSample, ThePackagedH264VideoDecodesHere) {
    VideoDecoder d(std::filesystem::path(AULA_SOURCE_DIR) / "assets" / "video" / "v6_x264.mp4");
    ASSERT_TRUE(d.ok()) << d.problem();
    EXPECT_EQ(d.codec(), "h264");
    EXPECT_GT(d.width(), 0);
    EXPECT_GT(d.height(), 0);
    ASSERT_TRUE(d.showAt(1.0));
    EXPECT_NEAR(d.pictureTime(), 1.0, 0.1);
    d.showAt(100.0);
    EXPECT_TRUE(d.ok()) << d.problem();
    // The whole film's frames, all of them decoded without an error
    // (tests/tools/heart_film_test.cpp looks at what they show).
    EXPECT_GE(d.framesDecoded(), 2u);
    EXPECT_GT(d.pictureTime(), 1.5);
}

} // namespace
} // namespace aula::test
