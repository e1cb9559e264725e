// The small copies the contact sheet is drawn from: their size is the size a picture takes in its
// cell, and their colours are the picture's; and the sheet itself, drawn a row of cells at a time.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/gl/contact_sheet.h"

#include <gtest/gtest.h>

namespace aula::test {
namespace {

Picture plain(int width, int height, Picture::Pixel colour) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int i = 0; i < width * height; ++i)
        p.rgba.insert(p.rgba.end(), {colour.r, colour.g, colour.b, colour.a});
    return p;
}

TEST(ContactSheetTile, IsAsLargeAsFitsItsCellWithItsProportionsKept) {
    struct Case {
        int width, height; // the screenshot
        int tileWidth, tileHeight;
    };
    const Case cases[] = {
        {800, 480, 320, 192},                         // the default screen: the cell's width
        {480, 800, 144, 240},                         // portrait: the cell's height
        {1280, 720, 320, 180}, {1000, 333, 320, 107}, // a fraction of a pixel rounds
        {640, 480, 320, 240},                         // the cell's own shape fills it
        {4000, 1, 320, 1},                            // never thinner than a pixel
        {320, 240, 320, 240},                         // fits already: kept as it is
        {100, 50, 100, 50}, // smaller: kept, the sheet scales it up as it draws
    };
    for (const Case& c : cases) {
        const Picture tile = contactSheetTile(plain(c.width, c.height, {10, 200, 30, 255}));
        EXPECT_EQ(tile.width, c.tileWidth) << c.width << "x" << c.height;
        EXPECT_EQ(tile.height, c.tileHeight) << c.width << "x" << c.height;
        EXPECT_EQ(tile.rgba.size(), static_cast<std::size_t>(c.tileWidth * c.tileHeight * 4));
    }
}

TEST(ContactSheetTile, AveragesThePixelsEachOfItsPixelsCovers) {
    // Columns of black and white, one pixel each, halved: every copied pixel covers one of each.
    Picture stripes = plain(640, 480, {0, 0, 0, 255});
    for (int y = 0; y < 480; ++y)
        for (int x = 1; x < 640; x += 2)
            for (int c = 0; c < 3; ++c)
                stripes.rgba[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4 +
                             static_cast<std::size_t>(c)] = 255;
    const Picture tile = contactSheetTile(stripes);
    ASSERT_EQ(tile.width, 320);
    for (const int x : {0, 1, 160, 319}) {
        const Picture::Pixel p = tile.at(x, 120);
        EXPECT_NEAR(p.r, 128, 1) << x;
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.a, 255);
    }
    // A plain area keeps its exact colour, to its edges.
    const Picture flat = contactSheetTile(plain(1280, 720, {10, 200, 30, 255}));
    for (const auto& [x, y] : {std::pair{0, 0}, {319, 179}, {160, 90}})
        EXPECT_EQ(flat.at(x, y), (Picture::Pixel{10, 200, 30, 255}));
}

// The sheet is drawn one row of cells at a time and the rows are put together: every row, the
// last one with its empty cells and the sheet's bottom margin, must land where a sheet drawn in
// one piece has it.
class ContactSheetDrawing : public DesktopTest {};

TEST_F(ContactSheetDrawing, EveryRowLandsInItsPlace) {
    assets_.build({"Vacia"});
    assets_.write("scenes/Vacia.json", R"({"objects": []})");
    start();
    std::vector<NamedPicture> shots;
    std::vector<Picture::Pixel> colours;
    // Ten shots: two full rows of four and a last row of two.
    for (int i = 0; i < 10; ++i) {
        const Picture::Pixel c{static_cast<std::uint8_t>(20 * i),
                               static_cast<std::uint8_t>(250 - 20 * i),
                               static_cast<std::uint8_t>(40 + 15 * i), 255};
        colours.push_back(c);
        shots.push_back({"foto-" + std::to_string(i), contactSheetTile(plain(1280, 720, c))});
    }
    const Picture sheet = makeContactSheet(host_->renderer(), shots);
    constexpr int kPitch = 240 + 28 + 16; // a cell, its label and the margin below
    ASSERT_EQ(sheet.width, 16 + 4 * (320 + 16));
    ASSERT_EQ(sheet.height, 16 + 3 * kPitch);
    ASSERT_EQ(sheet.rgba.size(), static_cast<std::size_t>(sheet.width * sheet.height * 4));
    const Picture::Pixel background = sheet.at(4, 4);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const int x = 16 + (i % 4) * (320 + 16);
        const int y = 16 + (i / 4) * kPitch;
        // A 320 x 180 copy, 30 pixels below its cell's top.
        EXPECT_EQ(sheet.at(x + 160, y + 30), colours[static_cast<std::size_t>(i)]);
        EXPECT_EQ(sheet.at(x + 160, y + 120), colours[static_cast<std::size_t>(i)]);
        EXPECT_EQ(sheet.at(x + 160, y + 209), colours[static_cast<std::size_t>(i)]);
        EXPECT_EQ(sheet.at(x + 160, y + 29), background);
        EXPECT_EQ(sheet.at(x + 160, y + 210), background);
        // Its name is written in the band under the cell.
        bool labelled = false;
        for (int ly = y + 240; ly < y + 240 + 28 && !labelled; ++ly)
            for (int lx = x; lx < x + 320 && !labelled; ++lx)
                labelled = sheet.at(lx, ly) != background;
        EXPECT_TRUE(labelled);
    }
    // The last row's two empty cells and the bottom margin are the sheet's own colour.
    for (const auto& [x, y] : {std::pair{16 + 2 * 336 + 160, 16 + 2 * kPitch + 120},
                               {16 + 3 * 336 + 160, 16 + 2 * kPitch + 120},
                               {200, sheet.height - 1},
                               {sheet.width - 1, sheet.height - 8}})
        EXPECT_EQ(sheet.at(x, y), background) << x << "," << y;
}

// Written to a file a row of cells at a time, the sheet is the one drawn in memory, pixel for
// pixel, and a sheet that cannot be written is a problem naming the file.
TEST_F(ContactSheetDrawing, TheWrittenSheetIsTheDrawnOne) {
    assets_.build({"Vacia"});
    assets_.write("scenes/Vacia.json", R"({"objects": []})");
    start();
    std::vector<NamedPicture> shots;
    std::vector<PackedShot> packed;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "foto-" + std::to_string(i);
        const Picture shot = plain(800, 480, {static_cast<std::uint8_t>(40 * i), 90, 200, 255});
        shots.push_back({name, contactSheetTile(shot)});
        Result<PackedShot> tile = packContactSheetTile(name, shot);
        ASSERT_TRUE(tile.ok()) << tile.message();
        EXPECT_LT(tile.value().tile.png.size(), shots.back().picture.rgba.size() / 20)
            << "a flat copy packs small";
        packed.push_back(std::move(tile.value()));
    }
    const std::filesystem::path file = assets_.root() / "hoja.png";
    const Result<void> written = writeContactSheet(host_->renderer(), packed, file);
    ASSERT_TRUE(written.ok()) << written.message();
    const Result<Picture> read = readPicture(file);
    ASSERT_TRUE(read.ok()) << read.message();
    const Picture drawn = makeContactSheet(host_->renderer(), shots);
    EXPECT_EQ(read.value().width, drawn.width);
    EXPECT_EQ(read.value().height, drawn.height);
    EXPECT_TRUE(read.value().rgba == drawn.rgba);

    const std::filesystem::path nowhere = assets_.root() / "no" / "hoja.png";
    const Result<void> refused = writeContactSheet(host_->renderer(), packed, nowhere);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message().rfind(nowhere.string() + ": cannot write the file", 0), 0u)
        << refused.message();
}

} // namespace
} // namespace aula::test
