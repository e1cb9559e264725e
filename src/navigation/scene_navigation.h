// Navigation buttons that play a click and, once it has played out, load a scene at once: to an
// editor-set scene (`Cargar_Escena`), back to the cover (`home`), and an immediate-mode home button
// drawn in the top-right corner of the screen (`Interfaz`).
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"
#include "platform/services/audio.h"
#include "platform/ui/gui.h"

#include <string>
#include <string_view>

namespace aula {

// The cover scene, the hub every home button returns to.
inline constexpr std::string_view kCoverScene = "Portada";

class Cargar_Escena : public Component {
public:
    static constexpr std::string_view kTypeName = "Cargar_Escena";
    static void describe(TypeBuilder<Cargar_Escena>& t);

    void start() override;
    // Button action: the click, then `Cargar_es` after the clip's length.
    void cargar();
    // The delayed action: loads `escena` as written (an empty name too; the engine refuses a name
    // that is not in the build).
    void Cargar_es();

    std::string escena;

private:
    Ref<AudioSource> source;

public:
    Ref<SceneObject> fuente;
    Ref<AudioClip> miAudio;
};

class home : public Component {
public:
    static constexpr std::string_view kTypeName = "home";
    static void describe(TypeBuilder<home>& t);

    void start() override;
    // Button action: the click, then `cargar_es` after the clip's length.
    void volver();
    // The delayed action: loads "Portada".
    void cargar_es();

private:
    Ref<AudioSource> source;

public:
    Ref<SceneObject> fuente;
    Ref<AudioClip> miAudio;
};

class Interfaz : public Component {
public:
    static constexpr std::string_view kTypeName = "Interfaz";
    static void describe(TypeBuilder<Interfaz>& t);

    // The home button's rectangle on a W x H screen: the right-hand fifth of the width, from 1 % of
    // the height below the top edge, one fifth of the height tall. Each value is the dimension as
    // a 32-bit float times a 32-bit float constant, as the layout has always been computed.
    static Rect buttonRect(int width, int height);

    void start() override;
    // Every GUI pass: the skin (when set), then the button; a click runs the press step.
    void onGui() override;
    // The delayed action: loads "Portada".
    void cargar_es();

    Ref<Texture2D> Inicio;
    Ref<GuiSkin> Mi_interfaz;

private:
    Ref<AudioSource> source;

public:
    Ref<SceneObject> fuente;
    Ref<AudioClip> miAudio;
};

} // namespace aula
