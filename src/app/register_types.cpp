// The one list of component types. Types register here, explicitly, rather than from static
// initialisers that a linker may drop.
#include "app/runtime.h"
#include "platform/camera.h"

namespace aula {

void registerTypes(TypeRegistry& types) {
    // The engine layer's own components.
    types.add<Camera>();
}

} // namespace aula
