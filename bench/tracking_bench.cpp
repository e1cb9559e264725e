// The tracker against the baseline that detects on every frame, on the same virtual-camera frames
// at 640x480 on one core: the cost of a frame where detection runs and of one where the card is
// tracked, the corner error while tracked, how soon the card is found once in view, and false
// detections in 10,000 frames without it. The figures are printed and written into
// out/bench.json (its other keys kept).
#include "backends/vision/image_tracker.h"
#include "backends/vision/target_compiler.h"
#include "backends/vision/virtual_camera.h"
#include "bench_figures.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace aula::vision;
using aula::countsAsFound;
using aula::TrackingStatus;
using Clock = std::chrono::steady_clock;

// Card width in metres, used for the pose geometry and for placing the pictures before the camera;
// compileTarget receives it times 1000, so 120.
constexpr double kCardWidthMetres = 0.12;
constexpr int kFalseDetectionFrames = 10000;

// One printed card in its two uses: the picture is what the virtual camera draws, the compiled
// target is what a tracker looks for. The name ties them together, since each rendered frame's
// true corners are looked up by it.
struct Card {
    std::string name;
    cv::Mat picture;
    std::shared_ptr<const CompiledTarget> target;
};

// Returns the compiled cards in file name order. A missing folder gives an empty list rather than
// an exception, which main reports as having no cards.
std::vector<Card> loadCards(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("actividad0") &&
                entry.path().extension() == ".png")
                files.push_back(entry.path());
    // Directory iteration has no guaranteed order. Sorting keeps cards.front(), the card both
    // timed runs use, the same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<Card> cards;
    for (const auto& file : files) {
        cv::Mat picture = cv::imread(file.string(), cv::IMREAD_COLOR);
        // cv::imread reports a file it cannot decode by returning an empty picture, so one bad
        // file is named and skipped while the others still load.
        if (picture.empty()) {
            std::fprintf(stderr, "bench_tracking: %s could not be read as a picture\n",
                         file.c_str());
            continue;
        }
        const std::string name = file.stem().string();
        cards.push_back({name, picture,
                         std::make_shared<const CompiledTarget>(
                             compileTarget(name, picture, kCardWidthMetres * 1000.0))});
    }
    return cards;
}

// A pinhole camera with a horizontal field of view of 60 degrees: half the width over tan 30 gives
// f = 320 / 0.577, about 554 pixels. The principal point is the middle of the pixel grid, (640 -
// 1) / 2 = 319.5 and (480 - 1) / 2 = 239.5.
CameraModel benchCamera() {
    CameraModel camera;
    camera.size = {640, 480};
    const double f = 320.0 / std::tan(30.0 * CV_PI / 180.0);
    camera.matrix = cv::Matx33d(f, 0, 319.5, 0, f, 239.5, 0, 0, 1);
    return camera;
}

CardPose poseAt(const CameraModel& camera, double widthPixels, double dx, double dy) {
    CardPose pose;
    const double z = camera.fx() * kCardWidthMetres / widthPixels;
    pose.position = {dx * z / camera.fx(), dy * z / camera.fy(), z};
    return pose;
}

// Takes a copy because nth_element reorders its input. For an even count it gives the upper of the
// two middle values, and for no values NaN, which main's final check turns into a failed run.
// Callers must leave NaN out of the input, since it has no place in the ordering.
double median(std::vector<double> v) {
    if (v.empty())
        return std::nan("");
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

// Mean distance in pixels between corners of the same index, so both arrays must list the corners
// in the same order. One corner off by (3, 4) with the others exact gives 5 / 4 = 1.25.
double cornerError(const std::array<cv::Point2f, 4>& a, const std::array<cv::Point2f, 4>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < 4; ++i)
        sum += std::hypot(a[i].x - b[i].x, a[i].y - b[i].y);
    return sum / 4.0;
}

// The limits are the centres of the outermost pixels: at 640x480 a corner at x = 639 is still in
// view and one at 639.5 is not.
bool fullyInView(const std::array<cv::Point2f, 4>& corners, cv::Size size) {
    return std::all_of(corners.begin(), corners.end(), [&](const cv::Point2f& p) {
        return p.x >= 0.0f && p.y >= 0.0f && p.x <= size.width - 1.0f && p.y <= size.height - 1.0f;
    });
}

// The hand-held run both trackers see: the card slides into view, is held and moved slowly with
// the hand's shake, is taken away and comes back. The same seed and calls give the same frames.
struct Script {
    // Held by reference, so the card must outlive the script.
    const Card& card;
    VirtualCamera camera;
    cv::RNG rng{17};
    int frame = 0;

    explicit Script(const Card& c) : card(c), camera(settings()) {
        camera.addCard(card.name, card.picture, kCardWidthMetres);
        camera.effects().noiseSigma = 2.0;
    }
    // Static, so that the constructor can call it while the members are still being initialised;
    // falseDetections also starts from these settings and changes only the seed.
    static VirtualCameraSettings settings() {
        VirtualCameraSettings s;
        s.camera = benchCamera();
        s.seed = 2024;
        return s;
    }
    static constexpr int kFrames = 420;
    std::optional<VirtualFrame> next() {
        // An empty result ends the run, so every run has exactly kFrames entries and two runs can
        // be compared frame by frame.
        if (frame >= kFrames)
            return std::nullopt;
        const CameraModel& c = camera.camera();
        // The card starts with its centre 560 pixels left of the middle and is 280 wide, so its
        // right edge is 420 pixels left of the middle, outside a half-width of 320. Frame 260
        // repeats the entry after the absence that begins at frame 230, giving a second arrival to
        // measure.
        if (frame == 0 || frame == 260) {
            camera.show(card.name, poseAt(c, 280, -560, 0));
            camera.moveTo(card.name, poseAt(c, 280, 0, 0), 12);
        } else if (frame >= 20 && frame < 230 && frame % 70 == 20) {
            // Reached at frames 20, 90 and 160, each drawing a new pose to move to. The random
            // draws happen only here, so adding or reordering one changes every later pose of the
            // run.
            CardPose p = poseAt(c, rng.uniform(220.0, 340.0), rng.uniform(-60.0, 60.0),
                                rng.uniform(-40.0, 40.0));
            p.tiltDegrees = rng.uniform(-20.0, 20.0);
            p.rollDegrees = rng.uniform(-15.0, 15.0);
            camera.moveTo(card.name, p, 70);
        } else if (frame == 230) {
            camera.hide(card.name);
        }
        ++frame;
        return camera.render();
    }
};

// The vectors run in parallel: index i is the same frame in each, and also the same frame in
// another run of the same card. Every frame must therefore add one entry to all of them, even when
// it has no pose.
struct Run {
    std::vector<double> frameMs;        // per frame, the cost of process()
    std::vector<TrackingStatus> status; // per frame, after it
    std::vector<bool> detected;         // per frame: the pose came from detection
    std::vector<double> error;          // per frame, the corner error (NaN without a pose)
    std::vector<bool> fullyInView;      // per frame
    double renderMs = 0.0;
};

// Plays the whole script through one tracker that holds a single target, which is why the front
// observation is the one for this card.
Run runTracker(const Card& card, const TrackerSettings& settings) {
    Script script(card);
    ImageTracker tracker(script.camera.camera(), settings);
    tracker.addTarget(card.target);
    Run run;
    for (;;) {
        // Rendering is timed apart from process(), so that the cost of making the frames stays out
        // of the tracker's figures.
        const auto r0 = Clock::now();
        auto f = script.next();
        if (!f)
            break;
        const auto t0 = Clock::now();
        const Observation o = tracker.process(f->image).front();
        const auto t1 = Clock::now();
        run.renderMs += std::chrono::duration<double, std::milli>(t0 - r0).count();
        run.frameMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        run.status.push_back(o.status);
        run.detected.push_back(o.detectedThisFrame);
        const auto truth = f->cards.find(card.name);
        run.fullyInView.push_back(truth != f->cards.end() &&
                                  fullyInView(truth->second, f->image.size()));
        // NaN fills the place of an error that cannot be measured, either without a pose or
        // without a true position, and keeps the indices aligned; main filters it out before
        // taking medians.
        run.error.push_back(o.hasPose && truth != f->cards.end()
                                ? cornerError(o.corners, truth->second)
                                : std::nan(""));
    }
    return run;
}

// Frames after the card comes fully into view until the tracker first detects it, the worst of
// the times it comes into view; -1 when it is never found.
int firstDetectionFrames(const Run& run) {
    // Stays -1 if the card never comes fully into view, the same value as for a card that is not
    // found.
    int worst = -1;
    for (std::size_t i = 0; i < run.status.size(); ++i) {
        if (!run.fullyInView[i] || (i > 0 && run.fullyInView[i - 1]))
            continue;
        // Searches only until the card stops being fully in view. If it comes into full view at
        // frame 8 and is first found at frame 10, found is 2.
        int found = -1;
        for (std::size_t k = i; k < run.status.size() && run.fullyInView[k]; ++k)
            if (countsAsFound(run.status[k])) {
                found = static_cast<int>(k - i);
                break;
            }
        // Found while still partly in view counts as found at once.
        if (i > 0 && countsAsFound(run.status[i - 1]))
            found = 0;
        // One arrival without a detection decides the whole result, so a good second arrival
        // cannot hide a missed first one.
        if (found < 0)
            return -1;
        worst = std::max(worst, found);
    }
    return worst;
}

// The tracker holding `card` over frames that show only the desk, clutter and the other cards;
// each frame where it reports the card is a false detection.
int falseDetections(const std::vector<Card>& cards, const Card& held, int frames) {
    VirtualCameraSettings settings = Script::settings();
    settings.seed = 99;
    VirtualCamera camera(settings);
    std::vector<std::string> others;
    // The held card is never given to this camera, so whatever the tracker reports for it is wrong
    // by construction.
    for (const Card& c : cards)
        if (c.name != held.name) {
            camera.addCard(c.name, c.picture, kCardWidthMetres);
            others.push_back(c.name);
        }
    ImageTracker tracker(camera.camera());
    tracker.addTarget(held.target);
    cv::RNG rng(5);
    int accepted = 0;
    for (int frame = 0; frame < frames; ++frame) {
        // The scene is laid out anew every 20 frames and left alone between, so the tracker meets
        // each layout over several frames in a row.
        if (frame % 20 == 0) {
            camera.hideAll();
            // One frame in four, the desk alone.
            const int shown = others.empty() || rng.uniform(0, 4) == 0 ? 0 : rng.uniform(1, 3);
            // The upper bound of cv::RNG::uniform is exclusive for integers, so a scene with cards
            // has one or two picks. The picks are independent and may name the same card twice.
            for (int k = 0; k < shown; ++k) {
                CardPose p = poseAt(camera.camera(), rng.uniform(150.0, 420.0),
                                    rng.uniform(-200.0, 200.0), rng.uniform(-150.0, 150.0));
                p.tiltDegrees = rng.uniform(-45.0, 45.0);
                p.rollDegrees = rng.uniform(-180.0, 180.0);
                camera.show(others[static_cast<std::size_t>(
                                rng.uniform(0, static_cast<int>(others.size())))],
                            p);
            }
        }
        const Observation& o = tracker.process(camera.render().image).front();
        // Counts frames, not incidents: a wrong match that lasts 15 frames adds 15. A status other
        // than NoPose counts even without a pose.
        if (o.hasPose || o.status != TrackingStatus::NoPose)
            ++accepted;
    }
    return accepted;
}

} // namespace

int main() {
    // Keeps OpenCV's own parallel loops on one thread, so that the wall-clock times compare the
    // work done and not how well it spreads over cores.
    cv::setNumThreads(1);
    const std::filesystem::path source = AULA_SOURCE_DIR;
    const std::vector<Card> cards = loadCards(source / "assets/pictures/fichas");
    if (cards.empty()) {
        std::fprintf(stderr, "bench_tracking: no assets/pictures/fichas/actividad0*.png\n");
        return 1;
    }
    const Card& card = cards.front();

    const Run tracked = runTracker(card, {});
    TrackerSettings baselineSettings;
    baselineSettings.detectEveryFrame = true;
    const Run baseline = runTracker(card, baselineSettings);

    std::vector<double> trackingMs, baselineMs, detectionMs, trackedError, baselineError;
    for (std::size_t i = 0; i < tracked.status.size(); ++i) {
        // Only frames carried by tracking alone count here. The baseline's cost is taken at the
        // same indices, so both medians cover the same pictures and their ratio is a fair
        // speed-up.
        const bool tracking = tracked.status[i] == TrackingStatus::Tracked && !tracked.detected[i];
        if (tracking) {
            trackingMs.push_back(tracked.frameMs[i]);
            baselineMs.push_back(baseline.frameMs[i]);
            // An error may be NaN, which would break the ordering median relies on.
            if (std::isfinite(tracked.error[i]))
                trackedError.push_back(tracked.error[i]);
            if (std::isfinite(baseline.error[i]))
                baselineError.push_back(baseline.error[i]);
        }
        // Frames where the tracker looked for the card: it was not tracking it coming in.
        if (i > 0 && !countsAsFound(tracked.status[i - 1]) &&
            tracked.status[i - 1] != TrackingStatus::Limited)
            detectionMs.push_back(tracked.frameMs[i]);
    }
    const double trackingCost = median(trackingMs);
    const double baselineCost = median(baselineMs);
    const double detectionCost = median(detectionMs);
    const double detectionWithCard = baselineCost; // the baseline's frames detect the card
    const int firstFrames = firstDetectionFrames(tracked);
    std::printf("frames: %zu (%zu tracked), rendering %.1f ms per frame\n", tracked.status.size(),
                trackingMs.size(), tracked.renderMs / static_cast<double>(tracked.status.size()));
    std::printf("tracking:  %.2f ms median per tracked frame\n", trackingCost);
    std::printf("baseline:  %.2f ms median on the same frames (detection every frame)\n",
                baselineCost);
    std::printf("detection: %.2f ms median with the card in view (the baseline's frames); "
                "%.2f ms where the tracker looked for it (mostly frames without it)\n",
                detectionWithCard, detectionCost);
    std::printf("speed-up:  %.2fx\n", baselineCost / trackingCost);
    std::printf("corner error while tracked: tracker %.3f px, baseline %.3f px (median)\n",
                median(trackedError), median(baselineError));
    std::printf("first detection: %d frame(s) after the card is fully in view\n", firstFrames);

    const auto falseStart = Clock::now();
    int falses = 0;
    // Each card in turn is the one being looked for while the rest serve as distractors, and the
    // frames are shared out among them: four cards get 2,500 each.
    for (std::size_t i = 0; i < cards.size(); ++i)
        falses += falseDetections(cards, cards[i],
                                  kFalseDetectionFrames / static_cast<int>(cards.size()));
    std::printf("false detections: %d in %d frames (%.0f s)\n", falses, kFalseDetectionFrames,
                std::chrono::duration<double>(Clock::now() - falseStart).count());

    const double figures[] = {trackingCost, baselineCost, detectionWithCard, median(trackedError)};
    // A run with an arrival that was missed, fewer than 50 tracked frames or a NaN median ends
    // before anything is written, so the figures already in the file stay as they were.
    // detectionCost is only printed and takes no part in this check.
    bool measured = firstFrames >= 0 && trackingMs.size() >= 50;
    for (double v : figures)
        measured = measured && std::isfinite(v);
    if (!measured) {
        std::fprintf(stderr, "bench_tracking: a figure could not be measured (the card was not "
                             "found or not tracked)\n");
        return 1;
    }

    const std::filesystem::path out = source / "out" / "bench.json";
    if (!aula::bench::mergeFigures(
            out,
            {{"tracking_ms", trackingCost},
             {"tracking_speedup", baselineCost / trackingCost},
             {"detection_ms", detectionWithCard},
             {"corner_error_px", median(trackedError)},
             {"false_detections_per_10k", falses * 10000.0 / kFalseDetectionFrames},
             {"first_detection_frames", static_cast<double>(firstFrames)}},
            "bench_tracking"))
        return 1;
    std::printf("written to %s\n", out.c_str());
    return 0;
}
