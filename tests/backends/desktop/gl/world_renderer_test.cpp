// The world as the main camera sees it, read back from the frame: a transparent material that
// writes depth blending only its nearest surface over what is behind, meshes landing where the
// pointer's projection says for both kinds of camera, and sprites sized in world units, drawn
// farthest first, and an image target's printed picture and content shown only while it is found.
#include "backends/desktop/desktop_fixture.h"
#include "platform/scene/scene.h"
#include "platform/services/pointer.h"
#include "platform/services/render.h"
#include "platform/services/tracking.h"

#include <cstring>
#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A glTF file of one mesh: axis-aligned squares facing the camera, each given by its centre and
// half side, with texture coordinates whose (0, 0) is the square's top left.
std::string squaresGltf(const std::vector<std::pair<Vec3, float>>& squares) {
    std::vector<std::uint32_t> indices;
    std::vector<float> positions, uvs;
    Vec3 lo(1e9f), hi(-1e9f);
    for (const auto& [c, h] : squares) {
        const auto base = static_cast<std::uint32_t>(positions.size() / 3);
        const Vec3 corners[4] = {{c.x - h, c.y - h, c.z},
                                 {c.x + h, c.y - h, c.z},
                                 {c.x + h, c.y + h, c.z},
                                 {c.x - h, c.y + h, c.z}};
        const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
        for (const Vec3& p : corners) {
            positions.insert(positions.end(), {p.x, p.y, p.z});
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        uvs.insert(uvs.end(), uv, uv + 8);
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    std::vector<std::uint8_t> bytes(indices.size() * 4 + positions.size() * 4 + uvs.size() * 4);
    std::memcpy(bytes.data(), indices.data(), indices.size() * 4);
    std::memcpy(bytes.data() + indices.size() * 4, positions.data(), positions.size() * 4);
    std::memcpy(bytes.data() + indices.size() * 4 + positions.size() * 4, uvs.data(),
                uvs.size() * 4);
    auto n = [](float v) { return std::to_string(v); };
    const std::size_t li = indices.size() * 4, lp = positions.size() * 4, lu = uvs.size() * 4;
    return R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 1, "TEXCOORD_0": 2}, "indices": 0}]}],
  "buffers": [{"byteLength": )" +
           std::to_string(bytes.size()) + R"(, "uri": "data:application/octet-stream;base64,)" +
           base64(bytes) + R"("}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
           std::to_string(li) + R"(},
                  {"buffer": 0, "byteOffset": )" +
           std::to_string(li) + R"(, "byteLength": )" + std::to_string(lp) + R"(},
                  {"buffer": 0, "byteOffset": )" +
           std::to_string(li + lp) + R"(, "byteLength": )" + std::to_string(lu) + R"(}],
  "accessors": [{"bufferView": 0, "componentType": 5125, "count": )" +
           std::to_string(indices.size()) + R"(, "type": "SCALAR"},
                {"bufferView": 1, "componentType": 5126, "count": )" +
           std::to_string(positions.size() / 3) + R"(, "type": "VEC3", "min": [)" + n(lo.x) + ", " +
           n(lo.y) + ", " + n(lo.z) + R"(], "max": [)" + n(hi.x) + ", " + n(hi.y) + ", " + n(hi.z) +
           R"(]},
                {"bufferView": 2, "componentType": 5126, "count": )" +
           std::to_string(uvs.size() / 2) + R"(, "type": "VEC2"}]})";
}

// How bright a lit surface facing the camera is: ambient, plus the light over the camera's
// shoulder on its normal.
float litFacingCamera() {
    const Vec3 toLight = glm::normalize(Vec3(-0.4f, 0.7f, -0.6f));
    return kAmbientLight + (1.0f - kAmbientLight) * std::abs(toLight.z);
}

Color scaled(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

Color over(Color top, float alpha, Color under) {
    return {top.r * alpha + under.r * (1 - alpha), top.g * alpha + under.g * (1 - alpha),
            top.b * alpha + under.b * (1 - alpha), 1.0f};
}

const Color kSky{0.2f, 0.4f, 0.6f, 1.0f};

// The main camera with the sky's background, its further fields, and its object's placement.
std::string camera(const std::string& fields, const std::string& placement) {
    return R"({"id": "camara", "name": "Main Camera", "components": [{"type": "Camera", "fields": {"background": [0.2, 0.4, 0.6, 1])" +
           fields + "}}], " + placement + "}";
}

std::string model(const std::string& id, const std::string& mesh, const std::string& material,
                  Vec3 at = Vec3(0.0f)) {
    auto n = [](float v) { return std::to_string(v); };
    return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "position": [)" + n(at.x) + ", " +
           n(at.y) + ", " + n(at.z) + R"(], "components": [
        {"type": "MeshFilter", "fields": {"mesh": ")" +
           mesh + R"("}},
        {"type": "MeshRenderer", "fields": {"materials": [")" +
           material + R"("]}}]})";
}

class WorldRendererTest : public DesktopTest {
protected:
    void scene(const std::string& objects) {
        assets_.build({"Mundo"});
        assets_.write("scenes/Mundo.json", R"({"objects": [)" + objects + "]}");
        start();
        open("Mundo");
        frame();
    }
};

TEST_F(WorldRendererTest,
       ATransparentMaterialThatWritesDepthShowsOnlyItsNearestSurfaceOverTheBackground) {
    // A glass of two squares, one behind the other, seen from 10 units away; behind its right half
    // an opaque green wall, its left half over the sky.
    assets_.write("models/cristal.gltf", squaresGltf({{{0, 0, 0}, 2.0f}, {{0, 0, 1}, 2.0f}}));
    assets_.write("models/pared.gltf", squaresGltf({{{7.5f, 0, 20}, 7.5f}}));
    assets_.write(
        "materials/cristal.json",
        R"({"shader": "Custom/TransparentDiffuse ZWrite", "colors": {"_Color": [1, 0, 0, 0.25]}})");
    assets_.write("materials/pared.json",
                  R"({"shader": "Standard", "colors": {"_Color": [0, 1, 0, 0.1]}})");
    scene(camera("", R"("position": [0, 0, -10])") + "," +
          model("Pared", "models/pared.gltf", "materials/pared.json") + "," +
          model("Cristal", "models/cristal.gltf", "materials/cristal.json"));
    const float lit = litFacingCamera();
    const Color red = scaled({1, 0, 0, 1}, lit);
    const Color green = scaled({0, 1, 0, 1}, lit);
    const Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 370, 240, over(red, 0.25f, kSky))) << "the glass over the sky";
    EXPECT_TRUE(pixelIs(p, 430, 240, over(red, 0.25f, green))) << "the glass over the wall";
    EXPECT_TRUE(pixelIs(p, 600, 240, green)) << "an opaque material ignores its alpha";
    EXPECT_TRUE(pixelIs(p, 200, 240, kSky));
    // Had the glass's back square been blended too, the sky would show through it twice dimmed.
    EXPECT_FALSE(pixelIs(p, 370, 240, over(red, 0.25f, over(red, 0.25f, kSky))));
}

TEST_F(WorldRendererTest, EveryFrameWithMeshesTestsAgainstItsOwnDepthOnly) {
    // A green wall that steps away from the camera frame by frame; then, after a frame with no
    // mesh at all, a glass that writes depth behind where the wall last stood. Had a frame kept
    // the depth of one before, what lies behind the old place would not show.
    assets_.write("models/pared.gltf", squaresGltf({{{0, 0, 0}, 3.0f}}));
    assets_.write("materials/pared.json",
                  R"({"shader": "Standard", "colors": {"_Color": [0, 1, 0, 1]}})");
    assets_.write(
        "materials/cristal.json",
        R"({"shader": "Custom/TransparentDiffuse ZWrite", "colors": {"_Color": [1, 0, 0, 0.5]}})");
    scene(camera("", R"("position": [0, 0, -10])") + "," +
          model("Pared", "models/pared.gltf", "materials/pared.json") + "," +
          model("Cristal", "models/pared.gltf", "materials/cristal.json", Vec3(0, 0, 8)));
    SceneObject* wall = engine().activeScene().find("Pared");
    SceneObject* glass = engine().activeScene().find("Cristal");
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(glass, nullptr);
    glass->setActive(false);
    const float lit = litFacingCamera();
    for (float z : {0.0f, 2.0f, 4.0f}) {
        wall->transform().localPosition = {0, 0, z};
        frame();
        EXPECT_TRUE(pixelIs(shot(), 400, 240, scaled({0, 1, 0, 1}, lit))) << "the wall at z " << z;
    }
    wall->setActive(false);
    frame();
    EXPECT_TRUE(pixelIs(shot(), 400, 240, kSky)) << "no mesh";
    glass->setActive(true);
    frame();
    EXPECT_TRUE(pixelIs(shot(), 400, 240, over(scaled({1, 0, 0, 1}, lit), 0.5f, kSky)))
        << "the glass behind where the wall stood";
}

TEST_F(WorldRendererTest, MeshesLandWhereThePointersProjectionSaysForBothKindsOfCamera) {
    Picture tex{2, 1, {255, 255, 0, 255, 255, 0, 255, 255}}; // yellow left, magenta right
    std::filesystem::create_directories(assets_.root() / "pictures");
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/dos.png", tex)));
    assets_.write("models/cuadro.gltf", squaresGltf({{{0, 0, 0}, 0.5f}}));
    assets_.write("materials/cuadro.json", R"({"textures": {"_MainTex": "pictures/dos.png"}})");
    struct Case {
        const char* what;
        std::string fields, placement;
    };
    const Case cases[] = {
        {"perspective, turned", R"(, "fieldOfView": 40)",
         R"("position": [1, 2, -8], "rotation": [0, 10, 0])"},
        {"orthographic", R"(, "orthographic": true, "orthographicSize": 3)",
         R"("position": [-1, 0, -5])"},
    };
    for (const Case& c : cases) {
        DesktopTest::TearDown();
        scene(camera(c.fields, c.placement) + "," +
              model("Cuadro", "models/cuadro.gltf", "materials/cuadro.json", {1.5f, 1.0f, 2.0f}));
        const Picture p = shot();
        const float lit = litFacingCamera();
        for (const auto& [dx, want] :
             {std::pair{-0.25f, Color{1, 1, 0, 1}}, std::pair{0.25f, Color{1, 0, 1, 1}}}) {
            const std::optional<Vec2> at =
                PointerInput::worldToScreen(engine(), Vec3(1.5f + dx, 1.0f, 2.0f));
            ASSERT_TRUE(at) << c.what;
            const int x = static_cast<int>(at->x), y = static_cast<int>(at->y);
            // A turned camera sees the square at a slant; its light falls a little differently.
            EXPECT_TRUE(pixelIs(p, x, y, scaled(want, lit), 24)) << c.what << " at " << dx;
        }
        const std::optional<Vec2> beside =
            PointerInput::worldToScreen(engine(), {2.2f, 1.0f, 2.0f});
        ASSERT_TRUE(beside);
        EXPECT_TRUE(pixelIs(p, static_cast<int>(beside->x), static_cast<int>(beside->y), kSky))
            << c.what << ": beside the square";
    }
}

TEST_F(WorldRendererTest, SpritesAreTheirPicturesSizeInWorldUnitsDrawnFarthestFirst) {
    std::filesystem::create_directories(assets_.root() / "pictures");
    // 100 x 50 pixels at 100 pixels a unit: 1 x 0.5 units.
    Picture white{100, 50, std::vector<std::uint8_t>(100 * 50 * 4, 255)};
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/blanco.png", white)));
    // An orthographic camera of size 5 on 480 rows: 48 pixels a unit, the origin at (400, 240).
    scene(
        camera(R"(, "orthographic": true, "orthographicSize": 5)", R"("position": [0, 0, -10])") +
        "," +
        R"({"id": "cerca", "name": "Cerca", "position": [2, 0, 0], "scale": [2, 1, 1], "components": [
              {"type": "SpriteRenderer", "fields": {"sprite": "pictures/blanco.png", "color": [1, 0, 0, 1]}}]},
             {"id": "lejos", "name": "Lejos", "position": [2, 0, 5], "components": [
              {"type": "SpriteRenderer", "fields": {"sprite": "pictures/blanco.png", "pixelsPerUnit": 25, "color": [0, 0, 1, 1]}}]})");
    const Picture p = shot();
    // The near one: 2 x 0.5 units (96 x 24 pixels) around (496, 240), red, over the far one.
    EXPECT_TRUE(pixelIs(p, 496, 240, {1, 0, 0, 1}));
    EXPECT_TRUE(pixelIs(p, 449, 229, {1, 0, 0, 1})) << "inside its top-left corner";
    EXPECT_TRUE(pixelIs(p, 542, 251, {1, 0, 0, 1})) << "inside its bottom-right corner";
    // The far one: 4 x 2 units (192 x 96 pixels) around the same point, blue where uncovered.
    EXPECT_TRUE(pixelIs(p, 496, 200, {0, 0, 1, 1}));
    EXPECT_TRUE(pixelIs(p, 405, 240, {0, 0, 1, 1}));
    EXPECT_TRUE(pixelIs(p, 395, 240, kSky)) << "past its left edge";
    EXPECT_TRUE(pixelIs(p, 496, 185, kSky)) << "above its top edge";
}

// A sprite of a wholly opaque picture, untinted, is drawn without blending; one whose picture
// has a see-through pixel, or whose tint is, still blends. Either way it shows the same pixels,
// over the sky and over another sprite, as the blended sprite did.
TEST_F(WorldRendererTest, OnlyUntintedOpaqueSpritesSkipBlendingAndAllShowTheirPixels) {
    std::filesystem::create_directories(assets_.root() / "pictures");
    Picture white{100, 50, std::vector<std::uint8_t>(100 * 50 * 4, 255)};
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/blanco.png", white)));
    // The same picture with one see-through pixel, far from where it is read.
    Picture holed = white;
    holed.rgba[3] = 0;
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/agujero.png", holed)));
    auto sprite = [](const std::string& id, float x, float z, const std::string& picture,
                     const std::string& color) {
        return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "position": [)" +
               std::to_string(x) + ", 0, " + std::to_string(z) +
               R"(], "components": [{"type": "SpriteRenderer", "fields": {"sprite": "pictures/)" +
               picture + R"(", "color": )" + color + "}}]}";
    };
    // 48 pixels a unit, the origin at (400, 240): each sprite 48 x 24 pixels.
    scene(camera(R"(, "orthographic": true, "orthographicSize": 5)", R"("position": [0, 0, -10])") +
          "," + sprite("fondo", 0, 5, "blanco.png", "[0, 0, 1, 1]") + "," +
          sprite("opaco", 0, 0, "blanco.png", "[1, 0, 0, 1]") + "," +
          sprite("agujero", -3, 0, "agujero.png", "[0, 1, 0, 1]") + "," +
          sprite("tenue", 3, 0, "blanco.png", "[1, 1, 1, 0.5]"));
    WorldRenderer& world = host_->renderer().world();
    const std::size_t before = world.unblendedSpriteDraws();
    frame();
    EXPECT_EQ(world.unblendedSpriteDraws() - before, 2u) << "the blue and the red sprite";
    const Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 400, 240, {1, 0, 0, 1})) << "the opaque one over the far one";
    EXPECT_TRUE(pixelIs(p, 400 - 144, 240, {0, 1, 0, 1})) << "the holed one where it is opaque";
    EXPECT_TRUE(pixelIs(p, 400 + 144, 240, over({1, 1, 1, 1}, 0.5f, kSky)))
        << "the faint one blended over the sky";
}

TEST_F(WorldRendererTest, AMeshIsUploadedOnceAndItsBuffersGoWithIt) {
    assets_.write("models/cuadro.gltf", squaresGltf({{{0, 0, 0}, 0.5f}}));
    assets_.write("materials/cuadro.json", R"({"colors": {"_Color": [1, 1, 1, 1]}})");
    assets_.build({"Mundo", "Vacia"});
    assets_.write("scenes/Vacia.json", R"({"objects": []})");
    assets_.write("scenes/Mundo.json",
                  R"({"objects": [)" + camera("", R"("position": [0, 0, -5])") + "," +
                      model("A", "models/cuadro.gltf", "materials/cuadro.json") + "," +
                      model("B", "models/cuadro.gltf", "materials/cuadro.json", {1, 0, 0}) + "]}");
    start();
    open("Mundo");
    for (int i = 0; i < 3; ++i)
        frame();
    WorldRenderer& world = host_->renderer().world();
    EXPECT_EQ(world.meshUploads(), 1u) << "two renderers of one mesh, three frames";
    open("Vacia");
    for (int i = 0; i < 60; ++i)
        frame();
    EXPECT_EQ(world.meshUploads(), 1u);
}

// The printed picture stands in for the camera's view of the print: under the target's content even
// where that content lies behind the picture's plane. Both show only while the target is found.
TEST_F(WorldRendererTest, AFoundTargetShowsItsPrintedPictureUnderItsContentAndALostOneNeither) {
    std::filesystem::create_directories(assets_.root() / "pictures");
    // 40 x 20 pixels of blue, drawn 4 units wide: 4 x 2 units.
    Picture blue{40, 20, {}};
    for (int i = 0; i < 40 * 20; ++i)
        blue.rgba.insert(blue.rgba.end(), {0, 0, 255, 255});
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/ficha.png", blue)));
    assets_.write("models/cuadro.gltf", squaresGltf({{{0, 0, 0}, 0.5f}}));
    assets_.write("materials/cuadro.json", R"({"colors": {"_Color": [1, 0, 0, 1]}})");
    // An orthographic camera of size 5 on 480 rows: 48 pixels a unit, the origin at (400, 240).
    // The red square is a unit behind the picture's plane; "Suelto" is under no target.
    scene(camera(R"(, "orthographic": true, "orthographicSize": 5)", R"("position": [0, 0, -10])") +
          R"(, {"id": "objetivo", "name": "Objetivo", "position": [-2, 0, 0], "components": [
                {"type": "ImageTarget", "fields": {"picture": "pictures/ficha.png", "width": 4}}],
              "children": [)" +
          model("Contenido", "models/cuadro.gltf", "materials/cuadro.json", {0, 0, 1}) + "]}," +
          model("Suelto", "models/cuadro.gltf", "materials/cuadro.json", {5, 0, 0}));
    const Color red = scaled({1, 0, 0, 1}, litFacingCamera());
    const Color blueish{0, 0, 1, 1};
    ImageTarget& target = *engine().activeScene().find("Objetivo")->getComponent<ImageTarget>();
    struct Case {
        TrackingStatus status;
        bool shown;
    };
    const Case cases[] = {{TrackingStatus::NoPose, false},
                          {TrackingStatus::Tracked, true},
                          {TrackingStatus::Limited, false},
                          {TrackingStatus::Detected, true},
                          {TrackingStatus::ExtendedTracked, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(static_cast<int>(c.status)));
        engine().service<Tracking>().report(target, c.status);
        frame();
        const Picture p = shot();
        EXPECT_TRUE(pixelIs(p, 304, 240, c.shown ? red : kSky)) << "the content, at (-2, 0)";
        EXPECT_TRUE(pixelIs(p, 222, 240, c.shown ? blueish : kSky)) << "the picture's left part";
        EXPECT_TRUE(pixelIs(p, 304, 195, c.shown ? blueish : kSky)) << "the picture's top part";
        EXPECT_TRUE(pixelIs(p, 304, 190, kSky)) << "above the picture's 2 units of height";
        EXPECT_TRUE(pixelIs(p, 640, 240, red)) << "an object under no target shows always";
    }
}

// The window is the frame's size, so the frame is drawn straight into it, with the window's own
// depth buffer; a screenshot draws the same state into the frame picture. Both must be the same
// pixels: the glass's back square hidden by its depth, the masked picture held to its mask.
TEST_F(WorldRendererTest, AFrameDrawnStraightIntoTheWindowIsTheScreenshotsFrame) {
    assets_.write("models/cristal.gltf", squaresGltf({{{0, 0, 0}, 2.0f}, {{0, 0, 1}, 2.0f}}));
    assets_.write("models/pared.gltf", squaresGltf({{{7.5f, 0, 20}, 7.5f}}));
    assets_.write(
        "materials/cristal.json",
        R"({"shader": "Custom/TransparentDiffuse ZWrite", "colors": {"_Color": [1, 0, 0, 0.25]}})");
    assets_.write("materials/pared.json",
                  R"({"shader": "Standard", "colors": {"_Color": [0, 1, 0, 1]}})");
    const std::string canvas =
        R"({"id": "lienzo", "name": "Lienzo", "components": [{"type": "Canvas"},
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}}],
      "children": [{"id": "ventana", "name": "ventana", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "offsetMin": [50, 50], "offsetMax": [151, 121]}},
        {"type": "RectMask2D"}],
        "children": [{"id": "foto", "name": "foto", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "offsetMin": [-20, -20], "offsetMax": [60, 200]}},
          {"type": "Image", "fields": {"color": [1, 1, 0, 0.5]}}]}]}]})";
    scene(camera("", R"("position": [0, 0, -10])") + "," +
          model("Pared", "models/pared.gltf", "materials/pared.json") + "," +
          model("Cristal", "models/cristal.gltf", "materials/cristal.json") + "," + canvas);
    Renderer& renderer = host_->renderer();
    renderer.drawFrame();
    ASSERT_TRUE(renderer.drewStraight());
    // The window's back buffer before the swap; its rows count from the bottom.
    std::vector<std::uint8_t> window(800 * 480 * 4);
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 480, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
    renderer.present();
    const Picture p = shot();
    ASSERT_EQ(p.width, 800);
    ASSERT_EQ(p.height, 480);
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x) {
            const std::uint8_t* w = &window[(static_cast<std::size_t>(479 - y) * 800 + x) * 4];
            const Picture::Pixel s = p.at(x, y);
            if (w[0] != s.r || w[1] != s.g || w[2] != s.b)
                ++differing;
        }
    EXPECT_EQ(differing, 0) << "pixels that differ between the window and the screenshot";
    // And the screenshot is the frame: the glass shows its nearest surface only.
    const Color red = scaled({1, 0, 0, 1}, litFacingCamera());
    EXPECT_TRUE(pixelIs(p, 370, 240, over(red, 0.25f, kSky)));
    EXPECT_TRUE(pixelIs(p, 60, 400, over({1, 1, 0, 1}, 0.5f, kSky))) << "inside the mask";
    EXPECT_TRUE(pixelIs(p, 40, 400, kSky)) << "left of the mask";
}

} // namespace
} // namespace aula::test
