// The aula executable: parses the command line and runs the app, a scenario, or a check.
#include "app/check_scenes.h"
#include "app/inspect.h"
#include "app/runtime.h"
#include "app/scenario.h"
#include "backends/headless/headless_host.h"
#include "platform/failure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

const char* const kUsage = R"(usage: aula [options]
  --assets DIR          the asset folder (build list, scenes, templates); default: assets
  --check-scenes        read every scene of the build and every template, list all problems
  --describe-types      print every component type with its fields and operations, as JSON
  --scenario FILE       run a scenario on the headless backend (see docs/scenarios.md)
  --transcript OUT      with --scenario or a headless run: also write the transcript to OUT
  --seconds N           without --scenario: run the first scene for N virtual seconds (default 5),
                        or until the app quits; its data folder is $XDG_DATA_HOME/aula or
                        ~/.local/share/aula
  --quiet               do not echo log lines to stderr
  --help                this text
)";

struct Options {
    std::string assets = "assets";
    bool checkScenes = false;
    bool describeTypes = false;
    std::string scenario;
    std::string transcript;
    double seconds = 5.0;
    bool quiet = false;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "aula: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (a == "--assets") {
            if (!value(o.assets))
                return false;
        } else if (a == "--check-scenes") {
            o.checkScenes = true;
        } else if (a == "--describe-types") {
            o.describeTypes = true;
        } else if (a == "--scenario") {
            if (!value(o.scenario))
                return false;
        } else if (a == "--transcript") {
            if (!value(o.transcript))
                return false;
        } else if (a == "--seconds") {
            if (!value(text))
                return false;
            char* end = nullptr;
            o.seconds = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end || !(o.seconds >= 0.0) || o.seconds > 86400.0) {
                std::fprintf(stderr, "aula: --seconds takes a number from 0 to 86400, not \"%s\"\n",
                             text.c_str());
                return false;
            }
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "aula: unknown option \"%s\"\n%s", a.c_str(), kUsage);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o))
        return 2;

    aula::RuntimeOptions ro;
    ro.assetRoot = o.assets;
    ro.echoLog = !o.quiet;
    // Only the app itself keeps the learner's data; a scenario gets fresh temporary folders from
    // its runner, and the checks write nothing.
    const bool runsApp = o.scenario.empty() && !o.describeTypes && !o.checkScenes;
    if (runsApp) {
        aula::Result<std::filesystem::path> data =
            aula::userDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        if (!data) {
            std::cerr << "aula: no persistent-data folder: " << data.message() << '\n';
            return 2;
        }
        ro.persistentData = data.value();
    }
    std::unique_ptr<aula::Runtime> made;
    try {
        made = std::make_unique<aula::Runtime>(ro);
    } catch (const aula::ServiceFailure& e) {
        std::cerr << "aula: " << e.what() << '\n';
        return 2;
    }
    aula::Runtime& runtime = *made;

    if (o.describeTypes) {
        std::cout << aula::describeTypes(runtime.types);
        return 0;
    }
    if (o.checkScenes)
        return aula::checkScenes(runtime, std::cout) == 0 ? 0 : 1;

    aula::Result<aula::BuildList> build = runtime.loadBuild();
    if (!build) {
        std::cerr << build.message() << '\n';
        return 1;
    }
    aula::Engine& engine = *runtime.engine;
    if (!o.transcript.empty() && !engine.transcript().openFile(o.transcript)) {
        std::cerr << "aula: cannot write the transcript to " << o.transcript << '\n';
        return 2;
    }

    if (!o.scenario.empty()) {
        aula::ScenarioRunner runner(runtime, std::cerr);
        return runner.runFile(o.scenario);
    }

    // No window yet: the app runs its first scene on the headless backend and prints what happens.
    if (o.transcript.empty())
        engine.transcript().openFile("/dev/stdout");
    engine.scenes().loadScene(build->scenes.front());
    engine.switchSceneNow();
    aula::HeadlessHost host(engine);
    aula::runHeadless(engine, host, o.seconds);
    return 0;
}
