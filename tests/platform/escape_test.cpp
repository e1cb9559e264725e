// Control characters from files are written as escapes in problems and log lines, so that a file
// cannot add lines of its own to them nor send a terminal its escape sequences.
#include "platform/core/escape.h"
#include "platform/core/log.h"
#include "platform/core/result.h"
#include "platform/core/transcript.h"
#include "support/probe.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace aula::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The cast matters where char is signed: bytes of UTF-8 letters from 0x80 up would be negative
// there and count as below 0x20. Control characters encoded in two bytes, such as \xc2\x9b, are
// not detected.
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
    // The doubled backslashes on the right stand for visible text. The sv suffix keeps the length
    // of the literal with a NUL inside, which would otherwise end at the NUL. The c1 literal is
    // split because a hex escape takes in every hex digit that follows, so \x9b would swallow the
    // 31.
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
        // This holds because a backslash is left as it is. Text can therefore pass through several
        // escaping stages, as a Problem does when made and again when shown, without its
        // backslashes doubling.
        EXPECT_EQ(escapeControls(shown), shown) << "escaping twice changes nothing: " << c.shown;
    }
}

TEST(EscapeControlsTest, AProblemIsEscapedWhenMadeAndWhenShown) {
    const Problem p{"esc\x1b.json:1:2", "unknown key \"a\nb\""};
    EXPECT_EQ(p.where, "esc\\x1b.json:1:2");
    EXPECT_EQ(p.what, "unknown key \"a\\nb\"");

    Problem later{"x.json", "ok"};
    // The field is changed after construction, so the escaping done there has not seen this line
    // break; only toString can still catch it.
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
    // ASSERT stops the test here on a wrong count, before lines()[0] and lines()[1] could be read
    // out of range.
    ASSERT_EQ(transcript.lines().size(), 2u);
    EXPECT_EQ(transcript.lines()[0].body, "log error Thing.op: \"x\\ny\"\\x1b[31m");
    EXPECT_EQ(transcript.lines()[1].body, "log info plain línea");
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
    // The refusal shows up here, at the switch, and not as a result of loadScene.
    EXPECT_FALSE(engine().switchSceneNow());
    for (const Transcript::Line& l : engine().transcript().lines())
        EXPECT_FALSE(hasControl(l.body)) << l.body;
    // ElementsAre with one matcher also demands that there is exactly one error line.
    EXPECT_THAT(
        lines("log error"),
        ElementsAre(AllOf(HasSubstr("SceneManager.load: cannot load \""), HasSubstr("Mala.json"),
                          HasSubstr("unknown key \"nombre\\x1b[2J\""))));
    // The text of the id may appear only inside that same error, so the single match must be the
    // SceneManager.load line.
    EXPECT_THAT(lines("[info] todo bien"), ElementsAre(HasSubstr("log error SceneManager.load")))
        << "the id is no line of its own";
}

} // namespace
} // namespace aula::test
