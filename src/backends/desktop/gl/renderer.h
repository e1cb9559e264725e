// The desktop renderer: draws the engine's frame with OpenGL 3.3 and shows it in the window.
//
// A frame is drawn straight into the window's framebuffer when the window's picture is the
// engine's screen size (the app's case: its screen follows the window), and swapped: nothing is
// copied. When the window's picture has another size (a scenario's `screen`, a window not yet
// resized) it is drawn into a frame picture of the screen's size (frame_target.h) and copied into
// the window as large as fits. A frame that is to be read (a screenshot) is always the frame
// picture's: reading a frame drawn straight draws the same state again there, so screenshots are
// exactly the engine's frame either way.
//
// A frame is drawn after the tick, in the tick's order of drawing: the main camera's background
// (the camera's picture when the tracking service's view has one, see camera_background.h), the
// world it sees (meshes and sprites, see world_renderer.h), then the UI widgets in scene
// creation order (hierarchy order for loaded scenes, so children lie over their parents and later
// siblings over earlier ones), then what the GUI's last repaint pass drew, in its order, then the
// virtual camera's controls (camera_controls_strip.h) over everything; while a full-screen video
// plays, its picture covers it all (video_overlay.h).
//
// Widgets, as drawn here:
// - only objects active in the hierarchy, with a RectTransform, under an object with a Canvas;
// - under a mask (RectMask2D), only the part inside the rectangles of the masks above the element,
//   through the batch's clip;
// - an Image is its picture stretched over the rectangle (or a plain rectangle without one),
//   multiplied by its colour, blended by alpha; a sliced one is nine rectangles of its picture
//   in the same run, its corners at their own size (nine_slice.h);
// - a Button, Toggle or Slider tints the Image on its own object: highlighted while the mouse is
//   over it, pressed while the pointer that went down on it is still over it, faded while it is not
//   interactable;
// - a Toggle's check mark is the Image of its first child that has one, drawn only while it is on;
// - a Slider draws a square knob, one and a half times as tall as its rectangle, at its value's
//   place along it (the left edge the minimum, the right edge the maximum), over its own Image;
// - a Text wraps at its rectangle's width and sits in the middle of it, `<b>` runs bold;
// - the selected InputField shows a caret after the text of its text component, half of each
//   second of the real clock.
#pragma once

#include "backends/desktop/gl/camera_background.h"
#include "backends/desktop/gl/camera_controls_strip.h"
#include "backends/desktop/gl/frame_target.h"
#include "backends/desktop/gl/quad_batch.h"
#include "backends/desktop/gl/text.h"
#include "backends/desktop/gl/texture_cache.h"
#include "backends/desktop/gl/video_overlay.h"
#include "backends/desktop/gl/world_renderer.h"
#include "backends/desktop/window/window.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

#include <memory>
#include <optional>

namespace aula {

class Engine;
class InputField;
class SceneObject;
class Selectable;
class Slider;
class Texture2D;
struct GuiDraw;

// The tints of a selectable's picture, by state.
inline constexpr Color kTintNormal{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color kTintHighlighted{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
inline constexpr Color kTintPressed{0.78431374f, 0.78431374f, 0.78431374f, 1.0f};
inline constexpr Color kTintDisabled{0.78431374f, 0.78431374f, 0.78431374f, 0.5019608f};
// A slider's knob: its face and its edge.
inline constexpr Color kSliderKnob{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color kSliderEdge{0.35f, 0.38f, 0.45f, 1.0f};

class Renderer {
public:
    // Needs the window's OpenGL context current; draws into `window`, which outlives it.
    Renderer(Engine& engine, Window& window);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the engine's current state: straight into the window when its picture is the
    // screen's size (and it has a depth buffer), else into the frame picture.
    void drawFrame();
    // Shows the frame: swaps a frame drawn straight, or copies the frame picture into the window
    // as large as fits with its proportions kept (black bars beside it), and swaps.
    void present();
    // The last drawn frame's pixels, top row first (none before the first frame). A frame drawn
    // straight into the window is drawn again, from the same state, into the frame picture.
    Picture readFrame();
    // Whether the last `drawFrame` drew straight into the window.
    bool drewStraight() const { return drawn_ == Drawn::InWindow; }

    // Where a pixel of the window's picture lies on the engine's screen, through the placement
    // `present` uses.
    static Vec2 toScreen(Vec2 drawablePixel, WindowSize drawable, WindowSize screen);
    // Where `present` puts a screen of `screen` pixels in a window picture of `drawable` pixels.
    static Rect placement(WindowSize drawable, WindowSize screen);

    // The pointer's position on the screen while it can hover (a mouse in the window), for the
    // highlighted tint; none on touch screens and when the mouse is outside.
    void setPointer(std::optional<Vec2> screenPoint) { pointer_ = screenPoint; }

    QuadBatch& batch() { return *batch_; }
    TextRenderer& text() { return *text_; }
    TextureCache& textures() { return *textures_; }
    WorldRenderer& world() { return *world_; }
    VideoOverlay& video() { return *video_; }
    CameraBackground& cameraBackground() { return *background_; }
    CameraControlsStrip& cameraControls() { return *strip_; }
    std::uint64_t frames() const { return frames_; }
    // The draw calls the last `drawFrame` issued, of every part (the world, the widgets, the
    // GUI, text, the camera's picture, a video), for benchmarks and tests.
    std::size_t lastFrameDrawCalls() const { return lastFrameDrawCalls_; }

private:
    enum class Into { Window, Picture };
    enum class Drawn { Nothing, InWindow, InPicture };
    // Draws the frame into the window's framebuffer or the frame picture; returns the draw calls.
    std::size_t draw(Into into);
    void drawWidgets();
    void drawWidget(SceneObject& object);
    void drawGui();
    void drawGuiTexture(const Rect& rect, Texture2D* texture, bool fit);
    void drawGuiText(const GuiDraw& draw, const TextStyle& style);
    Color tintOf(const SceneObject& object) const;
    void drawSliderHandle(const Slider& slider, const Rect& rect, const Color& tint);

    Engine& engine_;
    Window& window_;
    FrameTarget target_; // made at the first frame that is read or not drawn straight
    Drawn drawn_ = Drawn::Nothing;
    std::unique_ptr<QuadBatch> batch_;
    std::unique_ptr<TextRenderer> text_;
    std::unique_ptr<TextureCache> textures_;
    std::unique_ptr<WorldRenderer> world_;
    std::unique_ptr<CameraBackground> background_; // the camera's picture, behind everything
    std::unique_ptr<CameraControlsStrip> strip_;   // the virtual camera's controls, over the GUI
    std::unique_ptr<VideoOverlay> video_;          // the full-screen video, over everything
    std::optional<Vec2> pointer_;
    Ref<Selectable> under_; // what the pointer is over this frame
    Ref<InputField> focus_; // the field showing its caret this frame
    std::uint64_t frames_ = 0;
    std::size_t lastFrameDrawCalls_ = 0;
};

} // namespace aula
