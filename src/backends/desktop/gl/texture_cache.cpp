#include "backends/desktop/gl/texture_cache.h"

#include "platform/core/log.h"
#include "platform/scene/asset.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <epoxy/gl.h>
#include <string>

namespace aula {

namespace {

// This thread's CPU time: the budget is the main thread's work, whatever else the machine runs.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

unsigned makeTexture(int width, int height, unsigned format, unsigned type, const void* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, format, type, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

unsigned makeWhiteTexture() {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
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

void StreamedTexture::release() {
    deleteTexture(texture_);
    texture_ = 0;
    width_ = 0;
    height_ = 0;
    format_ = 0;
}

namespace {

// Whether every pixel of RGBA bytes has an alpha of 255.
bool wholeOpaque(const std::uint8_t* rgba, std::size_t bytes) {
    for (std::size_t i = 3; i < bytes; i += 4)
        if (rgba[i] != 255)
            return false;
    return true;
}

} // namespace

TextureCache::TextureCache(Log& log, std::filesystem::path assetRoot)
    : log_(log), root_(std::move(assetRoot)) {}

TextureCache::~TextureCache() {
    if (partial_)
        deleteTexture(partial_->texture);
    for (const auto& [id, texture] : textures_)
        deleteTexture(texture);
}

unsigned TextureCache::of(const Texture2D& asset) {
    if (auto it = textures_.find(asset.objectId()); it != textures_.end())
        return it->second;
    // A picture drawn while its strips are still going up is finished at once.
    while (partial_ && partial_->asset == asset.objectId())
        sendStrip();
    if (auto it = textures_.find(asset.objectId()); it != textures_.end())
        return it->second;
    unsigned texture = 0;
    if (asset.hasPixels()) {
        Picture picture;
        picture.width = asset.width;
        picture.height = asset.height;
        picture.rgba = asset.takePixels();
        texture = uploadTexture(picture);
        if (wholeOpaque(picture.rgba.data(), picture.rgba.size()))
            opaque_.insert(texture);
        ++uploads_;
    } else if (!asset.decodeFault().empty()) {
        log_.error("Renderer.texture: " + asset.decodeFault());
    } else {
        // Pictures of the asset folder name their file by their path; those that belong to
        // another asset (a material's) only by the file they were read from.
        const std::filesystem::path file = asset.file.empty() ? root_ / asset.path() : asset.file;
        ++decodes_;
        if (const Result<Picture> picture = readPicture(file)) {
            texture = uploadTexture(picture.value());
            if (wholeOpaque(picture.value().rgba.data(), picture.value().rgba.size()))
                opaque_.insert(texture);
            ++uploads_;
        } else {
            log_.error("Renderer.texture: " + picture.message());
        }
    }
    textures_.emplace(asset.objectId(), texture);
    return texture;
}

bool TextureCache::uploadWaiting(const AssetStore& store, double budgetSeconds) {
    const double start = threadSeconds();
    bool sent = false;
    // At least one strip per call, so that the waiting always ends; then strips while the budget
    // lasts.
    auto timeLeft = [&] { return !sent || threadSeconds() - start < budgetSeconds; };
    auto continuePartial = [&] {
        while (partial_ && timeLeft()) {
            sendStrip();
            sent = true;
        }
    };
    dropPartialIfGone();
    continuePartial();
    bool left = partial_.has_value();
    store.forEachTexture([&](const Texture2D& picture) {
        if (left || !picture.hasPixels() || textures_.count(picture.objectId()))
            return;
        if (!timeLeft()) {
            left = true;
            return;
        }
        beginPartial(picture);
        continuePartial();
        left = partial_.has_value();
    });
    // The switch that waits on this comes in a later frame than the last strip, so that it does
    // not pay for that strip as well as for making the new scene.
    return !left && !sent;
}

void TextureCache::beginPartial(const Texture2D& picture) {
    Partial p;
    p.asset = picture.objectId();
    p.width = picture.width;
    p.height = picture.height;
    p.rgba = picture.takePixels();
    // Storage first, rows after: a large picture then goes up over several frames.
    p.texture = makeTexture(p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    partial_ = std::move(p);
}

void TextureCache::sendStrip() {
    Partial& p = *partial_;
    const std::size_t rowBytes = static_cast<std::size_t>(p.width) * 4;
    const int rows = std::max(1, static_cast<int>(kStripBytes / rowBytes));
    const int count = std::min(rows, p.height - p.rowsDone);
    const std::uint8_t* strip = p.rgba.data() + static_cast<std::size_t>(p.rowsDone) * rowBytes;
    p.opaque = p.opaque && wholeOpaque(strip, static_cast<std::size_t>(count) * rowBytes);
    glBindTexture(GL_TEXTURE_2D, p.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, p.rowsDone, p.width, count, GL_RGBA, GL_UNSIGNED_BYTE,
                    strip);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    p.rowsDone += count;
    if (p.rowsDone >= p.height) {
        textures_.emplace(p.asset, p.texture);
        if (p.opaque)
            opaque_.insert(p.texture);
        ++uploads_;
        partial_.reset();
    }
}

void TextureCache::dropPartialIfGone() {
    if (partial_ && !ObjectTable::find(partial_->asset)) {
        deleteTexture(partial_->texture);
        partial_.reset();
    }
}

std::size_t TextureCache::collect() {
    dropPartialIfGone();
    std::size_t deleted = 0;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (ObjectTable::find(it->first)) {
            ++it;
        } else {
            opaque_.erase(it->second);
            deleteTexture(it->second);
            it = textures_.erase(it);
            ++deleted;
        }
    }
    return deleted;
}

} // namespace aula
