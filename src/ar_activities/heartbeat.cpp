/*
 * Ties a heartbeat sound and animation to whether an image target is found. The start step
 * registers with the target, looks up the two heart models and resets the beat. After that the
 * tracking callback only stores a flag, and each GUI pass reads it to choose between the muted
 * prompt and the interactive view. Button presses are handled inside that same pass and change the
 * sound and the animator directly, so the current beat lives in those two objects and not in this
 * component.
 */
#include "ar_activities/heartbeat.h"

#include "ar_activities/target_watch.h"
#include "platform/core/engine.h"
#include "platform/scene/scene.h"

#include <string>

namespace aula {

// The fields are listed in the order in which the class declares them, with the private ones
// marked as such.
void togle_corazon01::describe(TypeBuilder<togle_corazon01>& t) {
    t.privateField("mTrackableBehaviour", &togle_corazon01::mTrackableBehaviour)
        .privateField("mShowGUIButton", &togle_corazon01::mShowGUIButton)
        .privateField("corazon01", &togle_corazon01::corazon01)
        .privateField("corazon02", &togle_corazon01::corazon02)
        .field("Mi_interfaz", &togle_corazon01::Mi_interfaz)
        .privateField("defaultResolutionHeight", &togle_corazon01::defaultResolutionHeight)
        .privateField("defaultFontSize", &togle_corazon01::defaultFontSize)
        .privateField("defaultFontSize2", &togle_corazon01::defaultFontSize2)
        .field("audioc", &togle_corazon01::audioc)
        .field("anim", &togle_corazon01::anim)
        .field("mas", &togle_corazon01::mas)
        .field("menos", &togle_corazon01::menos);
}

// On a 1000x500 screen this is (280, 250, 1000, 40). The width is the full screen width measured
// from the left offset, so the rectangle reaches past the right edge.
Rect togle_corazon01::promptRect(int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    return Rect{w * 0.28f, h * 0.5f, w, h * 0.08f};
}

// On a 1000x500 screen this is (900, 400, 100, 50), and the slower button is (900, 450, 100, 50).
// The two meet at y 450 and fill the bottom right corner, so changing one height or offset means
// changing the other.
Rect togle_corazon01::fasterRect(int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    return Rect{w * 0.9f, h * 0.8f, w * 0.1f, h * 0.1f};
}

Rect togle_corazon01::slowerRect(int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    return Rect{w * 0.9f, h * 0.9f, w * 0.1f, h * 0.1f};
}

Rect togle_corazon01::bottomLabelRect(int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    return Rect{w * 0.4f, h * 0.9f, w, h * 0.08f};
}

void togle_corazon01::start() {
    mTrackableBehaviour = ar_activities::watchOwnTarget(*this);
    Engine& e = engine();
    // The reference is kept because every GUI pass asks this model whether it is active.
    corazon01 = Ref<SceneObject>(e.activeScene().find(kExteriorModel));
    if (!corazon01)
        logError("start", "no active object named \"" + std::string(kExteriorModel) +
                              "\" in the scene; the speed buttons stay hidden as if the exterior "
                              "heart model were");
    // The lookup comes before the hiding, since it reports only active objects as found.
    corazon02 = Ref<SceneObject>(e.activeScene().find(kInteriorModel));
    if (SceneObject* interior = corazon02.get())
        interior->setActive(false);
    else
        logError("start", "no active object named \"" + std::string(kInteriorModel) +
                              "\" in the scene, so there is none to hide");
    // Pitch and animation speed both start from 1, so the same steps keep them matched. Each is
    // set on its own, and a missing one does not stop the other.
    if (AudioSource* source =
            want(audioc, "start", "audioc", "the heartbeat has no sound to mute or pitch"))
        source->setPitch(1.0f);
    if (Animator* animator =
            want(anim, "start", "anim", "the heartbeat has no animation to speed up or slow down"))
        animator->setSpeed(1.0f);
}

void togle_corazon01::onTrackingStatusChanged(TrackingStatus, TrackingStatus current) {
    mShowGUIButton = countsAsFound(current);
}

// From 1.0, two faster presses and one slower give about 1.1, 1.2 and 1.1. No limit is applied
// here, and an unset sound or animator is skipped while the other still changes.
void togle_corazon01::changeBeat(float step) {
    // Pitch and speed are read back and written separately, so each keeps its own history.
    if (AudioSource* source = audioc.get())
        source->setPitch(source->pitch() + step);
    if (Animator* animator = anim.get())
        animator->setSpeed(animator->speed() + step);
}

void togle_corazon01::onGui() {
    Gui& gui = engine().gui();
    // The skin has to be in force before any label size is set, because the size is written into
    // the current skin's label style.
    if (GuiSkin* skin = Mi_interfaz.get())
        gui.setSkin(skin);
    const int width = gui.screenWidth();
    const int height = gui.screenHeight();
    if (!mShowGUIButton) {
        // Muting is repeated on every pass without the target, so losing it silences the sound at
        // the next pass.
        if (AudioSource* source = audioc.get())
            source->setMute(true);
        gui.box(Rect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, "");
        ar_activities::setScaledLabelSize(gui, defaultResolutionHeight, defaultFontSize2);
        ar_activities::scaledLabel(gui, promptRect(width, height), std::string(kPrompt));
        return;
    }
    // A missing exterior model counts as hidden.
    const SceneObject* exterior = corazon01.get();
    // When the target is found but this model is hidden, neither mute call runs and the sound
    // stays as the previous pass left it.
    if (exterior && exterior->activeSelf()) {
        if (AudioSource* source = audioc.get())
            source->setMute(false);
        ar_activities::setScaledLabelSize(gui, defaultResolutionHeight, defaultFontSize);
        if (gui.button(fasterRect(width, height), mas.get()))
            changeBeat(kStep);
        if (gui.button(slowerRect(width, height), menos.get()))
            changeBeat(-kStep);
    }
    // With the exterior model hidden this takes whatever size the label style holds now.
    ar_activities::scaledLabel(gui, bottomLabelRect(width, height), std::string(kBottomLabel));
}

} // namespace aula
