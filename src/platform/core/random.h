// The random service. The generator is the standard Mersenne Twister, fully specified by the C++
// standard, and the ranges are mapped here rather than by the standard distributions (whose
// results differ between library implementations), so a seed gives the same numbers everywhere.
#pragma once

#include <cstdint>
#include <random>

namespace aula {

class Random {
public:
    explicit Random(std::uint32_t seed = 5489u) : gen_(seed) {}
    void seed(std::uint32_t seed) { gen_.seed(seed); }

    // Uniform in [min, max], both ends included; min > max is read as the range swapped.
    float range(float min, float max);
    // Uniform in [min, max); returns min when the range is empty.
    std::int32_t range(std::int32_t min, std::int32_t max);

private:
    std::mt19937 gen_;
};

} // namespace aula
