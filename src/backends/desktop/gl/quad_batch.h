// Textured, coloured rectangles drawn with OpenGL 3.3 in as few draw calls as possible: rectangles
// are gathered on the CPU and sent in one buffer upload and one draw for as long as at most
// kTextureSlots different textures are in use. Coordinates are pixels of the picture being drawn,
// origin top-left, y down.
//
// Neither a change of texture nor a change of clip ends a run. Each vertex names its texture's
// slot (the draw binds a run's textures to that many texture units), and a clipped rectangle is
// cut to its clip before it is gathered, so rectangles of different pictures and masks share one
// draw and still land in the order they were given, blended over one another as before. The
// shader picks each rectangle's texture by a switch over the slots, or, on a driver known to shade
// each triangle apart (Mesa's software rasterisers, which run every case of a switch for every
// pixel), by indexing its array of samplers with the slot, so that one texture is read a pixel.
//
// A clip (a UI mask's rectangle) holds what is drawn to a part of the picture: a pixel is drawn
// when its centre lies inside. The cut falls on the edges between pixels, so the rasteriser
// covers exactly the rectangle's pixels whose centres are inside the clip, with the texture
// coordinates the uncut rectangle has there; a rectangle with no pixel inside is left out.
//
// A frame like the last uploads nothing: each draw of a frame keeps its own vertex buffer, and the
// gathered vertices are sent only when they differ from what that buffer already holds.
#pragma once

#include "platform/core/math.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace aula {

// Texture coordinates of a rectangle's corners: (u0, v0) top-left, (u1, v1) bottom-right.
struct UvRect {
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};

// How a draw's fragment shader picks each rectangle's texture among those bound.
enum class SamplerIndexing {
    Switch,     // a switch over the slots, which every driver shades exactly
    BySlot,     // the sampler array indexed by the slot: one texture sampled a pixel
    WhereExact, // by slot where the driver is known to shade it exactly, else the switch
};

class QuadBatch {
public:
    // The textures one draw can use: the least every OpenGL 3.3 driver offers a fragment shader.
    static constexpr std::size_t kTextureSlots = 16;

    // Needs the OpenGL context current. Compiling the shaders can fail only on a broken driver;
    // that throws ServiceFailure with the driver's message.
    explicit QuadBatch(SamplerIndexing indexing = SamplerIndexing::WhereExact);
    ~QuadBatch();
    QuadBatch(const QuadBatch&) = delete;
    QuadBatch& operator=(const QuadBatch&) = delete;

    // Starts a frame: its draws are held against the same draws of the frame before, so that
    // what did not change is not uploaded again.
    void startFrame();
    // Starts drawing into the bound framebuffer of `width` x `height` pixels, with alpha blending
    // and no clip.
    void begin(int width, int height);
    // Holds the rectangles from now on to `clip` (none: the whole picture). A pixel is inside when
    // its centre is.
    void setClip(std::optional<Rect> clip);
    const std::optional<Rect>& clip() const { return clip_; }
    // A rectangle of `texture` (0: plain colour) tinted by `color`.
    void quad(const Rect& rect, unsigned texture, const Color& color, UvRect uv = {});
    // Sends what is gathered; also done by `begin`, and when a rectangle needs a texture beyond
    // the kTextureSlots the run already uses.
    void flush();

    // Draw calls, rectangles and vertex uploads since the batch was made, for tests and
    // benchmarks.
    std::size_t drawCalls() const { return drawCalls_; }
    std::size_t quads() const { return quads_; }
    std::size_t vertexUploads() const { return vertexUploads_; }
    // Whether draws pick their textures by indexing the sampler array.
    bool indexesSamplers() const { return indexed_; }

private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
        float slot;
    };
    // One draw's vertex buffer, with what it holds.
    struct Stream {
        unsigned vao = 0;
        unsigned vbo = 0;
        std::vector<Vertex> held;
    };
    // The draws of one frame that keep buffers of their own; later draws share the last one.
    static constexpr std::size_t kStreams = 4;

    Stream& nextStream();
    void growIndices(std::size_t quads);

    // The shader for draws of up to 1, 2, 4, 8 and 16 textures, made at its first use.
    struct Program {
        unsigned id = 0;
        int screenUniform = -1;
        float screen[2] = {0.0f, 0.0f}; // what its screen uniform holds
    };
    Program& programFor(std::size_t slots);

    bool indexed_ = false;
    std::array<Program, 5> programs_{};
    unsigned indices_ = 0; // two triangles a rectangle, shared by every stream
    std::size_t indexedQuads_ = 0;
    unsigned white_ = 0; // a 1x1 white texture, so that plain rectangles share the shader
    int width_ = 1;
    int height_ = 1;
    std::array<unsigned, kTextureSlots> textures_{};
    std::size_t slotsUsed_ = 0;
    std::optional<Rect> clip_;
    std::vector<Vertex> vertices_;
    std::vector<Stream> streams_;
    std::size_t streamOfFrame_ = 0;
    std::size_t drawCalls_ = 0;
    std::size_t quads_ = 0;
    std::size_t vertexUploads_ = 0;
};

// Compiles and links a vertex and a fragment shader; throws ServiceFailure with the driver's log
// naming `what` when either fails.
unsigned linkProgram(const char* what, const char* vertexSource, const char* fragmentSource);

// Feeds vertex attribute `index` of the bound vertex array from `count` floats at `offset` bytes
// into each vertex of `stride` bytes in the bound array buffer.
void floatAttribute(unsigned index, int count, std::size_t stride, std::size_t offset);

} // namespace aula
