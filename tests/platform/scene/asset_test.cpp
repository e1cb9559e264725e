#include "app/runtime.h"
#include "platform/scene/asset.h"

#include <fstream>
#include <gtest/gtest.h>

namespace aula {
namespace {

// A GIF header of `w` x `h` pixels with a two-colour table and no frame: enough for the header
// check and the load, which read only the header.
std::string gifHeader(int w, int h) {
    std::string b = "GIF89a";
    for (const int v : {w, h}) {
        b += static_cast<char>(v & 0xff);
        b += static_cast<char>(v >> 8);
    }
    return b + std::string("\x80\x00\x00", 3) + std::string(6, '\0') + ";";
}

// The Texture2D kind over pictures written into a folder of the test's own.
class PictureKind : public ::testing::Test {
protected:
    PictureKind() { addCoreAssetKinds(kinds_); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = folder_.path() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    const AssetKind& kind() const { return *kinds_.find(typeid(Texture2D)); }

private:
    TemporaryFolder folder_{"aula-asset-test"};
    AssetKinds kinds_;
};

TEST_F(PictureKind, ReadsTheSizeFromTheHeader) {
    const auto file = write("picture.gif", gifHeader(3, 2));
    EXPECT_TRUE(kind().check(file)) << kind().check(file).message();
    Result<std::unique_ptr<Asset>> loaded = kind().load(file);
    ASSERT_TRUE(loaded) << loaded.message();
    const auto* picture = dynamic_cast<const Texture2D*>(loaded.value().get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 2);
}

// stb_image's header readers take a size of 0 (GIF, BMP) that its decoders then refuse: such a
// picture must fail the scene's check, not load as a picture without pixels.
TEST_F(PictureKind, RefusesAHeaderWithoutASize) {
    std::string bmp = "BM" + std::string(12, '\0') + std::string(40, '\0') + std::string(8, '\0');
    bmp[10] = 54; // pixels after the two headers
    bmp[14] = 40; // BITMAPINFOHEADER; width 0
    bmp[22] = 1;  // height 1
    bmp[26] = 1;  // one plane
    bmp[28] = 24; // bits per pixel
    struct Case {
        const char* name;
        std::string bytes;
        const char* size;
    };
    const Case cases[] = {
        {"GIF without width", gifHeader(0, 4), "0 x 4 pixels"},
        {"GIF without height", gifHeader(4, 0), "4 x 0 pixels"},
        {"BMP without width", bmp, "0 x 1 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = write("picture", c.bytes);
        const Result<void> why = kind().check(file);
        ASSERT_FALSE(why);
        EXPECT_NE(why.message().find(c.size), std::string::npos) << why.message();
        const Result<std::unique_ptr<Asset>> loaded = kind().load(file);
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.message().find(file.string()), std::string::npos) << loaded.message();
        EXPECT_NE(loaded.message().find("both must be at least 1"), std::string::npos)
            << loaded.message();
    }
}

// A header may claim a size the decoders would allocate before reading a pixel (an 80-byte GIF
// asked for gigabytes); past 8192 pixels a side the picture is refused before anything is
// allocated.
TEST_F(PictureKind, RefusesAClaimedSizePast8192PixelsASide) {
    for (const auto& [w, h] : {std::pair{20303, 20303}, {20303, 4}, {4, 8193}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const auto file = write("big.gif", gifHeader(w, h));
        EXPECT_FALSE(kind().check(file));
        EXPECT_FALSE(kind().decode(file));
        EXPECT_FALSE(kind().load(file));
    }
    EXPECT_TRUE(kind().check(write("edge.gif", gifHeader(8192, 1))));
}

// PNM files are not read: the header reader of this stb_image overflows on long numbers.
TEST_F(PictureKind, DoesNotReadPnm) {
    const auto file = write("grey.pgm", std::string("P5\n2 2\n255\n") + std::string(4, '\x40'));
    const Result<void> why = kind().check(file);
    ASSERT_FALSE(why);
    EXPECT_NE(why.message().find("not a picture stb_image can read"), std::string::npos)
        << why.message();
}

} // namespace
} // namespace aula
