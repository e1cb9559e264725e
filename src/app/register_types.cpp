// The one list of component types. Types register here, explicitly, rather than from static
// initialisers that a linker may drop.
#include "app/runtime.h"
#include "navigation/first_run.h"
#include "navigation/loading_flow.h"
#include "navigation/panels.h"
#include "navigation/scene_navigation.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/packages/ui_effects.h"
#include "platform/ui.h"

namespace aula {

void registerTypes(TypeRegistry& types) {
    // The engine layer's own components.
    types.add<Camera>();
    types.add<Canvas>();
    types.add<RectTransform>();
    types.add<Image>();
    types.add<Text>();
    types.add<Button>();
    types.add<Toggle>();
    types.add<AudioSource>();
    types.add<Animator>();
    types.add<UiExitEffect>();
    types.add<AnimatedUi>();

    // Scene flow and navigation.
    types.add<Cargar_Escena>();
    types.add<home>();
    types.add<Interfaz>();
    types.add<seguir_portada>();
    types.add<continuar>();
    types.add<LoadRequestedScene>();
    types.add<LoadingSceneDemo>();
    types.add<Abrir_Creditos>();
    types.add<Cerrar_Creditos>();
    types.add<Cerrar_01A>();
    types.add<Salir>();
    types.add<Link_web>();
    types.add<GUIMainCamera>();
}

} // namespace aula
