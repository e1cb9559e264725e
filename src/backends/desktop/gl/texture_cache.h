// The OpenGL textures of picture assets: each `Texture2D` is uploaded once and dropped once the
// asset is unloaded. A picture a background load decoded ahead is uploaded from its pixels, which
// the picture then lets go of; others are decoded from their file (stb_image) at their first draw.
// Also the texture helpers the renderer's parts share, and the one texture a stream of pictures
// goes into.
#pragma once

#include "backends/desktop/gl/picture.h"
#include "platform/core/object.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace aula {

class AssetStore;
class Log;
class Texture2D;

// Makes an RGBA texture of `width` by `height` with linear filtering, clamped at the edges, bound
// to GL_TEXTURE_2D, from `pixels` in `format`/`type` (null: storage only, filled later). The
// caller sets the unpack state its pixels need.
unsigned makeTexture(int width, int height, unsigned format, unsigned type, const void* pixels);
// A 1x1 white texture: what plain, untextured surfaces sample, so they share the shaders.
unsigned makeWhiteTexture();
// Uploads a picture as such a texture.
unsigned uploadTexture(const Picture& picture);
void deleteTexture(unsigned texture);

// One texture that a stream of pictures goes into (camera pictures, video frames): its storage is
// made once for a size and each picture is copied into it with glTexSubImage2D, which costs far
// less than making a texture for every picture. Needs the OpenGL context current.
class StreamedTexture {
public:
    StreamedTexture() = default;
    ~StreamedTexture() { release(); }
    StreamedTexture(const StreamedTexture&) = delete;
    StreamedTexture& operator=(const StreamedTexture&) = delete;

    // Copies a picture of `width` x `height` in `format` (GL_RGB or GL_RGBA, one byte a channel,
    // rows packed) into the texture, made again first when the size or the format changes.
    void upload(int width, int height, unsigned format, const void* pixels);
    void release();

    unsigned id() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Pictures copied in, and textures made, so far.
    std::uint64_t uploads() const { return uploads_; }
    std::uint64_t made() const { return made_; }

private:
    unsigned texture_ = 0;
    int width_ = 0;
    int height_ = 0;
    unsigned format_ = 0;
    std::uint64_t uploads_ = 0;
    std::uint64_t made_ = 0;
};

class TextureCache {
public:
    TextureCache(Log& log, std::filesystem::path assetRoot);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of `asset`; 0 when its file cannot be read, which is an error line the first
    // time (the picture then draws as a plain rectangle).
    unsigned of(const Texture2D& asset);
    // Deletes the textures of assets that are gone; returns how many it deleted.
    std::size_t collect();
    // Uploads pictures of `store` that hold pixels decoded ahead and have no texture yet, in
    // strips of rows: one strip at least, then as many as fit in `budgetSeconds` of this thread's
    // time, a picture begun in an earlier call first. Returns true only when there was nothing to
    // upload: the call after the last strip.
    bool uploadWaiting(const AssetStore& store, double budgetSeconds);

    // Whether `texture`, one of this cache's, has no pixel that is not wholly opaque.
    bool opaque(unsigned texture) const { return texture && opaque_.count(texture) > 0; }

    std::size_t uploads() const { return uploads_; }
    // Pictures decoded from their file by the cache itself, at a draw.
    std::size_t decodes() const { return decodes_; }
    std::size_t size() const { return textures_.size(); }

private:
    // A picture whose rows are going up a strip at a time.
    struct Partial {
        ObjectId asset;
        unsigned texture = 0;
        int width = 0;
        int height = 0;
        int rowsDone = 0;
        bool opaque = true; // of the rows sent so far
        std::vector<std::uint8_t> rgba;
    };
    // About a quarter of a megabyte a strip: a fraction of a millisecond on a software renderer.
    static constexpr std::size_t kStripBytes = 256 * 1024;
    void beginPartial(const Texture2D& picture);
    void sendStrip();
    void dropPartialIfGone();

    Log& log_;
    std::filesystem::path root_;
    std::optional<Partial> partial_;
    std::unordered_map<ObjectId, unsigned, ObjectIdHash> textures_;
    std::unordered_set<unsigned> opaque_; // the textures whose every pixel is opaque
    std::size_t uploads_ = 0;
    std::size_t decodes_ = 0;
};

} // namespace aula
