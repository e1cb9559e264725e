#include "model_view/tap_actions.h"

#include "platform/core/engine.h"
#include "platform/services/video.h"

namespace aula {
namespace {

// Sets the flag of a heart model, or says which field is unset.
void setShown(Component& by, const Ref<SceneObject>& model, std::string_view field, bool shown) {
    if (SceneObject* o = model.get()) {
        o->setActive(shown);
        return;
    }
    by.logUnset("onPress", field, shown ? "nothing to show" : "nothing to hide");
}

} // namespace

void Cam_corazon01::describe(TypeBuilder<Cam_corazon01>& t) {
    t.field("corazon01", &Cam_corazon01::corazon01).field("corazon02", &Cam_corazon01::corazon02);
}

void Cam_corazon01::onPress() {
    setShown(*this, corazon01, "corazon01", false);
    setShown(*this, corazon02, "corazon02", true);
}

void Cam_corazon02::describe(TypeBuilder<Cam_corazon02>& t) {
    t.field("corazon01", &Cam_corazon02::corazon01).field("corazon02", &Cam_corazon02::corazon02);
}

void Cam_corazon02::onPress() {
    setShown(*this, corazon01, "corazon01", true);
    setShown(*this, corazon02, "corazon02", false);
}

void Escena_04::describe(TypeBuilder<Escena_04>& t) {
    t.privateField("movPath", &Escena_04::movPath);
}

void Escena_04::onPress() {
    startRoutine(PlayStreamingVideo(movPath));
}

Routine Escena_04::PlayStreamingVideo(std::string url) {
    // The play call returns at once; the engine holds the app until the video has played, so the
    // waits below count frames after playback.
    engine().service<VideoPlayer>().playFullScreen(url, Color{0.0f, 0.0f, 0.0f, 1.0f},
                                                   VideoControls::Full, VideoScaling::AspectFill);
    co_await WaitForEndOfFrame();
    co_await WaitForEndOfFrame();
    engine().log().info(kCompleted);
}

} // namespace aula
