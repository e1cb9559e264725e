// The tracking service with a camera feed attached (a stand-in feed whose views the test sets):
// statuses delivered once per change, beside scripted reports; targets moved to where the camera
// sees their card; what the camera told a scene's targets dropped at a scene change; the feed told
// whether anything is wanted, stepped with the scaled clock, and its lines logged.
#include "platform/services/camera.h"
#include "platform/services/camera_feed.h"
#include "platform/services/tracking.h"
#include "support/probe.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FakeFeed : public CameraFeed {
public:
    std::shared_ptr<const CameraView> latest() override { return view; }
    void setWanted(bool w) override { wanted.push_back(w); }
    void step(double now) override { steps.push_back(now); }
    // A real camera as far as the tracking service can tell: no learner's controls.
    CameraControls* controls() override { return nullptr; }
    std::vector<FeedMessage> takeMessages() override {
        std::vector<FeedMessage> out;
        out.swap(messages);
        return out;
    }

    // A new view (a new frame) in which the card "ficha01" has `status`, and a pose when given.
    void see(TrackingStatus status, const TargetSighting* pose = nullptr) {
        auto v = std::make_shared<CameraView>();
        v->frame = frame++;
        v->intrinsics = {500.0f, 500.0f, 320.0f, 240.0f, 640, 480};
        TargetSighting s = pose ? *pose : TargetSighting{};
        s.targetName = "ficha01";
        s.status = status;
        if (!pose)
            s.printedWidth = 0.12f;
        v->sightings.push_back(s);
        TargetSighting other;
        other.targetName = "ficha02";
        other.printedWidth = 0.12f;
        v->sightings.push_back(other);
        view = v;
    }

    std::shared_ptr<const CameraView> view;
    std::vector<bool> wanted;
    std::vector<double> steps;
    std::vector<FeedMessage> messages;
    std::uint64_t frame = 0;
};

class CameraStatusJournal : public Component, public TrackingStatusListener {
public:
    static constexpr std::string_view kTypeName = "CameraStatusJournal";
    static void describe(TypeBuilder<CameraStatusJournal>& t) {
        t.field("target", &CameraStatusJournal::target);
    }
    void start() override {
        if (ImageTarget* t = target.get())
            t->registerListener(*this);
    }
    void onTrackingStatusChanged(TrackingStatus previous, TrackingStatus current) override {
        journal().push_back(std::to_string(static_cast<int>(previous)) + " " +
                            std::to_string(static_cast<int>(current)));
    }
    Ref<ImageTarget> target;
};

void registerTypes(TypeRegistry& types) {
    registerTestTypes(types);
    types.add<CameraStatusJournal>();
}

// "Escaneo": a main camera turned and moved away from the origin, a target "Objetivo" (8 units
// wide, card "ficha01") under a turned, moved parent, and a listener. "Otra" has a target on the
// same card; "Vacia" has none.
class TrackingCameraTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Escaneo", "Otra", "Vacia"});
        const std::string target = R"({"id": "objetivo", "name": "Objetivo", "position": [1, 0, 2],
             "components": [{"type": "ImageTarget", "fields": {"targetName": "ficha01",
                                                                "width": 8}}]})";
        assets_.write("scenes/Escaneo.json", R"({"objects": [
            {"id": "camara", "name": "Camara", "position": [2, 1, -10], "rotation": [10, 20, 5],
             "components": [{"type": "Camera"}]},
            {"id": "base", "name": "Base", "position": [0, 3, 0], "rotation": [0, 30, 0],
             "children": [)" + target + R"(]},
            {"id": "oyente", "name": "Oyente", "components": [
                {"type": "CameraStatusJournal", "fields": {"target": "objetivo"}}]}
        ]})");
        assets_.write("scenes/Otra.json", R"({"objects": [)" + target + R"(,
            {"id": "oyente", "name": "Oyente", "components": [
                {"type": "CameraStatusJournal", "fields": {"target": "objetivo"}}]}]})");
        assets_.write("scenes/Vacia.json", R"({"objects": []})");
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        runtime_ = std::make_unique<Runtime>(o, &registerTypes);
        runtime_->engine->transcript().setRecording(true);
        ASSERT_TRUE(runtime_->loadBuild().ok());
        engine().service<Tracking>().attachCamera(&feed_);
        open("Escaneo");
    }
    void TearDown() override { engine().service<Tracking>().attachCamera(nullptr); }
    ImageTarget& target() {
        return *engine().activeScene().find("Objetivo")->getComponent<ImageTarget>();
    }
    std::vector<std::string> heard() {
        std::vector<std::string> out;
        for (const std::string& j : journal())
            if (j.find("awake") == std::string::npos && j.find("start") == std::string::npos)
                out.push_back(j);
        return out;
    }

    FakeFeed feed_;
};

TEST_F(TrackingCameraTest, EachChangeOfTheCamerasStatusIsDeliveredOnce) {
    feed_.see(TrackingStatus::Detected);
    tick();
    feed_.see(TrackingStatus::Tracked);
    tick();
    tick(); // the same view again
    feed_.see(TrackingStatus::Tracked);
    tick(); // a new view with the same status
    feed_.see(TrackingStatus::Limited);
    tick();
    feed_.see(TrackingStatus::NoPose);
    tick();
    // The listener registered at the first start, after the first input step: it heard (0, 2) at
    // once.
    EXPECT_THAT(heard(), ElementsAre("0 2", "2 3", "3 1", "1 0"));
    EXPECT_THAT(lines("track Objetivo"), ElementsAre("track Objetivo 0 2", "track Objetivo 2 3",
                                                     "track Objetivo 3 1", "track Objetivo 1 0"));
    EXPECT_THAT(lines("camera status"),
                ElementsAre("camera status ficha01 2", "camera status ficha01 3",
                            "camera status ficha01 1", "camera status ficha01 0"));
}

TEST_F(TrackingCameraTest, ScriptedReportsAndTheCameraWorkSideBySide) {
    feed_.see(TrackingStatus::Tracked);
    tick();
    // A scripted report wins until the camera sees something new.
    engine().service<Tracking>().report(target(), TrackingStatus::NoPose);
    tick();
    EXPECT_EQ(target().status(), TrackingStatus::NoPose);
    feed_.see(TrackingStatus::Tracked);
    tick();
    EXPECT_EQ(target().status(), TrackingStatus::NoPose);
    feed_.see(TrackingStatus::Limited);
    tick();
    EXPECT_EQ(target().status(), TrackingStatus::Limited);
    EXPECT_THAT(lines("track Objetivo"),
                ElementsAre("track Objetivo 0 3", "track Objetivo 3 0", "track Objetivo 0 1"));
}

// The card's pose seen from the camera puts the target where that camera sees the card: a point of
// the card, carried into the world by the target's transform and projected through the main
// camera, lands on the pixel the camera's intrinsics project it to.
TEST_F(TrackingCameraTest, ATargetWithAPoseIsMovedWhereTheMainCameraSeesTheCard) {
    TargetSighting pose;
    pose.hasPose = true;
    pose.printedWidth = 0.12f;
    pose.position = Vec3(0.03f, -0.02f, 0.35f);
    pose.rotation = glm::angleAxis(glm::radians(25.0f), glm::normalize(Vec3(1.0f, 0.4f, 0.2f)));
    feed_.see(TrackingStatus::Tracked, &pose);
    tick();

    const float unitsPerMetre = 8.0f / 0.12f;
    const Transform& t = target().sceneObject().transform();
    const Camera& camera = *Camera::main(engine().activeScene());
    const Quat eyeRotation = camera.transform().rotation();
    const Vec3 eye = camera.transform().position();
    const CameraIntrinsics& k = feed_.view->intrinsics;
    for (const Vec3 onCard : {Vec3(0.0f), Vec3(4.0f, 2.5f, 0.0f), Vec3(-4.0f, -1.0f, 0.0f)}) {
        const Vec3 world = t.position() + t.rotation() * onCard;
        const Vec3 seen = glm::inverse(eyeRotation) * (world - eye);
        // The same point in metres on the card, through the pose, in the camera's axes.
        const Vec3 expected = pose.rotation * (onCard / unitsPerMetre) + pose.position;
        EXPECT_NEAR(seen.x / unitsPerMetre, expected.x, 1e-4);
        EXPECT_NEAR(seen.y / unitsPerMetre, expected.y, 1e-4);
        EXPECT_NEAR(seen.z / unitsPerMetre, expected.z, 1e-4);
        // Projected, y up in the engine and down in pictures.
        const float u = k.cx + k.fx * seen.x / seen.z;
        const float v = k.cy - k.fy * seen.y / seen.z;
        EXPECT_NEAR(u, k.cx + k.fx * expected.x / expected.z, 1e-2);
        EXPECT_NEAR(v, k.cy - k.fy * expected.y / expected.z, 1e-2);
    }
    // The content keeps its scale; a view without a pose leaves the target where it is.
    EXPECT_EQ(t.localScale, Vec3(1.0f));
    const Vec3 placed = t.position();
    feed_.see(TrackingStatus::Limited);
    tick();
    EXPECT_LT(glm::length(t.position() - placed), 1e-5f);
}

TEST_F(TrackingCameraTest, ANewScenesTargetHearsTheCurrentStatusAtOnce) {
    feed_.see(TrackingStatus::Tracked);
    tick();
    journal().clear();
    engine().scenes().loadScene("Otra");
    tick(); // the switch, then the same view: the new target is told what the camera sees
    EXPECT_EQ(target().status(), TrackingStatus::Tracked);
    EXPECT_THAT(lines("track Objetivo"), ElementsAre("track Objetivo 0 3", "track Objetivo 0 3"));
    EXPECT_THAT(lines("camera status ficha01"), ElementsAre("camera status ficha01 3"));
}

TEST_F(TrackingCameraTest, TheFeedIsWantedOnlyWithATargetSteppedByTheScaledClockAndHeard) {
    engine().setTimeScale(0.5f);
    feed_.messages.push_back({LogLevel::Error, "CameraPipeline.open: /dev/video0: no such device"});
    feed_.see(TrackingStatus::Detected);
    tick(0.1);
    EXPECT_EQ(engine().service<Tracking>().view(), feed_.view);
    engine().scenes().loadScene("Vacia");
    feed_.see(TrackingStatus::Tracked);
    tick(0.1);
    EXPECT_EQ(engine().service<Tracking>().view(), nullptr);
    EXPECT_THAT(feed_.wanted, ElementsAre(true, false));
    ASSERT_EQ(feed_.steps.size(), 2u);
    EXPECT_NEAR(feed_.steps[0], 0.05, 1e-9);
    EXPECT_NEAR(feed_.steps[1], 0.1, 1e-9);
    EXPECT_THAT(lines("CameraPipeline"),
                ElementsAre("log error CameraPipeline.open: /dev/video0: no such device"));
}

TEST_F(TrackingCameraTest, ATargetNameTheCameraDoesNotKnowIsOneErrorLinePerScene) {
    auto v = std::make_shared<CameraView>();
    TargetSighting s;
    s.targetName = "otra_ficha";
    s.status = TrackingStatus::Tracked;
    v->sightings.push_back(s);
    feed_.view = v;
    tick();
    tick();
    EXPECT_THAT(lines("Tracking.input"),
                ElementsAre("log error Tracking.input: the camera's tracker has no target named "
                            "\"ficha01\" (the ImageTarget on \"Objetivo\"); it stays unseen"));
    EXPECT_EQ(target().status(), TrackingStatus::NoPose);
}

TEST_F(TrackingCameraTest, WithoutACameraTheServiceTakesNoView) {
    engine().service<Tracking>().attachCamera(nullptr);
    feed_.see(TrackingStatus::Tracked);
    tick();
    EXPECT_EQ(engine().service<Tracking>().view(), nullptr);
    EXPECT_THAT(feed_.steps, IsEmpty());
    EXPECT_EQ(target().status(), TrackingStatus::NoPose);
}

} // namespace
} // namespace aula::test
