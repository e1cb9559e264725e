/*
 * Turns pictures into OpenGL textures, with `makeTexture` as the one place where storage and
 * sampling are set up. The cache reads a picture's file when its asset is first asked for and
 * keeps the texture under the asset's object id, so later requests are a lookup. `collect` checks
 * those ids against the object table and deletes the textures whose object is gone. Whatever
 * creates, fills or deletes a texture here needs the OpenGL context current, destructors included.
 */
#include "backends/desktop/texture_cache.h"

#include "platform/asset.h"
#include "platform/log.h"

#include <cstdint>
#include <epoxy/gl.h>
#include <string>

namespace aula {

unsigned makeTexture(int width, int height, unsigned format, unsigned type, const void* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, format, type, pixels);
    // Only level 0 is filled, and OpenGL's default minifying filter expects mipmaps: without this
    // line the texture would be incomplete and not sample its picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

unsigned makeWhiteTexture() {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Unpack state belongs to the context, so a row length left by an earlier upload would change
    // how these pixels are read.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return makeTexture(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
}

unsigned uploadTexture(const Picture& picture) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return makeTexture(picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                       picture.rgba.data());
}

void deleteTexture(unsigned texture) {
    // 0 stands for no texture, so an empty stream or a failed load makes no OpenGL call here.
    if (texture)
        glDeleteTextures(1, &texture);
}

void StreamedTexture::upload(int width, int height, unsigned format, const void* pixels) {
    if (!texture_ || width_ != width || height_ != height || format_ != format) {
        deleteTexture(texture_);
        // Storage once for the size; every picture after goes into it.
        texture_ = makeTexture(width, height, format, GL_UNSIGNED_BYTE, nullptr);
        width_ = width;
        height_ = height;
        format_ = format;
        ++made_;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Rows packed (an RGB row need not be a multiple of 4 bytes); the default alignment after.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ++uploads_;
}

// The zeroed state makes the next `upload` allocate again, and a second release does nothing. The
// two counters keep their totals.
void StreamedTexture::release() {
    deleteTexture(texture_);
    texture_ = 0;
    width_ = 0;
    height_ = 0;
    format_ = 0;
}

TextureCache::TextureCache(Log& log, std::filesystem::path assetRoot)
    : log_(log), root_(std::move(assetRoot)) {}

TextureCache::~TextureCache() {
    for (const auto& [id, texture] : textures_)
        deleteTexture(texture);
}

unsigned TextureCache::of(const Texture2D& asset) {
    if (auto it = textures_.find(asset.objectId()); it != textures_.end())
        return it->second;
    Picture picture;
    std::string error;
    unsigned texture = 0;
    // Pictures of the asset folder name their file by their path; those that belong to another
    // asset (a material's) only by the file they were read from.
    const std::filesystem::path file = asset.file.empty() ? root_ / asset.path() : asset.file;
    if (readPicture(file, picture, error)) {
        texture = uploadTexture(picture);
        ++uploads_;
    } else {
        log_.error("Renderer.texture: " + error);
    }
    // A failed read is stored too, as 0, so later draws neither retry the file nor repeat the
    // error while the entry lasts.
    textures_.emplace(asset.objectId(), texture);
    return texture;
}

void TextureCache::collect() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (ObjectTable::find(it->first)) {
            ++it;
        } else {
            deleteTexture(it->second);
            // Erasing invalidates the iterator, so the loop goes on from the one `erase` returns.
            it = textures_.erase(it);
        }
    }
}

} // namespace aula
