#include "backends/vision/image_tracker.h"
#include "backends/vision/tracking_fixture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>
#include <ostream>
#include <stdexcept>

namespace aula::vision {
namespace {

using testing::activityCards;
using testing::Card;
using testing::cornerError;
using testing::deskCamera;
using testing::medianOf;
using testing::poseAt;

// The tracker's results must not depend on OpenCV's thread pool; the tests run on one thread as
// the benchmark does.
class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        cv::setNumThreads(1);
        ASSERT_FALSE(activityCards().empty()) << "no assets/pictures/fichas/actividad0*.png found";
    }
    static const Card& card() { return activityCards().front(); }
};

struct Condition {
    const char* name;
    double widthPixels;
    double rollDegrees;
    double tiltDegrees;
    CameraEffects effects;
    double minSuccess;     // share of trials detected within 3 frames
    double maxMedianError; // median corner error at first detection, pixels
};

CameraEffects with(void (*change)(CameraEffects&)) {
    CameraEffects e;
    change(e);
    return e;
}

// Thresholds: the measured rate and error with a margin (one trial in twelve, about twice the
// error).
const Condition kConditions[] = {
    {"width400", 400, 0, 0, {}, 0.9, 0.1},
    {"width240", 240, 0, 0, {}, 0.9, 0.1},
    {"width160", 160, 0, 0, {}, 0.9, 0.1},
    {"roll90", 260, 90, 0, {}, 0.9, 0.1},
    {"roll180", 260, 180, 0, {}, 0.9, 0.1},
    {"tilt45", 300, 0, 45, {}, 0.9, 0.1},
    {"tilt60", 300, 0, 60, {}, 0.75, 0.1},
    {"focusBlur", 260, 0, 0, with([](CameraEffects& e) { e.blurSigma = 2.0; }), 0.9, 0.4},
    {"motionBlur", 260, 0, 0, with([](CameraEffects& e) {
         e.motionBlurPixels = 9.0;
         e.motionBlurDegrees = 20.0;
     }),
     0.9, 1.0},
    {"noise", 260, 0, 0, with([](CameraEffects& e) { e.noiseSigma = 10.0; }), 0.9, 0.1},
    {"occlusion40", 260, 0, 0, with([](CameraEffects& e) { e.occlusion = 0.4; }), 0.9, 0.35},
    {"dim", 260, 0, 0, with([](CameraEffects& e) { e.lighting = 0.45; }), 0.9, 0.1},
    {"gradedLight", 260, 0, 0, with([](CameraEffects& e) { e.lightingGradient = 0.6; }), 0.9, 0.15},
};

void PrintTo(const Condition& c, std::ostream* out) {
    *out << c.name;
}

class Robustness : public TrackerTest, public ::testing::WithParamInterface<Condition> {};

// Each condition over a dozen poses around it: the card must be found within three frames, and
// its corners where the truth has them.
TEST_P(Robustness, FindsTheCardWithinThreeFrames) {
    const Condition& c = GetParam();
    constexpr int kTrials = 12;
    int found = 0;
    std::vector<double> errors;
    for (int trial = 0; trial < kTrials; ++trial) {
        VirtualCamera camera = deskCamera(static_cast<std::uint32_t>(1000 + trial));
        camera.effects() = c.effects;
        cv::RNG rng(static_cast<std::uint64_t>(trial + 1));
        const double free = 0.3 * (640.0 - c.widthPixels);
        CardPose pose = poseAt(camera.camera(), c.widthPixels, rng.uniform(-free, free),
                               rng.uniform(-0.5 * free, 0.5 * free));
        pose.rollDegrees = c.rollDegrees + rng.uniform(-8.0, 8.0);
        pose.tiltDegrees = c.tiltDegrees + rng.uniform(-5.0, 5.0);
        pose.turnDegrees = rng.uniform(-10.0, 10.0);
        camera.show(card().name, pose);
        ImageTracker tracker(camera.camera());
        tracker.addTarget(card().target);
        for (int frame = 0; frame < 3; ++frame) {
            const VirtualFrame rendered = camera.render();
            const Observation& o = tracker.process(rendered.image).front();
            if (o.hasPose && countsAsFound(o.status)) {
                ++found;
                errors.push_back(cornerError(o.corners, rendered.cards.at(card().name)));
                break;
            }
        }
    }
    const double success = static_cast<double>(found) / kTrials;
    const double error = medianOf(errors);
    std::printf("[ measured ] %-12s success %5.2f  median corner error %.3f px\n", c.name, success,
                error);
    EXPECT_GE(success, c.minSuccess);
    EXPECT_LE(error, c.maxMedianError);
}

INSTANTIATE_TEST_SUITE_P(Conditions, Robustness, ::testing::ValuesIn(kConditions),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer a frame costs about five times as much; a hundred frames per case still
// take every path of detection, and the full count runs in release builds.
constexpr int kFramesPerCase = 100;
// The long track likewise: 300 frames still leave a first and a last hundred to compare.
constexpr int kLongTrackFrames = 300;
#else
constexpr int kFramesPerCase = 1000;
constexpr int kLongTrackFrames = 1000;
#endif

// A random pose in view: 150 to 450 pixels wide, anywhere, tilted, turned and rolled.
CardPose randomPose(const CameraModel& camera, cv::RNG& rng) {
    const double width = rng.uniform(150.0, 450.0);
    CardPose pose = poseAt(camera, width, rng.uniform(-200.0, 200.0), rng.uniform(-150.0, 150.0));
    pose.tiltDegrees = rng.uniform(-50.0, 50.0);
    pose.turnDegrees = rng.uniform(-30.0, 30.0);
    pose.rollDegrees = rng.uniform(-180.0, 180.0);
    return pose;
}

class NoFalseDetection : public TrackerTest, public ::testing::WithParamInterface<int> {};

// Even cases: the desk with clutter and no card, a tracker holding every card. Odd cases: a
// tracker holding one card, frames showing the other cards and clutter. A new scene every ten
// frames, the hand's shake in between.
TEST_P(NoFalseDetection, AcceptsNothingButTheCard) {
    const int c = GetParam();
    VirtualCamera camera = deskCamera(static_cast<std::uint32_t>(5000 + c));
    ImageTracker tracker(camera.camera());
    const auto& cards = activityCards();
    std::vector<std::string> pool;
    for (std::size_t i = 0; i < testing::otherPictures().size(); ++i)
        pool.push_back("otro" + std::to_string(i));
    if (c % 2 == 0) {
        for (const auto& card : cards)
            tracker.addTarget(card.target);
    } else {
        const Card& held = cards[static_cast<std::size_t>(c / 2) % cards.size()];
        tracker.addTarget(held.target);
        for (const auto& card : cards)
            if (card.name != held.name)
                pool.push_back(card.name);
    }
    cv::RNG rng(static_cast<std::uint64_t>(c + 1));
    int accepted = 0;
    for (int frame = 0; frame < kFramesPerCase; ++frame) {
        if (frame % 10 == 0) {
            camera.hideAll();
            const int shown = rng.uniform(1, 4);
            for (int k = 0; k < shown; ++k)
                camera.show(
                    pool[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(pool.size())))],
                    randomPose(camera.camera(), rng));
        }
        for (const Observation& o : tracker.process(camera.render().image))
            if (o.hasPose || o.status != TrackingStatus::NoPose)
                ++accepted;
    }
    EXPECT_EQ(accepted, 0) << "frames with a target accepted, of " << kFramesPerCase;
}

INSTANTIATE_TEST_SUITE_P(Frames, NoFalseDetection, ::testing::Range(0, 10));

// Where the card's outline lies wholly inside the frame.
bool fullyInView(const std::array<cv::Point2f, 4>& corners) {
    for (const auto& p : corners)
        if (p.x < 0.0f || p.y < 0.0f || p.x > 639.0f || p.y > 479.0f)
            return false;
    return true;
}

// A card slides into view and is held with a shaking hand, then taken away.
TEST_F(TrackerTest, FindsHoldsAndLosesACard) {
    VirtualCamera camera = deskCamera(77);
    ImageTracker tracker(camera.camera());
    for (const auto& c : activityCards())
        tracker.addTarget(c.target);
    const std::size_t index = 0;
    CardPose held = poseAt(camera.camera(), 260);
    held.tiltDegrees = 15.0;
    CardPose away = held;
    away.position[0] -= 0.25;
    camera.show(card().name, away);
    camera.moveTo(card().name, held, 20);

    int fullFrame = -1, detectedFrame = -1, trackedFrame = -1;
    for (int frame = 0; frame < 40 && (trackedFrame < 0 || fullFrame < 0); ++frame) {
        const VirtualFrame f = camera.render();
        const auto truth = f.cards.find(card().name);
        if (fullFrame < 0 && truth != f.cards.end() && fullyInView(truth->second))
            fullFrame = frame;
        const Observation& o = tracker.process(f.image)[index];
        if (detectedFrame < 0 && o.status == TrackingStatus::Detected)
            detectedFrame = frame;
        else if (detectedFrame >= 0 && trackedFrame < 0 && o.status == TrackingStatus::Tracked)
            trackedFrame = frame;
    }
    ASSERT_GE(fullFrame, 0);
    ASSERT_GE(detectedFrame, 0) << "never detected";
    // One detection attempt per frame, the targets in turn: within a round of them once the card
    // is wholly in view (or sooner).
    EXPECT_LE(detectedFrame, fullFrame + static_cast<int>(tracker.targetCount()));
    EXPECT_EQ(trackedFrame, detectedFrame + 1);

    std::vector<double> errors;
    int tracked = 0;
    for (int frame = 0; frame < 60; ++frame) {
        const VirtualFrame f = camera.render();
        const Observation& o = tracker.process(f.image)[index];
        tracked += o.status == TrackingStatus::Tracked;
        // Extended tracking needs a motion sensor, which this tracker does not have.
        EXPECT_NE(o.status, TrackingStatus::ExtendedTracked);
        if (o.hasPose)
            errors.push_back(cornerError(o.corners, f.cards.at(card().name)));
    }
    EXPECT_EQ(tracked, 60);
    EXPECT_LE(medianOf(errors), 1.0);

    camera.hide(card().name);
    int lostAfter = -1;
    for (int frame = 0; frame < 10 && lostAfter < 0; ++frame) {
        const Observation& o = tracker.process(camera.render().image)[index];
        EXPECT_NE(o.status, TrackingStatus::Tracked) << "frame " << frame << " after hiding";
        if (o.status == TrackingStatus::NoPose)
            lostAfter = frame + 1;
    }
    EXPECT_GE(lostAfter, 1);
    EXPECT_LE(lostAfter, TrackerSettings{}.lostAfterFrames);
}

struct DriftRun {
    double firstMedian = 0.0, lastMedian = 0.0;
    int tracked = 0;
};

// A thousand frames (in release builds) of a slow hand-held move over the card, tracked from the
// first detection.
DriftRun slowMove(const Card& card, TrackerSettings settings) {
    VirtualCamera camera = deskCamera(91);
    camera.effects().noiseSigma = 3.0;
    ImageTracker tracker(camera.camera(), settings);
    tracker.addTarget(card.target);
    cv::RNG rng(7);
    const CardPose start = poseAt(camera.camera(), 280);
    camera.show(card.name, start);
    std::vector<double> errors;
    DriftRun run;
    int frame = 0;
    while (static_cast<int>(errors.size()) < kLongTrackFrames && frame < kLongTrackFrames + 100) {
        if (frame % 100 == 0) {
            CardPose next = poseAt(camera.camera(), rng.uniform(230.0, 330.0),
                                   rng.uniform(-60.0, 60.0), rng.uniform(-40.0, 40.0));
            next.tiltDegrees = rng.uniform(-20.0, 20.0);
            next.turnDegrees = rng.uniform(-15.0, 15.0);
            next.rollDegrees = rng.uniform(-15.0, 15.0);
            camera.moveTo(card.name, next, 100);
        }
        ++frame;
        const VirtualFrame f = camera.render();
        const Observation& o = tracker.process(f.image).front();
        if (!errors.empty() || o.hasPose) {
            run.tracked += o.status == TrackingStatus::Tracked;
            errors.push_back(o.hasPose ? cornerError(o.corners, f.cards.at(card.name)) : 1e9);
        }
    }
    if (errors.size() >= 200) {
        run.firstMedian = medianOf({errors.begin(), errors.begin() + 100});
        run.lastMedian = medianOf({errors.end() - 100, errors.end()});
    }
    return run;
}

// The correction against the card's own picture keeps the error of a long track from growing;
// without it, the same run drifts.
TEST_F(TrackerTest, LongTrackDoesNotDrift) {
    const DriftRun corrected = slowMove(card(), {});
    std::printf("[ measured ] corrected: first %.3f px, last %.3f px, tracked %d\n",
                corrected.firstMedian, corrected.lastMedian, corrected.tracked);
    EXPECT_GE(corrected.tracked, kLongTrackFrames - 10);
    EXPECT_LE(corrected.lastMedian, 1.0);
    EXPECT_LE(corrected.lastMedian, 1.5 * corrected.firstMedian + 0.2);

    TrackerSettings uncorrected;
    uncorrected.correctEvery = 0;
    const DriftRun drifting = slowMove(card(), uncorrected);
    std::printf("[ measured ] uncorrected: first %.3f px, last %.3f px, tracked %d\n",
                drifting.firstMedian, drifting.lastMedian, drifting.tracked);
    EXPECT_GT(drifting.lastMedian, 2.0 * corrected.lastMedian);
}

struct PoseCase {
    const char* name;
    double widthPixels, tilt, turn, roll;
};

void PrintTo(const PoseCase& c, std::ostream* out) {
    *out << c.name;
}

class Pose : public TrackerTest, public ::testing::WithParamInterface<PoseCase> {};

// The pose from the homography agrees with where the card really is.
TEST_P(Pose, AgreesWithTheTruth) {
    const PoseCase& c = GetParam();
    VirtualCamera camera = deskCamera(33);
    camera.effects().shakeDegrees = 0.0;
    CardPose pose = poseAt(camera.camera(), c.widthPixels, 30.0, -20.0);
    pose.tiltDegrees = c.tilt;
    pose.turnDegrees = c.turn;
    pose.rollDegrees = c.roll;
    camera.show(card().name, pose);
    ImageTracker tracker(camera.camera());
    tracker.addTarget(card().target);
    Observation o;
    for (int frame = 0; frame < 5; ++frame)
        o = tracker.process(camera.render().image).front();
    ASSERT_TRUE(o.hasPose);
    const cv::Vec3d truth = pose.position;
    const double offMetres = cv::norm(o.translation - truth);
    EXPECT_LE(offMetres, 0.003) << "translation " << o.translation << ", truth " << truth;
    EXPECT_LE(offMetres / cv::norm(truth), 0.01);
    cv::Vec3d turn;
    cv::Rodrigues(cv::Mat(o.rotation.t() * pose.rotation()), turn);
    EXPECT_LE(cv::norm(turn) * 180.0 / CV_PI, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cards, Pose,
                         ::testing::Values(PoseCase{"frontal", 300, 0, 0, 0},
                                           PoseCase{"tilted", 300, 40, 0, 10},
                                           PoseCase{"turned", 260, 10, 35, -20},
                                           PoseCase{"small", 180, 25, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two cards in view at once: each is found in its turn and both are tracked together.
TEST_F(TrackerTest, TracksTwoCardsAtOnce) {
    if (activityCards().size() < 2)
        GTEST_SKIP() << "one card in the tree";
    const Card& a = activityCards()[0];
    const Card& b = activityCards()[1];
    VirtualCamera camera = deskCamera(12);
    camera.show(a.name, poseAt(camera.camera(), 200, -150, 0));
    camera.show(b.name, poseAt(camera.camera(), 200, 150, 0));
    ImageTracker tracker(camera.camera());
    for (const auto& c : activityCards())
        tracker.addTarget(c.target);
    std::vector<Observation> last;
    std::vector<double> errors;
    for (int frame = 0; frame < 12; ++frame) {
        const VirtualFrame f = camera.render();
        last = tracker.process(f.image);
        for (const Observation& o : last)
            if (o.hasPose)
                errors.push_back(cornerError(o.corners, f.cards.at(o.name)));
    }
    EXPECT_EQ(last[0].status, TrackingStatus::Tracked);
    EXPECT_EQ(last[1].status, TrackingStatus::Tracked);
    for (std::size_t i = 2; i < last.size(); ++i)
        EXPECT_EQ(last[i].status, TrackingStatus::NoPose) << last[i].name;
    EXPECT_LE(medianOf(errors), 1.0);
}

// The baseline detects every frame and never tracks.
TEST_F(TrackerTest, BaselineDetectsEveryFrame) {
    VirtualCamera camera = deskCamera(5);
    camera.show(card().name, poseAt(camera.camera(), 300));
    TrackerSettings settings;
    settings.detectEveryFrame = true;
    ImageTracker tracker(camera.camera(), settings);
    tracker.addTarget(card().target);
    std::vector<TrackingStatus> statuses;
    for (int frame = 0; frame < 4; ++frame) {
        const Observation& o = tracker.process(camera.render().image).front();
        EXPECT_TRUE(o.detectedThisFrame) << "frame " << frame;
        statuses.push_back(o.status);
    }
    EXPECT_EQ(statuses.front(), TrackingStatus::Detected);
    EXPECT_EQ(statuses.back(), TrackingStatus::Tracked);
}

// Forgetting the tracks starts over: the next frame detects again.
TEST_F(TrackerTest, ResetDetectsAgain) {
    VirtualCamera camera = deskCamera(6);
    camera.show(card().name, poseAt(camera.camera(), 300));
    ImageTracker tracker(camera.camera());
    tracker.addTarget(card().target);
    tracker.process(camera.render().image);
    EXPECT_EQ(tracker.process(camera.render().image).front().status, TrackingStatus::Tracked);
    tracker.reset();
    const Observation& o = tracker.process(camera.render().image).front();
    EXPECT_EQ(o.status, TrackingStatus::Detected);
    EXPECT_TRUE(o.detectedThisFrame);
}

// The same frames give the same observations, whatever OpenCV's thread pool holds and however many
// trackers were made before (the matching index draws from a generator shared by the thread).
TEST_F(TrackerTest, ResultsDoNotDependOnThreadsOrHistory) {
    auto run = [&](int threads) {
        cv::setNumThreads(threads);
        VirtualCamera camera = deskCamera(44);
        CardPose pose = poseAt(camera.camera(), 240, 40, 10);
        pose.tiltDegrees = 30.0;
        camera.show(card().name, pose);
        ImageTracker tracker(camera.camera());
        tracker.addTarget(card().target);
        std::vector<cv::Matx33d> seen;
        for (int frame = 0; frame < 8; ++frame)
            seen.push_back(tracker.process(camera.render().image).front().homography);
        return seen;
    };
    const auto one = run(1);
    (void)cv::theRNG().next(); // the thread's generator moved on, as other work would move it
    const auto four = run(4);
    cv::setNumThreads(1);
    ASSERT_EQ(one.size(), four.size());
    for (std::size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ(cv::norm(one[i] - four[i], cv::NORM_INF), 0.0) << "frame " << i;
    EXPECT_NE(cv::norm(one.back() - cv::Matx33d::eye(), cv::NORM_INF), 0.0) << "never found";
}

TEST_F(TrackerTest, RefusesFramesAndTargetsItCannotUse) {
    ImageTracker tracker(testing::testCamera());
    EXPECT_THROW(tracker.addTarget(nullptr), std::invalid_argument);
    tracker.addTarget(card().target);
    try {
        tracker.addTarget(card().target);
        ADD_FAILURE() << "a second target of the same name was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(card().name), std::string::npos) << e.what();
    }
    EXPECT_EQ(tracker.targetCount(), 1u);
    struct Bad {
        cv::Mat frame;
        const char* says;
    };
    const Bad bad[] = {{cv::Mat(), "0x0"},
                       {cv::Mat(240, 320, CV_8UC1, cv::Scalar(0)), "320x240"},
                       {cv::Mat(480, 640, CV_8UC4, cv::Scalar(0)), "4 channel"},
                       {cv::Mat(480, 640, CV_16UC1, cv::Scalar(0)), "depth 2"}};
    for (const Bad& b : bad) {
        try {
            tracker.process(b.frame);
            ADD_FAILURE() << "took a frame that should say " << b.says;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("640x480"), std::string::npos) << e.what();
        }
    }
    // A refused frame costs nothing: a good one still processes.
    EXPECT_EQ(tracker.process(cv::Mat(480, 640, CV_8UC1, cv::Scalar(128))).size(), 1u);
}

} // namespace
} // namespace aula::vision
