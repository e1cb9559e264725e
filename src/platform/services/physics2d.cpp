#include "platform/services/physics2d.h"

#include <algorithm>

namespace aula {

void Body2D::describe(TypeBuilder<Body2D>& t) {
    t.field("velocity", &Body2D::velocity);
}

void Body2D::awake() {
    engine().service<Physics2D>().add(*this);
}

void Physics2D::fixedStep(Engine&) {
    std::erase_if(bodies_, [](const Ref<Body2D>& b) { return !b.isSet(); });
    // The step as a 32-bit float, so that a position moves by exactly velocity x 0.02f each step.
    constexpr auto step = static_cast<float>(Time::kFixedStep);
    for (const Ref<Body2D>& ref : bodies_) {
        Body2D& body = *ref;
        SceneObject& object = body.sceneObject();
        // An object on its way out has left the world already.
        if (!object.activeInHierarchy() || object.destroyRequested())
            continue;
        Transform& t = object.transform();
        t.setPosition(t.position() + Vec3(body.velocity * step, 0.0f));
    }
}

std::size_t Physics2D::bodyCount() const {
    return static_cast<std::size_t>(std::count_if(bodies_.begin(), bodies_.end(),
                                                  [](const Ref<Body2D>& b) { return b.isSet(); }));
}

} // namespace aula
