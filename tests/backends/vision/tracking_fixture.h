// What the tracker's tests share: the activity cards compiled as targets, pictures that are not
// cards, and a virtual camera over a desk with all of them ready to be shown at known poses.
#pragma once

#include "backends/vision/camera_model.h"
#include "backends/vision/target_compiler.h"
#include "backends/vision/virtual_camera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

namespace aula::vision::testing {

// The width the cards are printed at.
inline constexpr double kCardWidthMetres = 0.12;

inline std::filesystem::path sourceDir() {
    return AULA_SOURCE_DIR;
}

struct Card {
    std::string name;
    cv::Mat picture; // BGR, as printed
    std::shared_ptr<const CompiledTarget> target;
};

// Every activity card present in the source tree, compiled as the build compiles them.
inline const std::vector<Card>& activityCards() {
    static const std::vector<Card> cards = [] {
        std::vector<Card> out;
        std::vector<std::filesystem::path> files;
        const auto folder = sourceDir() / "assets/pictures/fichas";
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const auto name = entry.path().filename().string();
                if (name.starts_with("actividad0") && entry.path().extension() == ".png")
                    files.push_back(entry.path());
            }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            cv::Mat picture = cv::imread(file.string(), cv::IMREAD_COLOR);
            if (picture.empty())
                continue;
            Card card;
            card.name = file.stem().string();
            card.picture = picture;
            card.target = std::make_shared<const CompiledTarget>(
                compileTarget(card.name, picture, kCardWidthMetres * 1000.0));
            out.push_back(std::move(card));
        }
        return out;
    }();
    return cards;
}

// Pictures of the app that are not cards: clutter on the desk, and pictures a tracker must not
// take for a card.
inline const std::vector<cv::Mat>& otherPictures() {
    static const std::vector<cv::Mat> pictures = [] {
        std::vector<cv::Mat> out;
        for (const char* name : {"bosque/01.png", "bosque/07.png", "satelite/01.png",
                                 "satelite/04.png", "fondo.png", "panel_portada.png", "inicio.png",
                                 "rio/01.png", "valparaiso/01.png", "embalse/01.png"}) {
            cv::Mat p =
                cv::imread((sourceDir() / "assets/pictures" / name).string(), cv::IMREAD_COLOR);
            if (!p.empty())
                out.push_back(p);
        }
        return out;
    }();
    return pictures;
}

// The test camera: 640x480, a 60 degree horizontal field of view, no distortion.
inline CameraModel testCamera() {
    CameraModel camera;
    camera.size = {640, 480};
    const double f = 320.0 / std::tan(30.0 * std::numbers::pi / 180.0);
    camera.matrix = cv::Matx33d(f, 0, 319.5, 0, f, 239.5, 0, 0, 1);
    return camera;
}

// A virtual camera over a desk, with every activity card (and the other pictures, named
// "otro0", "otro1", ...) ready to be shown.
inline VirtualCamera deskCamera(std::uint32_t seed) {
    VirtualCameraSettings settings;
    settings.camera = testCamera();
    settings.seed = seed;
    VirtualCamera camera(settings);
    for (const auto& card : activityCards())
        camera.addCard(card.name, card.picture, kCardWidthMetres);
    const auto& others = otherPictures();
    for (std::size_t i = 0; i < others.size(); ++i)
        camera.addCard("otro" + std::to_string(i), others[i], kCardWidthMetres * 1.5);
    return camera;
}

// A card facing the camera, `widthPixels` wide, its centre `dx`, `dy` pixels from the frame's.
inline CardPose poseAt(const CameraModel& camera, double widthPixels, double dx = 0.0,
                       double dy = 0.0) {
    CardPose pose;
    const double z = camera.fx() * kCardWidthMetres / widthPixels;
    pose.position = {dx * z / camera.fx(), dy * z / camera.fy(), z};
    return pose;
}

// The mean distance, in pixels, between the corners the tracker reports and the true ones.
inline double cornerError(const std::array<cv::Point2f, 4>& seen,
                          const std::array<cv::Point2f, 4>& truth) {
    double sum = 0.0;
    for (std::size_t i = 0; i < 4; ++i)
        sum += std::hypot(seen[i].x - truth[i].x, seen[i].y - truth[i].y);
    return sum / 4.0;
}

inline double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace aula::vision::testing
