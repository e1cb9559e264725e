// The aula executable: reads the command line and runs the app, a scenario, or a check.
#include "app/check_scenes.h"
#include "app/command_line.h"
#include "app/desktop_run.h"
#include "app/inspect.h"
#include "app/runtime.h"
#include "app/scenario.h"
#include "backends/desktop/window/desktop_host.h"
#include "backends/headless/headless_host.h"
#include "backends/vision/camera_sources.h"
#include "platform/core/failure.h"
#include "platform/services/http.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the app, or a scenario, on the backend the options name, and returns the exit code.
int run(const aula::AppOptions& o, aula::Runtime& runtime, const std::string& firstScene) {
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
        aula::Result<std::unique_ptr<aula::CameraFeed>> made =
            aula::makeCameraFeed(runtime.camera, aula::CameraRun::Stepped, &std::cerr);
        if (!made) {
            std::cerr << "aula: " << made.message() << '\n';
            return 2;
        }
        camera = std::move(made.value());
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
    const aula::CommandLine line = aula::parseCommandLine(argc, argv);
    switch (line.request) {
    case aula::CommandLine::Request::UsageError:
        std::cerr << line.error << '\n';
        return line.exitCode;
    case aula::CommandLine::Request::Help:
        std::cout << (line.scenarioHelp ? aula::scenarioHelpText()
                                        : aula::helpText(aula::ScenarioRunner::commandUsages()));
        return line.exitCode;
    case aula::CommandLine::Request::Version:
        std::cout << aula::versionText();
        return line.exitCode;
    case aula::CommandLine::Request::Run:
        break;
    }
    aula::AppOptions o = line.options;

    // Without --assets and --targets, the app finds its data beside its own binary, from any
    // working directory. Only --describe-types reads no assets.
    const aula::BinaryLayout layout = aula::BinaryLayout::fromThisBinary(argv[0]);
    if (o.assets.empty() && !o.describeTypes) {
        const aula::FoundFolder found = aula::findAssets(aula::assetPlaces(layout));
        if (found.folder.empty()) {
            std::cerr << found.error << '\n';
            return aula::kUsageExitCode;
        }
        o.assets = found.folder.string();
    }
    if (o.targets.empty())
        o.targets = aula::findTargets(aula::targetPlaces(layout)).string();

    aula::RuntimeOptions ro;
    if (!o.assets.empty())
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
    runtime.engine->service<aula::Http>().settings().registrationHost = o.registrationHost;
    runtime.engine->service<aula::Http>().settings().caFile = o.caFile;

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
