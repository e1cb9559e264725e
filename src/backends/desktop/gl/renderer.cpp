#include "backends/desktop/gl/renderer.h"

#include "backends/desktop/gl/nine_slice.h"
#include "platform/core/engine.h"
#include "platform/services/camera.h"
#include "platform/services/camera_feed.h"
#include "platform/ui/gui.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_input_field.h"
#include "platform/ui/ui_mask.h"
#include "platform/ui/ui_slider.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace aula {
namespace {

Color times(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

bool underCanvas(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->parent())
        if (o->getComponent<Canvas>())
            return true;
    return false;
}

// Whether `object` is the check mark of a toggle that is off: the first child of the toggle's
// object that has an Image.
bool hiddenCheckMark(const SceneObject& object) {
    const SceneObject* parent = object.parent();
    const Toggle* toggle = parent ? parent->getComponent<Toggle>() : nullptr;
    if (!toggle || toggle->isOn())
        return false;
    for (const auto& child : parent->children())
        if (child->getComponent<Image>())
            return child.get() == &object;
    return false;
}

// The C library keeps freed memory for the next allocations rather than giving it back, and after
// a switch much of the old scene's (its textures in the driver, its objects) lies in the middle of
// the heap, where only an explicit trim returns it. It runs only after textures were let go, which
// is at a switch.
void giveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

Renderer::Renderer(Engine& engine, Window& window)
    : engine_(engine), window_(window), batch_(std::make_unique<QuadBatch>()),
      text_(std::make_unique<TextRenderer>()),
      textures_(std::make_unique<TextureCache>(engine.log(), engine.assets().root())),
      world_(std::make_unique<WorldRenderer>(engine, *textures_)),
      background_(std::make_unique<CameraBackground>(engine.log())),
      strip_(std::make_unique<CameraControlsStrip>(engine)),
      video_(std::make_unique<VideoOverlay>(engine)) {}

Renderer::~Renderer() = default;

void Renderer::drawFrame() {
    const Screen& screen = engine_.screen();
    ++frames_;
    // The textures and meshes of unloaded assets go before each frame, a look-up each, so that
    // a switch lets go of the old scene's before the new scene's are made (a scenario draws only
    // at its screenshots, so a count of frames could keep a tour's every picture). A switch
    // cannot be told by the scene's address: the new scene is often made where the old one was.
    // What the driver and the old scene freed then goes back to the system.
    world_->collect();
    if (textures_->collect() > 0)
        giveBackFreedMemory();
    // The window's own framebuffer when it is the frame's size and has the depth the world
    // needs: nothing then is copied. Otherwise the frame picture, placed by `present`.
    const bool straight = window_.drawableSize() == WindowSize{screen.width, screen.height} &&
                          window_.depthBits() >= 24;
    lastFrameDrawCalls_ = draw(straight ? Into::Window : Into::Picture);
    text_->endFrame();
}

Picture Renderer::readFrame() {
    if (drawn_ == Drawn::Nothing)
        return {};
    // A frame drawn straight into the window cannot be read back once shown: the same state is
    // drawn again into the frame picture, which is what any frame drawn there would hold.
    if (drawn_ == Drawn::InWindow) {
        text_->beginRedraw();
        draw(Into::Picture);
        text_->endRedraw();
    }
    return target_.read();
}

std::size_t Renderer::draw(Into into) {
    const Screen& screen = engine_.screen();
    const std::size_t callsBefore = batch_->drawCalls() + world_->drawCalls();
    if (into == Into::Picture)
        target_.bind(screen.width, screen.height);
    else
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    batch_->startFrame();

    const Camera* camera = Camera::main(engine_.activeScene());
    const Color background = camera ? camera->background : Color{0.0f, 0.0f, 0.0f, 1.0f};
    glViewport(0, 0, screen.width, screen.height);
    glClearColor(background.r, background.g, background.b, 1.0f);
    // The depth is cleared by the world, and only when something of it tests depth.
    glClear(GL_COLOR_BUFFER_BIT);

    // The view the tick took: its picture is what the tracker's poses belong to.
    background_->update(engine_.service<Tracking>().view().get());
    if (background_->showing()) {
        batch_->begin(screen.width, screen.height);
        background_->draw(*batch_, screen.width, screen.height);
        batch_->flush();
    }
    const std::optional<CameraIntrinsics>& intrinsics = background_->intrinsics();
    world_->draw(screen.width, screen.height, background_->showing(),
                 intrinsics ? &*intrinsics : nullptr);
    batch_->begin(screen.width, screen.height);
    drawWidgets();
    drawGui();
    strip_->draw(*batch_, *text_, screen.width, screen.height);
    video_->draw(*batch_, *text_, screen.width, screen.height);
    batch_->flush();

    drawn_ = into == Into::Picture ? Drawn::InPicture : Drawn::InWindow;
    return batch_->drawCalls() + world_->drawCalls() - callsBefore;
}

void Renderer::drawWidgets() {
    // Found once a frame: the hit test walks the whole scene.
    under_ = pointer_ ? Ref<Selectable>(engine_.ui().hit(engine_, *pointer_)) : Ref<Selectable>();
    // The text field being typed into shows a caret after its text, half of each second.
    focus_.reset();
    if (SceneObject* selected = engine_.ui().selected())
        if (InputField* field = selected->getComponent<InputField>(); field && field->interactable)
            if (std::fmod(engine_.time().realTime, 1.0) < 0.5)
                focus_ = Ref<InputField>(field);
    for (SceneObject* o : engine_.activeScene().objects()) {
        if (!o->activeInHierarchy() || !o->getComponent<RectTransform>() || !underCanvas(*o))
            continue;
        // Under a mask, only what lies inside it shows; an element clipped away whole draws
        // nothing.
        const std::optional<Rect> clip = uiClip(*o);
        if (clip && (clip->width <= 0.0f || clip->height <= 0.0f))
            continue;
        batch_->setClip(clip);
        drawWidget(*o);
    }
    batch_->setClip(std::nullopt);
}

Color Renderer::tintOf(const SceneObject& object) const {
    const Selectable* selectable = object.getComponent<Selectable>();
    if (!selectable)
        return kTintNormal;
    if (!selectable->interactable)
        return kTintDisabled;
    const Selectable* under = under_.get();
    if (engine_.ui().pressed() == selectable)
        return under == selectable ? kTintPressed : kTintNormal;
    return under == selectable ? kTintHighlighted : kTintNormal;
}

void Renderer::drawWidget(SceneObject& object) {
    const Rect rect = object.getComponent<RectTransform>()->pixelRect();
    if (const Image* image = object.getComponent<Image>(); image && !hiddenCheckMark(object)) {
        const Color color = times(image->color(), tintOf(object));
        const Texture2D* picture = image->texture();
        const unsigned texture = picture ? textures_->of(*picture) : 0;
        // A sliced picture is nine rectangles of the one texture, so it stays in the run.
        if (texture && image->type() == ImageType::Sliced)
            for (const SlicePart& part :
                 nineSlice(rect, {picture->width, picture->height}, image->border()))
                batch_->quad(part.rect, texture, color, part.uv);
        else
            batch_->quad(rect, texture, color);
    }
    if (const Slider* slider = object.getComponent<Slider>())
        drawSliderHandle(*slider, rect, tintOf(object));
    if (const Text* text = object.getComponent<Text>()) {
        TextStyle style;
        style.size = text->fontSize;
        style.color = text->color;
        style.alignment = TextAnchor::MiddleCenter;
        style.wordWrap = true;
        text_->draw(*batch_, rect, text->text, style);
        if (const InputField* field = focus_.get(); field && field->textComponent.get() == text)
            batch_->quad(text_->caretAfter(rect, text->text, style), 0, text->color);
    }
}

void Renderer::drawSliderHandle(const Slider& slider, const Rect& rect, const Color& tint) {
    // A square knob as tall as the track and a half, at the value's place along it.
    const float range = slider.maxValue - slider.minValue;
    float t = range != 0.0f ? (slider.value() - slider.minValue) / range : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float side = std::max(rect.height * 1.5f, 8.0f);
    const Rect knob{rect.x + rect.width * t - side * 0.5f, rect.y + (rect.height - side) * 0.5f,
                    side, side};
    batch_->quad(knob, 0, times(kSliderEdge, tint));
    batch_->quad(Rect{knob.x + 2.0f, knob.y + 2.0f, side - 4.0f, side - 4.0f}, 0,
                 times(kSliderKnob, tint));
}

void Renderer::drawGuiTexture(const Rect& rect, Texture2D* texture, bool fit) {
    if (!texture)
        return;
    const unsigned t = textures_->of(*texture);
    Rect where = rect;
    if (fit && texture->width > 0 && texture->height > 0) {
        // A button's picture keeps its proportions and sits in the middle of the button.
        const float sx = rect.width / static_cast<float>(texture->width);
        const float sy = rect.height / static_cast<float>(texture->height);
        const float s = std::min(sx, sy);
        where.width = static_cast<float>(texture->width) * s;
        where.height = static_cast<float>(texture->height) * s;
        where.x = rect.x + (rect.width - where.width) * 0.5f;
        where.y = rect.y + (rect.height - where.height) * 0.5f;
    }
    batch_->quad(where, t, kTintNormal);
}

void Renderer::drawGui() {
    for (const GuiDraw& d : engine_.gui().drawList()) {
        TextStyle style;
        style.size = d.style.fontSize;
        style.color = d.style.textColor;
        style.alignment = d.style.alignment;
        style.wordWrap = d.style.wordWrap;
        switch (d.kind) {
        case GuiDrawKind::Box:
        case GuiDrawKind::Label:
            batch_->quad(d.rect, 0, d.style.background);
            drawGuiText(d, style);
            break;
        case GuiDrawKind::Texture:
            drawGuiTexture(d.rect, d.texture.get(), false);
            break;
        case GuiDrawKind::Button:
            batch_->quad(d.rect, 0, d.style.background);
            if (d.texture)
                drawGuiTexture(d.rect, d.texture.get(), true);
            else
                drawGuiText(d, style);
            break;
        }
    }
}

void Renderer::drawGuiText(const GuiDraw& d, const TextStyle& style) {
    // A clipping style cuts its text off at the rectangle; the clip is a run boundary, so only
    // such text pays for it.
    const bool clip = d.style.clipping == TextClipping::Clip;
    if (clip)
        batch_->setClip(d.rect);
    text_->draw(*batch_, d.rect, d.text, style);
    if (clip)
        batch_->setClip(std::nullopt);
}

Rect Renderer::placement(WindowSize drawable, WindowSize screen) {
    if (screen.width <= 0 || screen.height <= 0)
        return {};
    const float sx = static_cast<float>(drawable.width) / static_cast<float>(screen.width);
    const float sy = static_cast<float>(drawable.height) / static_cast<float>(screen.height);
    const float s = std::min(sx, sy);
    const float w = static_cast<float>(screen.width) * s;
    const float h = static_cast<float>(screen.height) * s;
    return {(static_cast<float>(drawable.width) - w) * 0.5f,
            (static_cast<float>(drawable.height) - h) * 0.5f, w, h};
}

Vec2 Renderer::toScreen(Vec2 drawablePixel, WindowSize drawable, WindowSize screen) {
    const Rect p = placement(drawable, screen);
    if (p.width <= 0.0f || p.height <= 0.0f)
        return drawablePixel;
    return {(drawablePixel.x - p.x) * static_cast<float>(screen.width) / p.width,
            (drawablePixel.y - p.y) * static_cast<float>(screen.height) / p.height};
}

void Renderer::present() {
    if (drawn_ == Drawn::Nothing)
        drawFrame();
    if (drawn_ == Drawn::InWindow) {
        window_.swap();
        return;
    }
    const WindowSize drawable = window_.drawableSize();
    const Rect p = placement(drawable, {target_.width(), target_.height()});
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, drawable.width, drawable.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer());
    // The window's rows count from the bottom, as the frame's do.
    const auto x0 = static_cast<GLint>(p.x);
    const auto y0 = static_cast<GLint>(static_cast<float>(drawable.height) - p.y - p.height);
    const auto filter = (target_.width() == drawable.width && target_.height() == drawable.height)
                            ? GL_NEAREST
                            : GL_LINEAR;
    glBlitFramebuffer(0, 0, target_.width(), target_.height(), x0, y0,
                      x0 + static_cast<GLint>(p.width), y0 + static_cast<GLint>(p.height),
                      GL_COLOR_BUFFER_BIT, static_cast<GLenum>(filter));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    window_.swap();
}

} // namespace aula
