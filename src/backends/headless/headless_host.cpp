#include "backends/headless/headless_host.h"

#include "platform/core/engine.h"

namespace aula {

HeadlessHost::HeadlessHost(Engine& engine) : engine_(engine) {}

void HeadlessHost::frames(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i)
        engine_.tick(frameTime_);
}

void HeadlessHost::seconds(double seconds, const std::function<bool()>& stop) {
    // The target is computed once, so that many short frames add up to exactly what was asked.
    const double target = engine_.time().realTime + seconds;
    while (engine_.time().realTime < target - 1e-12 && !(stop && stop())) {
        const double left = target - engine_.time().realTime;
        engine_.tick(left < frameTime_ * 1.000001 ? left : frameTime_);
    }
}

} // namespace aula
