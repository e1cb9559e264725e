/*
 * Turns tinted rectangles into OpenGL triangles. quad() appends six vertices to a CPU list, and
 * flush() uploads that list and draws it with one texture and one scissor. Since texture_ and
 * clip_ must describe everything waiting in the list, quad() and setClip() flush before they
 * change either. begin() comes first, as it sets the viewport, the blending and the screen size,
 * and the last rectangles appear only after a closing flush().
 */
#include "backends/desktop/quad_batch.h"

#include "backends/desktop/texture_cache.h"
#include "platform/failure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <epoxy/gl.h>
#include <string>

namespace aula {
namespace {

// Maps pixels to clip space: on a screen 800 wide, x = 0, 400 and 800 become -1, 0 and 1. The y
// formula is turned round, so row 0 lands at the top (+1).
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
uniform vec2 screen;
out vec2 fragmentUv;
out vec4 fragmentColor;
void main() {
    fragmentUv = uv;
    fragmentColor = color;
    gl_Position = vec4(position.x / screen.x * 2.0 - 1.0, 1.0 - position.y / screen.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 fragmentUv;
in vec4 fragmentColor;
uniform sampler2D picture;
out vec4 outColor;
void main() {
    outColor = texture(picture, fragmentUv) * fragmentColor;
}
)";

std::string shaderLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the closing NUL and is 0 when there is no log, so the buffer keeps at
    // least one byte.
    std::string text(static_cast<std::size_t>(length > 1 ? length : 1), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n'))
        text.pop_back();
    return text;
}

GLuint compile(const char* what, GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log belongs to the shader, so it is read before the shader is deleted.
        const std::string log = shaderLog(shader, false);
        glDeleteShader(shader);
        throw ServiceFailure(std::string(what) + ": the " +
                             (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                             " shader does not compile: " + log);
    }
    return shader;
}

} // namespace

unsigned linkProgram(const char* what, const char* vertexSource, const char* fragmentSource) {
    const GLuint vertex = compile(what, GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = 0;
    // If the fragment shader fails, the finished vertex shader would leak without this catch.
    try {
        fragment = compile(what, GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // A shader that is still attached is only marked here and goes away with the program, so
    // neither path below has shaders left to delete.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::string log = shaderLog(program, true);
        glDeleteProgram(program);
        throw ServiceFailure(std::string(what) + ": the shaders do not link: " + log);
    }
    return program;
}

// With an array buffer bound, GL reads the pointer argument as a byte offset. The vertex array
// remembers that buffer, so both must be bound before the call.
void floatAttribute(unsigned index, int count, std::size_t stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<const void*>(offset));
}

QuadBatch::QuadBatch() {
    program_ = linkProgram("QuadBatch", kVertexShader, kFragmentShader);
    screenUniform_ = glGetUniformLocation(program_, "screen");
    glUseProgram(program_);
    // Unit 0 matches the GL_TEXTURE0 that flush() binds to; the uniform goes to the program in
    // use, hence glUseProgram first.
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    floatAttribute(0, 2, sizeof(Vertex), offsetof(Vertex, x));
    floatAttribute(1, 2, sizeof(Vertex), offsetof(Vertex, u));
    floatAttribute(2, 4, sizeof(Vertex), offsetof(Vertex, r));
    glBindVertexArray(0);

    white_ = makeWhiteTexture();
}

QuadBatch::~QuadBatch() {
    glDeleteTextures(1, &white_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
}

void QuadBatch::begin(int width, int height) {
    // Rectangles still waiting belong to the previous size and clip, so they are drawn before
    // either changes. They go to whichever framebuffer is bound now.
    flush();
    clip_.reset();
    // At least 1, because the vertex shader divides by the screen size.
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    // A rectangle with one negative side winds the other way and would be culled.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Straight alpha for the colour; the picture's own alpha stays opaque where it was.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform2f(screenUniform_, static_cast<float>(width_), static_cast<float>(height_));
}

void QuadBatch::setClip(std::optional<Rect> clip) {
    if (clip == clip_)
        return;
    // flush() takes its scissor from clip_, so the old clip must still be in place here.
    flush();
    clip_ = clip;
}

void QuadBatch::quad(const Rect& rect, unsigned texture, const Color& color, UvRect uv) {
    if (color.a <= 0.0f || rect.width == 0.0f || rect.height == 0.0f)
        return;
    if (clip_) {
        // Sides may be negative: x = 10 with width -4 covers 6 to 10. Merely touching the clip's
        // edge counts as outside.
        const float x0 = std::min(rect.x, rect.x + rect.width);
        const float x1 = std::max(rect.x, rect.x + rect.width);
        const float y0 = std::min(rect.y, rect.y + rect.height);
        const float y1 = std::max(rect.y, rect.y + rect.height);
        if (x1 <= clip_->x || x0 >= clip_->x + clip_->width || y1 <= clip_->y ||
            y0 >= clip_->y + clip_->height || clip_->width <= 0.0f || clip_->height <= 0.0f)
            return;
    }
    const unsigned t = texture ? texture : white_;
    // The waiting vertices need the old texture_, so they are sent before it is replaced.
    if (t != texture_ && !vertices_.empty())
        flush();
    texture_ = t;
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    const Vertex a{x0, y0, uv.u0, uv.v0, color.r, color.g, color.b, color.a};
    const Vertex b{x1, y0, uv.u1, uv.v0, color.r, color.g, color.b, color.a};
    const Vertex c{x1, y1, uv.u1, uv.v1, color.r, color.g, color.b, color.a};
    const Vertex d{x0, y1, uv.u0, uv.v1, color.r, color.g, color.b, color.a};
    // Corners run a, b, c, d from the top left; the two triangles share the diagonal a-c.
    vertices_.insert(vertices_.end(), {a, b, c, a, c, d});
    ++quads_;
}

void QuadBatch::flush() {
    if (vertices_.empty())
        return;
    // Other code may have changed the program since begin(), so it is set again.
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // A fresh store each time, so the driver need not wait for the previous draw to finish.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                 vertices_.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (clip_) {
        // The pixels whose centres lie in the clip; the framebuffer's rows count from the bottom.
        auto edge = [](float v) { return static_cast<GLint>(std::ceil(v - 0.5f)); };
        // Pixel i has its centre at i + 0.5. A clip from 10.5 to 14.5 gives edges 10 and 14, so
        // pixels 10 to 13 are drawn.
        const GLint x0 = std::clamp(edge(clip_->x), 0, width_);
        // The lower bound is x0, not 0, so the scissor's width cannot go negative, which GL
        // refuses; bottom is held to top likewise.
        const GLint x1 = std::clamp(edge(clip_->x + clip_->width), x0, width_);
        const GLint top = std::clamp(edge(clip_->y), 0, height_);
        const GLint bottom = std::clamp(edge(clip_->y + clip_->height), top, height_);
        glEnable(GL_SCISSOR_TEST);
        // In a picture 100 high, rows 20 to 50 from the top become y = 50, height 30.
        glScissor(x0, height_ - bottom, x1 - x0, bottom - top);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    // Left off, so that clearing and copying the frame are never clipped.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    // Clearing keeps the vector's capacity for the next run.
    vertices_.clear();
    ++drawCalls_;
}

} // namespace aula
