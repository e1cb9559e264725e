// The whole way from the virtual camera to the window: the heartbeat scene with the real tracker
// over the build's cards, stepped by the engine's clock, the worksheet held up tilted. After a
// second the frame shows the camera's picture, and the red heart drawn over the card's image.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/gl/camera_background.h"
#include "backends/desktop/gl/camera_controls_strip.h"
#include "backends/vision/camera_pipeline.h"
#include "backends/vision/camera_sources.h"
#include "backends/vision/target_file.h"
#include "platform/scene/scene.h"
#include "platform/services/camera_feed.h"
#include "platform/services/pointer.h"
#include "platform/services/tracking.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace aula::test {
namespace {

TEST(CameraHeartbeat, TheHeartIsDrawnOverTheTiltedWorksheetInTheCamerasPicture) {
    useHeadlessDevices();
    const vision::TargetDatabase database = vision::loadTargetDatabase(AULA_TARGETS_DIR);
    ASSERT_FALSE(database.targets.empty()) << "no card compiled into " << AULA_TARGETS_DIR;

    RuntimeOptions o;
    o.assetRoot = std::filesystem::path(AULA_SOURCE_DIR) / "assets";
    o.echoLog = false;
    Runtime runtime(o);
    ASSERT_TRUE(runtime.loadBuild().ok());
    Engine& engine = *runtime.engine;
    DesktopOptions options;
    options.visibility = WindowVisibility::Hidden;
    options.role = HostRole::Scenario;
    options.sound = false;
    options.ctrlCQuits = false;
    DesktopHost host(engine, options);

    auto source = std::make_unique<vision::VirtualCameraSource>(database.targets);
    vision::VirtualCameraSource& camera = *source;
    vision::CardPose pose;
    pose.position = {0.01, 0.0, 0.30};
    pose.tiltDegrees = 25.0;
    pose.turnDegrees = -10.0;
    ASSERT_TRUE(camera.show("actividad05", pose));
    vision::PipelineSettings settings;
    settings.mode = vision::PipelineMode::Stepped;
    vision::CameraPipeline pipeline(std::move(source), database.targets,
                                    vision::imageTrackerFactory(database.targets), settings,
                                    database.problems);
    engine.service<Tracking>().attachCamera(&pipeline);

    engine.scenes().loadScene("Actividad05b");
    ASSERT_TRUE(engine.switchSceneNow());
    for (int i = 0; i < 30; ++i) {
        engine.tick(1.0 / 30.0);
        host.drawAndPresent();
    }
    ASSERT_TRUE(succeeded(host.screenshot("/tmp/aula_camera_heartbeat.png")));
    const ImageTarget* target = engine.activeScene().find("Objetivo")->getComponent<ImageTarget>();
    ASSERT_TRUE(target->found()) << "status " << static_cast<int>(target->status());

    // Where the card really is in the picture drawn, and where the picture is on the frame.
    const std::shared_ptr<const CameraView>& view = engine.service<Tracking>().view();
    ASSERT_TRUE(view && view->image);
    const vision::VirtualFrame truth = camera.lastFrame();
    ASSERT_EQ(view->frame, truth.index) << "the picture drawn is the frame last rendered";
    ASSERT_TRUE(truth.cards.count("actividad05"));
    const CameraImage& picture = *view->image;
    const Rect placed = aspectFill(picture.width, picture.height, 800, 480);
    const float s = placed.width / static_cast<float>(picture.width);
    std::vector<cv::Point2f> card;
    for (const cv::Point2f& c : truth.cards.at("actividad05"))
        card.push_back({placed.x + s * (c.x + 0.5f), placed.y + s * (c.y + 0.5f)});

    const Picture frame = host.renderer().readFrame();
    auto cameraPixel = [&](int x, int y) {
        const int u = std::clamp(static_cast<int>((static_cast<float>(x) + 0.5f - placed.x) / s), 0,
                                 picture.width - 1);
        const int v = std::clamp(static_cast<int>((static_cast<float>(y) + 0.5f - placed.y) / s), 0,
                                 picture.height - 1);
        const std::size_t i = (static_cast<std::size_t>(v) * picture.width + u) * 3;
        return std::array<int, 3>{picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
    };
    // The virtual camera's strip sits in the top-left corner, clear of the scene's label and
    // buttons along the bottom and of the home button top-right. Off it, every pixel either is
    // the camera's, or is drawn over it.
    const Rect strip = host.renderer().cameraControls().drawn().strip;
    EXPECT_EQ(strip.x, 0.0f);
    EXPECT_EQ(strip.y, 0.0f);
    EXPECT_GT(strip.width, 0.0f) << "the virtual camera's strip is shown";
    EXPECT_LE(strip.width, 0.6f * 800.0f);
    EXPECT_LE(strip.height, 0.125f * 480.0f);
    int heart = 0, inCard = 0, outsideMatching = 0, outside = 0;
    cv::Point2f heartCentre{0.0f, 0.0f};
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 800; x += 2) {
            if (strip.contains({static_cast<float>(x), static_cast<float>(y)}))
                continue;
            const Picture::Pixel f = frame.at(x, y);
            const std::array<int, 3> c = cameraPixel(x, y);
            const int difference =
                std::abs(f.r - c[0]) + std::abs(f.g - c[1]) + std::abs(f.b - c[2]);
            const bool onCard =
                cv::pointPolygonTest(card, {static_cast<float>(x), static_cast<float>(y)}, false) >
                0;
            if (onCard) {
                ++inCard;
                // The heart's red over the worksheet, which is itself pink and red in places.
                if (difference > 90 && f.r > 2 * f.g && f.r > 2 * f.b) {
                    ++heart;
                    heartCentre += cv::Point2f(static_cast<float>(x), static_cast<float>(y));
                }
            } else if (x < 60 || x > 740) {
                // Beside the card, the desk as the camera saw it (the scene's buttons aside).
                ++outside;
                if (difference < 24)
                    ++outsideMatching;
            }
        }
    ASSERT_GT(inCard, 2000) << "the card covers a good part of the frame";
    EXPECT_GT(heart, inCard / 20) << "the heart covers part of the card";
    EXPECT_GT(outsideMatching, outside * 3 / 4) << "beside the card, the camera's picture";
    ASSERT_GT(heart, 0);
    heartCentre *= 1.0f / static_cast<float>(heart);
    EXPECT_GT(cv::pointPolygonTest(card, heartCentre, false), 0)
        << "the heart lies on the card, centred at " << heartCentre;

    // A press where the heart is drawn finds its collider: the pointer projects as the frame was
    // drawn.
    SceneObject& heartObject = *engine.activeScene().find("corAnimadExt");
    const Vec2 at{heartCentre.x, heartCentre.y};
    engine.ui().queue({PointerPhase::Down, at});
    engine.tick(1.0 / 30.0);
    EXPECT_EQ(engine.service<PointerInput>().pressed(), &heartObject)
        << "pressed at " << heartCentre;
    engine.ui().queue({PointerPhase::Up, at});
    engine.tick(1.0 / 30.0);
    engine.service<Tracking>().attachCamera(nullptr);
}

} // namespace
} // namespace aula::test
