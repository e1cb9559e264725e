#include "decor/carousel_controls.h"

#include "platform/core/format.h"
#include "platform/engine/engine.h"

#include <string>
#include <vector>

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
    rotator = Ref<CarouselRotator>(gameObject().getComponent<CarouselRotator>());
}

void ButtonControl::Move(bool forward) {
    const std::string where = " on " + gameObject().name();
    if (stepping_) {
        engine().log().error("ButtonControl.Move: the nextDigit chain comes back to " +
                             gameObject().name() + "; the carry stops there");
        return;
    }
    if (!rotator) {
        engine().log().error("ButtonControl.Move: no CarouselRotator" + where +
                             "; the carousel does not step");
        return;
    }
    // `first` and `last` only matter for the carry, so a wheel with no next digit needs neither.
    if (nextDigit) {
        const Ref<Toggle>& edge = forward ? last : first;
        if (!edge) {
            engine().log().error(std::string("ButtonControl.Move: ") +
                                 (forward ? "last" : "first") + where +
                                 " is not set; the carousel does not step");
            return;
        }
        stepping_ = true;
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
    std::vector<std::string> missing;
    if (!SlotA)
        missing.emplace_back("SlotA");
    if (!SlotB)
        missing.emplace_back("SlotB");
    if (!SlotC)
        missing.emplace_back("SlotC");
    if (!missing.empty()) {
        std::string names;
        for (std::size_t i = 0; i < missing.size(); ++i)
            names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
        engine().log().error("SlotsControl.Spin: " + names + " on " + gameObject().name() +
                             (missing.size() == 1 ? " is" : " are") +
                             " not set; the reels do not spin");
        return;
    }
    if (SlotA->moving() || SlotB->moving() || SlotC->moving())
        return;
    startRoutine(spinSequence());
}

bool SlotsControl::push(const Ref<CarouselToggler>& reel, const char* field) {
    CarouselToggler* r = reel.get();
    if (!r) {
        engine().log().error("SlotsControl.Spin: " + std::string(field) + " on " +
                             gameObject().name() + " is gone; the spin stops");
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
    CarouselToggler* c = carousel.get();
    if (!c) {
        engine().log().error("events.start: carousel on " + gameObject().name() +
                             " is not set; no snap is logged");
        return;
    }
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
