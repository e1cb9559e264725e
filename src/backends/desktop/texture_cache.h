// The OpenGL textures of picture assets: each `Texture2D` is decoded from its PNG (stb_image) and
// uploaded once, at its first draw, and dropped once the asset is unloaded. Also the texture
// helpers the renderer's parts share, and the one texture a stream of pictures goes into.
#pragma once

#include "backends/desktop/picture.h"
#include "platform/object.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <unordered_map>

namespace aula {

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
    // Deletes the textures of assets that are gone.
    void collect();

    std::size_t uploads() const { return uploads_; }
    std::size_t size() const { return textures_.size(); }

private:
    Log& log_;
    std::filesystem::path root_;
    std::unordered_map<ObjectId, unsigned, ObjectIdHash> textures_;
    std::size_t uploads_ = 0;
};

} // namespace aula
