// The desktop backend's speed, on whatever OpenGL the machine has; with SDL_VIDEODRIVER=offscreen
// (which this program sets when no display is there) that is Mesa's software renderer, as in CI.
//
// - StartupToFirstFrame: from starting the `aula` process (the real executable beside this one,
//   the build's own assets) to the line it prints once its first frame is presented, so that
//   loading libraries, the window, fonts, the first scene and its pictures all count.
// - HeaviestSceneFrame: one frame (tick, drawing, presenting, and waiting for the GPU to finish)
//   of the scene of the build with the most objects and components, at 1280 x 720. The median
//   and the 99th percentile of the frame times are reported as counters, so that slow frames
//   (texture uploads, text rendering, cache misses) show as well as the typical one.

#include "app/runtime.h"
#include "backends/desktop/desktop_host.h"
#include "platform/engine.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <epoxy/gl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace aula;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kAssets = std::filesystem::path(AULA_SOURCE_DIR) / "assets";

void headlessDevicesWhenNoDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("ALSOFT_DRIVERS", "null", 0);
}

std::filesystem::path aulaExecutable() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path() / "aula";
}

void StartupToFirstFrame(benchmark::State& state) {
    headlessDevicesWhenNoDisplay();
    const std::filesystem::path aula = aulaExecutable();
    if (!std::filesystem::exists(aula)) {
        state.SkipWithError(("no aula executable at " + aula.string()).c_str());
        return;
    }
    // The app's data goes to a folder of its own, so that the learner's first-run marker is not
    // touched and every start meets the same first scene.
    char folder[] = "/tmp/aula-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("cannot make a temporary data folder");
        return;
    }
    const std::string assets = kAssets.string();
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        const Clock::time_point start = Clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::setenv("XDG_DATA_HOME", folder, 1);
            ::execl(aula.c_str(), "aula", "--assets", assets.c_str(), "--backend", "desktop",
                    "--seconds", "0", "--report-first-frame", "--quiet",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string seen;
        char buffer[256];
        bool presented = false;
        while (!presented) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            seen.append(buffer, static_cast<std::size_t>(n));
            presented = seen.find("first frame presented") != std::string::npos;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!presented) {
            state.SkipWithError("aula exited without presenting a frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The scene of the build with the most objects and components once made.
std::string heaviestScene(Runtime& runtime, const BuildList& build) {
    std::string best;
    std::size_t most = 0;
    Engine& engine = *runtime.engine;
    for (const std::string& name : build.scenes) {
        engine.scenes().loadScene(name);
        if (!engine.switchSceneNow())
            continue;
        const std::size_t weight =
            engine.activeScene().objectCount() + engine.activeScene().componentCount();
        if (weight > most) {
            most = weight;
            best = name;
        }
    }
    return best;
}

void HeaviestSceneFrame(benchmark::State& state) {
    headlessDevicesWhenNoDisplay();
    RuntimeOptions o;
    o.assetRoot = kAssets;
    o.echoLog = false;
    Runtime runtime(o);
    Result<BuildList> build = runtime.loadBuild();
    if (!build) {
        state.SkipWithError(build.message().c_str());
        return;
    }
    const std::string scene = heaviestScene(runtime, build.value());
    DesktopOptions options;
    options.size = {1280, 720};
    options.visibility = WindowVisibility::Hidden;
    options.ctrlCQuits = false;
    DesktopHost host(*runtime.engine, options);
    runtime.engine->scenes().loadScene(scene);
    runtime.engine->switchSceneNow();
    // The first frames upload the scene's pictures and texts; they are part of the figures as
    // the slow tail, and the rest is the steady state.
    std::vector<double> times;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        host.frame(1.0 / 60.0);
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    auto at = [&times](double q) {
        const auto i = static_cast<std::size_t>(q * static_cast<double>(times.size() - 1) + 0.5);
        return times[i];
    };
    if (!times.empty()) {
        state.counters["median_ms"] = at(0.5);
        state.counters["p99_ms"] = at(0.99);
    }
    state.SetLabel(scene + " at 1280x720 on " + host.window().renderer());
}
BENCHMARK(HeaviestSceneFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
