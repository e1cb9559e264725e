// The scenario command table: that it and the documentation list the same commands with the same
// usages, that each row's word counts agree with its usage and are what the runner enforces, the
// number parser every command reads its numbers with, and the help made from the table.
#include "app/command_line.h"
#include "app/scenario.h"
#include "support/scenario_fixture.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::HasSubstr;

using Command = ScenarioRunner::Command;

// The usage cells of the command tables (those headed `| usage | meaning | fails with |`) of a
// documentation page, `\|` read as `|`.
std::vector<std::string> documentedUsages(const std::filesystem::path& page) {
    std::ifstream in(page);
    EXPECT_TRUE(in) << "cannot read " << page;
    std::vector<std::string> usages;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| usage | meaning | fails with |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("| --- ", 0) == 0)
            continue;
        if (line.rfind("| `", 0) != 0) {
            inTable = false;
            continue;
        }
        std::string cell;
        for (std::size_t i = 3; i < line.size() && line[i] != '`'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|')
                ++i;
            cell += line[i];
        }
        usages.push_back(cell);
    }
    return usages;
}

// A row's usage may give several forms, separated by " | ".
std::vector<std::string> forms(std::string_view usage) {
    std::vector<std::string> out;
    for (std::size_t at = 0;;) {
        const std::size_t bar = usage.find(" | ", at);
        out.emplace_back(usage.substr(at, bar == std::string_view::npos ? bar : bar - at));
        if (bar == std::string_view::npos)
            return out;
        at = bar + 3;
    }
}

// docs/scenarios.md documents the engine core's commands and points to the pages of the services
// for the pointer and file commands; together they must list exactly the commands of the table,
// each form of a usage as the table writes it, so that neither can change without the other.
TEST(ScenarioCommandTable, TheDocumentationAndTheTableListTheSameCommandsAndUsages) {
    const std::filesystem::path docs = std::filesystem::path(AULA_SOURCE_DIR) / "docs";
    std::set<std::string> documented;
    for (const char* page : {"scenarios.md", "ui-and-gui.md", "audio-files-app.md"})
        for (const std::string& usage : documentedUsages(docs / page))
            documented.insert(usage);
    ASSERT_FALSE(documented.empty());

    std::set<std::string> inTable;
    for (const Command& c : ScenarioRunner::commandTable())
        for (const std::string& form : forms(c.usage))
            inTable.insert(form);

    for (const std::string& usage : inTable)
        EXPECT_TRUE(documented.contains(usage)) << "not documented: " << usage;
    for (const std::string& usage : documented)
        EXPECT_TRUE(inTable.contains(usage)) << "documented, not in the table: " << usage;
}

// Each command is one row: a name the runner could not tell apart from another's would make one
// of them unreachable.
TEST(ScenarioCommandTable, EveryCommandIsOneRowWithAMeaning) {
    std::map<std::string, int> rows;
    for (const Command& c : ScenarioRunner::commandTable()) {
        ++rows[std::string(c.name())];
        EXPECT_FALSE(c.meaning.empty()) << c.usage;
        EXPECT_NE(c.action, nullptr) << c.usage;
    }
    for (const auto& [name, count] : rows)
        EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(rows.size(), ScenarioRunner::commandUsages().size());
}

// The word counts of a row say what its usage says: the words outside brackets are needed, those
// inside may be added; a text command's last word is its text.
TEST(ScenarioCommandTable, EachRowsWordCountsAgreeWithItsUsage) {
    for (const Command& c : ScenarioRunner::commandTable()) {
        std::istringstream words(forms(c.usage).front());
        std::string word;
        words >> word; // the name
        std::size_t needed = 0, all = 0;
        int depth = 0;
        while (words >> word) {
            depth += static_cast<int>(std::count(word.begin(), word.end(), '['));
            if (depth == 0)
                ++needed;
            ++all;
            depth -= static_cast<int>(std::count(word.begin(), word.end(), ']'));
        }
        const ScenarioRunner::WordCount& n = c.words;
        EXPECT_GE(n.step, 1u) << c.usage;
        if (n.text) {
            EXPECT_EQ(n.min + 1, all) << c.usage;
            continue;
        }
        EXPECT_EQ(n.min, needed) << c.usage;
        EXPECT_EQ(n.max, all) << c.usage;
    }
}

class ScenarioWordCountTest : public ScenarioFixture {
protected:
    void SetUp() override {
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json", R"({"objects": []})");
        startRunner();
    }
};

// The runner counts a line's words against the command's row before the action runs, so that a
// wrong count fails with the usage for every command alike, whatever the action would check.
TEST_F(ScenarioWordCountTest, AWrongNumberOfWordsFailsWithTheRowsUsage) {
    for (const Command& c : ScenarioRunner::commandTable()) {
        const std::string name(c.name());
        // A text takes any number of words, but not none.
        std::vector<std::size_t> wrong{c.words.text ? c.words.min : c.words.max + 1};
        if (c.words.min > 0)
            wrong.push_back(c.words.min - 1);
        if (c.words.step > 1)
            wrong.push_back(c.words.min + 1);
        for (const std::size_t n : wrong) {
            std::string line = name;
            for (std::size_t k = 0; k < n; ++k)
                line += " w" + std::to_string(k);
            out_.str("");
            EXPECT_EQ(run(line + "\n"), 1) << line;
            EXPECT_EQ(out_.str(), "prueba:1: " + name + ": usage: " + std::string(c.usage) + "\n")
                << line;
        }
    }
}

// Bad numbers through the commands: every message names the word and what was expected. The two
// pixel words of the pointer commands must be finite: a drag by nan pixels moved the pointer to
// nowhere.
TEST_F(ScenarioWordCountTest, ANumberThatIsNotOneNamesTheWordAndWhatWasExpected) {
    const struct {
        std::string line;
        std::string message;
    } cases[] = {
        {"screen 0 480", "screen: expected two whole numbers from 1 to 65535, found \"0\" and "
                         "\"480\""},
        {"frame-time 0",
         "frame-time: expected a number of seconds above 0 and at most 60, found \"0\""},
        {"frames 1e3", "frames: expected a whole number of frames from 0 to 10000000, found "
                       "\"1e3\""},
        {"seconds +1", "seconds: expected a number of seconds from 0 to 86400, found \"+1\""},
        {"time-scale 0x2", "time-scale: expected a time scale from 0 to 100, found \"0x2\""},
        {"seed 4294967296", "seed: expected a whole number from 0 to 4294967295, found "
                            "\"4294967296\""},
        {"tap inf 10", "tap: expected two numbers of pixels, found \"inf\" and \"10\""},
        {"move-at 10 nan", "move-at: expected two numbers of pixels, found \"10\" and \"nan\""},
        {"drag x nan 0", "drag: expected two numbers of pixels, found \"nan\" and \"0\""},
        {"drag x 1 1 0", "drag: expected a whole number of frames from 1 to 10000, found \"0\""},
        {"expect-count x -1", "expect-count: expected a whole number of objects, found \"-1\""},
        {"wait-requests 0",
         "wait-requests: expected a number of seconds above 0 and at most 600, found \"0\""},
        {"expect-near 0.1 \"\"", "expect-near: usage: expect-near TOLERANCE TEXT"},
    };
    for (const auto& c : cases) {
        out_.str("");
        EXPECT_EQ(run("open Sala\n" + c.line + "\n"), 1) << c.line;
        EXPECT_THAT(out_.str(), HasSubstr("prueba:2: " + c.message + "\n")) << c.line;
    }
}

template <class T> struct NumberCase {
    std::string word;
    NumberRange range;
    bool ok;
    T value;
};

template <class T> void checkNumbers(const std::vector<NumberCase<T>>& cases) {
    for (const NumberCase<T>& c : cases) {
        const Result<T> r = parseNumber<T>(c.word, "WHAT", c.range);
        ASSERT_EQ(r.ok(), c.ok) << c.word;
        if (c.ok) {
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(c.value)) {
                    EXPECT_TRUE(std::isnan(r.value())) << c.word;
                    continue;
                }
            }
            EXPECT_EQ(r.value(), c.value) << c.word;
        } else {
            EXPECT_EQ(failureText(r.problems()), "expected WHAT, found \"" + c.word + "\"");
        }
    }
}

// The one reader of numbers in scenario words: the whole word, plain decimal as std::from_chars
// reads it, held to its range.
TEST(ScenarioNumbers, WholeNumbersAreTheWholeWordInRange) {
    checkNumbers<std::int32_t>({
        {"7", {}, true, 7},
        {"-7", {}, true, -7},
        {"+7", {}, false, 0},
        {" 7", {}, false, 0},
        {"7 ", {}, false, 0},
        {"7s", {}, false, 0},
        {"2.5", {}, false, 0},
        {"1e3", {}, false, 0},
        {"", {}, false, 0},
        {"2147483647", {}, true, 2147483647},
        {"2147483648", {}, false, 0},
        {"4", {.low = 0, .high = 4}, true, 4},
        {"5", {.low = 0, .high = 4}, false, 0},
        {"0", {.low = 0, .high = 4, .aboveLow = true}, false, 0},
    });
    checkNumbers<std::uint32_t>({
        {"-1", {}, false, 0},
        {"4294967295", {}, true, 4294967295u},
        {"4294967296", {}, false, 0},
    });
}

TEST(ScenarioNumbers, RealNumbersAreFiniteUnlessTheRangeTakesAnything) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    checkNumbers<float>({
        {".5", {}, true, 0.5f},
        {"1e-3", {}, true, 1e-3f},
        {"-0.25", {}, true, -0.25f},
        {"+1", {}, false, 0},
        {"1,5", {}, false, 0},
        {"nan", {}, false, 0},
        {"inf", {}, false, 0},
        {"-inf", {}, false, 0},
        {"nan", {.finite = false}, true, nan},
        {"inf", {.finite = false}, true, inf},
        {"1", {.low = 0.0f, .high = 1.0f}, true, 1.0f},
        {"1.01", {.low = 0.0f, .high = 1.0f}, false, 0},
        {"0", {.low = 0.0f, .high = 1.0f, .aboveLow = true}, false, 0},
        {"0.001", {.low = 0.0f, .high = 1.0f, .aboveLow = true}, true, 0.001f},
    });
}

TEST(ScenarioNumbers, PixelsAreTwoFiniteNumbersNamedTogether) {
    const Result<Vec2> p = parsePixels("1.5", "-2");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.value(), Vec2(1.5f, -2.0f));
    const Result<Vec2> bad = parsePixels("1.5", "inf");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(failureText(bad.problems()),
              "expected two numbers of pixels, found \"1.5\" and \"inf\"");
}

// A failure's text reaches the report as written, line breaks included, where a problem of a file
// would have them escaped.
TEST(ScenarioNumbers, AFailureKeepsItsTextAsWritten) {
    const Result<void> failed =
        scenarioFailure("expected a line; the lines are:\n  [0 0.0000] x\n");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failureText(failed.problems()), "expected a line; the lines are:\n  [0 0.0000] x\n");
}

// The help lists every command's usage with its meaning under the heading of its section, the
// sections in the order of docs/scenarios.md, and each command once.
TEST(ScenarioHelp, ListsEveryCommandUnderItsSectionInThePagesOrder) {
    const std::string help = scenarioHelpText();
    for (const Command& c : ScenarioRunner::commandTable()) {
        const std::string entry =
            "\n  " + std::string(c.usage) + "\n      " + std::string(c.meaning) + "\n";
        const std::size_t at = help.find(entry);
        ASSERT_NE(at, std::string::npos) << c.usage << "\n" << help;
        EXPECT_EQ(help.find(entry, at + 1), std::string::npos) << c.usage;
        const std::string heading = "\n" + std::string(commandGroupTitle(c.group)) + "\n";
        const std::size_t headingAt = help.rfind(heading, at);
        ASSERT_NE(headingAt, std::string::npos) << c.usage;
        // No other heading comes between the command and its section's heading.
        for (const Command& other : ScenarioRunner::commandTable())
            if (other.group != c.group) {
                const std::size_t o =
                    help.find("\n" + std::string(commandGroupTitle(other.group)) + "\n");
                EXPECT_FALSE(o > headingAt && o < at) << c.usage << " under " << other.usage;
            }
    }
    for (const auto& [before, after] : {std::pair{CommandGroup::Scenes, CommandGroup::Tracking},
                                        std::pair{CommandGroup::Tracking, CommandGroup::Camera},
                                        std::pair{CommandGroup::Camera, CommandGroup::TesterTools}})
        EXPECT_LT(help.find("\n" + std::string(commandGroupTitle(before)) + "\n"),
                  help.find("\n" + std::string(commandGroupTitle(after)) + "\n"));
}

TEST(ScenarioHelp, TheCommandLineAsksForItWithScenarioHelp) {
    const char* scenarioHelp[] = {"aula", "--scenario-help"};
    const CommandLine line = parseCommandLine(2, scenarioHelp);
    EXPECT_EQ(line.request, CommandLine::Request::Help);
    EXPECT_TRUE(line.scenarioHelp);
    EXPECT_EQ(line.exitCode, 0);
    const char* both[] = {"aula", "--scenario-help", "--help"};
    EXPECT_FALSE(parseCommandLine(3, both).scenarioHelp);
    const char* plain[] = {"aula", "--help"};
    EXPECT_FALSE(parseCommandLine(2, plain).scenarioHelp);
}

} // namespace
} // namespace aula::test
