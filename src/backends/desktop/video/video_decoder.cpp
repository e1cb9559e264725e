/*
 * Passes each call on to the frame reader that the video module opens, and answers with fixed
 * defaults when there is none. The constructor records why opening failed, and `showAt` and `seek`
 * record the first failure the reader reports later. From then on both return false without
 * reaching the reader, while the getters still answer from it.
 */
#include "backends/desktop/video/video_decoder.h"

#include "platform/services/video_module.h"

namespace aula {

VideoDecoder::VideoDecoder(const std::filesystem::path& file) {
    const Result<const VideoModule*> module = videoModule();
    if (!module) {
        problem_ = module.message();
        return;
    }
    frames_ = module.value()->open(file);
    if (!frames_)
        problem_ = "the video module opened no decoder";
    else
        problem_ = frames_->problem();
}

// Defined here because the header only declares `VideoFrames`, and `unique_ptr` needs the whole
// type to delete it.
VideoDecoder::~VideoDecoder() = default;

int VideoDecoder::width() const {
    return frames_ ? frames_->width() : 0;
}

int VideoDecoder::height() const {
    return frames_ ? frames_->height() : 0;
}

const std::string& VideoDecoder::codec() const {
    // Static, because the caller gets a reference that must outlive this call.
    static const std::string none;
    return frames_ ? frames_->codec() : none;
}

double VideoDecoder::aspect() const {
    return frames_ ? frames_->aspect() : 1.0;
}

bool VideoDecoder::showAt(double seconds) {
    if (!ok() || !frames_)
        return false;
    const bool changed = frames_->showAt(seconds);
    // A decoder fails once and stays failed; its reason is kept here so `problem()` stays cheap.
    if (problem_.empty() && !frames_->problem().empty())
        problem_ = frames_->problem();
    return changed;
}

bool VideoDecoder::seek(double seconds) {
    if (!ok() || !frames_)
        return false;
    const bool sought = frames_->seek(seconds);
    if (problem_.empty() && !frames_->problem().empty())
        problem_ = frames_->problem();
    return sought;
}

bool VideoDecoder::hasPicture() const {
    // A negative time means no picture yet, so a first frame at 0.0 counts as one.
    return frames_ && frames_->pictureTime() >= 0.0;
}

double VideoDecoder::pictureTime() const {
    return frames_ ? frames_->pictureTime() : -1.0;
}

const std::vector<std::uint8_t>& VideoDecoder::rgba() const {
    static const std::vector<std::uint8_t> none;
    return frames_ ? frames_->rgba() : none;
}

std::uint64_t VideoDecoder::framesDecoded() const {
    return frames_ ? frames_->framesDecoded() : 0;
}

} // namespace aula
