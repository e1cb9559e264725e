#include "decor/sprite_fitting.h"

#include "platform/core/engine.h"
#include "platform/services/camera.h"
#include "platform/services/sprite.h"

#include <string>

namespace aula {

namespace {

enum class Fit { Height, Width, Both };

// Sets the local scale of the component's object so that its sprite fills the main camera's view
// along the axes of `fit`. Everything is 32-bit float arithmetic, in the order written:
// view height = 2 o, view width = (2 o / screen height) x screen width.
void fitToView(Component& c, std::string_view operation, Fit fit) {
    const SpriteRenderer* renderer = c.sceneObject().getComponent<SpriteRenderer>();
    if (!renderer)
        return;
    Engine& engine = c.engine();
    const Camera* camera = Camera::main(engine.activeScene());
    if (!camera) {
        c.logError(operation, "no main camera (a Camera on an active object) in scene " +
                                  engine.activeScene().name() + "; the scale of " +
                                  c.sceneObject().name() + " stays");
        return;
    }
    if (const std::string why = renderer->problem(); !why.empty()) {
        c.logError(operation, why + "; its scale stays");
        return;
    }
    const Vec2 sprite = renderer->spriteSize();
    const float o = camera->orthographicSize;
    const float viewHeight = 2.0f * o;
    const float viewWidth = (2.0f * o / static_cast<float>(engine.screen().height)) *
                            static_cast<float>(engine.screen().width);
    Vec3& scale = c.transform().localScale;
    scale = Vec3(1.0f);
    if (fit != Fit::Height)
        scale.x = viewWidth / sprite.x;
    if (fit != Fit::Width)
        scale.y = viewHeight / sprite.y;
}

} // namespace

void HeightResize::describe(TypeBuilder<HeightResize>& t) {
    t.operation("ResizeHeight", &HeightResize::ResizeHeight);
}

void HeightResize::ResizeHeight() {
    fitToView(*this, "ResizeHeight", Fit::Height);
}

void WidthResize::describe(TypeBuilder<WidthResize>& t) {
    t.operation("ResizeWidth", &WidthResize::ResizeWidth);
}

void WidthResize::ResizeWidth() {
    fitToView(*this, "ResizeWidth", Fit::Width);
}

void SpriteResizer::describe(TypeBuilder<SpriteResizer>& t) {
    t.operation("Resize", &SpriteResizer::Resize);
}

void SpriteResizer::Resize() {
    fitToView(*this, "Resize", Fit::Both);
}

} // namespace aula
