// Scene files: JSON read and checked against the app's component types.
#include "scene_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    aula::fuzz::readDescription(data, size, aula::FileKind::Scene, "scenes/Fuzz.json");
    return 0;
}
