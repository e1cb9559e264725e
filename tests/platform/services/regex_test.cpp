// Regular expressions: the class semantics the app's patterns are written for (which differ from
// PCRE2's own), the anchors and newline rule, texts that are not UTF-8, and patterns that do not
// compile or would backtrack without end.
#include "platform/services/regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::HasSubstr;

// One row of the tables below. The reason doubles as the printed form of the parameter and as the
// failure message, so it should tell a row apart from its neighbours.
struct MatchCase {
    const char* pattern;
    const char* text;
    bool matches;
    const char* why;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MatchCase. It prints the reason in place of pointers and raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.why;
}

class RegexMatchTest : public ::testing::TestWithParam<MatchCase> {};

// One body serves the three tables below. A failure shows the pattern as written and as compiled,
// because the classes are rewritten on the way.
TEST_P(RegexMatchTest, MatchesAsTheAppsPatternsExpect) {
    const MatchCase& c = GetParam();
    Result<Regex> regex = Regex::compile(c.pattern);
    // An assertion, since the next lines dereference the result.
    ASSERT_TRUE(regex.ok()) << regex.message();
    EXPECT_EQ(regex->isMatch(c.text), c.matches)
        << c.why << ": /" << c.pattern << "/ compiled as /" << regex->compiled() << "/";
}

// Expectations follow the semantics: \w is Unicode letters (any L), non-spacing marks (Mn),
// decimal digits (Nd) and connector punctuation (Pc), in the Basic Multilingual Plane only.
INSTANTIATE_TEST_SUITE_P(
    WordClass, RegexMatchTest,
    ::testing::Values(
        MatchCase{R"(^\w$)", "a", true, "an ASCII letter"},
        MatchCase{R"(^\w$)", "_", true, "the underscore is connector punctuation"},
        MatchCase{R"(^\w$)", "\u00f1", true, "ñ is a letter"},
        MatchCase{R"(^\w$)", "\u00aa", true, "ª is a letter (Lo)"},
        MatchCase{R"(^\w$)", "\u0663", true, "an Arabic-Indic digit is a decimal digit"},
        MatchCase{R"(^\w$)", "\u0301", true, "a combining accent is a non-spacing mark"},
        MatchCase{R"(^\w$)", "\u203f", true, "the undertie is connector punctuation"},
        MatchCase{R"(^\w$)", "\u0903", false, "a spacing mark (Mc) is not a word character"},
        MatchCase{R"(^\w$)", "\u2160", false, "a Roman numeral (Nl) is not a decimal digit"},
        MatchCase{R"(^\w$)", "\u00b2", false, "the superscript two (No) is not a decimal digit"},
        MatchCase{R"(^\w$)", "\U0001d400", false, "a letter outside the BMP is no word character"},
        MatchCase{R"(^\w$)", "-", false, "a hyphen"},
        MatchCase{R"(^\W$)", "\U0001d400", true, "outside the BMP is \\W"},
        MatchCase{R"(^\W$)", "\u0301", false, "a non-spacing mark is not \\W"},
        MatchCase{R"(^\W$)", "\u2160", true, "a Roman numeral is \\W"},
        MatchCase{R"(^[\w-]+$)", "a-\u0301_\u203f", true, "\\w merges into a class"},
        MatchCase{R"(^[\w-]+$)", "a\u2160", false, "the merged class keeps \\w's limits"},
        MatchCase{R"(^[\w-]+$)", "a\U0001d400", false, "the merged class keeps the BMP limit"},
        MatchCase{R"(^[^\w]$)", "\U0001d400", true, "a negated class takes what \\w leaves"},
        MatchCase{R"(^[^\w]$)", "a", false, "a negated class refuses word characters"},
        MatchCase{R"(^[^\w-]$)", "-", false, "a negated class refuses its other members"},
        MatchCase{R"(^[^\w-]$)", "!", true, "a negated class takes the rest"},
        MatchCase{R"(^[]\w]+$)", "]a", true, "a leading ] is a member beside \\w"},
        MatchCase{R"(^[\w^]+$)", "a^", true, "a caret that is not first is a member"}));

// U+212A and U+017F are the letters that Unicode case folding ties to k and s, so they would slip
// into [a-zA-Z] if matching ignored case. The quoted row expects the two characters backslash and
// w, which shows that the rewriting leaves \Q...\E alone; the comment row likewise has a \w that
// must not be expanded.
INSTANTIATE_TEST_SUITE_P(
    DigitsBoundariesAndAscii, RegexMatchTest,
    ::testing::Values(
        MatchCase{R"(^\d$)", "7", true, "an ASCII digit"},
        MatchCase{R"(^\d$)", "\u0663", true, "\\d is any decimal digit of the BMP"},
        MatchCase{R"(^\d$)", "\U0001d7ce", false, "a digit outside the BMP is not \\d"},
        MatchCase{R"(^\d$)", "\u00b2", false, "the superscript two is not \\d"},
        MatchCase{R"(^\D$)", "\U0001d7ce", true, "\\D takes what \\d leaves"},
        MatchCase{R"(^[0-9]$)", "\u0663", false, "[0-9] is ASCII only"},
        MatchCase{R"(^[a-zA-Z]$)", "\u212a", false, "the Kelvin sign is not in [a-zA-Z]"},
        MatchCase{R"(^[a-zA-Z]$)", "\u017f", false, "the long s is not in [a-zA-Z]"},
        MatchCase{R"(^[a-z]$)", "K", false, "matching is case-sensitive"},
        MatchCase{R"(\bde\b)", "a de b", true, "word boundaries around a word"},
        MatchCase{R"(\bde\b)", "ade", false, "no boundary inside a word"},
        MatchCase{R"(\bde)", "\u0301de", false, "a mark before is a word character"},
        MatchCase{R"(\bde)", "\u2160de", true, "a Roman numeral before is not"},
        MatchCase{R"(a\Bb)", "ab", true, "\\B inside a word"},
        MatchCase{R"(\Q\w\E)", "\\w", true, "quoted text is not rewritten"},
        MatchCase{R"(^\p{Lu}\x{41}$)", "BA", true, "other escapes pass through"},
        MatchCase{R"(^(?#\w)a$)", "a", true, "comments are not rewritten"},
        MatchCase{R"(^[[:alpha:]\w]$)", "\u0301", true, "a POSIX class beside \\w"}));

// The rows hold ^ and $ to a single text, not to its lines: $ also matches before one last line
// feed, and only a line feed counts as a newline. The final row shows that a pattern without
// anchors may match anywhere.
INSTANTIATE_TEST_SUITE_P(
    AnchorsAndNewlines, RegexMatchTest,
    ::testing::Values(MatchCase{"^a$", "a", true, "the whole text"},
                      MatchCase{"^a$", "a\n", true, "$ before one final line feed"},
                      MatchCase{"^a$", "a\r\n", false, "a carriage return is a character"},
                      MatchCase{"^a$", "a\n\n", false, "only one final line feed"},
                      MatchCase{"^a$", "\na", false, "^ is the start of the text only"},
                      MatchCase{"^a.b$", "a\nb", false, ". does not take a line feed"},
                      MatchCase{"^a.b$", "a\rb", true, ". takes a carriage return"},
                      MatchCase{"b", "abc", true, "a search finds a part"}));

TEST(RegexTest, TextThatIsNotUtf8NeverMatches) {
    // The pattern takes any valid text on one line, so a refusal below can come only from the
    // encoding.
    Result<Regex> regex = Regex::compile("^.*$");
    ASSERT_TRUE(regex.ok());
    EXPECT_EQ(regex->search("caf\xc3\xa9"), MatchOutcome::Match);
    // In order: a byte that UTF-8 does not use, a two-byte sequence cut short, an overlong form of
    // "/", the surrogate U+D800, a value above U+10FFFF, a continuation byte on its own and a
    // three-byte sequence cut short.
    for (const char* bad :
         {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "a\xe2\x82"}) {
        EXPECT_EQ(regex->search(bad), MatchOutcome::InvalidText) << ::testing::PrintToString(bad);
        // isMatch folds the outcome into false; only search tells invalid text from a plain
        // mismatch.
        EXPECT_FALSE(regex->isMatch(bad));
    }
}

TEST(RegexTest, AnEmptyTextIsMatchedLikeAnyOther) {
    Result<Regex> empty = Regex::compile("^$");
    Result<Regex> letter = Regex::compile("^a$");
    ASSERT_TRUE(empty.ok() && letter.ok());
    // A default string_view has a null data pointer as well as length 0, while the "" below has a
    // valid pointer. Both must count as empty text.
    EXPECT_TRUE(empty->isMatch(std::string_view()));
    EXPECT_FALSE(letter->isMatch(""));
}

TEST(RegexTest, RunawayBacktrackingEndsAsNoMatch) {
    Result<Regex> regex = Regex::compile("^(a+)+$");
    ASSERT_TRUE(regex.ok());
    // Forty letters can be shared out among the repeated groups in 2^39 ways, and the b at the end
    // makes every one of them fail. The search has to give up at a limit and say so, not run
    // through them all.
    EXPECT_EQ(regex->search(std::string(40, 'a') + "b"), MatchOutcome::TooComplex);
}

TEST(RegexTest, APatternThatDoesNotCompileNamesItselfTheOffsetAndTheReason) {
    struct Case {
        const char* pattern;
        const char* where;
        const char* what;
    };
    // Offsets count from 0 in the pattern as written. The first two point just past the end, where
    // the closing character was expected, and in a{2,1} offset 5 is the closing brace. The \w row
    // would show a larger offset if it were counted in the rewritten class.
    const Case cases[] = {
        {"a(b", "pattern \"a(b\" at offset 3", "missing closing parenthesis"},
        {R"([\w)", "pattern \"[\\w\" at offset 3", "missing terminating ]"},
        {"a{2,1}", "pattern \"a{2,1}\" at offset 5", "out of order"},
        // A byte that is not UTF-8 is shown as an escape in the problem.
        {"\xff", "pattern \"\\xff\" at offset 0", "UTF-8 error"},
    };
    for (const Case& c : cases) {
        Result<Regex> regex = Regex::compile(c.pattern);
        ASSERT_FALSE(regex.ok()) << c.pattern;
        // An assertion, because the checks below index the first problem.
        ASSERT_EQ(regex.problems().size(), 1u);
        EXPECT_EQ(regex.problems()[0].where, c.where);
        // Only a part of the reason is compared, while the place above must match exactly, quotes
        // and escapes included.
        EXPECT_THAT(regex.problems()[0].what, HasSubstr(c.what));
    }
}

} // namespace
} // namespace aula::test
