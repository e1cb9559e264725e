// aula-soak: the learner's journey (tests/scenarios/tour.scenario) run again and again in one
// engine on the headless backend for a span of game time, with what the engine holds sampled after
// each pass. A count that grows from the second pass on is something a pass leaves behind, which a
// learner using the app for an afternoon would pile up; see tools/soak/README.md.
#include "app/runtime.h"
#include "app/scenario.h"
#include "bench_figures.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/packages/tween.h"
#include "platform/packages/ui_effects.h"
#include "platform/scene/scene.h"
#include "platform/services/alerts.h"
#include "platform/services/audio.h"
#include "platform/services/http.h"
#include "platform/services/tracking.h"
#include "platform/services/video.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// An audio output that keeps a table of the sources it has been told about, as a sound card's
// output keeps one voice per source until the source is released. A source the engine forgets to
// release stays in the table.
class SourceTable : public aula::AudioOutput {
public:
    void play(aula::AudioSource& s) override { sources_.insert(&s); }
    void stop(aula::AudioSource& s) override { sources_.insert(&s); }
    void changed(aula::AudioSource& s) override { sources_.insert(&s); }
    void released(aula::AudioSource& s) override { sources_.erase(&s); }
    std::size_t size() const { return sources_.size(); }

private:
    std::unordered_set<const aula::AudioSource*> sources_;
};

struct Options {
    double minutes = 5.0;
    std::string report;
    std::string benchJson;
    double maxRssGrowthMb = 5.0;
    std::filesystem::path scenario = AULA_SOURCE_DIR "/tests/scenarios/tour.scenario";
    std::filesystem::path assets = AULA_SOURCE_DIR "/assets";
};

const char* const kUsage =
    R"(usage: aula-soak [--virtual-minutes N] [--report FILE] [--max-rss-growth-mb MB]
                 [--bench-json FILE] [--scenario FILE] [--assets DIR]
  --virtual-minutes N     game time to keep running the journey for (default 5); at least three
                          passes run whatever N is
  --report FILE           also write the table of every pass to FILE
  --max-rss-growth-mb MB  the resident memory may grow by this much from the second pass to the
                          last (default 5)
  --bench-json FILE       merge soak_hour_rss_growth_mb into this JSON file, keeping its other keys
  --scenario FILE         the journey (default: the repository's tests/scenarios/tour.scenario)
  --assets DIR            the asset folder (default: the repository's assets/)
)";

bool number(const std::string& text, double& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::cerr << "aula-soak: " << a << " needs a value\n" << kUsage;
            return false;
        }
        const std::string v = argv[++i];
        if (a == "--virtual-minutes") {
            if (!number(v, o.minutes) || !(o.minutes > 0.0) || o.minutes > 24 * 60) {
                std::cerr << "aula-soak: --virtual-minutes takes minutes above 0 and at most "
                             "1440, not \""
                          << v << "\"\n";
                return false;
            }
        } else if (a == "--max-rss-growth-mb") {
            if (!number(v, o.maxRssGrowthMb) || !(o.maxRssGrowthMb >= 0.0)) {
                std::cerr << "aula-soak: --max-rss-growth-mb takes megabytes from 0, not \"" << v
                          << "\"\n";
                return false;
            }
        } else if (a == "--report") {
            o.report = v;
        } else if (a == "--bench-json") {
            o.benchJson = v;
        } else if (a == "--scenario") {
            o.scenario = v;
        } else if (a == "--assets") {
            o.assets = v;
        } else {
            std::cerr << "aula-soak: unknown option \"" << a << "\"\n" << kUsage;
            return false;
        }
    }
    return true;
}

// The resident set of this process in bytes, from /proc/self/statm (its second field, in pages).
double residentMb() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0.0;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// What the engine holds after one pass, each count with the name the table and messages use.
struct Sample {
    double gameTime = 0.0;
    double rssMb = 0.0;
    std::vector<std::size_t> counts;
};

const std::vector<std::string> kCountNames = {
    "scene objects",   "components",         "engine objects", "assets",
    "textures",        "audio clips",        "audio sources",  "output sources",
    "scheduled calls", "routines",           "tweens",         "ui effects",
    "alerts",          "requests in flight", "track reports",  "videos playing",
    "transcript lines"};

Sample sample(aula::Engine& engine, const SourceTable& output) {
    aula::Scene& scene = engine.activeScene();
    std::size_t audioSources = 0;
    for (const aula::SceneObject* object : scene.objects())
        for (const auto& component : object->components())
            audioSources += dynamic_cast<const aula::AudioSource*>(component.get()) ? 1 : 0;
    Sample s;
    s.gameTime = engine.time().time;
    s.rssMb = residentMb();
    s.counts = {scene.objectCount(),
                scene.componentCount(),
                aula::ObjectTable::liveCount(),
                engine.assets().loadedCount(),
                engine.assets().loadedCount(typeid(aula::Texture2D)),
                engine.assets().loadedCount(typeid(aula::AudioClip)),
                audioSources,
                output.size(),
                engine.scheduler().pendingCalls(),
                engine.scheduler().liveRoutines(),
                engine.service<aula::Tweens>().running(),
                engine.service<aula::UiEffects>().running(),
                engine.service<aula::Alerts>().shown().size(),
                engine.service<aula::Http>().inFlight(),
                engine.service<aula::Tracking>().pending(),
                engine.service<aula::VideoPlayer>().playing() ? 1u : 0u,
                engine.transcript().lines().size()};
    return s;
}

std::string row(std::size_t pass, const Sample& s) {
    std::ostringstream out;
    out << pass << '\t' << s.gameTime << '\t';
    char rss[32];
    std::snprintf(rss, sizeof rss, "%.2f", s.rssMb);
    out << rss;
    for (std::size_t c : s.counts)
        out << '\t' << c;
    return out.str();
}

std::string header() {
    std::string h = "pass\tgame s\tRSS MB";
    for (const std::string& name : kCountNames)
        h += "\t" + name;
    return h;
}

// Merges the hour's RSS growth into a JSON file of figures, keeping every other key.
} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o))
        return 2;

    aula::RuntimeOptions ro;
    ro.assetRoot = o.assets;
    ro.echoLog = false;
    std::unique_ptr<aula::Runtime> runtime;
    try {
        runtime = std::make_unique<aula::Runtime>(ro);
    } catch (const std::exception& e) {
        std::cerr << "aula-soak: " << e.what() << '\n';
        return 2;
    }
    aula::Result<aula::BuildList> build = runtime->loadBuild();
    if (!build) {
        std::cerr << build.message() << '\n';
        return 2;
    }
    aula::Engine& engine = *runtime->engine;
    auto table = std::make_unique<SourceTable>();
    const SourceTable& output = *table;
    engine.addService<aula::AudioOutput>(std::move(table));

    const double span = o.minutes * 60.0;
    std::vector<Sample> samples;
    while (engine.time().time < span || samples.size() < 3) {
        // Each pass is a fresh run of the script: the runner starts it with an empty
        // persistent-data folder (so the first-run gate finds no marker and the agreement shows
        // again) and its expectations read from the first line the pass writes.
        {
            aula::ScenarioRunner runner(*runtime, std::cerr);
            if (const int code = runner.runFile(o.scenario); code != 0) {
                std::cerr << "aula-soak: pass " << samples.size() + 1
                          << " of the journey failed (exit " << code << ")\n";
                return 1;
            }
        }
        samples.push_back(sample(engine, output));
        engine.transcript().clear();
    }

    std::ostringstream full;
    full << header() << '\n';
    for (std::size_t i = 0; i < samples.size(); ++i)
        full << row(i + 1, samples[i]) << '\n';
    if (!o.report.empty()) {
        std::ofstream report(o.report);
        report << full.str();
        if (!report) {
            std::cerr << "aula-soak: cannot write the report to " << o.report << '\n';
            return 2;
        }
    }
    // The table on the terminal, one row per count: its value after the first, the second, the
    // middle and the last pass, and its change from the second to the last.
    const std::size_t middle = samples.size() / 2;
    std::printf("%-20s %10s %10s %10s %10s %8s\n", "after pass", "1", "2",
                std::to_string(middle + 1).c_str(), std::to_string(samples.size()).c_str(),
                "change");
    auto print = [&](const std::string& name, auto value, const char* format) {
        char cells[4][32];
        const std::size_t at[4] = {0, 1, middle, samples.size() - 1};
        for (int i = 0; i < 4; ++i)
            std::snprintf(cells[i], sizeof cells[i], format, value(samples[at[i]]));
        char change[32];
        std::snprintf(change, sizeof change, format, value(samples.back()) - value(samples[1]));
        std::printf("%-20s %10s %10s %10s %10s %8s\n", name.c_str(), cells[0], cells[1], cells[2],
                    cells[3], change);
    };
    print(
        "game minutes", [](const Sample& s) { return s.gameTime / 60.0; }, "%.2f");
    print(
        "RSS MB", [](const Sample& s) { return s.rssMb; }, "%.2f");
    for (std::size_t c = 0; c < kCountNames.size(); ++c)
        print(
            kCountNames[c], [c](const Sample& s) { return static_cast<long long>(s.counts[c]); },
            "%lld");

    // From the second pass on every count must hold still: the first pass may load what stays
    // loaded for good (shaders, the click clip), but a later pass that adds to a count is a leak.
    int failures = 0;
    const Sample& second = samples[1];
    for (std::size_t c = 0; c < kCountNames.size(); ++c) {
        for (std::size_t i = 2; i < samples.size(); ++i) {
            if (samples[i].counts[c] > second.counts[c]) {
                std::cerr << "aula-soak: " << kCountNames[c]
                          << " grew: " << samples.front().counts[c] << " after the first pass, "
                          << second.counts[c] << " after the second, " << samples.back().counts[c]
                          << " after the last (pass " << samples.size() << ")\n";
                ++failures;
                break;
            }
        }
    }
    const double growth = samples.back().rssMb - second.rssMb;
    char line[160];
    std::snprintf(line, sizeof line,
                  "%zu passes over %.1f game minutes; RSS %.2f MB after the second pass, %.2f MB "
                  "after the last: %+.2f MB (at most %.2f)\n",
                  samples.size(), samples.back().gameTime / 60.0, second.rssMb,
                  samples.back().rssMb, growth, o.maxRssGrowthMb);
    std::cout << line;
    if (growth > o.maxRssGrowthMb) {
        std::cerr << "aula-soak: the resident memory grew by more than " << o.maxRssGrowthMb
                  << " MB\n";
        ++failures;
    }
    if (!o.benchJson.empty() &&
        !aula::bench::mergeFigures(o.benchJson, {{"soak_hour_rss_growth_mb", growth}}, "aula-soak"))
        return 2;
    if (failures) {
        std::cerr << "aula-soak: " << failures << " check(s) failed\n";
        return 1;
    }
    std::cout << "aula-soak: no count grew after the second pass\n";
    return 0;
}
