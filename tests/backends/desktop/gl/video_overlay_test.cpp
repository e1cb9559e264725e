// Full-screen video on the desktop read back from the frame: the picture of each moment of a clip
// of known colours over everything, placed by the scaling mode with bars of the background, one
// texture for all its pictures, the scene again once the video has played, files the decoder cannot
// show, and a scenario's screenshots taken while the app's video component plays.
#include "app/desktop_run.h"
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/gl/video_overlay.h"
#include "platform/services/video.h"
#include "platform/ui/ui.h"
#include "support/model_assets.h"
#include "video/test_video.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr tools::VideoColour kRed{220, 30, 30};
constexpr tools::VideoColour kGreen{30, 200, 40};
const Color kRedSeen{220 / 255.0f, 30 / 255.0f, 30 / 255.0f, 1.0f};
const Color kGreenSeen{30 / 255.0f, 200 / 255.0f, 40 / 255.0f, 1.0f};
const Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const Color kSky{0.2f, 0.4f, 0.6f, 1.0f};     // the camera's background
const Color kPicture{0.9f, 0.8f, 0.1f, 1.0f}; // an Image in the middle of the screen
// What 4:2:0 YUV and the blender round away.
constexpr int kTolerance = 6;

// Two seconds at 10 frames a second, 64 x 48 (4:3): red, then green.
void writeColourClip(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    tools::TestVideo video;
    video.width = 64;
    video.height = 48;
    video.framesPerSecond = 10;
    video.frames = 20;
    video.secondColours = {kRed, kGreen};
    const auto problem = tools::writeTestVideo(file, video);
    ASSERT_FALSE(problem) << *problem;
}

// A camera of kSky and a canvas with a kPicture Image over the middle of the screen.
constexpr const char* kScene = R"({"objects": [
  {"id": "c", "name": "Main Camera", "components": [{"type": "Camera", "fields": {"background": [0.2, 0.4, 0.6, 1]}}]},
  {"id": "l", "name": "Lienzo", "components": [{"type": "Canvas"},
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}}],
   "children": [{"id": "i", "name": "Cuadro", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0.25, 0.25], "anchorMax": [0.75, 0.75], "offsetMin": [0, 0], "offsetMax": [0, 0]}},
      {"type": "Image", "fields": {"color": [0.9, 0.8, 0.1, 1]}}]}]}]})";

class VideoOverlayTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        writeColourClip(assets_.root() / "video" / "colores.mp4");
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json", kScene);
        start();
        open("Sala");
        frame();
    }
    void play(const std::string& name, VideoScaling scaling, Color background = kBlack) {
        engine().service<VideoPlayer>().playFullScreen(name, background, VideoControls::Full,
                                                       scaling);
    }
    // One frame of `seconds`, drawn.
    void frameOf(double seconds) {
        host_->pumpEvents();
        host_->frame(seconds);
    }
    VideoOverlay& overlay() { return host_->renderer().video(); }
};

TEST_F(VideoOverlayTest, EachMomentShowsItsFrameLetterboxedOverEverythingThenTheSceneAgain) {
    play("colores.mp4", VideoScaling::AspectFit);
    ASSERT_TRUE(engine().service<VideoPlayer>().playing());

    // Half a second in: the red second, 640 x 480 in the middle of the 800 x 480 frame, with
    // black bars of 80 pixels left and right, over the Image and the camera's background.
    frameOf(0.5);
    Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 400, 240, kRedSeen, kTolerance)) << "over the Image";
    EXPECT_TRUE(pixelIs(p, 82, 2, kRedSeen, kTolerance));
    EXPECT_TRUE(pixelIs(p, 717, 477, kRedSeen, kTolerance));
    EXPECT_TRUE(pixelIs(p, 40, 240, kBlack, 0)) << "the left bar";
    EXPECT_TRUE(pixelIs(p, 77, 10, kBlack, 0));
    EXPECT_TRUE(pixelIs(p, 760, 240, kBlack, 0)) << "the right bar";
    EXPECT_TRUE(pixelIs(p, 722, 470, kBlack, 0));
    ASSERT_TRUE(overlay().decoding());
    EXPECT_NEAR(overlay().decoder()->pictureTime(), 0.5, 1e-9);

    // A second later: the green second, in the same texture.
    const unsigned texture = overlay().texture();
    frameOf(1.0);
    p = shot();
    EXPECT_TRUE(pixelIs(p, 400, 240, kGreenSeen, kTolerance));
    EXPECT_TRUE(pixelIs(p, 40, 240, kBlack, 0));
    EXPECT_NEAR(overlay().decoder()->pictureTime(), 1.5, 1e-9);
    EXPECT_EQ(overlay().texture(), texture);
    EXPECT_EQ(overlay().texturesMade(), 1u);
    EXPECT_EQ(overlay().uploads(), 2u) << "one upload per picture shown";

    // A frame that shows no new picture uploads nothing.
    frameOf(0.05);
    EXPECT_EQ(overlay().uploads(), 2u);

    // Past its two seconds the video has played: the scene shows, and the decoder and its
    // texture are gone.
    frameOf(0.5);
    EXPECT_FALSE(engine().service<VideoPlayer>().playing());
    EXPECT_THAT(lines("video end"), ElementsAre("video end colores.mp4"));
    p = shot();
    EXPECT_TRUE(pixelIs(p, 400, 240, kPicture));
    EXPECT_TRUE(pixelIs(p, 40, 240, kSky));
    EXPECT_FALSE(overlay().decoding());
    EXPECT_EQ(overlay().texture(), 0u);
    EXPECT_TRUE(lines("log error").empty()) << ::testing::PrintToString(lines("log error"));
}

// The controls over the picture: shown by a tap, the play button pausing on the moment shown, the
// seek bar's filled part up to the position, and the picture following a seek forward and back.
TEST_F(VideoOverlayTest, TheControlsShowOverThePictureAndItFollowsPauseAndSeek) {
    play("colores.mp4", VideoScaling::Fill);
    VideoPlayer& player = engine().service<VideoPlayer>();
    const auto tap = [&](Vec2 at) {
        engine().ui().queue({PointerPhase::Down, at});
        engine().ui().queue({PointerPhase::Up, at});
        frameOf(0.1);
    };
    const VideoControlsLayout l = player.layout();
    const auto middle = [](const Rect& r) { return Vec2{r.x + r.width / 2, r.y + r.height / 2}; };
    frameOf(0.2);
    Picture p = shot();
    EXPECT_TRUE(pixelIs(p, static_cast<int>(l.seekBar.x + 2), static_cast<int>(middle(l.seekBar).y),
                        kRedSeen, kTolerance))
        << "no controls before a tap";

    tap({400, 200});
    tap(middle(l.playPause));
    ASSERT_TRUE(player.paused());
    const double at = player.position(); // 0.4 s of 2
    frameOf(1.0);
    frameOf(1.0);
    p = shot();
    EXPECT_TRUE(pixelIs(p, 400, 120, kRedSeen, kTolerance)) << "the paused picture stays";
    // The bar is filled in the accent up to a fifth of its width, the track's grey after.
    const int barY = static_cast<int>(middle(l.seekBar).y);
    const float filled = l.seekBar.x + l.seekBar.width * static_cast<float>(at / 2.0);
    EXPECT_TRUE(pixelIs(p, static_cast<int>(l.seekBar.x + 3), barY, kVideoControlAccent, 2));
    EXPECT_TRUE(pixelIs(p, static_cast<int>(filled) - 12, barY, kVideoControlAccent, 2));
    EXPECT_TRUE(pixelIs(p, static_cast<int>(filled) + 30, barY, kVideoControlTrack, 2));
    // The close button's centre is the white cross over its dark face; beside the cross, the face.
    const Vec2 close = middle(l.close);
    EXPECT_TRUE(
        pixelIs(p, static_cast<int>(close.x), static_cast<int>(close.y), kVideoControlText, 2));
    const Picture::Pixel face = p.at(static_cast<int>(close.x), static_cast<int>(l.close.y + 6));
    EXPECT_LT(face.r, 128) << "the face darkens the red behind it";

    // Forward into the green second and back into the red one, still paused.
    const auto seekTo = [&](double seconds) {
        tap({l.seekBar.x + l.seekBar.width * static_cast<float>(seconds / 2.0),
             middle(l.seekBar).y});
    };
    seekTo(1.5);
    EXPECT_NEAR(player.position(), 1.5, 0.01);
    EXPECT_TRUE(pixelIs(shot(), 400, 120, kGreenSeen, kTolerance));
    seekTo(0.3);
    EXPECT_NEAR(player.position(), 0.3, 0.01);
    EXPECT_TRUE(pixelIs(shot(), 400, 120, kRedSeen, kTolerance)) << "a seek back shows the past";

    tap(middle(l.close));
    EXPECT_FALSE(player.playing());
    frameOf(0.1);
    EXPECT_TRUE(pixelIs(shot(), 400, 240, kPicture)) << "the scene again";
    EXPECT_TRUE(lines("log error").empty()) << ::testing::PrintToString(lines("log error"));
}

TEST_F(VideoOverlayTest, TheScalingModePlacesThePictureWithBarsOfTheBackground) {
    const Color blue{0.0f, 0.0f, 1.0f, 1.0f};
    struct Point {
        int x, y;
        bool video; // the picture, or else a bar of the background
    };
    struct Case {
        VideoScaling scaling;
        std::vector<Point> points;
    };
    // The clip is 64 x 48; the screen 800 x 480.
    const Case cases[] = {
        // 640 x 480 from x = 80.
        {VideoScaling::AspectFit, {{400, 240, true}, {81, 1, true}, {78, 240, false}}},
        // 800 x 600, the top and bottom 60 rows cut off: no bars.
        {VideoScaling::AspectFill, {{1, 1, true}, {798, 478, true}, {400, 240, true}}},
        {VideoScaling::Fill, {{1, 1, true}, {798, 478, true}}},
        // 64 x 48 at its own size, centred: x 368 to 432, y 216 to 264.
        {VideoScaling::None,
         {{400, 240, true}, {369, 217, true}, {366, 240, false}, {400, 214, false}, {1, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(videoScalingName(c.scaling));
        play("colores.mp4", c.scaling, blue);
        frameOf(0.5);
        const Picture p = shot();
        for (const Point& at : c.points)
            EXPECT_TRUE(pixelIs(p, at.x, at.y, at.video ? kRedSeen : blue, kTolerance))
                << (at.video ? "video" : "bar");
        frameOf(2.0);
        ASSERT_FALSE(engine().service<VideoPlayer>().playing());
    }
}

TEST_F(VideoOverlayTest, AVideoTheDecoderCannotShowLeavesTheSceneInView) {
    // A sound file under a video's name: its container says how long it plays, but there is no
    // picture to show, so it is refused at the play and the app is not held.
    assets_.write("video/sonido.mp4", silentWave(8000)); // a second

    play("sonido.mp4", VideoScaling::AspectFit);
    EXPECT_FALSE(engine().service<VideoPlayer>().playing()) << "nothing to show holds nothing";
    frameOf(0.25);
    const Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 400, 240, kPicture));
    EXPECT_TRUE(pixelIs(p, 40, 240, kSky));
    const auto errors = lines("log error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("VideoPlayer.playFullScreen: cannot play \""));
    EXPECT_THAT(errors[0], HasSubstr("sonido.mp4\": it has no video stream"));
    EXPECT_FALSE(overlay().decoding());

    // A missing file keeps the engine's own error and plays for no time: the scene is drawn.
    play("no-existe.mp4", VideoScaling::AspectFit);
    frameOf(0.25);
    EXPECT_FALSE(engine().service<VideoPlayer>().playing());
    EXPECT_TRUE(pixelIs(shot(), 400, 240, kPicture));
    EXPECT_THAT(lines("log error").back(), HasSubstr("VideoPlayer.playFullScreen: cannot play"));
    EXPECT_TRUE(lines("VideoPlayer.show").empty()) << "no decoder was opened for either";
}

TEST(VideoOverlayPlacement, FitsFillsStretchesOrCentresThePicture) {
    struct Case {
        VideoScaling scaling;
        double aspect;
        Rect want;
    };
    const Case cases[] = {
        {VideoScaling::AspectFit, 64.0 / 48.0, {80.0f, 0.0f, 640.0f, 480.0f}},
        {VideoScaling::AspectFill, 64.0 / 48.0, {0.0f, -60.0f, 800.0f, 600.0f}},
        {VideoScaling::Fill, 64.0 / 48.0, {0.0f, 0.0f, 800.0f, 480.0f}},
        {VideoScaling::None, 64.0 / 48.0, {368.0f, 216.0f, 64.0f, 48.0f}},
        // Pixels twice as wide as tall: the picture shows 128 x 48.
        {VideoScaling::AspectFit, 128.0 / 48.0, {0.0f, 90.0f, 800.0f, 300.0f}},
        {VideoScaling::None, 128.0 / 48.0, {336.0f, 216.0f, 128.0f, 48.0f}},
    };
    for (const Case& c : cases) {
        const Rect r = VideoOverlay::placement(c.scaling, 64, 48, c.aspect, 800, 480);
        EXPECT_EQ(r, c.want) << videoScalingName(c.scaling) << " " << c.aspect;
    }
    EXPECT_EQ(VideoOverlay::placement(VideoScaling::Fill, 0, 48, 1.0, 800, 480), Rect{})
        << "a picture of no size is not drawn";
}

// The app's video component on the desktop backend's scenario run: the virtual clock decides
// which frame each screenshot shows.
TEST(VideoScenarioScreenshots, ShowTheFrameOfTheirMomentWhileTheVideoPlays) {
    useHeadlessDevices();
    TempAssets assets;
    writeColourClip(assets.root() / "video" / "v6_x264.mp4");
    assets.build({"Tele"});
    assets.write("scenes/Tele.json", R"({"objects": [
  {"id": "c", "name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "fields": {"background": [0.2, 0.4, 0.6, 1]}}]},
  {"id": "t", "name": "Tele", "components": [{"type": "BoxCollider"}, {"type": "Escena_04"}]}]})");
    const std::filesystem::path scenario = assets.write("tele.scenario", R"(open Tele
frames 1
press Tele
expect-contains video play v6_x264.mp4 background 0 0 0 1 controls Full scaling AspectFill
seconds 0.5
screenshot medio
seconds 1
screenshot uno-y-medio
seconds 1
expect video end v6_x264.mp4
screenshot despues
)");
    RuntimeOptions o;
    o.assetRoot = assets.root();
    o.echoLog = false;
    Runtime runtime(o, &registerTestTypes);
    ASSERT_TRUE(runtime.loadBuild().ok());
    DesktopRunOptions options;
    options.screenshots = assets.root() / "fotos";
    std::ostringstream out, err;
    ASSERT_EQ(runDesktopScenario(runtime, scenario, options, out, err), 0) << err.str();

    Picture medio, unoYMedio, despues;
    ASSERT_TRUE(readInto(options.screenshots / "medio.png", medio));
    ASSERT_TRUE(readInto(options.screenshots / "uno-y-medio.png", unoYMedio));
    ASSERT_TRUE(readInto(options.screenshots / "despues.png", despues));
    // The component asks for aspect fill: the 4:3 picture covers the 5:3 screen.
    for (const auto& [x, y] : {std::pair{400, 240}, {2, 2}, {797, 477}}) {
        EXPECT_TRUE(pixelIs(medio, x, y, kRedSeen, kTolerance));
        EXPECT_TRUE(pixelIs(unoYMedio, x, y, kGreenSeen, kTolerance));
        EXPECT_TRUE(pixelIs(despues, x, y, kSky));
    }
}

} // namespace
} // namespace aula::test
