// The benchmarks' child runs: what a child printed, how it ended and how much memory it held are
// what the memory and frame figures are made of, so a wrong unit or a lost exit would skew them
// all.
#include "../../bench/child_process.h"

#include <gtest/gtest.h>

namespace aula::bench {
namespace {

ChildRun shell(const std::string& script, const std::map<std::string, std::string>& env = {}) {
    return runChild("/bin/sh", {"-c", script}, env);
}

TEST(ChildRun, KeepsTheOutputAndTheExitCode) {
    const ChildRun run = shell("printf 'frame_wall_ms 0.5\\n'; exit 3");
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_FALSE(run.succeeded());
    EXPECT_EQ(run.outcome(), "exit 3");
    EXPECT_EQ(run.output, "frame_wall_ms 0.5\n");
}

TEST(ChildRun, NamesTheSignalThatEndedIt) {
    const ChildRun run = shell("kill -SEGV $$");
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.signal, 11);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.outcome(), "signal 11");
}

TEST(ChildRun, SetsItsEnvironmentOverThisOne) {
    ::setenv("AULA_CHILD_KEPT", "kept", 1);
    ::setenv("AULA_CHILD_SET", "old", 1);
    const ChildRun run = shell("printf '%s %s' \"$AULA_CHILD_KEPT\" \"$AULA_CHILD_SET\"",
                               {{"AULA_CHILD_SET", "new"}});
    ::unsetenv("AULA_CHILD_KEPT");
    ::unsetenv("AULA_CHILD_SET");
    ASSERT_TRUE(run.succeeded()) << run.outcome();
    EXPECT_EQ(run.output, "kept new");
}

TEST(ChildRun, ReportsAProgramThatIsNotThere) {
    const ChildRun run = runChild("/nonexistent/aula-floor-gl", {});
    EXPECT_FALSE(run.started);
    EXPECT_NE(run.outcome().find("/nonexistent/aula-floor-gl"), std::string::npos) << run.outcome();
}

// dd holds one block of the size asked for, so its peak is at least that many megabytes, and a
// program that holds nothing stays far below it.
TEST(ChildRun, MeasuresThePeakResidentMemoryInMegabytes) {
    // The child's own peak shows only above this process's, which the kernel counts in too.
    const double ours = ownPeakRssMb();
    ASSERT_GT(ours, 0.0);
    const int mb = static_cast<int>(ours) + 128;
    const ChildRun big = shell("exec dd if=/dev/zero of=/dev/null bs=" + std::to_string(mb) +
                               "M count=1 2>/dev/null");
    const ChildRun small = shell("exec true");
    ASSERT_TRUE(big.succeeded()) << big.outcome();
    ASSERT_TRUE(small.succeeded()) << small.outcome();
    EXPECT_GE(big.peakRssMb, mb - 8.0);
    EXPECT_LT(big.peakRssMb, mb + 64.0);
    EXPECT_FALSE(big.peakIsOurs);
    EXPECT_TRUE(small.peakIsOurs) << small.peakRssMb << " MB against our " << ours;
}

TEST(FigureLine, ReadsTheNumberOfTheLineNamed) {
    struct Case {
        const char* output;
        const char* name;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"frame_wall_ms 0.7213\nframe_process_cpu_ms 1.5\n", "frame_process_cpu_ms", 1.5},
        {"frame_wall_ms 0.7213\nframe_process_cpu_ms 1.5", "frame_wall_ms", 0.7213},
        {"frame_wall_ms_p99 9\nframe_wall_ms 2\n", "frame_wall_ms", 2.0},
        {"note: frame_wall_ms 3\n", "frame_wall_ms", std::nullopt},
        {"frame_wall_ms nan-ish\n", "frame_wall_ms", std::nullopt},
        {"frame_wall_ms\n", "frame_wall_ms", std::nullopt},
        {"frame_wall_ms inf\n", "frame_wall_ms", std::nullopt},
        {"frame_wall_ms 2.5 ms\n", "frame_wall_ms", std::nullopt},
        {"frame_wall_ms 2.5\r\n", "frame_wall_ms", 2.5},
        {"", "frame_wall_ms", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(figureLine(c.output, c.name), c.expected) << c.output;
}

} // namespace
} // namespace aula::bench
