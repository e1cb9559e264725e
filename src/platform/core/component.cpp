/*
 * Gives components delayed calls, routines and uniform error lines by passing the work to the
 * engine's scheduler and failure report. These methods go through the owning object and type
 * without checking them, so they need a component that is attached.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"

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
        logError("invoke",
                 "no operation named \"" + std::string(operation) + "\" on " + type_->name);
        return;
    }
    // Rejects NaN and infinity only; a negative delay goes on to the scheduler as it is.
    if (!std::isfinite(seconds)) {
        logError("invoke", "the delay of \"" + op->name + "\" is not a number of seconds");
        return;
    }
    // Checked when the call is scheduled, so the error appears at once and not after the delay.
    if (op->argument != ArgKind::None) {
        logError("invoke", "operation \"" + op->name + "\" takes a " +
                               std::string(argKindName(op->argument)) +
                               " argument; a delayed call passes none");
        return;
    }
    engine().scheduler().invoke(*this, *op, seconds);
}

void Component::startRoutine(Routine routine) {
    engine().scheduler().start(*this, std::move(routine));
}

void Component::logError(std::string_view operation, std::string_view message) const {
    engine().reportFailure(*this, operation, message);
}

std::string Component::unsetField(std::string_view field) const {
    return "the field \"" + std::string(field) + "\" of object \"" + object_->name() +
           "\" is not set";
}

void Component::logUnset(std::string_view operation, std::string_view field,
                         std::string_view consequence) const {
    std::string message = unsetField(field);
    // An empty consequence leaves the message ending at "is not set", without a dangling
    // semicolon.
    if (!consequence.empty())
        message += "; " + std::string(consequence);
    logError(operation, message);
}

} // namespace aula
