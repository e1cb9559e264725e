/*
 * Loads the module "flow" and hands out its entry as OpenCV's flow functions, or the loader's
 * problem.
 */
#include "backends/vision/optical_flow.h"

#include "platform/services/modules.h"

namespace aula::vision {

Result<const FlowModule*> flowModule() {
    const LoadedModule module = loadModule("flow");
    if (!module.entry)
        return Result<const FlowModule*>::failure("", module.problem);
    return static_cast<const FlowModule*>(module.entry);
}

} // namespace aula::vision
