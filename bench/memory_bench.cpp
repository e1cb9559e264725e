// The peak resident memory of the app on the desktop backend, each measured as a child process of
// its own (wait4's ru_maxrss), so that nothing of this program counts. Writes into out/bench.json:
//
// - tour_peak_rss_mb: `aula --quiet --scenario tests/scenarios/tour.scenario --backend desktop
//   --screenshots DIR`, every scene of the build with its screenshots and their contact sheet.
// - app_peak_rss_mb: the learner's journey on the desktop backend, no screenshots: `aula --quiet
//   --scenario tests/scenarios/tour.scenario --backend desktop` (the agreement, the cover and its
//   panels, every activity, the model viewer and its video, the registration form with an address
//   typed). A desktop scenario draws only at its screenshot lines, so without `--screenshots` it
//   draws no frame: the figure is what the journey's scenes, assets, sound and window hold.
// - app_drawn_peak_rss_mb: the same journey with every moment the tour would photograph drawn
//   and presented but no picture read back or written, so that the scenes' textures count too.
//   This program runs it in a child of its own (`bench_memory --journey FILE`).
//
// The children get a temporary XDG_DATA_HOME, so that a learner's data is never touched, and draw
// offscreen with OpenAL's null output when there is no display. Each child runs a few times; the
// figure is the median.
//
//   bench_memory [--runs N]

#include "app/desktop_run.h"
#include "app/runtime.h"
#include "app/scenario.h"
#include "backends/desktop/window/desktop_host.h"
#include "bench_figures.h"
#include "child_process.h"
#include "platform/core/engine.h"
#include "platform/core/failure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace aula;

const std::filesystem::path kSource = AULA_SOURCE_DIR;
const std::filesystem::path kTour = kSource / "tests" / "scenarios" / "tour.scenario";

// The journey in this process: the scenario on the desktop backend, its screenshot lines drawing
// and presenting the frame as the tour's do, without reading it back.
int runJourney(const std::filesystem::path& scenario) {
    bench::headlessDevicesWhenNoDisplay();
    RuntimeOptions o;
    o.assetRoot = kSource / "assets";
    o.echoLog = false;
    Runtime runtime(o);
    Result<BuildList> build = runtime.loadBuild();
    if (!build) {
        std::cerr << "bench_memory: " << build.message() << '\n';
        return 1;
    }
    std::unique_ptr<DesktopHost> host;
    try {
        DesktopOptions d;
        d.visibility = WindowVisibility::Hidden;
        d.role = HostRole::Scenario;
        host = std::make_unique<DesktopHost>(*runtime.engine, d);
    } catch (const ServiceFailure& e) {
        std::cerr << "bench_memory: " << e.what() << '\n';
        return 2;
    }
    ScenarioRunner runner(runtime, std::cerr);
    int drawn = 0;
    runner.setScreenshotWriter([&](const std::string&) -> aula::Result<void> {
        host->pumpEvents();
        host->drawAndPresent();
        ++drawn;
        return {};
    });
    const int code = runner.runFile(scenario);
    std::printf("journey_frames_drawn %d\n", drawn);
    return code;
}

struct Temporary {
    std::filesystem::path path;
    explicit Temporary(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Temporary() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
};

std::size_t picturesIn(const std::filesystem::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        n += entry.path().extension() == ".png" ? 1 : 0;
    return n;
}

struct Measured {
    double peakRssMb = 0.0;
    double seconds = 0.0;
};

// How a run that writes no screenshots draws: not at all (the app's scenario without
// `--screenshots`), or at each screenshot line, which it counts on a `journey_frames_drawn` line.
enum class Drawing { None, Counted };

// One run of `program`: its peak, or none with a line saying what went wrong.
std::optional<Measured> measure(const std::string& what, const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::filesystem::path& screenshots,
                                Drawing drawing = Drawing::None) {
    Temporary data("aula-bench-data-");
    if (data.path.empty()) {
        std::cerr << "bench_memory: cannot make a temporary data folder\n";
        return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    const bench::ChildRun run = bench::runChild(program, args, {{"XDG_DATA_HOME", data.path}});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!run.succeeded()) {
        std::cerr << "bench_memory: " << what << " failed (" << run.outcome() << "); it printed:\n"
                  << run.output;
        return std::nullopt;
    }
    if (!screenshots.empty() && !std::filesystem::exists(screenshots / kContactSheetName)) {
        std::cerr << "bench_memory: " << what << " wrote no contact sheet into "
                  << screenshots.string() << "\n";
        return std::nullopt;
    }
    if (screenshots.empty() && drawing == Drawing::Counted &&
        bench::figureLine(run.output, "journey_frames_drawn").value_or(0) < 1) {
        std::cerr << "bench_memory: " << what << " drew no frame; it printed:\n" << run.output;
        return std::nullopt;
    }
    if (run.peakIsOurs) {
        std::cerr << "bench_memory: " << what << " peaked at " << run.peakRssMb
                  << " MB, not above this program's own peak, which the kernel counts in; its "
                     "own peak cannot be told\n";
        return std::nullopt;
    }
    return Measured{run.peakRssMb, seconds};
}

int usage() {
    std::cerr << "usage: bench_memory [--runs N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--journey")
        return runJourney(argv[2]);
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            char* rest = nullptr;
            const long n = std::strtol(argv[++i], &rest, 10);
            if (*rest != '\0' || n < 1 || n > 100)
                return usage();
            runs = static_cast<int>(n);
        } else {
            return usage();
        }
    }
    bench::headlessDevicesWhenNoDisplay();
    const std::filesystem::path aula = bench::besideThisProgram("aula");
    const std::filesystem::path self = bench::besideThisProgram("bench_memory");
    if (!std::filesystem::exists(aula)) {
        std::cerr << "bench_memory: no aula executable at " << aula.string() << '\n';
        return 1;
    }

    std::vector<double> tour;
    std::vector<double> app;
    std::vector<double> drawn;
    for (int i = 0; i < runs; ++i) {
        Temporary shots("aula-bench-tour-");
        if (shots.path.empty()) {
            std::cerr << "bench_memory: cannot make a temporary screenshot folder\n";
            return 1;
        }
        const std::optional<Measured> t =
            measure("the tour", aula,
                    {"--quiet", "--scenario", kTour.string(), "--backend", "desktop",
                     "--screenshots", shots.path.string()},
                    shots.path);
        if (!t)
            return 1;
        const std::size_t pictures = picturesIn(shots.path);
        const std::optional<Measured> a = measure(
            "the journey", aula, {"--quiet", "--scenario", kTour.string(), "--backend", "desktop"},
            {}, Drawing::None);
        if (!a)
            return 1;
        const std::optional<Measured> j =
            measure("the drawn journey", self, {"--journey", kTour.string()}, {}, Drawing::Counted);
        if (!j)
            return 1;
        std::printf("run %d: tour %.1f MB (%zu pictures, %.1f s), journey %.1f MB (%.1f s), drawn "
                    "journey %.1f MB (%.1f s)\n",
                    i + 1, t->peakRssMb, pictures, t->seconds, a->peakRssMb, a->seconds,
                    j->peakRssMb, j->seconds);
        tour.push_back(t->peakRssMb);
        app.push_back(a->peakRssMb);
        drawn.push_back(j->peakRssMb);
    }
    const double tourMb = bench::median(tour);
    const double appMb = bench::median(app);
    const double drawnMb = bench::median(drawn);
    std::printf("peak resident memory: tour with screenshots %.1f MB, journey %.1f MB, drawn "
                "journey %.1f MB\n",
                tourMb, appMb, drawnMb);
    return bench::mergeFigures(bench::benchJsonFile(),
                               {{"tour_peak_rss_mb", tourMb},
                                {"app_peak_rss_mb", appMb},
                                {"app_drawn_peak_rss_mb", drawnMb}},
                               "bench_memory")
               ? 0
               : 1;
}
