// Controls that act inside the current scene: the credits panel opened and closed with a click
// (`Abrir_Creditos`, `Cerrar_Creditos`), an information panel shown and hidden at once
// (`Cerrar_01A`), quitting (`Salir`), a web link (`Link_web`), and a credits controller built on
// the UI-effects and tween packages (`GUIMainCamera`).
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/packages/tween.h"
#include "platform/services/animation.h"
#include "platform/services/audio.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace aula {

// The animation parameter that says whether the credits panel is open.
inline constexpr std::string_view kPanelStateParameter = "estado";

// Opens the credits panel at once and plays the click on the component's own object while it
// opens.
class Abrir_Creditos : public Component {
public:
    static constexpr std::string_view kTypeName = "Abrir_Creditos";
    static void describe(TypeBuilder<Abrir_Creditos>& t);

    void start() override;
    void apretar();

    Ref<SceneObject> panel;
    Ref<Animator> panel1;

private:
    Ref<AudioSource> source;

public:
    Ref<AudioClip> miAudio;
};

// Plays the click on the component's own object and closes the credits panel once it has played
// out; the panel stays open and usable meanwhile.
class Cerrar_Creditos : public Component {
public:
    static constexpr std::string_view kTypeName = "Cerrar_Creditos";
    static void describe(TypeBuilder<Cerrar_Creditos>& t);

    void start() override;
    void apretar();
    // The delayed action: hides the panel, then sets "estado" false.
    void cargar_es();

    Ref<SceneObject> panel;
    Ref<Animator> panel1;

private:
    Ref<AudioSource> source;

public:
    Ref<AudioClip> miAudio;
};

// Shows or hides one panel at once, without sound.
class Cerrar_01A : public Component {
public:
    static constexpr std::string_view kTypeName = "Cerrar_01A";
    static void describe(TypeBuilder<Cerrar_01A>& t);

    void abrir();
    void cerrar();

    Ref<SceneObject> panel;
};

// Quits the app, without confirmation.
class Salir : public Component {
public:
    static constexpr std::string_view kTypeName = "Salir";
    static void describe(TypeBuilder<Salir>& t);

    void salir();
};

// Opens `Link` in the system browser as it is, then writes "is this working?" to the log.
class Link_web : public Component {
public:
    static constexpr std::string_view kTypeName = "Link_web";
    static void describe(TypeBuilder<Link_web>& t);

    void OpenURL();

    std::string Link;
};

// The credits controller. `ButtonDismissExample` dismisses the animated elements listed on the
// pressed button and hides `creditos` 1.5 s later; `ReplayScene` shows `creditos` and, from its
// second use in a scene visit on, slides it in from one screen width to the left.
class GUIMainCamera : public Component {
public:
    static constexpr std::string_view kTypeName = "GUIMainCamera";
    static void describe(TypeBuilder<GUIMainCamera>& t);

    void ButtonDismissExample();
    // The delayed action: hides `creditos`.
    void cargar_es();
    void ReplayScene();

    std::int32_t uses() const { return cont; }

    // The slide-in settings. Public for code, but not editor settings: the registry lists the ones
    // it can represent as private fields.
    float positionEffectSpeed = 1.5f; // the slide lasts 1.3 / this seconds
    float positionEffectDelay = 0.0f;
    Ease positionEaseType = Ease::Linear;
    bool ignoreTimeScale = false;
    LoopType positionLoopType = LoopType::None;

    Ref<SceneObject> creditos;

private:
    std::int32_t cont = 0;
};

} // namespace aula
