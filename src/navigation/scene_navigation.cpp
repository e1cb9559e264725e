/*
 * Plays a click and then loads a scene, in two steps that three components share. In start each
 * one hands its source, clip and fuente to click_sound::load. A press then passes the name of a
 * second operation to click_sound::press, and that operation does the actual loadScene call.
 * Interfaz detects the press itself, on a button it draws in its GUI handler, while the other two
 * offer theirs as registered operations.
 */
#include "navigation/scene_navigation.h"

#include "navigation/click_sound.h"
#include "platform/core/engine.h"
#include "platform/scene/scene_manager.h"

namespace aula {

void Cargar_Escena::describe(TypeBuilder<Cargar_Escena>& t) {
    t.field("escena", &Cargar_Escena::escena)
        .privateField("source", &Cargar_Escena::source)
        .field("fuente", &Cargar_Escena::fuente)
        .field("miAudio", &Cargar_Escena::miAudio)
        .operation("cargar", &Cargar_Escena::cargar)
        .operation("Cargar_es", &Cargar_Escena::Cargar_es);
}

void Cargar_Escena::start() {
    click_sound::load(*this, source, miAudio, fuente.get(), "fuente");
}

void Cargar_Escena::cargar() {
    // The one user of the pattern whose delayed action is written with a capital C.
    click_sound::press(*this, source, "Cargar_es");
}

void Cargar_Escena::Cargar_es() {
    engine().scenes().loadScene(escena);
}

void home::describe(TypeBuilder<home>& t) {
    t.privateField("source", &home::source)
        .field("fuente", &home::fuente)
        .field("miAudio", &home::miAudio)
        .operation("volver", &home::volver)
        .operation("cargar_es", &home::cargar_es);
}

void home::start() {
    click_sound::load(*this, source, miAudio, fuente.get(), "fuente");
}

void home::volver() {
    click_sound::press(*this, source, "cargar_es");
}

void home::cargar_es() {
    engine().scenes().loadScene(kCoverScene);
}

void Interfaz::describe(TypeBuilder<Interfaz>& t) {
    t.field("Inicio", &Interfaz::Inicio)
        .field("Mi_interfaz", &Interfaz::Mi_interfaz)
        .privateField("source", &Interfaz::source)
        .field("fuente", &Interfaz::fuente)
        .field("miAudio", &Interfaz::miAudio)
        .operation("cargar_es", &Interfaz::cargar_es);
}

Rect Interfaz::buttonRect(int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // On an 800 x 480 screen this gives about x 640, y 4.8, width 160 and height 96, so the button
    // ends at the right edge.
    return Rect{w * 0.8f, h * 0.01f, w * 0.2f, h * 0.2f};
}

void Interfaz::start() {
    click_sound::load(*this, source, miAudio, fuente.get(), "fuente");
}

void Interfaz::onGui() {
    Gui& gui = engine().gui();
    // The skin has to be in place before the button is drawn; with none set, the GUI keeps the
    // skin it already has.
    if (GuiSkin* skin = Mi_interfaz.get())
        gui.setSkin(skin);
    // Recomputed on every pass, so that the button follows rotation and resolution changes.
    const Rect rect = buttonRect(gui.screenWidth(), gui.screenHeight());
    if (gui.button(rect, Inicio.get()))
        click_sound::press(*this, source, "cargar_es");
}

void Interfaz::cargar_es() {
    engine().scenes().loadScene(kCoverScene);
}

} // namespace aula
