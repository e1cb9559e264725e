// The aula executable: parses the command line and runs the app, a scenario, or a check.
#include "app/check_scenes.h"
#include "app/desktop_run.h"
#include "app/inspect.h"
#include "app/runtime.h"
#include "app/scenario.h"
#include "backends/desktop/desktop_host.h"
#include "backends/headless/headless_host.h"
#include "backends/vision/camera_sources.h"
#include "platform/failure.h"
#include "platform/http.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

const char* const kUsage = R"(usage: aula [options]
  --assets DIR          the asset folder (build list, scenes, templates); default: assets
  --check-scenes        read every scene of the build and every template, list all problems
  --describe-types      print every component type with its fields and operations, as JSON
  --scenario FILE       run a scenario (see docs/scenarios.md), on the headless backend unless
                        --backend says otherwise
  --backend NAME        headless or desktop; default: desktop for the app, headless for scenarios
  --size WxH            the desktop window's size in pixels, portrait or landscape (default 800x480)
  --screenshots DIR     with --scenario and --backend desktop: write each `screenshot NAME` as
                        DIR/NAME.png, then DIR/contact-sheet.png of them all
  --transcript OUT      with --scenario or a headless run: also write the transcript to OUT; a
                        line that cannot be written ends the run with exit code 2
  --seconds N           the app on the headless backend: run the first scene for N virtual seconds
                        (default 5) or until the app quits; on the desktop backend: quit after N
                        real seconds (default: when the learner quits). Its data folder is
                        $XDG_DATA_HOME/aula or ~/.local/share/aula
  --report-first-frame  the app on the desktop backend: print "first frame presented" when it shows
  --registration-host HOST
                        where the registration form posts: a host name or address with an
                        optional :PORT; default: registro.invalid, a placeholder that sends nothing
  --ca-file FILE        trust the certificate authorities in this PEM file for HTTPS instead of
                        the system's store
  --camera SOURCE       the app's camera: virtual (printed cards on a desk, shown from the
                        window), /dev/videoN or N (a V4L2 camera), or a video file (played in a
                        loop); default: /dev/video0 when it opens, else virtual. Scenarios always
                        use the virtual camera of their camera-... commands
  --targets DIR         the compiled targets the tracker looks for; default: the build's own
  --calibration FILE    the real camera's calibration (OpenCV's YAML or JSON); default: an
                        uncalibrated 60-degree field of view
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
    bool secondsGiven = false;
    bool quiet = false;
    std::string backend; // empty: the default for what runs
    aula::WindowSize size;
    std::string screenshots;
    bool reportFirstFrame = false;
    std::string registrationHost = aula::HttpSettings{}.registrationHost;
    std::string caFile;
    std::string camera;
    std::string targets;
    std::string calibration;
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
            o.secondsGiven = true;
        } else if (a == "--backend") {
            if (!value(o.backend))
                return false;
            if (o.backend != "headless" && o.backend != "desktop") {
                std::fprintf(stderr, "aula: --backend is headless or desktop, not \"%s\"\n",
                             o.backend.c_str());
                return false;
            }
        } else if (a == "--size") {
            if (!value(text))
                return false;
            if (std::string why; !aula::parseWindowSize(text, o.size, why)) {
                std::fprintf(stderr, "aula: --size: %s\n", why.c_str());
                return false;
            }
        } else if (a == "--screenshots") {
            if (!value(o.screenshots))
                return false;
        } else if (a == "--report-first-frame") {
            o.reportFirstFrame = true;
        } else if (a == "--registration-host") {
            if (!value(o.registrationHost))
                return false;
            if (std::string why; !aula::checkHost(o.registrationHost, why)) {
                std::fprintf(stderr, "aula: --registration-host: %s\n", why.c_str());
                return false;
            }
        } else if (a == "--ca-file") {
            if (!value(o.caFile))
                return false;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(o.caFile, ec)) {
                std::fprintf(stderr, "aula: --ca-file: \"%s\" is not a readable file\n",
                             o.caFile.c_str());
                return false;
            }
        } else if (a == "--camera") {
            if (!value(o.camera))
                return false;
            if (std::string why; !aula::vision::chooseSource(o.camera, why)) {
                std::fprintf(stderr, "aula: --camera: %s\n", why.c_str());
                return false;
            }
        } else if (a == "--targets") {
            if (!value(o.targets))
                return false;
            std::error_code ec;
            if (!std::filesystem::is_directory(o.targets, ec)) {
                std::fprintf(stderr, "aula: --targets: \"%s\" is not a folder\n",
                             o.targets.c_str());
                return false;
            }
        } else if (a == "--calibration") {
            if (!value(o.calibration))
                return false;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(o.calibration, ec)) {
                std::fprintf(stderr, "aula: --calibration: \"%s\" is not a readable file\n",
                             o.calibration.c_str());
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
    if (o.backend.empty())
        o.backend = o.scenario.empty() ? "desktop" : "headless";
    if (!o.scenario.empty() && (!o.camera.empty() || !o.calibration.empty())) {
        std::fprintf(stderr,
                     "aula: %s is for the app; a scenario's camera is the virtual one of "
                     "its camera-... commands\n",
                     o.camera.empty() ? "--calibration" : "--camera");
        return false;
    }
    if (!o.screenshots.empty() && (o.scenario.empty() || o.backend != "desktop")) {
        std::fprintf(stderr, "aula: --screenshots needs --scenario and --backend desktop\n");
        return false;
    }
    return true;
}

// Runs the app, or a scenario, on the backend the options name, and returns the exit code.
int run(const Options& o, aula::Runtime& runtime, const std::string& firstScene) {
    aula::Engine& engine = *runtime.engine;
    aula::DesktopRunOptions desktop;
    desktop.size = o.size;
    if (o.secondsGiven)
        desktop.seconds = o.seconds;
    desktop.reportFirstFrame = o.reportFirstFrame;
    desktop.screenshots = o.screenshots;
    desktop.quiet = o.quiet;
    if (!o.scenario.empty() && o.backend == "desktop")
        return aula::runDesktopScenario(runtime, o.scenario, desktop, std::cout, std::cerr);
    if (!o.scenario.empty()) {
        aula::ScenarioRunner runner(runtime, std::cerr);
        return runner.runFile(o.scenario);
    }
    if (o.backend == "desktop")
        return aula::runDesktopApp(runtime, firstScene, desktop, std::cout, std::cerr);

    // The headless backend: the app runs its first scene and prints what happens.
    if (o.transcript.empty() && !engine.transcript().openFile("/dev/stdout")) {
        std::cerr << "aula: " << engine.transcript().fileError() << '\n';
        return 2;
    }
    // With --camera, the camera is stepped by the virtual clock, as in a scenario.
    std::unique_ptr<aula::CameraFeed> camera;
    if (!o.camera.empty()) {
        std::string why;
        camera = aula::makeCameraFeed(runtime.camera, aula::CameraRun::Stepped, why, &std::cerr);
        if (!camera) {
            std::cerr << "aula: " << why << '\n';
            return 2;
        }
    }
    std::optional<aula::CameraAttachment> attached;
    if (camera)
        attached.emplace(engine, *camera);
    engine.scenes().loadScene(firstScene);
    engine.switchSceneNow();
    aula::HeadlessHost host(engine);
    aula::runHeadless(engine, host, o.seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o))
        return 2;

    aula::RuntimeOptions ro;
    ro.assetRoot = o.assets;
    ro.echoLog = !o.quiet;
    ro.camera.camera = o.camera;
    ro.camera.targets = o.targets;
    ro.camera.calibration = o.calibration;
    // Only the app itself keeps the learner's data; a scenario gets fresh temporary folders from
    // its runner, and the checks write nothing.
    const bool runsApp = o.scenario.empty() && !o.describeTypes && !o.checkScenes;
    if (runsApp && o.backend == "desktop") {
        aula::Result<std::string> data = aula::desktopDataFolder();
        if (!data) {
            std::cerr << "aula: no persistent-data folder: " << data.message() << '\n';
            return 2;
        }
        ro.persistentData = data.value();
    } else if (runsApp) {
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
    runtime.engine->http().settings().registrationHost = o.registrationHost;
    runtime.engine->http().settings().caFile = o.caFile;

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
        std::cerr << "aula: " << engine.transcript().fileError() << '\n';
        return 2;
    }
    const int code = run(o, runtime, build->scenes.front());
    // A transcript that lost lines must not pass for a whole one, whatever the run itself said.
    if (!engine.transcript().closeFile()) {
        std::cerr << "aula: " << engine.transcript().fileError() << '\n';
        return 2;
    }
    return code;
}
