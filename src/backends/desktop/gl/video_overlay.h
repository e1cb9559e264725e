// Full-screen video on the desktop: the picture of the video playing now
// (platform/services/video.h) and its controls, drawn over everything else of the frame.
//
// While a video plays, the whole frame is its background colour (opaque), and over it the frame
// of the video that belongs to the player's position, decoded up to the last frame whose timestamp
// is at or before it (video_decoder.h); a seek of the player sends the decoder there first. So the
// video keeps the player's time (its sound's clock, or the engine's), whether frames are drawn at
// 60 a second (the app) or only when a scenario takes a screenshot. The picture is placed by the
// play's scaling mode: `AspectFit` inside the screen with its proportions (bars of the background
// where the shapes differ), `AspectFill` over the whole screen with its proportions (what overflows
// is cut off), `Fill` stretched to the screen, `None` at its own size in pixels, centred.
//
// Each picture is uploaded into one texture with glTexSubImage2D; the texture is made when a
// video starts showing and deleted, with the decoder, once no video plays. A video the decoder
// cannot open is the error line `VideoPlayer.show: cannot show "FILE": PROBLEM` and is not drawn:
// the app shows behind it for as long as it "plays". A decoding error later is the same line, and
// the last picture stays until the video's time is over. The sound is the player's (its
// `VideoSound`), not this overlay's.
//
// The controls, while the player shows them, sit where `videoControlsLayout` puts them, in the
// colours of the virtual camera's strip: round dark buttons with white icons (play or pause by the
// state, close), the elapsed and total time as "m:ss" around a seek bar whose filled part and knob
// are the accent colour, and "En pausa" in the middle of a paused video.
#pragma once

#include "backends/desktop/gl/texture_cache.h"
#include "backends/desktop/video/video_decoder.h"
#include "platform/core/math.h"
#include "platform/services/video.h"

#include <cstdint>
#include <memory>
#include <string>

namespace aula {

class Engine;
class QuadBatch;
class TextRenderer;

inline constexpr Color kVideoControlStrip{0.05f, 0.07f, 0.10f, 0.70f};
inline constexpr Color kVideoControlFace{0.05f, 0.07f, 0.10f, 0.85f};
inline constexpr Color kVideoControlText{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color kVideoControlTrack{0.36f, 0.39f, 0.45f, 1.0f};
inline constexpr Color kVideoControlAccent{1.0f, 0.76f, 0.11f, 1.0f};

class VideoOverlay {
public:
    explicit VideoOverlay(Engine& engine) : engine_(engine) {}
    // Needs the OpenGL context current, for the texture.
    ~VideoOverlay();
    VideoOverlay(const VideoOverlay&) = delete;
    VideoOverlay& operator=(const VideoOverlay&) = delete;

    // Draws the video playing now, and its controls while they show, over what `batch` holds, on
    // a frame of `width` x `height`; releases the decoder and the textures once no video plays.
    void draw(QuadBatch& batch, TextRenderer& text, int width, int height);

    // A moment as the controls show it: whole minutes and seconds, "m:ss".
    static std::string clockText(double seconds);

    // Where a picture of `pictureWidth` x `pictureHeight` pixels that shows `aspect` wide for its
    // height goes on a screen of `width` x `height`, by `scaling`. It may pass the screen's edges.
    static Rect placement(VideoScaling scaling, int pictureWidth, int pictureHeight, double aspect,
                          int width, int height);

    // For tests: whether a decoder is open, and the texture uploads so far (one texture, one
    // upload per picture that changed).
    bool decoding() const { return decoder_ != nullptr; }
    const VideoDecoder* decoder() const { return decoder_.get(); }
    unsigned texture() const { return texture_.id(); }
    std::uint64_t uploads() const { return texture_.uploads(); }
    std::uint64_t texturesMade() const { return texture_.made(); }

private:
    void release();
    void upload();
    void showPicture(QuadBatch& batch, const VideoPlayer& player, int width, int height);
    void drawControls(QuadBatch& batch, TextRenderer& text, const VideoPlayer& player);
    void drawIcon(QuadBatch& batch, const Rect& rect, int icon, const Color& color);

    Engine& engine_;
    std::uint64_t serial_ = 0; // the play the decoder was opened for (or failed for)
    std::uint64_t seeks_ = 0;  // the player's seeks the decoder has followed
    std::unique_ptr<VideoDecoder> decoder_;
    bool reported_ = false; // the decoder's problem is in the log
    StreamedTexture texture_;
    StreamedTexture icons_; // made at the first controls shown
};

} // namespace aula
