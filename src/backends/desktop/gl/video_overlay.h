// Full-screen video on the desktop: the picture of the video playing now
// (platform/services/video.h), drawn over everything else of the frame.
//
// While a video plays, the whole frame is its background colour (opaque), and over it the frame
// of the video that belongs to the moment drawn: the real clock's time since the video started,
// decoded up to the last frame whose timestamp is at or before it (video_decoder.h). So the video
// keeps the engine's time, whether frames are drawn at 60 a second (the app) or only when a
// scenario takes a screenshot. The picture is placed by the play's scaling mode: `AspectFit`
// inside the screen with its proportions (bars of the background where the shapes differ),
// `AspectFill` over the whole screen with its proportions (what overflows is cut off), `Fill`
// stretched to the screen, `None` at its own size in pixels, centred.
//
// Each picture is uploaded into one texture with glTexSubImage2D; the texture is made when a
// video starts showing and deleted, with the decoder, once no video plays. A video the decoder
// cannot open is the error line `VideoPlayer.show: cannot show "FILE": PROBLEM` and is not drawn:
// the app shows behind it for as long as it "plays". A decoding error later is the same line, and
// the last picture stays until the video's time is over. Sound tracks are not played.
#pragma once

#include "backends/desktop/gl/texture_cache.h"
#include "backends/desktop/video/video_decoder.h"
#include "platform/core/math.h"
#include "platform/services/video.h"

#include <cstdint>
#include <memory>

namespace aula {

class Engine;
class QuadBatch;

class VideoOverlay {
public:
    explicit VideoOverlay(Engine& engine) : engine_(engine) {}
    // Needs the OpenGL context current, for the texture.
    ~VideoOverlay();
    VideoOverlay(const VideoOverlay&) = delete;
    VideoOverlay& operator=(const VideoOverlay&) = delete;

    // Draws the video playing now over what `batch` holds, on a frame of `width` x `height`;
    // releases the decoder and the texture once no video plays.
    void draw(QuadBatch& batch, int width, int height);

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

    Engine& engine_;
    std::uint64_t serial_ = 0; // the play the decoder was opened for (or failed for)
    std::unique_ptr<VideoDecoder> decoder_;
    bool reported_ = false; // the decoder's problem is in the log
    StreamedTexture texture_;
};

} // namespace aula
