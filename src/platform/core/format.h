// Number formatting shared by the transcript, `--describe-types` and error messages.
#pragma once

#include "platform/core/math.h"

#include <string>

namespace aula {

// The shortest text that reads back to the same 32-bit float: 10.8, not 10.800000190734863.
std::string formatFloat(float value);
std::string formatVec(Vec2 v);
std::string formatVec(Vec3 v);
std::string formatVec(Vec4 v);
std::string formatColor(const Color& c);
std::string formatRect(const Rect& r);

} // namespace aula
