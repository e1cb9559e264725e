// A picture a frame is drawn into: an OpenGL framebuffer with a colour texture and a depth buffer,
// of the engine's screen size. The renderer draws here, rather than straight into the window, when
// the window's picture has another size (a scenario may set any screen size, and SDL's offscreen
// driver keeps its window surface at the size it was opened with) and when a frame is to be read,
// so that screenshots read exactly the frame.
#pragma once

#include "backends/desktop/gl/picture.h"

namespace aula {

class FrameTarget {
public:
    FrameTarget() = default;
    ~FrameTarget();
    FrameTarget(const FrameTarget&) = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;

    // Makes the target `width` x `height` (keeping it when it is that already) and binds it for
    // drawing. A size the driver refuses throws ServiceFailure.
    void bind(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    unsigned framebuffer() const { return framebuffer_; }
    unsigned colorTexture() const { return color_; }
    // The target's pixels, top row first.
    Picture read() const;

private:
    void release();

    unsigned framebuffer_ = 0;
    unsigned color_ = 0;
    unsigned depth_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace aula
