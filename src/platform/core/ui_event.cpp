#include "platform/core/ui_event.h"

#include "platform/core/component.h"
#include "platform/core/engine.h"

namespace aula {

void UiEvent::invoke(Engine& engine, const Value& eventValue) const {
    // Copied first: an operation may change the bindings it was called through.
    const std::vector<Binding> calls = bindings;
    for (const Binding& b : calls) {
        Component* target = b.target.get();
        if (!target || !b.operation)
            continue;
        if (b.argument)
            engine.call(*target, *b.operation, *b.argument);
        else if (b.operation->argument == ArgKind::None)
            engine.call(*target, *b.operation);
        else
            engine.call(*target, *b.operation, eventValue);
    }
}

} // namespace aula
