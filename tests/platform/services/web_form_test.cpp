// Form encoding: every byte's fate, the reserved bytes in their stated order, and whole bodies.
#include "platform/services/web_form.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace aula::test {
namespace {

// Checks the encoder from three sides: chosen texts, a table of reserved bytes, and a sweep of all
// 256 byte values against a rule written out separately. Encoding goes by bytes and not by
// characters, so ñ gives two escapes and U+1D400 four. The form test then shows that names and
// values both pass through the same encoding before = and & join them.
TEST(FormEncodeTest, EncodesTextsByteByByte) {
    struct Case {
        // A std::string, so that a case can hold a zero byte given with an explicit length.
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"abcXYZ019", "abcXYZ019"},
        {"-._~*()", "-._~*()"},
        {" ", "%20"},
        {"+", "%2b"},
        {"a b+c", "a%20b%2bc"},
        {"\xc3\xb1", "%c3%b1"},               // ñ
        {"\xc3\xa9", "%c3%a9"},               // é
        {"\xe2\x82\xac", "%e2%82%ac"},        // €
        {"\xf0\x9d\x90\x80", "%f0%9d%90%80"}, // U+1D400
        {"usuario@dominio.cl", "usuario%40dominio.cl"},
        {std::string("\0", 1), "%00"},
        {"\t\n\r", "%09%0a%0d"},
        {"\x1f\x7f", "%1f%7f"},
        {"\xff", "%ff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formEncode(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST(FormEncodeTest, EncodesEachReservedByteInLowerCaseHex) {
    // The 25 reserved bytes, in the order they are listed, with their encodings worked out by hand.
    const std::pair<char, const char*> reserved[] = {
        {'@', "%40"}, {'&', "%26"},  {';', "%3b"}, {':', "%3a"}, {'<', "%3c"},
        {'>', "%3e"}, {'=', "%3d"},  {'?', "%3f"}, {'"', "%22"}, {'\'', "%27"},
        {'/', "%2f"}, {'\\', "%5c"}, {'!', "%21"}, {'#', "%23"}, {'%', "%25"},
        {'+', "%2b"}, {'$', "%24"},  {',', "%2c"}, {'{', "%7b"}, {'}', "%7d"},
        {'|', "%7c"}, {'^', "%5e"},  {'[', "%5b"}, {']', "%5d"}, {'`', "%60"},
    };
    static_assert(std::size(reserved) == 25);
    for (const auto& [byte, encoded] : reserved)
        EXPECT_EQ(formEncode(std::string(1, byte)), encoded) << byte;
}

TEST(FormEncodeTest, KeepsOnlyLettersDigitsAndFiveMarksAsTheyAre) {
    // Independently of the encoder: ASCII letters, digits and - . _ ~ * ( ) stay; every other byte
    // becomes %xx.
    const std::string kept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~*()";
    for (int b = 0; b < 256; ++b) {
        const std::string in(1, static_cast<char>(b));
        // Room for the percent sign, two digits and the closing zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02x", b);
        // The zero byte counts as not kept: find looks at the text's own characters, not at its
        // terminator.
        const std::string expected =
            kept.find(static_cast<char>(b)) != std::string::npos ? in : hex;
        EXPECT_EQ(formEncode(in), expected) << "byte " << b;
    }
}

TEST(WebFormTest, JoinsFieldsInOrderWithNothingBeforeOrAfter) {
    WebForm form;
    EXPECT_EQ(form.body(), "");
    form.addField("correo", "\xc3\xb1u@x.cl");
    form.addField("id_aplicacion", 8);
    EXPECT_EQ(form.body(), "correo=%c3%b1u%40x.cl&id_aplicacion=8");

    WebForm names;
    names.addField("a b", "c&d=e");
    // An empty name with an empty value still takes its place in the body, as a lone = between two
    // ampersands.
    names.addField("", "");
    // The smallest int, written as a subtraction because 2147483648 does not fit an int literal.
    names.addField("n", -2147483647 - 1);
    EXPECT_EQ(names.body(), "a%20b=c%26d%3de&=&n=-2147483648");
}

} // namespace
} // namespace aula::test
