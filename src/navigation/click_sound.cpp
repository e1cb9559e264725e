/*
 * Ties an optional click clip to an audio source at start, then turns each press into playback
 * plus a delayed call by name.
 */
#include "navigation/click_sound.h"

namespace aula::click_sound {

void load(const Component& owner, Ref<AudioSource>& source, const Ref<AudioClip>& clip,
          SceneObject* carrier, std::string_view carrierField) {
    AudioClip* click = clip.get();
    // Tested before the carrier, so a button with no clip may lack one too.
    if (!click)
        return;
    if (!carrier)
        throw SceneSetupError(owner.unsetField(carrierField));
    AudioSource* audio = carrier->getComponent<AudioSource>();
    if (!audio)
        throw SceneSetupError("object \"" + carrier->name() + "\" (" + std::string(carrierField) +
                              ") has no AudioSource to play the click");
    // Stored only after both checks, so a throw leaves `source` unchanged.
    source = Ref<AudioSource>(audio);
    audio->setClip(click);
}

float play(const Ref<AudioSource>& source) {
    AudioSource* audio = source.get();
    if (!audio)
        return 0.0f;
    audio->play();
    const AudioClip* current = audio->clip();
    return current ? current->length() : 0.0f;
}

void press(Component& owner, const Ref<AudioSource>& source, std::string_view action) {
    // With no source or clip the delay is 0, yet `action` is still scheduled.
    owner.invoke(action, play(source));
}

} // namespace aula::click_sound
