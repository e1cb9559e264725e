/*
 * Compiles pictures into targets, rates them, and checks the quality numbers and the text of
 * poorTargetReasons. The pictures are the app's cards and synthetic ones drawn from fixed seeds,
 * some good and some poor for a known reason. Compiling works on one picture, while rating works
 * on a whole set, so the tests compile first, pass the full vector to rateTargets, and read the
 * quality after that. The card tests share one rated set, built before the first of them runs.
 */
#include "backends/vision/features.h"
#include "backends/vision/target_compiler.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

namespace aula::vision {
namespace {

// Ends in a slash because the card names are appended to it directly.
const std::string kCards = std::string(AULA_TEST_DIR) + "/../assets/pictures/fichas/";

// Fine, non-repeating texture: many small dark and light marks of several sizes, from `seed`.
void scribble(cv::Mat& picture, cv::Rect area, unsigned seed, int marks) {
    // The picture depends on the seed and on the order and number of draws below, so adding or
    // moving a draw changes the pictures the thresholds are tested with.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < marks; ++i) {
        const cv::Point p(area.x + static_cast<int>(unit(random) * area.width),
                          area.y + static_cast<int>(unit(random) * area.height));
        // Multiplying two draws favours small marks: 0.5 and 0.5 give 2 + 3 = 5 pixels, and the
        // largest possible size is 15.
        const int size = 2 + static_cast<int>(unit(random) * unit(random) * 14);
        const cv::Scalar colour =
            unit(random) < 0.5 ? cv::Scalar(20, 20, 30) : cv::Scalar(240, 235, 225);
        if (unit(random) < 0.5) {
            // A line may end up to one and a half sizes away on each axis, so marks can run
            // slightly outside `area`; OpenCV clips them at the picture's edge.
            const cv::Point q(p.x + static_cast<int>((unit(random) - 0.5) * size * 3),
                              p.y + static_cast<int>((unit(random) - 0.5) * size * 3));
            cv::line(picture, p, q, colour, 1 + size / 5);
        } else {
            cv::rectangle(picture, p, p + cv::Point(size, size * 2 / 3), colour, cv::FILLED);
        }
    }
}

cv::Mat textured(unsigned seed) {
    cv::Mat picture(480, 640, CV_8UC3, cv::Scalar(150, 140, 130));
    scribble(picture, {0, 0, 640, 480}, seed, 5000);
    return picture;
}

CompiledTarget rated(const cv::Mat& picture) {
    // A set of one has no second target to be compared with, so the result depends on this picture
    // alone.
    std::vector<CompiledTarget> set{compileTarget("probe", picture, 120.0)};
    rateTargets(set);
    return set.front();
}

// The cards of the app, compiled and rated as the build does.
class TargetCards : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name :
             {"actividad01", "actividad02", "actividad03", "actividad04", "actividad05"}) {
            const cv::Mat picture = cv::imread(kCards + name + ".png", cv::IMREAD_COLOR);
            // imread reports a missing or unreadable file as an empty picture. The assertion
            // leaves this function at once, with `cards_` short and unrated.
            ASSERT_FALSE(picture.empty()) << kCards << name << ".png";
            cards_.push_back(compileTarget(name, picture, 120.0));
        }
        // Must follow the loop, because cross-distinctiveness compares each card with the others
        // in the set.
        rateTargets(cards_);
    }
    static std::vector<CompiledTarget> cards_;
};
std::vector<CompiledTarget> TargetCards::cards_;

TEST_F(TargetCards, EveryCardRatesWellInTheSet) {
    // Without this count, an empty set would pass the loop below without checking anything.
    ASSERT_EQ(cards_.size(), 5u);
    for (const CompiledTarget& card : cards_) {
        SCOPED_TRACE(card.name);
        EXPECT_EQ(poorTargetReasons(card), "");
        EXPECT_GE(card.quality.score, kMinimumTargetScore);
        EXPECT_EQ(card.quality.features, static_cast<int>(card.keypoints.size()));
        EXPECT_EQ(card.descriptors.rows, card.quality.features);
        EXPECT_GE(card.trackingPoints.size(), 80u);
    }
}

TEST_F(TargetCards, KeepsTheColourPictureAndTheReferenceScale) {
    for (const CompiledTarget& card : cards_) {
        SCOPED_TRACE(card.name);
        EXPECT_EQ(card.printed.type(), CV_8UC3);
        // Either side may be the longer one, so portrait and landscape cards both pass.
        EXPECT_EQ(std::max(card.reference.cols, card.reference.rows), kReferenceLongSide);
        EXPECT_EQ(card.reference.type(), CV_8UC1);
    }
}

TEST(TargetCompiler, PrintedPictureIsShrunkToItsLongestSide) {
    // Mat takes rows first, so this is 2400 wide and 1200 high; scaling by 1024/2400 gives 1024 by
    // 512. One flat colour lets a pixel be compared exactly after shrinking, and shows that alpha
    // is dropped without swapping channels.
    cv::Mat big(1200, 2400, CV_8UC4, cv::Scalar(10, 200, 30, 255));
    const CompiledTarget t = compileTarget("big", big, 150.0);
    EXPECT_EQ(t.printed.size(), cv::Size(1024, 512));
    EXPECT_EQ(t.printed.type(), CV_8UC3);
    EXPECT_EQ(t.printed.at<cv::Vec3b>(256, 512), cv::Vec3b(10, 200, 30));
    // Already below the limit, so it keeps its size instead of being enlarged, and its single
    // channel is repeated three times.
    cv::Mat grey(100, 60, CV_8UC1, cv::Scalar(77));
    const CompiledTarget small = compileTarget("small", grey, 150.0);
    EXPECT_EQ(small.printed.size(), cv::Size(60, 100));
    EXPECT_EQ(small.printed.at<cv::Vec3b>(50, 30), cv::Vec3b(77, 77, 77));
}

TEST(TargetCompiler, FineTextureAllOverIsAGoodTarget) {
    const CompiledTarget t = rated(textured(7));
    EXPECT_EQ(poorTargetReasons(t), "");
    EXPECT_GE(t.quality.coverage, kMinimumCoverage);
    EXPECT_GT(t.quality.distinctiveness, kMinimumDistinctiveness);
}

// Each poor picture fails for its own reason, named with its value.
struct PoorCase {
    const char* what;
    // A function instead of a picture, so each picture is drawn only when its case runs.
    cv::Mat (*make)();
    const char* reason;    // a part of poorTargetReasons that must be there
    const char* notReason; // and one that must not, or nullptr
    bool scoreFails;       // whether the score surely falls below the minimum too
};

cv::Mat flat() {
    return cv::Mat(480, 640, CV_8UC3, cv::Scalar(200, 190, 180));
}
// Clear edges but only a handful of corners, too few to recognise the picture by.
cv::Mat fewShapes() {
    cv::Mat p = flat();
    cv::rectangle(p, {80, 80}, {260, 240}, cv::Scalar(30, 30, 30), cv::FILLED);
    cv::circle(p, {450, 300}, 90, cv::Scalar(20, 40, 200), cv::FILLED);
    cv::fillConvexPoly(p, std::vector<cv::Point>{{100, 420}, {300, 300}, {320, 440}},
                       cv::Scalar(200, 60, 20));
    return p;
}
// Squares of 20 pixels, dark where the sum of column and row is even: (0, 0) is dark, (20, 0)
// light, (20, 20) dark again. The inner corners repeat the same pattern, so they can't be told
// apart.
cv::Mat checkerboard() {
    cv::Mat p(480, 640, CV_8UC3);
    for (int y = 0; y < p.rows; ++y)
        for (int x = 0; x < p.cols; ++x)
            p.at<cv::Vec3b>(y, x) =
                ((x / 20 + y / 20) % 2) ? cv::Vec3b(240, 240, 240) : cv::Vec3b(20, 20, 20);
    return p;
}
cv::Mat tiles() {
    // One textured tile repeated: rich in corners, but every corner has copies.
    cv::Mat tile(80, 80, CV_8UC3, cv::Scalar(150, 140, 130));
    scribble(tile, {0, 0, 80, 80}, 3, 60);
    cv::Mat p;
    // Six rows of eight 80-pixel tiles fill the usual 640 by 480.
    cv::repeat(tile, 6, 8, p);
    return p;
}
cv::Mat textureInOneCorner() {
    cv::Mat p = flat();
    // The marks start within about 12% of the picture, so the features are distinct but badly
    // spread.
    scribble(p, {0, 0, 220, 170}, 11, 1500);
    return p;
}

TEST(TargetCompiler, PoorPicturesFailForTheirReason) {
    const PoorCase cases[] = {
        {"flat", flat, "Too few features: 0", nullptr, true},
        {"a few big shapes", fewShapes, "Too few features", nullptr, true},
        {"a checkerboard", checkerboard, "Distinctiveness", nullptr, true},
        {"repeated tiles", tiles, "Distinctiveness", "Too few features", false},
        {"texture in one corner", textureInOneCorner, "Features cover", "Distinctiveness", false},
    };
    for (const PoorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CompiledTarget t = rated(c.make());
        const std::string reasons = poorTargetReasons(t);
        EXPECT_NE(reasons.find(c.reason), std::string::npos) << reasons;
        if (c.notReason) {
            EXPECT_EQ(reasons.find(c.notReason), std::string::npos) << reasons;
        }
        // False leaves the score unchecked; it doesn't claim that the score passes.
        if (c.scoreFails) {
            EXPECT_LT(t.quality.score, kMinimumTargetScore) << reasons;
            EXPECT_NE(reasons.find("Score"), std::string::npos) << reasons;
        }
    }
}

TEST(TargetCompiler, NearIdenticalTargetsEachFailCrossDistinctiveness) {
    const cv::Mat a = textured(21);
    cv::Mat b = a.clone();
    // The same picture with a small change: a few marks of its own in one place.
    scribble(b, {500, 380, 120, 80}, 99, 40);
    std::vector<CompiledTarget> set{compileTarget("a", a, 120.0), compileTarget("b", b, 120.0),
                                    compileTarget("other", textured(22), 120.0)};
    // Holds 1.0 until rating, so the low values below come from rateTargets.
    EXPECT_EQ(set[0].quality.crossDistinctiveness, 1.0);
    rateTargets(set);
    for (int i : {0, 1}) {
        SCOPED_TRACE(set[i].name);
        EXPECT_LT(set[i].quality.crossDistinctiveness, 0.5);
        const std::string reasons = poorTargetReasons(set[i]);
        EXPECT_NE(reasons.find("Cross-distinctiveness"), std::string::npos) << reasons;
        EXPECT_NE(reasons.find("too like another target"), std::string::npos) << reasons;
        // The capital D and the trailing space keep this from matching "Cross-distinctiveness":
        // each twin is distinctive within itself and fails only against the other.
        EXPECT_EQ(reasons.find("Distinctiveness "), std::string::npos) << reasons;
    }
    EXPECT_EQ(poorTargetReasons(set[2]), "");
}

TEST(TargetCompiler, RatingIsTheSameOnEveryRun) {
    const CompiledTarget a = rated(textured(5));
    const CompiledTarget b = rated(textured(5));
    // Compared exactly, without tolerance: any randomness in compiling or rating has to be
    // repeatable.
    EXPECT_EQ(a.quality.distinctiveness, b.quality.distinctiveness);
    EXPECT_EQ(a.quality.score, b.quality.score);
}

} // namespace
} // namespace aula::vision
