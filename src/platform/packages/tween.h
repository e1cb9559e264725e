// The tween package: move an object from a given position back to where it stands, with easing,
// delay, looping, and game or real time.
//
// A tween's clock starts after the tick in which it was made: the animation step of that tick does
// not advance it, so the time a tween has run is always the time that has passed since the call.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/math.h"

#include <cstdint>
#include <vector>

namespace aula {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased fraction for a linear fraction t in [0, 1]; every curve gives 0 at 0 and 1 at 1.
float ease(Ease curve, float t);

enum class LoopType {
    None,     // play once
    Loop,     // start again from the beginning
    PingPong, // go back and forth
};

struct MoveSettings {
    bool local = true; // local position, or world position
    float duration = 1.0f;
    float delay = 0.0f;
    Ease ease = Ease::Linear;
    bool ignoreTimeScale = false; // real time instead of game time
    LoopType loop = LoopType::None;
};

// Runs the tweens in the tick's animation step. A tween whose object is destroyed ends.
class Tweens : public System {
public:
    // Puts the object at `from` now and moves it to the position it has at this call. A move
    // already running on the object is stopped where it stands and replaced by this one.
    void moveFrom(SceneObject& object, Vec3 from, const MoveSettings& settings);
    void animate(Engine& engine) override;
    void sceneChanged(Engine&) override { tweens_.clear(); }
    std::size_t running() const { return tweens_.size(); }

private:
    struct Tween {
        Ref<SceneObject> object;
        Vec3 from;
        Vec3 to;
        MoveSettings settings;
        double elapsed = 0.0;         // seconds since the call, delay included
        std::uint64_t startFrame = 0; // the frame of the call, which does not advance it
    };
    static void place(SceneObject& object, bool local, Vec3 position);
    std::vector<Tween> tweens_;
};

} // namespace aula
