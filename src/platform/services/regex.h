// Regular expressions over PCRE2, with the character-class semantics the app's patterns are written
// for.
//
// Texts and patterns are UTF-8 and are matched code point by code point, case-sensitively, with the
// line feed as the only newline. PCRE2's own classes differ from what the app's patterns expect,
// so these are rewritten before compiling:
//
// - `\w` is exactly the Unicode letters, non-spacing marks, decimal digits and connector
//   punctuation of the Basic Multilingual Plane (`[\p{L}\p{Mn}\p{Nd}\p{Pc}]`, below U+10000): a
//   letter such as U+1D400 is not a word character, nor is U+2160 or the superscript two. `\W` is
//   everything else. Inside a character class, `\w` and `\W` join the class's other members.
// - `\d` is the decimal digits of the Basic Multilingual Plane, `\D` everything else.
// - `\b` and `\B` are boundaries between `\w` and the rest, by the rule above.
//
// Everything else is PCRE2's syntax with the UTF and UCP options. `$` matches at the end of the
// text and also just before one line feed that ends it; `^` only at the start; `.` anything but a
// line feed. `[0-9]` and `[a-zA-Z]` are the ASCII characters they name, because matching is
// case-sensitive. `\Q...\E` quotes, `(?#...)` comments and classes are read as PCRE2 reads them;
// patterns that switch on extended mode (`(?x)`) are not rewritten inside their `#` comments.
#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace aula {

enum class MatchOutcome {
    Match,
    NoMatch,
    // The text is not valid UTF-8 (an invalid byte, a truncated or overlong sequence, a surrogate):
    // it matches nothing.
    InvalidText,
    // The match gave up at PCRE2's backtracking limits: treated as no match.
    TooComplex,
};

class Regex {
public:
    // Compiles `pattern` once. A pattern PCRE2 refuses gives a problem naming the pattern, the
    // offset (in bytes, in the pattern as written) and PCRE2's reason.
    static Result<Regex> compile(std::string_view pattern);

    Regex(Regex&&) noexcept = default;
    Regex& operator=(Regex&&) noexcept = default;
    ~Regex();

    // Whether some part of `text` matches, as a search: the pattern's own anchors decide whether
    // the whole text must match. Invalid UTF-8 is checked on every call and never matches.
    MatchOutcome search(std::string_view text) const;
    bool isMatch(std::string_view text) const { return search(text) == MatchOutcome::Match; }

    const std::string& pattern() const { return pattern_; }
    // The pattern as handed to PCRE2, after the rewriting above.
    const std::string& compiled() const { return compiled_; }

private:
    struct Code;
    Regex() = default;

    std::string pattern_;
    std::string compiled_;
    std::unique_ptr<Code> code_;
};

// The rewriting `Regex::compile` does, on its own: `pattern` in the app's semantics, turned into a
// PCRE2 pattern with the same meaning. Syntax errors are left for PCRE2 to find.
std::string translatePattern(std::string_view pattern);

} // namespace aula
