/*
 * Steps digit wheels with a carry, pushes three reels in turn and logs a carousel's snaps. `Move`
 * calls itself on `nextDigit` before it steps its own rotator, which `start` must have found by
 * then. `Spin` checks the reels and hands over to the routine `spinSequence`, which goes through
 * `push` for each one. `events` only listens, through the handlers it subscribes in `start`.
 */
#include "decor/carousel_controls.h"

#include "platform/core/engine.h"
#include "platform/core/format.h"

#include <string>
#include <utility>

namespace aula {

// ---------------------------------------------------------------------------------------------
// ButtonControl

void ButtonControl::describe(TypeBuilder<ButtonControl>& t) {
    t.field("nextDigit", &ButtonControl::nextDigit)
        .field("first", &ButtonControl::first)
        .field("last", &ButtonControl::last)
        .privateField("rotator", &ButtonControl::rotator)
        .operation("Move", &ButtonControl::Move);
}

void ButtonControl::start() {
    rotator = Ref<CarouselRotator>(sceneObject().getComponent<CarouselRotator>());
}

void ButtonControl::Move(bool forward) {
    // If A and B name each other as next digit and both are at their edge, A calls B and B calls A
    // again. The flag ends the recursion here, and each wheel still steps once as the calls
    // return.
    if (stepping_) {
        logError("Move", "the nextDigit chain comes back to " + sceneObject().name() +
                             "; the carry stops there");
        return;
    }
    // Checked before the carry, so a wheel that cannot step does not move the next digit either.
    if (!rotator) {
        logError("Move",
                 "no CarouselRotator on " + sceneObject().name() + "; the carousel does not step");
        return;
    }
    // `first` and `last` only matter for the carry, so a wheel with no next digit needs neither.
    if (nextDigit) {
        const Ref<Toggle>& edge = forward ? last : first;
        if (!want(edge, "Move", forward ? "last" : "first", "the carousel does not step"))
            return;
        stepping_ = true;
        // Read before this wheel's own step, while the old digit is still on. With wheels at 1 and
        // 9, and 9 as `last`, a forward move takes the first to 2, then the second to 0.
        if (edge->isOn())
            nextDigit->Move(forward);
        stepping_ = false;
    }
    // The carry may have ended with this object's rotator destroyed; the reference says so.
    if (CarouselRotator* r = rotator.get())
        r->step(forward);
}

// ---------------------------------------------------------------------------------------------
// SlotsControl

void SlotsControl::describe(TypeBuilder<SlotsControl>& t) {
    t.field("SlotA", &SlotsControl::SlotA)
        .field("SlotB", &SlotsControl::SlotB)
        .field("SlotC", &SlotsControl::SlotC)
        .field("Speed", &SlotsControl::Speed)
        .field("SpeedVariance", &SlotsControl::SpeedVariance)
        .operation("Spin", &SlotsControl::Spin)
        .operation("getRandomSpeed", &SlotsControl::getRandomSpeed);
}

void SlotsControl::Spin() {
    // Every unset reel is named, one line each, before the spin is refused.
    bool complete = true;
    for (const auto& [reel, field] :
         {std::pair{&SlotA, "SlotA"}, std::pair{&SlotB, "SlotB"}, std::pair{&SlotC, "SlotC"}})
        if (!want(*reel, "Spin", field, "the reels do not spin"))
            complete = false;
    if (!complete)
        return;
    // Dereferencing the reels relies on the check above having found all three.
    if (SlotA->moving() || SlotB->moving() || SlotC->moving())
        return;
    startRoutine(spinSequence());
}

bool SlotsControl::push(const Ref<CarouselToggler>& reel, const char* field) {
    // Looked up at each push because a reel can go away during the waits; false ends the routine,
    // so later reels get no push.
    CarouselToggler* r = reel.get();
    if (!r) {
        logError("Spin",
                 std::string(field) + " on " + sceneObject().name() + " is gone; the spin stops");
        return false;
    }
    r->addImpulse(Vec2(0.0f, getRandomSpeed()));
    return true;
}

Routine SlotsControl::spinSequence() {
    if (!push(SlotA, "SlotA"))
        co_return;
    co_await WaitForSeconds(0.5f);
    if (!push(SlotB, "SlotB"))
        co_return;
    co_await WaitForSeconds(0.5f);
    push(SlotC, "SlotC");
}

float SlotsControl::getRandomSpeed() {
    // The variance is a fraction of the speed, not an amount: 1000 with 0.2 gives d = 200 and a
    // draw from 800 to 1200.
    const float d = Speed * SpeedVariance;
    const float v = engine().random().range(Speed - d, Speed + d);
    engine().log().info("Random speed is: " + formatFloat(v));
    return v;
}

// ---------------------------------------------------------------------------------------------
// events

void events::describe(TypeBuilder<events>& t) {
    t.field("carousel", &events::carousel);
}

void events::start() {
    CarouselToggler* c = want(carousel, "start", "carousel", "no snap is logged");
    if (!c)
        return;
    c->subscribe(SnapEvent::Started, *this, &events::LogStart, "LogStart");
    c->subscribe(SnapEvent::Moved, *this, &events::LogMove, "LogMove");
    c->subscribe(SnapEvent::Ended, *this, &events::LogEnd, "LogEnd");
}

void events::LogStart(Toggle&) {
    engine().log().info("started snapping");
}

void events::LogMove(Toggle&) {
    engine().log().info("moving");
}

void events::LogEnd(Toggle&) {
    engine().log().info("finished snapping");
}

} // namespace aula
