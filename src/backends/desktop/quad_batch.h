// Textured, coloured rectangles drawn with OpenGL 3.3 in as few draw calls as the textures allow:
// rectangles are gathered on the CPU and sent in one buffer upload and one draw per run of the same
// texture and clip. Coordinates are pixels of the picture being drawn, origin top-left, y down.
//
// A clip (a UI mask's rectangle) holds what is drawn to a part of the picture: it is the scissor
// rectangle of its run, so a change of clip ends a run as a change of texture does, and a rectangle
// wholly outside its clip is left out before it is gathered.
#pragma once

#include "platform/math.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace aula {

// Texture coordinates of a rectangle's corners: (u0, v0) top-left, (u1, v1) bottom-right.
struct UvRect {
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};

class QuadBatch {
public:
    // Needs the OpenGL context current. Compiling the shaders can fail only on a broken driver;
    // that throws ServiceFailure with the driver's message.
    QuadBatch();
    ~QuadBatch();
    QuadBatch(const QuadBatch&) = delete;
    QuadBatch& operator=(const QuadBatch&) = delete;

    // Starts drawing into the bound framebuffer of `width` x `height` pixels, with alpha blending
    // and no clip.
    void begin(int width, int height);
    // Holds the rectangles from now on to `clip` (none: the whole picture). A pixel is inside when
    // its centre is.
    void setClip(std::optional<Rect> clip);
    const std::optional<Rect>& clip() const { return clip_; }
    // A rectangle of `texture` (0: plain colour) tinted by `color`.
    void quad(const Rect& rect, unsigned texture, const Color& color, UvRect uv = {});
    // Sends what is gathered; also done by `begin` and whenever the texture or the clip changes.
    void flush();

    // Draw calls and rectangles since the batch was made, for tests and benchmarks.
    std::size_t drawCalls() const { return drawCalls_; }
    std::size_t quads() const { return quads_; }

private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
    };

    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned white_ = 0; // a 1x1 white texture, so that plain rectangles share the shader
    int screenUniform_ = -1;
    int width_ = 1;
    int height_ = 1;
    unsigned texture_ = 0;
    std::optional<Rect> clip_;
    std::vector<Vertex> vertices_;
    std::size_t drawCalls_ = 0;
    std::size_t quads_ = 0;
};

// Compiles and links a vertex and a fragment shader; throws ServiceFailure with the driver's log
// naming `what` when either fails.
unsigned linkProgram(const char* what, const char* vertexSource, const char* fragmentSource);

// Feeds vertex attribute `index` of the bound vertex array from `count` floats at `offset` bytes
// into each vertex of `stride` bytes in the bound array buffer.
void floatAttribute(unsigned index, int count, std::size_t stride, std::size_t offset);

} // namespace aula
