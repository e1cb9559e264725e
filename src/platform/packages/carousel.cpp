#include "platform/packages/carousel.h"

#include "platform/core/format.h"
#include "platform/core/ui_event.h"
#include "platform/packages/tween.h"
#include "platform/scene/scene.h"
#include "platform/ui/gui.h"

#include <algorithm>
#include <cmath>

namespace aula {

namespace {

// How quickly the drag speed follows the pointer (per second): quick enough that a flick is felt,
// slow enough that one uneven frame does not decide the slide.
constexpr float kDragSmoothing = 10.0f;
// A release slower than this (spacings per second) snaps at once rather than creeping.
constexpr float kMinSlide = 0.05f;
// Like delays and tweens, a snap counts as over within a microsecond of its end.
constexpr float kSlack = 1e-6f;

// `offset` moved by whole turns of `n` into [-n/2, n/2): the short way round a loop.
float shortest(float offset, int n) {
    const auto turn = static_cast<float>(n);
    return offset - turn * std::floor((offset + turn * 0.5f) / turn);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The toggler

void CarouselToggler::describe(TypeBuilder<CarouselToggler>& t) {
    t.field("toggles", &CarouselToggler::toggles)
        .field("vertical", &CarouselToggler::vertical)
        .field("spacing", &CarouselToggler::spacing)
        .field("loop", &CarouselToggler::loop)
        .field("inertia", &CarouselToggler::inertia)
        .field("deceleration", &CarouselToggler::deceleration)
        .field("snapDuration", &CarouselToggler::snapDuration)
        .field("dragThreshold", &CarouselToggler::dragThreshold)
        .operation("step", &CarouselToggler::step);
}

CarouselToggler::~CarouselToggler() {
    // A strip that goes while dragged gives its toggles their clicks back.
    for (const Held& h : held_)
        if (Toggle* t = h.toggle.get())
            t->interactable = h.interactable;
}

void CarouselToggler::awake() {
    engine().service<Carousels>().add(*this);
}

bool CarouselToggler::settingsOk() {
    auto bad = [this](const char* field, float value, const char* expected) {
        logError("start", std::string(field) + " on " + sceneObject().name() + " must be " +
                              expected + ", not " + formatFloat(value) +
                              "; the carousel stays still");
        return false;
    };
    if (!(spacing > 0.0f) || !std::isfinite(spacing))
        return bad("spacing", spacing, "a number of pixels above 0");
    if (!(deceleration > 0.0f) || !std::isfinite(deceleration))
        return bad("deceleration", deceleration, "a number above 0");
    if (!std::isfinite(snapDuration))
        return bad("snapDuration", snapDuration, "a number of seconds");
    if (!(dragThreshold >= 0.0f) || !std::isfinite(dragThreshold))
        return bad("dragThreshold", dragThreshold, "a number of pixels from 0 up");
    return true;
}

void CarouselToggler::start() {
    if (!settingsOk()) {
        broken_ = true;
        return;
    }
    for (std::size_t i = 0; i < toggles.size(); ++i)
        if (!toggles[i])
            logUnset("start", "toggles[" + std::to_string(i) + "]", "it is left out of the strip");
    ready_ = true;
    const std::vector<Toggle*> live = liveToggles();
    if (live.empty())
        return;
    int chosen = 0;
    for (std::size_t i = 0; i < live.size(); ++i)
        if (live[i]->isOn()) {
            chosen = static_cast<int>(i);
            break;
        }
    select(chosen);
    position_ = static_cast<float>(chosen);
    layout();
}

std::vector<Toggle*> CarouselToggler::liveToggles() const {
    std::vector<Toggle*> live;
    live.reserve(toggles.size());
    for (const Ref<Toggle>& t : toggles)
        if (Toggle* toggle = t.get())
            live.push_back(toggle);
    return live;
}

int CarouselToggler::indexOf(const Toggle* toggle) const {
    const std::vector<Toggle*> live = liveToggles();
    for (std::size_t i = 0; i < live.size(); ++i)
        if (live[i] == toggle)
            return static_cast<int>(i);
    return -1;
}

float CarouselToggler::settle(float position) const {
    const int n = count();
    if (n == 0)
        return 0.0f;
    const auto turn = static_cast<float>(n);
    if (loop) {
        const float p = position - turn * std::floor(position / turn);
        // Rounding can land a value just below 0 on the turn itself.
        return p >= turn ? 0.0f : p;
    }
    return std::clamp(position, 0.0f, turn - 1.0f);
}

int CarouselToggler::nearestIndex() const {
    const int n = count();
    if (n == 0)
        return -1;
    const auto nearest = static_cast<int>(std::lround(position_));
    return loop ? ((nearest % n) + n) % n : std::clamp(nearest, 0, n - 1);
}

void CarouselToggler::layout() {
    const std::vector<Toggle*> live = liveToggles();
    const int n = static_cast<int>(live.size());
    for (int i = 0; i < n; ++i) {
        float offset = static_cast<float>(i) - position_;
        if (loop)
            offset = shortest(offset, n);
        const float pixels = offset * spacing;
        Vec3& p = live[static_cast<std::size_t>(i)]->transform().localPosition;
        // Later toggles lie below a column (UI y grows upward) and to the right of a row.
        if (vertical)
            p.y = -pixels;
        else
            p.x = pixels;
    }
}

void CarouselToggler::select(int index) {
    const std::vector<Toggle*> live = liveToggles();
    if (index < 0 || index >= static_cast<int>(live.size()))
        return;
    Toggle* chosen = live[static_cast<std::size_t>(index)];
    for (Toggle* t : live)
        if (t != chosen && t->isOn())
            t->setIsOn(false);
    chosen->setIsOn(true);
    selected_ = Ref<Toggle>(chosen);
}

void CarouselToggler::beginSnap(int index) {
    const std::vector<Toggle*> live = liveToggles();
    const int n = static_cast<int>(live.size());
    if (index < 0 || index >= n)
        return;
    Toggle* target = live[static_cast<std::size_t>(index)];
    state_ = State::Snapping;
    speed_ = 0.0f;
    snapTarget_ = Ref<Toggle>(target);
    snapFrom_ = position_;
    snapTo_ = static_cast<float>(index);
    if (loop)
        snapTo_ = snapFrom_ + shortest(snapTo_ - snapFrom_, n);
    snapElapsed_ = 0.0f;
    motionFrame_ = engine().time().frameCount;
    emit(SnapEvent::Started, *target);
}

void CarouselToggler::beginDrag() {
    state_ = State::Dragging;
    speed_ = 0.0f;
    snapTarget_.reset();
    dragPosition_ = lastDragPosition_ = pressPosition_;
    if (held_.empty())
        for (Toggle* t : liveToggles()) {
            held_.push_back({Ref<Toggle>(t), t->interactable});
            t->interactable = false;
        }
}

void CarouselToggler::stopDrag() {
    for (const Held& h : held_)
        if (Toggle* t = h.toggle.get())
            t->interactable = h.interactable;
    held_.clear();
    pressed_ = false;
    if (state_ == State::Dragging)
        state_ = State::Idle;
}

void CarouselToggler::step(bool forward) {
    if (broken_)
        return;
    const std::vector<Toggle*> live = liveToggles();
    const int n = static_cast<int>(live.size());
    if (n == 0)
        return;
    int current = -1;
    for (int i = 0; i < n && current < 0; ++i)
        if (live[static_cast<std::size_t>(i)]->isOn())
            current = i;
    if (current < 0)
        current = nearestIndex();
    const int next = ((current + (forward ? 1 : -1)) % n + n) % n;
    stopDrag();
    select(next);
    beginSnap(next);
}

void CarouselToggler::addImpulse(Vec2 impulse) {
    if (broken_ || !inertia || count() == 0)
        return;
    if (!std::isfinite(impulse.x) || !std::isfinite(impulse.y)) {
        logError("addImpulse", "the impulse on " + sceneObject().name() + " must be finite, not " +
                                   formatVec(impulse) + "; it is ignored");
        return;
    }
    // A strip moving up brings later toggles of a column to the centre; one moving right brings
    // earlier toggles of a row.
    const float along = vertical ? impulse.y : -impulse.x;
    stopDrag();
    if (state_ != State::Sliding)
        motionFrame_ = engine().time().frameCount;
    snapTarget_.reset();
    speed_ += along;
    state_ = State::Sliding;
    engine().transcript().record("carousel impulse", sceneObject().name() + " " +
                                                         formatFloat(impulse.x) + " " +
                                                         formatFloat(impulse.y));
}

void CarouselToggler::reconcile() {
    if (state_ == State::Dragging)
        return;
    const std::vector<Toggle*> live = liveToggles();
    if (live.empty()) {
        state_ = State::Idle;
        speed_ = 0.0f;
        return;
    }
    // A click (or anything else) that switched another toggle on moves the carousel there; one
    // that switched the carousel's toggle off is undone, since the strip always shows a position.
    Toggle* selected = selected_.get();
    for (std::size_t i = 0; i < live.size(); ++i)
        if (live[i] != selected && live[i]->isOn()) {
            select(static_cast<int>(i));
            beginSnap(static_cast<int>(i));
            return;
        }
    if (!selected) {
        const int nearest = nearestIndex();
        select(nearest);
        beginSnap(nearest);
        return;
    }
    if (!selected->isOn())
        selected->setIsOn(true);
    // At rest the strip centres its toggle; one that moved in the list (another toggle went)
    // is snapped to again.
    const int index = indexOf(selected);
    if (state_ == State::Idle && static_cast<float>(index) != position_)
        beginSnap(index);
}

void CarouselToggler::advance(float deltaTime) {
    if (broken_ || !ready_)
        return;
    std::erase_if(listeners_, [](const Listener& l) { return !l.owner.isSet(); });
    reconcile();
    const std::uint64_t frame = engine().time().frameCount;
    switch (state_) {
    case State::Idle:
        return;
    case State::Dragging:
        if (deltaTime > 0.0f) {
            const float raw = (dragPosition_ - lastDragPosition_) / deltaTime;
            speed_ += (raw - speed_) * std::min(1.0f, deltaTime * kDragSmoothing);
            lastDragPosition_ = dragPosition_;
        }
        return;
    case State::Sliding: {
        if (frame == motionFrame_)
            return;
        const int n = count();
        float next = position_ + speed_ * deltaTime;
        if (!loop && (next < 0.0f || next > static_cast<float>(n - 1)))
            speed_ = 0.0f; // the end of the strip stops it
        position_ = settle(next);
        layout();
        const float slower = std::fabs(speed_) - deceleration * deltaTime;
        speed_ = slower > 0.0f ? std::copysign(slower, speed_) : 0.0f;
        if (speed_ == 0.0f)
            beginSnap(nearestIndex());
        return;
    }
    case State::Snapping: {
        if (frame == motionFrame_)
            return;
        Toggle* target = snapTarget_.get();
        const int index = indexOf(target);
        if (!target || index < 0) {
            // The toggle went while the strip settled on it; the next step picks another.
            state_ = State::Idle;
            snapTarget_.reset();
            return;
        }
        snapElapsed_ += deltaTime;
        const bool done = snapDuration <= 0.0f || snapElapsed_ >= snapDuration - kSlack;
        const float f = done ? 1.0f : snapElapsed_ / snapDuration;
        position_ = done ? static_cast<float>(index)
                         : settle(snapFrom_ + (snapTo_ - snapFrom_) * ease(Ease::OutCubic, f));
        layout();
        const Ref<Toggle> keep(target);
        emit(SnapEvent::Moved, *target);
        // A handler may have started another snap or a slide; then that one goes on.
        if (!done || state_ != State::Snapping || snapTarget_ != keep || !keep)
            return;
        state_ = State::Idle;
        snapTarget_.reset();
        select(indexOf(keep.get()));
        engine().transcript().record("carousel settle",
                                     sceneObject().name() + " " + keep->sceneObject().name());
        if (keep)
            emit(SnapEvent::Ended, *keep);
        return;
    }
    }
}

void CarouselToggler::emit(SnapEvent event, Toggle& target) {
    const Ref<Toggle> keep(target);
    // By index and by copy: a handler may subscribe more, which moves the list.
    const std::size_t n = listeners_.size();
    for (std::size_t i = 0; i < n && keep; ++i) {
        if (listeners_[i].event != event)
            continue;
        const Listener l = listeners_[i];
        Component* owner = l.owner.get();
        if (!owner)
            continue;
        engine().guarded(*owner, l.name, [&] { l.call(*owner, *keep); });
    }
}

bool CarouselToggler::hitsStrip(Vec2 screenPoint) const {
    const RectTransform* rect = sceneObject().getComponent<RectTransform>();
    if (!rect || !rect->pixelRect().contains(screenPoint))
        return false;
    Engine& e = engine();
    SceneObject* top = e.ui().topmost(e, screenPoint);
    if (!top)
        return true;
    for (const SceneObject* o = top; o; o = o->parent())
        if (o == &sceneObject())
            return true;
    // Something else takes the pointer there, unless it is drawn beneath the strip (made before
    // it, as a background is).
    const std::vector<SceneObject*>& objects = e.activeScene().objects();
    const auto self = std::find(objects.begin(), objects.end(), &sceneObject());
    const auto other = std::find(objects.begin(), objects.end(), top);
    return other < self;
}

void CarouselToggler::onGui() {
    if (broken_ || !ready_)
        return;
    const GuiEvent& e = engine().gui().currentEvent();
    switch (e.type) {
    case GuiEventType::PointerDown:
        if (count() == 0 || !hitsStrip(e.position))
            return;
        pressed_ = true;
        pressPoint_ = e.position;
        pressPosition_ = position_;
        // A finger on a moving strip catches it. The GUI passes replay the tick's pointer events
        // after the animation step, so a motion begun in this tick began after the press.
        if ((state_ == State::Sliding || state_ == State::Snapping) &&
            motionFrame_ != engine().time().frameCount)
            beginDrag();
        return;
    case GuiEventType::PointerMove: {
        if (!pressed_)
            return;
        // Pointer pixels are y down: a finger moving up moves a column up, toward later toggles;
        // a finger moving right moves a row right, toward earlier ones.
        const float pixels = vertical ? pressPoint_.y - e.position.y : pressPoint_.x - e.position.x;
        if (state_ != State::Dragging) {
            if (std::fabs(pixels) < dragThreshold)
                return;
            beginDrag();
        }
        const int n = count();
        dragPosition_ = pressPosition_ + pixels / spacing;
        if (!loop)
            dragPosition_ = std::clamp(dragPosition_, 0.0f, static_cast<float>(std::max(n - 1, 0)));
        position_ = settle(dragPosition_);
        layout();
        return;
    }
    case GuiEventType::PointerUp: {
        if (!pressed_)
            return;
        const bool dragged = state_ == State::Dragging;
        stopDrag();
        if (!dragged)
            return; // a tap: the toggle under it had its click
        if (inertia && std::fabs(speed_) > kMinSlide) {
            state_ = State::Sliding;
            motionFrame_ = engine().time().frameCount;
        } else {
            beginSnap(nearestIndex());
        }
        return;
    }
    case GuiEventType::Repaint:
    case GuiEventType::Key:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The rotator

void CarouselRotator::describe(TypeBuilder<CarouselRotator>& t) {
    t.operation("step", &CarouselRotator::step)
        .operation("stepForward", &CarouselRotator::stepForward)
        .operation("stepBackward", &CarouselRotator::stepBackward);
}

void CarouselRotator::step(bool forward) {
    CarouselToggler* toggler = sceneObject().getComponent<CarouselToggler>();
    if (!toggler) {
        logError("step", "no CarouselToggler on " + sceneObject().name() + "; nothing steps");
        return;
    }
    toggler->step(forward);
}

// ---------------------------------------------------------------------------------------------
// The system

void Carousels::animate(Engine& engine) {
    std::erase_if(togglers_, [](const Ref<CarouselToggler>& t) { return !t.isSet(); });
    const float dt = engine.time().deltaTime;
    // By index: a carousel's events may wake others, which join the list.
    for (std::size_t i = 0; i < togglers_.size(); ++i) {
        CarouselToggler* t = togglers_[i].get();
        if (t && t->sceneObject().activeInHierarchy())
            engine.guarded(*t, "advance", [t, dt] { t->advance(dt); });
    }
}

} // namespace aula
