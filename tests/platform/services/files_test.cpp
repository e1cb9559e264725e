// The persistent-data folder: the separator rule, whether a file exists, and appending text byte
// for byte, with failures that name the path and the reason and leave nothing behind.
#include "app/runtime.h"
#include "platform/core/failure.h"
#include "platform/core/transcript.h"
#include "platform/services/files.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>

namespace aula::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class FilesTest : public ::testing::Test {
protected:
    FilesTest() {
        transcript_.setRecording(true);
        files_.setPersistentDataPath(folder_.path().string());
    }

    std::string data() const { return files_.persistentDataPath(); }
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& l : transcript_.lines())
            out.push_back(l.body);
        return out;
    }

    TemporaryFolder folder_{"aula-files-test"};
    Transcript transcript_;
    Files files_{transcript_};
};

TEST_F(FilesTest, APathGetsOneSeparatorAtItsEnd) {
    const std::pair<std::string, std::string> cases[] = {
        {"/data/app/files", "/data/app/files/"},
        {"/data/app/files/", "/data/app/files/"},
        {"relativo", "relativo/"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& [given, kept] : cases) {
        files_.setPersistentDataPath(given);
        EXPECT_EQ(files_.persistentDataPath(), kept) << "given \"" << given << "\"";
    }
}

TEST_F(FilesTest, AppendCreatesTheFileThenAppendsExactlyTheBytesGiven) {
    const std::string marker = data() + "visto.txt";
    EXPECT_FALSE(files_.exists(marker));
    files_.appendText(marker, "1");
    EXPECT_EQ(bytesOf(marker), "1") << "one byte 0x31: no byte-order mark, no line break";
    files_.appendText(marker, "1");
    EXPECT_EQ(bytesOf(marker), "11");
    files_.appendText(marker, "");
    EXPECT_EQ(bytesOf(marker), "11");
    files_.appendText(data() + "otra.txt", "ñ\n");
    EXPECT_EQ(bytesOf(data() + "otra.txt"), "\xc3\xb1\n") << "UTF-8 as given";
    EXPECT_TRUE(files_.exists(marker));
    // Paths inside the folder are written relative to it, so that runs in different temporary
    // folders give the same lines; a line break in the text is escaped to keep one line.
    EXPECT_THAT(lines(), ElementsAre("file append visto.txt 1", "file append visto.txt 1",
                                     "file append visto.txt", "file append otra.txt ñ\\n"));
}

TEST_F(FilesTest, APathOutsideTheFolderIsWrittenAsGiven) {
    TemporaryFolder elsewhere("aula-files-other");
    const std::string path = (elsewhere.path() / "x.txt").string();
    files_.appendText(path, "a\\b\tc\x01");
    EXPECT_THAT(lines(), ElementsAre("file append " + path + " a\\\\b\\tc\\x01"));
    EXPECT_EQ(bytesOf(path), "a\\b\tc\x01");
}

struct FailureCase {
    std::string name;
    std::string path; // relative to the data folder
    std::string reason;
    void (*prepare)(const fs::path& folder);
};

// Each failure names the path and the reason, writes nothing and makes no file, so that a marker
// that could not be written is not taken for one that was.
TEST_F(FilesTest, AFailedAppendNamesThePathAndTheReasonAndLeavesNothing) {
    const FailureCase cases[] = {
        {"missing folder", "falta/visto.txt", "No such file or directory", [](const fs::path&) {}},
        {"folder in the way", "visto.txt", "Is a directory",
         [](const fs::path& f) { fs::create_directory(f / "visto.txt"); }},
        {"file in the way of the folder", "archivo/visto.txt", "Not a directory",
         [](const fs::path& f) { std::ofstream(f / "archivo") << "x"; }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder("aula-files-fail");
        c.prepare(folder.path());
        files_.setPersistentDataPath(folder.path().string());
        const std::string path = data() + c.path;
        try {
            files_.appendText(path, "1");
            ADD_FAILURE() << "expected a ServiceFailure";
        } catch (const ServiceFailure& e) {
            EXPECT_EQ(std::string(e.what()), "cannot open \"" + path + "\" to append: " + c.reason);
        }
        EXPECT_FALSE(files_.exists(path));
        EXPECT_THAT(lines(), IsEmpty());
    }
}

TEST_F(FilesTest, AFullDiskIsReportedWhenTheFileIsClosed) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "this system has no /dev/full";
    try {
        files_.appendText("/dev/full", "1");
        ADD_FAILURE() << "expected a ServiceFailure";
    } catch (const ServiceFailure& e) {
        EXPECT_EQ(std::string(e.what()), "cannot append to \"/dev/full\": No space left on device");
    }
    EXPECT_THAT(lines(), IsEmpty());
}

// A write cut short undoes itself: a file the append made is removed, one that was there gets its
// old bytes back. The process's file-size limit makes the kernel refuse the bytes past it.
TEST_F(FilesTest, AWriteCutShortLeavesTheFileAsItWas) {
    struct SizeLimit {
        explicit SizeLimit(rlim_t bytes) {
            getrlimit(RLIMIT_FSIZE, &before);
            previous = std::signal(SIGXFSZ, SIG_IGN); // a refused write then fails with EFBIG
            rlimit limit = before;
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~SizeLimit() {
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, previous);
        }
        rlimit before{};
        void (*previous)(int) = nullptr;
    };
    const std::string fresh = data() + "nuevo.txt";
    const std::string kept = data() + "visto.txt";
    files_.appendText(kept, "11");
    {
        SizeLimit limit(4);
        for (const std::string& path : {fresh, kept}) {
            try {
                files_.appendText(path, "123456789");
                ADD_FAILURE() << "expected a ServiceFailure for " << path;
            } catch (const ServiceFailure& e) {
                EXPECT_EQ(std::string(e.what()),
                          "cannot append to \"" + path + "\": File too large");
            }
        }
    }
    EXPECT_FALSE(files_.exists(fresh)) << "no marker is left that was never written whole";
    EXPECT_EQ(bytesOf(kept), "11");
    EXPECT_THAT(lines(), ElementsAre("file append visto.txt 11"));
}

TEST_F(FilesTest, WithoutAFolderNothingIsWritten) {
    // A bare name would otherwise land in the working folder, which is made the test's own here.
    struct InFolder {
        explicit InFolder(const fs::path& to) : before(fs::current_path()) { fs::current_path(to); }
        ~InFolder() { fs::current_path(before); }
        fs::path before;
    } inside(folder_.path());
    Files unset(transcript_);
    try {
        unset.appendText("visto.txt", "1");
        ADD_FAILURE() << "expected a ServiceFailure";
    } catch (const ServiceFailure& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot append to \"visto.txt\": no persistent-data folder has been set");
    }
    EXPECT_FALSE(fs::exists(folder_.path() / "visto.txt"));
}

// Only a file counts: a folder of that name, or a path through a file, answers no.
TEST_F(FilesTest, ExistsAnswersForFilesOnly) {
    std::ofstream(folder_.path() / "lleno.txt") << "1";
    std::ofstream(folder_.path() / "vacio.txt").close();
    fs::create_directory(folder_.path() / "carpeta");
    const std::pair<std::string, bool> cases[] = {
        {"lleno.txt", true}, {"vacio.txt", true},    {"carpeta", false},
        {"nada.txt", false}, {"lleno.txt/x", false}, {"carpeta/nada.txt", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(files_.exists(data() + name), expected) << name;
}

} // namespace
} // namespace aula::test
