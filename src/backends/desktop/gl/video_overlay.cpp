#include "backends/desktop/gl/video_overlay.h"

#include "backends/desktop/gl/quad_batch.h"
#include "backends/desktop/gl/text.h"
#include "backends/desktop/gl/texture_cache.h"
#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>
#include <string>
#include <vector>

namespace aula {

VideoOverlay::~VideoOverlay() {
    release();
}

void VideoOverlay::release() {
    decoder_.reset();
    texture_.release();
    icons_.release();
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

std::string VideoOverlay::clockText(double seconds) {
    const long whole = std::isfinite(seconds) ? std::lround(std::floor(std::max(seconds, 0.0))) : 0;
    const long minutes = whole / 60;
    const long rest = whole % 60;
    return std::to_string(minutes) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

namespace {

// The icons, white with their shape in the alpha, side by side in one picture: a disc (button
// faces and the seek bar's knob), play, pause and close. Each is drawn at 4x4 samples a pixel so
// that its edges are smooth at any size it is shown.
constexpr int kIconSide = 64;
constexpr int kDisc = 0, kPlay = 1, kPause = 2, kClose = 3, kIconCount = 4;

std::vector<std::uint8_t> iconPixels() {
    const auto inside = [](int icon, float x, float y) {
        // x and y from -1 to 1 across the icon, y down.
        switch (icon) {
        case kDisc:
            return x * x + y * y <= 1.0f;
        case kPlay: // a triangle pointing right, its weight at the centre
            return x >= -0.35f && x <= 0.5f && std::abs(y) <= (0.5f - x) * 0.62f;
        case kPause:
            return std::abs(y) <= 0.45f && std::abs(x) >= 0.12f && std::abs(x) <= 0.38f;
        case kClose: { // two bars crossed
            const float a = std::abs(x - y) * 0.7071f;
            const float b = std::abs(x + y) * 0.7071f;
            return std::max(std::abs(x), std::abs(y)) <= 0.42f && (a <= 0.08f || b <= 0.08f);
        }
        default:
            return false;
        }
    };
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kIconSide * kIconCount) * kIconSide *
                                   4);
    for (int icon = 0; icon < kIconCount; ++icon)
        for (int py = 0; py < kIconSide; ++py)
            for (int px = 0; px < kIconSide; ++px) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const float x =
                            (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / 4.0f) /
                                kIconSide * 2.0f -
                            1.0f;
                        const float y =
                            (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / 4.0f) /
                                kIconSide * 2.0f -
                            1.0f;
                        hits += inside(icon, x, y) ? 1 : 0;
                    }
                const std::size_t at = (static_cast<std::size_t>(py) * kIconSide * kIconCount +
                                        static_cast<std::size_t>(icon * kIconSide + px)) *
                                       4;
                rgba[at] = rgba[at + 1] = rgba[at + 2] = 255;
                rgba[at + 3] = static_cast<std::uint8_t>(hits * 255 / 16);
            }
    return rgba;
}

UvRect iconUv(int icon) {
    const float w = 1.0f / kIconCount;
    return {static_cast<float>(icon) * w, 0.0f, static_cast<float>(icon + 1) * w, 1.0f};
}

Rect inset(const Rect& r, float by) {
    return {r.x + by, r.y + by, r.width - 2.0f * by, r.height - 2.0f * by};
}

} // namespace

void VideoOverlay::drawIcon(QuadBatch& batch, const Rect& rect, int icon, const Color& color) {
    if (!icons_.id()) {
        const std::vector<std::uint8_t> pixels = iconPixels();
        icons_.upload(kIconSide * kIconCount, kIconSide, GL_RGBA, pixels.data());
    }
    batch.quad(rect, icons_.id(), color, iconUv(icon));
}

void VideoOverlay::drawControls(QuadBatch& batch, TextRenderer& text, const VideoPlayer& player) {
    const VideoControlsLayout l = player.layout();
    const VideoPlay& play = *player.current();
    const auto button = [&](const Rect& r, int icon) {
        drawIcon(batch, r, kDisc, kVideoControlFace);
        drawIcon(batch, inset(r, r.width * 0.22f), icon, kVideoControlText);
    };
    TextStyle style;
    style.color = kVideoControlText;
    style.alignment = TextAnchor::MiddleCenter;
    style.markup = false;
    if (play.controls == VideoControls::Full) {
        batch.quad(l.strip, 0, kVideoControlStrip);
        button(l.playPause, player.paused() ? kPlay : kPause);
        style.size = std::max(10, static_cast<int>(l.elapsed.height * 0.36f));
        text.draw(batch, l.elapsed, clockText(player.position()), style);
        text.draw(batch, l.total, clockText(play.duration), style);
        const Rect& bar = l.seekBar;
        const float track = std::max(2.0f, std::round(bar.height * 0.1f));
        const float y = bar.y + (bar.height - track) * 0.5f;
        const float done =
            play.duration > 0.0
                ? static_cast<float>(std::clamp(player.position() / play.duration, 0.0, 1.0))
                : 0.0f;
        batch.quad({bar.x, y, bar.width, track}, 0, kVideoControlTrack);
        batch.quad({bar.x, y, bar.width * done, track}, 0, kVideoControlAccent);
        const float knob = std::round(bar.height * 0.36f);
        drawIcon(batch,
                 {bar.x + bar.width * done - knob * 0.5f, bar.y + (bar.height - knob) * 0.5f, knob,
                  knob},
                 kDisc, kVideoControlAccent);
        if (player.paused()) {
            // Words where the picture stands still, so that a still frame is not taken for a fault.
            const float h = l.playPause.height;
            const float w = h * 3.2f;
            const Rect label{(static_cast<float>(engine_.screen().width) - w) * 0.5f,
                             (static_cast<float>(engine_.screen().height) - h) * 0.5f, w, h};
            batch.quad(label, 0, kVideoControlStrip);
            style.size = std::max(12, static_cast<int>(h * 0.42f));
            text.draw(batch, label, "En pausa", style);
        }
    }
    button(l.close, kClose);
}

void VideoOverlay::draw(QuadBatch& batch, TextRenderer& text, int width, int height) {
    const VideoPlayer& player = engine_.service<VideoPlayer>();
    const VideoPlay* play = player.current();
    if (!play) {
        // Nothing plays: the decoder and its picture go at once rather than when the next video
        // comes.
        if (decoder_ || texture_.id())
            release();
        return;
    }
    showPicture(batch, player, width, height);
    if (player.controlsShown()) {
        batch.setClip(std::nullopt);
        drawControls(batch, text, player);
    }
}

void VideoOverlay::showPicture(QuadBatch& batch, const VideoPlayer& player, int width, int height) {
    const VideoPlay* play = player.current();
    if (play->file.empty()) {
        // What plays was refused by name, and the app shows.
        if (decoder_ || texture_.id())
            release();
        return;
    }
    if (play->serial != serial_) {
        release();
        serial_ = play->serial;
        seeks_ = 0;
        reported_ = false;
        decoder_ = std::make_unique<VideoDecoder>(play->file);
    }
    if (!decoder_)
        return;
    // The moment of the video this frame shows: the player's, which follows the sound or the
    // clock the engine paused the app with.
    if (player.seeks() != seeks_) {
        seeks_ = player.seeks();
        decoder_->seek(player.position());
    }
    if (decoder_->showAt(player.position()))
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
