// Addresses against the e-mail pattern. Each expectation is worked out from the pattern's
// semantics by hand (\w: Unicode letters, non-spacing marks, decimal digits and connector
// punctuation of the Basic Multilingual Plane; [a-zA-Z] and [0-9] ASCII; $ also before one final
// line feed), not taken from running the code.
#include "registration/enviar_correo.h"

#include <gtest/gtest.h>

namespace aula::test {
namespace {

// The address is UTF-8 in a C string, so a case cannot contain a zero byte. The reason doubles as
// the failure message.
struct AddressCase {
    const char* address;
    bool valid;
    const char* why;
};

// Prints the reason and not the address, which may contain line feeds or bytes that are not valid
// UTF-8.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.why;
}

// validateEmail is static and needs no scene, so these cases run without the engine fixture.
class ValidateEmailTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ValidateEmailTest, AgreesWithThePattern) {
    // PrintToString escapes what cannot be shown, so a failure on a line feed or a stray byte can
    // still be read.
    EXPECT_EQ(enviar_correo::validateEmail(std::string_view(GetParam().address)), GetParam().valid)
        << GetParam().why << ": " << ::testing::PrintToString(std::string(GetParam().address));
}

// The local part is either dotted runs, one ASCII letter, or two or more word characters or
// hyphens: "a" passes, "1" fails, "12" passes. A domain label needs a letter and at least one more
// character, so "d.cl" fails and "do.cl" passes. In a dotted quad the three alternatives reach
// 199, 249 and 255, so 256 fits none of them, and the anchors forbid matching 25 and leaving the
// 6.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ValidateEmailTest,
    ::testing::Values(
        AddressCase{"usuario@dominio.cl", true, "a plain address"},
        AddressCase{"nombre.apellido@dominio.cl", true, "a dotted local part"},
        AddressCase{"x-y.z@dominio.cl", true, "hyphens and dots in the local part"},
        AddressCase{"a_b@dominio.cl", true, "an underscore is a word character"},
        AddressCase{"usuario@sub.dominio.info", true, "several labels, a four-letter final one"},
        AddressCase{"", false, "an empty text"}, AddressCase{"   ", false, "spaces only"},
        AddressCase{" usuario@dominio.cl", false, "a leading space"},
        AddressCase{"usuario@dominio.cl ", false, "a trailing space"},
        AddressCase{"usuario @dominio.cl", false, "a space inside"},
        AddressCase{"usuario@d.cl", false, "a one-character domain label"},
        AddressCase{"usuario@do.cl", true, "a two-character domain label"},
        AddressCase{"usuario@1a.cl", false, "a domain label must start with a letter"},
        AddressCase{"usuario@dominio.museum", false, "a six-letter final label"},
        AddressCase{"usuario@dominio.c", false, "a one-letter final label"},
        AddressCase{"usuario@dominio.c1", false, "a final label of letters only"},
        AddressCase{"usuario@dominio", false, "no dot in the domain"},
        AddressCase{"a@dominio.cl", true, "a single ASCII letter as local part"},
        AddressCase{"1@dominio.cl", false, "a single digit as local part"},
        AddressCase{"_@dominio.cl", false, "a single underscore as local part"},
        AddressCase{"\xc3\xb1@dominio.cl", false, "a single ñ is not an ASCII letter"},
        AddressCase{"12@dominio.cl", true, "two digits are two word characters"},
        AddressCase{"usuario@255.255.255.255", true, "a dotted quad with 255"},
        AddressCase{"usuario@0.10.199.249", true, "a dotted quad of small numbers"},
        AddressCase{"usuario@256.1.1.1", false, "a dotted quad with 256"},
        AddressCase{"usuario@1.1.1.256", false, "256 in the last place"},
        AddressCase{"usuario@1.1.1", false, "three numbers only"},
        AddressCase{"usuario@[1.1.1.1]", false, "brackets are not part of the pattern"},
        AddressCase{"a..b@dominio.cl", false, "two dots in a row"},
        AddressCase{".a@dominio.cl", false, "a leading dot"},
        AddressCase{"a.@dominio.cl", false, "a dot before the at sign"},
        AddressCase{"a@b@dominio.cl", false, "two at signs"},
        AddressCase{"usuario+etiqueta@dominio.cl", false, "a plus sign is not a word character"},
        AddressCase{"usuario@DOMINIO.CL", true, "capital letters"}));

// Some literals are split because the next letter is a hex digit and would join the escape: "\xb1"
// before "and", "\xbf" before "b". Where an @ or an o follows, no split is needed. The Kelvin
// sign, U+212A, has k as its lower-case form, so a match that folded case could wrongly accept it
// in [a-zA-Z]. The Arabic-Indic digit is a word character, yet the quad accepts only ASCII digits.
INSTANTIATE_TEST_SUITE_P(
    Unicode, ValidateEmailTest,
    ::testing::Values(
        AddressCase{"\xc3\xb1"
                    "and\xc3\xba@dominio.cl",
                    true, "ñ and ú in the local part"},
        AddressCase{"jose\xcc\x81@dominio.cl", true, "U+0301, a combining accent, is \\w"},
        AddressCase{"a\xe2\x80\xbf"
                    "b@dominio.cl",
                    true, "U+203F, the undertie, is \\w"},
        AddressCase{"a\xe2\x85\xa0@dominio.cl", false, "U+2160, a Roman numeral, is not \\w"},
        AddressCase{"a\xc2\xb2@dominio.cl", false, "the superscript two is not \\w"},
        AddressCase{"a\xf0\x9d\x90\x80@dominio.cl", false, "a letter outside the BMP is not \\w"},
        AddressCase{"usuario@d\xc3\xb1o.cl", true, "a word character inside a domain label"},
        AddressCase{"usuario@\xc3\xb1o.cl", false, "a domain label starts with an ASCII letter"},
        AddressCase{"\xe2\x84\xaa@dominio.cl", false, "the Kelvin sign is not in [a-zA-Z]"},
        AddressCase{"usuario@dominio.\xe2\x84\xaa\xe2\x84\xaa", false,
                    "the Kelvin sign is not in the final label's [a-zA-Z]"},
        AddressCase{"usuario@\xd9\xa1.1.1.1", false, "an Arabic-Indic digit is not in [0-9]"}));

// Just one line feed may follow the address, and it must come directly after it. The last four
// cases are malformed UTF-8: ff never occurs in it, c3 lacks its second byte, c0 af is a two-byte
// form of the slash, and ed a0 80 encodes U+D800. One such sequence makes the whole text invalid,
// even where the rest is a good address.
INSTANTIATE_TEST_SUITE_P(
    LineEndsAndBytes, ValidateEmailTest,
    ::testing::Values(
        AddressCase{"usuario@dominio.cl\n", true, "$ matches before one final line feed"},
        AddressCase{"usuario@dominio.cl\r\n", false, "a carriage return before it does not"},
        AddressCase{"usuario@dominio.cl\n\n", false, "two line feeds"},
        AddressCase{"\nusuario@dominio.cl", false, "a line feed before"},
        AddressCase{"usu\xff"
                    "ario@dominio.cl",
                    false, "an invalid byte"},
        AddressCase{"usuario\xc3@dominio.cl", false, "a truncated sequence"},
        AddressCase{"usuario\xc0\xaf@dominio.cl", false, "an overlong sequence"},
        AddressCase{"usuario\xed\xa0\x80@dominio.cl", false, "an encoded surrogate"}));

// An absent text is a separate input from the empty string tested above. Both must give false, and
// neither may throw.
TEST(ValidateEmailAbsentTest, AnAbsentTextIsNotAnAddress) {
    EXPECT_FALSE(enviar_correo::validateEmail(std::nullopt));
}

// Guards the text itself, since a changed pattern could still agree with every address above.
TEST(ValidateEmailAbsentTest, ThePatternIsTheFormsOwnTextCharacterForCharacter) {
    // Written out with its backslashes doubled, as a reviewer would copy it.
    const std::string expected =
        "^(([\\w-]+\\.)+[\\w-]+|([a-zA-Z]{1}|[\\w-]{2,}))@((([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])"
        "\\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\\.([0-"
        "1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])){1}|([a-zA-Z]+[\\w-]+\\.)+[a-zA-Z]{2,4})$";
    // Adjacent literals are joined, so the class split between the second and third lines reads
    // [0-1] again, and each doubled backslash stands for one. An edit to the pattern must be made
    // in both places.
    EXPECT_EQ(enviar_correo::MatchEmailPattern, expected);
}

} // namespace
} // namespace aula::test
