// Tap actions on a model's collider: swapping the two heart models, and playing the full-screen
// video.
#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/core/type_registry.h"

#include <string>
#include <string_view>

namespace aula {

// Hides heart 1 and shows heart 2.
class Cam_corazon01 : public Component {
public:
    static constexpr std::string_view kTypeName = "Cam_corazon01";
    static void describe(TypeBuilder<Cam_corazon01>& t);

    // Deactivates `corazon01`, then activates `corazon02`; an unset one is skipped with an error
    // line naming it.
    void onPress() override;

    Ref<SceneObject> corazon01;
    Ref<SceneObject> corazon02;
};

// Shows heart 1 and hides heart 2.
class Cam_corazon02 : public Component {
public:
    static constexpr std::string_view kTypeName = "Cam_corazon02";
    static void describe(TypeBuilder<Cam_corazon02>& t);

    // Activates `corazon01`, then deactivates `corazon02`; an unset one is skipped with an error
    // line naming it.
    void onPress() override;

    Ref<SceneObject> corazon01;
    Ref<SceneObject> corazon02;
};

// Plays the video full screen and, once it has played and two frames have ended, logs
// "Video playback completed.". Each press starts a routine of its own.
class Escena_04 : public Component {
public:
    static constexpr std::string_view kTypeName = "Escena_04";
    static void describe(TypeBuilder<Escena_04>& t);

    static constexpr std::string_view kCompleted = "Video playback completed.";

    void onPress() override;

private:
    // A routine that has not run yet: it plays `url` (black background, full controls, aspect
    // fill), waits for the end of the frame twice, then logs kCompleted.
    Routine PlayStreamingVideo(std::string url);

    std::string movPath = "v6_x264.mp4";
};

} // namespace aula
