/*
 * Writes floats, alone or as space-separated lists, in the shortest form that `std::to_chars` can
 * read back exactly.
 */
#include "platform/core/format.h"

#include <charconv>

namespace aula {

std::string formatFloat(float value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // `to_chars` adds no terminating zero, so the string is built from the range it filled.
    return ec == std::errc{} ? std::string(buf, end) : std::string("?");
}

namespace {
// The comma fold runs left to right, so the order of the arguments is the order in the text: 0, 0,
// 10.5 and 20 give "0 0 10.5 20".
template <class... F> std::string joined(F... values) {
    std::string out;
    // Appended piece by piece: "literal" + std::string&& trips a false -Wrestrict in g++ 12 at -O3.
    auto add = [&out](float v) {
        if (!out.empty())
            out += ' ';
        out += formatFloat(v);
    };
    (add(values), ...);
    return out;
}
} // namespace

std::string formatVec(Vec2 v) {
    return joined(v.x, v.y);
}
std::string formatVec(Vec3 v) {
    return joined(v.x, v.y, v.z);
}
std::string formatVec(Vec4 v) {
    return joined(v.x, v.y, v.z, v.w);
}
std::string formatColor(const Color& c) {
    return joined(c.r, c.g, c.b, c.a);
}
std::string formatRect(const Rect& r) {
    return joined(r.x, r.y, r.width, r.height);
}

} // namespace aula
