// The camera's intrinsics: how a point in the camera's frame lands on a pixel of its picture.
#pragma once

#include "platform/core/result.h"

#include <filesystem>
#include <opencv2/core.hpp>

namespace aula::vision {

// OpenCV's camera frame throughout this folder: x right, y down, z ahead, in metres.
struct CameraModel {
    cv::Size size{640, 480};
    cv::Matx33d matrix = cv::Matx33d::eye(); // fx 0 cx / 0 fy cy / 0 0 1
    cv::Mat distortion;                      // empty: none

    // An uncalibrated camera: square pixels, the centre in the middle, the given horizontal field
    // of view in degrees (a phone's or webcam's is about 60).
    static CameraModel fromFieldOfView(cv::Size size, double horizontalFovDegrees = 60.0);
    // The same camera for a picture of another size (a camera that delivers 1280x720 but is
    // tracked at 640x360).
    CameraModel scaledTo(cv::Size other) const;
    double fx() const { return matrix(0, 0); }
    double fy() const { return matrix(1, 1); }
    double cx() const { return matrix(0, 2); }
    double cy() const { return matrix(1, 2); }
};

// Reads a calibration file as OpenCV's calibration writes it (YAML or JSON through
// cv::FileStorage: `image_width`, `image_height`, `camera_matrix`, optionally
// `distortion_coefficients`). A missing or malformed entry is a problem naming the file and the
// key.
Result<CameraModel> readCalibration(const std::filesystem::path& file);

} // namespace aula::vision
