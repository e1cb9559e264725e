// Compiling a picture into a target, and rating how well it will be found.
#pragma once

#include "backends/vision/target_file.h"

#include <span>
#include <string>

namespace aula::vision {

// The lowest quality score a target of the build may have.
inline constexpr double kMinimumTargetScore = 60.0;

// What each part of the quality must reach (see `TargetQuality`). Features are counted against
// `kTargetFeatures`, the most the detector keeps; coverage is the share of the cells of a
// `kCoverageGrid` x `kCoverageGrid` grid over the picture that hold at least
// `kCoverageCellFeatures` features.
inline constexpr int kMinimumTargetFeatures = 500;
inline constexpr int kCoverageGrid = 8;
inline constexpr int kCoverageCellFeatures = 3;
inline constexpr double kMinimumCoverage = 0.75;
inline constexpr double kMinimumDistinctiveness = 0.5;
inline constexpr double kMinimumCrossDistinctiveness = 0.9;

// Measures `picture` (any of 1, 3 or 4 channels) as the tracker will: features over several scales
// and tracking points spread over it. Quality is rated for the picture alone
// (crossDistinctiveness 1) until `rateTargets` compares a set.
CompiledTarget compileTarget(std::string name, const cv::Mat& picture, double printedWidthMm);

// Rates each target of a set against the others too, filling every `quality`.
void rateTargets(std::span<CompiledTarget> targets);

// Empty when `target` is good enough to print; otherwise the reasons, in a sentence each (which
// part is poor, its value and what is needed).
std::string poorTargetReasons(const CompiledTarget& target);

} // namespace aula::vision
