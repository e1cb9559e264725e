// The target-found activity launchers `Mensaje_a1` .. `Mensaje_a5`: until the image target on their
// object counts as found, they cover the screen with a box and the activity's title; on the first
// GUI pass after it is found, they load the activity's second scene.
//
// The five share one mechanism (`ActivityLauncher`) and differ only by their row of
// `kLauncherMembers`; `Mensaje_a1` adds two steps: it hides `textos` when it starts and draws the
// hand picture `mano_touch` under its title.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"
#include "platform/services/tracking.h"
#include "platform/ui/gui.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace aula {

// One launcher's own values.
struct LauncherMember {
    std::string_view typeName;
    std::string_view scene; // loaded once the target is found
    std::string_view title; // bold markup included
    // The title rectangle on a W x H screen: (titleX W, titleY H, W, titleHeight H), each a 32-bit
    // float product; the width is the full screen width, so the title runs past the right edge.
    float titleX;
    float titleY;
    float titleHeight;
};

inline constexpr std::array<LauncherMember, 5> kLauncherMembers{{
    {"Mensaje_a1", "Actividad01b", "<b>Río Petorca: La Mega Sequía</b>", 0.32f, 0.5f, 0.08f},
    {"Mensaje_a2", "Actividad02b",
     "<b>Glaciares Cuenca de Aconcagua:\n Cambios en los últimos 30 años</b>", 0.3f, 0.5f, 0.2f},
    {"Mensaje_a3", "Actividad03b", "<b>Parque La Campana: El bosque se seca</b>", 0.32f, 0.5f,
     0.08f},
    {"Mensaje_a4", "Actividad04b",
     "<b>Area Metropolitana de Valparaíso: \n                Cambios Globales</b>", 0.25f, 0.5f,
     0.2f},
    {"Mensaje_a5", "Actividad05b", "<b>Latido del corazón</b>", 0.36f, 0.5f, 0.08f},
}};

class ActivityLauncher : public Component, public TrackingStatusListener {
public:
    // Registers with the image target on this object, when there is one.
    void start() override;
    // The skin (when set); then, found, the load of the member's scene and nothing drawn; not
    // found, the box over the screen, the title's font size and the title.
    void onGui() override;
    // Found while the new status is DETECTED or TRACKED; the previous one does not matter.
    void onTrackingStatusChanged(TrackingStatus previous, TrackingStatus current) override;

    const LauncherMember& member() const { return member_; }
    static Rect titleRect(const LauncherMember& member, int width, int height);

protected:
    explicit ActivityLauncher(const LauncherMember& member) : member_(member) {}
    // The fields every member has, in their order.
    template <class T> static void describeLauncher(TypeBuilder<T>& t) {
        t.field("mTrackableBehaviour", &ActivityLauncher::mTrackableBehaviour, Access::Private)
            .field("mShowGUIButton", &ActivityLauncher::mShowGUIButton, Access::Private)
            .field("Mi_interfaz", &ActivityLauncher::Mi_interfaz)
            .field("defaultResolutionHeight", &ActivityLauncher::defaultResolutionHeight,
                   Access::Private)
            .field("defaultFontSize2", &ActivityLauncher::defaultFontSize2, Access::Private);
    }
    // What a member draws after its title, on a screen of `width` x `height` pixels.
    virtual void drawAfterTitle(Gui&, int /*width*/, int /*height*/) {}

private:
    const LauncherMember& member_;
    Ref<ImageTarget> mTrackableBehaviour;
    bool mShowGUIButton = false;

public:
    Ref<GuiSkin> Mi_interfaz;

private:
    std::int32_t defaultResolutionHeight = 480;
    std::int32_t defaultFontSize2 = 30;
};

class Mensaje_a1 : public ActivityLauncher {
public:
    static constexpr std::string_view kTypeName = kLauncherMembers[0].typeName;
    static void describe(TypeBuilder<Mensaje_a1>& t);
    Mensaje_a1() : ActivityLauncher(kLauncherMembers[0]) {}

    // Registers with the target, then hides `textos` (an unset `textos` is skipped).
    void start() override;

    // The hand picture's rectangle on a W x H screen: (0.25 W, 0.7 H, 0.512 W, 0.2 H).
    static Rect handRect(int width, int height);

    Ref<Texture2D> mano_touch;
    Ref<SceneObject> textos;

protected:
    void drawAfterTitle(Gui& gui, int width, int height) override;
};

class Mensaje_a2 : public ActivityLauncher {
public:
    static constexpr std::string_view kTypeName = kLauncherMembers[1].typeName;
    static void describe(TypeBuilder<Mensaje_a2>& t) { describeLauncher(t); }
    Mensaje_a2() : ActivityLauncher(kLauncherMembers[1]) {}
};

class Mensaje_a3 : public ActivityLauncher {
public:
    static constexpr std::string_view kTypeName = kLauncherMembers[2].typeName;
    static void describe(TypeBuilder<Mensaje_a3>& t) { describeLauncher(t); }
    Mensaje_a3() : ActivityLauncher(kLauncherMembers[2]) {}
};

class Mensaje_a4 : public ActivityLauncher {
public:
    static constexpr std::string_view kTypeName = kLauncherMembers[3].typeName;
    static void describe(TypeBuilder<Mensaje_a4>& t) { describeLauncher(t); }
    Mensaje_a4() : ActivityLauncher(kLauncherMembers[3]) {}
};

class Mensaje_a5 : public ActivityLauncher {
public:
    static constexpr std::string_view kTypeName = kLauncherMembers[4].typeName;
    static void describe(TypeBuilder<Mensaje_a5>& t) { describeLauncher(t); }
    Mensaje_a5() : ActivityLauncher(kLauncherMembers[4]) {}
};

} // namespace aula
