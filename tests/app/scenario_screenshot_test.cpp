// The `screenshot NAME` command: its transcript line on every backend, the names it takes, and
// the pictures and contact sheet a desktop run writes.
#include "app/desktop_run.h"
#include "app/scenario.h"
#include "backends/desktop/gl/picture.h"
#include "support/probe.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks `screenshot` at three levels: the transcript line alone on the headless backend, the
// names it accepts, and the picture files and contact sheet of a desktop run. The headless tests
// build a ScenarioRunner over the fixture's runtime, while the others hand that runtime to
// runDesktopScenario with a folder in the options. Scenes are made of flat, pure colours, so
// single pixels tell which layers were drawn, at what size and in which cell. Here the camera's
// red fills the screen and a blue picture covers its left half.
constexpr const char* kScene = R"({"objects": [
  {"id": "c", "name": "Main Camera", "components": [{"type": "Camera", "fields": {"background": [1, 0, 0, 1]}}]},
  {"id": "l", "name": "Lienzo", "components": [{"type": "Canvas"}], "children": [
    {"id": "azul", "name": "Azul", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}},
      {"type": "Image", "fields": {"color": [0, 0, 1, 1]}}]}]}]})";

// The fixture stops at a loaded build and opens no scene: each test chooses its own way to run a
// script. The assets have to be written before loadBuild reads them, and the ASSERT keeps a test
// from going on without a build.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        assets_.build({"Foto"});
        assets_.write("scenes/Foto.json", kScene);
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        runtime_ = std::make_unique<Runtime>(o, &registerTestTypes);
        ASSERT_TRUE(runtime_->loadBuild().ok());
    }
    // Matches the text anywhere in a line's body, not only at its start, and keeps transcript
    // order. The tests use it to count screenshots as well as to name them.
    std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& l : runtime_->engine->transcript().lines())
            if (l.body.find(text) != std::string::npos)
                out.push_back(l.body);
        return out;
    }

    TempAssets assets_;
    std::unique_ptr<Runtime> runtime_;
};

TEST_F(ScreenshotTest, OnTheHeadlessBackendItWritesItsLineOnly) {
    std::ostringstream out;
    ScenarioRunner runner(*runtime_, out);
    ASSERT_EQ(runner.runText("prueba", "open Foto\nscreenshot portada-1\n", assets_.root()), 0)
        << out.str();
    EXPECT_THAT(lines("screenshot"), ElementsAre("screenshot portada-1"));
    EXPECT_FALSE(std::filesystem::exists(assets_.root() / "portada-1.png"));
}

// Positions in the messages count from 1: in "a/b" the slash is at 2, in "con espacio" the space
// is at 4. A dot is refused as the first character only, since "ok-name_1.v2" passes.
TEST_F(ScreenshotTest, NamesAreFileNamesThatStayInTheFolder) {
    struct Case {
        const char* line;
        const char* error; // empty: accepted
    };
    const Case cases[] = {
        {"screenshot ok-name_1.v2", ""},
        {"screenshot", "screenshot: usage: screenshot NAME"},
        {"screenshot a b", "screenshot: usage: screenshot NAME"},
        {"screenshot ../fuera", "has \".\" at 1"},
        {"screenshot .oculto", "has \".\" at 1"},
        {"screenshot a/b", "has \"/\" at 2"},
        {"screenshot \"con espacio\"", "has \" \" at 4"},
        {"screenshot \"\"", "a screenshot name has 1 to 64 characters"},
        {"screenshot aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "a screenshot name has 1 to 64 characters"},
    };
    // A new runner and stream for each case keep the reports apart; the runtime is shared. No
    // scene is opened, so the name check does not depend on one.
    for (const Case& c : cases) {
        std::ostringstream out;
        ScenarioRunner runner(*runtime_, out);
        const int result = runner.runText("prueba", std::string(c.line) + "\n", assets_.root());
        if (*c.error == '\0') {
            EXPECT_EQ(result, 0) << c.line << ": " << out.str();
        } else {
            EXPECT_EQ(result, 1) << c.line;
            EXPECT_THAT(out.str(), HasSubstr("prueba:1: "));
            EXPECT_THAT(out.str(), HasSubstr(c.error)) << c.line;
        }
    }
}

// The two variables let the desktop backend run with no display and no sound device. They are set
// before the run, which is when the libraries read them.
TEST_F(ScreenshotTest, ADesktopRunWritesEachPictureAndAContactSheetOfThemAll) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    const std::filesystem::path scenario = assets_.write("foto.scenario", R"(open Foto
frames 1
screenshot ancho
screen 300 500
frames 1
screenshot alto
)");
    // Two levels deep, and the test makes neither: the run has to create the parent as well.
    const std::filesystem::path folder = assets_.root() / "fotos" / "nuevas";
    DesktopRunOptions options;
    options.screenshots = folder;
    std::ostringstream out, err;
    ASSERT_EQ(runDesktopScenario(*runtime_, scenario, options, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("2 screenshots and their contact sheet"));
    EXPECT_THAT(out.str(), HasSubstr(folder.string()));
    EXPECT_THAT(lines("screenshot"), ElementsAre("screenshot ancho", "screenshot alto"));

    Picture wide, tall, sheet;
    // The list pairs each file with the variable that receives it. A file that cannot be read ends
    // the test here, before any pixel is looked at.
    for (auto [file, picture] :
         {std::pair{folder / "ancho.png", &wide}, std::pair{folder / "alto.png", &tall},
          std::pair{folder / kContactSheetName, &sheet}}) {
        Result<Picture> read = readPicture(file);
        ASSERT_TRUE(read.ok()) << read.message();
        *picture = std::move(read.value());
    }
    EXPECT_EQ(wide.width, 800);
    EXPECT_EQ(wide.height, 480);
    EXPECT_EQ(tall.width, 300) << "the screen command sets the picture's size";
    EXPECT_EQ(tall.height, 500);
    // The left half is the blue picture, the right half the camera's red.
    EXPECT_EQ(wide.at(100, 240), (Picture::Pixel{0, 0, 255, 255}));
    // Blue ends at half the width: x = 400 in the wide picture, 150 in the tall one. The points on
    // either side stand well clear of that edge.
    EXPECT_EQ(wide.at(700, 240), (Picture::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(tall.at(50, 250), (Picture::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(tall.at(250, 250), (Picture::Pixel{255, 0, 0, 255}));
    // Two cells side by side, each copy red and blue like its picture.
    EXPECT_GT(sheet.width, sheet.height);
    // The first cell starts at (16, 16) and is 320 x 240. The wide copy fills its width, so its
    // colours meet 160 in: 40 falls in the blue and 280 in the red. Row 120 is the middle of the
    // cell.
    EXPECT_EQ(sheet.at(16 + 40, 16 + 120), (Picture::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(sheet.at(16 + 280, 16 + 120), (Picture::Pixel{255, 0, 0, 255}));
}

// Three layers tell the pictures apart: the camera's red, a green picture over the whole screen and
// a blue one over its left half.
constexpr const char* kLayers = R"({"objects": [
  {"id": "c", "name": "Main Camera", "components": [{"type": "Camera", "fields": {"background": [1, 0, 0, 1]}}]},
  {"id": "l", "name": "Lienzo", "components": [{"type": "Canvas"}], "children": [
    {"id": "verde", "name": "Verde", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}},
      {"type": "Image", "fields": {"color": [0, 1, 0, 1]}}]},
    {"id": "azul", "name": "Azul", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}},
      {"type": "Image", "fields": {"color": [0, 0, 1, 1]}}]}]}]})";

// The callback looks at each file while the scenario is still running; the sheet is read after it
// has ended. Together they show that a picture is neither put off to the end nor changed or
// reordered later.
TEST_F(ScreenshotTest, EachPictureIsOnDiskAtItsLineAndTheSheetKeepsTheirOrder) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    // Replaces the scene that SetUp wrote. The build is already loaded, so this relies on the
    // scene file being read when `open` runs.
    assets_.write("scenes/Foto.json", kLayers);
    // No frame runs between a `deactivate` or `activate` and the next screenshot, so the picture
    // must show the scene as it stands at that line, not as the last frame drew it.
    const std::filesystem::path scenario = assets_.write("foto.scenario", R"(open Foto
frames 1
screenshot uno
deactivate Verde
screenshot dos
deactivate Azul
screenshot tres
screen 300 500
frames 1
screenshot cuatro
activate Verde
screenshot cinco
)");
    const std::filesystem::path folder = assets_.root() / "fotos";
    // What each file held when its line ran, and how far the transcript had got then.
    struct Seen {
        std::filesystem::path file;
        bool read = false;
        int width = 0, height = 0;
        Picture::Pixel middle;
        std::vector<std::string> shotsSoFar;
    };
    std::vector<Seen> seen;
    DesktopRunOptions options;
    options.screenshots = folder;
    // Captures by reference, so `seen` must outlive the run. A failed read is only noted here: an
    // ASSERT inside the lambda would leave the lambda and not the test.
    options.screenshotWritten = [&](const std::filesystem::path& file) {
        Seen s;
        s.file = file;
        const Result<Picture> read = readPicture(file);
        s.read = read.ok();
        if (s.read) {
            const Picture& p = read.value();
            s.width = p.width;
            s.height = p.height;
            // Three quarters across, half way down: (600, 240) in a wide picture, (225, 250) in a
            // tall one. That is right of the blue layer, so it shows green or, with Verde off,
            // red.
            s.middle = p.at(p.width * 3 / 4, p.height / 2);
        }
        s.shotsSoFar = lines("screenshot");
        seen.push_back(std::move(s));
    };
    std::ostringstream out, err;
    ASSERT_EQ(runDesktopScenario(*runtime_, scenario, options, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("5 screenshots and their contact sheet"));

    const Picture::Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    const char* names[] = {"uno", "dos", "tres", "cuatro", "cinco"};
    // Verde is off from the second picture to the fourth. This side cannot tell "dos" from "tres",
    // as only the left half changes when Azul goes; the sheet's left samples below do.
    const Picture::Pixel right[] = {green, red, red, red, green};
    // Has to hold before the loop, which uses i to index arrays of five.
    ASSERT_EQ(seen.size(), 5u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(seen[i].file, folder / (std::string(names[i]) + ".png"));
        ASSERT_TRUE(seen[i].read) << "the file is there and whole as soon as its line has run";
        EXPECT_EQ(seen[i].width, i < 3 ? 800 : 300);
        EXPECT_EQ(seen[i].height, i < 3 ? 480 : 500);
        EXPECT_EQ(seen[i].middle, right[i]);
        // The transcript ends at this screenshot's own line: the scenario has gone no further.
        ASSERT_EQ(seen[i].shotsSoFar.size(), i + 1);
        EXPECT_EQ(seen[i].shotsSoFar.back(), "screenshot " + std::string(names[i]));
    }

    // Four cells a row, in the order taken. A wide picture fills its cell's width (320 x 192,
    // 24 pixels above and below); a tall one its height (144 x 240, 88 pixels either side).
    Picture sheet;
    Result<Picture> read = readPicture(folder / kContactSheetName);
    ASSERT_TRUE(read.ok()) << read.message();
    sheet = std::move(read.value());
    // Cells start every 336 pixels across and every 284 down. Five pictures need two rows, so the
    // sheet is 1360 x 584.
    EXPECT_EQ(sheet.width, 16 + 4 * (320 + 16));
    EXPECT_EQ(sheet.height, 16 + 2 * (240 + 28 + 16));
    // (4, 4) lies in the 16-pixel margin, where no picture reaches.
    const Picture::Pixel background = sheet.at(4, 4);
    struct Tile {
        int x, y; // the cell's top left corner on the sheet
        int w, h; // the picture's size in it
        Picture::Pixel left, right;
    };
    // A copy is scaled by the smaller of 320 / width and 240 / height: 0.4 turns 800 x 480 into
    // 320 x 192, and 0.48 turns 300 x 500 into 144 x 240. The fifth picture starts the second row,
    // at y = 16 + 284 = 300.
    const Tile tiles[] = {
        {16, 16, 320, 192, blue, green},   {352, 16, 320, 192, blue, red},
        {688, 16, 320, 192, red, red},     {1024, 16, 144, 240, red, red},
        {16, 300, 144, 240, green, green},
    };
    for (std::size_t i = 0; i < std::size(tiles); ++i) {
        SCOPED_TRACE(names[i]);
        const Tile& t = tiles[i];
        // Centres the copy in its cell. The first is 24 pixels down, so its top is 40; the fourth
        // is 88 pixels in, so its left is 1112.
        const int left = t.x + (320 - t.w) / 2;
        const int top = t.y + (240 - t.h) / 2;
        const int middle = top + t.h / 2;
        EXPECT_EQ(sheet.at(left + t.w / 8, middle), t.left);
        EXPECT_EQ(sheet.at(left + t.w * 7 / 8, middle), t.right);
        // The copy's edges: its first and last pixels are the picture's, the next ones outside
        // the sheet's.
        EXPECT_EQ(sheet.at(left, middle), t.left);
        EXPECT_EQ(sheet.at(left + t.w - 1, middle), t.right);
        EXPECT_EQ(sheet.at(left + t.w * 7 / 8, top), t.right);
        EXPECT_EQ(sheet.at(left + t.w * 7 / 8, top + t.h - 1), t.right);
        // A tall copy leaves bare sheet at its sides, a wide one above and below, so each is
        // tested where its cell has room to spare.
        if (t.w < 320) {
            EXPECT_EQ(sheet.at(left - 1, middle), background);
            EXPECT_EQ(sheet.at(left + t.w, middle), background);
        } else {
            EXPECT_EQ(sheet.at(left + t.w * 7 / 8, top - 1), background);
            EXPECT_EQ(sheet.at(left + t.w * 7 / 8, top + t.h), background);
        }
    }
    // The row's other three cells stay empty.
    EXPECT_EQ(sheet.at(352 + 160, 300 + 120), background);
}

// A plain file already has the folder's name, so the folder cannot be made. The result is 2, apart
// from the 1 that a failing script line gives in the runner's tests.
TEST_F(ScreenshotTest, AFolderThatCannotBeMadeEndsTheDesktopRunBeforeItStarts) {
    const std::filesystem::path scenario = assets_.write("foto.scenario", "open Foto\n");
    assets_.write("ocupado", "a file where the folder should go");
    DesktopRunOptions options;
    options.screenshots = assets_.root() / "ocupado";
    std::ostringstream out, err;
    EXPECT_EQ(runDesktopScenario(*runtime_, scenario, options, out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("cannot make the screenshot folder"));
    EXPECT_TRUE(lines("scene load").empty()) << "nothing ran";
}

} // namespace
} // namespace aula::test
