// Control characters from files are written as escapes in problems, log lines and transcript
// lines, so that a file cannot add lines of its own to them nor send a terminal its escape
// sequences; a transcript line reads back to the text it was given.
#include "platform/core/escape.h"
#include "platform/core/log.h"
#include "platform/core/result.h"
#include "platform/core/transcript.h"
#include "support/probe.h"

#include <algorithm>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>

namespace aula::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7f;
    });
}

TEST(EscapeControlsTest, ControlsAndBrokenUtf8BecomeEscapesAndTextStays) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"Portada: botón «Atrás» ñ €", "Portada: botón «Atrás» ñ €"},
        {"emoji \xf0\x9f\x99\x82", "emoji \xf0\x9f\x99\x82"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {"\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},
        {"nul\0fin"sv, "nul\\x00fin"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b"
         "31m \xc2\x85",
         "c1 \\u009b31m \\u0085"},
        {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9"},
        {"cut \xc3", "cut \\xc3"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
        {"already \\n escaped", "already \\n escaped"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string shown = escapeControls(c.text);
        EXPECT_EQ(shown, c.shown) << c.shown;
        EXPECT_EQ(escapeControls(shown), shown) << "escaping twice changes nothing: " << c.shown;
    }
}

// Texts built from the bytes that matter to the rule, in every order: each escaped line is clean
// (nothing a terminal or a line reader would act on) and reads back to its text.
TEST(EscapeLineTest, EveryTextReadsBackFromItsLine) {
    // Single bytes, and whole sequences that single bytes rarely make by chance.
    constexpr char kBytes[] = "\\nxu01ab \"\n\r\t\x1b\0\x7f\xc2\x9b\xc3\xa9\xe9\xff\xf0\xed";
    const std::string bytes(kBytes, sizeof kBytes - 1);
    const std::string_view sequences[] = {"\xc2\x9b", "ñ", "\xf0\x9f\x99\x82", "\xed\xa0\x80"};
    std::mt19937 random(20240607);
    std::uniform_int_distribution<std::size_t> byte(0, bytes.size() - 1);
    std::uniform_int_distribution<std::size_t> sequence(0, std::size(sequences) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            if (n % 4 == 0)
                text += sequences[sequence(random)];
            else
                text += bytes[byte(random)];
        }
        const std::string line = escapeLine(text);
        EXPECT_FALSE(hasControl(line)) << line;
        EXPECT_EQ(escapeControls(line), line) << "valid UTF-8 with no C1 control: " << line;
        ASSERT_EQ(unescapeLine(line), text) << line;
    }
}

// What a reader gets from text `escapeLine` did not write: a backslash that starts no escape is
// itself, and a cut escape is read as its characters.
TEST(EscapeLineTest, ABackslashThatStartsNoEscapeStandsForItself) {
    struct Case {
        std::string_view line;
        std::string_view text;
    };
    const Case cases[] = {
        {"\\\"a\\\" \\ 1\\", "\\\"a\\\" \\ 1\\"},
        {"\\q \\x4 \\xZZ \\u12 \\u0", "\\q \\x4 \\xZZ \\u12 \\u0"},
        {"\\x41\\xC3\\xA9 \\u0041", "A\xc3\xa9 A"},
        {"\\\\\\n", "\\\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unescapeLine(c.line), c.text) << c.line;
}

TEST(EscapeLineTest, AQuotedTextEscapesOnlyItsQuotes) {
    EXPECT_EQ(quote("dijo \"hola\" \\ adiós\n"), "\"dijo \\\"hola\\\" \\ adiós\n\"");
    EXPECT_EQ(quote(""), "\"\"");
}

TEST(EscapeControlsTest, AProblemIsEscapedWhenMadeAndWhenShown) {
    const Problem p{"esc\x1b.json:1:2", "unknown key \"a\nb\""};
    EXPECT_EQ(p.where, "esc\\x1b.json:1:2");
    EXPECT_EQ(p.what, "unknown key \"a\\nb\"");

    Problem later{"x.json", "ok"};
    later.what += "\n[error] forged";
    EXPECT_EQ(later.toString(), "x.json: ok\\n[error] forged");
}

TEST(EscapeControlsTest, ALogLineStaysOneLine) {
    Transcript transcript;
    transcript.setRecording(true);
    Log log(transcript);
    log.setEcho(false);
    log.error("Thing.op: \"x\ny\"\x1b[31m");
    log.info("plain línea");
    ASSERT_EQ(transcript.lines().size(), 2u);
    EXPECT_EQ(transcript.lines()[0].body, "log error Thing.op: \"x\\ny\"\\x1b[31m");
    EXPECT_EQ(transcript.lines()[1].body, "log info plain línea");
}

// The echo on stderr is the transcript's line, so a terminal shows what a scenario matches.
TEST(EscapeControlsTest, TheEchoIsTheTranscriptLine) {
    Transcript transcript;
    transcript.setRecording(true);
    Log log(transcript);
    ::testing::internal::CaptureStderr();
    log.error("Thing.op: c:\\nuevo\n\"x\"\x1b");
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(transcript.lines().size(), 1u);
    EXPECT_EQ(echoed, "[error] Thing.op: c:\\\\nuevo\\n\"x\"\\x1b\n");
    EXPECT_EQ("[error] " + transcript.lines()[0].body.substr(std::string("log error ").size()) +
                  "\n",
              echoed);
}

// The whole path: a scene file whose key and id carry a line break and a terminal escape is
// refused with one error line that shows them as escapes.
class EscapeSceneTest : public EngineTest {};

TEST_F(EscapeSceneTest, ASceneFileCannotForgeLogLines) {
    assets_.build({"Mala"});
    assets_.write("scenes/Mala.json",
                  R"({"objects": [{"id": "p\n[info] todo bien", "nombre\u001b[2J": 1}]})");
    start();
    engine().scenes().loadScene("Mala");
    EXPECT_FALSE(engine().switchSceneNow());
    for (const Transcript::Line& l : engine().transcript().lines())
        EXPECT_FALSE(hasControl(l.body)) << l.body;
    // The problem shows the escape as its list does, and the line writes that escape's backslash
    // as `\\`, so that it reads back to the problem's text and not to the byte itself.
    EXPECT_THAT(
        lines("log error"),
        ElementsAre(AllOf(HasSubstr("SceneManager.load: cannot load \""), HasSubstr("Mala.json"),
                          HasSubstr("unknown key \"nombre\\\\x1b[2J\""))));
    EXPECT_THAT(lines("[info] todo bien"), ElementsAre(HasSubstr("log error SceneManager.load")))
        << "the id is no line of its own";
}

} // namespace
} // namespace aula::test
