// The click-sound delay every navigation button shares.
//
// A button that uses the delay holds `source` (private: the audio source found at start), the
// object carrying that audio source (`fuente`, or the button's own object for the credits pair)
// and `miAudio` (the click clip, optional). It runs two steps: the loading step when it starts,
// and the press step from its button action. The wait is the length of the clip that is on the
// audio source at press time, so buttons sharing one `fuente` all wait for the clip of the one
// that started last.
#pragma once

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/services/audio.h"

#include <string>
#include <string_view>

namespace aula::click_sound {

// Loading step of `owner`. When `clip` is set, the audio source on `carrier` becomes `source` and
// `clip` its clip; when it is not, nothing changes and `source` stays empty. `carrierField` names
// where the carrier came from ("fuente", or "its own object") for the error raised when it is
// missing or has no audio source.
void load(const Component& owner, Ref<AudioSource>& source, const Ref<AudioClip>& clip,
          SceneObject* carrier, std::string_view carrierField);

// Plays the click from the start of its clip and returns the wait: the length in seconds of the
// clip now on the source (not necessarily the component's own clip). With no audio source stored
// nothing plays and the wait is 0.
float play(const Ref<AudioSource>& source);

// Press step: plays the click and asks the engine to call `owner`'s operation `action` by name
// once the wait is over. Each press plays again and schedules one more call.
void press(Component& owner, const Ref<AudioSource>& source, std::string_view action);

} // namespace aula::click_sound
