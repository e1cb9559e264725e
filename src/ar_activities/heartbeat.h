// The heartbeat activity, `togle_corazon01`: while the image target on its object is not found, the
// heartbeat is muted under a full-screen prompt; while it is found and the exterior heart model
// "corAnimadExt" is shown, the sound plays and two picture buttons at the right edge change the
// sound's pitch and the animation's speed together by 0.1 a press.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"
#include "platform/services/animation.h"
#include "platform/services/audio.h"
#include "platform/services/tracking.h"
#include "platform/ui/gui.h"

#include <cstdint>
#include <string_view>

namespace aula {

class togle_corazon01 : public Component, public TrackingStatusListener {
public:
    static constexpr std::string_view kTypeName = "togle_corazon01";
    static void describe(TypeBuilder<togle_corazon01>& t);

    // The exterior and interior heart models, found by name when the component starts.
    static constexpr std::string_view kExteriorModel = "corAnimadExt";
    static constexpr std::string_view kInteriorModel = "corazonInteriores";
    static constexpr std::string_view kPrompt = "<b>Actividad 02: Latido del corazón</b>";
    static constexpr std::string_view kBottomLabel = "<b>Toca el Corazon</b>";
    // What one press adds to the pitch and the speed (or takes from them).
    static constexpr float kStep = 0.1f;

    // Registers with the image target on this object, finds both models, hides the interior one,
    // and sets pitch and speed to 1.
    void start() override;
    // Not found: mute, box, prompt. Found: with the exterior model shown, unmute and the speed
    // buttons; in both cases the bottom label.
    void onGui() override;
    // Found while the new status is DETECTED or TRACKED; the previous one does not matter.
    void onTrackingStatusChanged(TrackingStatus previous, TrackingStatus current) override;

    // The rectangles on a W x H screen, each coordinate a 32-bit float product.
    static Rect promptRect(int width, int height);
    static Rect fasterRect(int width, int height);
    static Rect slowerRect(int width, int height);
    static Rect bottomLabelRect(int width, int height);

private:
    // Adds `step` to the pitch of `audioc`, then to the speed of `anim`, each read back first.
    void changeBeat(float step);

    Ref<ImageTarget> mTrackableBehaviour;
    bool mShowGUIButton = false;
    Ref<SceneObject> corazon01;
    Ref<SceneObject> corazon02;

public:
    Ref<GuiSkin> Mi_interfaz;

private:
    std::int32_t defaultResolutionHeight = 480;
    std::int32_t defaultFontSize = 24;
    std::int32_t defaultFontSize2 = 30;

public:
    Ref<AudioSource> audioc;
    Ref<Animator> anim;
    Ref<Texture2D> mas;
    Ref<Texture2D> menos;
};

} // namespace aula
