#include "navigation/first_run.h"

#include "navigation/click_sound.h"
#include "navigation/scene_navigation.h"
#include "platform/core/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/files.h"

namespace aula {

std::string markerPath(std::string_view persistentDataPath, std::string_view fileName) {
    std::string path(persistentDataPath);
    path += fileName;
    return path;
}

void seguir_portada::describe(TypeBuilder<seguir_portada>& t) {
    t.privateField("visto", &seguir_portada::visto);
}

void seguir_portada::awake() {
    // Only existence counts: an empty marker, or one with many digits, opens the cover just the
    // same, and whatever makes the answer "no" keeps the intro up.
    if (engine().service<Files>().exists(
            markerPath(engine().service<Files>().persistentDataPath(), visto)))
        engine().scenes().loadScene(kCoverScene);
}

void continuar::describe(TypeBuilder<continuar>& t) {
    t.privateField("source", &continuar::source)
        .field("fuente", &continuar::fuente)
        .field("miAudio", &continuar::miAudio)
        .field("acuerdo", &continuar::acuerdo)
        .privateField("visto", &continuar::visto)
        .operation("conti", &continuar::conti)
        .operation("cargar_es", &continuar::cargar_es);
}

void continuar::start() {
    click_sound::load(*this, source, miAudio, fuente.get(), "fuente");
}

void continuar::conti() {
    const Toggle* toggle = acuerdo.get();
    if (!toggle) {
        // Without the toggle there is no consent to record, but the learner still reaches the
        // cover; the scene is wrong, so say so.
        logUnset("conti", "acuerdo", "the consent is taken as not given");
    } else if (toggle->isOn()) {
        // A failure to write ends the press here: no click, no load, and the next press retries.
        WriteString(markerPath(engine().service<Files>().persistentDataPath(), visto), 1);
    }
    click_sound::press(*this, source, "cargar_es");
}

void continuar::WriteString(const std::string& path2, std::int32_t valor) {
    engine().service<Files>().appendText(path2, std::to_string(valor));
}

void continuar::cargar_es() {
    engine().scenes().loadScene(kCoverScene);
}

} // namespace aula
