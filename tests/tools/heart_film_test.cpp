// The heart film the app ships, assets/video/v6_x264.mp4, as the app's video module reads it: its
// length, size and codec, its sound track with the beats where the heart shows, and what its
// first, middle and last frames show.
#include "backends/desktop/video/video_decoder.h"
#include "film/film_media.h"
#include "platform/services/video.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace aula::test {
namespace {

const std::filesystem::path kFilm =
    std::filesystem::path(AULA_SOURCE_DIR) / "assets" / "video" / "v6_x264.mp4";

struct Rgb {
    int r, g, b;
};

// What share of the pixels of a region (fractions of the picture: left, top, right, bottom)
// `holds` is true of.
template <class Holds>
double share(const VideoDecoder& d, double left, double top, double right, double bottom,
             Holds holds) {
    const int x0 = static_cast<int>(left * d.width()), x1 = static_cast<int>(right * d.width());
    const int y0 = static_cast<int>(top * d.height()), y1 = static_cast<int>(bottom * d.height());
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * d.width() + x) * 4;
            count += holds(Rgb{d.rgba()[at], d.rgba()[at + 1], d.rgba()[at + 2]}) ? 1 : 0;
        }
    return static_cast<double>(count) / ((x1 - x0) * (y1 - y0));
}

// The cards' navy, the cover's background (0.12, 0.16, 0.3).
bool navy(Rgb p) {
    return std::abs(p.r - 31) < 14 && std::abs(p.g - 41) < 14 && std::abs(p.b - 77) < 14;
}
// A title's letters: white, or the subtitle's light blue.
bool light(Rgb p) {
    return p.r > 150 && p.g > 170 && p.b > 200;
}
// The heart's muscle, and the left chambers inside it.
bool red(Rgb p) {
    return p.r > 110 && p.r > p.g + 50 && p.r > p.b + 40;
}
// The right chambers, inside the heart.
bool purple(Rgb p) {
    return p.b > p.g + 30 && p.r > p.g + 10 && p.b > 60 && p.r < 150;
}

class HeartFilm : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(decoder_.ok()) << decoder_.problem(); }

    // The card at the moment `seconds`: navy all over, its titles in the middle band only.
    void expectCard(double seconds) {
        ASSERT_TRUE(decoder_.showAt(seconds) || decoder_.hasPicture()) << seconds;
        EXPECT_GT(share(decoder_, 0, 0, 1, 1, navy), 0.85) << seconds;
        EXPECT_GT(share(decoder_, 0.1, 0.3, 0.9, 0.7, light), 0.02) << seconds;
        EXPECT_LT(share(decoder_, 0, 0, 1, 0.25, light), 0.001) << seconds;
        EXPECT_LT(share(decoder_, 0, 0.75, 1, 1, light), 0.001) << seconds;
        EXPECT_LT(share(decoder_, 0, 0, 1, 1, red), 0.001) << seconds;
    }

    VideoDecoder decoder_{kFilm};
};

TEST_F(HeartFilm, IsAShortH264FilmUnderTwoMegabytes) {
    const Result<double> length = readVideoLength(kFilm);
    ASSERT_TRUE(length) << length.message();
    EXPECT_NEAR(length.value(), 16.0, 0.1);
    EXPECT_LT(std::filesystem::file_size(kFilm), 2u * 1024 * 1024);
    EXPECT_EQ(decoder_.codec(), "h264");
    EXPECT_EQ(decoder_.width(), 640);
    EXPECT_EQ(decoder_.height(), 360);
}

TEST_F(HeartFilm, ItsSoundBeatsWhileTheHeartShows) {
    tools::FilmStreams streams;
    std::vector<tools::FilmPicture> pictures;
    std::vector<float> sound;
    const auto problem = tools::readFilm(kFilm, {}, streams, pictures, sound);
    ASSERT_FALSE(problem) << *problem;
    EXPECT_EQ(streams.audioCodec, "aac");
    ASSERT_EQ(streams.sampleRate, 44100);
    // The loudest sample of a stretch of the track.
    auto loudest = [&](double from, double to) {
        float most = 0.0f;
        for (auto i = static_cast<std::size_t>(from * 44100); i < to * 44100 && i < sound.size();
             ++i)
            most = std::max(most, std::abs(sound[i]));
        return most;
    };
    // Silence under the title card and the end card; a beat at each whole second in between,
    // quiet again in the last part of each second.
    EXPECT_LT(loudest(0.0, 2.95), 0.01);
    EXPECT_LT(loudest(13.75, 16.0), 0.01);
    for (int second = 3; second <= 13; ++second) {
        EXPECT_GT(loudest(second, second + 0.05), 0.3) << "the beat at " << second << " s";
        EXPECT_LT(loudest(second + 0.75, second + 0.95), 0.01)
            << "after the beat at " << second << " s";
    }
}

TEST_F(HeartFilm, OpensOnTheTitleCard) {
    expectCard(0.0);
}

TEST_F(HeartFilm, ShowsTheHeartInTheMiddle) {
    ASSERT_TRUE(decoder_.showAt(8.0));
    // The heart fills a good share of the centre; the scene's light background is at the sides.
    EXPECT_GT(share(decoder_, 0.35, 0.3, 0.65, 0.7, red), 0.35);
    EXPECT_LT(share(decoder_, 0, 0, 1, 1, purple), 0.002);
    EXPECT_LT(share(decoder_, 0, 0, 1, 1, navy), 0.01);
    EXPECT_GT(share(decoder_, 0, 0.3, 0.15, 0.7,
                    [](Rgb p) { return p.r > 200 && p.g > 210 && p.b > 230; }),
              0.9);
}

TEST_F(HeartFilm, ShowsTheInsideAfterItOpens) {
    ASSERT_TRUE(decoder_.showAt(12.0));
    // The cut shows the chambers: the right side's purple beside the left side's red, inside the
    // pale cut surface.
    EXPECT_GT(share(decoder_, 0.3, 0.25, 0.7, 0.75, purple), 0.05);
    EXPECT_GT(share(decoder_, 0.3, 0.25, 0.7, 0.75, red), 0.03);
    EXPECT_LT(share(decoder_, 0, 0, 1, 1, navy), 0.01);
}

TEST_F(HeartFilm, EndsOnTheEndCard) {
    ASSERT_TRUE(decoder_.showAt(0.0));
    const std::vector<std::uint8_t> first = decoder_.rgba();
    expectCard(16.0);
    EXPECT_NEAR(decoder_.pictureTime(), 16.0 - 1.0 / 24, 0.01);
    // Its titles are not the opening ones.
    double differs = 0.0;
    for (std::size_t i = 0; i < first.size(); ++i)
        differs += first[i] != decoder_.rgba()[i] ? 1.0 : 0.0;
    EXPECT_GT(differs / static_cast<double>(first.size()), 0.01);
}

} // namespace
} // namespace aula::test
