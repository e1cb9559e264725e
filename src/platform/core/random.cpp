#include "platform/core/random.h"

#include <utility>

namespace aula {

float Random::range(float min, float max) {
    if (min > max)
        std::swap(min, max);
    // 24 random bits over 2^24 - 1 steps gives every float of [0, 1] on that grid, both ends
    // included.
    const std::uint32_t bits = gen_() >> 8;
    const float t = static_cast<float>(bits) / 16777215.0f;
    const float v = min + (max - min) * t;
    return v > max ? max : v;
}

std::int32_t Random::range(std::int32_t min, std::int32_t max) {
    if (max <= min)
        return min;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Rejection keeps every value equally likely when span does not divide 2^32.
    const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % span);
    std::uint64_t r;
    do {
        r = gen_();
    } while (r >= limit);
    return static_cast<std::int32_t>(static_cast<std::int64_t>(min) +
                                     static_cast<std::int64_t>(r % span));
}

} // namespace aula
