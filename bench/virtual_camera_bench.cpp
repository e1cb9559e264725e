// The virtual camera's frame cost: a 640x480 frame with two cards in view and every effect on,
// on one core (OpenCV's own threads off).
#include "backends/vision/virtual_camera.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

using aula::vision::CameraEffects;
using aula::vision::VirtualCamera;

cv::Mat card(const char* name) {
    const std::filesystem::path file =
        std::filesystem::path(AULA_SOURCE_DIR) / "assets" / "pictures" / "fichas" / name;
    cv::Mat picture = cv::imread(file.string());
    if (picture.empty()) // a picture of the same size with something on it
        picture = cv::Mat(576, 768, CV_8UC3, cv::Scalar(200, 180, 160));
    return picture;
}

void prepare(VirtualCamera& camera, bool effects) {
    camera.addCard("a", card("actividad01.png"), 0.12);
    camera.addCard("b", card("actividad02.png"), 0.12);
    camera.show("a", {{-0.06, -0.01, 0.35}, 35.0, 0.0, -5.0});
    camera.show("b", {{0.07, 0.02, 0.35}, 35.0, 0.0, 8.0});
    if (!effects)
        return;
    CameraEffects& fx = camera.effects();
    fx.blurSigma = 1.0;
    fx.motionBlurPixels = 6.0;
    fx.motionBlurDegrees = 20.0;
    fx.noiseSigma = 4.0;
    fx.lighting = 0.85;
    fx.lightingGradient = 0.3;
    fx.occlusion = 0.25;
}

void BM_VirtualCameraFrame(benchmark::State& state) {
    cv::setNumThreads(1);
    VirtualCamera camera;
    prepare(camera, state.range(0) != 0);
    int frame = 0;
    for (auto _ : state) {
        // Keep the cards moving, as a hand would, so that no frame is the same as the last.
        if (frame++ % 30 == 0)
            camera.moveTo("a", {{-0.05, 0.0, 0.33 + 0.02 * (frame % 60 == 1)}, 30.0, 5.0, 0.0}, 30);
        benchmark::DoNotOptimize(camera.render());
    }
}
BENCHMARK(BM_VirtualCameraFrame)->Arg(0)->Arg(1)->ArgName("effects")->Unit(benchmark::kMillisecond);

void BM_VirtualCameraConstruction(benchmark::State& state) {
    cv::setNumThreads(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(VirtualCamera());
}
BENCHMARK(BM_VirtualCameraConstruction)->Unit(benchmark::kMillisecond);

} // namespace
