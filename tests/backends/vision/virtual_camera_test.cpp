/*
 * Renders virtual camera frames of printed cards and checks them against two independent sources:
 * corner positions worked out with OpenCV's own projection, and the colours of the pixels
 * themselves. A typical test registers a picture with its printed width, shows or moves the card
 * to a pose, sets effects, then calls render() and reads the image and the listed corners from the
 * frame. The order matters because render() also advances moves, shake and noise, so each call
 * yields a later frame. Tests that need exact positions switch the shake off first; the
 * statistical ones keep it and allow wide bounds. Flat red cards make it possible to tell card
 * from desk pixel by pixel.
 */
#include "backends/vision/virtual_camera.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace aula::vision {
namespace {

// Only the width is given to a card; its height follows from the picture's shape. A 400x300
// picture is therefore 0.10 x 0.075 m, which is where the factor 0.75 in the expected corners
// comes from.
constexpr double kCardWidth = 0.10; // metres

// A camera with no shake: the truth and the projection can then be compared exactly.
VirtualCamera stillCamera(std::uint32_t seed = 7) {
    VirtualCameraSettings settings;
    settings.seed = seed;
    VirtualCamera camera(settings);
    // The seed goes in through the settings at construction, while effects() hands out the live
    // effects, which can be changed between frames.
    camera.effects().shakeDegrees = 0.0;
    return camera;
}

// Colours are in OpenCV's blue, green, red order, so {0, 0, 255} is pure red. A different size
// would change the card's height and break the tests that assume a 4:3 shape.
cv::Mat plainPicture(cv::Scalar bgr, cv::Size size = {400, 300}) {
    return cv::Mat(size, CV_8UC3, bgr);
}

// A picture with things in it, for the tests that compare frames.
cv::Mat busyPicture() {
    // cv::Mat takes rows before columns, so this is 400 wide and 300 high, the same shape as
    // plainPicture gives by default.
    cv::Mat picture(300, 400, CV_8UC3, cv::Scalar(235, 235, 235));
    cv::rectangle(picture, {30, 30}, {170, 140}, cv::Scalar(40, 40, 200), cv::FILLED);
    cv::circle(picture, {280, 100}, 60, cv::Scalar(200, 90, 20), cv::FILLED);
    cv::putText(picture, "aula", {60, 250}, cv::FONT_HERSHEY_SIMPLEX, 3.0, cv::Scalar(20, 20, 20),
                8);
    return picture;
}

bool isRed(const cv::Vec3b& p) {
    // The thresholds leave room for slight changes of shade, yet reject pixels at the card's edge
    // that mix much desk into the red.
    return p[2] > 200 && p[1] < 60 && p[0] < 60;
}

// Projects the card's corners through the camera model, as a tracker would expect them.
std::vector<cv::Point2f> projectedCorners(const CameraModel& model, const CardPose& pose,
                                          double width, double height) {
    // The order is top left, top right, bottom right, bottom left, with y growing downwards and
    // the card flat at z = 0. The frame's truth corners are compared index by index, so both must
    // keep this order.
    const std::vector<cv::Point3d> corners{{-width / 2, -height / 2, 0},
                                           {width / 2, -height / 2, 0},
                                           {width / 2, height / 2, 0},
                                           {-width / 2, height / 2, 0}};
    cv::Mat rvec;
    // projectPoints is given a rotation vector, so the pose's 3x3 matrix is converted first.
    cv::Rodrigues(cv::Mat(pose.rotation()), rvec);
    std::vector<cv::Point2d> projected;
    cv::projectPoints(corners, rvec, cv::Mat(pose.position), model.matrix, model.distortion,
                      projected);
    return std::vector<cv::Point2f>(projected.begin(), projected.end());
}

// Every pixel well inside the outline is red and every pixel well outside is not.
void expectRedExactlyInside(const cv::Mat& image, const std::array<cv::Point2f, 4>& corners) {
    // The outline joins the corners with straight lines, so this check suits only a lens without
    // distortion, where the card's sides stay straight.
    const std::vector<cv::Point2f> outline(corners.begin(), corners.end());
    int inside = 0, wrongInside = 0, wrongOutside = 0;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            // With the last argument true the result is a signed distance in pixels: positive
            // inside, negative outside.
            const double d = cv::pointPolygonTest(outline, cv::Point2f(x, y), true);
            const bool red = isRed(image.at<cv::Vec3b>(y, x));
            // Pixels within 1.5 px of the outline are not judged, because there card and desk can
            // blend in one pixel.
            if (d >= 1.5) {
                ++inside;
                wrongInside += red ? 0 : 1;
            } else if (d <= -1.5) {
                wrongOutside += red ? 1 : 0;
            }
        }
    // Without this an outline lying outside the image would pass with nothing checked.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(wrongInside, 0) << "pixels inside the outline that are not red";
    EXPECT_EQ(wrongOutside, 0) << "pixels outside the outline that are red";
}

struct PoseCase {
    const char* name;
    CardPose pose;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// failures instead of its raw bytes.
void PrintTo(const PoseCase& c, std::ostream* out) {
    *out << c.name;
}

// The frame's camera has fx = 554.3; a 10 cm card is 160 px wide at 0.346 m.
const PoseCase kPoses[] = {
    {"frontal", {{0.0, 0.0, 0.20}, 0.0, 0.0, 0.0}},
    {"tilted60", {{0.0, 0.0, 0.20}, 60.0, 0.0, 0.0}},
    {"turned", {{0.0, 0.0, 0.22}, 0.0, 45.0, 0.0}},
    {"rolled", {{0.0, 0.0, 0.22}, 0.0, 0.0, 30.0}},
    {"farSmall", {{0.0, 0.0, kCardWidth * 554.2563 / 160.0}, 10.0, -10.0, 5.0}},
    {"offCentre", {{0.09, -0.06, 0.30}, 20.0, 15.0, -12.0}},
};

class VirtualCameraPoses : public testing::TestWithParam<PoseCase> {};

// Worked example for "frontal": half the width is 0.05 m at 0.20 m, so 0.05 * 554.26 / 0.20 =
// 138.6 px either side of x = 319.5, and the left corners land near x = 180.9. The top ones land
// near y = 239.5 - 103.9 = 135.6.
TEST_P(VirtualCameraPoses, TruthCornersAreTheModelsProjectionAndTheCardIsDrawnThere) {
    VirtualCamera camera = stillCamera();
    camera.addCard("rojo", plainPicture({0, 0, 255}), kCardWidth);
    const CardPose pose = GetParam().pose;
    ASSERT_TRUE(camera.show("rojo", pose));
    const VirtualFrame frame = camera.render();

    // This has to stop the test, since at() on the next line throws when the card is not listed.
    ASSERT_EQ(frame.cards.count("rojo"), 1u);
    const auto& truth = frame.cards.at("rojo");
    const auto expected = projectedCorners(camera.camera(), pose, kCardWidth, kCardWidth * 0.75);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(truth[i].x, expected[i].x, 1e-3) << "corner " << i;
        EXPECT_NEAR(truth[i].y, expected[i].y, 1e-3) << "corner " << i;
    }
    // Matching corners show only that the numbers agree; this shows that the pixels were drawn at
    // those same numbers.
    expectRedExactlyInside(frame.image, truth);
}

// The case's name becomes the end of the test's name, so it must be unique in the table and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, VirtualCameraPoses, testing::ValuesIn(kPoses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardPose, AnglesTurnTheCardTheWayTheirNamesSay) {
    // The position stays at zero and only the rotation is applied, so a result's z says directly
    // whether a point went away from the camera (positive) or towards it.
    auto corner = [](const CardPose& pose, double x, double y) {
        return pose.rotation() * cv::Vec3d(x, y, 0.0);
    };
    // Tilt: the top edge (y < 0) goes away from the camera.
    EXPECT_GT(corner({{}, 30.0, 0.0, 0.0}, 0.0, -0.05)[2], 0.01);
    // Turn: the right edge goes away.
    EXPECT_GT(corner({{}, 0.0, 30.0, 0.0}, 0.05, 0.0)[2], 0.01);
    // Roll: clockwise in the frame, so the right end of the card's x axis goes down (y grows).
    const cv::Vec3d rolled = corner({{}, 0.0, 0.0, 30.0}, 0.05, 0.0);
    // A point 0.05 m from the axis turned by 30 degrees moves 0.05 * sin 30 = 0.025 m, so a bound
    // of 0.02 catches a wrong sign as well as an angle taken in the wrong unit.
    EXPECT_GT(rolled[1], 0.02);
    EXPECT_NEAR(rolled[2], 0.0, 1e-12);
    // Every rotation is a rotation.
    const cv::Matx33d r = CardPose{{}, 37.0, -21.0, 64.0}.rotation();
    // A matrix times its transpose gives the identity for mirrorings too; the determinant of +1 in
    // the next check is what rules those out.
    EXPECT_LT(cv::norm(r.t() * r - cv::Matx33d::eye()), 1e-12);
    EXPECT_NEAR(cv::determinant(r), 1.0, 1e-12);
}

TEST(VirtualCamera, ACardIsAtItsTruthCornersWhileTheHandShakes) {
    // The settings are filled by position, so the order of the fields in VirtualCameraSettings
    // matters here.
    VirtualCamera camera({CameraModel::fromFieldOfView({640, 480}), 3, 30.0});
    camera.effects().shakeDegrees = 1.0;
    camera.addCard("rojo", plainPicture({0, 0, 255}), kCardWidth);
    const CardPose pose{{0.0, 0.0, 0.25}, 20.0, 0.0, 0.0};
    camera.show("rojo", pose);
    // The projection of the unshaken pose serves as the reference for how far the shake has moved
    // the card.
    const auto still = projectedCorners(camera.camera(), pose, kCardWidth, kCardWidth * 0.75);
    double moved = 0.0;
    for (int i = 0; i < 5; ++i) {
        const VirtualFrame frame = camera.render();
        const auto& truth = frame.cards.at("rojo");
        // The largest shift of five frames is kept because the drift may pass close to zero in a
        // single one.
        moved = std::max(moved, cv::norm(truth[0] - still[0]));
        // The truth has to follow the shake frame by frame: corners taken from the unshaken pose
        // would leave red outside the outline.
        expectRedExactlyInside(frame.image, truth);
    }
    EXPECT_GT(moved, 0.5) << "the shake should move the card on screen";
}

TEST(VirtualCamera, TheShakeDriftsSmoothlyByAboutItsSize) {
    VirtualCamera camera({CameraModel::fromFieldOfView({640, 480}), 11, 30.0});
    camera.effects().shakeDegrees = 0.5;
    camera.addCard("c", busyPicture(), kCardWidth);
    camera.show("c", {{0.0, 0.0, 0.3}, 0.0, 0.0, 0.0});
    std::vector<cv::Point2f> centres;
    for (int i = 0; i < 300; ++i) {
        const auto c = camera.render().cards.at("c");
        // The card faces the camera on its axis, so the mean of its corners stays close to its
        // projected centre under these small angles.
        centres.push_back((c[0] + c[1] + c[2] + c[3]) * 0.25f);
    }
    // Pixel centres lie on whole coordinates, so the middle of 640 columns is (0 + 639) / 2 =
    // 319.5.
    const cv::Point2f middle(319.5f, 239.5f);
    double spread = 0.0, step = 0.0;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const cv::Point2f off = centres[i] - middle;
        // Only x is measured, since the expected size below is worked out for the turn about the y
        // axis alone.
        spread += off.x * off.x;
        if (i > 0)
            step += std::pow(centres[i].x - centres[i - 1].x, 2);
    }
    const double rms = std::sqrt(spread / centres.size());
    const double stepRms = std::sqrt(step / (centres.size() - 1));
    // 0.5 degrees about the y axis moves the picture by about fx * 0.5 degrees = 4.8 px.
    const double expected = 554.26 * 0.5 * std::numbers::pi / 180.0;
    // The bounds come to about 2.4 and 7.7 px around the expected 4.8. They are wide because
    // neighbouring frames are alike, so 300 of them hold far fewer independent samples.
    EXPECT_GT(rms, 0.5 * expected);
    EXPECT_LT(rms, 1.6 * expected);
    // A hand drifts: one frame moves it much less than it wanders in all.
    EXPECT_LT(stepRms, 0.35 * rms);
}

TEST(VirtualCamera, TheSameSeedGivesTheSameFramesAndAnotherSeedOthers) {
    auto run = [](std::uint32_t seed) {
        // The shake is left at its default here, so it is part of what the seed has to reproduce.
        VirtualCameraSettings settings;
        settings.seed = seed;
        VirtualCamera camera(settings);
        CameraEffects& fx = camera.effects();
        fx.blurSigma = 0.8;
        fx.motionBlurPixels = 4.0;
        fx.motionBlurDegrees = 30.0;
        fx.noiseSigma = 4.0;
        fx.lighting = 0.8;
        fx.lightingGradient = 0.3;
        fx.occlusion = 0.2;
        camera.addCard("a", busyPicture(), kCardWidth);
        camera.addCard("b", plainPicture({30, 160, 60}), 0.06);
        camera.show("a", {{-0.03, 0.0, 0.3}, 20.0, 0.0, 0.0});
        camera.moveTo("b", {{0.05, 0.02, 0.3}, 20.0, 0.0, 10.0}, 1);
        std::vector<cv::Mat> frames;
        for (int i = 0; i < 4; ++i) {
            // The move starts with the third frame and takes three, so the last two frames are
            // taken while the card is on its way.
            if (i == 2)
                camera.moveTo("a", {{-0.02, 0.01, 0.28}, 25.0, 5.0, 0.0}, 3);
            frames.push_back(camera.render().image);
        }
        return frames;
    };
    const auto first = run(5), again = run(5), other = run(6);
    for (std::size_t i = 0; i < first.size(); ++i) {
        // The largest difference of any channel value must be zero, which means the frames are
        // identical bit for bit.
        EXPECT_EQ(cv::norm(first[i], again[i], cv::NORM_INF), 0.0) << "frame " << i;
        // total() counts pixels and not channels, so this is the mean difference per pixel summed
        // over its three channels. It must exceed one level, so a few stray pixels are not enough.
        EXPECT_GT(cv::norm(first[i], other[i], cv::NORM_L1) / first[i].total(), 1.0)
            << "frame " << i;
    }
    // The noise differs from frame to frame too.
    EXPECT_GT(cv::norm(first[0], first[1], cv::NORM_L1), 0.0);
}

// Sum of squared Sobel responses along x and y.
std::pair<double, double> gradientEnergy(const cv::Mat& image) {
    cv::Mat grey, gx, gy;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    // The responses are signed and exceed 255; an 8-bit result would cut off the negative half and
    // the strong edges.
    cv::Sobel(grey, gx, CV_32F, 1, 0);
    cv::Sobel(grey, gy, CV_32F, 0, 1);
    return {gx.dot(gx), gy.dot(gy)};
}

class VirtualCameraEffects : public testing::Test {
protected:
    // The same scene each time: a busy card facing the camera, no shake.
    cv::Mat frameWith(const CameraEffects& effects) {
        VirtualCamera camera = stillCamera(21);
        // This replaces the whole set, including the zero shake from stillCamera, so the effects
        // passed in must themselves have shakeDegrees at zero, as those from none() do.
        camera.effects() = effects;
        camera.addCard("c", busyPicture(), kCardWidth);
        camera.show("c", {{0.0, 0.0, 0.2}, 0.0, 0.0, 0.0});
        return camera.render().image;
    }
    CameraEffects none() {
        CameraEffects e;
        e.shakeDegrees = 0.0;
        return e;
    }
};

TEST_F(VirtualCameraEffects, FocusBlurLowersTheGradientEnergy) {
    CameraEffects blurred = none();
    blurred.blurSigma = 2.0;
    const auto [sx, sy] = gradientEnergy(frameWith(none()));
    const auto [bx, by] = gradientEnergy(frameWith(blurred));
    EXPECT_LT(bx, 0.5 * sx);
    EXPECT_LT(by, 0.5 * sy);
}

// A smear along x flattens brightness changes along x, while changes along y largely survive. The
// surviving bound is 0.65 and not 1 because slanted and curved edges, such as the circle's, lose
// some energy in both directions.
TEST_F(VirtualCameraEffects, MotionBlurSmearsAlongItsDirectionOnly) {
    const auto [sx, sy] = gradientEnergy(frameWith(none()));
    CameraEffects along = none();
    along.motionBlurPixels = 12.0;
    along.motionBlurDegrees = 0.0; // along the frame's x
    const auto [hx, hy] = gradientEnergy(frameWith(along));
    EXPECT_LT(hx, 0.4 * sx);
    EXPECT_GT(hy, 0.65 * sy);
    // The length of 12 px stays set; only the direction changes, so the expectations swap axes.
    along.motionBlurDegrees = 90.0;
    const auto [vx, vy] = gradientEnergy(frameWith(along));
    EXPECT_GT(vx, 0.65 * sx);
    EXPECT_LT(vy, 0.4 * sy);
    // A smear keeps the picture's brightness.
    EXPECT_NEAR(cv::mean(frameWith(along))[1], cv::mean(frameWith(none()))[1], 0.5);
}

TEST_F(VirtualCameraEffects, NoiseAddsItsVarianceOnAFlatArea) {
    // At 0.15 m the card is about 370 x 277 px and covers x 135 to 504 and y 101 to 378. The
    // cut-out, x 220 to 419 and y 160 to 319, therefore holds card alone, and no edge adds to its
    // deviation.
    auto flatFrame = [](double sigma) {
        VirtualCamera camera = stillCamera(4);
        camera.effects().noiseSigma = sigma;
        // Mid-grey lies almost 16 sigma from black and white even at sigma 8, so no noise is
        // clipped, which would lower the variance and shift the mean.
        camera.addCard("gris", plainPicture({128, 128, 128}), kCardWidth);
        camera.show("gris", {{0.0, 0.0, 0.15}, 0.0, 0.0, 0.0});
        return camera.render().image(cv::Rect(220, 160, 200, 160)).clone();
    };
    for (const double sigma : {3.0, 8.0}) {
        cv::Scalar cleanMean, cleanDev, mean, dev;
        cv::meanStdDev(flatFrame(0.0), cleanMean, cleanDev);
        cv::meanStdDev(flatFrame(sigma), mean, dev);
        for (int c = 0; c < 3; ++c) {
            EXPECT_LT(cleanDev[c], 0.01);
            // Variances of independent sources add, so their difference is the noise alone. The
            // tolerance is 0.55 at sigma 3 and 3.3 at sigma 8; its fixed 0.1 leaves room for
            // rounding to whole levels, which adds about 1/12.
            EXPECT_NEAR(dev[c] * dev[c] - cleanDev[c] * cleanDev[c], sigma * sigma,
                        0.05 * sigma * sigma + 0.1)
                << "sigma " << sigma << " channel " << c;
            EXPECT_NEAR(mean[c], cleanMean[c], 0.2);
        }
    }
}

TEST_F(VirtualCameraEffects, LightingScalesTheFrameAndItsGradientFallsAcross) {
    const cv::Mat lit = frameWith(none());
    CameraEffects dim = none();
    dim.lighting = 0.5;
    const cv::Mat dimmed = frameWith(dim);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(cv::mean(dimmed)[c], 0.5 * cv::mean(lit)[c], 0.6);

    CameraEffects falling = none();
    falling.lightingGradient = 0.4;
    const cv::Mat graded = frameWith(falling);
    // A column is compared with the same column of the ungraded frame, because card and desk
    // differ in brightness from place to place.
    auto column = [](const cv::Mat& m, int x) { return cv::mean(m.col(x))[1]; };
    EXPECT_NEAR(column(graded, 0), column(lit, 0), 0.6);
    // The factor falls from 1 at column 0 to 1 - 0.4 = 0.6 at column 639. At column 320 it is 1 -
    // 0.4 * 320 / 639, about 0.80, which pins the fall as linear.
    EXPECT_NEAR(column(graded, lit.cols - 1), 0.6 * column(lit, lit.cols - 1), 0.6);
    EXPECT_NEAR(column(graded, 320), (1.0 - 0.4 * 320.0 / 639.0) * column(lit, 320), 0.6);
}

struct OcclusionCase {
    const char* name;
    double share;
    CardPose pose;
};
void PrintTo(const OcclusionCase& c, std::ostream* out) {
    *out << c.name;
}

class VirtualCameraOcclusion : public testing::TestWithParam<OcclusionCase> {};

// The share is measured on the card and not on the screen: on a turned card equal screen widths
// are not equal card widths. Samples are therefore laid out evenly on the card and mapped into the
// frame.
TEST_P(VirtualCameraOcclusion, TheHandCoversItsShareOfTheCardFromTheRight) {
    const OcclusionCase& c = GetParam();
    VirtualCamera camera = stillCamera();
    camera.effects().occlusion = c.share;
    camera.addCard("rojo", plainPicture({0, 0, 255}), kCardWidth);
    camera.show("rojo", c.pose);
    const VirtualFrame frame = camera.render();
    const auto& truth = frame.cards.at("rojo");
    // Card coordinates (0 to 1 across, 0 to 1 down) to frame pixels.
    const std::vector<cv::Point2f> unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const cv::Matx33d toFrame =
        cv::getPerspectiveTransform(unit, std::vector<cv::Point2f>(truth.begin(), truth.end()));
    int samples = 0, covered = 0, coveredOnTheLeft = 0, openOnTheRight = 0;
    // The grid stays off the card's very edge, where a pixel mixed with desk would count as
    // hidden.
    for (double v = 0.02; v < 0.99; v += 0.02)
        for (double u = 0.01; u < 1.0; u += 0.01) {
            // The mapping gives homogeneous coordinates, so x and y mean pixels only after
            // division by the third value.
            const cv::Vec3d p = toFrame * cv::Vec3d(u, v, 1.0);
            const cv::Point pixel(static_cast<int>(std::lround(p[0] / p[2])),
                                  static_cast<int>(std::lround(p[1] / p[2])));
            const bool hidden = !isRed(frame.image.at<cv::Vec3b>(pixel));
            ++samples;
            covered += hidden ? 1 : 0;
            // With a share of 0.4 the hand's edge is at u = 0.6: samples left of 0.54 must be open
            // and those right of 0.66 covered. The strip between counts only towards the total
            // share.
            if (u < 1.0 - c.share - 0.06)
                coveredOnTheLeft += hidden ? 1 : 0;
            if (u > 1.0 - c.share + 0.06)
                openOnTheRight += hidden ? 0 : 1;
        }
    EXPECT_NEAR(static_cast<double>(covered) / samples, c.share, 0.03);
    EXPECT_EQ(coveredOnTheLeft, 0);
    EXPECT_EQ(openOnTheRight, 0);
    // The hand is the colour of a hand, not of the desk's wall or paper.
    const cv::Vec3d q = toFrame * cv::Vec3d(1.0 - c.share / 2, 0.5, 1.0);
    const cv::Vec3b hand = frame.image.at<cv::Vec3b>(
        cv::Point(static_cast<int>(q[0] / q[2]), static_cast<int>(q[1] / q[2])));
    // In blue, green, red order these two checks ask for red above green above blue.
    EXPECT_GT(hand[2], hand[1]);
    EXPECT_GT(hand[1], hand[0]);
}

INSTANTIATE_TEST_SUITE_P(Table, VirtualCameraOcclusion,
                         testing::Values(OcclusionCase{"frontal40", 0.4, {{0, 0, 0.2}, 0, 0, 0}},
                                         OcclusionCase{"turned25", 0.25, {{0, 0, 0.22}, 0, 40, 0}},
                                         OcclusionCase{"tilted70", 0.7, {{0, 0, 0.2}, 45, 0, 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualCamera, NoOcclusionAndFullOcclusion) {
    VirtualCamera camera = stillCamera();
    camera.addCard("rojo", plainPicture({0, 0, 255}), kCardWidth);
    camera.show("rojo", {{0, 0, 0.2}, 0, 0, 0});
    camera.effects().occlusion = 1.0;
    const VirtualFrame hidden = camera.render();
    EXPECT_EQ(hidden.cards.count("rojo"), 1u) << "a covered card is still in view";
    cv::Mat red;
    // The bounds of inRange are inclusive, so 201 and 59 select the same pixels as the strict
    // comparisons in isRed.
    cv::inRange(hidden.image, cv::Scalar(0, 0, 201), cv::Scalar(59, 59, 255), red);
    EXPECT_EQ(cv::countNonZero(red), 0);
}

TEST(VirtualCamera, MoveToReachesThePoseAfterItsFramesAndIsHalfWayMidway) {
    VirtualCamera camera = stillCamera();
    camera.addCard("c", busyPicture(), kCardWidth);
    const CardPose a{{-0.04, 0.02, 0.30}, 0.0, 10.0, 0.0};
    const CardPose b{{0.04, -0.02, 0.40}, 30.0, -10.0, 20.0};
    camera.show("c", a);
    ASSERT_TRUE(camera.moveTo("c", b, 10));
    EXPECT_EQ(camera.poseOf("c")->position, a.position) << "the move starts with the next frame";
    for (int i = 0; i < 5; ++i)
        camera.render();
    // Five of ten frames put the card at (0, 0, 0.35) with tilt 15 and roll 10. An easing
    // symmetric about the middle would pass too, so the speed along the way is not fixed here.
    const CardPose half = *camera.poseOf("c");
    EXPECT_LT(cv::norm(half.position - (a.position + b.position) * 0.5), 1e-12);
    EXPECT_NEAR(half.tiltDegrees, 15.0, 1e-12);
    EXPECT_NEAR(half.rollDegrees, 10.0, 1e-12);
    VirtualFrame frame;
    for (int i = 0; i < 5; ++i)
        frame = camera.render();
    // Equality is exact on purpose: the finished move must hold the target itself, not a blend of
    // both ends with a rounding error.
    EXPECT_EQ(camera.poseOf("c")->position, b.position);
    EXPECT_EQ(camera.poseOf("c")->tiltDegrees, b.tiltDegrees);
    const auto expected = projectedCorners(camera.camera(), b, kCardWidth, kCardWidth * 0.75);
    // The tenth frame already shows the card at the target; arrival is not one frame late.
    EXPECT_LT(cv::norm(frame.cards.at("c")[2] - expected[2]), 1e-3);
    // Then it stays.
    camera.render();
    EXPECT_EQ(camera.poseOf("c")->position, b.position);

    // A card not in view appears where it is sent; a move of no frames takes one.
    camera.hide("c");
    // There is no earlier pose to start from, so the twenty frames are not used and the pose is
    // set before anything is rendered.
    ASSERT_TRUE(camera.moveTo("c", a, 20));
    EXPECT_EQ(camera.poseOf("c")->position, a.position);
    ASSERT_TRUE(camera.moveTo("c", b, 0));
    camera.render();
    EXPECT_EQ(camera.poseOf("c")->position, b.position);
}

TEST(VirtualCamera, HiddenAndUnknownCardsAreNeitherDrawnNorListed) {
    VirtualCamera camera = stillCamera();
    camera.addCard("rojo", plainPicture({0, 0, 255}), kCardWidth);
    camera.addCard("otra", busyPicture(), kCardWidth);
    EXPECT_FALSE(camera.show("nadie", {}));
    EXPECT_FALSE(camera.moveTo("nadie", {}, 3));
    EXPECT_FALSE(camera.inView("rojo"));
    EXPECT_FALSE(camera.poseOf("rojo").has_value());
    // The names come back in alphabetical order, not in the order added, and include cards that
    // are not shown.
    EXPECT_EQ(camera.cardNames(), (std::vector<std::string>{"otra", "rojo"}));

    camera.show("rojo", {{0, 0, 0.25}, 0, 0, 0});
    // At 0.25 m the frame reaches to about x = 0.144, while this card spans 0.25 to 0.35. It is
    // shown, yet has no place in the list.
    camera.show("otra", {{0.3, 0, 0.25}, 0, 0, 0}); // off to the right, out of the frame
    camera.hide("rojo");
    const VirtualFrame frame = camera.render();
    EXPECT_TRUE(frame.cards.empty());
    cv::Mat red;
    cv::inRange(frame.image, cv::Scalar(0, 0, 201), cv::Scalar(59, 59, 255), red);
    EXPECT_EQ(cv::countNonZero(red), 0);

    // Hiding keeps the picture, so the card can be shown again without another addCard. The other
    // card is still shown outside the frame, hence a count of one.
    camera.show("rojo", {{0, 0, 0.25}, 0, 0, 0});
    EXPECT_EQ(camera.render().cards.size(), 1u);
    camera.hideAll();
    EXPECT_TRUE(camera.render().cards.empty());
}

// Expected outcome for one placement. For "reachingBehindTheLens" the turn brings the left edge
// forward by 0.05 * sin 60 = 0.043 m from a distance of 0.02 m, so part of the card has no valid
// projection. "seenFromBehind" lies wholly in front, but its printed side faces away.
struct FramingCase {
    const char* name;
    CardPose pose;
    bool listed;
};
void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

class VirtualCameraFraming : public testing::TestWithParam<FramingCase> {};

TEST_P(VirtualCameraFraming, ACardIsListedWhenAnyOfItIsInTheFrame) {
    VirtualCamera camera = stillCamera();
    camera.addCard("rojo", plainPicture({0, 0, 255}), kCardWidth);
    camera.show("rojo", GetParam().pose);
    const VirtualFrame frame = camera.render();
    cv::Mat red;
    cv::inRange(frame.image, cv::Scalar(0, 0, 201), cv::Scalar(59, 59, 255), red);
    EXPECT_EQ(frame.cards.count("rojo"), GetParam().listed ? 1u : 0u);
    // The list and the picture must agree in both directions: red without an entry fails just as
    // an entry without red does.
    EXPECT_EQ(cv::countNonZero(red) > 0, GetParam().listed);
    if (GetParam().listed)
        expectRedExactlyInside(frame.image, frame.cards.at("rojo"));
}

// At 0.3 m the frame is 0.346 m wide: its right edge is at x = 0.173.
INSTANTIATE_TEST_SUITE_P(
    Table, VirtualCameraFraming,
    testing::Values(FramingCase{"halfOutRight", {{0.173, 0, 0.3}, 0, 0, 0}, true},
                    FramingCase{"cornerInTopLeft", {{-0.20, -0.15, 0.3}, 0, 0, 45}, true},
                    FramingCase{"whollyOutRight", {{0.26, 0, 0.3}, 0, 0, 0}, false},
                    FramingCase{"whollyOutBelow", {{0, 0.2, 0.3}, 0, 0, 0}, false},
                    FramingCase{"behindTheCamera", {{0, 0, -0.3}, 0, 0, 0}, false},
                    FramingCase{"reachingBehindTheLens", {{0, 0, 0.02}, 0, 60, 0}, false},
                    FramingCase{"seenFromBehind", {{0, 0, 0.3}, 0, 120, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualCamera, ALensWithDistortionBendsTheCardToItsTruthCorners) {
    VirtualCameraSettings settings;
    // OpenCV reads these as k1, k2, p1, p2, k3. The negative k1 pulls points towards the middle,
    // more strongly the farther out they are.
    settings.camera.distortion = (cv::Mat_<double>(1, 5) << -0.25, 0.08, 0.0, 0.0, 0.0);
    VirtualCamera camera(settings);
    camera.effects().shakeDegrees = 0.0;
    camera.addCard("rojo", plainPicture({0, 0, 255}), 0.08);
    const CardPose pose{{0.07, 0.05, 0.25}, 10.0, 0.0, 0.0};
    camera.show("rojo", pose);
    const VirtualFrame frame = camera.render();
    const auto expected = projectedCorners(camera.camera(), pose, 0.08, 0.06);
    // The same pose through a lens without distortion. Without this comparison the test would also
    // pass if the distortion had no effect at all.
    const auto pinhole =
        projectedCorners(CameraModel::fromFieldOfView({640, 480}), pose, 0.08, 0.06);
    const auto& truth = frame.cards.at("rojo");
    EXPECT_LT(cv::norm(truth[2] - expected[2]), 1e-3);
    // The bottom right corner is the farthest from the middle of the frame, so it shows the bend
    // most clearly.
    EXPECT_GT(cv::norm(expected[2] - pinhole[2]), 5.0) << "the lens should bend the corner in";
    // The sides bow, so only the inside of the corners' outline is checked, shrunk a little.
    const cv::Point2f centre = (truth[0] + truth[1] + truth[2] + truth[3]) * 0.25f;
    std::array<cv::Point2f, 4> shrunk;
    for (int i = 0; i < 4; ++i)
        shrunk[i] = centre + (truth[i] - centre) * 0.9f;
    int wrong = 0;
    for (int i = 0; i < 4; ++i) {
        // Points are taken along the lines from the centre to the corners, where bowed sides do
        // not interfere. A corner is some 110 px from the centre, so 0.97 is about 3 px inside it
        // and 1.04 about 4 px beyond.
        const cv::Point2f nearCorner = centre + (truth[i] - centre) * 0.97f;
        wrong += isRed(frame.image.at<cv::Vec3b>(cv::Point(nearCorner))) ? 0 : 1;
        const cv::Point2f beyond = centre + (truth[i] - centre) * 1.04f;
        wrong += isRed(frame.image.at<cv::Vec3b>(cv::Point(beyond))) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(VirtualCamera, PicturesOfOneOrFourChannelsAreCardsAndBadOnesAreRefused) {
    VirtualCamera camera = stillCamera();
    // A single channel has to become three equal ones, which the exact comparison with (90, 90,
    // 90) checks.
    camera.addCard("gris", cv::Mat(100, 100, CV_8UC1, cv::Scalar(90)), 0.05);
    cv::Mat clear(100, 100, CV_8UC4, cv::Scalar(0, 0, 255, 0)); // transparent: white paper
    camera.addCard("clara", clear, 0.05);
    camera.show("gris", {{-0.04, 0, 0.2}, 0, 0, 0});
    camera.show("clara", {{0.04, 0, 0.2}, 0, 0, 0});
    const VirtualFrame frame = camera.render();
    // Both cards face the camera, so the midpoint of two opposite corners is the card's centre.
    // They end 0.03 m apart and cannot cover each other.
    auto middle = [&](const std::string& name) {
        const auto& c = frame.cards.at(name);
        return frame.image.at<cv::Vec3b>(cv::Point((c[0] + c[2]) * 0.5f));
    };
    EXPECT_EQ(middle("gris"), cv::Vec3b(90, 90, 90));
    EXPECT_EQ(middle("clara"), cv::Vec3b(255, 255, 255));

    // Returns the message of the refusal. "accepted" contains none of the texts looked for, so a
    // picture wrongly taken fails the check; an exception of another type ends the test.
    auto refusal = [&](const cv::Mat& picture, double width) {
        try {
            camera.addCard("mala", picture, width);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_NE(refusal(cv::Mat(), 0.1).find("\"mala\": expected a picture"), std::string::npos);
    // Size and channel count are fine here; it is the floating-point depth that must be refused.
    EXPECT_NE(refusal(cv::Mat(10, 10, CV_32FC3), 0.1).find("found 10x10, 3 channel"),
              std::string::npos);
    EXPECT_NE(refusal(cv::Mat(10, 10, CV_8UC2), 0.1).find("2 channel"), std::string::npos);
    EXPECT_NE(refusal(plainPicture({0, 0, 0}), 0.0).find("printed width"), std::string::npos);
    // Every ordered comparison with NaN is false, so a plain test for width <= 0 would let it
    // through.
    EXPECT_NE(refusal(plainPicture({0, 0, 0}), std::nan("")).find("printed width"),
              std::string::npos);
    // A refusal must leave nothing registered under the name.
    EXPECT_FALSE(camera.hasCard("mala"));
}

TEST(VirtualCamera, TheDeskIsNeitherFlatNorBusy) {
    VirtualCamera camera(VirtualCameraSettings{});
    const cv::Mat empty = camera.render().image;
    cv::Mat grey;
    cv::cvtColor(empty, grey, cv::COLOR_BGR2GRAY);
    cv::Scalar mean, dev;
    cv::meanStdDev(grey, mean, dev);
    EXPECT_GT(dev[0], 1.5) << "a desk has grain";
    EXPECT_LT(dev[0], 20.0) << "a desk is low in contrast";
    // Its strongest corner is weak beside a printed card's.
    auto strongestCorner = [](const cv::Mat& image) {
        cv::Mat response;
        // The smaller eigenvalue is high only where brightness changes in two directions, so it
        // ignores plain edges and measures what a corner tracker would pick.
        cv::cornerMinEigenVal(image, response, 3);
        double strongest = 0.0;
        cv::minMaxLoc(response, nullptr, &strongest);
        return strongest;
    };
    camera.addCard("c", busyPicture(), kCardWidth);
    // At 0.1 m the card is about 554 x 416 px and nearly fills the frame, so its print sets the
    // strongest corner.
    camera.show("c", {{0, 0, 0.1}, 0, 0, 0});
    cv::Mat card;
    cv::cvtColor(camera.render().image, card, cv::COLOR_BGR2GRAY);
    EXPECT_LT(strongestCorner(grey), 0.05 * strongestCorner(card));
}

// Writes a few frames for a person to look at: run with --gtest_also_run_disabled_tests and
// AULA_PREVIEW_DIR set to a folder.
TEST(VirtualCamera, DISABLED_WritesPreviewFrames) {
    const char* folder = std::getenv("AULA_PREVIEW_DIR");
    ASSERT_NE(folder, nullptr) << "set AULA_PREVIEW_DIR";
    const std::filesystem::path cards =
        std::filesystem::path(AULA_SOURCE_DIR) / "assets" / "pictures" / "fichas";
    const cv::Mat first = cv::imread((cards / "actividad01.png").string());
    const cv::Mat second = cv::imread((cards / "actividad02.png").string());
    // imread reports a missing or unreadable file through an empty image and does not throw.
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // Keeps the third frame, so the shake and noise have already advanced. The cameras below leave
    // the shake at its default.
    auto write = [&](const std::string& name, VirtualCamera& camera) {
        VirtualFrame frame;
        for (int i = 0; i < 3; ++i)
            frame = camera.render();
        cv::imwrite((std::filesystem::path(folder) / (name + ".png")).string(), frame.image);
    };
    {
        VirtualCamera camera;
        camera.addCard("a", first, 0.12);
        camera.show("a", {{0, 0, 0.25}, 0, 0, 0});
        write("frontal", camera);
    }
    {
        VirtualCamera camera;
        camera.addCard("a", first, 0.12);
        camera.show("a", {{0, 0.01, 0.25}, 50, 0, 0});
        camera.effects().blurSigma = 1.2;
        camera.effects().noiseSigma = 5.0;
        write("tilted50_blur_noise", camera);
    }
    {
        VirtualCamera camera;
        camera.addCard("a", first, 0.12);
        camera.show("a", {{0, 0, 0.25}, 15, 10, 0});
        camera.effects().occlusion = 0.4;
        write("occlusion40", camera);
    }
    {
        VirtualCamera camera;
        camera.addCard("a", first, 0.12);
        camera.addCard("b", second, 0.12);
        camera.show("b", {{0.07, 0.02, 0.35}, 35, 0, 8});
        camera.show("a", {{-0.06, -0.01, 0.35}, 35, 0, -5});
        CameraEffects& fx = camera.effects();
        fx.blurSigma = 0.8;
        fx.motionBlurPixels = 6;
        fx.motionBlurDegrees = 20;
        fx.noiseSigma = 4;
        fx.lighting = 0.85;
        fx.lightingGradient = 0.3;
        fx.occlusion = 0.2;
        write("two_cards_all_effects", camera);
    }
    {
        VirtualCamera camera;
        write("desk_only", camera);
    }
    {
        VirtualCamera camera;
        camera.addCard("a", first, 0.12);
        camera.show("a", {{0, 0.0, 0.3}, 72, 0, 0});
        write("steep_horizon", camera);
    }
}

} // namespace
} // namespace aula::vision
