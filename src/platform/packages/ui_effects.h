// The UI-effects package: elements that leave the screen with an exit effect when dismissed.
//
// An `AnimatedUi` component holds a dismiss list of UI elements; each element's `UiExitEffect`
// says how it leaves (fade, slide out to a side, or scale down), over how long and after what
// delay. Dismissing returns at once; the effects run in the tick's animation step, and each element
// is deactivated when its effect ends. An element without an exit effect is deactivated at once.
#pragma once

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/type_registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aula {

class UiExitEffect : public Component {
public:
    static constexpr std::string_view kTypeName = "UiExitEffect";
    static void describe(TypeBuilder<UiExitEffect>& t);

    // "fade", "slide-left", "slide-right", "slide-up", "slide-down" or "scale".
    std::string effect = "fade";
    float duration = 0.5f;
    float delay = 0.0f;
};

class AnimatedUi : public Component {
public:
    static constexpr std::string_view kTypeName = "AnimatedUi";
    static void describe(TypeBuilder<AnimatedUi>& t);

    // Makes every element on the dismiss list leave with its own exit effect.
    void dismiss();

    std::vector<Ref<SceneObject>> dismissList;
};

class Image;

// Runs the exit effects in the tick's animation step, on scaled time. An effect's clock starts
// after the tick in which it was asked for. When an effect ends, the element is deactivated and its
// local position, local scale and picture colours are put back as they were when it began.
class UiEffects : public System {
public:
    // Makes `element` leave with `effect`, or hides it at once when there is none. An element that
    // is already leaving, or already inactive, is left alone.
    void start(SceneObject& element, const UiExitEffect* effect);
    void animate(Engine& engine) override;
    void sceneChanged(Engine&) override { running_.clear(); }
    std::size_t running() const { return running_.size(); }
    bool leaving(const SceneObject& element) const;

private:
    enum class Kind { Fade, SlideLeft, SlideRight, SlideUp, SlideDown, Scale };
    struct Picture {
        Ref<Image> image;
        Color color; // as it was when the effect began
    };
    struct Running {
        Ref<SceneObject> element;
        Kind kind = Kind::Fade;
        float duration = 0.0f;
        float delay = 0.0f;
        double elapsed = 0.0;         // seconds since the call, delay included
        std::uint64_t startFrame = 0; // the frame of the call, which does not advance it
        Vec3 startPosition{0.0f};
        Vec3 startScale{1.0f};
        Vec3 slide{0.0f}; // where a slide takes the element, from its start position
        std::vector<Picture> pictures;
    };
    static void apply(Running& r, SceneObject& element, float progress);
    static void finish(Engine& engine, Running& r, SceneObject& element);
    std::vector<Running> running_;
};

} // namespace aula
