/*
 * Turns pointer positions into values and reports the ones that change something. A press or move
 * enters at `pointerDrag`, `valueAt` maps it along the rectangle, and `setValue` normalises,
 * compares, stores, records and runs the event in that order. `awake` shares only the normalising.
 */
#include "platform/ui/ui_slider.h"

#include "platform/core/format.h"

#include <algorithm>
#include <cmath>

namespace aula {

void Slider::describe(TypeBuilder<Slider>& t) {
    t.field("interactable", &Selectable::interactable)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("value", &Slider::value_)
        .field("onValueChanged", &Slider::onValueChanged)
        .operation("setValue", &Slider::setValue);
}

void Slider::awake() {
    value_ = normalized(value_);
}

float Slider::normalized(float v) const {
    const float low = std::min(minValue, maxValue);
    const float high = std::max(minValue, maxValue);
    const float held = std::clamp(v, low, high);
    if (!wholeNumbers)
        return held;
    // The whole numbers inside the range; when there is none, rounding would leave the range, so
    // the held value stays as it is.
    const float first = std::ceil(low);
    // From 0.2 to 2.7 the whole numbers are 1 to 2, so 2.7 rounds to 3 and is clamped back to 2.
    // From 0.2 to 0.8, `first` is 1 and `last` is 0: there is none.
    const float last = std::floor(high);
    if (first > last)
        return held;
    return std::clamp(std::round(held), first, last);
}

float Slider::valueAt(Vec2 screenPoint) const {
    const RectTransform* rect = sceneObject().getComponent<RectTransform>();
    if (!rect)
        return minValue;
    const Rect track = rect->pixelRect();
    if (!(track.width > 0.0f))
        return minValue;
    const float along = std::clamp((screenPoint.x - track.x) / track.width, 0.0f, 1.0f);
    // With bounds 10 and 0, a quarter of the way along gives 10 + 0.25 * (0 - 10) = 7.5.
    return minValue + along * (maxValue - minValue);
}

void Slider::pointerDrag(Vec2 screenPoint) {
    setValue(valueAt(screenPoint));
}

void Slider::setValue(float v) {
    if (std::isnan(v)) {
        logError("setValue", "\"" + sceneObject().name() +
                                 "\" was given a value that is not a number; it stays at " +
                                 formatFloat(value_));
        return;
    }
    const float next = normalized(v);
    if (next == value_)
        return;
    // Stored before the event, so that a listener reading `value()` sees the new one.
    value_ = next;
    if (Transcript& transcript = engine().transcript(); transcript.recording())
        transcript.record("ui slider", sceneObject().name() + " " + formatFloat(next));
    onValueChanged.invoke(engine(), Value(next));
}

} // namespace aula
