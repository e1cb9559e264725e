#include "backends/desktop/gl/video_overlay.h"

#include "backends/desktop/gl/quad_batch.h"
#include "backends/desktop/gl/texture_cache.h"
#include "platform/core/engine.h"

#include <algorithm>
#include <epoxy/gl.h>

namespace aula {

VideoOverlay::~VideoOverlay() {
    release();
}

void VideoOverlay::release() {
    decoder_.reset();
    texture_.release();
}

Rect VideoOverlay::placement(VideoScaling scaling, int pictureWidth, int pictureHeight,
                             double aspect, int width, int height) {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    if (pictureWidth <= 0 || pictureHeight <= 0 || !(aspect > 0.0))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    // The picture's size as it shows: its height in pixels, and its width by its proportions.
    const auto ph = static_cast<float>(pictureHeight);
    const auto pw = static_cast<float>(aspect * static_cast<double>(pictureHeight));
    float s = 1.0f;
    switch (scaling) {
    case VideoScaling::Fill:
        return {0.0f, 0.0f, w, h};
    case VideoScaling::None:
        s = 1.0f;
        break;
    case VideoScaling::AspectFit:
        s = std::min(w / pw, h / ph);
        break;
    case VideoScaling::AspectFill:
        s = std::max(w / pw, h / ph);
        break;
    }
    const float sw = pw * s;
    const float sh = ph * s;
    return {(w - sw) * 0.5f, (h - sh) * 0.5f, sw, sh};
}

void VideoOverlay::upload() {
    texture_.upload(decoder_->width(), decoder_->height(), GL_RGBA, decoder_->rgba().data());
}

void VideoOverlay::draw(QuadBatch& batch, int width, int height) {
    const VideoPlay* play = engine_.service<VideoPlayer>().current();
    if (!play || play->file.empty()) {
        // Nothing plays (or what plays was refused by name, and the app shows): the decoder and
        // its picture go at once rather than when the next video comes.
        if (decoder_ || texture_.id())
            release();
        return;
    }
    if (play->serial != serial_) {
        release();
        serial_ = play->serial;
        reported_ = false;
        decoder_ = std::make_unique<VideoDecoder>(play->file);
    }
    if (!decoder_)
        return;
    // The moment of the video this frame shows, on the clock the engine paused the app with.
    const double elapsed = engine_.time().realTime - play->startsAt;
    if (decoder_->showAt(elapsed))
        upload();
    if (!decoder_->ok() && !reported_) {
        reported_ = true;
        engine_.log().error("VideoPlayer.show: cannot show \"" + play->file.string() +
                            "\": " + decoder_->problem());
    }
    if (!decoder_->hasPicture()) {
        // A video that never gave a picture is not shown at all; the app stays in view.
        if (!decoder_->ok())
            release();
        if (!decoder_)
            return;
    }
    const Color& b = play->background;
    batch.quad(Rect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0,
               Color{b.r, b.g, b.b, 1.0f});
    if (decoder_->hasPicture())
        batch.quad(placement(play->scaling, decoder_->width(), decoder_->height(),
                             decoder_->aspect(), width, height),
                   texture_.id(), Color{});
}

} // namespace aula
