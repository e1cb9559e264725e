// PNG files of pictures in memory: what is written reads back the same, and a picture or a file
// that cannot be used is a problem naming the file and what was wrong, leaving no file behind.
#include "backends/desktop/gl/picture.h"
#include "support/probe.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(PictureFileTest, WhatIsWrittenReadsBackPixelForPixel) {
    TempAssets folder;
    const std::filesystem::path file = folder.root() / "dos.png";
    // Two pixels, the second half transparent, so that the alpha channel is part of the check.
    const Picture written{2, 1, {255, 0, 10, 255, 0, 200, 30, 128}};
    // ASSERT ends the test here if the write fails, so the read below is only tried on a file that
    // was written.
    const Result<void> wrote = writePng(file, written);
    ASSERT_TRUE(wrote.ok()) << wrote.message();
    const Result<Picture> read = readPicture(file);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(read.value().width, 2);
    EXPECT_EQ(read.value().height, 1);
    EXPECT_EQ(read.value().rgba, written.rgba);
}

TEST(PictureFileTest, APictureThatCannotBeWrittenIsAProblemNamingTheFileAndLeavesNoFile) {
    TempAssets folder;
    struct Case {
        const char* what;
        std::filesystem::path file;
        Picture picture;
        const char* problem;
    };
    // Each picture fails for one reason: the default one has no pixels, 2 x 2 needs 2 * 2 * 4 = 16
    // bytes and gets 4, and the 1 x 1 picture is sound, so only its folder can stop it.
    const Case cases[] = {
        {"no pixels", folder.root() / "vacia.png", Picture{}, "the picture to write is empty"},
        {"too few bytes", folder.root() / "corta.png", Picture{2, 2, {0, 0, 0, 255}},
         "has the wrong number of bytes"},
        {"no such folder", folder.root() / "no" / "hay.png", Picture{1, 1, {0, 0, 0, 255}},
         "cannot write the file (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const Result<void> wrote = writePng(c.file, c.picture);
        ASSERT_FALSE(wrote.ok()) << c.what;
        EXPECT_THAT(wrote.message(), StartsWith(c.file.string() + ": ")) << c.what;
        // The reason is looked for anywhere after the file's name, so a message may say more
        // around it, such as the sizes involved.
        EXPECT_THAT(wrote.message(), HasSubstr(c.problem)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.file)) << c.what;
    }
}

TEST(PictureFileTest, AFileThatIsNoPictureIsAProblemNamingTheFile) {
    TempAssets folder;
    const std::filesystem::path file = folder.root() / "texto.png";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before readPicture opens the file.
    std::ofstream(file) << "no es una imagen";
    const Result<Picture> read = readPicture(file);
    ASSERT_FALSE(read.ok());
    // The text ends at the open bracket: the decoder's own reason follows and is not pinned down
    // here.
    EXPECT_THAT(read.message(), StartsWith(file.string() + ": not a picture stb_image can read ("));
    const Result<Picture> missing = readPicture(folder.root() / "falta.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_THAT(missing.message(), StartsWith((folder.root() / "falta.png").string() + ": "));
}

// A picture written a band of rows at a time reads back whole; a writer given too many rows, or
// dropped or finished before its last row, leaves the file that was there and no partial one.
TEST(PictureFileTest, RowsWrittenInBandsReadBackAndAnUnfinishedFileLeavesTheOldOne) {
    TempAssets folder;
    const std::filesystem::path file = folder.root() / "bandas.png";
    // One pixel against the 3 x 5 picture below, so a replaced file cannot be mistaken for the old
    // one.
    const Picture old{1, 1, {1, 2, 3, 255}};
    ASSERT_TRUE(writePng(file, old).ok());
    const auto part = [&] { return std::filesystem::path(file.string() + ".part"); };

    // Red goes from 0 to 14 * 10 = 140 and differs in every pixel, so a lost, repeated or swapped
    // row shows in the comparison.
    Picture rows{3, 5, {}};
    for (int i = 0; i < 3 * 5; ++i)
        rows.rgba.insert(rows.rgba.end(), {static_cast<std::uint8_t>(i * 10), 7, 9, 255});
    {
        // The writer lives only inside this block; its destruction at the closing brace comes
        // before the checks that the partial file is gone.
        Result<std::unique_ptr<PngWriter>> w = PngWriter::open(file, 3, 5);
        ASSERT_TRUE(w.ok()) << w.message();
        ASSERT_TRUE(w.value()->write(rows.rgba.data(), 2).ok());
        // Rows gather in the .part file beside the target, which is how the old picture can stay
        // whole meanwhile.
        EXPECT_TRUE(std::filesystem::exists(part()));
        const Result<void> early = w.value()->finish();
        ASSERT_FALSE(early.ok());
        EXPECT_THAT(early.message(), HasSubstr("2 of the picture's 5 rows were written"));
    }
    EXPECT_FALSE(std::filesystem::exists(part()));
    ASSERT_TRUE(readPicture(file).ok());
    EXPECT_EQ(readPicture(file).value().rgba, old.rgba) << "the old file stays";
    {
        Result<std::unique_ptr<PngWriter>> w = PngWriter::open(file, 3, 5);
        ASSERT_TRUE(w.ok()) << w.message();
        ASSERT_TRUE(w.value()->write(rows.rgba.data(), 4).ok());
        // 4 rows and 2 more make 6, one over the 5 declared. The data pointer starts again at row
        // 0, so the call stays inside the buffer.
        const Result<void> over = w.value()->write(rows.rgba.data(), 2);
        ASSERT_FALSE(over.ok());
        EXPECT_THAT(over.message(), StartsWith(file.string() + ": more rows than the picture's 5"));
    }
    EXPECT_FALSE(std::filesystem::exists(part()));
    EXPECT_EQ(readPicture(file).value().rgba, old.rgba);

    // This writer is still alive when the file is read back, so finish itself, not the destructor,
    // must have put the picture in place and removed the partial file.
    Result<std::unique_ptr<PngWriter>> w = PngWriter::open(file, 3, 5);
    ASSERT_TRUE(w.ok()) << w.message();
    ASSERT_TRUE(w.value()->write(rows.rgba.data(), 2).ok());
    // The second band starts after 2 rows of 3 pixels of 4 bytes, at byte 24, and its 3 rows
    // complete the 5 that finish requires.
    ASSERT_TRUE(w.value()->write(rows.rgba.data() + 2 * 3 * 4, 3).ok());
    ASSERT_TRUE(w.value()->finish().ok());
    EXPECT_FALSE(std::filesystem::exists(part()));
    const Result<Picture> read = readPicture(file);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(read.value().width, 3);
    EXPECT_EQ(read.value().height, 5);
    EXPECT_EQ(read.value().rgba, rows.rgba);
}

// A packed picture unpacks to the same pixels, alpha included; what cannot be packed or unpacked
// says so.
TEST(PictureFileTest, APackedPictureUnpacksPixelForPixel) {
    // With 21 pixels, red reaches 20 * 12 = 240 and alpha falls from 255 to 235, so neither wraps
    // and a packer that dropped or flattened alpha would be noticed.
    Picture p{7, 3, {}};
    for (int i = 0; i < 7 * 3; ++i)
        p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(i * 12), 255, 3,
                                     static_cast<std::uint8_t>(255 - i)});
    const Result<PackedPicture> packed = packPicture(p);
    ASSERT_TRUE(packed.ok()) << packed.message();
    EXPECT_EQ(packed.value().width, 7);
    EXPECT_EQ(packed.value().height, 3);
    const Result<Picture> back = unpackPicture(packed.value());
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(back.value().width, 7);
    EXPECT_EQ(back.value().height, 3);
    EXPECT_EQ(back.value().rgba, p.rgba);

    const Result<PackedPicture> short_ = packPicture(Picture{2, 2, {0, 0, 0, 255}});
    ASSERT_FALSE(short_.ok());
    EXPECT_THAT(short_.message(), HasSubstr("has the wrong number of bytes"));
    // A copy with its width and height intact and only its PNG bytes halved, so the failure has to
    // come from decoding the data.
    PackedPicture cut = packed.value();
    cut.png.resize(cut.png.size() / 2);
    const Result<Picture> broken = unpackPicture(cut);
    ASSERT_FALSE(broken.ok());
    EXPECT_THAT(broken.message(), HasSubstr("the packed picture cannot be read"));
}

} // namespace
} // namespace aula::test
