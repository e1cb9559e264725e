/*
 * Stores the field's text and sends both ways of changing it, setting and typing, through
 * `changed`, which updates the shown element, the transcript and the event in that order.
 */
#include "platform/ui/ui_input_field.h"

#include "platform/core/engine.h"
#include "platform/core/escape.h"

namespace aula {

void InputField::describe(TypeBuilder<InputField>& t) {
    t.field("interactable", &Selectable::interactable)
        .field("text", &InputField::text_)
        .field("textComponent", &InputField::textComponent)
        .field("onValueChanged", &InputField::onValueChanged)
        .operation("setText", &InputField::setText);
}

void InputField::awake() {
    // The text a scene file gives the field is shown from the start.
    if (Text* shown = textComponent.get())
        shown->text = text_;
}

void InputField::setText(std::string text) {
    // This also ends the round when a listener of `onValueChanged` sets the same text again.
    if (text == text_)
        return;
    text_ = std::move(text);
    changed();
}

void InputField::typeText(std::string_view typed) {
    if (typed.empty())
        return;
    text_ += typed;
    changed();
}

void InputField::changed() {
    if (Text* shown = textComponent.get())
        shown->text = text_;
    // Recorded before the event runs, so that lines a listener causes come after this one.
    engine().transcript().record("ui text", sceneObject().name() + " " + quote(text_));
    onValueChanged.invoke(engine(), Value(text_));
}

} // namespace aula
