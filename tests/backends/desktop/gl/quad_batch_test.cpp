// The batch read back from the frame: rectangles of different pictures and clips share a draw and
// still lie over one another in the order given, a clip holds across a change of texture and
// across a draw that the textures end, a frame like the last uploads no vertices while one that
// shares only part of the last shows its own rectangles, and the two ways of picking a
// rectangle's texture in the shader draw the same pixels.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/gl/frame_target.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

#include <cstring>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

std::string picture(const std::string& file, const std::string& color = "[1, 1, 1, 1]") {
    return R"({"type": "Image", "fields": {"color": )" + color + R"(, "texture": ")" + file +
           R"("}})";
}

const std::string kMask = R"({"type": "RectMask2D"})";
const Color kBackground{0.2f, 0.4f, 0.6f, 1.0f};

class QuadBatchTest : public DesktopTest {
protected:
    // A one-pixel picture of `color` at pictures/NAME.png.
    std::string onePixel(const std::string& name, Color color) {
        const auto c = [](float v) { return static_cast<std::uint8_t>(channel(v)); };
        Picture p{1, 1, {c(color.r), c(color.g), c(color.b), 255}};
        std::filesystem::create_directories(assets_.root() / "pictures");
        const std::string file = "pictures/" + name + ".png";
        EXPECT_TRUE(succeeded(writePng(assets_.root() / file, p)));
        return file;
    }
    void openCanvas(const std::string& elements) {
        assets_.build({"Prueba"});
        assets_.write("scenes/Prueba.json", R"({"objects": [
            {"id": "camara", "name": "Main Camera", "components": [{"type": "Camera", "fields": {"background": [0.2, 0.4, 0.6, 1]}}]},
            {"id": "lienzo", "name": "Lienzo", "components": [{"type": "Canvas"},
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}}],
             "children": [)" + elements + "]}]}");
        start();
        open("Prueba");
        frame();
    }
    // The backend started on an empty scene, for tests that draw with a batch of their own.
    void startEmpty() {
        assets_.build({"Prueba"});
        assets_.write("scenes/Prueba.json", R"({"objects": []})");
        start();
    }
};

TEST_F(QuadBatchTest, PicturesAndClipsShareOneDrawAndOverlapInTheirOrder) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const std::string rojo = onePixel("rojo", red);
    const std::string azul = onePixel("azul", blue);
    // Red 100..300 x 100..300; over it, in a window 200..400 x 150..250, a half-transparent blue
    // 150..350 x 120..280 clipped to the window; over both a half-transparent plain green
    // 250..450 x 200..300, which no mask holds.
    openCanvas(element("abajo", 100, 100, 300, 300, picture(rojo)) + "," +
               element("ventana", 200, 150, 400, 250, kMask,
                       element("azul", -50, -30, 150, 130, picture(azul, "[1, 1, 1, 0.5]"))) +
               "," +
               element("encima", 250, 200, 450, 300,
                       R"({"type": "Image", "fields": {"color": [0, 1, 0, 0.5]}})"));
    frame();
    EXPECT_EQ(host_->renderer().lastFrameDrawCalls(), 1u)
        << "two pictures, a plain colour and a clip in one draw";
    const Picture p = shot();
    const Color blueOverRed = over({0, 0, 1, 0.5f}, red);
    const Color greenHalf{0, 1, 0, 0.5f};
    struct Case {
        const char* what;
        int x;
        float uiY;
        Color want;
    };
    const Case cases[] = {
        {"red alone", 150, 175, red},
        {"blue over red inside the window", 250, 175, blueOverRed},
        {"blue over the sky inside the window", 340, 175, over({0, 0, 1, 0.5f}, kBackground)},
        {"blue clipped away below the window, red shows", 250, 130, red},
        {"blue clipped away left of the window, red shows", 180, 175, red},
        {"green over blue over red", 275, 225, over(greenHalf, blueOverRed)},
        {"green over red above the window", 275, 275, over(greenHalf, red)},
        {"green over the sky, unclipped", 420, 275, over(greenHalf, kBackground)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(pixelIs(p, c.x, frameRow(c.uiY), c.want)) << c.what;
    // The window's edges: a pixel is inside when its centre is.
    EXPECT_TRUE(pixelIs(p, 200, frameRow(175), blueOverRed)) << "x 200, the window's first column";
    EXPECT_TRUE(pixelIs(p, 199, frameRow(175), red)) << "x 199, outside it";
}

TEST_F(QuadBatchTest, AClipHoldsAcrossTextureChangesAndTheDrawsTheTexturesEnd) {
    // More pictures in one window than a draw binds: the run ends inside the clip, and the next
    // one must be held to it as well. Each picture is a stripe of its own, each reaching out of
    // the window 100..500 x 100..200 above and below.
    const int n = static_cast<int>(QuadBatch::kTextureSlots) + 4;
    std::string stripes;
    std::vector<Color> colors;
    for (int i = 0; i < n; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        colors.push_back({f, 1.0f - f, 0.5f, 1.0f});
        const std::string file = onePixel("franja" + std::to_string(i), colors.back());
        if (i)
            stripes += ",";
        stripes += element("franja" + std::to_string(i), static_cast<float>(i * 20), -50,
                           static_cast<float>(i * 20 + 20), 150, picture(file));
    }
    openCanvas(element("ventana", 100, 100, 500, 200, kMask, stripes));
    frame();
    EXPECT_EQ(host_->renderer().lastFrameDrawCalls(), 2u)
        << n << " pictures need two draws of " << QuadBatch::kTextureSlots;
    const Picture p = shot();
    for (int i = 0; i < n; ++i) {
        const int x = 100 + i * 20 + 10;
        EXPECT_TRUE(pixelIs(p, x, frameRow(150), colors[static_cast<std::size_t>(i)]))
            << "stripe " << i << " inside the window";
        EXPECT_TRUE(pixelIs(p, x, frameRow(90), kBackground)) << "stripe " << i << " below it";
        EXPECT_TRUE(pixelIs(p, x, frameRow(210), kBackground)) << "stripe " << i << " above it";
    }
}

TEST_F(QuadBatchTest, AFrameLikeTheLastUploadsNoVerticesAndAChangedOneDoes) {
    openCanvas(element("foto", 100, 100, 300, 300,
                       R"({"type": "Image", "fields": {"color": [1, 0, 0, 1]}})"));
    frame();
    const QuadBatch& batch = host_->renderer().batch();
    const std::size_t uploads = batch.vertexUploads();
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(batch.vertexUploads(), uploads) << "the same rectangles are not sent again";
    // A change must reach the frame: a skipped upload would leave the old colour.
    SceneObject* foto = engine().activeScene().find("foto");
    ASSERT_NE(foto, nullptr);
    foto->getComponent<Image>()->setColor(Color{0, 1, 0, 1});
    frame();
    EXPECT_EQ(batch.vertexUploads(), uploads + 1);
    EXPECT_TRUE(pixelIs(shot(), 200, frameRow(200), {0, 1, 0, 1}));
    frame();
    EXPECT_EQ(batch.vertexUploads(), uploads + 1) << "and then nothing again";
}

// Frames of a batch of the test's own, each against the one before: a frame that repeats only the
// start of the last, or changes its first rectangle or its last, or adds one, or draws in a second
// run as well, shows exactly its own rectangles; one like the last uploads nothing.
TEST_F(QuadBatchTest, EachFrameShowsItsOwnRectanglesWhateverItSharesWithTheLast) {
    startEmpty();
    constexpr int kWidth = 200, kHeight = 40;
    FrameTarget target;
    QuadBatch batch;
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, black{0, 0, 0, 1};
    // A frame of rectangles 20 pixels wide side by side, by colour; `second` in a draw of its own.
    const auto draw = [&](const std::vector<Color>& colors, const std::vector<Color>& second = {}) {
        target.bind(kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        batch.startFrame();
        batch.begin(kWidth, kHeight);
        for (std::size_t i = 0; i < colors.size(); ++i)
            batch.quad(Rect{static_cast<float>(i) * 20.0f, 0.0f, 20.0f, 20.0f}, 0, colors[i]);
        batch.flush();
        for (std::size_t i = 0; i < second.size(); ++i)
            batch.quad(Rect{static_cast<float>(i) * 20.0f, 20.0f, 20.0f, 20.0f}, 0, second[i]);
        batch.flush();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return target.read();
    };
    // Each rectangle's middle pixel, row by row.
    const auto shows = [&](const Picture& p, const std::vector<Color>& top,
                           const std::vector<Color>& bottom) {
        for (int column = 0; column < kWidth / 20; ++column) {
            const auto at = [&](const std::vector<Color>& row) {
                return static_cast<std::size_t>(column) < row.size()
                           ? row[static_cast<std::size_t>(column)]
                           : black;
            };
            if (!pixelIs(p, column * 20 + 10, 10, at(top)) ||
                !pixelIs(p, column * 20 + 10, 30, at(bottom)))
                return false;
        }
        return true;
    };
    struct Case {
        const char* what;
        std::vector<Color> top, bottom;
        bool uploads;
    };
    const std::vector<Case> cases = {
        {"the first frame", {red, green, blue, red}, {}, true},
        {"the same again", {red, green, blue, red}, {}, false},
        {"only the start of the last", {red, green}, {}, true},
        {"one more rectangle", {red, green, blue}, {}, true},
        {"the first rectangle changed", {blue, green, blue}, {}, true},
        {"the last rectangle changed", {blue, green, green}, {}, true},
        {"a second run as well", {blue, green, green}, {red}, true},
        {"both runs as before", {blue, green, green}, {red}, false},
        {"the second run longer", {blue, green, green}, {red, red}, true},
        {"the first run alone", {blue, green, green}, {}, false},
    };
    for (const Case& c : cases) {
        const std::size_t before = batch.vertexUploads();
        const Picture p = draw(c.top, c.bottom);
        EXPECT_TRUE(shows(p, c.top, c.bottom)) << c.what;
        EXPECT_EQ(batch.vertexUploads() > before, c.uploads) << c.what;
    }
}

// Rectangles of many textures, overlapping and half transparent, drawn by a batch of each way of
// picking textures into a framebuffer of the test's own: the sampler array indexed by the slot
// must draw exactly what the switch draws, and both what the colours say.
TEST_F(QuadBatchTest, IndexedSamplersDrawWhatTheSwitchDraws) {
    startEmpty();
    constexpr int kWidth = 320, kHeight = 120;
    FrameTarget target;
    // More textures than a draw binds, so that both a full run and a short one are drawn; each a
    // 2x1 picture, so that a texture read from the wrong slot or place shows.
    const int n = static_cast<int>(QuadBatch::kTextureSlots) + 5;
    std::vector<unsigned> textures(static_cast<std::size_t>(n));
    glGenTextures(n, textures.data());
    auto shade = [](int i, int side) {
        return Color{static_cast<float>(i * 12 % 256) / 255.0f, side ? 1.0f : 0.0f,
                     static_cast<float>((255 - i * 12) % 256) / 255.0f, 1.0f};
    };
    for (int i = 0; i < n; ++i) {
        std::vector<std::uint8_t> texels;
        for (int side = 0; side < 2; ++side) {
            const Color c = shade(i, side);
            for (float v : {c.r, c.g, c.b, c.a})
                texels.push_back(static_cast<std::uint8_t>(channel(v)));
        }
        glBindTexture(GL_TEXTURE_2D, textures[static_cast<std::size_t>(i)]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }

    auto draw = [&](SamplerIndexing indexing) {
        QuadBatch batch(indexing);
        target.bind(kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        batch.begin(kWidth, kHeight);
        // Columns of 14 pixels, each over half of the one before, the odd ones half transparent,
        // and a plain white strip across them all half way through.
        for (int i = 0; i < n; ++i) {
            const float alpha = i % 2 ? 0.5f : 1.0f;
            batch.quad(Rect{static_cast<float>(i * 14), 10.0f, 28.0f, 100.0f},
                       textures[static_cast<std::size_t>(i)], Color{1.0f, 1.0f, 1.0f, alpha});
            if (i == n / 2)
                batch.quad(Rect{0.0f, 50.0f, static_cast<float>(kWidth), 10.0f}, 0,
                           Color{1.0f, 1.0f, 1.0f, 0.25f});
        }
        batch.flush();
        EXPECT_EQ(batch.drawCalls(), 2u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return target.read();
    };
    const Picture bySwitch = draw(SamplerIndexing::Switch);
    const Picture bySlot = draw(SamplerIndexing::BySlot);
    EXPECT_TRUE(bySwitch.rgba == bySlot.rgba) << "the two shaders draw different pixels";
    // What the colours say, read from the picture drawn by slot: the right half of column 4
    // (opaque) lies under the left half of column 5 (half transparent).
    const Color under = shade(4, 1);
    const Color top = shade(5, 0);
    const Color want = over({top.r, top.g, top.b, 0.5f}, under);
    EXPECT_TRUE(pixelIs(bySlot, 5 * 14 + 3, 30, want));
    EXPECT_TRUE(pixelIs(bySlot, 20 * 14 + 20, 30, shade(20, 1)))
        << "the last column's right half, drawn in the second run, is its own";

    glDeleteTextures(n, textures.data());
}

} // namespace
} // namespace aula::test
