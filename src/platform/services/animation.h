// The animation controller: named boolean parameters and a playback speed, with the time of its
// current state advanced by speed x delta each frame (held at speed 0, backward below 0). Setting a
// parameter writes `anim bool OBJECT NAME true|false` and setting the speed `anim speed OBJECT S`
// to the transcript, every time, changed or not: the state machine a parameter drives is scene
// content, so each set is an event of its own.
//
// The state can scale its object over time: `scaleCurve` lists keys of [time, x, y, z], seconds
// into the state and the local scale of the animator's object then. The state repeats every
// (last key's time) seconds, and the scale runs in straight lines from key to key, so the speed
// that moves the state time also quickens, slows, holds or reverses the motion. An animator
// without keys scales nothing.
#pragma once

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

class Animator : public Component {
public:
    static constexpr std::string_view kTypeName = "Animator";
    static void describe(TypeBuilder<Animator>& t);
    // Joins the animation step, then checks the scale curve: times from 0 on, each later than the
    // one before. A curve that breaks that is dropped and the failure names
    // the first key at fault.
    void awake() override;

    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;
    float speed() const { return speed_; }
    // Any finite speed is kept; one that is not a number is refused (ServiceFailure).
    void setSpeed(float speed);
    // Seconds into the current state, moved by the animation step.
    float stateTime() const { return stateTime_; }
    // Moves the state time by speed x `deltaTime` (scaled seconds), then poses the object.
    void advance(float deltaTime);

    // The scale the curve gives at `time` seconds into the state, wrapped into one repeat of it;
    // before the first key, the first key's scale. Only for an animator with keys.
    Vec3 scaleAt(float time) const;
    // The state's keys: [time, x, y, z] each.
    const std::vector<Vec4>& scaleCurve() const { return scaleCurve_; }

private:
    std::map<std::string, bool, std::less<>> bools_;
    float speed_ = 1.0f;
    float stateTime_ = 0.0f;
    std::vector<Vec4> scaleCurve_;
};

// Advances the state time of every animator on an active object in the tick's animation step, by
// the scaled frame time. Animators join when they wake and leave when they are destroyed.
class Animators : public System {
public:
    void add(Animator& animator) { animators_.push_back(Ref<Animator>(animator)); }
    void animate(Engine& engine) override;

private:
    std::vector<Ref<Animator>> animators_;
};

} // namespace aula
