// The UI slider: a value between a minimum and a maximum, optionally whole numbers only, set by a
// press or drag along the slider's rectangle and reported through its value-changed event.
#pragma once

#include "platform/ui/ui.h"

#include <string_view>

namespace aula {

// The slider's own rectangle is its track: its left edge stands for `minValue`, its right edge for
// `maxValue`, and a press or drag sets the value from the pointer's horizontal position, held to
// the rectangle. A range given backwards (minimum above maximum) is walked from left to right all
// the same, and values are held between the two bounds whichever is larger.
class Slider : public Selectable {
public:
    static constexpr std::string_view kTypeName = "Slider";
    static void describe(TypeBuilder<Slider>& t);

    // A value the scene file gave is brought into the range here, without running the event: the
    // learner changed nothing.
    void awake() override;
    void pointerDrag(Vec2 screenPoint) override;

    float value() const { return value_; }
    // Holds `v` to the range and, for a whole-number slider, to the nearest whole number in it
    // (halves away from zero). When that differs from the current value, the transcript records
    // the new one and the value-changed event runs with it; otherwise nothing happens. Not a
    // number is refused with an error line, and the value stays.
    void setValue(float v);
    // The value `v` would become, by the rule of `setValue`, without setting it.
    float normalized(float v) const;
    // The value a pointer at `screenPoint` (origin top-left) stands for, before normalising; the
    // minimum when the rectangle has no width.
    float valueAt(Vec2 screenPoint) const;

    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    UiFloatEvent onValueChanged;

private:
    float value_ = 0.0f;
};

} // namespace aula
