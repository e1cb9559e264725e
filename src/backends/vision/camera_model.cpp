#include "backends/vision/camera_model.h"

#include <cmath>
#include <numbers>
#include <opencv2/core/persistence.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace aula::vision {

namespace {

std::string describeSize(const cv::Mat& m) {
    return std::to_string(m.rows) + "x" + std::to_string(m.cols) + " with " +
           std::to_string(m.channels()) + " channel(s)";
}

// The numbers of distortion models OpenCV knows: k1 k2 p1 p2 [k3 [k4 k5 k6 [s1 s2 s3 s4 [tx ty]]]].
bool isDistortionLength(int n) {
    return n == 4 || n == 5 || n == 8 || n == 12 || n == 14;
}

// Reads a matrix node; a node that is not an OpenCV matrix, is broken inside or holds no numbers
// is a failure saying so, without the node's name (the caller's problem names it).
Result<cv::Mat> readMatrix(const cv::FileNode& node) {
    cv::Mat m;
    try {
        if (!node.isMap())
            return Result<cv::Mat>::failure(
                "", "expected an OpenCV matrix (a map with rows, cols, dt and data)");
        node >> m;
    } catch (const cv::Exception& e) {
        return Result<cv::Mat>::failure("", "expected an OpenCV matrix, it could not be read: " +
                                                e.msg);
    }
    if (m.empty())
        return Result<cv::Mat>::failure(
            "", "expected an OpenCV matrix with numbers, found an empty one");
    return m;
}

std::optional<int> readWholeNumber(const cv::FileNode& node) {
    if (node.isInt())
        return static_cast<int>(node);
    if (node.isReal()) {
        const double v = static_cast<double>(node);
        if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e9)
            return static_cast<int>(v);
    }
    return std::nullopt;
}

} // namespace

CameraModel CameraModel::fromFieldOfView(cv::Size size, double horizontalFovDegrees) {
    if (size.width <= 0 || size.height <= 0)
        throw std::invalid_argument("CameraModel::fromFieldOfView: the picture size " +
                                    std::to_string(size.width) + "x" + std::to_string(size.height) +
                                    " is not positive");
    if (!(horizontalFovDegrees > 0.0 && horizontalFovDegrees < 180.0))
        throw std::invalid_argument("CameraModel::fromFieldOfView: the field of view " +
                                    std::to_string(horizontalFovDegrees) +
                                    " degrees is outside (0, 180)");
    CameraModel model;
    model.size = size;
    const double halfFov = horizontalFovDegrees * std::numbers::pi / 360.0;
    const double f = 0.5 * size.width / std::tan(halfFov);
    // Pixel centres sit at whole coordinates (OpenCV's convention), so the middle of a picture
    // w pixels wide is at (w - 1) / 2.
    model.matrix =
        cv::Matx33d(f, 0.0, 0.5 * (size.width - 1), 0.0, f, 0.5 * (size.height - 1), 0.0, 0.0, 1.0);
    return model;
}

CameraModel CameraModel::scaledTo(cv::Size other) const {
    if (other.width <= 0 || other.height <= 0 || size.width <= 0 || size.height <= 0)
        throw std::invalid_argument("CameraModel::scaledTo: cannot scale " +
                                    std::to_string(size.width) + "x" + std::to_string(size.height) +
                                    " to " + std::to_string(other.width) + "x" +
                                    std::to_string(other.height));
    const double sx = static_cast<double>(other.width) / size.width;
    const double sy = static_cast<double>(other.height) / size.height;
    CameraModel scaled = *this;
    scaled.size = other;
    // A resized picture keeps the edges of its pixels, not their centres: x' + 0.5 = (x + 0.5) s.
    scaled.matrix(0, 0) = fx() * sx;
    scaled.matrix(0, 1) = matrix(0, 1) * sx;
    scaled.matrix(0, 2) = (cx() + 0.5) * sx - 0.5;
    scaled.matrix(1, 1) = fy() * sy;
    scaled.matrix(1, 2) = (cy() + 0.5) * sy - 0.5;
    // Distortion acts on normalised coordinates, which scaling leaves as they are.
    scaled.distortion = distortion.clone();
    return scaled;
}

namespace {

// The camera matrix node: a 3x3 matrix of finite numbers with positive focal lengths, nothing
// below fx and the last row 0 0 1. The failure does not name the node; the caller's problem does.
Result<cv::Matx33d> readCameraMatrix(const cv::FileNode& node) {
    auto fail = [](std::string what) { return Result<cv::Matx33d>::failure("", std::move(what)); };
    if (node.empty() || node.isNone())
        return fail("missing; expected the 3x3 camera matrix");
    Result<cv::Mat> read = readMatrix(node);
    if (!read)
        return read.problems();
    cv::Mat m = read.value();
    if (m.rows != 3 || m.cols != 3 || m.channels() != 1)
        return fail("expected a 3x3 matrix, found " + describeSize(m));
    m.convertTo(m, CV_64F);
    const cv::Matx33d k(m);
    bool finite = true;
    for (int i = 0; i < 9; ++i)
        finite = finite && std::isfinite(k.val[i]);
    if (!finite)
        return fail("expected finite numbers");
    if (!(k(0, 0) > 0.0 && k(1, 1) > 0.0))
        return fail("expected positive focal lengths fx and fy");
    if (k(1, 0) != 0.0 || k(2, 0) != 0.0 || k(2, 1) != 0.0 || k(2, 2) != 1.0)
        return fail("expected the last row 0 0 1 and 0 below fx");
    return k;
}

// The distortion node that is there: a row of finite coefficients of a length OpenCV knows, or an
// empty matrix when they are all zero (the same as none).
Result<cv::Mat> readDistortion(const cv::FileNode& node) {
    auto fail = [](std::string what) { return Result<cv::Mat>::failure("", std::move(what)); };
    Result<cv::Mat> read = readMatrix(node);
    if (!read)
        return read;
    const cv::Mat& d = read.value();
    if ((d.rows != 1 && d.cols != 1) || d.channels() != 1 ||
        !isDistortionLength(static_cast<int>(d.total())))
        return fail("expected a row or column of 4, 5, 8, 12 or 14 numbers, found " +
                    describeSize(d));
    cv::Mat distortion;
    d.reshape(1, 1).convertTo(distortion, CV_64F);
    if (!cv::checkRange(distortion))
        return fail("expected finite numbers");
    if (cv::countNonZero(distortion) == 0)
        return cv::Mat();
    return distortion;
}

} // namespace

Result<CameraModel> readCalibration(const std::filesystem::path& file) {
    const std::string name = file.string();
    Problems problems;
    auto problem = [&](const std::string& key, std::string what) {
        problems.push_back({key.empty() ? name : name + ": " + key, std::move(what)});
    };

    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return Result<CameraModel>::failure(name, "no such calibration file");
    cv::FileStorage storage;
    try {
        if (!storage.open(name, cv::FileStorage::READ))
            return Result<CameraModel>::failure(
                name, "cannot be read as a calibration (expected YAML, XML or JSON)");
    } catch (const cv::Exception& e) {
        return Result<CameraModel>::failure(
            name, "cannot be read as a calibration (expected YAML, XML or JSON): " + e.msg);
    }

    CameraModel model;
    for (const char* key : {"image_width", "image_height"}) {
        const cv::FileNode node = storage[key];
        if (node.empty() || node.isNone()) {
            problem(key, "missing; expected the calibrated picture's size in pixels");
            continue;
        }
        const std::optional<int> value = readWholeNumber(node);
        if (!value || *value <= 0) {
            problem(key, "expected a positive whole number of pixels");
            continue;
        }
        (std::string(key) == "image_width" ? model.size.width : model.size.height) = *value;
    }

    if (Result<cv::Matx33d> k = readCameraMatrix(storage["camera_matrix"]))
        model.matrix = k.value();
    else
        problem("camera_matrix", k.message());

    if (const cv::FileNode node = storage["distortion_coefficients"];
        !node.empty() && !node.isNone()) {
        if (Result<cv::Mat> d = readDistortion(node))
            model.distortion = d.value();
        else
            problem("distortion_coefficients", d.message());
    }

    if (!problems.empty())
        return Result<CameraModel>(std::move(problems));
    return model;
}

} // namespace aula::vision
