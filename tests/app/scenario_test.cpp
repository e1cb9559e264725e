// The scenario runner: its commands, their errors, how expectations walk the transcript, and the
// word splitter that reads its lines.
#include "app/scenario.h"
#include "support/probe.h"
#include "support/scenario_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// One scene with a probe, a camera and an inactive probe, so that every kind of lookup has
// something to find and something to miss.
class ScenarioTest : public ScenarioFixture {
protected:
    void SetUp() override { fresh(); }

    // A new runtime and runner, with an empty journal and output; table cases call it per case.
    void fresh() {
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json", R"({"objects": [
            {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
            {"id": "cam", "components": [{"type": "Camera"}]},
            {"id": "oculto", "active": false,
             "components": [{"type": "Probe", "fields": {"label": "oculto"}}]}]})");
        startRunner();
    }

    std::string out() const { return out_.str(); }
};

struct BadLine {
    std::string line;
    std::string message; // what the report says after "prueba:4: "; empty: the line is good
};

// Every bad line stops the run with exit code 1, names its line (comments and blank lines count)
// and says what is wrong; the line after it never runs.
TEST_F(ScenarioTest, ABadLineStopsTheRunNamingItsLineAndTheProblem) {
    const BadLine cases[] = {
        {"bailar", "unknown command \"bailar\"; the commands are "},
        {"open", "open: usage: open SCENE"},
        {"open Sala Sala", "open: usage: open SCENE"},
        {"open Portada", "open: no scene named \"Portada\" in the build"},
        {"open \"Sala", "open: the quote opened at column"},
        {"open-file nada.json", "open-file: scene file \"" +
                                    (assets_.root() / "nada.json").string() +
                                    "\" could not be loaded (see the error log)"},
        {"load", "load: usage: load SCENE"},
        {"screen 800", "screen: usage: screen WIDTH HEIGHT"},
        {"screen 0 480", "screen: expected two whole numbers from 1 to 65535"},
        {"screen 800 4x0", "screen: expected two whole numbers from 1 to 65535"},
        {"screen 65536 480", "screen: expected two whole numbers from 1 to 65535"},
        {"frames", "frames: usage: frames COUNT"},
        {"frames -1", "frames: expected a whole number of frames from 0 to 10000000"},
        {"frames 2.5", "frames: expected a whole number of frames from 0 to 10000000"},
        {"seconds -1", "seconds: expected a number of seconds from 0 to 86400"},
        {"seconds nan", "seconds: expected a number of seconds from 0 to 86400"},
        {"seconds 86401", "seconds: expected a number of seconds from 0 to 86400"},
        {"seconds 1s", "seconds: expected a number of seconds from 0 to 86400"},
        {"frame-time 0", "frame-time: expected a number of seconds above 0 and at most 60"},
        {"frame-time inf", "frame-time: expected a number of seconds above 0 and at most 60"},
        {"time-scale -1", "time-scale: expected a time scale from 0 to 100"},
        {"time-scale 101", "time-scale: expected a time scale from 0 to 100"},
        {"seed -1", "seed: expected a whole number from 0 to 4294967295"},
        {"seed 4294967296", "seed: expected a whole number from 0 to 4294967295"},
        {"dump", "dump: usage: dump OBJECT"},
        {"dump fantasma", "dump: no active object named \"fantasma\" in scene \"Sala\""},
        {"dump oculto", "dump: no active object named \"oculto\" in scene \"Sala\""},
        {"call p Probe", "call: usage: call OBJECT TYPE OPERATION [ARGUMENT]"},
        {"call p Probe say hola mundo", "call: usage: call OBJECT TYPE OPERATION [ARGUMENT]"},
        {"call fantasma Probe ping", "call: no active object named \"fantasma\" in scene \"Sala\""},
        {"call p Sonda ping", "call: no component type named \"Sonda\""},
        {"call cam Probe ping", "call: object \"cam\" has no Probe component"},
        {"call p Probe setCount", "call: setCount takes a int argument"},
        {"call p Probe ping 3", "call: ping takes no argument"},
        {"call p Probe setCount tres", "call: expected a 32-bit integer, found \"tres\""},
        {"call p Probe setCount 2147483648",
         "call: expected a 32-bit integer, found \"2147483648\""},
        {"call p Probe setLevel medio", "call: expected a number, found \"medio\""},
        {"call p Probe setFlag si", "call: expected true or false, found \"si\""},
        {"invoke p Probe ping", "invoke: usage: invoke OBJECT TYPE OPERATION SECONDS"},
        {"invoke fantasma Probe ping 1", "invoke: no active object named \"fantasma\""},
        {"invoke p Sonda ping 1", "invoke: object \"p\" has no component of type \"Sonda\""},
        {"invoke cam Probe ping 1", "invoke: object \"cam\" has no component of type \"Probe\""},
        {"invoke p Probe ping pronto",
         "invoke: expected a number of seconds from 0 to 86400, found \"pronto\""},
        {"expect nada", "expect: expected a transcript line \"nada\"; the lines since the last "
                        "match are:\n  [0 0.0000] scene load Sala\n  [0 0.0000] object create p\n"},
        {"expect-contains nada", "expect-contains: expected a transcript line containing \"nada\""},
        {"expect-not create cam",
         "expect-not: expected no transcript line containing \"create cam\", found: [0 0.0000] "
         "object create cam"},
        {"expect-scene", "expect-scene: usage: expect-scene NAME"},
        {"expect-scene Portada",
         "expect-scene: expected the active scene \"Portada\", found \"Sala\""},
        {"mark", ""}, // a control: a good line runs on to the ping
    };
    for (const BadLine& c : cases) {
        fresh();
        const int code = run("# una prueba\nopen Sala\n\n" + c.line + "\ncall p Probe ping\n");
        if (c.message.empty()) {
            EXPECT_EQ(code, 0) << c.line << "\n" << out();
            EXPECT_THAT(journal(), Contains("ping p"));
            continue;
        }
        EXPECT_EQ(code, 1) << c.line;
        EXPECT_THAT(out(), HasSubstr("prueba:4: " + c.message)) << c.line;
        EXPECT_THAT(journal(), Not(Contains("ping p"))) << c.line << ": the run went on";
    }
}

// A transcript file that fails (a full disk) ends the run with exit code 2 at the line whose
// transcript could not be written, saying why; nothing after it runs.
TEST_F(ScenarioTest, ATranscriptFileThatCannotBeWrittenEndsTheRunAtThatLine) {
    ASSERT_TRUE(engine().transcript().openFile("/dev/full"));
    EXPECT_EQ(run("# una prueba\nmark\nopen Sala\ncall p Probe ping\n"), 2);
    EXPECT_EQ(out(),
              "prueba:3: cannot write the transcript to /dev/full: No space left on device\n");
    EXPECT_THAT(journal(), Not(Contains("ping p")));
}

struct CursorCase {
    const char* script; // after "open Sala", which writes the load and three object lines
    int failingLine;    // 0: the script passes
};

// Each match moves the cursor past the matched line, so a line is matched once and in order;
// expect-not looks only after the cursor and does not move it; mark moves it to the end.
TEST_F(ScenarioTest, ExpectationsConsumeTheTranscriptInOrder) {
    const CursorCase cases[] = {
        {"expect object create p\nexpect object create cam\nexpect object create oculto", 0},
        {"expect object create p\nexpect object create p", 3},
        {"expect object create cam\nexpect object create p", 3},
        {"expect-contains create p\nexpect object create p", 3},
        {"expect-contains create\nexpect-contains create\nexpect-contains create\n"
         "expect-contains create",
         5},
        {"expect object create oculto\nexpect-not object create", 0},
        {"expect object create p\nexpect-not scene load\nexpect object create cam", 0},
        {"expect object create\nexpect scene load Sala", 2},    // a partial line is no match
        {"expect \"object create p\"\nexpect-not create p", 0}, // the quoted form
        {"mark\nexpect-not object\nexpect-contains Sala", 4},
        {"mark\ncall p Probe nada\nexpect-contains nada\nexpect-not nada", 0},
    };
    for (const CursorCase& c : cases) {
        fresh();
        const int code = run("open Sala\n" + std::string(c.script) + "\n");
        if (c.failingLine == 0) {
            EXPECT_EQ(code, 0) << c.script << "\n" << out();
        } else {
            EXPECT_EQ(code, 1) << c.script;
            EXPECT_THAT(out(), HasSubstr("prueba:" + std::to_string(c.failingLine) + ": "))
                << c.script;
        }
    }
}

TEST_F(ScenarioTest, AFailedExpectationAfterMarkSaysThereAreNoLines) {
    EXPECT_EQ(run("open Sala\nmark\nexpect object create p\n"), 1);
    EXPECT_THAT(out(), HasSubstr("the lines since the last match are:\n  (no lines)\n"));
}

// The report shows the last twelve lines after the cursor and counts the ones it leaves out.
TEST_F(ScenarioTest, AFailedExpectationShowsTheLastTwelveLinesAfterTheCursor) {
    std::string script = "open Sala\nexpect object create oculto\n";
    for (int i = 1; i <= 15; ++i)
        script += "call p Probe nada" + std::to_string(i) + "\n";
    script += "expect nunca\n";
    ASSERT_EQ(run(script), 1);
    const std::string report = out();
    EXPECT_THAT(report, HasSubstr("are:\n  ... 3 earlier lines\n  [0 0.0000] log error "
                                  "Probe.call: no operation named \"nada4\" on Probe\n"));
    EXPECT_THAT(report, HasSubstr("\"nada15\" on Probe\n"));
    // The recent lines stop at twelve; the errors they leave out follow under their own heading,
    // each once.
    const std::size_t errors = report.find("the engine's errors since the last match:\n");
    ASSERT_NE(errors, std::string::npos) << report;
    EXPECT_THAT(report.substr(0, errors), Not(HasSubstr("\"nada3\"")));
    EXPECT_EQ(report.substr(errors),
              "the engine's errors since the last match:\n"
              "  [0 0.0000] log error Probe.call: no operation named \"nada1\" on Probe\n"
              "  [0 0.0000] log error Probe.call: no operation named \"nada2\" on Probe\n"
              "  [0 0.0000] log error Probe.call: no operation named \"nada3\" on Probe\n");
    EXPECT_THAT(report, Not(HasSubstr("object create")));
}

struct CallCase {
    const char* line;
    const char* journal; // the probe's last entry
};

// Each argument kind is read from its word and reaches the operation as a value of its kind.
TEST_F(ScenarioTest, CallPassesEachArgumentKindToTheOperation) {
    const CallCase cases[] = {
        {"call p Probe ping", "ping p"},
        {"call p Probe say hola", "say hola p"},
        {"call p Probe say \"hola, mundo\"", "say hola, mundo p"},
        {"call p Probe say \"\"", "say  p"},
        {"call p Probe setCount 3", "count 3 p"},
        {"call p Probe setCount -2147483648", "count -2147483648 p"},
        {"call p Probe setLevel 0.5", "level 0.500000 p"},
        {"call p Probe setLevel -2", "level -2.000000 p"},
        {"call p Probe setFlag true", "flag true p"},
        {"call p Probe setFlag false", "flag false p"},
    };
    for (const CallCase& c : cases) {
        fresh();
        ASSERT_EQ(run("open Sala\n" + std::string(c.line) + "\n"), 0) << c.line << "\n" << out();
        ASSERT_FALSE(journal().empty());
        EXPECT_EQ(journal().back(), c.journal) << c.line;
    }
}

struct LoggedCase {
    const char* line;
    const char* logged;
};

// Faults of the call itself, unlike mistakes in the script, are error lines and the run goes on.
TEST_F(ScenarioTest, CallFaultsAreLoggedAndTheRunGoesOn) {
    const LoggedCase cases[] = {
        {"call p Probe nada", "log error Probe.call: no operation named \"nada\" on Probe"},
        {"call p Probe nada 3", "log error Probe.call: no operation named \"nada\" on Probe"},
        {"call p Probe fail", "log error Probe.fail: the disk is full"},
        {"invoke p Probe nada 0", "log error Probe.invoke: no operation named \"nada\" on Probe"},
    };
    for (const LoggedCase& c : cases) {
        fresh();
        const std::string script =
            "open Sala\n" + std::string(c.line) + "\nexpect " + c.logged + "\ncall p Probe ping\n";
        EXPECT_EQ(run(script), 0) << c.line << "\n" << out();
        EXPECT_EQ(journal().back(), "ping p") << c.line;
    }
}

TEST_F(ScenarioTest, InvokeRunsTheOperationWhenItsDelayIsOver) {
    ASSERT_EQ(run("open Sala\ninvoke p Probe ping 0.5\nseconds 0.45\n"), 0) << out();
    EXPECT_THAT(journal(), Not(Contains("ping p")));
    ASSERT_EQ(run("seconds 0.05\n"), 0) << out();
    EXPECT_THAT(journal(), Contains("ping p"));
}

struct ClockCase {
    const char* script;
    double realTime;
    double time;
    std::uint64_t frames;
};

// The clock moves by exactly what the script asks: `seconds` shortens its last frame to land on
// the total, and the time scale slows the game clock only.
TEST_F(ScenarioTest, FramesAndSecondsAdvanceTheVirtualClockExactly) {
    const ClockCase cases[] = {
        {"seconds 1.5", 1.5, 1.5, 90},
        {"seconds 0", 0.0, 0.0, 0},
        {"frame-time 0.1\nseconds 0.25", 0.25, 0.25, 3},
        {"frame-time 0.25\nframes 3", 0.75, 0.75, 3},
        {"frames 2\nseconds 1.5", 2.0 / 60.0 + 1.5, 2.0 / 60.0 + 1.5, 92},
        {"time-scale 0.5\nseconds 1", 1.0, 0.5, 60},
        {"time-scale 0\nframe-time 0.5\nseconds 2", 2.0, 0.0, 4},
    };
    for (const ClockCase& c : cases) {
        fresh();
        ASSERT_EQ(run("open Sala\n" + std::string(c.script) + "\n"), 0) << c.script << out();
        EXPECT_EQ(engine().time().realTime, c.realTime) << c.script;
        EXPECT_NEAR(engine().time().time, c.time, 1e-9) << c.script;
        EXPECT_EQ(engine().time().frameCount, c.frames) << c.script;
    }
}

TEST_F(ScenarioTest, ScreenAndSeedReachTheEngine) {
    ASSERT_EQ(run("open Sala\nscreen 1024 768\nexpect screen 1024 768\nseed 7\n"), 0) << out();
    EXPECT_EQ(engine().screen().width, 1024);
    EXPECT_EQ(engine().screen().height, 768);
    Random seeded(7);
    EXPECT_EQ(engine().random().range(0, 1'000'000), seeded.range(0, 1'000'000));
}

TEST_F(ScenarioTest, DumpWritesTheObjectToTheTranscriptAndTheOutput) {
    const std::string line = "dump \"p\" active=true inHierarchy=true position=[0, 0, 0] "
                             "children=0 Probe{label=\"p\", logFrames=false,";
    ASSERT_EQ(run("open Sala\ndump p\nexpect-contains " + line + "\n"), 0) << out();
    EXPECT_THAT(out(), HasSubstr(line.substr(5)));
}

TEST_F(ScenarioTest, OpenFileReadsPathsFromTheScenarioFolder) {
    assets_.write("fixtures/Patio.json", R"({"objects": [{"id": "banco"}]})");
    const std::filesystem::path scenario =
        assets_.write("guiones/patio.scenario", "open-file ../fixtures/Patio.json\n"
                                                "expect object create banco\n"
                                                "expect-scene Patio\n");
    EXPECT_EQ(runner_->runFile(scenario), 0) << out();
}

TEST_F(ScenarioTest, AScenarioFileThatCannotBeReadIsExitCodeTwo) {
    EXPECT_EQ(runner_->runFile(assets_.root() / "falta.scenario"), 2);
    EXPECT_THAT(out(), HasSubstr("falta.scenario: cannot read the scenario file"));
}

struct SplitCase {
    const char* line;
    std::vector<std::string> words;
    const char* error; // null: the line splits
};

TEST(SplitWords, SplitsAtSpacesAndGroupsQuotedWords) {
    const SplitCase cases[] = {
        {"", {}, nullptr},
        {"   \t ", {}, nullptr},
        {"open Sala", {"open", "Sala"}, nullptr},
        {"  a \t b  c ", {"a", "b", "c"}, nullptr},
        {R"("Main Camera" Camera)", {"Main Camera", "Camera"}, nullptr},
        {R"("" x)", {"", "x"}, nullptr},
        {R"("dijo \"hola\"")", {R"(dijo "hola")"}, nullptr},
        {R"("a\\b")", {R"(a\b)"}, nullptr},
        {R"("a\\")", {R"(a\)"}, nullptr},
        {R"("a\nb")", {R"(a\nb)"}, nullptr},       // other escapes stay as written
        {R"(ab"c d")", {"ab\"c", "d\""}, nullptr}, // a quote inside a word is a character
        {R"("ab"cd)", {"ab", "cd"}, nullptr},      // a closing quote ends the word
        {R"(a\"b)", {R"(a\"b)"}, nullptr},
        {R"("abc)", {}, "the quote opened at column 1 is not closed"},
        {R"(x "abc)", {}, "the quote opened at column 3 is not closed"},
        {R"("ab\")", {}, "the quote opened at column 1 is not closed"},
        {R"("a" "b)", {}, "the quote opened at column 5 is not closed"},
    };
    for (const SplitCase& c : cases) {
        const Result<std::vector<std::string>> words = splitWords(c.line);
        if (c.error) {
            ASSERT_FALSE(words) << c.line;
            EXPECT_EQ(failureText(words.problems()), c.error) << c.line;
        } else {
            ASSERT_TRUE(words) << c.line << ": " << failureText(words.problems());
            EXPECT_THAT(words.value(), ElementsAreArray(c.words)) << c.line;
        }
    }
}

// A message about a line points at the column of the line itself, not of its arguments.
TEST_F(ScenarioTest, AnUnclosedQuoteIsReportedAtItsColumnInTheLine) {
    EXPECT_EQ(run("open \"Sala\n"), 1);
    EXPECT_THAT(out(), HasSubstr("prueba:1: open: the quote opened at column 6 is not closed"));
}

// An expectation with no text would match any line and check nothing, so it is a usage error.
TEST_F(ScenarioTest, AnExpectationWithoutTextIsAUsageError) {
    for (const char* command : {"expect", "expect-contains", "expect-not"}) {
        fresh();
        EXPECT_EQ(run("open Sala\n" + std::string(command) + "\n"), 1) << command;
        EXPECT_THAT(out(), HasSubstr("prueba:2: " + std::string(command) + ": usage: " + command +
                                     " TEXT"));
    }
}

// Expect-like commands take the rest of the line as written, a lone quote included.
TEST_F(ScenarioTest, AnExpectationTakesTheRestOfTheLineEvenWithALoneQuote) {
    EXPECT_EQ(run("open Sala\ncall p Probe nada\nexpect-contains no operation named \"\n"), 0)
        << out();
}

// A delay that is not a finite number of seconds would break the order of the timer queue.
TEST_F(ScenarioTest, InvokeRefusesADelayThatIsNotAFiniteNumber) {
    for (const char* delay : {"nan", "inf", "-inf"}) {
        fresh();
        EXPECT_EQ(run("open Sala\ninvoke p Probe ping " + std::string(delay) + "\n"), 1) << delay;
        EXPECT_THAT(out(), HasSubstr("prueba:2: invoke: ")) << delay;
    }
}

struct LinesCase {
    std::string text;
    std::vector<std::string> lines;
};

// A scenario text becomes one entry per line of the file, so that line numbers hold: the
// byte-order mark an editor may put first is dropped, and a CRLF ending counts as a LF one.
TEST(ScenarioLines, SplitsTheTextIntoTheLinesOfTheFile) {
    const LinesCase cases[] = {
        {"", {}},
        {"frames 1", {"frames 1"}},
        {"frames 1\n", {"frames 1"}},
        {"frames 1\r\nframes 2\r\n", {"frames 1", "frames 2"}},
        {"\xEF\xBB\xBF"
         "frames 1\n",
         {"frames 1"}},
        {"\xEF\xBB\xBF", {}},
        {"\xEF\xBB"
         "frames 1",
         {"\xEF\xBB"
          "frames 1"}}, // not a whole mark: kept
        {"a\n\xEF\xBB\xBF"
         "b",
         {"a", "\xEF\xBB\xBF"
               "b"}}, // only the first line's
        {"a\n\r\n\r\nb", {"a", "", "", "b"}},
        {"a\n\r", {"a", ""}},
        {"\n\n", {"", ""}},
    };
    for (const LinesCase& c : cases)
        EXPECT_EQ(scenarioLines(c.text), c.lines) << ::testing::PrintToString(c.text);
}

// The runner reads its script through scenarioLines: a file saved with a byte-order mark and
// carriage returns runs, and a failure still names the line of the file.
TEST_F(ScenarioTest, AByteOrderMarkAndCarriageReturnLinesAreSkipped) {
    EXPECT_EQ(run("\xEF\xBB\xBF"
                  "open Sala\r\n\r\n \r\r\n\r\nexpect object create p\r\n"),
              0)
        << out();
    fresh();
    EXPECT_EQ(run("\xEF\xBB\xBF# primera\r\n\r\n\r\r\nbailar\r\n"), 1);
    EXPECT_THAT(out(), HasSubstr("prueba:4: unknown command \"bailar\""));
}

struct NearCase {
    const char* body;
    const char* want;
    double tolerance;
    bool matches;
};

// Numbers compare within the tolerance wherever they stand; every other character compares
// exactly, and a number glued to a word (Imagen03) is part of the word.
TEST(MatchesNear, ComparesNumbersWithinTheToleranceAndTheRestExactly) {
    const NearCase cases[] = {
        {"pose C position=[0, 1, 2] rotation=[-89.99999, 0, 0]",
         "pose C position=[0, 1, 2] rotation=[-90, 0, 0]", 0.001, true},
        {"pose C rotation=[-89.99, 0, 0]", "pose C rotation=[-90, 0, 0]", 0.001, false},
        {"pose C rotation=[-90, 0, 0]", "pose D rotation=[-90, 0, 0]", 1, false},
        {"ui color Imagen03 1 1 1 0.25", "ui color Imagen03 1 1 1 0.2500001", 1e-6, true},
        {"ui color Imagen03 1 1 1 0.25", "ui color Imagen04 1 1 1 0.25", 10, false},
        {"screen 800 480", "screen 800 480 1", 1, false},
        {"screen 800 480", "screen 800", 1, false},
        {"screen 800 480", "screen 800 480", 0, true},
        {"screen 800 480", "screen 800.0 4.8e2", 0, true},
        {"t 1", "t -1", 1.5, false},
        {"t 1", "t -1", 2, true},
        {"t .5", "t 0.5", 0, true},
        {"t x", "t 1", 100, false},
        {"t nan", "t nan", 1, true}, // words, not numbers: compared as text
        {"t 10", "t 1", 5, false},
        {"", "", 0, true},
    };
    for (const NearCase& c : cases)
        EXPECT_EQ(matchesNear(c.body, c.want, c.tolerance), c.matches)
            << c.body << " ~ " << c.want << " within " << c.tolerance;
}

TEST_F(ScenarioTest, ExpectNearFindsTheLineAndMovesTheCursorPastIt) {
    EXPECT_EQ(run("screen 800 480\nscreen 640 480\nexpect-near 0.5 screen 640.25 480\n"
                  "expect-not screen 800\nexpect-near 0 \"screen 640 480\"\n"),
              1);
    // The first expect-near matched the second line; the cursor is past both, so the last one
    // fails, and its report shows that no line is left.
    EXPECT_THAT(out(), HasSubstr("prueba:5: expect-near: expected a transcript line \"screen 640 "
                                 "480\" (numbers within 0); the lines since the last match "
                                 "are:\n  (no lines)\n"));
    fresh();
    EXPECT_EQ(run("screen 800 480\nexpect-near 0.5 screen 801 480\n"), 1);
    EXPECT_THAT(out(), HasSubstr("prueba:2: expect-near: expected a transcript line \"screen 801 "
                                 "480\" (numbers within 0.5); the lines since the last match "
                                 "are:\n  [0 0.0000] screen 800 480\n"));
}

TEST_F(ScenarioTest, ExpectNearRefusesABadTolerance) {
    const BadLine cases[] = {
        {"expect-near", "expect-near: usage: expect-near TOLERANCE TEXT"},
        {"expect-near 0.1", "expect-near: usage: expect-near TOLERANCE TEXT"},
        {"expect-near 0.1   ", "expect-near: usage: expect-near TOLERANCE TEXT"},
        {"expect-near -1 screen", "expect-near: expected a tolerance of 0 or more, found \"-1\""},
        {"expect-near inf screen", "expect-near: expected a tolerance of 0 or more, found \"inf\""},
        {"expect-near 1mm screen", "expect-near: expected a tolerance of 0 or more, found \"1mm\""},
    };
    for (const BadLine& c : cases) {
        fresh();
        EXPECT_EQ(run(c.line + "\n"), 1) << c.line;
        EXPECT_THAT(out(), HasSubstr("prueba:1: " + c.message)) << c.line;
    }
}

// Under --quiet the log is not echoed, so a failure's report carries the engine's errors since the
// last match itself: a scene that cannot be loaded says why. Errors a match consumed, and errors
// the report already shows among its recent lines, are not repeated; a failure with no errors
// since the last match adds nothing.
TEST_F(ScenarioTest, AFailureReportsTheEngineErrorsSinceTheLastMatch) {
    assets_.write("roto.json", R"({"objects": [{"id": 3}]})");
    EXPECT_EQ(run("open Sala\ncall p Probe viejo\nexpect-contains viejo\nopen-file roto.json\n"),
              1);
    const std::string report = out();
    const std::size_t heading = report.find("\nthe engine's errors since the last match:\n  [0 "
                                            "0.0000] log error SceneManager.load: cannot load ");
    EXPECT_NE(heading, std::string::npos) << report;
    EXPECT_THAT(report, Not(HasSubstr("viejo")));
    EXPECT_EQ(report.find("the engine's errors", heading + 2), std::string::npos) << report;

    fresh();
    EXPECT_EQ(run("open Sala\ncall p Probe nada\nexpect nunca\n"), 1);
    EXPECT_THAT(out(), HasSubstr("  [0 0.0000] log error Probe.call: no operation named \"nada\""));
    EXPECT_THAT(out(), Not(HasSubstr("the engine's errors")));

    fresh();
    EXPECT_EQ(run("open Sala\ndump fantasma\n"), 1);
    EXPECT_EQ(out(), "prueba:2: dump: no active object named \"fantasma\" in scene \"Sala\"\n");
}

} // namespace
} // namespace aula::test
