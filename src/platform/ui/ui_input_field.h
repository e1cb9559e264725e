// A text input field: a UI element the learner taps and types into.
//
// It is a selectable like a button: a press on it (through a raycast-target picture or text on
// it or under it) makes it the selected element, which is the one that takes typing. Its text is
// the field's value; an optional `textComponent` shows it. Setting or typing text writes
// `ui text OBJECT "TEXT"` (the whole new text) and runs `onValueChanged` with it.
#pragma once

#include "platform/core/type_registry.h"
#include "platform/ui/ui.h"

#include <string>
#include <string_view>

namespace aula {

class InputField : public Selectable {
public:
    static constexpr std::string_view kTypeName = "InputField";
    static void describe(TypeBuilder<InputField>& t);

    void awake() override;

    const std::string& text() const { return text_; }
    // Replaces the text. Setting the text it already has does nothing.
    void setText(std::string text);
    // Adds `typed` at the end, as the learner's keyboard does; typing nothing does nothing.
    void typeText(std::string_view typed);

    // The text element that shows the field's text, kept in step with it (optional).
    Ref<Text> textComponent;
    UiTextEvent onValueChanged;

private:
    void changed();
    std::string text_;
};

} // namespace aula
