/*
 * Keeps named flags and a speed for each animator and moves the active ones forward once per
 * frame. An animator joins the engine's list in awake, and animate later walks that list.
 */
#include "platform/animation.h"

#include "platform/failure.h"
#include "platform/format.h"

#include <cmath>

namespace aula {

void Animator::describe(TypeBuilder<Animator>& t) {
    t.field("speed", &Animator::speed_).operation("SetSpeed", &Animator::setSpeed);
}

void Animator::awake() {
    engine().animators().add(*this);
}

void Animator::setBool(const std::string& name, bool value) {
    bools_[name] = value;
    engine().transcript().record("anim bool", gameObject().name() + " " + name + " " +
                                                  (value ? "true" : "false"));
}

bool Animator::getBool(const std::string& name) const {
    // Looking the name up with find keeps this const: a name that was never set reads as false and
    // adds no entry.
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::setSpeed(float speed) {
    // A speed that is no number would make the state time no number for good.
    if (!std::isfinite(speed))
        throw ServiceFailure("an animator's speed must be a finite number, not " +
                             formatFloat(speed));
    speed_ = speed;
    engine().transcript().record("anim speed", gameObject().name() + " " + formatFloat(speed));
}

void Animators::animate(Engine& engine) {
    // Unset references go first, because the loop below dereferences each entry without checking
    // it.
    std::erase_if(animators_, [](const Ref<Animator>& a) { return !a.isSet(); });
    // This delta already includes the time scale, so a scale of 0 hands 0 to advance.
    const float dt = engine.time().deltaTime;
    for (const Ref<Animator>& a : animators_)
        if (a->gameObject().activeInHierarchy())
            a->advance(dt);
}

} // namespace aula
