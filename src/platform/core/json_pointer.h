// JSON pointers (RFC 6901), the way problems name a place inside a JSON file:
// "/objects/0/components/1/fields/x". A key holding "~" or "/" is escaped ("~0", "~1"), so that it
// still names one member.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace aula {

// Appends "/" and `key`, escaped.
void appendPointerKey(std::string& pointer, std::string_view key);
// Appends "/" and the index of an array element.
void appendPointerIndex(std::string& pointer, std::size_t index);
// `pointer` followed by the member `key`: pointerWithKey("", "a/b") is "/a~1b".
std::string pointerWithKey(std::string_view pointer, std::string_view key);

} // namespace aula
