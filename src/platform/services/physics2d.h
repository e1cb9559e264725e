// 2D physics: bodies with a velocity that the fixed step moves.
//
// A `Body2D` moves its object by velocity x 0.02 s on every fixed step of 0.02 s, in the systems'
// physics step, which runs right after the fixed handlers of that step. A fixed handler that
// writes the velocity therefore moves the object in the same step. There is no gravity and there
// are no collisions: the body only integrates its velocity.
#pragma once

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"

#include <string_view>
#include <vector>

namespace aula {

class Body2D : public Component {
public:
    static constexpr std::string_view kTypeName = "Body2D";
    static void describe(TypeBuilder<Body2D>& t);
    // Joins the physics step of the engine.
    void awake() override;

    // World units per second along the world x and y axes.
    Vec2 velocity{0.0f};
};

// Moves every body on an object active in the hierarchy, in the order the bodies woke. A body
// joins when it wakes and leaves when it is destroyed or its scene goes.
class Physics2D : public System {
public:
    void add(Body2D& body) { bodies_.push_back(Ref<Body2D>(body)); }
    void fixedStep(Engine& engine) override;
    void sceneChanged(Engine&) override { bodies_.clear(); }
    // The bodies still alive.
    std::size_t bodyCount() const;

private:
    std::vector<Ref<Body2D>> bodies_;
};

} // namespace aula
