// The camera's picture behind the scene, and the projection that puts the world on it.
//
// While the tracking service holds a view with a picture (engine.service<Tracking>().view()), the
// frame starts with that picture instead of the main camera's background colour. It covers the
// frame with its proportions kept, centred, and what overflows is cut off (aspect-fill), as a
// phone's camera preview does. Each new picture goes into one texture with glTexSubImage2D; the
// texture is made again only when the picture's size changes, a frame whose picture is the one
// already shown uploads nothing, and the texture goes as soon as no view has a picture.
//
// The placement and the projection that matches it are the engine layer's
// (platform/services/camera_projection.h), shared with the pointer, so that presses land on what is
// drawn.
#pragma once

#include "backends/desktop/gl/texture_cache.h"
#include "platform/core/math.h"
#include "platform/services/camera_feed.h"
#include "platform/services/camera_projection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace aula {

class Log;
class QuadBatch;

// Needs the OpenGL context current while it lives and when it goes, for the texture.
class CameraBackground {
public:
    explicit CameraBackground(Log& log) : log_(log) {}
    CameraBackground(const CameraBackground&) = delete;
    CameraBackground& operator=(const CameraBackground&) = delete;

    // Takes the view of this frame (null: none): uploads its picture when it is a new one, and
    // releases the texture when there is no picture. A picture whose size does not match its
    // pixels is an error line, once a source, and is not shown.
    void update(const CameraView* view);
    // Whether a camera picture is shown this frame.
    bool showing() const { return texture_.id() != 0 && image_ != nullptr; }
    // The intrinsics the world is projected with, for the picture shown; none while no picture is
    // shown or the view's intrinsics cannot be used (then the camera's own projection stays, and
    // the error line says why).
    const std::optional<CameraIntrinsics>& intrinsics() const { return intrinsics_; }
    // Draws the picture over the whole frame of `width` x `height` into `batch`.
    void draw(QuadBatch& batch, int width, int height) const;

    // For tests: the texture, how many pictures went into it, how many textures were made.
    unsigned texture() const { return texture_.id(); }
    std::uint64_t uploads() const { return texture_.uploads(); }
    std::uint64_t texturesMade() const { return texture_.made(); }

private:
    void release();
    void reportOnce(const std::string& source, const std::string& problem);

    Log& log_;
    std::shared_ptr<const CameraImage> image_; // the picture in the texture, kept while shown
    std::optional<CameraIntrinsics> intrinsics_;
    StreamedTexture texture_;
    // The last problem written to the log, so that a stream of bad views is one line.
    std::string reported_;
};

} // namespace aula
