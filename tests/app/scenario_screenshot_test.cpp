// The `screenshot NAME` command: its transcript line on every backend, the names it takes, and
// the pictures and contact sheet a desktop run writes.
#include "app/desktop_run.h"
#include "app/scenario.h"
#include "backends/desktop/picture.h"
#include "support/probe.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kScene = R"({"objects": [
  {"id": "c", "name": "Main Camera", "components": [{"type": "Camera", "fields": {"background": [1, 0, 0, 1]}}]},
  {"id": "l", "name": "Lienzo", "components": [{"type": "Canvas"}], "children": [
    {"id": "azul", "name": "Azul", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}},
      {"type": "Image", "fields": {"color": [0, 0, 1, 1]}}]}]}]})";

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
    const std::filesystem::path folder = assets_.root() / "fotos" / "nuevas";
    DesktopRunOptions options;
    options.screenshots = folder;
    std::ostringstream out, err;
    ASSERT_EQ(runDesktopScenario(*runtime_, scenario, options, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("2 screenshots and their contact sheet"));
    EXPECT_THAT(out.str(), HasSubstr(folder.string()));
    EXPECT_THAT(lines("screenshot"), ElementsAre("screenshot ancho", "screenshot alto"));

    Picture wide, tall, sheet;
    std::string error;
    ASSERT_TRUE(readPicture(folder / "ancho.png", wide, error)) << error;
    ASSERT_TRUE(readPicture(folder / "alto.png", tall, error)) << error;
    ASSERT_TRUE(readPicture(folder / kContactSheetName, sheet, error)) << error;
    EXPECT_EQ(wide.width, 800);
    EXPECT_EQ(wide.height, 480);
    EXPECT_EQ(tall.width, 300) << "the screen command sets the picture's size";
    EXPECT_EQ(tall.height, 500);
    // The left half is the blue picture, the right half the camera's red.
    EXPECT_EQ(wide.at(100, 240), (Picture::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(wide.at(700, 240), (Picture::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(tall.at(50, 250), (Picture::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(tall.at(250, 250), (Picture::Pixel{255, 0, 0, 255}));
    // Two cells side by side, each copy red and blue like its picture.
    EXPECT_GT(sheet.width, sheet.height);
    EXPECT_EQ(sheet.at(16 + 40, 16 + 120), (Picture::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(sheet.at(16 + 280, 16 + 120), (Picture::Pixel{255, 0, 0, 255}));
}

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
