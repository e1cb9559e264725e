#include "app/check_scenes.h"

#include "app/runtime.h"
#include "platform/scene/scene_file.h"

#include <algorithm>
#include <ostream>

namespace aula {

int checkScenes(Runtime& runtime, std::ostream& out) {
    // A header that reads well says nothing of the rest: a picture or clip cut short would pass and
    // fail only when a learner meets it.
    runtime.kinds.checkThoroughly();
    int problems = 0;
    auto report = [&](const Problems& list) {
        for (const Problem& p : list)
            out << p.toString() << '\n';
        problems += static_cast<int>(list.size());
    };
    const std::filesystem::path& root = runtime.reader->assetRoot();
    int scenes = 0;
    Result<BuildList> build = readBuildList(root);
    if (!build) {
        report(build.problems());
    } else {
        for (const std::string& scene : build->scenes) {
            const std::filesystem::path file = build->sceneFile(root, scene);
            if (!std::filesystem::exists(file))
                continue; // the build list's own check has reported it
            ++scenes;
            Result<SceneDescription> d = runtime.reader->read(file, FileKind::Scene);
            // A scene runs without an asset it cannot use, but a learner would miss it: here it
            // is a problem like any other.
            report(d ? d->unusableAssets : d.problems());
        }
    }
    int templates = 0;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root / "templates", ec))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        ++templates;
        Result<SceneDescription> d = runtime.reader->read(file, FileKind::Template);
        report(d ? d->unusableAssets : d.problems());
    }
    out << scenes << " scenes and " << templates << " templates checked: "
        << (problems == 0 ? std::string("no problems") : std::to_string(problems) + " problems")
        << '\n';
    return problems;
}

} // namespace aula
