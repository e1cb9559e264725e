/*
 * Keeps named flags and a state time for each animator and scales its object along a keyed curve.
 * awake registers the animator and drops a curve whose key times are out of order. After that,
 * Animators::animate calls advance on those in an active hierarchy, which moves the time and poses
 * the object through scaleAt. scaleAt depends on that check and on having at least one key.
 */
#include "platform/services/animation.h"

#include "platform/core/failure.h"
#include "platform/core/format.h"

#include <cmath>

namespace aula {

void Animator::describe(TypeBuilder<Animator>& t) {
    t.field("speed", &Animator::speed_)
        .field("scaleCurve", &Animator::scaleCurve_)
        .operation("SetSpeed", &Animator::setSpeed);
}

namespace {

std::string keyText(std::size_t index, float time) {
    return "key " + std::to_string(index + 1) + " at " + formatFloat(time) + " s";
}

// Why the curve cannot be played, or "" when it can.
std::string curveProblem(const std::vector<Vec4>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Numbers that are not finite never get here: the scene reader refuses them.
        const float time = keys[i].x;
        // Only the first key needs this test, since later ones must be greater. Equal times are
        // refused because scaleAt divides by their difference: times 0, 0.5, 0.5 fail at index 2,
        // reported as key 3.
        if (i == 0 && time < 0.0f)
            return keyText(i, time) + " comes before the state begins (0 s)";
        if (i > 0 && time <= keys[i - 1].x)
            return keyText(i, time) + " does not come after " + keyText(i - 1, keys[i - 1].x);
    }
    return {};
}

} // namespace

void Animator::awake() {
    // Joined before the check can throw, so an animator with a refused curve still has its state
    // time advanced.
    engine().service<Animators>().add(*this);
    if (const std::string problem = curveProblem(scaleCurve_); !problem.empty()) {
        // Dropped before raising, so that the animation step never plays a broken curve.
        scaleCurve_.clear();
        throw ServiceFailure("the scaleCurve of \"" + sceneObject().name() +
                             "\" cannot be played: " + problem + "; the animator scales nothing");
    }
}

void Animator::setBool(const std::string& name, bool value) {
    bools_[name] = value;
    engine().transcript().record("anim bool", sceneObject().name() + " " + name + " " +
                                                  (value ? "true" : "false"));
}

bool Animator::getBool(const std::string& name) const {
    // A name that was never set reads as false, and asking does not add it.
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::setSpeed(float speed) {
    // A speed that is no number would make the state time no number for good.
    if (!std::isfinite(speed))
        throw ServiceFailure("an animator's speed must be a finite number, not " +
                             formatFloat(speed));
    speed_ = speed;
    engine().transcript().record("anim speed", sceneObject().name() + " " + formatFloat(speed));
}

void Animator::advance(float deltaTime) {
    stateTime_ += speed_ * deltaTime;
    if (!scaleCurve_.empty())
        transform().localScale = scaleAt(stateTime_);
}

Vec3 Animator::scaleAt(float time) const {
    const Vec4& first = scaleCurve_.front();
    const Vec4& last = scaleCurve_.back();
    const float length = last.x;
    // Happens only with a single key at 0; fmod by zero would give no number.
    if (length <= 0.0f)
        return Vec3(first.y, first.z, first.w);
    // Into [0, length), for a state running backward too.
    float t = std::fmod(time, length);
    // With length 2 and time -0.5, fmod gives -0.5 and this makes it 1.5.
    if (t < 0.0f)
        t += length;
    // A tiny negative remainder plus the length can round to the length itself.
    if (t >= length)
        t = 0.0f;
    if (t <= first.x)
        return Vec3(first.y, first.z, first.w);
    std::size_t i = 1;
    // Needs no bounds check: t is past the first key and below the last key's time, so the search
    // stops at the last key at the latest.
    while (scaleCurve_[i].x < t)
        ++i;
    const Vec4& a = scaleCurve_[i - 1];
    const Vec4& b = scaleCurve_[i];
    // Keys at 1 and 3 with t = 1.5 give u = 0.25, so a scale going from 2 to 4 is 2.5 here.
    const float u = (t - a.x) / (b.x - a.x);
    return Vec3(a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u, a.w + (b.w - a.w) * u);
}

void Animators::animate(Engine& engine) {
    std::erase_if(animators_, [](const Ref<Animator>& a) { return !a.isSet(); });
    const float dt = engine.time().deltaTime;
    for (const Ref<Animator>& a : animators_)
        if (a->sceneObject().activeInHierarchy())
            a->advance(dt);
}

} // namespace aula
