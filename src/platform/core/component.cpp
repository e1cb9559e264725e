#include "platform/core/component.h"

#include "platform/engine/engine.h"

#include <cmath>
#include <string>

namespace aula {

Component::~Component() {
    // Scenes kill a component's routines before destroying it; this catches a component destroyed
    // some other way, so that no routine can resume into freed memory.
    if (routines_ > 0 && object_)
        object_->engine().scheduler().killRoutinesOf(*this);
}

void Component::invoke(std::string_view operation, float seconds) {
    const OperationInfo* op = type_->findOperation(operation);
    if (!op) {
        engine().log().error(type_->name + ".invoke: no operation named \"" +
                             std::string(operation) + "\" on " + type_->name);
        return;
    }
    if (!std::isfinite(seconds)) {
        engine().log().error(type_->name + ".invoke: the delay of \"" + op->name +
                             "\" is not a number of seconds");
        return;
    }
    if (op->argument != ArgKind::None) {
        engine().log().error(type_->name + ".invoke: operation \"" + op->name + "\" takes a " +
                             std::string(argKindName(op->argument)) +
                             " argument; a delayed call passes none");
        return;
    }
    engine().scheduler().invoke(*this, *op, seconds);
}

void Component::startRoutine(Routine routine) {
    engine().scheduler().start(*this, std::move(routine));
}

} // namespace aula
