// The OpenGL textures of picture assets: each `Texture2D` is decoded from its PNG (stb_image) and
// uploaded once, at its first draw, and dropped once the asset is unloaded.
#pragma once

#include "backends/desktop/picture.h"
#include "platform/object.h"

#include <cstddef>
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
