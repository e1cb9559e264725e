// The carousel package: a strip of UI toggles in a scrolling rectangle.
//
// A `CarouselToggler` sits on the rectangle (an object with a RectTransform) and lays its toggles
// out in a row or a column through the rectangle's centre, one `spacing` apart. The toggle that
// is on is the carousel's position. The pointer drags the strip; let go, it slides on with the
// speed it had (when inertia is on) and slows down at a constant rate; when it stops it snaps to
// centre the nearest toggle and switches that toggle on. Snapping raises three events: started,
// moved on every frame while it settles, and ended once it has settled. A `CarouselRotator` on the
// same object steps the carousel to the next or previous toggle, wrapping at the ends.
//
// Units (see docs/packages.md): positions and speeds count toggle spacings, so an impulse of
// (0, 4) slides a vertical strip upward at 4 toggles a second, and a deceleration of 5 takes 5
// toggles a second off that speed every second.
#pragma once

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"
#include "platform/ui/ui.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

enum class SnapEvent { Started, Moved, Ended };

class CarouselToggler : public Component {
public:
    static constexpr std::string_view kTypeName = "CarouselToggler";
    static void describe(TypeBuilder<CarouselToggler>& t);
    ~CarouselToggler() override;

    // Joins the carousels' animation step.
    void awake() override;
    // Checks the settings, keeps one toggle on (the first one that is on, or the first toggle)
    // and centres the strip on it.
    void start() override;
    // Follows the pointer: a press on the rectangle, the moves after it, the release.
    void onGui() override;

    // True while the strip is dragged, slides or snaps.
    bool moving() const { return state_ != State::Idle; }
    // With inertia on, adds the impulse (toggle spacings per second, UI axes: x right, y up; only
    // the part along the strip counts) to the sliding speed and makes the strip slide. With
    // inertia off, or without toggles, it does nothing.
    void addImpulse(Vec2 impulse);
    // The rotator's step: switches on the toggle after (forward) or before the one that is on,
    // wrapping from the last to the first and from the first to the last, and snaps to centre it.
    // Without toggles it does nothing.
    void step(bool forward);

    // Calls `handler` of `owner` on the event, with the toggle the strip snaps to; a handler whose
    // owner is gone is skipped. `name` is how a failure it raises is logged.
    template <class T>
    void subscribe(SnapEvent event, T& owner, void (T::*handler)(Toggle&), std::string name) {
        listeners_.push_back(
            {event, Ref<Component>(static_cast<Component&>(owner)), std::move(name),
             [handler](Component& c, Toggle& target) { (static_cast<T&>(c).*handler)(target); }});
    }

    // The toggles still alive, in their order.
    std::vector<Toggle*> liveToggles() const;
    // The strip's position in toggle spacings: 0 centres the first toggle, 1 the second.
    float position() const { return position_; }
    // The sliding speed in toggle spacings per second, growing toward the later toggles.
    float speed() const { return speed_; }

    // The animation step: reconciles the toggles, then moves the drag, slide or snap on by
    // `deltaTime` seconds of game time.
    void advance(float deltaTime);

    // The strip: which toggles, along which axis, how far apart (pixels) and whether it wraps.
    std::vector<Ref<Toggle>> toggles;
    bool vertical = true;
    float spacing = 100.0f;
    bool loop = true;
    // Sliding after a release or an impulse, and how fast the slide dies down (spacings per
    // second, per second).
    bool inertia = true;
    float deceleration = 5.0f;
    // Seconds a snap takes to centre its toggle; 0 or less snaps at the next frame.
    float snapDuration = 0.25f;
    // Pixels the pointer must move after a press before the strip follows it; until then the
    // press stays a tap on a toggle.
    float dragThreshold = 10.0f;

private:
    enum class State { Idle, Dragging, Sliding, Snapping };
    struct Listener {
        SnapEvent event;
        Ref<Component> owner;
        std::string name;
        std::function<void(Component&, Toggle&)> call;
    };
    struct Held {
        Ref<Toggle> toggle;
        bool interactable;
    };

    int count() const { return static_cast<int>(liveToggles().size()); }
    int indexOf(const Toggle* toggle) const;
    // The position kept in range: wrapped for a loop, clamped to the ends otherwise.
    float settle(float position) const;
    int nearestIndex() const;
    void layout();
    // Switches `index` on and every other toggle off.
    void select(int index);
    void beginSnap(int index);
    void beginDrag();
    void stopDrag();
    void emit(SnapEvent event, Toggle& target);
    bool hitsStrip(Vec2 screenPoint) const;
    void reconcile();
    bool settingsOk();

    State state_ = State::Idle;
    bool broken_ = false; // settings that cannot work: the carousel stays still
    bool ready_ = false;  // start has run: the selection and the layout are made
    float position_ = 0.0f;
    float speed_ = 0.0f;
    std::uint64_t motionFrame_ = 0; // the frame a slide or snap began: that frame does not move it
    Ref<Toggle> selected_;

    Ref<Toggle> snapTarget_;
    float snapFrom_ = 0.0f;
    float snapTo_ = 0.0f; // unwrapped, so that a loop snaps the short way round
    float snapElapsed_ = 0.0f;

    bool pressed_ = false; // a press on the strip that has not been released
    Vec2 pressPoint_{0.0f};
    float pressPosition_ = 0.0f;
    float dragPosition_ = 0.0f; // unwrapped position under the pointer
    float lastDragPosition_ = 0.0f;
    std::vector<Held> held_; // toggles kept from taking the release as a click while dragged

    std::vector<Listener> listeners_;
};

// Steps the carousel on its own object.
class CarouselRotator : public Component {
public:
    static constexpr std::string_view kTypeName = "CarouselRotator";
    static void describe(TypeBuilder<CarouselRotator>& t);

    // Forward: to the next toggle; backward: to the previous one; wrapping at the ends.
    void step(bool forward);
    void stepForward() { step(true); }
    void stepBackward() { step(false); }
};

// Runs every carousel on an active object in the tick's animation step, in the order they woke.
class Carousels : public System {
public:
    void add(CarouselToggler& toggler) { togglers_.push_back(Ref<CarouselToggler>(toggler)); }
    void animate(Engine& engine) override;
    void sceneChanged(Engine&) override { togglers_.clear(); }

private:
    std::vector<Ref<CarouselToggler>> togglers_;
};

} // namespace aula
