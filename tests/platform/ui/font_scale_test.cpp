// The resolution-scaled font size: whole steps of the reference height, division first.
#include "platform/ui/font_scale.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace aula {
namespace {

struct SizeCase {
    std::int32_t height;
    std::int32_t reference;
    std::int32_t design;
    std::int32_t size;
};

TEST(ResolutionScaledFontSize, GrowsInWholeStepsOfTheDesignSize) {
    const SizeCase cases[] = {
        {0, 480, 30, 0},
        {479, 480, 30, 0},
        {480, 480, 30, 30},
        {959, 480, 30, 30},
        {960, 480, 30, 60},
        {1080, 480, 30, 60},
        {1440, 480, 30, 90},
        {2160, 480, 30, 120},
        {479, 480, 24, 0},
        {480, 480, 24, 24},
        {1080, 480, 24, 48},
        {1440, 480, 24, 72},
        {2160, 480, 24, 96},
        // Division truncates toward zero, and it comes before the product: 1079 / 480 x 30 is 60,
        // where the product first would give 67.
        {1079, 480, 30, 60},
        {-479, 480, 30, 0},
        {-480, 480, 30, -30},
        // The product is a 32-bit one: it wraps instead of being undefined.
        {std::numeric_limits<std::int32_t>::max(), 1, 2, -2},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(resolutionScaledFontSize(c.height, c.reference, c.design), c.size)
            << c.height << " / " << c.reference << " x " << c.design;
}

} // namespace
} // namespace aula
