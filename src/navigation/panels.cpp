#include "navigation/panels.h"

#include "navigation/click_sound.h"
#include "platform/core/engine.h"
#include "platform/packages/ui_effects.h"
#include "platform/services/application.h"
#include "platform/ui/ui.h"

namespace aula {

void Abrir_Creditos::describe(TypeBuilder<Abrir_Creditos>& t) {
    t.field("panel", &Abrir_Creditos::panel)
        .field("panel1", &Abrir_Creditos::panel1)
        .privateField("source", &Abrir_Creditos::source)
        .field("miAudio", &Abrir_Creditos::miAudio)
        .operation("apretar", &Abrir_Creditos::apretar);
}

void Abrir_Creditos::start() {
    // The credits pair has no `fuente`: the click plays on the button's own object.
    click_sound::load(*this, source, miAudio, &sceneObject(), "its own object");
}

void Abrir_Creditos::apretar() {
    need(panel, "panel").setActive(true);
    need(panel1, "panel1").setBool(std::string(kPanelStateParameter), true);
    // Nothing waits for the click: the panel is open while it plays.
    click_sound::play(source);
}

void Cerrar_Creditos::describe(TypeBuilder<Cerrar_Creditos>& t) {
    t.field("panel", &Cerrar_Creditos::panel)
        .field("panel1", &Cerrar_Creditos::panel1)
        .privateField("source", &Cerrar_Creditos::source)
        .field("miAudio", &Cerrar_Creditos::miAudio)
        .operation("apretar", &Cerrar_Creditos::apretar)
        .operation("cargar_es", &Cerrar_Creditos::cargar_es);
}

void Cerrar_Creditos::start() {
    click_sound::load(*this, source, miAudio, &sceneObject(), "its own object");
}

void Cerrar_Creditos::apretar() {
    click_sound::press(*this, source, "cargar_es");
}

void Cerrar_Creditos::cargar_es() {
    need(panel, "panel").setActive(false);
    need(panel1, "panel1").setBool(std::string(kPanelStateParameter), false);
}

void Cerrar_01A::describe(TypeBuilder<Cerrar_01A>& t) {
    t.field("panel", &Cerrar_01A::panel)
        .operation("abrir", &Cerrar_01A::abrir)
        .operation("cerrar", &Cerrar_01A::cerrar);
}

void Cerrar_01A::abrir() {
    need(panel, "panel").setActive(true);
}

void Cerrar_01A::cerrar() {
    need(panel, "panel").setActive(false);
}

void Salir::describe(TypeBuilder<Salir>& t) {
    t.operation("salir", &Salir::salir);
}

void Salir::salir() {
    engine().service<Application>().quit();
}

void Link_web::describe(TypeBuilder<Link_web>& t) {
    t.field("Link", &Link_web::Link).operation("OpenURL", &Link_web::OpenURL);
}

void Link_web::OpenURL() {
    // Not checked: an empty or malformed address is the browser's affair.
    engine().service<Application>().openUrl(Link);
    engine().log().info("is this working?");
}

void GUIMainCamera::describe(TypeBuilder<GUIMainCamera>& t) {
    // The easing curve and the loop mode are enums of the tween package, which the registry has no
    // field kind for, so they are left out of the listing.
    t.privateField("positionEffectSpeed", &GUIMainCamera::positionEffectSpeed)
        .privateField("positionEffectDelay", &GUIMainCamera::positionEffectDelay)
        .privateField("ignoreTimeScale", &GUIMainCamera::ignoreTimeScale)
        .field("creditos", &GUIMainCamera::creditos)
        .privateField("cont", &GUIMainCamera::cont)
        .operation("ButtonDismissExample", &GUIMainCamera::ButtonDismissExample)
        .operation("cargar_es", &GUIMainCamera::cargar_es)
        .operation("ReplayScene", &GUIMainCamera::ReplayScene);
}

void GUIMainCamera::ButtonDismissExample() {
    SceneObject* pressed = engine().ui().selected();
    if (!pressed)
        throw SceneSetupError("no UI element has been pressed, so there is nothing "
                              "to dismiss");
    AnimatedUi* animated = pressed->getComponent<AnimatedUi>();
    if (!animated)
        throw SceneSetupError("the pressed element \"" + pressed->name() +
                              "\" has no AnimatedUi with a dismiss list");
    animated->dismiss();
    // A fixed delay: it does not depend on the dismiss list or on the exit effects' durations.
    invoke("cargar_es", 1.5f);
}

void GUIMainCamera::cargar_es() {
    need(creditos, "creditos").setActive(false);
}

void GUIMainCamera::ReplayScene() {
    ++cont;
    SceneObject& credits = need(creditos, "creditos");
    credits.setActive(true);
    engine().log().info(std::to_string(cont));
    if (cont < 2)
        return;
    RectTransform* rect = credits.getComponent<RectTransform>();
    if (!rect)
        throw SceneSetupError("creditos (\"" + credits.name() +
                              "\") has no RectTransform to slide in");
    // Fill the anchor area.
    rect->offsetMin = Vec2{0.0f, 0.0f};
    rect->offsetMax = Vec2{0.0f, 0.0f};
    const Vec3 at = credits.transform().localPosition;
    // The screen's pixel width taken as a distance in the object's local coordinates.
    const float width = static_cast<float>(engine().screen().width);
    MoveSettings settings;
    settings.local = true;
    settings.duration = 1.3f / positionEffectSpeed;
    settings.delay = positionEffectDelay;
    settings.ease = positionEaseType;
    settings.ignoreTimeScale = ignoreTimeScale;
    settings.loop = positionLoopType;
    engine().service<Tweens>().moveFrom(credits, Vec3{at.x - width, at.y, at.z}, settings);
}

} // namespace aula
