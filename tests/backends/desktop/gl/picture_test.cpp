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
        EXPECT_THAT(wrote.message(), HasSubstr(c.problem)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.file)) << c.what;
    }
}

TEST(PictureFileTest, AFileThatIsNoPictureIsAProblemNamingTheFile) {
    TempAssets folder;
    const std::filesystem::path file = folder.root() / "texto.png";
    std::ofstream(file) << "no es una imagen";
    const Result<Picture> read = readPicture(file);
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.message(), StartsWith(file.string() + ": not a picture stb_image can read ("));
    const Result<Picture> missing = readPicture(folder.root() / "falta.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_THAT(missing.message(), StartsWith((folder.root() / "falta.png").string() + ": "));
}

} // namespace
} // namespace aula::test
