// Text from files and the network shown in problems and log lines.
#pragma once

#include <string>
#include <string_view>

namespace aula {

// `text` with every control character written as an escape, so that a file's contents cannot start
// a line of their own in a problem list or the log, nor send a terminal its escape sequences:
// "\n", "\r" and "\t" for those three, "\x1b" for the other C0 controls and DEL, "\u009b" for the
// C1 controls, and "\xff" for each byte that is not part of valid UTF-8. Everything else, letters
// with accents included, stays as it is. A backslash stays too, so that escaping twice changes
// nothing and text already escaped goes through the log unchanged.
std::string escapeControls(std::string_view text);

} // namespace aula
