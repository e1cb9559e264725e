// Components that drive carousels of the carousel package: digit wheels stepped by buttons with a
// carry into the next wheel (`ButtonControl`), three slot-machine reels spun one after another
// (`SlotsControl`), and a log line for every snap of a carousel (`events`).
#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/core/type_registry.h"
#include "platform/packages/carousel.h"
#include "platform/ui/ui.h"

#include <string_view>

namespace aula {

// Steps the carousel on its own object and, like an odometer's wheel, carries into `nextDigit`
// when it wraps: forward from `last`, backward from `first`. The carry is made before this
// carousel's own step, so along a chain the most significant wheel that moves steps first.
class ButtonControl : public Component {
public:
    static constexpr std::string_view kTypeName = "ButtonControl";
    static void describe(TypeBuilder<ButtonControl>& t);

    // Finds the rotator on the component's own object.
    void start() override;
    void Move(bool forward);

    Ref<ButtonControl> nextDigit;
    Ref<Toggle> first;
    Ref<Toggle> last;

private:
    Ref<CarouselRotator> rotator;
    bool stepping_ = false; // inside Move: a chain that comes back here is a cycle
};

// Spins three reels one after another, 0.5 s apart, each with its own random speed; a spin asked
// for while any reel still moves is ignored.
class SlotsControl : public Component {
public:
    static constexpr std::string_view kTypeName = "SlotsControl";
    static void describe(TypeBuilder<SlotsControl>& t);

    void Spin();
    // A uniformly random speed within `SpeedVariance` of `Speed` (both ends included), written to
    // the log.
    float getRandomSpeed();

    Ref<CarouselToggler> SlotA;
    Ref<CarouselToggler> SlotB;
    Ref<CarouselToggler> SlotC;
    float Speed = 0.0f;
    float SpeedVariance = 0.0f;

private:
    Routine spinSequence();
    // Gives `reel` its push; false (with an error line) when the reel has gone.
    bool push(const Ref<CarouselToggler>& reel, const char* field);
};

// Writes a log line whenever `carousel` starts, goes on with, or finishes a snap.
class events : public Component {
public:
    static constexpr std::string_view kTypeName = "events";
    static void describe(TypeBuilder<events>& t);

    // Subscribes the three handlers to the carousel's snap events.
    void start() override;
    void LogStart(Toggle& target);
    void LogMove(Toggle& target);
    void LogEnd(Toggle& target);

    Ref<CarouselToggler> carousel;
};

} // namespace aula
