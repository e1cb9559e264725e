#include "backends/vision/virtual_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace aula::vision {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegrees = kPi / 180.0;

// The desk's picture: 1 mm a pixel, a metre square; beyond it the picture is mirrored.
constexpr int kDeskPixels = 1024;
constexpr double kDeskMetresPerPixel = 0.001;
// Where the desk lies while no card is in view.
const CardPose kDefaultDeskPose{{0.0, 0.0, 0.40}, 25.0, 0.0, 0.0};
// The desk ends at a wall this far away (so a steep view never reaches the horizon's aliasing).
constexpr double kFarMetres = 4.0;
const cv::Scalar kWallColour(72, 78, 84);
// Nothing nearer than this to the camera is drawn: a card reaching behind the lens is left out.
constexpr double kNearMetres = 0.02;
// The white paper around a card's picture, as a share of the picture's width.
constexpr double kPaperShare = 0.035;
// The tremor drifts from one way to another over about this long.
constexpr double kShakeSeconds = 0.25;
// A hand's colour (BGR) and how much of its share of a card its finger edge wavers by.
const cv::Vec3d kHandColour(112, 146, 206);
constexpr double kFingerWaver = 0.03;
constexpr int kFingers = 4;

cv::Matx33d rotationX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}
cv::Matx33d rotationY(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}
cv::Matx33d rotationZ(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, -s, 0, s, c, 0, 0, 0, 1};
}

// Uniform in (0, 1), never 0, from one 32-bit draw: the standard distributions map differently
// between standard libraries, this mapping does not.
double uniformOpen(std::mt19937& g) {
    return (static_cast<double>(g()) + 0.5) / 4294967296.0;
}

// The normal distribution's quantile function: Acklam's rational approximation refined by one
// Halley step, good to about 1e-15.
double normalQuantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                   -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                   -1.556989798598866e+02, 6.680131188771972e+01,
                                   -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                   -2.400758277161838e+00, -2.549732539343734e+00,
                                   4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                   2.445134137142996e+00, 3.754408661907416e+00};
    double x;
    if (p < 0.02425) {
        const double q = std::sqrt(-2.0 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else if (p > 1.0 - 0.02425) {
        const double q = std::sqrt(-2.0 * std::log(1.0 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    }
    const double e = 0.5 * std::erfc(-x / std::numbers::sqrt2) - p;
    const double u = e * std::sqrt(2.0 * kPi) * std::exp(x * x / 2.0);
    return x - u / (1.0 + x * u / 2.0);
}

// A smooth random field in [-1, 1]: a coarse grid of uniform numbers enlarged with cubic
// interpolation.
cv::Mat smoothNoise(std::mt19937& g, cv::Size size, cv::Size grid) {
    cv::Mat coarse(grid, CV_32F);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            coarse.at<float>(y, x) = static_cast<float>(2.0 * uniformOpen(g) - 1.0);
    cv::Mat fine;
    cv::resize(coarse, fine, size, 0, 0, cv::INTER_CUBIC);
    return fine;
}

// The desk: light wood with a wavering grain and fibres, a few soft stains and shadows of things
// lying about. Everything is low in contrast and soft, so that a detector finds little on it that
// looks like a corner, yet it is not flat.
cv::Mat makeDesk(std::uint32_t seed) {
    std::seed_seq sequence{seed, 0x6465736bu};
    std::mt19937 g(sequence);
    const cv::Size size(kDeskPixels, kDeskPixels);

    const cv::Mat warp = smoothNoise(g, size, {6, 6});
    const cv::Mat fibres = smoothNoise(g, size, {24, 256}); // streaks along x
    const cv::Mat tone = smoothNoise(g, size, {5, 5});
    // Each number is drawn in a statement of its own: the order in which a call's arguments are
    // worked out is the compiler's choice, and the desk must not depend on it.
    const double period = 14.0 + 8.0 * uniformOpen(g);
    const double phase = 2.0 * kPi * uniformOpen(g);
    cv::Vec3d base;
    base[0] = 92 + 14 * uniformOpen(g);
    base[1] = 134 + 12 * uniformOpen(g);
    base[2] = 176 + 10 * uniformOpen(g);
    auto below = [&g](int n) { return static_cast<int>(g() % static_cast<std::uint32_t>(n)); };
    const cv::Vec3d grainColour(0.55, 0.8, 1.0); // darker rings are more red-brown than grey

    cv::Mat shade(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        const float* w = warp.ptr<float>(y);
        const float* f = fibres.ptr<float>(y);
        const float* t = tone.ptr<float>(y);
        float* out = shade.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            const double ring = std::sin(2.0 * kPi * (y + 45.0 * w[x]) / period + phase);
            out[x] = static_cast<float>(-7.0 * ring * ring + 4.0 * f[x] + 7.0 * t[x]);
        }
    }

    // Soft clutter: large faint shadows and a stain ring, drawn on the shade and blurred well
    // beyond any edge.
    cv::Mat clutter = cv::Mat::zeros(size, CV_32F);
    const int shadows = 3 + below(3);
    for (int i = 0; i < shadows; ++i) {
        cv::Point centre;
        centre.x = below(kDeskPixels);
        centre.y = below(kDeskPixels);
        cv::Size axes;
        axes.width = 60 + below(140);
        axes.height = 40 + below(100);
        const double angle = below(180);
        const double depth = -10.0 - 6.0 * uniformOpen(g);
        cv::ellipse(clutter, centre, axes, angle, 0, 360, cv::Scalar(depth), cv::FILLED,
                    cv::LINE_AA);
    }
    // Blurred at an eighth of the size, where it costs a sixty-fourth, then enlarged.
    cv::Mat smallClutter;
    cv::resize(clutter, smallClutter, size / 8, 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(smallClutter, smallClutter, cv::Size(), 28.0 / 8);
    cv::resize(smallClutter, clutter, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat ring = cv::Mat::zeros(size, CV_32F);
    cv::Point stain;
    stain.x = below(kDeskPixels);
    stain.y = below(kDeskPixels);
    const int stainRadius = 35 + below(20);
    cv::circle(ring, stain, stainRadius, cv::Scalar(-9.0), 7, cv::LINE_AA);
    cv::GaussianBlur(ring, ring, cv::Size(), 4.0);
    shade += clutter + ring;
    cv::GaussianBlur(shade, shade, cv::Size(), 1.2);

    cv::Mat desk(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        const float* s = shade.ptr<float>(y);
        cv::Vec3b* out = desk.ptr<cv::Vec3b>(y);
        for (int x = 0; x < size.width; ++x)
            for (int ch = 0; ch < 3; ++ch)
                out[x][ch] = cv::saturate_cast<uchar>(base[ch] + grainColour[ch] * s[x]);
    }
    return desk;
}

// A homography is undefined where its plane passes through the camera; such a plane is seen
// edge-on and draws nothing.
bool invertible(const cv::Matx33d& h) {
    const double det = cv::determinant(h);
    return std::isfinite(det) && std::abs(det) > 1e-12;
}

// The part of the polygon `points` where a x + b y + c < 0 (one edge of Sutherland-Hodgman).
std::vector<cv::Point2d> clipBelow(const std::vector<cv::Point2d>& points, cv::Vec3d line) {
    std::vector<cv::Point2d> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const cv::Point2d p = points[i], q = points[(i + 1) % points.size()];
        const double fp = line[0] * p.x + line[1] * p.y + line[2];
        const double fq = line[0] * q.x + line[1] * q.y + line[2];
        if (fp < 0)
            out.push_back(p);
        if ((fp < 0) != (fq < 0))
            out.push_back(p + (q - p) * (fp / (fp - fq)));
    }
    return out;
}

void fillPolygon(cv::Mat& image, const std::vector<cv::Point2d>& points, const cv::Scalar& colour) {
    if (points.size() < 3)
        return;
    // Sub-pixel corners: fillPoly takes fixed-point coordinates with `shift` fractional bits.
    constexpr int kShift = 4;
    std::vector<cv::Point> fixed;
    fixed.reserve(points.size());
    for (const cv::Point2d& p : points) {
        const double x = std::clamp(p.x, -1e5, 1e5), y = std::clamp(p.y, -1e5, 1e5);
        fixed.emplace_back(static_cast<int>(std::lround(x * (1 << kShift))),
                           static_cast<int>(std::lround(y * (1 << kShift))));
    }
    const cv::Point* polygon = fixed.data();
    const int count = static_cast<int>(fixed.size());
    cv::fillPoly(image, &polygon, &count, 1, colour, cv::LINE_AA, kShift);
}

// The homography taking picture pixels of a `pixels`-sized picture that covers `metres` of a
// plane (centred on the plane's origin) into the canvas.
cv::Matx33d planeHomography(const cv::Matx33d& k, const cv::Matx33d& r, const cv::Vec3d& t,
                            cv::Size pixels, cv::Size2d metres) {
    const double px = metres.width / pixels.width, py = metres.height / pixels.height;
    const cv::Matx33d toMetres(px, 0, 0.5 * px - 0.5 * metres.width, 0, py,
                               0.5 * py - 0.5 * metres.height, 0, 0, 1);
    const cv::Matx33d plane(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0), r(2, 1), t[2]);
    return k * plane * toMetres;
}

std::string describePicture(const cv::Mat& picture) {
    return std::to_string(picture.cols) + "x" + std::to_string(picture.rows) + ", " +
           std::to_string(picture.channels()) + " channel(s) of depth " +
           std::to_string(picture.depth());
}

} // namespace

cv::Matx33d CardPose::rotation() const {
    // Turned about its vertical axis, then tilted about its own horizontal one, then rolled in
    // its plane; the signs make the top edge and the right edge go away for positive angles.
    return rotationY(-turnDegrees * kDegrees) * rotationX(-tiltDegrees * kDegrees) *
           rotationZ(rollDegrees * kDegrees);
}

CardPose CardPose::between(const CardPose& a, const CardPose& b, double t) {
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    CardPose p;
    for (int i = 0; i < 3; ++i)
        p.position[i] = mix(a.position[i], b.position[i]);
    p.tiltDegrees = mix(a.tiltDegrees, b.tiltDegrees);
    p.turnDegrees = mix(a.turnDegrees, b.turnDegrees);
    p.rollDegrees = mix(a.rollDegrees, b.rollDegrees);
    return p;
}

VirtualCamera::VirtualCamera(VirtualCameraSettings settings) : settings_(std::move(settings)) {
    const CameraModel& camera = settings_.camera;
    if (camera.size.width <= 0 || camera.size.height <= 0 || !(camera.fx() > 0.0) ||
        !(camera.fy() > 0.0))
        throw std::invalid_argument(
            "VirtualCamera: the camera needs a positive size and focal "
            "lengths, found " +
            std::to_string(camera.size.width) + "x" + std::to_string(camera.size.height) +
            " with fx " + std::to_string(camera.fx()) + ", fy " + std::to_string(camera.fy()));
    if (!(settings_.framesPerSecond > 0.0 && std::isfinite(settings_.framesPerSecond)))
        throw std::invalid_argument("VirtualCamera: frames per second must be positive, found " +
                                    std::to_string(settings_.framesPerSecond));

    std::seed_seq shakeSeed{settings_.seed, 0x7368616bu};
    random_.seed(shakeSeed);
    std::seed_seq noiseSeed{settings_.seed, 0x6e6f6973u};
    noiseRandom_.seed(noiseSeed);
    desk_ = makeDesk(settings_.seed);
    cv::resize(desk_, deskHalf_, cv::Size(desk_.cols / 2, desk_.rows / 2), 0, 0, cv::INTER_AREA);

    // The tremor starts as if the hand had been holding the camera for a while.
    for (int i = 0; i < 3; ++i)
        shakeFast_[i] = gaussian(random_);
    shakeSlow_ = shakeFast_;
    for (int i = 0; i < 60; ++i)
        advanceShake();

    canvasMatrix_ = camera.matrix;
    canvasSize_ = camera.size;
    if (!camera.distortion.empty() && cv::countNonZero(camera.distortion) > 0) {
        // For every pixel of the frame, where the lens took it from on a pinhole picture; the
        // canvas is made large enough to hold all of those (at most twice the frame).
        const cv::Size size = camera.size;
        std::vector<cv::Point2f> pixels;
        pixels.reserve(size.area());
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                pixels.emplace_back(static_cast<float>(x), static_cast<float>(y));
        std::vector<cv::Point2f> ideal;
        cv::undistortPoints(pixels, ideal, camera.matrix, camera.distortion, cv::noArray(),
                            camera.matrix);
        cv::Rect2f bounds = cv::boundingRect(ideal);
        const cv::Rect2f limit(-0.5f * size.width, -0.5f * size.height, 2.0f * size.width,
                               2.0f * size.height);
        bounds = (bounds | cv::Rect2f(0, 0, static_cast<float>(size.width),
                                      static_cast<float>(size.height))) &
                 limit;
        const int ox = static_cast<int>(std::ceil(-bounds.x)) + 1;
        const int oy = static_cast<int>(std::ceil(-bounds.y)) + 1;
        canvasSize_ = cv::Size(static_cast<int>(std::ceil(bounds.br().x)) + ox + 1,
                               static_cast<int>(std::ceil(bounds.br().y)) + oy + 1);
        canvasMatrix_(0, 2) += ox;
        canvasMatrix_(1, 2) += oy;
        cv::Mat map(size, CV_32FC2);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const cv::Point2f p = ideal[static_cast<std::size_t>(y) * size.width + x];
                map.at<cv::Vec2f>(y, x) = cv::Vec2f(p.x + ox, p.y + oy);
            }
        cv::convertMaps(map, cv::noArray(), distortMap1_, distortMap2_, CV_16SC2);
    }
}

double VirtualCamera::gaussian(std::mt19937& generator) const {
    // Box and Muller's transform on our own uniform numbers.
    const double u1 = uniformOpen(generator), u2 = uniformOpen(generator);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

void VirtualCamera::advanceShake() {
    // Two first-order smoothing stages over white noise: the first drifts, the second takes the
    // corners off the drift. The factor keeps the output's RMS at 1 whatever the frame rate.
    const double a = std::exp(-1.0 / (kShakeSeconds * settings_.framesPerSecond));
    const double drive = std::sqrt(1.0 - a * a);
    for (int i = 0; i < 3; ++i) {
        shakeFast_[i] = a * shakeFast_[i] + drive * gaussian(random_);
        shakeSlow_[i] = a * shakeSlow_[i] + (1.0 - a) * shakeFast_[i];
    }
    const double unit = (1.0 + a) / std::sqrt(1.0 + a * a);
    const double amplitude = effects_.shakeDegrees * kDegrees * unit;
    const cv::Vec3d turn(shakeSlow_[0] * amplitude, shakeSlow_[1] * amplitude,
                         0.5 * shakeSlow_[2] * amplitude);
    cv::Mat r;
    cv::Rodrigues(turn, r);
    shake_ = cv::Matx33d(r);
}

void VirtualCamera::addCard(const std::string& name, const cv::Mat& picture,
                            double printedWidthMetres) {
    if (picture.empty() || picture.depth() != CV_8U ||
        (picture.channels() != 1 && picture.channels() != 3 && picture.channels() != 4))
        throw std::invalid_argument(
            "VirtualCamera.addCard: card \"" + name +
            "\": expected a picture of 1, 3 or 4 channels of 8 bits, "
            "found " +
            (picture.empty() ? std::string("an empty one") : describePicture(picture)));
    if (!(printedWidthMetres > 0.0 && std::isfinite(printedWidthMetres)))
        throw std::invalid_argument("VirtualCamera.addCard: card \"" + name +
                                    "\": the printed width must be a positive number of metres, "
                                    "found " +
                                    std::to_string(printedWidthMetres));
    Card& card = cards_[name];
    if (picture.channels() == 1) {
        cv::cvtColor(picture, card.picture, cv::COLOR_GRAY2BGR);
    } else if (picture.channels() == 3) {
        card.picture = picture.clone();
    } else {
        // Printed on white paper: what is transparent in the picture is paper.
        std::vector<cv::Mat> planes;
        cv::split(picture, planes);
        cv::Mat alpha;
        planes[3].convertTo(alpha, CV_32F, 1.0 / 255.0);
        cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha}, alpha);
        cv::Mat colour;
        cv::merge(std::vector<cv::Mat>(planes.begin(), planes.begin() + 3), colour);
        colour.convertTo(colour, CV_32FC3);
        cv::Mat white(colour.size(), CV_32FC3, cv::Scalar::all(255.0));
        cv::Mat mixed = colour.mul(alpha) + white.mul(cv::Scalar::all(1.0) - alpha);
        mixed.convertTo(card.picture, CV_8UC3);
    }
    card.widthMetres = printedWidthMetres;

    // The paper: a thin white margin, opaque; outside it, transparent black (premultiplied), so
    // that bilinear warping gives the paper's edge a soft, anti-aliased rim.
    card.borderPixels = std::max(1, static_cast<int>(std::lround(kPaperShare * card.picture.cols)));
    cv::Mat paper;
    cv::copyMakeBorder(card.picture, paper, card.borderPixels, card.borderPixels, card.borderPixels,
                       card.borderPixels, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    cv::cvtColor(paper, paper, cv::COLOR_BGR2BGRA);
    card.paper.clear();
    card.paper.push_back(paper);
    while (std::max(card.paper.back().cols, card.paper.back().rows) > 32) {
        const cv::Mat& last = card.paper.back();
        cv::Mat half;
        cv::resize(last, half, cv::Size((last.cols + 1) / 2, (last.rows + 1) / 2), 0, 0,
                   cv::INTER_AREA);
        card.paper.push_back(half);
    }
}

std::vector<std::string> VirtualCamera::cardNames() const {
    std::vector<std::string> names;
    for (const auto& [name, card] : cards_)
        names.push_back(name);
    return names;
}

bool VirtualCamera::hasCard(const std::string& name) const {
    return cards_.count(name) != 0;
}

bool VirtualCamera::show(const std::string& name, const CardPose& pose) {
    const auto it = cards_.find(name);
    if (it == cards_.end())
        return false;
    Card& card = it->second;
    card.inView = true;
    card.pose = card.from = card.to = pose;
    card.moveFrame = card.moveFrames = 0;
    card.shownOrder = ++shown_;
    return true;
}

bool VirtualCamera::moveTo(const std::string& name, const CardPose& pose, int frames) {
    const auto it = cards_.find(name);
    if (it == cards_.end())
        return false;
    Card& card = it->second;
    if (!card.inView)
        return show(name, pose);
    card.from = card.pose;
    card.to = pose;
    card.moveFrame = 0;
    card.moveFrames = std::max(1, frames);
    return true;
}

void VirtualCamera::hide(const std::string& name) {
    const auto it = cards_.find(name);
    if (it == cards_.end())
        return;
    it->second.inView = false;
    it->second.moveFrame = it->second.moveFrames = 0;
}

void VirtualCamera::hideAll() {
    for (auto& [name, card] : cards_)
        hide(name);
}

bool VirtualCamera::inView(const std::string& name) const {
    const auto it = cards_.find(name);
    return it != cards_.end() && it->second.inView;
}

std::optional<CardPose> VirtualCamera::poseOf(const std::string& name) const {
    const auto it = cards_.find(name);
    if (it == cards_.end() || !it->second.inView)
        return std::nullopt;
    return it->second.pose;
}

VirtualCamera::Placement VirtualCamera::place(const CardPose& pose) const {
    return {shake_ * pose.rotation(), shake_ * pose.position};
}

void VirtualCamera::drawDesk(cv::Mat& canvas, const cv::Matx33d& k) const {
    // The desk lies in the plane of the card that came into view last, or where a desk usually
    // is when none is in view.
    const Card* last = nullptr;
    for (const auto& [name, card] : cards_)
        if (card.inView && (last == nullptr || card.shownOrder > last->shownOrder))
            last = &card;
    const Placement desk = place(last != nullptr ? last->pose : kDefaultDeskPose);

    CameraModel full;
    full.size = canvas.size();
    full.matrix = k;
    const CameraModel half = full.scaledTo({(canvas.cols + 1) / 2, (canvas.rows + 1) / 2});
    cv::Mat small(half.size, CV_8UC3);
    const cv::Matx33d h =
        planeHomography(half.matrix, desk.rotation, desk.translation, deskHalf_.size(),
                        {desk_.cols * kDeskMetresPerPixel, desk_.rows * kDeskMetresPerPixel});
    if (!invertible(h)) {
        canvas.setTo(kWallColour);
        return;
    }
    const cv::Matx33d inverse = h.inv();
    cv::warpPerspective(deskHalf_, small, inverse, small.size(),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
    // A pixel looks at the desk at depth 1 / w, w being the last row of the inverse applied to
    // it; beyond the far limit (or behind the camera) the wall is seen instead.
    const cv::Vec3d beyond(inverse(2, 0), inverse(2, 1), inverse(2, 2) - 1.0 / kFarMetres);
    const double w = small.cols - 0.5, hgt = small.rows - 0.5;
    const std::vector<cv::Point2d> frame{{-0.5, -0.5}, {w, -0.5}, {w, hgt}, {-0.5, hgt}};
    fillPolygon(small, clipBelow(frame, beyond), kWallColour);
    cv::resize(small, canvas, canvas.size(), 0, 0, cv::INTER_LINEAR);
}

namespace {

// The soft shadow of the card's patch (of its opacity) on the canvas, `shadowShift` to the lower
// right of it.
void castShadow(cv::Mat& canvas, const cv::Mat& patch, const cv::Rect& box, double shadowSigma,
                cv::Point shadowShift) {
    // The shadow is soft, so it is blurred at a quarter of the size (a sixteenth of the cost)
    // and enlarged again.
    cv::Mat shadow, small;
    cv::extractChannel(patch, shadow, 3);
    cv::resize(shadow, small, cv::Size((box.width + 3) / 4, (box.height + 3) / 4), 0, 0,
               cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(), shadowSigma / 4);
    cv::resize(small, shadow, box.size(), 0, 0, cv::INTER_LINEAR);
    const cv::Rect shadowBox = (box + shadowShift) & cv::Rect(cv::Point(), canvas.size());
    for (int y = shadowBox.y; y < shadowBox.br().y; ++y) {
        const uchar* s = shadow.ptr<uchar>(y - shadowShift.y - box.y);
        cv::Vec3b* out = canvas.ptr<cv::Vec3b>(y);
        for (int x = shadowBox.x; x < shadowBox.br().x; ++x) {
            const int a = s[x - shadowShift.x - box.x];
            if (a == 0)
                continue;
            // At most 40 % darker under the card's middle.
            const int keep = 255 * 255 - 102 * a;
            for (int c = 0; c < 3; ++c)
                out[x][c] = static_cast<uchar>((out[x][c] * keep + 32512) / 65025);
        }
    }
}

// Premultiplied "over": the patch's colour plus what lies under it times what it lets through.
void composeOver(cv::Mat& canvas, const cv::Mat& patch, const cv::Rect& box) {
    for (int y = 0; y < box.height; ++y) {
        const cv::Vec4b* p = patch.ptr<cv::Vec4b>(y);
        cv::Vec3b* out = canvas.ptr<cv::Vec3b>(box.y + y) + box.x;
        for (int x = 0; x < box.width; ++x) {
            const int a = p[x][3];
            if (a == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                out[x][c] = cv::saturate_cast<uchar>(p[x][c] + (out[x][c] * (255 - a) + 127) / 255);
        }
    }
}

} // namespace

std::size_t VirtualCamera::paperLevel(const Card& card, const cv::Matx33d& k,
                                      const Placement& where, const cv::Size2d& paperMetres,
                                      std::vector<cv::Point2d>& corners) {
    const cv::Mat& full = card.paper.front();
    // The level whose pixels are not much smaller than the screen's: the longest edge of the
    // paper on screen against the level's width.
    const cv::Matx33d h0 =
        planeHomography(k, where.rotation, where.translation, full.size(), paperMetres);
    for (const cv::Point2d& p :
         {cv::Point2d(-0.5, -0.5), cv::Point2d(full.cols - 0.5, -0.5),
          cv::Point2d(full.cols - 0.5, full.rows - 0.5), cv::Point2d(-0.5, full.rows - 0.5)}) {
        const cv::Vec3d q = h0 * cv::Vec3d(p.x, p.y, 1.0);
        corners.emplace_back(q[0] / q[2], q[1] / q[2]);
    }
    double screen = 0.0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d e = corners[(i + 1) % 4] - corners[i];
        const double source = (i % 2 == 0) ? full.cols : full.rows;
        screen = std::max(screen, std::hypot(e.x, e.y) / source);
    }
    std::size_t level = 0;
    while (level + 1 < card.paper.size() && screen < 0.5 / static_cast<double>(1u << level))
        ++level;
    return level;
}

void VirtualCamera::drawCard(cv::Mat& canvas, const cv::Matx33d& k, const Card& card,
                             const Placement& where) const {
    const cv::Mat& full = card.paper.front();
    const double pitch = card.widthMetres / card.picture.cols;
    const cv::Size2d paperMetres(full.cols * pitch, full.rows * pitch);

    std::vector<cv::Point2d> corners;
    const cv::Mat& paper = card.paper[paperLevel(card, k, where, paperMetres, corners)];

    cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
    const double sizeOnScreen = std::max(box.width, box.height);
    // A soft shadow to the lower right, as from a lamp above and to the left.
    const double shadowSigma = std::clamp(0.012 * sizeOnScreen, 0.8, 6.0);
    const cv::Point shadowShift(static_cast<int>(std::lround(0.8 * shadowSigma)),
                                static_cast<int>(std::lround(1.2 * shadowSigma)));
    const int margin = static_cast<int>(std::ceil(3.0 * shadowSigma)) + 2;
    box =
        cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin) &
        cv::Rect(cv::Point(), canvas.size());
    if (box.empty())
        return;

    const cv::Matx33d h =
        cv::Matx33d(1, 0, -box.x, 0, 1, -box.y, 0, 0, 1) *
        planeHomography(k, where.rotation, where.translation, paper.size(), paperMetres);
    if (!invertible(h))
        return;
    cv::Mat patch;
    cv::warpPerspective(paper, patch, h.inv(), box.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));

    castShadow(canvas, patch, box, shadowSigma, shadowShift);
    composeOver(canvas, patch, box);
}

void VirtualCamera::drawHand(cv::Mat& image, const Card& card, const Placement& where) const {
    const double share = std::clamp(effects_.occlusion, 0.0, 1.0);
    if (share <= 0.0)
        return;
    // The hand lies on the card from its right edge. Over the card its finger edge wavers by
    // whole periods, so it covers exactly `share` of the card; beyond the card it reaches on to
    // the right, its corners rounded, off the card.
    const double w = card.widthMetres;
    const double hgt = w * card.picture.rows / card.picture.cols;
    const double edge = 0.5 * w - share * w;
    const double overhang = 0.15 * std::min(w, hgt);
    const double reach = 0.5 * w + 1.5 * w; // on towards the wrist, usually out of the frame
    // The finger edge wavers less near the card's edges, so that it never leaves the card.
    const double waver = kFingerWaver * w * std::min({1.0, share / 0.1, (1.0 - share) / 0.1});
    std::vector<cv::Point3d> outline;
    constexpr int kSteps = 48;
    for (int i = 0; i <= kSteps; ++i) {
        const double y = -0.5 * hgt + hgt * i / kSteps;
        outline.emplace_back(edge + waver * std::sin(2.0 * kPi * kFingers * i / kSteps), y, 0.0);
    }
    // Below the card, round to the right; along the far side; above the card, round back.
    constexpr int kRound = 8;
    for (int i = 0; i <= kRound; ++i) {
        const double a = 0.5 * kPi * i / kRound;
        outline.emplace_back(edge + overhang * (1.0 - std::cos(a)),
                             0.5 * hgt + overhang * std::sin(a), 0.0);
    }
    outline.emplace_back(reach, 0.5 * hgt + overhang, 0.0);
    outline.emplace_back(reach, -0.5 * hgt - overhang, 0.0);
    for (int i = kRound; i >= 0; --i) {
        const double a = 0.5 * kPi * i / kRound;
        outline.emplace_back(edge + overhang * (1.0 - std::cos(a)),
                             -0.5 * hgt - overhang * std::sin(a), 0.0);
    }

    std::vector<cv::Point3d> inFront;
    for (const cv::Point3d& p : outline) {
        const cv::Vec3d q = where.rotation * cv::Vec3d(p.x, p.y, p.z) + where.translation;
        if (q[2] > kNearMetres)
            inFront.push_back(p);
    }
    if (inFront.size() < 3)
        return;
    cv::Mat rotation(where.rotation), rvec;
    cv::Rodrigues(rotation, rvec);
    std::vector<cv::Point2d> projected;
    cv::projectPoints(inFront, rvec, cv::Mat(where.translation), settings_.camera.matrix,
                      settings_.camera.distortion, projected);
    const double light = std::max(0.0, effects_.lighting);
    fillPolygon(image, projected,
                cv::Scalar(kHandColour[0] * light, kHandColour[1] * light, kHandColour[2] * light));
}

void VirtualCamera::applyLighting(cv::Mat& image) const {
    const double gain = std::max(0.0, effects_.lighting);
    const double fall = std::clamp(effects_.lightingGradient, 0.0, 1.0);
    if (gain == 1.0 && fall == 0.0)
        return;
    // One factor a column, in 12-bit fixed point (within 0.03 grey levels), the same for each of
    // its channels; 32-bit arithmetic lets the compiler vectorise the loop.
    const int channels = image.channels();
    std::vector<std::uint32_t> factor(static_cast<std::size_t>(image.cols) * channels);
    for (int x = 0; x < image.cols; ++x) {
        const double along = image.cols > 1 ? static_cast<double>(x) / (image.cols - 1) : 0.0;
        const double f = std::min(gain * (1.0 - fall * along), 255.0);
        for (int c = 0; c < channels; ++c)
            factor[static_cast<std::size_t>(x) * channels + c] =
                static_cast<std::uint32_t>(std::lround(f * 4096.0));
    }
    const std::uint32_t* f = factor.data();
    const std::size_t n = factor.size();
    for (int y = 0; y < image.rows; ++y) {
        uchar* p = image.ptr<uchar>(y);
        for (std::size_t i = 0; i < n; ++i)
            p[i] = static_cast<uchar>(std::min<std::uint32_t>(255u, (p[i] * f[i] + 2048u) >> 12));
    }
}

void VirtualCamera::applyMotionBlur(cv::Mat& image) const {
    const double length = effects_.motionBlurPixels;
    if (!(length >= 1.0))
        return;
    // A straight line of the given length through the kernel's centre, sampled finely and
    // spread over the neighbouring taps, so that any angle and length give a smooth smear.
    const double a = effects_.motionBlurDegrees * kDegrees;
    const cv::Point2d along(std::cos(a), std::sin(a));
    const int radius = static_cast<int>(std::ceil(0.5 * length)) + 1;
    cv::Mat kernel = cv::Mat::zeros(2 * radius + 1, 2 * radius + 1, CV_32F);
    const int samples = std::max(2, static_cast<int>(std::ceil(length * 4.0)));
    for (int i = 0; i < samples; ++i) {
        const double s = length * ((i + 0.5) / samples - 0.5);
        const double x = radius + s * along.x, y = radius + s * along.y;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        kernel.at<float>(y0, x0) += static_cast<float>((1 - fx) * (1 - fy));
        kernel.at<float>(y0, x0 + 1) += static_cast<float>(fx * (1 - fy));
        kernel.at<float>(y0 + 1, x0) += static_cast<float>((1 - fx) * fy);
        kernel.at<float>(y0 + 1, x0 + 1) += static_cast<float>(fx * fy);
    }
    kernel /= cv::sum(kernel)[0];
    // Only the rows and columns the line crosses are filtered with, which for a smear along an
    // axis makes it a one-row kernel.
    cv::Mat nonZero;
    cv::findNonZero(kernel > 1e-6f, nonZero);
    const cv::Rect used = cv::boundingRect(nonZero);
    cv::filter2D(image, image, -1, kernel(used), cv::Point(radius - used.x, radius - used.y), 0,
                 cv::BORDER_REFLECT_101);
}

void VirtualCamera::applyNoise(cv::Mat& image) {
    const double sigma = effects_.noiseSigma;
    if (!(sigma > 0.0))
        return;
    if (sigma != noiseTableSigma_) {
        noiseTable_.resize(65536);
        for (int i = 0; i < 65536; ++i)
            noiseTable_[i] = static_cast<std::int16_t>(
                std::clamp(std::lround(sigma * normalQuantile((i + 0.5) / 65536.0)), -512l, 512l));
        noiseTableSigma_ = sigma;
    }
    // OpenCV's multiply-with-carry generator, seeded from the stream, is several times faster
    // than the Mersenne Twister and gives the same numbers everywhere; each 32-bit number picks
    // two quantiles.
    cv::RNG fast(noiseRandom_());
    const std::size_t rowBytes = static_cast<std::size_t>(image.cols) * image.channels();
    const std::int16_t* table = noiseTable_.data();
    for (int y = 0; y < image.rows; ++y) {
        uchar* p = image.ptr<uchar>(y);
        std::size_t i = 0;
        for (; i + 1 < rowBytes; i += 2) {
            const unsigned r = fast.next();
            p[i] = cv::saturate_cast<uchar>(p[i] + table[r & 0xffffu]);
            p[i + 1] = cv::saturate_cast<uchar>(p[i + 1] + table[r >> 16]);
        }
        if (i < rowBytes)
            p[i] = cv::saturate_cast<uchar>(p[i] + table[fast.next() & 0xffffu]);
    }
}

void VirtualCamera::advanceMoves() {
    for (auto& [name, card] : cards_) {
        if (!card.inView || card.moveFrames == 0)
            continue;
        ++card.moveFrame;
        card.pose = CardPose::between(card.from, card.to,
                                      static_cast<double>(card.moveFrame) / card.moveFrames);
        if (card.moveFrame >= card.moveFrames) {
            card.pose = card.to;
            card.moveFrame = card.moveFrames = 0;
        }
    }
}

std::vector<std::pair<const std::string*, const VirtualCamera::Card*>>
VirtualCamera::cardsInView() const {
    std::vector<std::pair<const std::string*, const Card*>> order;
    for (const auto& [name, card] : cards_)
        if (card.inView)
            order.emplace_back(&name, &card);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second->shownOrder < b.second->shownOrder;
    });
    return order;
}

bool VirtualCamera::showsItsPicture(const Card& card, const Placement& where) {
    // Seen from behind (its printed side turned away) or reaching behind the lens, a card shows
    // nothing of its picture.
    const cv::Vec3d normal(where.rotation(0, 2), where.rotation(1, 2), where.rotation(2, 2));
    if (normal.dot(where.translation) <= 0.0)
        return false;
    const double pitch = card.widthMetres / card.picture.cols;
    const double halfW = 0.5 * card.widthMetres;
    const double halfH = 0.5 * card.picture.rows * pitch;
    const double paper = card.borderPixels * pitch;
    bool inFront = true;
    for (const cv::Vec3d& c :
         {cv::Vec3d(-1, -1, 0), cv::Vec3d(1, -1, 0), cv::Vec3d(1, 1, 0), cv::Vec3d(-1, 1, 0)}) {
        const cv::Vec3d p(c[0] * (halfW + paper), c[1] * (halfH + paper), 0.0);
        inFront = inFront && (where.rotation * p + where.translation)[2] > kNearMetres;
    }
    return inFront;
}

std::optional<std::array<cv::Point2f, 4>>
VirtualCamera::cornersInFrame(const Card& card, const Placement& where) const {
    const CameraModel& camera = settings_.camera;
    const double pitch = card.widthMetres / card.picture.cols;
    const double halfW = 0.5 * card.widthMetres;
    const double halfH = 0.5 * card.picture.rows * pitch;
    const std::vector<cv::Point2f> frameOutline{
        {-0.5f, -0.5f},
        {camera.size.width - 0.5f, -0.5f},
        {camera.size.width - 0.5f, camera.size.height - 0.5f},
        {-0.5f, camera.size.height - 0.5f}};
    const std::vector<cv::Point3d> cornersOnCard{
        {-halfW, -halfH, 0.0}, {halfW, -halfH, 0.0}, {halfW, halfH, 0.0}, {-halfW, halfH, 0.0}};
    cv::Mat rotation(where.rotation), rvec;
    cv::Rodrigues(rotation, rvec);
    std::vector<cv::Point2d> projected;
    cv::projectPoints(cornersOnCard, rvec, cv::Mat(where.translation), camera.matrix,
                      camera.distortion, projected);
    const std::vector<cv::Point2f> corners(projected.begin(), projected.end());
    std::vector<cv::Point2f> overlap;
    if (cv::intersectConvexConvex(corners, frameOutline, overlap, true) <= 0.0f)
        return std::nullopt;
    return std::array<cv::Point2f, 4>{corners[0], corners[1], corners[2], corners[3]};
}

VirtualFrame VirtualCamera::render() {
    advanceMoves();
    advanceShake();

    VirtualFrame frame;
    frame.index = rendered_++;
    cv::Mat canvas(canvasSize_, CV_8UC3);
    drawDesk(canvas, canvasMatrix_);

    // Cards in the order they came into view, the newest on top.
    std::vector<std::pair<const Card*, Placement>> drawn;
    for (const auto& [name, card] : cardsInView()) {
        const Placement where = place(card->pose);
        if (!showsItsPicture(*card, where))
            continue;
        drawCard(canvas, canvasMatrix_, *card, where);
        const std::optional<std::array<cv::Point2f, 4>> corners = cornersInFrame(*card, where);
        if (!corners)
            continue;
        frame.cards[*name] = *corners;
        drawn.emplace_back(card, where);
    }

    if (distortMap1_.empty()) {
        frame.image = canvas;
    } else {
        cv::remap(canvas, frame.image, distortMap1_, distortMap2_, cv::INTER_LINEAR,
                  cv::BORDER_REPLICATE);
    }

    applyLighting(frame.image);
    for (const auto& [card, where] : drawn)
        drawHand(frame.image, *card, where);
    if (effects_.blurSigma > 0.05)
        cv::GaussianBlur(frame.image, frame.image, cv::Size(), effects_.blurSigma,
                         effects_.blurSigma, cv::BORDER_REFLECT_101);
    applyMotionBlur(frame.image);
    applyNoise(frame.image);
    return frame;
}

} // namespace aula::vision
