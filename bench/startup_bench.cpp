// How long aula takes from starting its process to presenting its first frame, held against the
// floor program (`aula-floor-gl --first-frame`: SDL2 and OpenGL only, a clear and a swap). Both are
// the real executables beside this one, started alternately in one run so that a busy moment of a
// shared machine weighs on both alike; each is timed from fork to the line "first frame
// presented" on its standard output, so that loading libraries, the window, fonts, the first
// scene and its pictures all count for aula.
//
// Writes startup_ms and startup_floor_ms (medians of the runs) and startup_ratio_to_floor (their
// ratio) to out/bench.json.
//
//   bench_startup [--runs N]     (10 each unless told)

#include "bench_figures.h"
#include "child_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Timed {
    bool presented = false;
    double ms = 0.0;
    std::string seen; // what it printed, for a failure's line
};

// Starts `program` with `args`, the data folder `data` as XDG_DATA_HOME, and times it to the line.
Timed timeToFirstFrame(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::string& data) {
    Timed timed;
    int out[2];
    if (::pipe(out) != 0) {
        timed.seen = "pipe failed";
        return timed;
    }
    std::vector<std::string> strings{program.string()};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        timed.seen = "fork failed";
        return timed;
    }
    char buffer[256];
    while (!timed.presented) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        timed.seen.append(buffer, static_cast<std::size_t>(n));
        timed.presented = timed.seen.find("first frame presented") != std::string::npos;
    }
    timed.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return timed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_startup [--runs N]\n");
            return 2;
        }
    }
    if (runs < 1) {
        std::fprintf(stderr, "bench_startup: --runs needs a number of at least 1\n");
        return 2;
    }
    aula::bench::headlessDevicesWhenNoDisplay();
    const std::filesystem::path aula = aula::bench::besideThisProgram("aula");
    const std::filesystem::path floor = aula::bench::besideThisProgram("aula-floor-gl");
    for (const auto& program : {aula, floor}) {
        if (!std::filesystem::exists(program)) {
            std::fprintf(stderr, "bench_startup: no program at %s (build it first)\n",
                         program.c_str());
            return 1;
        }
    }
    // The app's data goes to a folder of its own, so that the learner's first-run marker is not
    // touched and every start meets the same first scene.
    char folder[] = "/tmp/aula-startup-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::fprintf(stderr, "bench_startup: cannot make a temporary data folder\n");
        return 1;
    }
    const std::string assets = (std::filesystem::path(AULA_SOURCE_DIR) / "assets").string();
    const std::vector<std::string> aulaArgs{
        "--assets", assets, "--backend", "desktop", "--seconds", "0", "--report-first-frame",
        "--quiet"};
    const std::vector<std::string> floorArgs{"--first-frame"};

    std::vector<double> aulaMs, floorMs;
    int failures = 0;
    for (int i = 0; i < runs && failures == 0; ++i) {
        for (const bool isAula : {false, true}) {
            const Timed t = isAula ? timeToFirstFrame(aula, aulaArgs, folder)
                                   : timeToFirstFrame(floor, floorArgs, folder);
            if (!t.presented) {
                std::fprintf(stderr, "bench_startup: %s exited without presenting a frame: %s\n",
                             isAula ? "aula" : "aula-floor-gl", t.seen.c_str());
                ++failures;
                break;
            }
            (isAula ? aulaMs : floorMs).push_back(t.ms);
        }
    }
    std::filesystem::remove_all(folder);
    if (failures)
        return 1;

    const double app = median(aulaMs);
    const double base = median(floorMs);
    const double ratio = app / base;
    std::printf("startup_ms %.1f (median of %d)\n", app, runs);
    std::printf("startup_floor_ms %.1f (median of %d)\n", base, runs);
    std::printf("startup_ratio_to_floor %.2f\n", ratio);
    if (!aula::bench::mergeFigures(
            aula::bench::benchJsonFile(),
            {{"startup_ms", app}, {"startup_floor_ms", base}, {"startup_ratio_to_floor", ratio}},
            "bench_startup"))
        return 1;
    return 0;
}
