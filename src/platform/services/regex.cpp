#include "platform/services/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <cassert>
#include <pcre2.h>
#include <vector>

namespace aula {

// ---------------------------------------------------------------------------------------------
// Rewriting the classes

namespace {

// The classes that differ from PCRE2's, each as an expression matching one code point, safe to
// use inside an alternation or a lookaround. The Basic Multilingual Plane limit comes from the
// semantics the app's patterns were written for, where a character above U+FFFF is two units
// neither of which is a letter or a digit.
constexpr std::string_view kWord = "(?:(?![\\x{10000}-\\x{10FFFF}])[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}])";
constexpr std::string_view kNotWord = "(?:[\\x{10000}-\\x{10FFFF}]|[^\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}])";
constexpr std::string_view kDigit = "(?:(?![\\x{10000}-\\x{10FFFF}])\\p{Nd})";
constexpr std::string_view kNotDigit = "[\\x{10000}-\\x{10FFFF}\\P{Nd}]";

// The expression for a class escape letter we rewrite, or empty for one PCRE2 keeps.
std::string_view setFor(char letter) {
    switch (letter) {
    case 'w':
        return kWord;
    case 'W':
        return kNotWord;
    case 'd':
        return kDigit;
    case 'D':
        return kNotDigit;
    default:
        return {};
    }
}

std::string boundary(bool atBoundary) {
    const std::string w(kWord);
    if (atBoundary)
        return "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
    return "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
}

class Translator {
public:
    explicit Translator(std::string_view pattern) : p_(pattern) {}

    std::string run() {
        while (i_ < p_.size()) {
            const char c = p_[i_];
            if (c == '\\')
                escapeOutside();
            else if (c == '[')
                characterClass();
            else if (p_.substr(i_, 3) == "(?#")
                copyThrough(")");
            else
                out_ += p_[i_++];
        }
        return out_;
    }

private:
    // Copies from here up to and including `end`, or to the end of the pattern.
    void copyThrough(std::string_view end, std::string* into = nullptr) {
        std::string& to = into ? *into : out_;
        const std::size_t at = p_.find(end, i_);
        const std::size_t stop = at == std::string_view::npos ? p_.size() : at + end.size();
        to.append(p_.substr(i_, stop - i_));
        i_ = stop;
    }

    // An escape that is not one of ours, copied whole so that what follows it is not misread: a
    // braced argument (\p{..}, \x{..}, \N{..}, \o{..}, \g{..}, \k{..}), \cX, or \Q...\E.
    void copyEscape(std::string& to) {
        if (i_ + 1 >= p_.size()) {
            to += p_[i_++];
            return;
        }
        const char letter = p_[i_ + 1];
        if (letter == 'Q') {
            i_ += 2;
            to += "\\Q";
            copyThrough("\\E", &to);
            return;
        }
        if (letter == 'c' && i_ + 2 < p_.size()) {
            to.append(p_.substr(i_, 3));
            i_ += 3;
            return;
        }
        to.append(p_.substr(i_, 2));
        i_ += 2;
        if (i_ < p_.size() && p_[i_] == '{' &&
            std::string_view("pPxNogk").find(letter) != std::string_view::npos)
            copyThrough("}", &to);
    }

    void escapeOutside() {
        if (i_ + 1 < p_.size()) {
            const char letter = p_[i_ + 1];
            if (const std::string_view set = setFor(letter); !set.empty()) {
                out_ += set;
                i_ += 2;
                return;
            }
            if (letter == 'b' || letter == 'B') {
                out_ += boundary(letter == 'b');
                i_ += 2;
                return;
            }
        }
        copyEscape(out_);
    }

    // A class is copied as written unless it holds one of our escapes; then it becomes an
    // alternation of its members (or, negated, a code point that none of them matches).
    void characterClass() {
        const std::size_t start = i_++;
        bool negated = false;
        if (i_ < p_.size() && p_[i_] == '^') {
            negated = true;
            ++i_;
        }
        std::vector<std::string_view> sets;
        std::string rest;
        // A ']' first in the class is one of its members.
        if (i_ < p_.size() && p_[i_] == ']')
            rest += p_[i_++];
        bool closed = false;
        while (i_ < p_.size()) {
            const char c = p_[i_];
            if (c == ']') {
                ++i_;
                closed = true;
                break;
            }
            if (c == '\\') {
                if (i_ + 1 < p_.size()) {
                    if (const std::string_view set = setFor(p_[i_ + 1]); !set.empty()) {
                        sets.push_back(set);
                        i_ += 2;
                        continue;
                    }
                }
                copyEscape(rest);
            } else if (p_.substr(i_, 2) == "[:") {
                copyThrough(":]", &rest);
            } else {
                rest += p_[i_++];
            }
        }
        if (!closed || sets.empty()) {
            // Nothing of ours inside (or no end, which PCRE2 reports): as written.
            out_.append(p_.substr(start, i_ - start));
            return;
        }
        std::vector<std::string> members(sets.begin(), sets.end());
        if (!rest.empty())
            members.push_back("[" + std::string(rest.front() == '^' ? "\\" : "") + rest + "]");
        if (!negated) {
            out_ += "(?:";
            for (std::size_t m = 0; m < members.size(); ++m)
                out_ += (m ? "|" : "") + members[m];
            out_ += ")";
        } else {
            out_ += "(?:";
            for (const std::string& m : members)
                out_ += "(?!" + m + ")";
            out_ += "(?s:.))";
        }
    }

    std::string_view p_;
    std::size_t i_ = 0;
    std::string out_;
};

std::string errorText(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return "PCRE2 error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer));
}

// The options every pattern is compiled with: code points, Unicode properties, and the line feed
// as the one newline, whatever PCRE2 was built to default to.
struct Compiled {
    pcre2_code* code = nullptr;
    int error = 0;
    PCRE2_SIZE offset = 0;
};

Compiled compileWithOptions(std::string_view pattern) {
    Compiled out;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (!context) {
        out.error = PCRE2_ERROR_NOMEMORY;
        return out;
    }
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    out.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             PCRE2_UTF | PCRE2_UCP, &error, &offset, context);
    out.error = error;
    out.offset = offset;
    pcre2_compile_context_free(context);
    return out;
}

} // namespace

std::string translatePattern(std::string_view pattern) {
    return Translator(pattern).run();
}

// ---------------------------------------------------------------------------------------------
// Compiling and matching

struct Regex::Code {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    ~Code() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

Regex::~Regex() = default;

Result<Regex> Regex::compile(std::string_view pattern) {
    const std::string where = "pattern \"" + std::string(pattern) + "\"";
    // The pattern as written is checked first, so that an error points into what its author wrote
    // rather than into the rewritten text.
    Compiled original = compileWithOptions(pattern);
    if (!original.code)
        return Result<Regex>::failure(where + " at offset " + std::to_string(original.offset),
                                      errorText(original.error));
    pcre2_code_free(original.code);

    Regex regex;
    regex.pattern_ = std::string(pattern);
    regex.compiled_ = translatePattern(pattern);
    Compiled rewritten = compileWithOptions(regex.compiled_);
    if (!rewritten.code)
        return Result<Regex>::failure(
            where, "the rewritten pattern \"" + regex.compiled_ + "\" does not compile at offset " +
                       std::to_string(rewritten.offset) + ": " + errorText(rewritten.error));
    regex.code_ = std::make_unique<Code>();
    regex.code_->code = rewritten.code;
    regex.code_->context = pcre2_match_context_create(nullptr);
    if (!regex.code_->context)
        return Result<Regex>::failure(where, "no memory for a match context");
    // Bounds on backtracking, so that a hostile text costs a bounded time and reads as no match.
    pcre2_set_match_limit(regex.code_->context, 1'000'000);
    pcre2_set_depth_limit(regex.code_->context, 10'000);
    return regex;
}

MatchOutcome Regex::search(std::string_view text) const {
    assert(code_ && "Regex::search: a moved-from Regex matches nothing");
    if (!code_)
        return MatchOutcome::NoMatch;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
    if (!data)
        return MatchOutcome::TooComplex;
    // No PCRE2_NO_UTF_CHECK: the text comes from outside, and PCRE2 checks it before matching.
    // An empty view may have no data at all; PCRE2 wants a pointer even for no bytes.
    const char* subject = text.data() ? text.data() : "";
    const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0,
                               0, data, code_->context);
    pcre2_match_data_free(data);
    if (rc >= 0)
        return MatchOutcome::Match;
    if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL)
        return MatchOutcome::NoMatch;
    if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21)
        return MatchOutcome::InvalidText;
    return MatchOutcome::TooComplex;
}

} // namespace aula
