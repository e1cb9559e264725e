// The desktop frame against the floor, and the draw calls of every scene, at 1280 x 720 on a
// hidden window, on whatever OpenGL the machine has (Mesa's software renderer when there is no
// display, as in CI). Writes into out/bench.json:
//
// - frame_wall_ms: the median wall time of one frame of the build's heaviest scene (the one with
//   the most objects and components once made): the window's events, the tick, drawing,
//   presenting and waiting for OpenGL to finish, as the app's loop does every frame.
// - frame_process_cpu_ms: the whole process's CPU time over those frames, per frame, so that the
//   driver's threads count (llvmpipe rasterises on threads of its own).
// - floor_frame_wall_ms, floor_frame_process_cpu_ms: the same of `aula-floor-gl`, the least an
//   SDL2 + OpenGL program does to show frames, run as a child at the same size for as many frames.
// - frame_wall_ratio_to_floor: aula's median over the floor's.
// - draw_calls_max: the most draw calls one frame of any scene of the build issued, over a few
//   frames of each; the table of every scene is printed.
//
// aula and the floor take turns for a few rounds, so that a burst of load on a shared machine
// falls on both rather than on one.
//
//   bench_frame [--rounds N] [--frames N] [--scene-frames N]

#include "app/runtime.h"
#include "backends/desktop/window/desktop_host.h"
#include "bench_figures.h"
#include "child_process.h"
#include "platform/core/engine.h"
#include "platform/core/failure.h"
#include "platform/core/random.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <epoxy/gl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace aula;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kAssets = std::filesystem::path(AULA_SOURCE_DIR) / "assets";
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kFrameSeconds = 1.0 / 60.0;

struct Settings {
    int rounds = 3;
    int frames = 300;      // per round, for aula and for the floor
    int sceneFrames = 5;   // per scene, for the draw calls
    int warmupFrames = 30; // the first frames upload the scene's pictures and texts
};

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool parsePositive(const char* text, int& out) {
    char* rest = nullptr;
    const long value = std::strtol(text, &rest, 10);
    if (rest == text || *rest != '\0' || value < 1 || value > 100000)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool openScene(Engine& engine, const std::string& name) {
    engine.scenes().loadScene(name);
    return engine.switchSceneNow() && engine.activeScene().name() == name;
}

// One frame as the app's loop runs it, and the wait for OpenGL to have finished it.
void oneFrame(DesktopHost& host) {
    host.pumpEvents();
    host.frame(kFrameSeconds);
    glFinish();
}

struct SceneCalls {
    std::string scene;
    std::size_t weight = 0; // objects and components once made
    std::size_t drawCallsMax = 0;
    int framesDrawn = 0; // frames drawn while the scene was still the active one
};

// Every scene of the build, made and drawn for a few frames. A scene that moves on by itself
// (the loading scene) is counted only for the frames it was still showing.
std::vector<SceneCalls> measureScenes(Engine& engine, DesktopHost& host,
                                      const std::vector<std::string>& scenes, int frames) {
    std::vector<SceneCalls> out;
    for (const std::string& name : scenes) {
        SceneCalls calls{name};
        engine.random().seed(7);
        if (!openScene(engine, name)) {
            out.push_back(calls);
            continue;
        }
        calls.weight = engine.activeScene().objectCount() + engine.activeScene().componentCount();
        for (int i = 0; i < frames; ++i) {
            oneFrame(host);
            if (engine.activeScene().name() != name)
                break;
            calls.drawCallsMax = std::max(calls.drawCallsMax, host.renderer().lastFrameDrawCalls());
            ++calls.framesDrawn;
        }
        out.push_back(calls);
    }
    return out;
}

struct FloorRun {
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

std::optional<FloorRun> runFloor(const std::filesystem::path& floor, int frames) {
    const bench::ChildRun run =
        bench::runChild(floor, {"--frames", std::to_string(frames), "--size",
                                std::to_string(kWidth) + "x" + std::to_string(kHeight)});
    const std::optional<double> wall = bench::figureLine(run.output, "frame_wall_ms");
    const std::optional<double> cpu = bench::figureLine(run.output, "frame_process_cpu_ms");
    if (!run.succeeded() || !wall || !cpu) {
        std::cerr << "bench_frame: " << floor.string() << " did not give its figures ("
                  << run.outcome() << "); it printed:\n"
                  << run.output;
        return std::nullopt;
    }
    return FloorRun{*wall, *cpu};
}

int usage() {
    std::cerr << "usage: bench_frame [--rounds N] [--frames N] [--scene-frames N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    // Every option takes a value: they come in pairs.
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        int* target = a == "--rounds"         ? &settings.rounds
                      : a == "--frames"       ? &settings.frames
                      : a == "--scene-frames" ? &settings.sceneFrames
                                              : nullptr;
        if (!target || i + 1 >= argc || !parsePositive(argv[i + 1], *target))
            return usage();
    }
    bench::headlessDevicesWhenNoDisplay();
    const std::filesystem::path floor = bench::besideThisProgram("aula-floor-gl");
    if (!std::filesystem::exists(floor)) {
        std::cerr << "bench_frame: no floor program at " << floor.string()
                  << " (build the aula-floor-gl target)\n";
        return 1;
    }

    RuntimeOptions o;
    o.assetRoot = kAssets;
    o.echoLog = false;
    Runtime runtime(o);
    Result<BuildList> build = runtime.loadBuild();
    if (!build) {
        std::cerr << "bench_frame: " << build.message() << '\n';
        return 1;
    }
    Engine& engine = *runtime.engine;
    DesktopOptions options;
    options.size = {kWidth, kHeight};
    options.visibility = WindowVisibility::Hidden;
    options.role = HostRole::Scenario;
    options.ctrlCQuits = false;
    std::unique_ptr<DesktopHost> host;
    try {
        host = std::make_unique<DesktopHost>(engine, options);
    } catch (const ServiceFailure& e) {
        std::cerr << "bench_frame: " << e.what() << '\n';
        return 1;
    }

    // The draw calls, and which scene is the heaviest.
    const std::vector<SceneCalls> scenes =
        measureScenes(engine, *host, build.value().scenes, settings.sceneFrames);
    std::printf("%-16s %8s %7s %11s\n", "scene", "weight", "frames", "draw calls");
    std::size_t drawCallsMax = 0;
    const SceneCalls* heaviest = nullptr;
    bool everySceneDrawn = true;
    for (const SceneCalls& s : scenes) {
        if (s.framesDrawn == 0) {
            std::printf("%-16s %8s\n", s.scene.c_str(), "not drawn");
            everySceneDrawn = false;
            continue;
        }
        std::printf("%-16s %8zu %7d %11zu\n", s.scene.c_str(), s.weight, s.framesDrawn,
                    s.drawCallsMax);
        drawCallsMax = std::max(drawCallsMax, s.drawCallsMax);
        if (!heaviest || s.weight > heaviest->weight)
            heaviest = &s;
    }
    if (!everySceneDrawn || !heaviest) {
        std::cerr << "bench_frame: a scene of the build could not be opened and drawn\n";
        return 1;
    }

    // The heaviest scene's frames, in turns with the floor's.
    engine.random().seed(7);
    if (!openScene(engine, heaviest->scene)) {
        std::cerr << "bench_frame: " << heaviest->scene << " did not open again\n";
        return 1;
    }
    for (int i = 0; i < settings.warmupFrames; ++i)
        oneFrame(*host);
    std::vector<double> times;
    std::vector<double> floorWall;
    std::vector<double> floorCpu;
    double cpuSeconds = 0.0;
    for (int round = 0; round < settings.rounds; ++round) {
        const double cpuStart = processCpuSeconds();
        std::vector<double> roundTimes;
        for (int i = 0; i < settings.frames; ++i) {
            const Clock::time_point start = Clock::now();
            oneFrame(*host);
            roundTimes.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        cpuSeconds += processCpuSeconds() - cpuStart;
        const std::optional<FloorRun> f = runFloor(floor, settings.frames);
        if (!f)
            return 1;
        floorWall.push_back(f->wallMs);
        floorCpu.push_back(f->cpuMs);
        std::printf("round %d: %s %.3f ms a frame, floor %.3f ms\n", round + 1,
                    heaviest->scene.c_str(), bench::median(roundTimes), f->wallMs);
        times.insert(times.end(), roundTimes.begin(), roundTimes.end());
    }
    if (engine.activeScene().name() != heaviest->scene) {
        std::cerr << "bench_frame: " << heaviest->scene << " moved on to "
                  << engine.activeScene().name() << " while it was measured\n";
        return 1;
    }

    const double wall = bench::median(times);
    const double cpu = cpuSeconds * 1000.0 / static_cast<double>(times.size());
    const double floorWallMs = bench::median(floorWall);
    const double floorCpuMs = bench::median(floorCpu);
    std::sort(times.begin(), times.end());
    const double p99 =
        times[static_cast<std::size_t>(0.99 * static_cast<double>(times.size() - 1))];
    std::printf("%s at %dx%d on %s: frame %.3f ms (p99 %.3f), process CPU %.3f ms a frame\n",
                heaviest->scene.c_str(), kWidth, kHeight, host->window().renderer().c_str(), wall,
                p99, cpu);
    std::printf("floor: frame %.3f ms, process CPU %.3f ms a frame; ratio %.2f\n", floorWallMs,
                floorCpuMs, wall / floorWallMs);
    std::printf("draw calls: at most %zu in one frame of any scene\n", drawCallsMax);

    const std::map<std::string, double> figures{
        {"frame_wall_ms", wall},
        {"frame_wall_p99_ms", p99},
        {"frame_process_cpu_ms", cpu},
        {"floor_frame_wall_ms", floorWallMs},
        {"floor_frame_process_cpu_ms", floorCpuMs},
        {"frame_wall_ratio_to_floor", wall / floorWallMs},
        {"draw_calls_max", static_cast<double>(drawCallsMax)},
    };
    return bench::mergeFigures(bench::benchJsonFile(), figures, "bench_frame") ? 0 : 1;
}
