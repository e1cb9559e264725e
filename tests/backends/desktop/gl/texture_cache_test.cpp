// Pictures of a scene loaded in the background reach the screen without the main thread decoding
// them: the loader decodes, the texture cache uploads a few per frame while the old scene still
// shows, the pictures let go of their pixels once uploaded, and leaving the scene lets go of the
// textures.
#include "backends/desktop/desktop_fixture.h"
#include "platform/scene/asset.h"

#include <chrono>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace aula::test {
namespace {

using ::testing::HasSubstr;

// A UI element at the lower-left corner of the canvas covering x0..x1 and y0..y1 (y up), showing
// `picture` tinted white, or a plain colour when it is empty.
std::string photo(const std::string& id, int x0, int y0, int x1, int y1, const std::string& picture,
                  const std::string& color = "[1, 1, 1, 1]") {
    auto n = [](int v) { return std::to_string(v); };
    return R"({"id": ")" + id + R"(", "name": ")" + id +
           R"(", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "offsetMin": [)" +
           n(x0) + ", " + n(y0) + R"(], "offsetMax": [)" + n(x1) + ", " + n(y1) +
           R"(]}}, {"type": "Image", "fields": {"color": )" + color +
           (picture.empty() ? "" : R"(, "texture": ")" + picture + "\"") + "}}]}";
}

std::string canvasScene(const std::string& elements) {
    return R"({"objects": [
        {"id": "camara", "name": "Main Camera", "components": [{"type": "Camera", "fields": {"background": [0.2, 0.4, 0.6, 1]}}]},
        {"id": "lienzo", "name": "Lienzo", "components": [{"type": "Canvas"},
            {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}}],
         "children": [)" +
           elements + "]}]}";
}

// Pixel rows of the 800 x 480 frame for UI y (up) values.
int row(int uiY) {
    return 480 - uiY;
}

class TextureCacheTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        std::filesystem::create_directories(assets_.root() / "pictures");
        const Picture four{
            2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
        const Picture green{1, 1, {0, 255, 0, 255}};
        const Picture blue{1, 1, {0, 0, 255, 255}};
        ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/cuatro.png", four)));
        ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/verde.png", green)));
        ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/azul.png", blue)));
        assets_.build({"Vacia", "Fotos"});
        assets_.write("scenes/Vacia.json", canvasScene(photo("nada", 0, 0, 10, 10, "")));
        assets_.write("scenes/Fotos.json",
                      canvasScene(photo("cuatro", 0, 300, 100, 400, "pictures/cuatro.png") + "," +
                                  photo("verde", 200, 300, 300, 400, "pictures/verde.png") + "," +
                                  photo("azul", 400, 300, 500, 400, "pictures/azul.png")));
    }
    // Loads `scene` in the background as the app does and draws frames until it shows; returns
    // how many frames the old scene showed meanwhile.
    int travel(const std::string& scene) {
        auto request = engine().scenes().loadSceneAsync(scene);
        int frames = 0;
        while (!request->isDone() && frames < 2000) {
            frame();
            if (!request->isDone()) {
                ++frames;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_TRUE(request->isDone());
        EXPECT_EQ(engine().scenes().activeSceneName(), scene);
        return frames;
    }
    std::size_t picturesHoldingPixels() {
        std::size_t n = 0;
        engine().assets().forEachTexture([&n](const Texture2D& t) { n += t.hasPixels() ? 1 : 0; });
        return n;
    }
    TextureCache& cache() { return host_->renderer().textures(); }
};

TEST_F(TextureCacheTest, TheFirstFrameAfterABackgroundLoadDecodesNothingAndDrawsEveryPicture) {
    start();
    open("Vacia");
    frame();
    travel("Fotos");
    EXPECT_EQ(cache().uploads(), 3u) << "uploaded while the old scene showed";
    EXPECT_EQ(picturesHoldingPixels(), 0u) << "uploaded pictures let go of their pixels";
    const std::size_t uploads = cache().uploads();
    const Picture p = shot();
    EXPECT_EQ(cache().decodes(), 0u) << "no picture was read from its file by the main thread";
    EXPECT_EQ(cache().uploads(), uploads) << "the first frame uploads nothing more";
    EXPECT_TRUE(pixelIs(p, 10, row(390), {1, 0, 0, 1})) << "top left";
    EXPECT_TRUE(pixelIs(p, 90, row(390), {0, 1, 0, 1})) << "top right";
    EXPECT_TRUE(pixelIs(p, 10, row(310), {0, 0, 1, 1})) << "bottom left";
    EXPECT_TRUE(pixelIs(p, 90, row(310), {1, 1, 1, 1})) << "bottom right";
    EXPECT_TRUE(pixelIs(p, 250, row(350), {0, 1, 0, 1}));
    EXPECT_TRUE(pixelIs(p, 450, row(350), {0, 0, 1, 1}));
    EXPECT_TRUE(lines("log error").empty()) << lines("log error")[0];
}

TEST_F(TextureCacheTest, UploadsAreSpreadOverTheFramesBeforeTheSwitch) {
    start();
    open("Vacia");
    frame();
    // With no time to spare, each frame uploads one picture: three pictures, three frames.
    std::vector<std::size_t> uploadsWhenAsked;
    engine().scenes().setSwitchGate([&] {
        EXPECT_EQ(engine().scenes().activeSceneName(), "Vacia") << "the old scene still shows";
        const bool done = cache().uploadWaiting(engine().assets(), 0.0);
        uploadsWhenAsked.push_back(cache().uploads());
        return done;
    });
    travel("Fotos");
    EXPECT_THAT(uploadsWhenAsked, ::testing::ElementsAre(1u, 2u, 3u, 3u))
        << "and the switch in a frame of its own, after the last upload";
    frame();
    EXPECT_EQ(cache().decodes(), 0u);
}

TEST_F(TextureCacheTest, ALargePictureGoesUpInStripsOverSeveralFrames) {
    // 256 x 1024 RGBA is a megabyte: four strips of a quarter of one. Red on top, blue below, so
    // that a strip sent to the wrong rows shows.
    Picture big{256, 1024, std::vector<std::uint8_t>(256u * 1024u * 4u, 255)};
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x) {
            std::uint8_t* px = &big.rgba[(static_cast<std::size_t>(y) * 256u + x) * 4u];
            px[y < 512 ? 2 : 0] = 0;
            px[1] = 0;
        }
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/grande.png", big)));
    assets_.write("scenes/Fotos.json",
                  canvasScene(photo("grande", 0, 300, 100, 400, "pictures/grande.png")));
    start();
    open("Vacia");
    frame();
    std::vector<std::size_t> uploadsWhenAsked;
    engine().scenes().setSwitchGate([&] {
        const bool done = cache().uploadWaiting(engine().assets(), 0.0);
        uploadsWhenAsked.push_back(cache().uploads());
        return done;
    });
    travel("Fotos");
    EXPECT_THAT(uploadsWhenAsked, ::testing::ElementsAre(0u, 0u, 0u, 1u, 1u))
        << "the texture counts once its last strip is up";
    const Picture p = shot();
    EXPECT_EQ(cache().decodes(), 0u);
    EXPECT_TRUE(pixelIs(p, 50, row(398), {1, 0, 0, 1})) << "a row of the first strip";
    EXPECT_TRUE(pixelIs(p, 50, row(302), {0, 0, 1, 1})) << "a row of the last strip";
}

TEST_F(TextureCacheTest, APictureCutShortIsOneErrorLineAndAPlainRectangle) {
    const std::filesystem::path file = assets_.png("pictures/rota.png", 64, 64);
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    assets_.write("scenes/Fotos.json",
                  canvasScene(photo("rota", 0, 300, 100, 400, "pictures/rota.png", "[1, 1, 0, 1]") +
                              "," + photo("verde", 200, 300, 300, 400, "pictures/verde.png")));
    start();
    open("Vacia");
    frame();
    travel("Fotos");
    for (int i = 0; i < 3; ++i)
        frame();
    const std::vector<std::string> errors = lines("log error");
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_THAT(errors[0], HasSubstr("Renderer.texture: "));
    EXPECT_THAT(errors[0], HasSubstr("rota.png: not a picture stb_image can read"));
    EXPECT_EQ(cache().decodes(), 0u) << "the loader's reason is reported, the file not read again";
    const Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 50, row(350), {1, 1, 0, 1})) << "the plain rectangle in its colour";
    EXPECT_TRUE(pixelIs(p, 250, row(350), {0, 1, 0, 1})) << "the other picture is drawn";
}

TEST_F(TextureCacheTest, LeavingTheSceneReleasesItsPicturesAndTextures) {
    start();
    open("Vacia");
    frame();
    travel("Fotos");
    frame();
    ASSERT_EQ(cache().size(), 3u);
    travel("Vacia");
    frame();
    cache().collect();
    EXPECT_EQ(engine().assets().loadedCount(typeid(Texture2D)), 0u);
    EXPECT_EQ(cache().size(), 0u);
    EXPECT_EQ(picturesHoldingPixels(), 0u);
}

// A scenario draws only at its screenshots, so the frame after a switch, not a count of frames,
// must let go of the old scene's textures, also when the new scene is made where the old one was.
TEST_F(TextureCacheTest, TheFirstFrameAfterASwitchReleasesTheOldScenesTextures) {
    start();
    open("Fotos");
    frame();
    ASSERT_EQ(cache().size(), 3u);
    for (const char* scene : {"Vacia", "Fotos", "Vacia"}) {
        SCOPED_TRACE(scene);
        open(scene);
        frame();
        EXPECT_EQ(cache().size(), std::string(scene) == "Fotos" ? 3u : 0u);
    }
}

} // namespace
} // namespace aula::test
