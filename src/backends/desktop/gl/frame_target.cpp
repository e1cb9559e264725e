/*
 * Keeps one OpenGL framebuffer, with its colour texture and depth-stencil buffer, and remakes it
 * when another size is asked for. A framebuffer name of 0 stands for having no target: binding
 * then builds one, and reading gives an empty picture. Making, reading and deleting the target all
 * need its OpenGL context current, so a target that was bound must be destroyed before its context
 * goes.
 */
#include "backends/desktop/gl/frame_target.h"

#include "backends/desktop/gl/texture_cache.h"
#include "platform/core/failure.h"

#include <algorithm>
#include <epoxy/gl.h>
#include <string>

namespace aula {

FrameTarget::~FrameTarget() {
    release();
}

void FrameTarget::release() {
    if (framebuffer_)
        glDeleteFramebuffers(1, &framebuffer_);
    if (color_)
        glDeleteTextures(1, &color_);
    if (depth_)
        glDeleteRenderbuffers(1, &depth_);
    // Zeroed names make a second release do nothing and keep the next `bind` from returning early
    // with deleted objects.
    framebuffer_ = color_ = depth_ = 0;
    width_ = height_ = 0;
}

void FrameTarget::bind(int width, int height) {
    if (framebuffer_ && width == width_ && height == height_) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        return;
    }
    release();
    color_ = makeTexture(width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Leaves no target behind before throwing, so that a later `bind` starts afresh.
        release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        throw ServiceFailure("FrameTarget: the driver refuses a " + std::to_string(width) + "x" +
                             std::to_string(height) + " frame (framebuffer status " +
                             std::to_string(status) + ")");
    }
    width_ = width;
    height_ = height;
}

Picture FrameTarget::read() const {
    Picture p;
    if (!framebuffer_)
        return p;
    p.width = width_;
    p.height = height_;
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    p.rgba.resize(row * static_cast<std::size_t>(height_));
    // Everything drawn must have landed: Mesa's software renderer otherwise hands a read right
    // after a swap the frame before the last one.
    glFinish();
    // Only the read binding changes, and it stays on this framebuffer afterwards; the draw binding
    // is left as it was.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    // OpenGL's rows start at the bottom; pictures start at the top. Turned in place, so that a
    // read costs one frame of memory, not two.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
        // Of 5 rows, 0 changes places with 4 and 1 with 3; the middle row stays where it is.
        std::uint8_t* a = p.rgba.data() + static_cast<std::size_t>(top) * row;
        std::swap_ranges(a, a + row, p.rgba.data() + static_cast<std::size_t>(bottom) * row);
    }
    return p;
}

} // namespace aula
