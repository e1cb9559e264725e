#include "platform/ui/font_scale.h"

#include <cassert>
#include <cstdint>

namespace aula {

std::int32_t resolutionScaledFontSize(std::int32_t screenHeight, std::int32_t referenceHeight,
                                      std::int32_t designSize) {
    assert(referenceHeight > 0 &&
           "resolutionScaledFontSize: the reference height is a fixed positive constant");
    if (referenceHeight <= 0)
        return 0;
    const std::int32_t steps = screenHeight / referenceHeight;
    // Taken in 64 bits and narrowed, which C++20 defines as the 32-bit wrap, so that no product
    // is undefined behaviour.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(steps) * designSize);
}

} // namespace aula
