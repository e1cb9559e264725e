#include "backends/desktop/gl/quad_batch.h"

#include "backends/desktop/gl/texture_cache.h"
#include "platform/core/failure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <epoxy/gl.h>
#include <string>

namespace aula {
namespace {

constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(location = 3) in float slot;
uniform vec2 screen;
out vec2 fragmentUv;
out vec4 fragmentColor;
flat out int fragmentSlot;
void main() {
    fragmentUv = uv;
    fragmentColor = color;
    fragmentSlot = int(slot + 0.5);
    gl_Position = vec4(position.x / screen.x * 2.0 - 1.0, 1.0 - position.y / screen.y * 2.0, 0.0, 1.0);
}
)";

// The fragment shader for draws of up to `slots` textures. GLSL 3.30 indexes an array of
// samplers only by constants, hence the switch; a software rasteriser runs every case of it for
// every pixel, so a draw of few textures gets a shader of few cases. Where the array may be
// indexed by the slot itself (see SamplerIndexing), one texture is sampled a pixel whatever the
// count. The pictures have no mipmaps and filter alike both ways, so level 0 is what an implicit
// level would pick, without the derivatives a slot that changes between neighbouring pixels would
// spoil.
std::string fragmentShader(std::size_t slots, bool indexed) {
    std::string s = std::string(indexed ? "#version 400 core\n" : "#version 330 core\n") +
                    "in vec2 fragmentUv;\n"
                    "in vec4 fragmentColor;\n"
                    "flat in int fragmentSlot;\n"
                    "uniform sampler2D pictures[" +
                    std::to_string(slots) +
                    "];\n"
                    "out vec4 outColor;\n"
                    "vec4 picture() {\n";
    if (slots == 1) {
        s += "    return textureLod(pictures[0], fragmentUv, 0.0);\n";
    } else if (indexed) {
        s += "    return textureLod(pictures[fragmentSlot], fragmentUv, 0.0);\n";
    } else {
        s += "    switch (fragmentSlot) {\n";
        for (std::size_t i = 0; i + 1 < slots; ++i)
            s += "    case " + std::to_string(i) + ": return textureLod(pictures[" +
                 std::to_string(i) + "], fragmentUv, 0.0);\n";
        s += "    default: return textureLod(pictures[" + std::to_string(slots - 1) +
             "], fragmentUv, 0.0);\n    }\n";
    }
    s += "}\n"
         "void main() {\n"
         "    outColor = picture() * fragmentColor;\n"
         "}\n";
    return s;
}

// GLSL 4.00 indexes an array of samplers by an expression that is the same for all the pixels
// shaded together. A flat slot is the same over one triangle, not over a draw: a GPU may shade
// pixels of neighbouring triangles together, and then an indexed sampler reads the wrong picture
// for some of them. Mesa's software rasterisers shade a triangle's pixels apart from every other
// triangle's, so there the index is exact; they are also where the switch costs most.
bool driverShadesTrianglesApart() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* language = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (!renderer || !language)
        return false;
    const std::string name = renderer;
    const bool software =
        name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
    // "4.50", or "4.50 ..." after it: the major and minor numbers lead.
    int major = 0, minor = 0;
    const bool read = std::sscanf(language, "%d.%d", &major, &minor) == 2;
    return software && read && major * 100 + minor >= 400;
}

// The first pixel edge at or after the centre-inclusive edge `v`: the pixels whose centres lie
// at or past `v` start there.
float pixelEdge(float v) {
    return std::ceil(v - 0.5f);
}

// Where `from` runs to `to` over [start, end], the part of it between `low` and `high`, and the
// texture coordinate at each of its ends.
struct Span {
    float start, end, t0, t1;
};
Span cropped(float start, float end, float t0, float t1, float low, float high) {
    const float a = std::clamp(start, low, high);
    const float b = std::clamp(end, low, high);
    const float k = (t1 - t0) / (end - start);
    return {a, b, a == start ? t0 : t0 + (a - start) * k, b == end ? t1 : t0 + (b - start) * k};
}

std::string shaderLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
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

void floatAttribute(unsigned index, int count, std::size_t stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<const void*>(offset));
}

QuadBatch::QuadBatch(SamplerIndexing indexing) {
    indexed_ = indexing == SamplerIndexing::BySlot ||
               (indexing == SamplerIndexing::WhereExact && driverShadesTrianglesApart());
    static_assert(sizeof(Vertex) == 9 * sizeof(float), "vertices are compared byte for byte");
    // The shader of one texture is made now, so that a broken driver shows at once; the others
    // at their first use.
    programFor(1);
    glGenBuffers(1, &indices_);
    white_ = makeWhiteTexture();
}

QuadBatch::~QuadBatch() {
    for (Stream& s : streams_) {
        glDeleteBuffers(1, &s.vbo);
        glDeleteVertexArrays(1, &s.vao);
    }
    glDeleteBuffers(1, &indices_);
    glDeleteTextures(1, &white_);
    for (const Program& p : programs_)
        if (p.id)
            glDeleteProgram(p.id);
}

void QuadBatch::startFrame() {
    flush();
    streamOfFrame_ = 0;
}

void QuadBatch::begin(int width, int height) {
    flush();
    setClip(std::nullopt);
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Straight alpha for the colour; the picture's own alpha stays opaque where it was.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void QuadBatch::setClip(std::optional<Rect> clip) {
    clip_ = clip;
}

void QuadBatch::quad(const Rect& rect, unsigned texture, const Color& color, UvRect uv) {
    if (color.a <= 0.0f || rect.width == 0.0f || rect.height == 0.0f)
        return;
    Span x{rect.x, rect.x + rect.width, uv.u0, uv.u1};
    Span y{rect.y, rect.y + rect.height, uv.v0, uv.v1};
    if (clip_) {
        if (clip_->width <= 0.0f || clip_->height <= 0.0f)
            return;
        // Cut to the pixels whose centres lie in the clip. The cut edges fall between pixels, so
        // the rasteriser covers exactly those pixels of the rectangle, and nothing outside the
        // clip is shaded at all.
        x = cropped(x.start, x.end, x.t0, x.t1, pixelEdge(clip_->x),
                    pixelEdge(clip_->x + clip_->width));
        y = cropped(y.start, y.end, y.t0, y.t1, pixelEdge(clip_->y),
                    pixelEdge(clip_->y + clip_->height));
        if (x.start == x.end || y.start == y.end)
            return;
    }
    const unsigned t = texture ? texture : white_;
    std::size_t slot = 0;
    while (slot < slotsUsed_ && textures_[slot] != t)
        ++slot;
    if (slot == slotsUsed_) {
        if (slotsUsed_ == kTextureSlots) {
            flush();
            slot = 0;
        }
        textures_[slot] = t;
        slotsUsed_ = slot + 1;
    }
    const auto s = static_cast<float>(slot);
    const Color& k = color;
    vertices_.insert(vertices_.end(), {Vertex{x.start, y.start, x.t0, y.t0, k.r, k.g, k.b, k.a, s},
                                       Vertex{x.end, y.start, x.t1, y.t0, k.r, k.g, k.b, k.a, s},
                                       Vertex{x.end, y.end, x.t1, y.t1, k.r, k.g, k.b, k.a, s},
                                       Vertex{x.start, y.end, x.t0, y.t1, k.r, k.g, k.b, k.a, s}});
    ++quads_;
}

QuadBatch::Program& QuadBatch::programFor(std::size_t slots) {
    // 1, 2, 4, 8 or 16 slots: the fewest that hold `slots`.
    std::size_t variant = 0;
    while ((std::size_t{1} << variant) < slots)
        ++variant;
    Program& p = programs_[variant];
    if (p.id)
        return p;
    const std::size_t n = std::size_t{1} << variant;
    const std::string fragment = fragmentShader(n, indexed_);
    p.id = linkProgram("QuadBatch", kVertexShader, fragment.c_str());
    p.screenUniform = glGetUniformLocation(p.id, "screen");
    glUseProgram(p.id);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = "pictures[" + std::to_string(i) + "]";
        glUniform1i(glGetUniformLocation(p.id, name.c_str()), static_cast<GLint>(i));
    }
    return p;
}

QuadBatch::Stream& QuadBatch::nextStream() {
    const std::size_t i = std::min(streamOfFrame_++, kStreams - 1);
    while (streams_.size() <= i) {
        Stream s;
        glGenVertexArrays(1, &s.vao);
        glGenBuffers(1, &s.vbo);
        glBindVertexArray(s.vao);
        glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
        floatAttribute(0, 2, sizeof(Vertex), offsetof(Vertex, x));
        floatAttribute(1, 2, sizeof(Vertex), offsetof(Vertex, u));
        floatAttribute(2, 4, sizeof(Vertex), offsetof(Vertex, r));
        floatAttribute(3, 1, sizeof(Vertex), offsetof(Vertex, slot));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
        glBindVertexArray(0);
        streams_.push_back(std::move(s));
    }
    return streams_[i];
}

void QuadBatch::growIndices(std::size_t quads) {
    if (quads <= indexedQuads_)
        return;
    // Doubling, so that a growing frame sends the indices a few times, not at every frame.
    const std::size_t n = std::max<std::size_t>(quads, indexedQuads_ * 2);
    std::vector<std::uint32_t> indices;
    indices.reserve(n * 6);
    for (std::size_t q = 0; q < n; ++q) {
        const auto v = static_cast<std::uint32_t>(q * 4);
        indices.insert(indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    indexedQuads_ = n;
}

void QuadBatch::flush() {
    if (vertices_.empty()) {
        slotsUsed_ = 0;
        return;
    }
    Program& program = programFor(slotsUsed_);
    glUseProgram(program.id);
    const auto w = static_cast<float>(width_), h = static_cast<float>(height_);
    if (program.screen[0] != w || program.screen[1] != h) {
        glUniform2f(program.screenUniform, w, h);
        program.screen[0] = w;
        program.screen[1] = h;
    }
    Stream& stream = nextStream();
    glBindVertexArray(stream.vao);
    growIndices(vertices_.size() / 4);
    const bool same =
        stream.held.size() == vertices_.size() &&
        std::memcmp(stream.held.data(), vertices_.data(), vertices_.size() * sizeof(Vertex)) == 0;
    if (!same) {
        glBindBuffer(GL_ARRAY_BUFFER, stream.vbo);
        // A fresh store each time, so the driver need not wait for the previous draw to finish.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                     vertices_.data(), GL_STREAM_DRAW);
        ++vertexUploads_;
        stream.held.swap(vertices_);
    }
    // From the last unit down, so that unit 0 is the active one again for whoever binds next.
    for (std::size_t i = slotsUsed_; i-- > 0;) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, textures_[i]);
    }
    const auto count = static_cast<GLsizei>(stream.held.size() / 4 * 6);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    vertices_.clear();
    slotsUsed_ = 0;
    ++drawCalls_;
}

} // namespace aula
