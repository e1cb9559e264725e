#include "backends/vision/target_file.h"

namespace aula::vision {

std::array<cv::Point2f, 4> CompiledTarget::corners() const {
    const auto w = static_cast<float>(reference.cols);
    const auto h = static_cast<float>(reference.rows);
    return {cv::Point2f(0.0f, 0.0f), cv::Point2f(w, 0.0f), cv::Point2f(w, h), cv::Point2f(0.0f, h)};
}

double CompiledTarget::metresPerPixel() const {
    return reference.cols > 0 ? printedWidthMm / 1000.0 / reference.cols : 0.0;
}

cv::Point3f CompiledTarget::onCard(cv::Point2f p) const {
    const double m = metresPerPixel();
    return {static_cast<float>((p.x - reference.cols * 0.5) * m),
            static_cast<float>((p.y - reference.rows * 0.5) * m), 0.0f};
}

const CompiledTarget* TargetDatabase::find(const std::string& name) const {
    for (const auto& t : targets)
        if (t->name == name)
            return t.get();
    return nullptr;
}

// TODO(file format): writeTargetFile, readTargetFile, loadTargetDatabase.

} // namespace aula::vision
