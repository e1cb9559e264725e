// The first-run gate and the consent marker.
//
// The marker is the file whose path is the persistent-data folder's path text immediately followed
// by "visto.txt", joined without a separator; it holds one digit 1 per accepted consent and only
// its existence is ever tested. `continuar` writes it when the agreement toggle is on and then goes
// to the cover with its click; `seguir_portada`, on the intro scene, goes to the cover at once when
// it finds the marker.
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/services/audio.h"
#include "platform/ui/ui.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace aula {

// The marker path: the two texts joined directly. A folder text without a trailing separator
// ("/data/app/files") gives a file beside the folder ("/data/app/filesvisto.txt"); the gate and
// the writer build it the same way, so they always agree.
std::string markerPath(std::string_view persistentDataPath, std::string_view fileName);

class seguir_portada : public Component {
public:
    static constexpr std::string_view kTypeName = "seguir_portada";
    static void describe(TypeBuilder<seguir_portada>& t);

    // The gate, run as the intro scene loads: the marker exists, so the cover loads at once.
    void awake() override;

private:
    std::string visto = "visto.txt";
};

class continuar : public Component {
public:
    static constexpr std::string_view kTypeName = "continuar";
    static void describe(TypeBuilder<continuar>& t);

    void start() override;
    // The continue button: with the toggle on the marker is written first; then the click plays
    // and the cover loads after its length. A failed write ends the press before the click.
    void conti();
    // Appends the decimal text of `valor` to the file at `path2` (UTF-8, no byte-order mark, no
    // line break), creating it when absent. It takes two arguments, so it is not an operation
    // callable by name.
    void WriteString(const std::string& path2, std::int32_t valor);
    // The delayed action: loads "Portada".
    void cargar_es();

private:
    Ref<AudioSource> source;

public:
    Ref<SceneObject> fuente;
    Ref<AudioClip> miAudio;
    Ref<Toggle> acuerdo;

private:
    std::string visto = "visto.txt";
};

} // namespace aula
