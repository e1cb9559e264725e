/*
 * Shows a titled cover screen until an image target is found, then asks for another scene. The
 * tracking callback only records the found state, and the next GUI pass acts on it, either
 * requesting the scene or drawing the cover. Subclasses add their own drawing through a hook that
 * runs after the title.
 */
#include "ar_activities/launchers.h"

#include "ar_activities/target_watch.h"
#include "platform/core/engine.h"
#include "platform/scene/scene_manager.h"

#include <string>

namespace aula {

// The first table row on a 1000x500 screen gives (320, 250, 1000, 40).
Rect ActivityLauncher::titleRect(const LauncherMember& member, int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    return Rect{w * member.titleX, h * member.titleY, w, h * member.titleHeight};
}

void ActivityLauncher::start() {
    mTrackableBehaviour = ar_activities::watchOwnTarget(*this);
}

void ActivityLauncher::onTrackingStatusChanged(TrackingStatus, TrackingStatus current) {
    mShowGUIButton = countsAsFound(current);
}

void ActivityLauncher::onGui() {
    Gui& gui = engine().gui();
    // The skin goes first because the title's font size is written into whichever skin is in
    // force.
    if (GuiSkin* skin = Mi_interfaz.get())
        gui.setSkin(skin);
    if (mShowGUIButton) {
        // Every pass while found asks again; the last request of the tick wins, and it is the
        // same scene.
        engine().scenes().loadScene(member_.scene);
        return;
    }
    const int width = gui.screenWidth();
    const int height = gui.screenHeight();
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    gui.box(Rect{0.0f, 0.0f, w, h}, "");
    ar_activities::setScaledLabelSize(gui, defaultResolutionHeight, defaultFontSize2);
    ar_activities::scaledLabel(gui, titleRect(member_, width, height), std::string(member_.title));
    drawAfterTitle(gui, width, height);
}

void Mensaje_a1::describe(TypeBuilder<Mensaje_a1>& t) {
    describeLauncher(t);
    t.field("mano_touch", &Mensaje_a1::mano_touch).field("textos", &Mensaje_a1::textos);
}

// The base version must be called, or the target is never registered with and the scene never
// loads.
void Mensaje_a1::start() {
    ActivityLauncher::start();
    if (SceneObject* hidden = textos.get())
        hidden->setActive(false);
}

Rect Mensaje_a1::handRect(int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    return Rect{w * 0.25f, h * 0.7f, w * 0.512f, h * 0.2f};
}

void Mensaje_a1::drawAfterTitle(Gui& gui, int width, int height) {
    // An unset picture draws nothing.
    gui.drawTexture(handRect(width, height), mano_touch.get());
}

} // namespace aula
