// The app's answer to the back key (Escape on a keyboard, the back button on a phone): on the
// cover "Portada" or the intro it quits the app, as the exit button does; on any other scene it
// loads "Portada" at once, as a home button does, without the click.
//
// It is one rule for the whole app rather than a part of every scene: a `System` that the runtime
// adds to the engine, acting in the input step of the frame the key was pressed in (after the
// `Keys` service has made the press the frame's). While a scene load is already under way (the
// loading scene's background load, or a load asked for earlier in the frame) the key does nothing:
// that load would replace "Portada" as soon as it was ready, so the learner would see the cover
// flash and the activity come anyway.
#pragma once

#include "platform/core/engine.h"

#include <string_view>

namespace aula {

// The intro scene, where the app starts on its first launches.
inline constexpr std::string_view kIntroScene = "Intro";

enum class BackKeyOutcome { Quit, LoadCover };

// What the back key does on the scene named `scene`.
BackKeyOutcome backKeyOutcome(std::string_view scene);

class BackKeyRule : public System {
public:
    void input(Engine& engine) override;
};

// Adds the rule to `engine`, after its own systems (so after `Keys`).
void addBackKeyRule(Engine& engine);

} // namespace aula
