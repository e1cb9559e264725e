// The build list: `build.json` in an asset folder of this process that holds two scene files, so
// that names which have a file and names which have none are both reached.
#include "fuzz_support.h"
#include "platform/scene/scene_file.h"

#include <set>

namespace {

struct Folder {
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("aula-fuzz-" + std::to_string(::getpid()) + "-build-list");
    Folder() {
        std::filesystem::create_directories(root / "scenes");
        for (const char* scene : {"Portada", "Actividad01a"})
            std::ofstream(root / "scenes" / (std::string(scene) + ".json")) << "{}";
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    static const Folder folder;
    {
        std::ofstream out(folder.root / "build.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            fuzz::fail("cannot write the build list");
    }
    const Result<BuildList> r = readBuildList(folder.root);
    fuzz::expectResult(r);
    if (!r)
        return 0;
    // A build list that reads cleanly names at least one scene, each once, each with its file.
    const BuildList& list = r.value();
    fuzz::expect(!list.scenes.empty(), "a build list has a scene");
    std::set<std::string> seen;
    for (const std::string& scene : list.scenes) {
        fuzz::expect(seen.insert(scene).second, "a build list names each scene once", scene);
        std::error_code ec;
        fuzz::expect(std::filesystem::is_regular_file(list.sceneFile(folder.root, scene), ec),
                     "every scene of a build list has its file", scene);
    }
    return 0;
}
