// The virtual camera: a desk seen by a hand-held camera, with printed cards on it, rendered frame
// by frame in real time. Perspective, a slight shake of the hand, blur, motion blur, sensor noise,
// lighting changes and occlusion make its frames like a real camera's, and every frame comes with
// where each card really is in it, so the tracker can be measured against the truth. The same seed
// and the same calls give the same frames, byte for byte.
#pragma once

#include "backends/vision/camera_model.h"

#include <array>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace aula::vision {

// Where a card is, seen from the camera: its centre in the camera's frame (metres, x right, y down,
// z ahead) and its rotation in degrees. With all angles 0 the card faces the camera squarely and
// upright (its picture's top at the top of the frame). `tiltDegrees` turns it about its own
// horizontal axis (the top edge going away from the camera for positive angles), `turnDegrees`
// about its vertical axis (the right edge going away for positive angles), `rollDegrees` in its
// own plane, clockwise in the frame. The card is turned first, then tilted about its turned
// horizontal axis, then rolled in its plane.
struct CardPose {
    cv::Vec3d position{0.0, 0.0, 0.35};
    double tiltDegrees = 0.0;
    double turnDegrees = 0.0;
    double rollDegrees = 0.0;

    // Rotation and translation taking card points (metres, x right, y down the picture, z = 0 on
    // the card) into the camera's frame.
    cv::Matx33d rotation() const;
    // The pose a fraction `t` (0 to 1) of the way from `a` to `b`, each number straight between.
    static CardPose between(const CardPose& a, const CardPose& b, double t);
};

// What spoils the picture. All off by default except the hand's shake.
struct CameraEffects {
    // The hand's tremor: random turns of the camera, per frame, drifting smoothly (a few tenths
    // of a second from one way to another); the typical (RMS) turn about the camera's x and y
    // axes, in degrees, half as much about its z axis.
    double shakeDegrees = 0.15;
    double blurSigma = 0.0;         // focus blur, in pixels (Gaussian sigma)
    double motionBlurPixels = 0.0;  // length of a straight motion smear, in pixels
    double motionBlurDegrees = 0.0; // its direction: 0 along the frame's x, 90 along its y
    double noiseSigma = 0.0;        // sensor noise, in grey levels (of 255)
    double lighting = 1.0;          // overall brightness: 0.5 half, 1 as printed
    // Brightness falling from one side of the frame to the other (left to right), 0-1: 0.3
    // leaves 70 % of `lighting` at the right edge.
    double lightingGradient = 0.0;
    // A part of each visible card covered (by a hand), from its right edge: 0.4 hides 40 %.
    double occlusion = 0.0;
};

struct VirtualCameraSettings {
    CameraModel camera = CameraModel::fromFieldOfView({640, 480}, 60.0);
    std::uint32_t seed = 1;
    double framesPerSecond = 30.0;
};

// One rendered frame and the truth about it.
struct VirtualFrame {
    cv::Mat image;           // CV_8UC3, BGR, camera.size
    std::uint64_t index = 0; // frames rendered before this one
    // Each card in view (at least partly in the frame): its corners in the frame, clockwise from
    // the picture's top-left, in pixels, after the shake of this frame.
    std::map<std::string, std::array<cv::Point2f, 4>> cards;
};

class VirtualCamera {
public:
    explicit VirtualCamera(VirtualCameraSettings settings = {});

    const CameraModel& camera() const { return settings_.camera; }
    double framesPerSecond() const { return settings_.framesPerSecond; }

    // A card that can be put in view: its picture (1, 3 or 4 channels) and its printed width in
    // metres. A name added again replaces the picture.
    void addCard(const std::string& name, const cv::Mat& picture, double printedWidthMetres);
    std::vector<std::string> cardNames() const;
    bool hasCard(const std::string& name) const;

    // Puts a card in view at `pose` from the next frame on; a card not added is refused (false).
    bool show(const std::string& name, const CardPose& pose);
    // Moves a card in view from where it is to `pose`, evenly over the next `frames` frames (at
    // least 1); a card not in view appears at `pose`.
    bool moveTo(const std::string& name, const CardPose& pose, int frames);
    void hide(const std::string& name);
    void hideAll();
    bool inView(const std::string& name) const;
    std::optional<CardPose> poseOf(const std::string& name) const;

    CameraEffects& effects() { return effects_; }
    const CameraEffects& effects() const { return effects_; }

    // Renders the next frame: the desk, the cards in view at their poses (moves advanced by one
    // frame), then the effects.
    VirtualFrame render();

private:
    struct Card {
        cv::Mat picture; // BGR
        double widthMetres = 0.1;
        bool inView = false;
        CardPose pose, from, to;
        int moveFrame = 0, moveFrames = 0;
        // The picture on its white paper, premultiplied BGRA, halved level by level so that a card
        // far away is warped from a picture near its size on screen (no aliasing).
        std::vector<cv::Mat> paper;
        int borderPixels = 0; // the paper around the picture, in picture pixels
        std::uint64_t shownOrder =
            0; // when it came into view: the desk lies in the last one's plane
    };
    // Where something in view is this frame, shake included: rotation and translation into the
    // camera's frame.
    struct Placement {
        cv::Matx33d rotation;
        cv::Vec3d translation;
    };

    Placement place(const CardPose& pose) const;
    void drawDesk(cv::Mat& canvas, const cv::Matx33d& k) const;
    void drawCard(cv::Mat& canvas, const cv::Matx33d& k, const Card& card,
                  const Placement& where) const;
    // The level of the card's paper whose pixels are not much smaller than the screen's (the
    // longest edge of the paper on screen against the level's width); `corners` gets the full
    // paper's corners on the canvas.
    static std::size_t paperLevel(const Card& card, const cv::Matx33d& k, const Placement& where,
                                  const cv::Size2d& paperMetres, std::vector<cv::Point2d>& corners);
    void drawHand(cv::Mat& image, const Card& card, const Placement& where) const;
    void applyLighting(cv::Mat& image) const;
    void applyMotionBlur(cv::Mat& image) const;
    void applyNoise(cv::Mat& image);
    void advanceShake();
    // One frame further along every straight move under way.
    void advanceMoves();
    // The cards in view with their names, in the order they came into view.
    std::vector<std::pair<const std::string*, const Card*>> cardsInView() const;
    // Whether the card faces the lens and lies wholly ahead of it, so that its picture shows.
    static bool showsItsPicture(const Card& card, const Placement& where);
    // The picture's corners in the frame, clockwise from the top-left; none when none of it is in
    // the frame.
    std::optional<std::array<cv::Point2f, 4>> cornersInFrame(const Card& card,
                                                             const Placement& where) const;
    double gaussian(std::mt19937& generator) const;

    VirtualCameraSettings settings_;
    CameraEffects effects_;
    std::map<std::string, Card> cards_;
    cv::Mat desk_; // the desk's own picture, made once from the seed
    // The desk at half the size: the desk is soft, so it is drawn at half the frame's size and
    // enlarged, which costs a quarter.
    cv::Mat deskHalf_;
    std::mt19937 random_; // the hand's shake
    // The sensor's noise: a stream of its own, so that turning effects on and off does not change
    // the shake. Each frame seeds OpenCV's fast generator from it.
    std::mt19937_64 noiseRandom_;
    std::uint64_t rendered_ = 0;
    std::uint64_t shown_ = 0;
    cv::Vec3d shakeFast_, shakeSlow_; // the tremor's two smoothing stages, in units of its RMS
    cv::Matx33d shake_ = cv::Matx33d::eye();
    // A lens with distortion: the frame is drawn on a larger pinhole canvas (its camera matrix
    // `canvasMatrix_`) and bent into the frame through these maps.
    cv::Matx33d canvasMatrix_;
    cv::Size canvasSize_;
    cv::Mat distortMap1_, distortMap2_;
    // Sensor noise by inverse transform sampling: a 16-bit random index picks a quantile of the
    // normal distribution, rounded for the current sigma.
    std::vector<std::int16_t> noiseTable_;
    double noiseTableSigma_ = -1.0;
};

} // namespace aula::vision
