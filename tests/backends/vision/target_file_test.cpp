/*
 * Writes compiled targets to files, reads them back singly or as a folder, and checks that good
 * files survive exactly and bad ones are refused with a precise message. A file is a 12-byte
 * header, eight of magic and four of version, followed by sections made of a four-byte tag, an
 * eight-byte length and a payload. The fixture compiles one sample for the whole suite and writes
 * it to a new folder before each test. Tests then alter a copy of its bytes, put that in place of
 * the file and read it again. The last test uses no fixture and loads the folder of targets made
 * by the build.
 */
#include "backends/vision/target_compiler.h"
#include "backends/vision/target_file.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

namespace aula::vision {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> slurp(const fs::path& file) {
    // Binary mode prevents newline translation, and the stream buffer iterators don't skip
    // whitespace, so the bytes come back exactly as stored.
    std::ifstream f(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void spill(const fs::path& file, const std::vector<unsigned char>& bytes) {
    // Truncating matters when a shortened copy replaces a longer file, since no old tail may
    // remain. The stream closes on return, so a reader opened afterwards finds all the bytes.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

CompiledTarget sampleTarget(const std::string& name, unsigned seed) {
    cv::Mat picture(300, 400, CV_8UC3, cv::Scalar(180, 170, 160));
    // The fixed seed gives the same picture on each run; different seeds give targets with
    // different contents.
    std::mt19937 random(seed);
    for (int i = 0; i < 1500; ++i) {
        const cv::Point p(static_cast<int>(random() % 400), static_cast<int>(random() % 300));
        const int s = 2 + static_cast<int>(random() % 9);
        cv::rectangle(picture, p, p + cv::Point(s, s), cv::Scalar(random() % 256, 40, 30),
                      cv::FILLED);
    }
    // The width has a fraction, so a writer or reader that rounded it to whole millimetres would
    // fail the round trip.
    std::vector<CompiledTarget> set{compileTarget(name, picture, 135.5)};
    rateTargets(set);
    return set.front();
}

// The offset of a section's tag in a target file's bytes.
std::size_t sectionAt(const std::vector<unsigned char>& bytes, const char* tag) {
    // Skips the magic and the version; the first section's tag starts here.
    std::size_t at = 12;
    while (at + 12 <= bytes.size()) {
        if (std::memcmp(bytes.data() + at, tag, 4) == 0)
            return at;
        // Copied with memcpy because a length can lie at any offset, aligned or not.
        std::uint64_t length = 0;
        std::memcpy(&length, bytes.data() + at + 4, 8);
        // Steps over tag, length and payload: a section at 12 with 8 bytes of payload puts the
        // next tag at 32.
        at += 12 + static_cast<std::size_t>(length);
    }
    // Marks the test as failed but doesn't stop it; the 0 is only there because the function has
    // to return something.
    ADD_FAILURE() << "no section " << tag;
    return 0;
}

// Overwrites four bytes in the machine's own byte order and never grows the vector, so `at` + 4
// must lie within it.
void putU32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t v) {
    std::memcpy(bytes.data() + at, &v, 4);
}

// Gives each test a valid target file, its path and its bytes. `sample_` is shared by the whole
// suite, so a test that needs a changed target changes a copy.
class TargetFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sample_ = new CompiledTarget(sampleTarget("actividad09", 4)); }
    static void TearDownTestSuite() {
        delete sample_;
        sample_ = nullptr;
    }
    void SetUp() override {
        // The test's name is part of the folder's name, so tests running at the same time in
        // separate processes don't overwrite each other's files.
        dir_ = fs::temp_directory_path() /
               ("aula-target-file-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, which could otherwise be counted by the
        // tests that load the whole folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "actividad09.target";
        const Result<void> written = writeTargetFile(file_, *sample_);
        // A fatal failure here keeps the test's body from running on a file that was never
        // written.
        ASSERT_TRUE(written.ok()) << written.message();
        bytes_ = slurp(file_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static CompiledTarget* sample_;
    fs::path dir_, file_;
    std::vector<unsigned char> bytes_;
};
CompiledTarget* TargetFile::sample_ = nullptr;

TEST_F(TargetFile, RoundTripKeepsEverything) {
    const auto read = readTargetFile(file_);
    ASSERT_TRUE(read.ok()) << read.message();
    const CompiledTarget& a = *sample_;
    const CompiledTarget& b = read.value();
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.printedWidthMm, a.printedWidthMm);
    // NORM_INF is the largest difference between any two matching elements, so 0 means that the
    // pictures are identical.
    EXPECT_EQ(cv::norm(a.reference, b.reference, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(a.printed, b.printed, cv::NORM_INF), 0.0);
    // Makes sure that the loop below has a good number of keypoints to compare.
    ASSERT_GT(a.keypoints.size(), 100u);
    ASSERT_EQ(b.keypoints.size(), a.keypoints.size());
    for (std::size_t i = 0; i < a.keypoints.size(); ++i) {
        // Floating-point fields are compared exactly, since storing them must not lose a bit.
        EXPECT_EQ(b.keypoints[i].pt, a.keypoints[i].pt);
        EXPECT_EQ(b.keypoints[i].size, a.keypoints[i].size);
        EXPECT_EQ(b.keypoints[i].angle, a.keypoints[i].angle);
        EXPECT_EQ(b.keypoints[i].response, a.keypoints[i].response);
        EXPECT_EQ(b.keypoints[i].octave, a.keypoints[i].octave);
    }
    EXPECT_EQ(cv::norm(a.descriptors, b.descriptors, cv::NORM_INF), 0.0);
    EXPECT_EQ(b.trackingPoints, a.trackingPoints);
    EXPECT_EQ(b.quality.features, a.quality.features);
    EXPECT_EQ(b.quality.coverage, a.quality.coverage);
    EXPECT_EQ(b.quality.distinctiveness, a.quality.distinctiveness);
    EXPECT_EQ(b.quality.crossDistinctiveness, a.quality.crossDistinctiveness);
    EXPECT_EQ(b.quality.score, a.quality.score);
    // After a successful write, nothing may remain under the `.partial` name beside the target.
    EXPECT_FALSE(fs::exists(dir_ / "actividad09.target.partial"));
}

// Each damaged file is refused with a message naming the file, where, and what was expected.
struct Damage {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing; it edits the
    // bytes in place.
    void (*spoil)(std::vector<unsigned char>&);
    const char* message; // a part of the problem's text
};

// Each case makes one kind of damage to a valid file and expects the single problem the reader
// reports for it. The messages are matched in part, so a change to the reader's wording or to the
// format's layout has to be made here too.
TEST_F(TargetFile, DamagedFilesAreRefusedWithTheirReason) {
    // Offsets count from a section's tag, so + 12 is the start of its payload. In KEYP that is the
    // keypoint count, with the first keypoint's x at + 16; in DESC it is the number of
    // descriptors, with their width at + 16. The count 0x7fffffff is chosen for its size: times 24
    // bytes it is about 51.5 billion, beyond 32 bits, so a length check done in 32 bits would wrap
    // around.
    const Damage cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "byte 0: expected the target file magic"},
        {"cut in the magic", [](auto& b) { b.resize(5); }, "found only 5 bytes left"},
        {"cut in the version", [](auto& b) { b.resize(10); }, "expected the format version"},
        {"cut after the header", [](auto& b) { b.resize(12); },
         "byte 12: expected section NAME (a tag and a length, 12 bytes), found the end of the "
         "file"},
        {"cut in the keypoints", [](auto& b) { b.resize(sectionAt(b, "KEYP") + 40); },
         "(section KEYP)"},
        {"cut in the descriptors", [](auto& b) { b.resize(sectionAt(b, "DESC") + 30); },
         "bytes but only"},
        {"cut in the printed picture", [](auto& b) { b.resize(sectionAt(b, "PRNT") + 200); },
         "section claims"},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, "found \"XULATGT\\x00\": not a target file"},
        {"version 0", [](auto& b) { putU32(b, 8, 0); },
         "byte 8: the file is of format version 0 and this build reads version 1: compile the "
         "target again"},
        {"version 2", [](auto& b) { putU32(b, 8, 2); },
         "format version 2 and this build reads version 1"},
        {"keypoint count too large",
         [](auto& b) { putU32(b, sectionAt(b, "KEYP") + 12, 0x7fffffff); },
         "expected 2147483647 keypoints of 24 bytes"},
        {"descriptor count not the keypoint count",
         [](auto& b) { putU32(b, sectionAt(b, "DESC") + 12, 3); },
         "expected one descriptor per keypoint"},
        {"descriptor width", [](auto& b) { putU32(b, sectionAt(b, "DESC") + 16, 64); },
         "expected descriptors 32 bytes wide, found 64"},
        {"tracking point count", [](auto& b) { putU32(b, sectionAt(b, "TRCK") + 12, 5); },
         "(section TRCK): expected 5 tracking points"},
        {"garbage reference picture",
         [](auto& b) {
             // The first 30 bytes of the payload stay whole, which covers the PNG signature and
             // the header fields, so the data looks like a PNG at first and fails only further in.
             // The section's tag and length are untouched too, so looking up KEYP in each round
             // still works.
             for (std::size_t i = sectionAt(b, "REFP") + 12 + 30; i < sectionAt(b, "KEYP"); ++i)
                 b[i] = static_cast<unsigned char>(i * 7);
         },
         "(section REFP): expected the grey reference picture"},
        {"not a PNG", [](auto& b) { b[sectionAt(b, "PRNT") + 12] = 'J'; },
         "(section PRNT): expected a PNG picture"},
        {"a keypoint off the picture",
         [](auto& b) {
             // Finite, but far beyond the width of the reference picture, so only a range check
             // can catch it.
             const float x = 1e6f;
             std::memcpy(b.data() + sectionAt(b, "KEYP") + 16, &x, 4);
         },
         "keypoint 0's x from 0 to"},
        {"a non-finite width",
         [](auto& b) {
             // Comparisons with NaN are false, so a test for too small or too large would let it
             // through; the reader needs a separate check for finite values.
             const double w = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(b.data() + sectionAt(b, "WDTH") + 12, &w, 8);
         },
         "(section WDTH): expected a finite printed width"},
        {"a score out of range",
         [](auto& b) {
             // The score is the last field used here: a four-byte number and 24 more bytes come
             // before it in the payload.
             const double s = 250.0;
             std::memcpy(b.data() + sectionAt(b, "QUAL") + 12 + 4 + 24, &s, 8);
         },
         "expected score from 0 to 100, found 250"},
        {"sections out of order",
         [](auto& b) { std::memcpy(b.data() + sectionAt(b, "WDTH"), "QUAL", 4); },
         "expected section WDTH, found the tag \"QUAL\""},
        {"bytes after the end", [](auto& b) { b.push_back(0); },
         "1 unexpected bytes after the last section"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        // A new copy for each case, so that damage doesn't add up from one case to the next.
        std::vector<unsigned char> bytes = bytes_;
        d.spoil(bytes);
        spill(file_, bytes);
        const auto read = readTargetFile(file_);
        ASSERT_FALSE(read.ok());
        // The reader stops at the first problem instead of listing those that follow from it.
        ASSERT_EQ(read.problems().size(), 1u);
        const std::string message = read.message();
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the file's path and a byte position.
        EXPECT_EQ(message.rfind(file_.string() + ": byte ", 0), 0u) << message;
        EXPECT_NE(message.find(d.message), std::string::npos) << message;
    }
}

// Replaces a section's bytes (after its tag and length) with `payload`.
void replaceSection(std::vector<unsigned char>& bytes, const char* tag,
                    const std::vector<unsigned char>& payload) {
    const std::size_t at = sectionAt(bytes, tag);
    std::uint64_t length = 0;
    std::memcpy(&length, bytes.data() + at + 4, 8);
    const auto from = bytes.begin() + static_cast<long>(at + 12);
    bytes.erase(from, from + static_cast<long>(length));
    // The position is worked out again because erasing made `from` invalid.
    bytes.insert(bytes.begin() + static_cast<long>(at + 12), payload.begin(), payload.end());
    // The stored length must match the new payload, or the reader would look for the next section
    // in the wrong place.
    length = payload.size();
    std::memcpy(bytes.data() + at + 4, &length, 8);
}

std::vector<unsigned char> pngOf(const cv::Mat& picture) {
    std::vector<unsigned char> png;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be used
    // in a function that returns one.
    EXPECT_TRUE(cv::imencode(".png", picture, png));
    return png;
}

// The stored pictures are PNG files whatever wrote them: pictures from another encoder (libpng,
// through OpenCV) read back pixel for pixel, colour in OpenCV's BGR order, and a reference that is
// not one grey channel is refused rather than converted.
TEST_F(TargetFile, StoredPicturesFromAnyPngEncoderReadExactlyAndTheirKindIsChecked) {
    cv::Mat colourReference;
    cv::cvtColor(sample_->reference, colourReference, cv::COLOR_GRAY2BGR);
    cv::Mat deepReference;
    // Multiplying by 257 stretches 0–255 exactly over 0–65535 (255 × 257 = 65535), so the picture
    // shows the same greys and differs only in its depth.
    sample_->reference.convertTo(deepReference, CV_16U, 257.0);
    struct Case {
        const char* what;
        const char* tag;
        cv::Mat picture;
        const char* refused; // null when the file reads
    };
    const Case cases[] = {
        {"a grey reference from libpng", "REFP", sample_->reference, nullptr},
        {"a colour printed picture from libpng", "PRNT", sample_->printed, nullptr},
        {"a reference in colour", "REFP", colourReference,
         "(section REFP): expected the grey reference picture, found a picture of another kind"},
        {"a reference of 16 bits a channel", "REFP", deepReference,
         "(section REFP): expected the grey reference picture, found a picture of another kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = bytes_;
        replaceSection(bytes, c.tag, pngOf(c.picture));
        spill(file_, bytes);
        const auto read = readTargetFile(file_);
        if (c.refused) {
            ASSERT_FALSE(read.ok());
            EXPECT_NE(read.message().find(c.refused), std::string::npos) << read.message();
            // A refused file has no value to compare, so the checks below are for the readable
            // cases.
            continue;
        }
        ASSERT_TRUE(read.ok()) << read.message();
        // Both pictures are compared although just one was replaced, which shows that a section of
        // a new length leaves the other intact.
        EXPECT_EQ(cv::norm(read.value().reference, sample_->reference, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(read.value().printed, sample_->printed, cv::NORM_INF), 0.0);
    }
}

TEST_F(TargetFile, EveryTruncationIsRefusedCleanly) {
    // Cut at 300 places over the whole file: every length check is reached somewhere, and none
    // reads past the end (AddressSanitizer runs this too).
    const std::size_t step = bytes_.size() / 300 + 1;
    // Stops short of the full size, because the whole file is valid and would be read.
    for (std::size_t size = 0; size < bytes_.size(); size += step) {
        spill(file_,
              std::vector<unsigned char>(bytes_.begin(), bytes_.begin() + static_cast<long>(size)));
        const auto read = readTargetFile(file_);
        ASSERT_FALSE(read.ok()) << "cut at " << size;
        EXPECT_NE(read.message().find(file_.string()), std::string::npos);
    }
}

TEST_F(TargetFile, MissingFileIsAProblemNamingIt) {
    const auto read = readTargetFile(dir_ / "none.target");
    ASSERT_FALSE(read.ok());
    // The full text is compared: with no file open there is no byte position to give, unlike the
    // messages for damaged files.
    EXPECT_EQ(read.message(), (dir_ / "none.target").string() + ": cannot open the target file");
}

TEST_F(TargetFile, WriterRefusesAnIncompleteTarget) {
    CompiledTarget t = *sample_;
    // Assigning an empty picture replaces only this copy's; writing into its pixels instead would
    // change `sample_`, since copies of a cv::Mat share their data.
    t.printed = cv::Mat();
    const std::string where = (dir_ / "x.target").string() + ": ";
    const Result<void> noPrinted = writeTargetFile(dir_ / "x.target", t);
    EXPECT_FALSE(noPrinted.ok());
    EXPECT_EQ(noPrinted.message().rfind(where, 0), 0u) << "names the file: " << noPrinted.message();
    EXPECT_NE(noPrinted.message().find("a colour printed picture"), std::string::npos)
        << noPrinted.message();
    // A refused target must not leave a file behind that a later load of the folder would pick up.
    EXPECT_FALSE(fs::exists(dir_ / "x.target"));
    // Restores the printed picture, so that the descriptors are the only thing wrong in the second
    // attempt.
    t = *sample_;
    t.descriptors = t.descriptors.rowRange(0, 3).clone();
    const Result<void> fewDescriptors = writeTargetFile(dir_ / "x.target", t);
    EXPECT_FALSE(fewDescriptors.ok());
    EXPECT_NE(fewDescriptors.message().find("one 32-byte descriptor per keypoint"),
              std::string::npos)
        << fewDescriptors.message();
}

TEST_F(TargetFile, DatabaseLoadsInNameOrderAndABadFileCostsOnlyItself) {
    // Written after the fixture's actividad09 but expected before it, so the order of loading
    // can't come from the order of writing.
    CompiledTarget other = sampleTarget("actividad07", 8);
    const Result<void> written = writeTargetFile(dir_ / "actividad07.target", other);
    ASSERT_TRUE(written.ok()) << written.message();
    // A damaged file, a file of another kind, and a second file holding an existing name.
    std::vector<unsigned char> broken = bytes_;
    broken.resize(broken.size() / 2);
    spill(dir_ / "actividad08.target", broken);
    spill(dir_ / "notes.txt", {'h', 'i'});
    // Holds the name actividad07 under another file name. The name inside the file decides what
    // counts as a duplicate, and the file that sorts first is kept.
    const Result<void> copied = writeTargetFile(dir_ / "zz-copy.target", other);
    ASSERT_TRUE(copied.ok()) << copied.message();

    const TargetDatabase db = loadTargetDatabase(dir_);
    // Five files are in the folder: two load, two are reported as problems, and notes.txt is
    // ignored without a problem. The fatal check also protects the indexing below.
    ASSERT_EQ(db.targets.size(), 2u);
    EXPECT_EQ(db.targets[0]->name, "actividad07");
    EXPECT_EQ(db.targets[1]->name, "actividad09");
    ASSERT_NE(db.find("actividad09"), nullptr);
    EXPECT_EQ(db.find("actividad09")->keypoints.size(), sample_->keypoints.size());
    // The damaged file can't be found by name, yet the files after it were still loaded.
    EXPECT_EQ(db.find("actividad08"), nullptr);
    ASSERT_EQ(db.problems.size(), 2u);
    // Problems come in the order of the file names too, so the damaged file is listed before the
    // duplicate.
    EXPECT_NE(db.problems[0].where.find("actividad08.target"), std::string::npos);
    EXPECT_NE(db.problems[1].where.find("zz-copy.target"), std::string::npos);
    EXPECT_NE(db.problems[1].what.find("already loaded"), std::string::npos);
}

TEST_F(TargetFile, MissingFolderIsAProblem) {
    // A folder that can't be listed gives an empty database with one problem, so callers have to
    // look at `problems` to tell it from an empty folder.
    const TargetDatabase db = loadTargetDatabase(dir_ / "nowhere");
    EXPECT_TRUE(db.targets.empty());
    ASSERT_EQ(db.problems.size(), 1u);
    EXPECT_NE(db.problems[0].what.find("cannot list the target folder"), std::string::npos);
}

TEST(TargetFileCards, BuildDatabaseHoldsEveryCard) {
    const TargetDatabase db = loadTargetDatabase(AULA_TARGETS_DIR);
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(db.problems.empty()) << db.problems.front().toString();
    for (const char* name :
         {"actividad01", "actividad02", "actividad03", "actividad04", "actividad05"}) {
        const CompiledTarget* t = db.find(name);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(t, nullptr) << name;
        EXPECT_GE(t->quality.score, kMinimumTargetScore) << name;
    }
}

} // namespace
} // namespace aula::vision
