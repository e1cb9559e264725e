#include "platform/packages/tween.h"

#include "platform/core/format.h"
#include "platform/core/scene_object.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace aula {

namespace {

// Overshoot of the back curves: the classic constant that makes InBack dip to about -10 %.
constexpr float kBack = 1.70158f;
// The in-out back curve overshoots by the same fraction of its half, hence the larger constant.
constexpr float kBackInOut = kBack * 1.525f;
// The elastic curves swing with a period of 0.3 of the curve; the in-out curve, whose halves are
// each squeezed into half the time, uses 0.3 x 1.5 so that its swings look alike.
constexpr float kElastic = 2.0f * std::numbers::pi_v<float> / 3.0f;
constexpr float kElasticInOut = 2.0f * std::numbers::pi_v<float> / 4.5f;

float outBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    float v;
    if (t < 1.0f / d) {
        v = n * t * t;
    } else if (t < 2.0f / d) {
        t -= 1.5f / d;
        v = n * t * t + 0.75f;
    } else if (t < 2.5f / d) {
        t -= 2.25f / d;
        v = n * t * t + 0.9375f;
    } else {
        t -= 2.625f / d;
        v = n * t * t + 0.984375f;
    }
    // Each arc touches 1 at its ends; rounding must not lift it above.
    return std::min(v, 1.0f);
}

float cube(float x) {
    return x * x * x;
}

} // namespace

float ease(Ease curve, float t) {
    // The ends are exact for every curve, whatever rounding the formulas would give there.
    if (!(t > 0.0f))
        return 0.0f;
    if (t >= 1.0f)
        return 1.0f;
    switch (curve) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return t * (2.0f - t);
    case Ease::InOutQuad:
        return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic:
        return cube(t);
    case Ease::OutCubic:
        return 1.0f - cube(1.0f - t);
    case Ease::InOutCubic:
        return t < 0.5f ? 4.0f * cube(t) : 1.0f - 4.0f * cube(1.0f - t);
    case Ease::InBack:
        return (kBack + 1.0f) * cube(t) - kBack * t * t;
    case Ease::OutBack: {
        const float u = t - 1.0f;
        return 1.0f + (kBack + 1.0f) * cube(u) + kBack * u * u;
    }
    case Ease::InOutBack: {
        const float u = 2.0f * t;
        if (u < 1.0f)
            return 0.5f * u * u * ((kBackInOut + 1.0f) * u - kBackInOut);
        const float v = u - 2.0f;
        return 0.5f * (v * v * ((kBackInOut + 1.0f) * v + kBackInOut) + 2.0f);
    }
    case Ease::InElastic:
        return -std::exp2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * kElastic);
    case Ease::OutElastic:
        return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * kElastic) + 1.0f;
    case Ease::InOutElastic: {
        const float s = std::sin((20.0f * t - 11.125f) * kElasticInOut);
        if (t < 0.5f)
            return -0.5f * std::exp2(20.0f * t - 10.0f) * s;
        return 0.5f * std::exp2(-20.0f * t + 10.0f) * s + 1.0f;
    }
    case Ease::InBounce:
        return 1.0f - outBounce(1.0f - t);
    case Ease::OutBounce:
        return outBounce(t);
    case Ease::InOutBounce:
        return t < 0.5f ? 0.5f * (1.0f - outBounce(1.0f - 2.0f * t))
                        : 0.5f * (1.0f + outBounce(2.0f * t - 1.0f));
    }
    return t;
}

void Tweens::place(SceneObject& object, bool local, Vec3 position) {
    if (local)
        object.transform().localPosition = position;
    else
        object.transform().setPosition(position);
}

void Tweens::moveFrom(SceneObject& object, Vec3 from, const MoveSettings& settings) {
    Transform& t = object.transform();
    const Vec3 to = settings.local ? t.localPosition : t.position();
    // Two moves on one object would fight over its position every step; the newer one wins.
    std::erase_if(tweens_, [&](const Tween& w) { return w.object.id() == object.objectId(); });
    place(object, settings.local, from);

    Engine& engine = object.engine();
    engine.transcript().record("tween move", object.name() + " " + formatFloat(from.x) + " " +
                                                 formatFloat(from.y) + " " + formatFloat(from.z) +
                                                 " -> " + formatFloat(to.x) + " " +
                                                 formatFloat(to.y) + " " + formatFloat(to.z) +
                                                 " duration=" + formatFloat(settings.duration));
    Tween w;
    w.object = Ref<SceneObject>(object);
    w.from = from;
    w.to = to;
    w.settings = settings;
    w.startFrame = engine.time().frameCount;
    tweens_.push_back(w);
}

void Tweens::animate(Engine& engine) {
    const Time& clock = engine.time();
    // Like the scheduler, a delay or a tween counts as over within a microsecond of its end: times
    // are 32-bit floats and steps that add up to exactly the time must finish it.
    constexpr double kSlack = 1e-6;
    std::vector<std::size_t> finished;
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        Tween& w = tweens_[i];
        SceneObject* object = w.object.get();
        if (!object) {
            finished.push_back(i);
            continue;
        }
        if (w.startFrame == clock.frameCount)
            continue;
        w.elapsed += w.settings.ignoreTimeScale ? clock.unscaledDeltaTime : clock.deltaTime;
        const double waited = w.elapsed - std::max(0.0f, w.settings.delay);
        if (waited < -kSlack)
            continue; // still waiting at `from`
        const double t = std::max(waited, 0.0);
        const double d = w.settings.duration;
        // A tween of no length has nothing to repeat, so it ends whatever its loop mode.
        if (d <= 0.0 || (w.settings.loop == LoopType::None && t >= d - kSlack)) {
            place(*object, w.settings.local, w.to);
            engine.transcript().record("tween end", object->name());
            finished.push_back(i);
            continue;
        }
        double fraction = t / d;
        if (w.settings.loop == LoopType::Loop) {
            fraction -= std::floor(fraction);
        } else if (w.settings.loop == LoopType::PingPong) {
            const double cycle = std::floor(fraction);
            fraction -= cycle;
            if (std::fmod(cycle, 2.0) != 0.0)
                fraction = 1.0 - fraction; // on the way back the curve runs backwards
        }
        const float e = ease(w.settings.ease, static_cast<float>(fraction));
        place(*object, w.settings.local, w.from + (w.to - w.from) * e);
    }
    for (auto it = finished.rbegin(); it != finished.rend(); ++it)
        tweens_.erase(tweens_.begin() + static_cast<std::ptrdiff_t>(*it));
}

} // namespace aula
