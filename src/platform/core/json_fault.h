// Where a JSON text cannot be read, for the files read into nlohmann's own tree (materials, GUI
// skins), which keeps no positions. Scene files have a reader of their own (scene_file.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace aula {

struct JsonFault {
    std::size_t line = 1;   // from 1
    std::size_t column = 1; // from 1, in characters
    std::string pointer;    // the value being read, "" for the whole text
    // Set when a number is too large for a 64-bit float: the number as written.
    std::optional<std::string> hugeNumber;
    std::string reason; // the parser's words for anything else, without its prefixes
};

// The first place where `text` stops being JSON, or nothing when all of it is.
std::optional<JsonFault> findJsonFault(std::string_view text);

// The reason of one of nlohmann-json's parse errors without its head: its messages start with
// "[json.exception.parse_error.101] parse error at line 1, column 2: ", and the place is given
// separately.
std::string parseErrorReason(const std::string& message);

} // namespace aula
