// Compiled targets: what the tracker knows of one printed picture, and the versioned file it is
// kept in. `tools/targets` compiles them at build time; the app reads them from the target
// database folder.
#pragma once

#include "platform/core/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace aula::vision {

// The file format's version. A file of another version is refused with both versions named, so
// that a target compiled by an older build is compiled again rather than misread.
inline constexpr std::uint32_t kTargetFileVersion = 1;
inline constexpr const char* kTargetFileExtension = ".target";

// How well a picture serves as a target, each part from 0 (useless) to 1 (ideal), and the score
// from 0 to 100 that the build holds against a minimum.
struct TargetQuality {
    int features = 0;             // keypoints kept
    double coverage = 0.0;        // share of the picture's grid cells that hold features
    double distinctiveness = 0.0; // share of features unlike every other feature of the picture
    double crossDistinctiveness = 1.0; // share of features that match no other target's features
    double score = 0.0;
};

struct CompiledTarget {
    std::string name;            // as an ImageTarget's `targetName` names it
    double printedWidthMm = 0.0; // the picture's width on paper; its height follows the proportions
    // The reference picture (grey, see `referencePicture`) in which every position below is
    // measured, in pixels from its top-left corner.
    cv::Mat reference;
    std::vector<cv::KeyPoint> keypoints; // over several scales (octaves)
    cv::Mat descriptors;                 // one row per keypoint, CV_8U
    std::vector<cv::Point2f> trackingPoints;
    TargetQuality quality;
    // The picture as printed, in colour (BGR, longer side at most 1024 px): what the virtual
    // camera puts on its desk and what the print sheet shows.
    cv::Mat printed;

    cv::Size size() const { return reference.size(); }
    // The picture's corners, clockwise from the top-left, in reference pixels.
    std::array<cv::Point2f, 4> corners() const;
    // A reference position on the printed card, in metres from the card's centre, x right, y down
    // the picture, z = 0.
    cv::Point3f onCard(cv::Point2f referencePixel) const;
    double metresPerPixel() const;
};

// Writes `target` to `file`, or fails with a problem naming the file and saying what failed.
Result<void> writeTargetFile(const std::filesystem::path& file, const CompiledTarget& target);
// Reads one target file; a file that is not one, of another version, truncated or inconsistent
// is a problem naming the file, the place (byte offset or section) and what was expected.
Result<CompiledTarget> readTargetFile(const std::filesystem::path& file);

// Every target file of a folder. A file that cannot be read costs only itself: it is a problem
// and the others are loaded.
struct TargetDatabase {
    std::vector<std::shared_ptr<const CompiledTarget>> targets;
    Problems problems;
    const CompiledTarget* find(const std::string& name) const;
};
TargetDatabase loadTargetDatabase(const std::filesystem::path& folder);

} // namespace aula::vision
