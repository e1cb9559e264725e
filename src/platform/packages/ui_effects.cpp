/*
 * Hides UI elements through timed exit effects. A dismissal hands each listed element to the
 * effects system, which either hides it at once or queues a record of its starting look and
 * timing. The animation step then advances the queued records, draws progress from the saved
 * starting values, and on completion hides the element, restores those values and drops the
 * record. The transcript gets one entry when an element is dismissed and another when it is
 * hidden.
 */
#include "platform/packages/ui_effects.h"

#include "platform/ui/ui.h"

#include <algorithm>
#include <optional>

namespace aula {

void UiExitEffect::describe(TypeBuilder<UiExitEffect>& t) {
    t.field("effect", &UiExitEffect::effect)
        .field("duration", &UiExitEffect::duration)
        .field("delay", &UiExitEffect::delay);
}

void AnimatedUi::describe(TypeBuilder<AnimatedUi>& t) {
    t.field("dismissList", &AnimatedUi::dismissList).operation("dismiss", &AnimatedUi::dismiss);
}

// References that no longer resolve are skipped. An element listed twice is dismissed once, since
// start ignores one that is inactive or already leaving.
void AnimatedUi::dismiss() {
    UiEffects& effects = engine().service<UiEffects>();
    // A copy, so that nothing the effects do to the scene can change the list under the loop.
    const std::vector<Ref<SceneObject>> list = dismissList;
    for (const Ref<SceneObject>& ref : list)
        if (SceneObject* element = ref.get())
            effects.start(*element, element->getComponent<UiExitEffect>());
}

namespace {

// Walks the whole subtree, inactive children included, and pairs each image with its own colour,
// so that a half-transparent child fades from its own alpha and gets it back afterwards.
void collectPictures(SceneObject& object, std::vector<std::pair<Ref<Image>, Color>>& out) {
    for (const auto& c : object.components())
        if (auto* image = dynamic_cast<Image*>(c.get()))
            out.emplace_back(Ref<Image>(image), image->color());
    for (const auto& child : object.children())
        collectPictures(*child, out);
}

} // namespace

bool UiEffects::leaving(const SceneObject& element) const {
    return std::any_of(running_.begin(), running_.end(),
                       [&](const Running& r) { return r.element.id() == element.objectId(); });
}

void UiEffects::start(SceneObject& element, const UiExitEffect* effect) {
    if (!element.activeSelf() || leaving(element))
        return;
    Engine& engine = element.engine();
    Transcript& transcript = engine.transcript();

    // Stays empty both without an effect and with an unknown name; either way the element is
    // hidden at once below.
    std::optional<Kind> kind;
    if (effect) {
        static constexpr std::pair<std::string_view, Kind> kNames[] = {
            {"fade", Kind::Fade},
            {"slide-left", Kind::SlideLeft},
            {"slide-right", Kind::SlideRight},
            {"slide-up", Kind::SlideUp},
            {"slide-down", Kind::SlideDown},
            {"scale", Kind::Scale},
        };
        for (const auto& [name, k] : kNames)
            if (effect->effect == name)
                kind = k;
        if (!kind)
            effect->logError("effect", "unknown exit effect \"" + effect->effect + "\" on " +
                                           element.name() + "; the element is hidden at once");
    }
    if (!kind) {
        transcript.record("ui dismiss", element.name() + " none");
        element.setActive(false);
        transcript.record("ui dismissed", element.name());
        return;
    }

    Running r;
    r.element = Ref<SceneObject>(element);
    r.kind = *kind;
    r.duration = effect->duration;
    // A negative delay would count as time already run and start the effect partway through. The
    // duration needs no such clamp because animate ends an effect of zero or less before dividing
    // by it.
    r.delay = std::max(0.0f, effect->delay);
    r.startFrame = engine.time().frameCount;
    r.startPosition = element.transform().localPosition;
    r.startScale = element.transform().localScale;
    // A slide covers one full screen width or height, added to the local position: on a screen
    // 1280 wide, slide-left at progress 0.25 stands 320 to the left of its start.
    const auto width = static_cast<float>(engine.screen().width);
    const auto height = static_cast<float>(engine.screen().height);
    switch (r.kind) {
    case Kind::SlideLeft:
        r.slide = {-width, 0.0f, 0.0f};
        break;
    case Kind::SlideRight:
        r.slide = {width, 0.0f, 0.0f};
        break;
    case Kind::SlideUp:
        r.slide = {0.0f, height, 0.0f}; // UI coordinates grow upward
        break;
    case Kind::SlideDown:
        r.slide = {0.0f, -height, 0.0f};
        break;
    case Kind::Fade: {
        std::vector<std::pair<Ref<Image>, Color>> found;
        collectPictures(element, found);
        for (auto& [image, color] : found)
            r.pictures.push_back({image, color});
        break;
    }
    case Kind::Scale:
        break;
    }
    transcript.record("ui dismiss", element.name() + " " + effect->effect);
    running_.push_back(std::move(r));
}

void UiEffects::apply(Running& r, SceneObject& element, float progress) {
    Transform& t = element.transform();
    switch (r.kind) {
    case Kind::Fade:
        for (Picture& p : r.pictures)
            if (Image* image = p.image.get()) {
                // Only alpha is replaced, so a tint changed during the fade survives. It is
                // computed from the saved alpha, not the current one, which would compound each
                // tick: 0.8 at progress 0.25 gives 0.6.
                Color c = image->color();
                c.a = p.color.a * (1.0f - progress);
                image->setColor(c);
            }
        break;
    case Kind::SlideLeft:
    case Kind::SlideRight:
    case Kind::SlideUp:
    case Kind::SlideDown:
        t.localPosition = r.startPosition + r.slide * progress;
        break;
    case Kind::Scale:
        t.localScale = r.startScale * (1.0f - progress);
        break;
    }
}

void UiEffects::finish(Engine& engine, Running& r, SceneObject& element) {
    // Hidden first, then made whole again, so that showing it later shows all of it and no frame
    // ever draws it restored before it goes.
    element.setActive(false);
    Transform& t = element.transform();
    switch (r.kind) {
    case Kind::Fade:
        for (Picture& p : r.pictures)
            if (Image* image = p.image.get()) {
                Color c = image->color();
                c.a = p.color.a;
                image->setColor(c);
            }
        break;
    case Kind::SlideLeft:
    case Kind::SlideRight:
    case Kind::SlideUp:
    case Kind::SlideDown:
        t.localPosition = r.startPosition;
        break;
    case Kind::Scale:
        t.localScale = r.startScale;
        break;
    }
    engine.transcript().record("ui dismissed", element.name());
}

void UiEffects::animate(Engine& engine) {
    const Time& clock = engine.time();
    // As with tweens and delayed calls, a delay or an effect counts as over within a microsecond of
    // its end.
    constexpr double kSlack = 1e-6;
    // Finished indices are gathered in ascending order and erased after the loop, so that the
    // indices stay valid while it runs.
    std::vector<std::size_t> over;
    for (std::size_t i = 0; i < running_.size(); ++i) {
        Running& r = running_[i];
        SceneObject* element = r.element.get();
        // A destroyed element has nothing to restore, so its record goes without a transcript
        // entry.
        if (!element) {
            over.push_back(i);
            continue;
        }
        if (r.startFrame == clock.frameCount)
            continue;
        r.elapsed += clock.deltaTime;
        // With delay 0.2 and duration 0.5, an elapsed time of 0.45 leaves 0.25 of effect time,
        // progress 0.5; the effect ends at 0.7.
        const double waited = r.elapsed - r.delay;
        if (waited < -kSlack)
            continue;
        // Within the slack the wait can still be slightly negative, which would give a negative
        // progress.
        const double t = std::max(waited, 0.0);
        if (r.duration <= 0.0f || t >= static_cast<double>(r.duration) - kSlack) {
            finish(engine, r, *element);
            over.push_back(i);
            continue;
        }
        apply(r, *element, static_cast<float>(t / r.duration));
    }
    // Erasing from the back keeps the remaining indices right: with 1 and 3 over, removing 1 first
    // would shift 3 to 2.
    for (auto it = over.rbegin(); it != over.rend(); ++it)
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(*it));
}

} // namespace aula
