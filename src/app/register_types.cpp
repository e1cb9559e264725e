// The one list of component types. Types register here, explicitly, rather than from static
// initialisers that a linker may drop.
#include "app/runtime.h"
#include "ar_activities/heartbeat.h"
#include "ar_activities/launchers.h"
#include "crossfade/cambiar_imagen.h"
#include "decor/carousel_controls.h"
#include "decor/clouds.h"
#include "decor/sprite_fitting.h"
#include "model_view/drag_rotate.h"
#include "model_view/material_slider.h"
#include "model_view/tap_actions.h"
#include "navigation/first_run.h"
#include "navigation/loading_flow.h"
#include "navigation/panels.h"
#include "navigation/scene_navigation.h"
#include "platform/packages/carousel.h"
#include "platform/packages/ui_effects.h"
#include "platform/services/animation.h"
#include "platform/services/audio.h"
#include "platform/services/camera.h"
#include "platform/services/physics.h"
#include "platform/services/physics2d.h"
#include "platform/services/render.h"
#include "platform/services/sprite.h"
#include "platform/services/tracking.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_input_field.h"
#include "platform/ui/ui_mask.h"
#include "platform/ui/ui_slider.h"
#include "registration/enviar_correo.h"

namespace aula {

// The Runtime constructor calls this first, before any extra types, the asset kinds, the scene
// reader and the engine, so the later steps work with a registry that already holds these types.
// No name or field list is passed to add, so what the registry records must come from the class
// itself.
void registerTypes(TypeRegistry& types) {
    // The engine layer's own components.
    types.add<Camera>();
    types.add<Canvas>();
    types.add<RectTransform>();
    types.add<Image>();
    // This is the component class; FieldKind::Text in inspect.cpp is something else, the kind of a
    // string field.
    types.add<Text>();
    types.add<Button>();
    types.add<Toggle>();
    types.add<Slider>();
    types.add<InputField>();
    types.add<RectMask2D>();
    types.add<AudioSource>();
    types.add<Animator>();
    types.add<UiExitEffect>();
    types.add<AnimatedUi>();
    types.add<CarouselToggler>();
    types.add<CarouselRotator>();
    types.add<Body2D>();
    types.add<SpriteRenderer>();
    types.add<ImageTarget>();
    types.add<BoxCollider>();
    types.add<MeshFilter>();
    types.add<MeshRenderer>();

    // Scene flow and navigation.
    types.add<Cargar_Escena>();
    // The argument is the exact C++ class name, so case and underscores count.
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

    // Slider cross-fade picture sequences.
    types.add<CambiarImagen01b>();
    // Each variant is a class of its own and needs its own line; adding one does not bring in its
    // siblings.
    types.add<CambiarImagen01c>();
    types.add<CambiarImagen01d>();
    types.add<CambiarImagen04>();
    types.add<CambiarImagen03>();
    types.add<CambiarImagen03b>();
    types.add<CambiarImagen03c>();

    // AR target activities.
    types.add<Mensaje_a1>();
    types.add<Mensaje_a2>();
    types.add<Mensaje_a3>();
    types.add<Mensaje_a4>();
    types.add<Mensaje_a5>();
    types.add<togle_corazon01>();

    // Model viewing interactions.
    types.add<rotate>();
    // Separate from rotate above, so both lines are needed.
    types.add<rotate2>();
    types.add<change_material>();
    types.add<OpacityController>();
    types.add<Cam_corazon01>();
    types.add<Cam_corazon02>();
    types.add<Escena_04>();

    // Contact registration.
    types.add<enviar_correo>();

    // Decorative and carousel behaviours.
    types.add<ButtonControl>();
    types.add<SlotsControl>();
    // A class, despite the plain word: a local variable called events in this function would hide
    // it and stop this line from compiling.
    types.add<events>();
    types.add<EnvironmentScript>();
    types.add<CloudScript>();
    types.add<HeightResize>();
    types.add<WidthResize>();
    // A new component needs its header among the includes above as well as a line here, because
    // the add template is instantiated in this function.
    types.add<SpriteResizer>();
}

} // namespace aula
