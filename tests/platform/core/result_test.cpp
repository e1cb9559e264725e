#include "platform/core/result.h"

#include <gtest/gtest.h>

namespace {

using aula::Problems;
using aula::Result;

TEST(ResultTest, AVoidResultIsASuccessUntilItHoldsProblems) {
    const Result<void> done;
    EXPECT_TRUE(done.ok());
    EXPECT_TRUE(done.problems().empty());
    EXPECT_EQ(done.message(), "");

    const Result<void> failed =
        Result<void>::failure("t.json:3:4: /objects/0", "missing key \"id\"");
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(static_cast<bool>(failed));
    ASSERT_EQ(failed.problems().size(), 1u);
    EXPECT_EQ(failed.message(), "t.json:3:4: /objects/0: missing key \"id\"");
}

// Every result lists its problems one a line, a problem without a place as its text alone, and
// text from a file cannot start a line of its own.
TEST(ResultTest, MessagesListEveryProblemOneALine) {
    const Problems problems{{"", "the asset path is empty"}, {"a.json", "line\nbreak"}};
    const Result<void> none(problems);
    const Result<int> number(problems);
    const std::string expected = "the asset path is empty\na.json: line\\nbreak";
    EXPECT_EQ(none.message(), expected);
    EXPECT_EQ(number.message(), expected);
    EXPECT_TRUE(Result<int>(7).ok());
}

} // namespace
