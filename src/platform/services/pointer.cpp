#include "platform/services/pointer.h"

#include "platform/core/failure.h"
#include "platform/services/camera.h"
#include "platform/services/camera_feed.h"
#include "platform/services/camera_projection.h"
#include "platform/services/tracking.h"
#include "platform/ui/ui.h"

#include <cmath>
#include <glm/trigonometric.hpp>
#include <memory>
#include <string>

namespace aula {

void PointerInput::input(Engine& engine) {
    movement_ = Vec2(0.0f);
    const std::uint64_t frame = engine.time().frameCount;
    for (const PointerEvent& e : engine.ui().eventsThisTick()) {
        switch (e.phase) {
        case PointerPhase::Down: {
            position_ = e.position;
            held_ = true;
            pressed_.reset();
            const std::optional<Ray> ray = screenRay(engine, e.position);
            // Content on a printed image the tracker has not found is not shown, so it cannot
            // be touched either: the ray goes through to what lies behind.
            auto shown = [](const SceneObject& object) {
                const ImageTarget* target = targetOf(object);
                return !target || target->found();
            };
            const std::optional<RaycastHit> hit =
                ray ? raycast(engine.activeScene(), *ray, shown) : std::nullopt;
            if (hit) {
                SceneObject& object = hit->collider->sceneObject();
                pressed_ = Ref<SceneObject>(object);
                pressFrame_ = frame;
                if (engine.transcript().recording())
                    engine.transcript().record("pointer press", object.name());
                engine.dispatchPress(object);
            }
            break;
        }
        case PointerPhase::Move:
            movement_ += e.position - position_;
            position_ = e.position;
            break;
        case PointerPhase::Up:
            movement_ += e.position - position_;
            position_ = e.position;
            held_ = false;
            if (SceneObject* o = pressed_.get(); o && engine.transcript().recording())
                engine.transcript().record("pointer release", o->name());
            pressed_.reset();
            break;
        }
    }
    // Drags run in the frames after the press, not in the press's own.
    if (SceneObject* o = pressed_.get(); o && held_ && pressFrame_ != frame)
        engine.dispatchDrag(*o);
}

float PointerInput::axis(std::string_view name) const {
    if (name == "Mouse X")
        return movement_.x * sensitivity_;
    if (name == "Mouse Y")
        return -movement_.y * sensitivity_;
    throw ServiceFailure("no input axis named \"" + std::string(name) +
                         "\"; the axes are \"Mouse X\" and \"Mouse Y\"");
}

namespace {

struct View {
    Vec3 eye, forward, right, up;
    float halfHeight; // tangent of half the field of view, or the orthographic size
    float aspect;
    bool orthographic;
    // While the camera's picture shows, the projection it was taken with, as the renderer draws
    // the world over it; the field of view and orthographic size do not count then.
    std::optional<glm::mat4> picture;
    int width, height;
};

std::optional<View> viewOf(Engine& engine) {
    const Camera* camera = Camera::main(engine.activeScene());
    if (!camera)
        return std::nullopt;
    const Quat q = camera->transform().rotation();
    const Screen& s = engine.screen();
    View v;
    v.eye = camera->transform().position();
    v.forward = q * Vec3(0.0f, 0.0f, 1.0f);
    v.right = q * Vec3(1.0f, 0.0f, 0.0f);
    v.up = q * Vec3(0.0f, 1.0f, 0.0f);
    v.orthographic = camera->orthographic;
    v.halfHeight = camera->orthographic ? camera->orthographicSize
                                        : std::tan(glm::radians(camera->fieldOfView) * 0.5f);
    v.aspect = s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
    v.width = s.width;
    v.height = s.height;
    // The renderer names intrinsics it cannot use in its log; here they only mean that the
    // camera's own projection stays, as it does for the drawing.
    if (const std::shared_ptr<const CameraView>& seen = engine.service<Tracking>().view(); seen) {
        if (const Result<CameraIntrinsics> k = intrinsicsForPicture(*seen))
            v.picture = pictureProjection(k.value(), s.width, s.height);
    }
    return v;
}

} // namespace

std::optional<Ray> PointerInput::screenRay(Engine& engine, Vec2 p) {
    const std::optional<View> v = viewOf(engine);
    if (!v)
        return std::nullopt;
    if (v->picture) {
        const Vec3 d = directionThrough(*v->picture, p, v->width, v->height);
        return Ray{v->eye, glm::normalize(v->right * d.x + v->up * d.y + v->forward * d.z)};
    }
    const Screen& s = engine.screen();
    const float nx = 2.0f * p.x / static_cast<float>(s.width) - 1.0f;
    const float ny = 1.0f - 2.0f * p.y / static_cast<float>(s.height);
    const Vec3 across = v->right * (nx * v->halfHeight * v->aspect) + v->up * (ny * v->halfHeight);
    if (v->orthographic)
        return Ray{v->eye + across, glm::normalize(v->forward)};
    return Ray{v->eye, glm::normalize(v->forward + across)};
}

std::optional<Vec2> PointerInput::worldToScreen(Engine& engine, Vec3 world) {
    const std::optional<View> v = viewOf(engine);
    if (!v)
        return std::nullopt;
    const Vec3 d = world - v->eye;
    if (v->picture)
        return projectToScreen(
            *v->picture, Vec3(glm::dot(d, v->right), glm::dot(d, v->up), glm::dot(d, v->forward)),
            v->width, v->height);
    float x = glm::dot(d, v->right) / (v->halfHeight * v->aspect);
    float y = glm::dot(d, v->up) / v->halfHeight;
    if (!v->orthographic) {
        const float depth = glm::dot(d, v->forward);
        if (!(depth > 0.0f))
            return std::nullopt;
        x /= depth;
        y /= depth;
    }
    const Screen& s = engine.screen();
    return Vec2((x + 1.0f) * 0.5f * static_cast<float>(s.width),
                (1.0f - y) * 0.5f * static_cast<float>(s.height));
}

} // namespace aula
