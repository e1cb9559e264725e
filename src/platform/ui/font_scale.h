// The resolution-scaled font size of the immediate-mode GUI: one rule for every component that
// sizes its labels by the screen height.
#pragma once

#include <cstdint>

namespace aula {

// (screenHeight / referenceHeight) x designSize. The division is an integer division truncating
// toward zero and comes first, so the size grows in whole steps of `designSize` (480 to 959 pixels
// give 1 x, 479 gives 0); the product is a 32-bit integer product, wrapping as one would.
// `referenceHeight` must be above 0.
std::int32_t resolutionScaledFontSize(std::int32_t screenHeight, std::int32_t referenceHeight,
                                      std::int32_t designSize);

} // namespace aula
