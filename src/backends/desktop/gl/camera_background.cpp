#include "backends/desktop/gl/camera_background.h"

#include "backends/desktop/gl/quad_batch.h"
#include "backends/desktop/gl/texture_cache.h"
#include "platform/core/log.h"

#include <algorithm>
#include <epoxy/gl.h>

namespace aula {

void CameraBackground::release() {
    texture_.release();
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
    // The picture already shown is not uploaded again; the intrinsics below belong to the view,
    // and a new view may bring new ones with the same picture.
    if (image != image_) {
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
        texture_.upload(w, h, GL_RGB, image->rgb.data());
        image_ = image;
    }
    if (const Result<CameraIntrinsics> k = intrinsicsForPicture(*view)) {
        intrinsics_ = k.value();
    } else {
        intrinsics_.reset();
        reportOnce(view->source, "cannot place the scene on it: " + k.message());
    }
}

void CameraBackground::draw(QuadBatch& batch, int width, int height) const {
    if (!showing())
        return;
    // The picture is opaque: whatever colour the frame was cleared to does not show through.
    batch.quad(aspectFill(texture_.width(), texture_.height(), width, height), texture_.id(),
               Color{1.0f, 1.0f, 1.0f, 1.0f});
}

} // namespace aula
