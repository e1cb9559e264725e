// The first frame after a trip through the loading scene, as the app makes it: on the desktop
// backend at 1280 x 720 on a hidden window (Mesa's software renderer when there is no display, as
// in CI), every scene of the build but the loading scene itself is reached the way a button
// reaches it, through "LoadingScene", which loads it in the background. For each trip the main
// thread's CPU time (CLOCK_THREAD_CPUTIME_ID) is taken of:
//
// - the switch frame: the frame whose tick replaces the loading scene (the switch, making the new
//   scene), then draws and presents it: the first frame that shows the new scene;
// - the frame after it;
// - the worst frame while the loading scene waited for the new scene's pictures to be uploaded.
//
// Each scene is visited a few times and the median is kept. The same trips are also made with the
// loader preparing nothing (every picture decoded and uploaded at its first draw), so that the
// table shows what preparing ahead saves on the same machine in the same run. Writes into
// out/bench.json:
//
// - first_frame_after_load_main_ms_max: the largest of the scenes' medians of the switch frame
//   (and of the frame after it, should that be larger), with the loader preparing ahead.
//
//   bench_load [--rounds N] [--scene NAME]   (--scene: only trips to that scene, no figure written)

#include "app/runtime.h"
#include "backends/desktop/window/desktop_host.h"
#include "bench_figures.h"
#include "measure.h"
#include "navigation/loading_flow.h"
#include "platform/core/engine.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <epoxy/gl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace aula;

const std::filesystem::path kAssets = std::filesystem::path(AULA_SOURCE_DIR) / "assets";
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kFrameSeconds = 1.0 / 60.0;
// A trip that has not arrived after this many frames (10 s of frames) has failed.
constexpr int kMaxFramesPerTrip = 600;

// One frame as the app's loop runs it; its main-thread time. OpenGL's own threads are not
// counted, and the wait for them to finish comes after, so it is not counted either.
double oneFrame(DesktopHost& host) {
    host.pumpEvents();
    const double start = bench::threadCpuMs();
    host.frame(kFrameSeconds);
    const double ms = bench::threadCpuMs() - start;
    glFinish();
    return ms;
}

struct Trip {
    bool arrived = false;
    double switchMs = 0.0;
    double afterMs = 0.0;
    double waitingMaxMs = 0.0; // the worst frame of the loading scene while it waited
};

// A trip to `scene` through the loading scene, with no wait there, as the back button makes it.
Trip trip(Engine& engine, DesktopHost& host, const std::string& scene) {
    Trip t;
    SceneController::LoadLevel(engine, scene, 0.0f);
    for (int i = 0; i < kMaxFramesPerTrip; ++i) {
        const bool before = engine.activeScene().name() == scene;
        const double ms = oneFrame(host);
        if (!before && engine.activeScene().name() == scene) {
            t.arrived = true;
            t.switchMs = ms;
            t.afterMs = oneFrame(host);
            return t;
        }
        if (engine.activeScene().name() == Constants::LOADING_SCENE_NAME)
            t.waitingMaxMs = std::max(t.waitingMaxMs, ms);
    }
    return t;
}

struct SceneFigures {
    std::vector<double> switchMs, afterMs, waitingMs;
    bool failed = false;
};

int run(int rounds, const std::string& only) {
    bench::headlessDevicesWhenNoDisplay();
    RuntimeOptions o;
    o.assetRoot = kAssets;
    o.echoLog = false;
    Runtime runtime(o);
    Result<BuildList> build = runtime.loadBuild();
    if (!build) {
        std::cerr << "bench_load: " << build.message() << "\n";
        return 1;
    }
    Engine& engine = *runtime.engine;
    DesktopOptions options;
    options.size = {kWidth, kHeight};
    options.visibility = WindowVisibility::Hidden;
    options.ctrlCQuits = false;
    options.sound = false;
    DesktopHost host(engine, options);

    std::vector<std::string> scenes;
    for (const std::string& name : build.value().scenes)
        if (name != Constants::LOADING_SCENE_NAME && (only.empty() || name == only))
            scenes.push_back(name);
    if (scenes.empty()) {
        std::cerr << "bench_load: no scene of the build to travel to\n";
        return 1;
    }
    // Every trip starts from the same scene, so that what the loading scene keeps is the same.
    const std::string home = build.value().scenes.front();

    // Without preparing ahead: the loader reads the scene only, and each picture is decoded and
    // uploaded at its first draw. With: the host's own setting.
    std::map<std::string, SceneFigures> plain;
    std::map<std::string, SceneFigures> prepared;
    for (int r = 0; r < rounds; ++r) {
        for (int mode = 0; mode < 2; ++mode) {
            const bool ahead = mode == 1;
            engine.scenes().setPrepareAssets(ahead);
            for (const std::string& scene : scenes) {
                SceneFigures& f = (ahead ? prepared : plain)[scene];
                engine.random().seed(7);
                engine.scenes().loadScene(scene == home ? build.value().scenes.back() : home);
                engine.switchSceneNow();
                for (int i = 0; i < 3; ++i)
                    oneFrame(host);
                const Trip t = trip(engine, host, scene);
                if (!t.arrived) {
                    f.failed = true;
                    continue;
                }
                f.switchMs.push_back(t.switchMs);
                f.afterMs.push_back(t.afterMs);
                f.waitingMs.push_back(t.waitingMaxMs);
            }
        }
    }

    std::printf("main-thread CPU ms, medians of %d trips through %s at %dx%d on %s\n", rounds,
                std::string(Constants::LOADING_SCENE_NAME).c_str(), kWidth, kHeight,
                host.window().renderer().c_str());
    std::printf("%-14s | %-30s | %-30s\n", "", "decoded at first draw", "prepared by the loader");
    std::printf("%-14s | %9s %9s %10s | %9s %9s %10s\n", "scene", "switch", "after", "waiting",
                "switch", "after", "waiting");
    double worst = 0.0;
    std::string worstScene;
    bool failed = false;
    for (const std::string& scene : scenes) {
        const SceneFigures& a = plain[scene];
        const SceneFigures& b = prepared[scene];
        if (a.failed || b.failed) {
            std::printf("%-14s | did not arrive within %d frames\n", scene.c_str(),
                        kMaxFramesPerTrip);
            failed = true;
            continue;
        }
        std::printf("%-14s | %9.2f %9.2f %10.2f | %9.2f %9.2f %10.2f\n", scene.c_str(),
                    bench::median(a.switchMs), bench::median(a.afterMs), bench::median(a.waitingMs),
                    bench::median(b.switchMs), bench::median(b.afterMs),
                    bench::median(b.waitingMs));
        const double first = std::max(bench::median(b.switchMs), bench::median(b.afterMs));
        if (first > worst) {
            worst = first;
            worstScene = scene;
        }
    }
    std::printf("first_frame_after_load_main_ms_max %.3f (%s)\n", worst, worstScene.c_str());
    if (failed) {
        std::cerr << "bench_load: a trip did not arrive; no figure written\n";
        return 1;
    }
    if (!only.empty())
        return 0;
    return bench::mergeFigures(bench::benchJsonFile(),
                               {{"first_frame_after_load_main_ms_max", worst}}, "bench_load")
               ? 0
               : 1;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
            if (rounds < 1 || rounds > 1000) {
                std::cerr << "bench_load: --rounds takes a whole number from 1 to 1000\n";
                return 2;
            }
        } else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::cerr << "bench_load: unknown argument " << argv[i] << "; usage: bench_load "
                      << "[--rounds N] [--scene NAME]\n";
            return 2;
        }
    }
    return run(rounds, only);
}
