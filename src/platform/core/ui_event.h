// UI events bound to operations by name in scene files (a button's click, a slider's change).
#pragma once

#include "platform/core/object.h"
#include "platform/core/value.h"

#include <optional>
#include <vector>

namespace aula {

class Component;
class Engine;
struct OperationInfo;

class UiEvent {
public:
    struct Binding {
        Ref<Component> target;
        const OperationInfo* operation = nullptr;
        std::optional<Value> argument; // absent: no argument, or the event's own value
    };

    // The kind of value the event passes to bindings that give no argument of their own.
    virtual ArgKind passes() const { return ArgKind::None; }
    virtual ~UiEvent() = default;

    // Calls every binding in order; a binding whose component is gone is skipped.
    void invoke(Engine& engine, const Value& eventValue = {}) const;

    std::vector<Binding> bindings;
};

// An event passing a value of kind K to bindings without an argument of their own.
template <ArgKind K> class UiEventOf : public UiEvent {
public:
    ArgKind passes() const override { return K; }
};

using UiFloatEvent = UiEventOf<ArgKind::Float>;
using UiBoolEvent = UiEventOf<ArgKind::Bool>;
using UiTextEvent = UiEventOf<ArgKind::Text>;

} // namespace aula
