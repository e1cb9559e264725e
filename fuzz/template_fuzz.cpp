// Object templates: one object with its children and components, read like a scene file.
#include "scene_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    aula::fuzz::readDescription(data, size, aula::FileKind::Template, "templates/fuzz.json");
    return 0;
}
