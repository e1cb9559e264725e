// What the AR activity components share: the watch of the target on their own object, and the
// labels they draw at the resolution-scaled font size.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/services/tracking.h"
#include "platform/ui/gui.h"

#include <concepts>
#include <string>

namespace aula::ar_activities {

// The reference height of every resolution-scaled font size of the activities.
inline constexpr std::int32_t kReferenceHeight = 480;

// The image target on the listener's own object, with the listener registered there (which
// reports the current status at once); unset when the object has none.
template <class L>
requires std::derived_from<L, Component> && std::derived_from<L, TrackingStatusListener>
    Ref<ImageTarget> watchOwnTarget(L& listener) {
    ImageTarget* target = listener.sceneObject().template getComponent<ImageTarget>();
    if (target)
        target->registerListener(listener);
    return Ref<ImageTarget>(target);
}

// Sets the font size of the label style of the skin in force to the resolution-scaled size for the
// current screen height.
void setScaledLabelSize(Gui& gui, std::int32_t referenceHeight, std::int32_t designSize);

// A label in the style of the skin in force, drawn only while the style's font size is above 0.
// Screens below the reference height scale the size to 0, and such a label shows nothing: the GUI
// itself would read 0 as the backend's default size and put a full-size title on the small screen.
void scaledLabel(Gui& gui, const Rect& rect, const std::string& text);

} // namespace aula::ar_activities
