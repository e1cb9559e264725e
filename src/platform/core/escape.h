// How text that may hold anything (names and texts from files, what a learner typed, answers from
// the network) is written where a reader expects one line of plain text: transcript lines, log
// lines, problem lists.
#pragma once

#include <string>
#include <string_view>

namespace aula {

// `text` as one line, the transcript's rule: every byte that could break the line, send a terminal
// its escape sequences or be misread is written as an escape, and everything else, letters with
// accents included, stays as it is.
//
//   \n \r \t   line feed, carriage return, tab
//   \x1b       the other C0 controls and DEL (two lower-case hex digits)
//   \u009b     the C1 controls, U+0080 to U+009F
//   \xff       each byte that is not part of valid UTF-8
//   \\         a backslash followed by a letter or by another backslash
//
// Any other backslash (before a quote, a blank, a digit, at the end) stays as it is, since none of
// the escapes starts that way; so `"dijo \"hola\""` keeps its quotes as written. The line always
// reads back to `text` with `unescapeLine`.
std::string escapeLine(std::string_view text);

// The text a line written by `escapeLine` stands for. A backslash that starts none of the escapes
// above stands for itself, so any text can be read, not only what `escapeLine` wrote.
std::string unescapeLine(std::string_view line);

// `text` with control characters and bytes that are not UTF-8 written as the escapes above, but
// every backslash kept: problem lists on a terminal use it, where a message may already hold
// escapes of its own ("found \"AULATGT\x00\"") and escaping twice must change nothing. It cannot
// be read back; transcript lines use `escapeLine`.
std::string escapeControls(std::string_view text);

// `text` in double quotes, each double quote in it written `\"`: how a line names a text whose
// end a reader must find (`ui text Correo "a b"`). Control characters and backslashes are left
// to the line's own rule, `escapeLine`.
std::string quote(std::string_view text);

} // namespace aula
