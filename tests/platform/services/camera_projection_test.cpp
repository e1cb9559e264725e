// The camera picture's placement on the screen and the projection that matches it: aspect-fill
// over screens of every shape, intrinsics scaled to the picture or refused with a reason, points
// landing on the pixel the intrinsics name after the crop; and the pointer, which presses what is
// drawn over the picture while one shows and keeps the camera's own projection otherwise.
#include "platform/services/camera.h"
#include "platform/services/camera_feed.h"
#include "platform/services/camera_projection.h"
#include "platform/services/pointer.h"
#include "platform/services/tracking.h"
#include "platform/ui/ui.h"
#include "support/camera_feed_fakes.h"
#include "support/probe.h"

#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(AspectFill, ThePictureCoversTheScreenCentredWithItsProportionsKept) {
    struct Case {
        const char* what;
        int pictureWidth, pictureHeight, width, height;
        Rect want;
    };
    const Case cases[] = {
        {"wider than the screen: cut left and right", 640, 240, 800, 480, {-240, 0, 1280, 480}},
        {"taller than the screen: cut top and bottom", 320, 480, 800, 480, {0, -360, 800, 1200}},
        {"the screen's shape: nothing cut", 320, 192, 800, 480, {0, 0, 800, 480}},
        {"the screen's size", 800, 480, 800, 480, {0, 0, 800, 480}},
        {"a landscape picture on a portrait screen",
         640,
         480,
         480,
         800,
         {-293.3333f, 0, 1066.6666f, 800}},
        {"larger than the screen, shrunk", 1600, 1200, 800, 480, {0, -60, 800, 600}},
        {"no picture", 0, 480, 800, 480, {}},
        {"no screen", 640, 480, 800, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect r = aspectFill(c.pictureWidth, c.pictureHeight, c.width, c.height);
        EXPECT_NEAR(r.x, c.want.x, 1e-3f);
        EXPECT_NEAR(r.y, c.want.y, 1e-3f);
        EXPECT_NEAR(r.width, c.want.width, 1e-3f);
        EXPECT_NEAR(r.height, c.want.height, 1e-3f);
        if (c.want.width > 0.0f) {
            // It covers the screen: no edge of the picture inside it.
            EXPECT_LE(r.x, 0.0f);
            EXPECT_LE(r.y, 0.0f);
            EXPECT_GE(r.x + r.width, static_cast<float>(c.width) - 1e-3f);
            EXPECT_GE(r.y + r.height, static_cast<float>(c.height) - 1e-3f);
        }
    }
}

TEST(IntrinsicsForPicture, IntrinsicsOfAnotherResolutionAreScaledKeepingThePicturesEdges) {
    CameraView view;
    view.image = cameraImage(320, 240, [](int, int) { return Color{0, 0, 0, 1}; });
    struct Case {
        const char* what;
        CameraIntrinsics given, want;
    };
    const Case cases[] = {
        {"for the picture's size", {400, 410, 150, 100, 320, 240}, {400, 410, 150, 100, 320, 240}},
        {"size not given", {400, 410, 150, 100, 0, 0}, {400, 410, 150, 100, 320, 240}},
        // Pixel centres half a pixel in from the edges: 639.5 at the right edge becomes 319.5.
        {"for twice the size",
         {800, 800, 319.5f, 239.5f, 640, 480},
         {400, 400, 159.5f, 119.5f, 320, 240}},
        {"for half the size",
         {200, 200, 79.5f, 59.5f, 160, 120},
         {400, 400, 159.5f, 119.5f, 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.intrinsics = c.given;
        Result<CameraIntrinsics> k = intrinsicsForPicture(view);
        ASSERT_TRUE(k) << k.message();
        EXPECT_FLOAT_EQ(k->fx, c.want.fx);
        EXPECT_FLOAT_EQ(k->fy, c.want.fy);
        EXPECT_FLOAT_EQ(k->cx, c.want.cx);
        EXPECT_FLOAT_EQ(k->cy, c.want.cy);
        EXPECT_EQ(k->width, 320);
        EXPECT_EQ(k->height, 240);
    }
}

TEST(IntrinsicsForPicture, IntrinsicsThatCannotPlaceTheSceneAreRefusedSayingWhy) {
    const std::shared_ptr<const CameraImage> picture = cameraImage(320, 240, [](int, int) {
        return Color{0, 0, 0, 1};
    });
    auto broken = std::make_shared<CameraImage>(*picture);
    broken->rgb.resize(100);
    struct Case {
        const char* what;
        std::shared_ptr<const CameraImage> image;
        CameraIntrinsics given;
        const char* why;
    };
    const Case cases[] = {
        {"no picture", nullptr, {400, 400, 160, 120, 320, 240}, "the view has no picture"},
        {"a picture short of bytes",
         broken,
         {400, 400, 160, 120, 320, 240},
         "the picture is 320x240 pixels with 100 bytes"},
        {"no focal length", picture, {0, 400, 160, 120, 320, 240}, "its intrinsics (fx 0.000000"},
        {"a negative focal length", picture, {400, -1, 160, 120, 320, 240}, "fy -1.000000"},
        {"a principal point that is not finite",
         picture,
         {400, 400, std::numeric_limits<float>::quiet_NaN(), 120, 320, 240},
         "not focal lengths above 0 and a finite principal point"},
        {"a size without pixels",
         picture,
         {400, 400, 160, 120, -320, 240},
         "its intrinsics are for a picture of -320x240 pixels"},
        {"a size of another shape",
         picture,
         {400, 400, 160, 120, 640, 240},
         "another shape than its 320x240 picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraView view;
        view.image = c.image;
        view.intrinsics = c.given;
        const Result<CameraIntrinsics> k = intrinsicsForPicture(view);
        EXPECT_FALSE(k);
        EXPECT_THAT(k.message(), HasSubstr(c.why));
    }
}

// The pixel of the picture that a point in the camera's axes (y up) falls on, by the pinhole
// model: OpenCV's convention, pixel centres at whole numbers and v down.
Vec2 pictureUv(const CameraIntrinsics& k, Vec3 p) {
    return {k.cx + k.fx * p.x / p.z, k.cy - k.fy * p.y / p.z};
}

TEST(PictureProjection, APointLandsOnTheScreenWhereItsPixelOfThePictureIsDrawn) {
    struct Case {
        const char* what;
        CameraIntrinsics k;
        int width, height;
    };
    const Case cases[] = {
        {"a picture wider than the screen", {500, 500, 320, 240, 640, 240}, 800, 480},
        {"a picture taller than the screen", {420, 440, 150.5f, 250, 320, 480}, 800, 480},
        {"the screen's shape", {300, 300, 159.5f, 95.5f, 320, 192}, 800, 480},
        {"a portrait screen", {600, 610, 330, 230, 640, 480}, 480, 800},
    };
    const Vec3 points[] = {
        {0.0f, 0.0f, 1.0f}, {0.1f, 0.05f, 0.5f}, {-0.3f, 0.2f, 2.0f}, {4.0f, -3.0f, 40.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const glm::mat4 projection = pictureProjection(c.k, c.width, c.height);
        const Rect placed = aspectFill(c.k.width, c.k.height, c.width, c.height);
        const float s = placed.width / static_cast<float>(c.k.width);
        for (const Vec3& p : points) {
            SCOPED_TRACE(::testing::Message() << "the point " << p.x << ", " << p.y << ", " << p.z);
            const Vec2 uv = pictureUv(c.k, p);
            // Pixel (u, v)'s centre is half a pixel in from its corner, scaled by the crop.
            const Vec2 want{placed.x + s * (uv.x + 0.5f), placed.y + s * (uv.y + 0.5f)};
            const std::optional<Vec2> got = projectToScreen(projection, p, c.width, c.height);
            ASSERT_TRUE(got);
            EXPECT_NEAR(got->x, want.x, 2e-3f);
            EXPECT_NEAR(got->y, want.y, 2e-3f);
            // The ray through that screen point runs through the point.
            const Vec3 d = directionThrough(projection, *got, c.width, c.height);
            EXPECT_NEAR(glm::length(d), 1.0f, 1e-5f);
            EXPECT_LT(glm::length(glm::cross(d, glm::normalize(p))), 1e-4f);
            EXPECT_GT(d.z, 0.0f) << "ahead of the camera";
        }
        // The picture's first pixel centre is half a pixel (of the picture, scaled) in from its
        // drawn corner.
        const std::optional<Vec2> corner = projectToScreen(
            projection, Vec3(-c.k.cx / c.k.fx, c.k.cy / c.k.fy, 1.0f), c.width, c.height);
        ASSERT_TRUE(corner);
        EXPECT_NEAR(corner->x, placed.x + 0.5f * s, 2e-3f);
        EXPECT_NEAR(corner->y, placed.y + 0.5f * s, 2e-3f);
        EXPECT_FALSE(projectToScreen(projection, {0.1f, 0.1f, -1.0f}, c.width, c.height))
            << "behind the camera";
        EXPECT_FALSE(projectToScreen(projection, {0.1f, 0.1f, 0.0f}, c.width, c.height))
            << "in the camera's own plane";
    }
}

TEST(PictureProjection, DepthRunsFromTheNearPlaneToTheFarOne) {
    const glm::mat4 projection =
        pictureProjection({500, 500, 320, 240, 640, 480}, 800, 480, kNearPlane, kFarPlane);
    auto depth = [&](float z) {
        const glm::vec4 clip = projection * glm::vec4(0.0f, 0.0f, z, 1.0f);
        return clip.z / clip.w;
    };
    EXPECT_NEAR(depth(kNearPlane), -1.0f, 1e-5f);
    EXPECT_NEAR(depth(kFarPlane), 1.0f, 1e-4f);
    EXPECT_LT(depth(1.0f), depth(2.0f)) << "nearer is smaller";
}

// Notes presses.
class Pulsable : public Component {
public:
    static constexpr std::string_view kTypeName = "Pulsable";
    static void describe(TypeBuilder<Pulsable>&) {}
    void onPress() override { journal().push_back("press " + sceneObject().name()); }
};

// A main camera at the origin looking along +z with its 60 degree field of view, on 800 x 480, and
// a printed image "ficha" (2 units wide for a card 0.1 m wide: 20 units a metre) with "Boton", a
// unit cube on it that takes presses. The camera sees the card 0.1 m right, 0.05 m down and 0.5 m
// ahead, so the target goes to (2, -1, 10); its 320 x 240 picture (fx = fy = 400, centred) is
// aspect-filled over the screen 2.5 times its size from y -60, which puts the card's centre at
// the picture's pixel (239.5, 159.5), the screen's (600, 340). The camera's own field of view
// would show that point at about (483, 282).
class PointerOverCameraPictureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Ficha"});
        assets_.write("scenes/Ficha.json", R"({"objects": [
            {"id": "camara", "name": "Main Camera", "components": [{"type": "Camera"}]},
            {"id": "objetivo", "name": "Objetivo", "components": [
                {"type": "ImageTarget", "fields": {"targetName": "ficha", "width": 2}}],
             "children": [{"id": "boton", "name": "Boton",
                           "components": [{"type": "BoxCollider"}]}]}]})");
        start();
        open("Ficha");
        static TypeRegistry types;
        static const TypeInfo& pulsable = types.add<Pulsable>();
        engine().activeScene().addComponent(*engine().activeScene().find("Boton"), pulsable);
        engine().service<Tracking>().attachCamera(&feed_);
        feed_.view = view();
        tick();
        ASSERT_TRUE(target().found());
        journal().clear();
    }
    void TearDown() override { engine().service<Tracking>().attachCamera(nullptr); }

    static std::shared_ptr<CameraView> view(CameraIntrinsics k = {400, 400, 159.5f, 119.5f, 320,
                                                                  240}) {
        auto v = std::make_shared<CameraView>();
        v->image = cameraImage(320, 240, [](int, int) { return Color{0, 1, 0, 1}; });
        v->intrinsics = k;
        TargetSighting card;
        card.targetName = "ficha";
        card.status = TrackingStatus::Tracked;
        card.hasPose = true;
        card.position = {0.1f, -0.05f, 0.5f};
        card.printedWidth = 0.1f;
        v->sightings.push_back(card);
        return v;
    }
    ImageTarget& target() {
        return *engine().activeScene().find("Objetivo")->getComponent<ImageTarget>();
    }
    // A press and release at `at`, and what was pressed.
    std::vector<std::string> press(Vec2 at) {
        journal().clear();
        engine().ui().queue({PointerPhase::Down, at});
        engine().ui().queue({PointerPhase::Up, at});
        tick();
        return journal();
    }

    FakeFeed feed_;
    static constexpr Vec2 kCardCentre{600.0f, 340.0f};
};

TEST_F(PointerOverCameraPictureTest, APressWhereTheColliderIsDrawnOverThePictureHitsIt) {
    const Vec3 centre = engine().activeScene().find("Boton")->transform().position();
    ASSERT_NEAR(glm::distance(centre, Vec3(2.0f, -1.0f, 10.0f)), 0.0f, 1e-4f);
    const std::optional<Vec2> shown = PointerInput::worldToScreen(engine(), centre);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->x, kCardCentre.x, 0.01f);
    EXPECT_NEAR(shown->y, kCardCentre.y, 0.01f);

    EXPECT_THAT(press(kCardCentre), ElementsAre("press Boton"));
    // The cube's near face, half a unit nearer, is half a unit either side of its centre: about
    // 53 pixels on the screen at 2.5 screen pixels a picture pixel.
    struct Case {
        const char* what;
        Vec2 at;
        bool hits;
    };
    const Case cases[] = {
        {"inside, left of the centre", kCardCentre + Vec2(-40.0f, 0.0f), true},
        {"inside, below the centre", kCardCentre + Vec2(0.0f, 40.0f), true},
        {"beside it, on the right", kCardCentre + Vec2(70.0f, 0.0f), false},
        {"above it", kCardCentre + Vec2(0.0f, -70.0f), false},
        {"where the camera's field of view would show it", {483.0f, 282.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.hits)
            EXPECT_THAT(press(c.at), ElementsAre("press Boton"));
        else
            EXPECT_THAT(press(c.at), IsEmpty());
    }
    // The ray through the card's centre meets the collider's centre.
    const std::optional<Ray> ray = PointerInput::screenRay(engine(), kCardCentre);
    ASSERT_TRUE(ray);
    const Vec3 to = centre - ray->origin;
    EXPECT_LT(glm::length(to - ray->direction * glm::dot(to, ray->direction)), 1e-3f);
}

TEST_F(PointerOverCameraPictureTest, ScreenPointsAndRaysAgreeWhileThePictureShows) {
    // A turned, moved camera and intrinsics off the picture's centre, on a portrait screen.
    Camera& camera = *Camera::main(engine().activeScene());
    camera.transform().localPosition = {1.0f, -2.0f, 0.5f};
    camera.transform().localRotation =
        glm::angleAxis(glm::radians(20.0f), glm::normalize(Vec3(0.3f, 1.0f, 0.1f)));
    camera.orthographic = true; // the picture's projection is a perspective one all the same
    engine().screen() = {480, 800};
    feed_.view = view({380, 390, 150, 130, 320, 240});
    tick();
    for (const Vec3 world : {Vec3(0, 0, 10), Vec3(2, 1, 6), Vec3(-3, -2, 25)}) {
        SCOPED_TRACE(::testing::Message() << world.x << ", " << world.y << ", " << world.z);
        const std::optional<Vec2> p = PointerInput::worldToScreen(engine(), world);
        ASSERT_TRUE(p);
        const std::optional<Ray> ray = PointerInput::screenRay(engine(), *p);
        ASSERT_TRUE(ray);
        EXPECT_EQ(ray->origin, camera.transform().position()) << "rays leave the camera's centre";
        const Vec3 to = world - ray->origin;
        EXPECT_LT(glm::length(to - ray->direction * glm::dot(to, ray->direction)), 1e-3f);
    }
    EXPECT_FALSE(PointerInput::worldToScreen(
        engine(), camera.transform().position() - camera.transform().rotation() * Vec3(0, 0, 1)))
        << "behind the camera";
}

// Without a usable picture the camera's own projection holds: the collider is pressed where the
// field of view shows it, not where the picture would.
TEST_F(PointerOverCameraPictureTest, WithoutAUsablePictureTheCamerasOwnProjectionHolds) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"no camera", [this] { engine().service<Tracking>().attachCamera(nullptr); }},
        {"a view without a picture",
         [this] {
             auto v = view();
             v->image.reset();
             feed_.view = v;
         }},
        {"intrinsics that cannot be used",
         [this] {
             feed_.view = view({0, 400, 160, 120, 320, 240});
         }},
        {"a picture short of bytes",
         [this] {
             auto v = view();
             auto image = std::make_shared<CameraImage>(*v->image);
             image->rgb.pop_back();
             v->image = image;
             feed_.view = v;
         }},
    };
    const Camera& camera = *Camera::main(engine().activeScene());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        tick();
        ASSERT_TRUE(target().found()) << "the target stays where the camera last saw it";
        const Vec3 centre = engine().activeScene().find("Boton")->transform().position();
        // The field of view's projection, worked out here: 60 degrees high on 800 x 480.
        const float half = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
        const Vec2 own{(centre.x / (centre.z * half * 800.0f / 480.0f) + 1.0f) * 400.0f,
                       (1.0f - centre.y / (centre.z * half)) * 240.0f};
        const std::optional<Vec2> shown = PointerInput::worldToScreen(engine(), centre);
        ASSERT_TRUE(shown);
        EXPECT_NEAR(shown->x, own.x, 0.01f);
        EXPECT_NEAR(shown->y, own.y, 0.01f);
        EXPECT_THAT(press(own), ElementsAre("press Boton"));
        EXPECT_THAT(press(kCardCentre), IsEmpty()) << "where the picture would show it";
        // Back as it was for the next case.
        engine().service<Tracking>().attachCamera(&feed_);
        feed_.view = view();
        tick();
        EXPECT_THAT(press(kCardCentre), ElementsAre("press Boton"));
    }
}

} // namespace
} // namespace aula::test
