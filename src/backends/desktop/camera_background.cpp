#include "backends/desktop/camera_background.h"

#include "backends/desktop/quad_batch.h"
#include "backends/desktop/texture_cache.h"
#include "platform/log.h"

#include <algorithm>
#include <epoxy/gl.h>

namespace aula {

CameraBackground::~CameraBackground() {
    release();
}

void CameraBackground::release() {
    if (texture_)
        deleteTexture(texture_);
    texture_ = 0;
    textureWidth_ = 0;
    textureHeight_ = 0;
    image_.reset();
    intrinsics_.reset();
}

void CameraBackground::reportOnce(const std::string& source, const std::string& problem) {
    const std::string line = "Renderer.cameraBackground: the picture from " +
                             (source.empty() ? std::string("the camera") : source) + " " + problem;
    if (line == reported_)
        return;
    reported_ = line;
    log_.error(line);
}

void CameraBackground::update(const CameraView* view) {
    if (!view || !view->image) {
        release();
        return;
    }
    const std::shared_ptr<const CameraImage>& image = view->image;
    if (image == image_) {
        // The picture already shown: nothing to upload. The intrinsics belong to the view, and a
        // new view may bring new ones with the same picture.
        std::string why;
        intrinsics_ = intrinsicsForPicture(*view, why);
        if (!intrinsics_)
            reportOnce(view->source, "cannot place the scene on it: " + why);
        return;
    }
    const int w = image->width, h = image->height;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const auto needed =
        static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)) * 3;
    if (w <= 0 || h <= 0 || image->rgb.size() != needed || w > largest || h > largest) {
        // A broken picture is not drawn; the scene shows as it does without a camera.
        release();
        reportOnce(view->source, "is " + std::to_string(w) + "x" + std::to_string(h) +
                                     " pixels with " + std::to_string(image->rgb.size()) +
                                     " bytes, expected a size from 1 to " +
                                     std::to_string(largest) + " a side with 3 bytes a pixel");
        return;
    }
    if (!texture_ || textureWidth_ != w || textureHeight_ != h) {
        if (texture_)
            deleteTexture(texture_);
        // Storage once for the size; every picture after goes into it.
        texture_ = makeTexture(w, h, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        textureWidth_ = w;
        textureHeight_ = h;
        ++texturesMade_;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Rows of `width * 3` bytes, packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, image->rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ++uploads_;
    image_ = image;
    std::string why;
    intrinsics_ = intrinsicsForPicture(*view, why);
    if (!intrinsics_)
        reportOnce(view->source, "cannot place the scene on it: " + why);
}

void CameraBackground::draw(QuadBatch& batch, int width, int height) const {
    if (!showing())
        return;
    // The picture is opaque: whatever colour the frame was cleared to does not show through.
    batch.quad(aspectFill(textureWidth_, textureHeight_, width, height), texture_,
               Color{1.0f, 1.0f, 1.0f, 1.0f});
}

} // namespace aula
