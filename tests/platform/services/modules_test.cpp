/*
 * Checks how libaula-<name>.so modules are looked up, loaded and reported when they fail. Most
 * tests give loadModuleFrom an explicit list of folders under a scratch directory, so they control
 * what is found; others go through loadModule and videoModule, which choose the folders
 * themselves. A load yields either an entry pointer or a problem text, and the tests check the
 * wording of that text as well as the null entry. The tests that load the real video and camera
 * modules need those libraries to be built where the program can find them.
 */
#include "platform/services/modules.h"
#include "platform/services/video_module.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace aula {
namespace {

namespace fs = std::filesystem;

class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the path, so tests of this fixture running at once do
        // not delete each other's files.
        dir_ = fs::temp_directory_path() /
               ("aula-modules-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that stopped before TearDown may have left; a stale module there could
        // satisfy a lookup meant to fail.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ModulesTest, TheFoldersAreBesideTheExecutableThenWhereAnInstallPutsThem) {
    const std::vector<fs::path> folders = moduleFolders("/opt/aula/bin/aula");
    const std::vector<fs::path> want{"/opt/aula/bin", "/opt/aula/lib/aula", "/opt/aula/lib"};
    EXPECT_EQ(folders, want);
}

TEST_F(ModulesTest, AMissingModuleNamesItsFileAndTheFoldersLookedIn) {
    const LoadedModule m = loadModuleFrom("nowhere", {dir_, dir_ / "lib"});
    EXPECT_EQ(m.entry, nullptr);
    EXPECT_NE(m.problem.find("libaula-nowhere.so"), std::string::npos) << m.problem;
    EXPECT_NE(m.problem.find(dir_.string() + ", " + (dir_ / "lib").string()), std::string::npos)
        << m.problem;
    // The dynamic loader's own account ends the line.
    EXPECT_NE(m.problem.find("cannot open shared object file"), std::string::npos) << m.problem;
}

TEST_F(ModulesTest, AFileThatIsNoSharedObjectGivesTheLoadersReason) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader opens the file.
    std::ofstream(dir_ / "libaula-broken.so") << "not a shared object";
    const LoadedModule m = loadModuleFrom("broken", {dir_});
    EXPECT_EQ(m.entry, nullptr);
    // rfind with position 0 can only match at the start, which makes this a prefix check.
    EXPECT_EQ(
        m.problem.rfind("cannot load module " + (dir_ / "libaula-broken.so").string() + ": ", 0),
        0u)
        << m.problem;
    // What dlerror() says follows the path: the file is named again with the loader's reason.
    EXPECT_GT(m.problem.size(),
              ("cannot load module " + (dir_ / "libaula-broken.so").string() + ": ").size() + 10)
        << m.problem;
}

TEST_F(ModulesTest, AModuleFoundInALaterFolderIsLoaded) {
    // The video module is built beside the test program; copied into a second folder it is found
    // there after the first folder turns out empty.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // Only "second" is created; "first" does not exist at all, and the search must still go on
    // past it.
    fs::create_directories(dir_ / "second");
    fs::copy_file(self.parent_path() / "libaula-video.so", dir_ / "second" / "libaula-video.so");
    const LoadedModule m = loadModuleFrom("video", {dir_ / "first", dir_ / "second"});
    ASSERT_NE(m.entry, nullptr) << m.problem;
    // The cast is unchecked: it is right only because the module asked for is "video".
    const auto* video = static_cast<const VideoModule*>(m.entry);
    EXPECT_NE(video->readLength, nullptr);
    EXPECT_NE(video->open, nullptr);
}

TEST_F(ModulesTest, TheAppsModulesLoadOnceAndThenAnswerTheSame) {
    for (const char* name : {"video", "camera"}) {
        SCOPED_TRACE(name);
        const LoadedModule first = loadModule(name);
        ASSERT_NE(first.entry, nullptr) << first.problem;
        // Equal entry pointers show that the second call answers with the same module.
        EXPECT_EQ(loadModule(name).entry, first.entry);
    }
    const LoadedModule missing = loadModule("nowhere");
    EXPECT_EQ(missing.entry, nullptr);
    EXPECT_NE(missing.problem.find("libaula-nowhere.so"), std::string::npos) << missing.problem;
}

TEST_F(ModulesTest, TheVideoModuleReadsALengthAndSaysWhyItCannot) {
    const Result<const VideoModule*> video = videoModule();
    ASSERT_TRUE(video) << video.message();
    ASSERT_NE(video.value(), nullptr);
    std::ofstream(dir_ / "text.mp4") << "this is not a video";
    const VideoLength length = video.value()->readLength(dir_ / "text.mp4");
    EXPECT_EQ(length.seconds, 0.0);
    EXPECT_NE(length.problem.find("cannot open it as a video"), std::string::npos)
        << length.problem;
}

} // namespace
} // namespace aula
