// The desktop renderer read back from the frame: pictures blended by alpha in hierarchy order,
// textures the right way up, the tints of pressed, highlighted and disabled buttons, a toggle's
// check mark, the GUI's boxes, pictures and buttons, masks holding their elements to their
// rectangles, sliced pictures keeping their corners, and that a frame like the last uploads
// nothing.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/sound/openal_output.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_input_field.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string image(const std::string& color, const std::string& more = "") {
    return R"({"type": "Image", "fields": {"color": )" + color + more + "}}";
}

// A scene with a camera of `background` and a canvas holding `elements`.
std::string canvasScene(const std::string& elements,
                        const std::string& background = "[0.2, 0.4, 0.6, 1]") {
    return R"({"objects": [
        {"id": "camara", "name": "Main Camera", "components": [{"type": "Camera", "fields": {"background": )" +
           background + R"(}}]},
        {"id": "lienzo", "name": "Lienzo", "components": [{"type": "Canvas"},
            {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}}],
         "children": [)" +
           elements + "]}]}";
}

const Color kBackground{0.2f, 0.4f, 0.6f, 1.0f};

class RendererTest : public DesktopTest {
protected:
    void openScene(const std::string& json) {
        assets_.build({"Prueba"});
        assets_.write("scenes/Prueba.json", json);
        start();
        open("Prueba");
        frame();
    }
};

TEST_F(RendererTest, PicturesBlendByAlphaOverWhatIsDrawnBeforeThem) {
    openScene(canvasScene(element("cero", 0, 100, 100, 200, image("[1, 0, 0, 0]")) + "," +
                          element("cuarto", 100, 100, 200, 200, image("[1, 0, 0, 0.25]")) + "," +
                          element("entera", 200, 100, 300, 200, image("[1, 0, 0, 1]"))));
    struct Case {
        const char* what;
        int x;
        Color want;
    };
    const Case cases[] = {
        {"alpha 0 leaves the background", 50, kBackground},
        {"alpha 0.25 mixes a quarter in", 150, over({1, 0, 0, 0.25f}, kBackground)},
        {"alpha 1 covers it", 250, {1, 0, 0, 1}},
        {"outside every picture", 350, kBackground},
    };
    const Picture p = shot();
    for (const Case& c : cases)
        EXPECT_TRUE(pixelIs(p, c.x, frameRow(150), c.want)) << c.what;
}

TEST_F(RendererTest, ChildrenLieOverParentsAndLaterSiblingsOverEarlierOnes) {
    openScene(canvasScene(
        // A child's offsets count from its parent's lower-left corner.
        element("base", 400, 100, 600, 200, image("[0, 1, 0, 1]"),
                element("encima", 50, 0, 150, 100, image("[0, 0, 1, 0.5]"))) +
        "," + element("tarde", 520, 100, 700, 200, image("[1, 1, 0, 1]"))));
    const Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 420, frameRow(150), {0, 1, 0, 1})) << "the parent alone";
    EXPECT_TRUE(pixelIs(p, 480, frameRow(150), over({0, 0, 1, 0.5f}, {0, 1, 0, 1})))
        << "the child blended over its parent";
    EXPECT_TRUE(pixelIs(p, 530, frameRow(150), {1, 1, 0, 1})) << "the later sibling over both";
    EXPECT_TRUE(pixelIs(p, 650, frameRow(150), {1, 1, 0, 1})) << "the later sibling alone";
}

TEST_F(RendererTest, ElementsOutsideACanvasAndInactiveOnesAreNotDrawn) {
    assets_.build({"Prueba"});
    assets_.write("scenes/Prueba.json",
                  R"({"objects": [)" + element("suelto", 0, 0, 800, 480, image("[1, 0, 0, 1]")) +
                      R"(, {"id": "lienzo", "name": "Lienzo", "components": [{"type": "Canvas"}],
                           "children": [{"id": "oculto", "name": "Oculto", "active": false,
                             "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}},
                                            {"type": "Image", "fields": {"color": [0, 1, 0, 1]}}]}]}]})");
    start();
    open("Prueba");
    frame();
    // No camera: the frame is cleared to black.
    EXPECT_TRUE(pixelIs(shot(), 400, 240, {0, 0, 0, 1}));
}

TEST_F(RendererTest, TexturesAreStretchedOverTheRectangleTheRightWayUp) {
    // 2 x 2: red, green on the top row; blue, white below.
    Picture tex{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
    std::filesystem::create_directories(assets_.root() / "pictures");
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/cuatro.png", tex)));
    openScene(canvasScene(element("foto", 0, 300, 100, 400,
                                  image("[1, 1, 1, 1]", R"(, "texture": "pictures/cuatro.png")"))));
    const Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 10, frameRow(390), {1, 0, 0, 1})) << "top left";
    EXPECT_TRUE(pixelIs(p, 90, frameRow(390), {0, 1, 0, 1})) << "top right";
    EXPECT_TRUE(pixelIs(p, 10, frameRow(310), {0, 0, 1, 1})) << "bottom left";
    EXPECT_TRUE(pixelIs(p, 90, frameRow(310), {1, 1, 1, 1})) << "bottom right";
}

TEST_F(RendererTest, APictureThatCannotBeReadAtItsFirstDrawIsOneErrorLineAndAPlainRectangle) {
    Picture tex{1, 1, {255, 0, 0, 255}};
    std::filesystem::create_directories(assets_.root() / "pictures");
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/foto.png", tex)));
    assets_.build({"Prueba"});
    assets_.write(
        "scenes/Prueba.json",
        canvasScene(element("foto", 0, 300, 100, 400,
                            image("[0, 1, 0, 1]", R"(, "texture": "pictures/foto.png")"))));
    start();
    open("Prueba");
    // The file goes after the scene loaded it and before the first frame draws it.
    std::filesystem::remove(assets_.root() / "pictures/foto.png");
    frame();
    frame();
    EXPECT_THAT(lines("log error"), ElementsAre(HasSubstr("Renderer.texture: ")));
    EXPECT_THAT(lines("log error").front(), HasSubstr("pictures/foto.png"));
    EXPECT_TRUE(pixelIs(shot(), 50, frameRow(350), {0, 1, 0, 1}))
        << "its colour, without the picture";
}

TEST_F(RendererTest, SelectablePicturesAreTintedByTheirState) {
    const std::string button = R"({"type": "Button"})";
    openScene(canvasScene(
        element("normal", 0, 100, 100, 200, image("[1, 1, 1, 1]") + "," + button) + "," +
        element("encima", 200, 100, 300, 200, image("[1, 1, 1, 1]") + "," + button) + "," +
        element("pulsado", 400, 100, 500, 200, image("[1, 1, 1, 1]") + "," + button) + "," +
        element("apagado", 600, 100, 700, 200,
                image("[1, 1, 1, 1]") +
                    R"(, {"type": "Button", "fields": {"interactable": false}})")));
    // The mouse goes down on "pulsado" and stays there; it hovers there, so "encima" is shown
    // highlighted by a second frame with the mouse over it.
    mouseMotion(450, frameRow(150));
    mouseButton(true, 450, frameRow(150));
    frame();
    Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 50, frameRow(150), over(kTintNormal, kBackground))) << "normal";
    EXPECT_TRUE(pixelIs(p, 450, frameRow(150), over(kTintPressed, kBackground))) << "pressed";
    EXPECT_TRUE(pixelIs(p, 650, frameRow(150), over(kTintDisabled, kBackground))) << "disabled";

    // Dragged off while held: the pressed button shows normal, the one under the mouse does not
    // light up (the press belongs to the other).
    mouseMotion(250, frameRow(150));
    frame();
    p = shot();
    EXPECT_TRUE(pixelIs(p, 450, frameRow(150), over(kTintNormal, kBackground)))
        << "pressed, off it";
    mouseButton(false, 250, frameRow(150));
    frame();
    p = shot();
    EXPECT_TRUE(pixelIs(p, 250, frameRow(150), over(kTintHighlighted, kBackground))) << "hovered";
    EXPECT_TRUE(pixelIs(p, 450, frameRow(150), over(kTintNormal, kBackground))) << "released";
}

TEST_F(RendererTest, AToggleShowsItsCheckMarkOnlyWhileOn) {
    openScene(canvasScene(element(
        "casilla", 0, 100, 100, 200,
        image("[0, 0, 0, 1]") + R"(, {"type": "Toggle", "fields": {"isOn": false}})",
        element("marca", 50, 0, 100, 100, image("[1, 1, 1, 1]", R"(, "raycastTarget": false)")) +
            "," + element("etiqueta", 0, 0, 50, 100, image("[0, 1, 0, 1]")))));
    auto* toggle = engine().activeScene().find("casilla")->getComponent<Toggle>();
    Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 75, frameRow(150), {0, 0, 0, 1})) << "off: the box, no mark";
    EXPECT_TRUE(pixelIs(p, 25, frameRow(150), {0, 1, 0, 1}))
        << "only the first picture is the mark";
    toggle->setIsOn(true);
    frame();
    p = shot();
    EXPECT_TRUE(pixelIs(p, 75, frameRow(150), {1, 1, 1, 1})) << "on: the mark";
}

TEST_F(RendererTest, ASliderShowsItsKnobAtItsValuesPlaceAlongItsTrack) {
    openScene(canvasScene(element(
        "deslizador", 100, 100, 500, 120,
        image("[0, 0, 0, 1]") +
            R"(, {"type": "Slider", "fields": {"minValue": 10, "maxValue": 20, "value": 12.5}})")));
    const Picture p = shot();
    // A quarter of the way along 400 pixels: the knob's middle at x = 200, 30 pixels square.
    EXPECT_TRUE(pixelIs(p, 200, frameRow(110), kSliderKnob)) << "the knob's face";
    EXPECT_TRUE(pixelIs(p, 186, frameRow(110), kSliderEdge)) << "its edge";
    EXPECT_TRUE(pixelIs(p, 200, frameRow(123), kSliderKnob)) << "it stands out of the track";
    EXPECT_TRUE(pixelIs(p, 300, frameRow(110), {0, 0, 0, 1})) << "the track";
    EXPECT_TRUE(pixelIs(p, 300, frameRow(123), kBackground)) << "above the track, past the knob";
}

TEST_F(RendererTest, TheSelectedTextFieldBlinksACaretAfterItsText) {
    openScene(canvasScene(element(
        "campo", 100, 200, 500, 260,
        image("[0, 0, 0, 1]") + R"(, {"type": "InputField", "fields": {"textComponent": "texto"}})",
        element("texto", 0, 0, 400, 60,
                R"({"type": "Text", "fields": {"fontSize": 24, "color": [1, 1, 1, 1]}})"))));
    auto* field = engine().activeScene().find("campo")->getComponent<InputField>();
    field->setText("hola");
    TextStyle style;
    style.size = 24;
    style.alignment = TextAnchor::MiddleCenter;
    style.wordWrap = true;
    const Rect caret = host_->renderer().text().caretAfter(Rect{100, 220, 400, 60}, "hola", style);
    const int x = static_cast<int>(caret.x), y = static_cast<int>(caret.y + caret.height / 2);
    // Not selected: no caret.
    frame();
    EXPECT_TRUE(pixelIs(shot(), x, y, {0, 0, 0, 1}));
    // Selected, in the first half of a second of the real clock, then in the second half.
    mouseButton(true, 300, 250);
    mouseButton(false, 300, 250);
    const double into = std::fmod(engine().time().realTime, 1.0);
    host_->pumpEvents();
    host_->frame(1.0 - into + 0.1);
    EXPECT_TRUE(pixelIs(shot(), x, y, {1, 1, 1, 1})) << "shown";
    host_->frame(0.5);
    EXPECT_TRUE(pixelIs(shot(), x, y, {0, 0, 0, 1})) << "hidden";
    EXPECT_GT(caret.x, 300.0f) << "after the centred text, right of the middle";
}

TEST_F(RendererTest, GuiBoxesPicturesAndButtonsAreDrawnOverTheWidgets) {
    Picture tex{1, 1, {255, 0, 255, 255}};
    std::filesystem::create_directories(assets_.root() / "pictures");
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/magenta.png", tex)));
    openScene(canvasScene(element("fondo", 0, 0, 800, 480, image("[0, 0, 0, 1]"))));
    Result<Texture2D*> magenta = engine().assets().load<Texture2D>("pictures/magenta.png");
    ASSERT_TRUE(magenta.ok()) << magenta.message();
    Texture2D* picture = magenta.value();
    script([picture](Gui& gui, DesktopGuiScript&) {
        gui.box(Rect{0, 0, 100, 100}, "");
        gui.drawTexture(Rect{200, 0, 100, 100}, picture);
        gui.skin().button.background = Color{0, 1, 0, 1};
        // A wide button: its square picture keeps its proportions in the middle.
        gui.button(Rect{400, 0, 300, 100}, picture);
    });
    frame();
    const Picture p = shot();
    EXPECT_TRUE(pixelIs(p, 50, 50, over({0, 0, 0, 0.6f}, {0, 0, 0, 1})))
        << "the default box background";
    EXPECT_TRUE(pixelIs(p, 250, 50, {1, 0, 1, 1})) << "a stretched picture";
    EXPECT_TRUE(pixelIs(p, 550, 50, {1, 0, 1, 1})) << "the button's picture in its middle";
    EXPECT_TRUE(pixelIs(p, 420, 50, {0, 1, 0, 1})) << "the button's background beside it";
}

// A mask holds what lies under it to its rectangle; nested masks to the part both hold; the GUI
// drawn after the widgets is not clipped.
TEST_F(RendererTest, AMaskShowsOnlyThePartOfItsChildrenInsideItsRectangle) {
    const std::string mask = R"({"type": "RectMask2D"})";
    openScene(canvasScene(
        // The window 100..300 x 100..200 (UI pixels, y up), its own picture green; the red child
        // 200..400 x 150..250 reaches out of it to the right and the top.
        element("ventana", 100, 100, 300, 200, image("[0, 1, 0, 1]") + "," + mask,
                element("rojo", 100, 50, 300, 150, image("[1, 0, 0, 1]")) + "," +
                    // An inner window 0..50 x 0..100 of the outer one, and in it a blue child
                    // 20..120 x 10..60 of it: only 120..150 x 110..160 is inside both.
                    element("interior", 0, 0, 50, 100, mask,
                            element("azul", 20, 10, 120, 60, image("[0, 0, 1, 1]"))))));
    script([](Gui& gui, DesktopGuiScript&) {
        gui.skin().box.background = Color{1, 1, 0, 1};
        gui.box(Rect{600, 230, 100, 100}, "");
    });
    frame();
    const Picture p = shot();
    struct Case {
        const char* what;
        int x;
        float uiY;
        Color want;
    };
    const Case cases[] = {
        {"the red child inside the window", 250, 175, {1, 0, 0, 1}},
        {"its part right of the window is clipped away", 350, 175, kBackground},
        {"its part above the window is clipped away", 250, 225, kBackground},
        {"the window's own picture beside the child", 150, 190, {0, 1, 0, 1}},
        {"the blue child inside both masks", 135, 135, {0, 0, 1, 1}},
        {"its part outside the inner mask shows the window", 180, 135, {0, 1, 0, 1}},
        {"the GUI after the widgets is not clipped", 650, 200, {1, 1, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(pixelIs(p, c.x, frameRow(c.uiY), c.want)) << c.what;
    // The edges: the last pixel column and row inside, the first outside.
    EXPECT_TRUE(pixelIs(p, 299, frameRow(175), {1, 0, 0, 1})) << "x 299, inside";
    EXPECT_TRUE(pixelIs(p, 300, frameRow(175), kBackground)) << "x 300, outside";
    EXPECT_TRUE(pixelIs(p, 250, 280, {1, 0, 0, 1})) << "the window's top row, inside";
    EXPECT_TRUE(pixelIs(p, 250, 279, kBackground)) << "the row above it, outside";
}

// Masks keep the batching: a change of clip does not end a run (each rectangle carries its
// clip), and a rectangle wholly outside its clip is not sent at all.
TEST_F(RendererTest, AClipChangeKeepsTheRunAndWhatLiesOutsideItIsLeftOut) {
    openScene(canvasScene(""));
    QuadBatch& batch = host_->renderer().batch();
    batch.begin(800, 480);
    const std::size_t calls = batch.drawCalls(), quads = batch.quads();
    const Color white{1, 1, 1, 1};
    batch.setClip(Rect{0, 0, 100, 100});
    batch.quad(Rect{10, 10, 20, 20}, 0, white);
    batch.quad(Rect{50, 50, 100, 100}, 0, white); // partly outside: kept, clipped when drawn
    batch.quad(Rect{200, 10, 20, 20}, 0, white);  // wholly outside: left out
    batch.setClip(Rect{0, 0, 100, 100});
    batch.quad(Rect{20, 20, 5, 5}, 0, white);
    batch.setClip(Rect{0, 0, 50, 50});
    batch.quad(Rect{10, 10, 20, 20}, 0, white);
    batch.setClip(std::nullopt);
    batch.quad(Rect{300, 300, 20, 20}, 0, white);
    EXPECT_EQ(batch.drawCalls(), calls) << "nothing sent while the run goes on";
    batch.flush();
    EXPECT_EQ(batch.drawCalls(), calls + 1) << "three clips, one draw";
    EXPECT_EQ(batch.quads(), quads + 5);
}

// A sliced picture of 20 x 12 with a border of 8 left, 2 bottom, 4 right, 4 top, in which every
// pixel of a corner differs from every other (red names the corner, green grows with x, blue
// with y), the edges vary only across their side and the centre is one colour: where each part
// lands on the screen shows in its colours.
class SlicedPictureTest : public RendererTest {
protected:
    static constexpr int kWidth = 20, kHeight = 12;
    static constexpr int kLeft = 8, kBottom = 2, kRight = 4, kTop = 4;

    // The picture's colour at (x, y), from its top-left, y down; linear within each part, so that
    // a picture drawn smaller is the same formula at the places the filter samples.
    static Color texel(float x, float y) {
        const bool left = x < kLeft, right = x >= kWidth - kRight;
        const bool top = y < kTop, bottom = y >= kHeight - kBottom;
        const float g = (20.0f + 10.0f * x) / 255.0f, b = (20.0f + 15.0f * y) / 255.0f;
        if ((left || right) && (top || bottom))
            return {(top ? (left ? 250.0f : 200.0f) : (left ? 150.0f : 100.0f)) / 255.0f, g, b,
                    1.0f};
        if (top || bottom)
            return {0.0f, bottom ? 60.0f / 255.0f : 0.0f, b, 1.0f};
        if (left || right)
            return {right ? 60.0f / 255.0f : 0.0f, g, 0.0f, 1.0f};
        return {30.0f / 255.0f, 200.0f / 255.0f, 30.0f / 255.0f, 1.0f};
    }
    void SetUp() override {
        RendererTest::SetUp();
        Picture tex{kWidth, kHeight, {}};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Color c = texel(static_cast<float>(x), static_cast<float>(y));
                for (float v : {c.r, c.g, c.b, c.a})
                    tex.rgba.push_back(static_cast<std::uint8_t>(channel(v)));
            }
        std::filesystem::create_directories(assets_.root() / "pictures");
        ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/cara.png", tex)));
    }
    static std::string sliced(const std::string& type = "Sliced") {
        return image("[1, 1, 1, 1]", R"(, "texture": "pictures/cara.png", "type": ")" + type +
                                         R"(", "border": [8, 2, 4, 4])");
    }
    // The frame's pixels of a corner block match the picture's, one for one: `x0`, `y0` the
    // block's top-left on the frame, `u0`, `v0` in the picture.
    static void expectBlock(const Picture& p, int x0, int y0, int u0, int v0, int w, int h,
                            const std::string& what) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_TRUE(pixelIs(p, x0 + x, y0 + y,
                                    texel(static_cast<float>(u0 + x), static_cast<float>(v0 + y)),
                                    1))
                    << what << " at (" << x << ", " << y << ")";
    }
    // Every corner at its own size in the rectangle from (x, y) (top-left, frame pixels) of w x h.
    static void expectCorners(const Picture& p, int x, int y, int w, int h,
                              const std::string& what) {
        expectBlock(p, x, y, 0, 0, kLeft, kTop, what + ", top left");
        expectBlock(p, x + w - kRight, y, kWidth - kRight, 0, kRight, kTop, what + ", top right");
        expectBlock(p, x, y + h - kBottom, 0, kHeight - kBottom, kLeft, kBottom,
                    what + ", bottom left");
        expectBlock(p, x + w - kRight, y + h - kBottom, kWidth - kRight, kHeight - kBottom, kRight,
                    kBottom, what + ", bottom right");
    }
};

TEST_F(SlicedPictureTest, CornersKeepTheirSizeAtEveryShapeWhileEdgesAndCentreStretch) {
    // A wide bar and a tall column: 15 and 0.3 times the picture's proportions.
    openScene(canvasScene(element("ancho", 20, 400, 320, 440, sliced()) + "," +
                          element("alto", 400, 100, 440, 400, sliced())));
    const Picture p = shot();
    struct Shape {
        const char* what;
        int x, y, w, h; // frame pixels, top-left
    };
    const Shape shapes[] = {{"the wide bar", 20, frameRow(440), 300, 40},
                            {"the tall column", 400, frameRow(400), 40, 300}};
    for (const Shape& s : shapes) {
        expectCorners(p, s.x, s.y, s.w, s.h, s.what);
        const int midX = s.x + s.w / 2, midY = s.y + s.h / 2;
        // The edges, away from the corners' filtering: the same rows (or columns) of the picture
        // as at its own size, stretched along their side.
        for (int v = 0; v < kTop; ++v)
            EXPECT_TRUE(pixelIs(p, midX, s.y + v, texel(10, static_cast<float>(v)), 1))
                << s.what << ", top edge row " << v;
        for (int v = 0; v < kBottom; ++v)
            EXPECT_TRUE(pixelIs(p, midX, s.y + s.h - kBottom + v,
                                texel(10, static_cast<float>(kHeight - kBottom + v)), 1))
                << s.what << ", bottom edge row " << v;
        for (int u = 0; u < kLeft; ++u)
            EXPECT_TRUE(pixelIs(p, s.x + u, midY, texel(static_cast<float>(u), 6), 1))
                << s.what << ", left edge column " << u;
        for (int u = 0; u < kRight; ++u)
            EXPECT_TRUE(pixelIs(p, s.x + s.w - kRight + u, midY,
                                texel(static_cast<float>(kWidth - kRight + u), 6), 1))
                << s.what << ", right edge column " << u;
        EXPECT_TRUE(pixelIs(p, midX, midY, texel(10, 6), 1)) << s.what << ", the centre";
        EXPECT_TRUE(pixelIs(p, s.x - 1, midY, kBackground)) << s.what << ", left of it";
        EXPECT_TRUE(pixelIs(p, s.x + s.w, midY, kBackground)) << s.what << ", right of it";
        EXPECT_TRUE(pixelIs(p, midX, s.y - 1, kBackground)) << s.what << ", above it";
        EXPECT_TRUE(pixelIs(p, midX, s.y + s.h, kBackground)) << s.what << ", below it";
    }
}

TEST_F(SlicedPictureTest, ARectangleSmallerThanItsBordersScalesThemDownAlike) {
    // 6 x 3: half the left and right borders (8 + 4) and half the bottom and top (2 + 4), so the
    // left corners take 4 columns and the right 2, the top 2 rows and the bottom 1, and no
    // centre or edge is left between them.
    openScene(canvasScene(element("chico", 100, 100, 106, 103, sliced())));
    const Picture p = shot();
    const int x0 = 100, y0 = frameRow(103);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            // Each frame pixel covers two of the picture's, so the filter samples where two meet.
            const float u = x < 4 ? 2.0f * static_cast<float>(x) + 0.5f
                                  : static_cast<float>(kWidth - kRight) +
                                        2.0f * static_cast<float>(x - 4) + 0.5f;
            const float v = y < 2 ? 2.0f * static_cast<float>(y) + 0.5f
                                  : static_cast<float>(kHeight - kBottom) + 0.5f;
            EXPECT_TRUE(pixelIs(p, x0 + x, y0 + y, texel(u, v))) << "(" << x << ", " << y << ")";
        }
    for (int y = -1; y <= 3; ++y) {
        EXPECT_TRUE(pixelIs(p, x0 - 1, y0 + y, kBackground)) << "left of it, row " << y;
        EXPECT_TRUE(pixelIs(p, x0 + 6, y0 + y, kBackground)) << "right of it, row " << y;
    }
    for (int x = 0; x < 6; ++x) {
        EXPECT_TRUE(pixelIs(p, x0 + x, y0 - 1, kBackground)) << "above it, column " << x;
        EXPECT_TRUE(pixelIs(p, x0 + x, y0 + 3, kBackground)) << "below it, column " << x;
    }
}

TEST_F(SlicedPictureTest, SlicedPicturesAreNineRectanglesInTheSameDrawAsSimpleOnes) {
    auto scene = [](const std::string& type) {
        std::string elements;
        for (int i = 0; i < 3; ++i)
            elements += (i ? "," : "") + element("b" + std::to_string(i), 20.0f + 100.0f * i, 20,
                                                 100.0f + 100.0f * i, 60, sliced(type));
        return canvasScene(elements);
    };
    assets_.build({"Simple", "Sliced"});
    assets_.write("scenes/Simple.json", scene("Simple"));
    assets_.write("scenes/Sliced.json", scene("Sliced"));
    start();
    Renderer& r = host_->renderer();
    std::size_t calls[2] = {}, quads[2] = {};
    const char* names[2] = {"Simple", "Sliced"};
    for (int i = 0; i < 2; ++i) {
        open(names[i]);
        frame();
        const std::size_t before = r.batch().quads();
        frame();
        calls[i] = r.lastFrameDrawCalls();
        quads[i] = r.batch().quads() - before;
    }
    EXPECT_EQ(calls[1], calls[0]) << "no draw call more";
    EXPECT_EQ(quads[1], quads[0] + 3 * 8) << "nine rectangles a picture instead of one";
}

TEST_F(RendererTest, AFrameLikeTheLastUploadsNothing) {
    Picture tex{1, 1, {255, 255, 255, 255}};
    std::filesystem::create_directories(assets_.root() / "pictures");
    ASSERT_TRUE(succeeded(writePng(assets_.root() / "pictures/blanco.png", tex)));
    openScene(
        canvasScene(element("foto", 0, 0, 100, 100,
                            image("[1, 1, 1, 1]", R"(, "texture": "pictures/blanco.png")")) +
                    "," +
                    element("texto", 100, 0, 400, 100,
                            R"({"type": "Text", "fields": {"text": "Información <b>útil</b>"}})")));
    script([](Gui& gui, DesktopGuiScript&) { gui.label(Rect{0, 0, 400, 40}, "Créditos"); });
    frame();
    Renderer& r = host_->renderer();
    const std::size_t textures = r.textures().uploads();
    const std::size_t text = r.text().uploads();
    EXPECT_EQ(textures, 1u);
    EXPECT_GT(text, 0u) << "the glyphs of \"Información \", \"útil\" and \"Créditos\"";
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(r.textures().uploads(), textures);
    EXPECT_EQ(r.text().uploads(), text);
}

} // namespace
} // namespace aula::test
