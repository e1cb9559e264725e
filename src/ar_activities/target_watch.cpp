/*
 * Fits label text to the screen height through the current skin, so the size must be set before a
 * label is drawn.
 */
#include "ar_activities/target_watch.h"

#include "platform/ui/font_scale.h"

namespace aula::ar_activities {

void setScaledLabelSize(Gui& gui, std::int32_t referenceHeight, std::int32_t designSize) {
    gui.skin().label.fontSize =
        resolutionScaledFontSize(gui.screenHeight(), referenceHeight, designSize);
}

void scaledLabel(Gui& gui, const Rect& rect, const std::string& text) {
    if (gui.skin().label.fontSize <= 0)
        return;
    gui.label(rect, text);
}

} // namespace aula::ar_activities
