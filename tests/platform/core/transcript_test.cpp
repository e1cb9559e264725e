// The transcript file: every line written as it is recorded, and a file that cannot be made or
// written (a full disk: /dev/full) reported with its path and the system's reason rather than
// left short without a word.
#include "platform/core/escape.h"
#include "platform/core/transcript.h"
#include "platform/scene/scene_manager.h"
#include "support/probe.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace aula::test {
namespace {

// Reads in binary so that line breaks and control bytes arrive unchanged. A file that cannot be
// opened gives an empty text, not an error.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file's lines, each without its line break; a last line with no line break is a line too.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    // "a\nb" gives "a" and "b". With "a\n", `from` ends up at the text's size and the loop stops,
    // so a final line break adds no empty line.
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            out.push_back(text.substr(from));
            break;
        }
        out.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

// Whether `line` starts with the "[FRAME TIME] " head.
bool headed(std::string_view line) {
    // For "[3 0.0500] log" the head is "3 0.0500": 8 characters with the blank at 1, and 8 - 1 = 7
    // covers the blank, one digit, the point and four decimals. Times from ten seconds up would be
    // longer and are not accepted.
    const std::size_t end = line.find("] ");
    if (line.empty() || line[0] != '[' || end == std::string_view::npos)
        return false;
    // `end` is at least 1 here, because the first character is known to be '['.
    const std::string_view head = line.substr(1, end - 1);
    const std::size_t blank = head.find(' ');
    // The length is checked before the point, so that indexing five from the end stays inside the
    // head.
    return blank != std::string_view::npos && blank > 0 && head.size() - blank == 7 &&
           head[head.size() - 5] == '.' &&
           head.find_first_not_of("0123456789. ") == std::string_view::npos;
}

TEST(TranscriptFile, WritesEveryLineAsItIsRecorded) {
    TempAssets folder;
    const std::string path = (folder.root() / "t.txt").string();
    Transcript t;
    // Opening a file also turns recording on; this test does not call `setRecording`.
    ASSERT_TRUE(t.openFile(path)) << t.fileError();
    t.setClock(3, 0.05);
    t.record("log info", "hola");
    // Read while the transcript still has the file open, so the line must already have been
    // flushed.
    EXPECT_EQ(contents(path), "[3 0.0500] log info hola\n") << "flushed with the line";
    // With empty details the line ends at the kind, with no trailing blank.
    t.record("scene", "");
    EXPECT_TRUE(t.closeFile());
    EXPECT_EQ(t.fileError(), "");
    EXPECT_EQ(contents(path), "[3 0.0500] log info hola\n[3 0.0500] scene\n");
    EXPECT_FALSE(t.recording()) << "a closed file records nothing more";
}

// /dev/full is a Linux device that accepts being opened and fails each write for lack of space,
// which makes a full disk repeatable.
TEST(TranscriptFile, AFullDiskIsAWriteErrorNamingTheFileAndTheReason) {
    Transcript t;
    // Keeps lines in memory too, so the test can see that a failing file does not lose them.
    t.setRecording(true);
    ASSERT_TRUE(t.openFile("/dev/full")) << "/dev/full opens; only its writes fail";
    EXPECT_EQ(t.fileError(), "");
    // Each line is flushed as it is recorded, so the error shows right after the first one and not
    // only at closing.
    t.record("log info", "primera");
    const std::string expected =
        "cannot write the transcript to /dev/full: No space left on device";
    EXPECT_EQ(t.fileError(), expected);
    t.record("log info", "segunda");
    EXPECT_EQ(t.fileError(), expected) << "the first reason is kept";
    ASSERT_EQ(t.lines().size(), 2u) << "the lines in memory are kept";
    EXPECT_FALSE(t.closeFile()) << "closing reports the earlier failure";
    EXPECT_EQ(t.fileError(), expected);
}

TEST(TranscriptFile, AFileThatCannotBeMadeSaysWhy) {
    TempAssets folder;
    // The parent folder does not exist and `openFile` does not create it, hence the system's
    // reason below.
    const std::string path = (folder.root() / "no-existe" / "t.txt").string();
    Transcript t;
    EXPECT_FALSE(t.openFile(path));
    EXPECT_EQ(t.fileError(),
              "cannot open the transcript file " + path + ": No such file or directory");
    EXPECT_FALSE(t.recording());
    // A failed opening is still reported at closing, so a caller that checks only there learns of
    // it.
    EXPECT_FALSE(t.closeFile());
}

// Forgetting drops lines from memory only: the count of forgotten lines keeps each held line's
// number in the run, and the file has every line.
TEST(TranscriptFile, ForgottenLinesLeaveMemoryButNotTheFile) {
    TempAssets folder;
    const std::string path = (folder.root() / "t.txt").string();
    Transcript t;
    t.setRecording(true);
    ASSERT_TRUE(t.openFile(path)) << t.fileError();
    for (int i = 0; i < 5; ++i)
        t.record("log info", "l" + std::to_string(i));
    // The argument is a line's number in the whole run, not how many to drop: l0 and l1 go, l2
    // becomes the first held, and 2 forgotten + 3 held = 5 recorded.
    t.forgetBefore(2);
    ASSERT_EQ(t.lines().size(), 3u);
    EXPECT_EQ(t.lines().front().body, "log info l2");
    EXPECT_EQ(t.forgotten(), 2u);
    EXPECT_EQ(t.recorded(), 5u);
    t.forgetBefore(1);
    EXPECT_EQ(t.forgotten(), 2u) << "forgotten lines stay so";
    EXPECT_EQ(t.lines().size(), 3u);
    t.forgetBefore(99);
    EXPECT_EQ(t.forgotten(), 5u) << "no more than the lines recorded";
    EXPECT_TRUE(t.lines().empty());
    t.record("log info", "l5");
    // Clearing counts as forgetting: l5 joins the five before it, and the numbering of the run
    // goes on instead of restarting.
    t.clear();
    EXPECT_EQ(t.forgotten(), 6u);
    EXPECT_EQ(t.recorded(), 6u);
    ASSERT_TRUE(t.closeFile());
    // The clock was not set, so each head reads frame 0 and time 0.0000.
    std::string all;
    for (int i = 0; i < 6; ++i)
        all += "[0 0.0000] log info l" + std::to_string(i) + "\n";
    EXPECT_EQ(contents(path), all);
}

// Whatever the details hold, an event is one line of the file, with its head, and the line reads
// back to the text recorded. Plain text (accents, quotes) is written as it is.
TEST(TranscriptLine, AwkwardTextIsOneLineThatReadsBack) {
    struct Case {
        const char* name;
        // A `std::string` because the control-bytes case holds a NUL, which a C string would end
        // at; that case gives its length, 7, for the same reason.
        std::string text;
        std::optional<std::string> written; // as the file has it, when the case pins it
    };
    // 140001 characters with the line break in the middle, to show that length neither cuts nor
    // splits a line.
    const std::string longText = std::string(70000, 'a') + "\n" + std::string(70000, 'b');
    // A backslash is doubled only where the reader could take it for the start of an escape, as
    // before n, x, u or another backslash. Before a quote, before a blank or at the end of the
    // text it stays single, so two backslashes at the end are written as three.
    const Case cases[] = {
        {"plain Spanish", "botón «Atrás» ñ €", "botón «Atrás» ñ €"},
        {"quotes", "Correo \"a@b.cl\"", "Correo \"a@b.cl\""},
        {"line break", "uno\ndos", "uno\\ndos"},
        {"carriage return", "uno\r\ndos\r", "uno\\r\\ndos\\r"},
        {"tab", "a\tb", "a\\tb"},
        {"backslash before a letter", "c:\\nuevo\\x", "c:\\\\nuevo\\\\x"},
        {"backslash that cannot be misread", "dijo \\\"hola\\\" \\ 1\\",
         "dijo \\\"hola\\\" \\ 1\\"},
        {"backslash before an escaped byte", "\\\n\\\x01", "\\\\\\n\\\\\\x01"},
        {"text that looks escaped", "\\n \\x41 \\u0085 \\\\", "\\\\n \\\\x41 \\\\u0085 \\\\\\"},
        {"control bytes", std::string("\x1b[2J\x07\0\x7f", 7), "\\x1b[2J\\x07\\x00\\x7f"},
        {"C1 control", "c1 \xc2\x9b", "c1 \\u009b"},
        {"invalid UTF-8", "latin1 \xe9t\xe9 cut \xc3", "latin1 \\xe9t\\xe9 cut \\xc3"},
        {"a long line", longText, std::nullopt},
    };
    TempAssets folder;
    const std::string path = (folder.root() / "t.txt").string();
    Transcript t;
    t.setRecording(true);
    ASSERT_TRUE(t.openFile(path)) << t.fileError();
    // 1/30 is written with four decimals, which gives the "[2 0.0333] " head expected below.
    t.setClock(2, 1.0 / 30);
    for (const Case& c : cases)
        t.record("ui text", c.text);
    ASSERT_TRUE(t.closeFile()) << t.fileError();

    const std::vector<std::string> lines = linesOf(contents(path));
    // The file is split at line breaks, so a text that let one through would raise this count. It
    // must stop the test, as the loop indexes both lists by the number of cases.
    ASSERT_EQ(lines.size(), std::size(cases)) << "one line per event";
    ASSERT_EQ(t.lines().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string& body = t.lines()[i].body;
        // Only the first 80 characters are shown on failure, because of the very long case.
        EXPECT_TRUE(headed(lines[i])) << lines[i].substr(0, 80);
        EXPECT_EQ(lines[i], "[2 0.0333] " + body) << "the file holds what expectations see";
        EXPECT_EQ(body.find_first_of("\n\r"), std::string::npos);
        if (c.written) {
            EXPECT_EQ(body, "ui text " + *c.written);
        }
        // Checked for every case, including the long one whose written form is not pinned.
        EXPECT_EQ(unescapeLine(body), "ui text " + c.text);
    }
}

// A scene file with several problems, one of them quoting a key with a line break, is refused with
// one line; the objects of a scene that loads are one line each, whatever their names hold.
class TranscriptSceneTest : public EngineTest {
protected:
    // Opens the file just before `act` and closes it right after, so the lines are those that
    // `act` caused. It uses EXPECT because a fatal ASSERT can only be used in a function that
    // returns void.
    std::vector<std::string> recordWhile(const std::function<void()>& act) {
        const std::string path = (assets_.root() / "transcript.txt").string();
        EXPECT_TRUE(engine().transcript().openFile(path)) << engine().transcript().fileError();
        act();
        EXPECT_TRUE(engine().transcript().closeFile()) << engine().transcript().fileError();
        return linesOf(contents(path));
    }
};

TEST_F(TranscriptSceneTest, AFailedSceneLoadIsOneLineWithItsHead) {
    assets_.build({"Rota"});
    // Three problems in one file: a number for "active", an unknown key and a repeated id. In this
    // raw string `\n` is two characters, which the JSON reader turns into a real line break inside
    // the key.
    assets_.write("scenes/Rota.json",
                  R"({"objects": [{"id": "a", "active": 1, "posicion\nx": 2}, {"id": "a"}]})");
    start();
    const auto lines = recordWhile([&] {
        // Only asks for the scene; the load is tried, and refused, in `switchSceneNow`.
        engine().scenes().loadScene("Rota");
        EXPECT_FALSE(engine().switchSceneNow());
    });
    ASSERT_EQ(lines.size(), 1u) << "one event, one line";
    const std::string& line = lines[0];
    EXPECT_TRUE(headed(line)) << line;
    EXPECT_THAT(line, ::testing::HasSubstr("log error SceneManager.load: cannot load \""));
    // Undoes one level of escaping. The problem already shows the key's line break as a backslash
    // and an n, and the transcript doubled that backslash; after this the two characters remain,
    // not a line break.
    const std::string text = unescapeLine(line);
    EXPECT_THAT(text, ::testing::HasSubstr("(object \"a\"): expected true or false, found the "
                                           "number 1; "));
    EXPECT_THAT(text, ::testing::HasSubstr("unknown key \"posicion\\nx\" of an object"))
        << "the problem's own text, as the problem list shows it";
    // The repeated id is the last of the joined problems, and it points to the object that used
    // the id first.
    EXPECT_THAT(text, ::testing::EndsWith("duplicate id \"a\" (first at /objects/0)"));
}

TEST_F(TranscriptSceneTest, ObjectNamesWithLineBreaksAreOneLineEach) {
    assets_.build({"Nombres"});
    // The first two names hold real line breaks once parsed, while the third holds a backslash
    // followed by an n. Its backslash is doubled in the transcript, so the two cases stay apart.
    assets_.write("scenes/Nombres.json", R"({"objects": [{"id": "a", "name": "uno\ndos"},
                                                        {"id": "b", "name": "tres\r\ncuatro"},
                                                        {"id": "c", "name": "c:\\nuevo"}]})");
    start();
    const auto lines = recordWhile([&] { open("Nombres"); });
    ASSERT_GE(lines.size(), 4u);
    for (const std::string& line : lines)
        EXPECT_TRUE(headed(line)) << line;
    std::vector<std::string> creates;
    // Matches the kind only right after the head's bracket, then cuts the head off, because its
    // frame and time are not what is being tested.
    for (const std::string& line : lines)
        if (line.find("] object create ") != std::string::npos)
            creates.push_back(line.substr(line.find("] ") + 2));
    EXPECT_THAT(creates,
                ::testing::ElementsAre("object create uno\\ndos", "object create tres\\r\\ncuatro",
                                       "object create c:\\\\nuevo"));
}

} // namespace
} // namespace aula::test
