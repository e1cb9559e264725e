#include "app/desktop_run.h"

#include "app/scenario.h"
#include "backends/desktop/gl/contact_sheet.h"
#include "backends/desktop/window/desktop_host.h"
#include "platform/core/failure.h"
#include "platform/scene/scene_manager.h"

#include <future>
#include <ostream>
#include <sstream>
#include <vector>

namespace aula {

int runDesktopApp(Runtime& runtime, const std::string& firstScene, const DesktopRunOptions& options,
                  std::ostream& out, std::ostream& err) {
    Engine& engine = *runtime.engine;
    // The camera (its targets read, its pipeline made) is made on a thread of its own while the
    // window opens: neither needs the other, and each is a good part of the start. What it has to
    // say is written once the window's own notes are out.
    std::ostringstream cameraNotes;
    std::future<Result<std::unique_ptr<CameraFeed>>> cameraMade =
        std::async(std::launch::async, [&runtime, &cameraNotes, &options] {
            return makeCameraFeed(runtime.camera, CameraRun::Threaded,
                                  options.quiet ? nullptr : &cameraNotes);
        });
    std::unique_ptr<DesktopHost> host;
    try {
        DesktopOptions d;
        d.size = options.size;
        host = std::make_unique<DesktopHost>(engine, d);
    } catch (const ServiceFailure& e) {
        cameraMade.wait();
        err << "aula: " << e.what() << '\n';
        return 2;
    }
    if (host->window().driver() == "offscreen" && !options.quiet)
        err << "aula: no display here, so SDL draws offscreen and nothing shows; `make run` "
               "tours the app into out/tour/ instead\n";
    // The camera runs on threads of its own, so that the window never waits for a picture or the
    // tracker; it is detached before it goes.
    Result<std::unique_ptr<CameraFeed>> camera = cameraMade.get();
    err << cameraNotes.str();
    if (!camera) {
        err << "aula: " << camera.message() << '\n';
        return 2;
    }
    const CameraAttachment attached(engine, *camera.value());
    engine.scenes().loadScene(firstScene);
    engine.switchSceneNow();
    host->run(options.seconds, [&] {
        if (options.reportFirstFrame)
            out << "first frame presented" << std::endl;
    });
    return 0;
}

int runDesktopScenario(Runtime& runtime, const std::filesystem::path& scenario,
                       const DesktopRunOptions& options, std::ostream& out, std::ostream& err) {
    Engine& engine = *runtime.engine;
    if (!options.screenshots.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.screenshots, ec);
        if (ec || !std::filesystem::is_directory(options.screenshots, ec)) {
            err << "aula: cannot make the screenshot folder " << options.screenshots.string()
                << (ec ? ": " + ec.message() : std::string()) << '\n';
            return 2;
        }
    }
    std::unique_ptr<DesktopHost> host;
    try {
        DesktopOptions d;
        d.size = options.size;
        d.visibility = WindowVisibility::Hidden;
        d.role = HostRole::Scenario;
        host = std::make_unique<DesktopHost>(engine, d);
    } catch (const ServiceFailure& e) {
        err << "aula: " << e.what() << '\n';
        return 2;
    }

    ScenarioRunner runner(runtime, err);
    // Each screenshot is on disk once its line has run; only its small copy for the sheet stays,
    // packed, so that a long tour holds a few kilobytes, not a frame, for every picture it took.
    std::vector<PackedShot> tiles;
    if (!options.screenshots.empty())
        runner.setScreenshotWriter([&](const std::string& name) -> Result<void> {
            host->pumpEvents();
            host->drawAndPresent();
            Picture frame = host->renderer().readFrame();
            const std::filesystem::path file = options.screenshots / (name + ".png");
            if (Result<void> written = writePng(file, frame); !written)
                return written;
            Result<PackedShot> tile = packContactSheetTile(name, std::move(frame));
            if (!tile)
                return tile.problems();
            tiles.push_back(std::move(tile.value()));
            if (options.screenshotWritten)
                options.screenshotWritten(file);
            return {};
        });
    const int result = runner.runFile(scenario);

    // The sheet is made of what was taken, also when the run stopped early: it shows how far it
    // got.
    if (!tiles.empty()) {
        const std::filesystem::path sheet = options.screenshots / kContactSheetName;
        if (const Result<void> written = writeContactSheet(host->renderer(), tiles, sheet);
            !written) {
            err << "aula: " << written.message() << '\n';
            return result ? result : 2;
        }
        out << "aula: " << tiles.size() << (tiles.size() == 1 ? " screenshot" : " screenshots")
            << " and their contact sheet " << sheet.string() << " are in "
            << options.screenshots.string() << std::endl;
    }
    return result;
}

} // namespace aula
