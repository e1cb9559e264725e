// The camera's picture behind the scene, read back from the frame: aspect-filled over frames of
// either shape, uploaded once per new picture into one texture, released with the view; the world
// projected with the camera's intrinsics so that content on a tracked card lands on the card's
// image; and pictures or intrinsics that cannot be used named in the log.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/gl/camera_background.h"
#include "platform/scene/scene.h"
#include "platform/services/pointer.h"
#include "platform/services/tracking.h"
#include "support/camera_feed_fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::HasSubstr;

const Color kSky{0.2f, 0.4f, 0.6f, 1.0f};
const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};
const Color kBlack{0, 0, 0, 1}, kYellow{1, 1, 0, 1};

// 320 x 240: four quadrants (red, green / blue, white) inside a black frame 16 pixels wide.
std::shared_ptr<CameraImage> quadrants() {
    return cameraImage(320, 240, [](int u, int v) {
        if (u < 16 || u >= 304 || v < 16 || v >= 224)
            return kBlack;
        if (v < 120)
            return u < 160 ? kRed : kGreen;
        return u < 160 ? kBlue : kWhite;
    });
}

std::shared_ptr<CameraView> viewOf(std::shared_ptr<const CameraImage> image,
                                   std::vector<TargetSighting> sightings = {}) {
    auto view = std::make_shared<CameraView>();
    view->intrinsics = {
        400.0f, 400.0f, 159.5f, 119.5f, image ? image->width : 0, image ? image->height : 0};
    view->image = std::move(image);
    view->sightings = std::move(sightings);
    view->source = "the test's camera";
    return view;
}

void writePicture(const std::filesystem::path& file, int w, int h, std::array<std::uint8_t, 4> c) {
    Picture p{w, h, {}};
    for (int i = 0; i < w * h; ++i)
        p.rgba.insert(p.rgba.end(), c.begin(), c.end());
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(succeeded(writePng(file, p)));
}

class CameraBackgroundTest : public DesktopTest {
protected:
    // A camera at the origin looking along +z with a narrow field of view (its own projection puts
    // things far from where the camera's intrinsics do), and a printed image "ficha" two units
    // wide, its yellow print standing in for the camera, with a red square of one unit on it.
    void scene(DesktopOptions options = {}) {
        writePicture(assets_.root() / "pictures/impresa.png", 40, 40, {255, 255, 0, 255});
        writePicture(assets_.root() / "pictures/blanco.png", 50, 50, {255, 255, 255, 255});
        assets_.build({"Camara"});
        assets_.write("scenes/Camara.json", R"({"objects": [
            {"id": "camara", "name": "Main Camera", "components": [{"type": "Camera", "fields":
                {"background": [0.2, 0.4, 0.6, 1], "fieldOfView": 20}}]},
            {"id": "objetivo", "name": "Objetivo", "position": [0, 0, 10], "components": [
                {"type": "ImageTarget", "fields": {"targetName": "ficha",
                 "picture": "pictures/impresa.png", "width": 2}}],
             "children": [{"id": "contenido", "name": "Contenido", "components": [
                {"type": "SpriteRenderer", "fields": {"sprite": "pictures/blanco.png",
                 "pixelsPerUnit": 50, "color": [1, 0, 0, 1]}}]}]}]})");
        start(options);
        engine().service<Tracking>().attachCamera(&feed_);
        open("Camara");
    }
    CameraBackground& background() { return host_->renderer().cameraBackground(); }

    FakeFeed feed_;
};

TEST_F(CameraBackgroundTest, ThePictureCoversTheFrameWithItsProportionsCroppingWhatOverflows) {
    struct Case {
        const char* what;
        WindowSize size;
        std::vector<std::tuple<int, int, Color>> pixels;
    };
    // 800 x 480 scales the picture by 2.5 to 800 x 600: 60 rows cut off above and below (the black
    // frame's rows with them), its columns all shown (the frame's 40 pixels at each side).
    // 480 x 800 scales it by 10/3 to 1067 x 800: 293 columns cut off each side, rows all shown.
    // Stretched, either would show the frame on all four sides.
    const Case cases[] = {
        {"landscape",
         {800, 480},
         {{60, 120, kRed},
          {740, 120, kGreen},
          {60, 360, kBlue},
          {740, 360, kWhite},
          {200, 2, kRed},
          {600, 477, kWhite},
          {20, 240, kBlack},
          {780, 100, kBlack}}},
        {"portrait",
         {480, 800},
         {{5, 200, kRed},
          {475, 200, kGreen},
          {5, 600, kBlue},
          {475, 600, kWhite},
          {240, 20, kBlack},
          {100, 780, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopTest::TearDown();
        DesktopOptions options;
        options.size = c.size;
        scene(options);
        ASSERT_EQ(engine().screen().width, c.size.width);
        feed_.view = viewOf(quadrants());
        frame();
        const Picture p = shot();
        for (const auto& [x, y, want] : c.pixels)
            EXPECT_TRUE(pixelIs(p, x, y, want));
    }
}

TEST_F(CameraBackgroundTest, EachNewPictureIsUploadedOnceIntoOneTextureReleasedWithTheView) {
    scene();
    const std::shared_ptr<CameraImage> first = quadrants();
    feed_.view = viewOf(first);
    frame();
    EXPECT_EQ(background().uploads(), 1u);
    EXPECT_EQ(background().texturesMade(), 1u);
    const unsigned texture = background().texture();
    ASSERT_NE(texture, 0u);

    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(background().uploads(), 1u) << "the same view, three more frames";
    feed_.view = viewOf(first);
    frame();
    EXPECT_EQ(background().uploads(), 1u) << "a new view of the same picture";

    feed_.view = viewOf(cameraImage(320, 240, [](int, int) { return kYellow; }));
    frame();
    EXPECT_EQ(background().uploads(), 2u);
    EXPECT_EQ(background().texturesMade(), 1u) << "a picture of the same size reuses the texture";
    EXPECT_EQ(background().texture(), texture);
    EXPECT_TRUE(pixelIs(shot(), 400, 240, kYellow)) << "the new picture is the one shown";

    feed_.view = viewOf(cameraImage(160, 96, [](int, int) { return kGreen; }));
    frame();
    EXPECT_EQ(background().uploads(), 3u);
    EXPECT_EQ(background().texturesMade(), 2u) << "another size needs another texture";
    EXPECT_TRUE(pixelIs(shot(), 400, 240, kGreen));

    feed_.view = viewOf(nullptr);
    frame();
    EXPECT_EQ(background().texture(), 0u) << "a view without a picture";
    EXPECT_FALSE(background().showing());
    EXPECT_TRUE(pixelIs(shot(), 20, 20, kSky)) << "the camera's background colour again";

    feed_.view = viewOf(first);
    frame();
    ASSERT_TRUE(background().showing());
    engine().service<Tracking>().attachCamera(nullptr);
    frame();
    EXPECT_EQ(background().texture(), 0u) << "no camera at all";
    EXPECT_TRUE(pixelIs(shot(), 20, 20, kSky));
}

// The card is 0.1 m square, its centre 0.5 m ahead, 0.05 m right and 0.02 m up of the camera's
// axis. Through fx = fy = 400 and the principal point (159.5, 119.5), the card's image covers the
// picture's pixels 160 to 239 across and 64 to 143 down, painted blue on green; the frame shows
// them, scaled by 2.5 and 60 rows up, at x 400 to 600 and y 100 to 300. The red content, half the
// card's width, covers x 450 to 550 and y 150 to 250.
TEST_F(CameraBackgroundTest, ContentOnATrackedCardIsDrawnOverTheCardsImageInThePicture) {
    scene();
    auto picture = cameraImage(320, 240, [](int u, int v) {
        return u >= 160 && u < 240 && v >= 64 && v < 144 ? kBlue : kGreen;
    });
    TargetSighting card;
    card.targetName = "ficha";
    card.status = TrackingStatus::Tracked;
    card.hasPose = true;
    card.position = {0.05f, 0.02f, 0.5f};
    card.printedWidth = 0.1f;
    feed_.view = viewOf(picture, {card});
    frame();
    const Picture p = shot();
    ASSERT_TRUE(engine().activeScene().find("Objetivo")->getComponent<ImageTarget>()->found());

    EXPECT_TRUE(pixelIs(p, 500, 200, kRed)) << "the content, at the card's centre";
    // The pointer projects as the frame is drawn: presses find the content where it shows.
    const std::optional<Vec2> drawnAt = PointerInput::worldToScreen(
        engine(), engine().activeScene().find("Contenido")->transform().position());
    ASSERT_TRUE(drawnAt);
    EXPECT_NEAR(drawnAt->x, 500.0f, 0.01f);
    EXPECT_NEAR(drawnAt->y, 200.0f, 0.01f);
    struct Edge {
        const char* what;
        int inX, inY, outX, outY;
    };
    // Two pixels either side of each edge of the content, and of the card's image.
    const Edge content[] = {{"left", 452, 200, 448, 200},
                            {"right", 547, 200, 552, 200},
                            {"top", 500, 152, 500, 148},
                            {"bottom", 500, 247, 500, 252}};
    for (const Edge& e : content) {
        EXPECT_TRUE(pixelIs(p, e.inX, e.inY, kRed)) << "inside the content's " << e.what << " edge";
        // The card's image shows around the content: the camera's picture, not the yellow print.
        EXPECT_TRUE(pixelIs(p, e.outX, e.outY, kBlue))
            << "outside the content's " << e.what << " edge";
    }
    const Edge image[] = {{"left", 402, 200, 397, 200},
                          {"right", 597, 200, 602, 200},
                          {"top", 500, 102, 500, 97},
                          {"bottom", 500, 297, 500, 302}};
    for (const Edge& e : image) {
        EXPECT_TRUE(pixelIs(p, e.inX, e.inY, kBlue)) << "inside the card's " << e.what << " edge";
        EXPECT_TRUE(pixelIs(p, e.outX, e.outY, kGreen))
            << "outside the card's " << e.what << " edge";
    }
    EXPECT_TRUE(pixelIs(p, 150, 400, kGreen)) << "the picture, off the card";

    // Without a camera the scene is seen through its own projection again, and the print stands
    // in for the camera's view around the content.
    engine().service<Tracking>().attachCamera(nullptr);
    frame();
    const Picture q = shot();
    const std::optional<Vec2> beside = PointerInput::worldToScreen(engine(), {1.75f, 0.4f, 10.0f});
    const std::optional<Vec2> centre = PointerInput::worldToScreen(engine(), {1.0f, 0.4f, 10.0f});
    ASSERT_TRUE(beside && centre);
    EXPECT_TRUE(pixelIs(q, static_cast<int>(beside->x), static_cast<int>(beside->y), kYellow))
        << "the print, beside the content";
    EXPECT_TRUE(pixelIs(q, static_cast<int>(centre->x), static_cast<int>(centre->y), kRed));
    EXPECT_TRUE(pixelIs(q, 20, 20, kSky));
}

TEST_F(CameraBackgroundTest, APictureOrIntrinsicsThatCannotBeUsedAreNamedOnceAndTheSceneGoesOn) {
    struct Case {
        const char* what;
        std::function<void(CameraView&)> spoil;
        bool pictureShown;
        std::string error;
    };
    const Case cases[] = {
        {"too few bytes",
         [](CameraView& v) {
             auto image = std::make_shared<CameraImage>(*v.image);
             image->rgb.resize(100);
             v.image = image;
         },
         false, "is 320x240 pixels with 100 bytes, expected a size from 1 to"},
        {"no width",
         [](CameraView& v) {
             auto image = std::make_shared<CameraImage>();
             image->height = 10;
             v.image = image;
         },
         false, "is 0x10 pixels with 0 bytes"},
        {"no focal length", [](CameraView& v) { v.intrinsics.fx = 0.0f; }, true,
         "cannot place the scene on it: its intrinsics (fx 0.000000"},
        {"another shape", [](CameraView& v) { v.intrinsics.width = 640; }, true,
         "its intrinsics are for a picture of 640x240 pixels, another shape than its 320x240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopTest::TearDown();
        scene();
        for (int i = 0; i < 3; ++i) {
            auto view = viewOf(quadrants());
            c.spoil(*view);
            feed_.view = view;
            frame();
        }
        EXPECT_EQ(background().showing(), c.pictureShown);
        EXPECT_TRUE(pixelIs(shot(), 60, 120, c.pictureShown ? kRed : kSky));
        const std::vector<std::string> errors = lines("Renderer.cameraBackground");
        ASSERT_EQ(errors.size(), 1u)
            << "three views, one line: " << ::testing::PrintToString(errors);
        EXPECT_THAT(errors[0],
                    HasSubstr("Renderer.cameraBackground: the picture from the test's camera "));
        EXPECT_THAT(errors[0], HasSubstr(c.error));
    }
}

} // namespace
} // namespace aula::test
