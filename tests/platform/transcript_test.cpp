// The transcript file: every line written as it is recorded, and a file that cannot be made or
// written (a full disk: /dev/full) reported with its path and the system's reason rather than
// left short without a word.
#include "platform/core/transcript.h"
#include "support/probe.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TranscriptFile, WritesEveryLineAsItIsRecorded) {
    TempAssets folder;
    const std::string path = (folder.root() / "t.txt").string();
    Transcript t;
    ASSERT_TRUE(t.openFile(path)) << t.fileError();
    t.setClock(3, 0.05);
    t.record("log info", "hola");
    EXPECT_EQ(contents(path), "[3 0.0500] log info hola\n") << "flushed with the line";
    t.record("scene", "");
    EXPECT_TRUE(t.closeFile());
    EXPECT_EQ(t.fileError(), "");
    EXPECT_EQ(contents(path), "[3 0.0500] log info hola\n[3 0.0500] scene\n");
    EXPECT_FALSE(t.recording()) << "a closed file records nothing more";
}

TEST(TranscriptFile, AFullDiskIsAWriteErrorNamingTheFileAndTheReason) {
    Transcript t;
    t.setRecording(true);
    ASSERT_TRUE(t.openFile("/dev/full")) << "/dev/full opens; only its writes fail";
    EXPECT_EQ(t.fileError(), "");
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
    const std::string path = (folder.root() / "no-existe" / "t.txt").string();
    Transcript t;
    EXPECT_FALSE(t.openFile(path));
    EXPECT_EQ(t.fileError(),
              "cannot open the transcript file " + path + ": No such file or directory");
    EXPECT_FALSE(t.recording());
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
    t.clear();
    EXPECT_EQ(t.forgotten(), 6u);
    EXPECT_EQ(t.recorded(), 6u);
    ASSERT_TRUE(t.closeFile());
    std::string all;
    for (int i = 0; i < 6; ++i)
        all += "[0 0.0000] log info l" + std::to_string(i) + "\n";
    EXPECT_EQ(contents(path), all);
}

} // namespace
} // namespace aula::test
