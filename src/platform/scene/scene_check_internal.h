// Checking a scene or template document against the type registry and the asset folder, and
// turning it into a description. Private to the scene file reader.
#pragma once

#include "platform/scene/scene_file.h"
#include "platform/scene/scene_report_internal.h"

#include <filesystem>

namespace aula::scenefile {

// Walks the document of `tree`, filling `out` and reporting every problem to `report`: the unknown
// keys, types and fields, the values of the wrong kind, the references to ids the file lacks, and
// (as asides, which do not refuse the file) the assets that cannot be used.
void checkDocument(const TypeRegistry& types, const AssetKinds& kinds,
                   const std::filesystem::path& assetRoot, const Tree& tree, Reporter& report,
                   FileKind kind, SceneDescription& out);

} // namespace aula::scenefile
