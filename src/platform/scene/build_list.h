// The build list (`build.json` in the asset folder): the scenes of the build, the first one opening
// when the app starts.
#pragma once

#include "platform/core/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

struct BuildList {
    std::vector<std::string> scenes;
    std::filesystem::path sceneFile(const std::filesystem::path& assetRoot,
                                    std::string_view scene) const;
    bool contains(std::string_view scene) const;
};

// Reads and checks the build list: every scene named once, each with its file under scenes/.
Result<BuildList> readBuildList(const std::filesystem::path& assetRoot);

} // namespace aula
