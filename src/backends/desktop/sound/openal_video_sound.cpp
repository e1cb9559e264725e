/*
 * Streams a decoded sound track through one OpenAL source and reports which moment of it is being
 * heard. `start` opens the decoder, makes the source once and queues the first buffers; after that
 * each `clock` call takes back played buffers, decodes new ones and works out the time from the
 * front of the queue. `queue_` mirrors the source's own queue in the same order, and `free_` keeps
 * buffer names for reuse. A failure sets `failed_`, which silences the other calls until `stop` or
 * the next `start` clears it.
 */
#include "backends/desktop/sound/openal_video_sound.h"

#include "backends/desktop/sound/openal_output.h"
#include "platform/core/engine.h"
#include "platform/services/video_module.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace aula {
namespace {

std::string alError(ALenum error) {
    char text[32];
    std::snprintf(text, sizeof text, "OpenAL error 0x%04X", static_cast<unsigned>(error));
    return text;
}

} // namespace

OpenAlVideoSound::OpenAlVideoSound(Engine& engine, OpenAlOutput& output)
    : engine_(engine), output_(output) {}

// `clear` has to come first: it detaches the buffers, which OpenAL refuses to delete while a
// source holds them, and moves their names to `free_`, so one delete covers them all.
OpenAlVideoSound::~OpenAlVideoSound() {
    if (!source_)
        return;
    clear();
    alDeleteSources(1, &source_);
    if (!free_.empty())
        alDeleteBuffers(static_cast<ALsizei>(free_.size()), free_.data());
    alGetError();
}

// Returns true even when nothing could be queued, as with a start beyond the track's end; `clock`
// then gives no time. `file_` is set before anything can fail because `fail` names it.
bool OpenAlVideoSound::start(const std::filesystem::path& file, double seconds) {
    stop();
    file_ = file;
    if (!output_.openDevice())
        return false;
    const Result<const VideoModule*> module = videoModule();
    if (!module) {
        fail(module.message());
        return false;
    }
    track_ = module.value()->openSound(file);
    if (!track_) {
        fail("the video module opened no sound decoder");
        return false;
    }
    if (const std::string& problem = track_->problem(); !problem.empty()) {
        if (problem != kNoSoundTrack)
            fail(problem);
        track_.reset();
        return false;
    }
    rate_ = track_->rate();
    channels_ = track_->channels();
    if (!source_) {
        // OpenAL keeps an error until it is read, so an older one is dropped here to make the
        // check below speak for `alGenSources` alone.
        alGetError();
        alGenSources(1, &source_);
        if (alGetError() != AL_NO_ERROR) {
            source_ = 0;
            fail("OpenAL has no source left for it");
            return false;
        }
        // The track is heard as it was mixed, not placed in the room.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcei(source_, AL_LOOPING, AL_FALSE);
        if (alIsExtensionPresent("AL_SOFT_source_latency"))
            offsetWithLatency_ = reinterpret_cast<void (*)(unsigned, int, double*)>(
                alGetProcAddress("alGetSourcedvSOFT"));
    }
    // The seek precedes the first `fill`, so no sound from the track's beginning is queued ahead
    // of the target.
    if (seconds > 0.0 && !track_->seek(seconds)) {
        fail(track_->problem());
        return false;
    }
    fill();
    if (failed_)
        return false;
    if (!queue_.empty())
        alSourcePlay(source_);
    return true;
}

void OpenAlVideoSound::setPaused(bool paused) {
    paused_ = paused;
    if (!track_ || failed_)
        return;
    // The state is asked first because `alSourcePlay` on a source that already plays would start
    // its queue again from the beginning.
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (paused && state == AL_PLAYING)
        alSourcePause(source_);
    else if (!paused && state != AL_PLAYING && !queue_.empty())
        alSourcePlay(source_);
}

void OpenAlVideoSound::seek(double seconds) {
    if (!track_ || failed_)
        return;
    clear();
    // After the track's end `fill` would queue nothing, so a seek back needs this cleared. While
    // paused the new buffers are queued but not played, and `clock` already reports the target.
    ended_ = false;
    if (!track_->seek(seconds)) {
        fail(track_->problem());
        return;
    }
    fill();
    if (!failed_ && !paused_ && !queue_.empty())
        alSourcePlay(source_);
}

// Keeps the source and the free buffers for the next track.
void OpenAlVideoSound::stop() {
    clear();
    track_.reset();
    paused_ = false;
    ended_ = false;
    failed_ = false;
}

std::optional<double> OpenAlVideoSound::clock() {
    if (!track_ || failed_)
        return std::nullopt;
    // Played buffers go first, which makes room for `fill`. The empty check comes before the
    // restart below, since a source that ended with its track has nothing left to play.
    reclaim();
    fill();
    if (failed_)
        return std::nullopt;
    if (queue_.empty())
        return std::nullopt; // the track's end has been heard
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // A source that ran dry because ticks came late has stopped; it goes on from what is decoded
    // next.
    if (!paused_ && state != AL_PLAYING)
        alSourcePlay(source_);
    // The offset counts from the start of the oldest queued buffer, so whole buffers are
    // subtracted until it falls inside one. At 48000 frames a second, with buffers of 4800 frames
    // at 2.0 s and 2.1 s, an offset of 7200 leaves 2400 in the second: 2.1 + 0.05 = 2.15 s.
    double heard = heardFrames();
    for (const Buffer& b : queue_) {
        const auto frames = static_cast<double>(b.frames);
        if (heard < frames)
            return b.at + heard / rate_;
        heard -= frames;
    }
    const Buffer& last = queue_.back();
    return last.at + static_cast<double>(last.frames) / rate_;
}

std::vector<OpenAlVideoSound::Queued> OpenAlVideoSound::queued() const {
    std::vector<Queued> out;
    out.reserve(queue_.size());
    for (const Buffer& b : queue_)
        out.push_back({b.at, static_cast<double>(b.frames) / rate_, b.peak});
    return out;
}

void OpenAlVideoSound::fill() {
    if (!track_ || failed_)
        return;
    // At 44100 frames a second this is 4410 frames. A frame holds one sample for each channel,
    // hence the division by `perFrame` below.
    const auto wanted = static_cast<std::size_t>(std::lround(kBufferSeconds * rate_));
    const auto perFrame = static_cast<std::size_t>(channels_);
    while (queue_.size() < kBuffers && !ended_) {
        samples_.clear();
        double at = 0.0;
        std::size_t frames = 0;
        // One read may give fewer frames than asked, so pieces are gathered until the buffer is
        // full. The buffer's time is that of its first piece.
        while (frames < wanted) {
            double pieceAt = 0.0;
            if (!track_->read(piece_, wanted - frames, pieceAt)) {
                if (!track_->problem().empty()) {
                    fail(track_->problem());
                    return;
                }
                // What was gathered before the end is still queued, as a shorter last buffer.
                ended_ = true;
                break;
            }
            if (frames == 0)
                at = pieceAt;
            samples_.insert(samples_.end(), piece_.begin(), piece_.end());
            frames += piece_.size() / perFrame;
        }
        if (frames == 0)
            break;
        Buffer b;
        b.at = at;
        b.frames = frames;
        for (const std::int16_t s : samples_)
            b.peak = std::max(b.peak, std::abs(static_cast<int>(s)));
        // Cleared so that the single check after queueing covers just the calls in between.
        alGetError();
        if (!free_.empty()) {
            b.name = free_.back();
            free_.pop_back();
        } else {
            alGenBuffers(1, &b.name);
        }
        alBufferData(b.name, channels_ == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                     samples_.data(), static_cast<ALsizei>(samples_.size() * sizeof(std::int16_t)),
                     rate_);
        alSourceQueueBuffers(source_, 1, &b.name);
        if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
            if (alIsBuffer(b.name))
                free_.push_back(b.name);
            fail("OpenAL refuses its samples (" + alError(error) + ")");
            return;
        }
        queue_.push_back(b);
    }
}

void OpenAlVideoSound::reclaim() {
    ALint played = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &played);
    for (; played > 0 && !queue_.empty(); --played) {
        ALuint name = 0;
        // OpenAL hands buffers back oldest first, so dropping the front of `queue_` keeps both
        // queues in step.
        alSourceUnqueueBuffers(source_, 1, &name);
        free_.push_back(name);
        queue_.pop_front();
    }
}

void OpenAlVideoSound::clear() {
    if (!source_)
        return;
    // OpenAL accepts a change of `AL_BUFFER` only on a source that is neither playing nor paused,
    // so the rewind must precede it. Setting 0 then empties the whole queue.
    alSourceRewind(source_);
    alSourcei(source_, AL_BUFFER, 0);
    for (const Buffer& b : queue_)
        free_.push_back(b.name);
    queue_.clear();
    alGetError();
}

// Only the first problem is logged, and the sound already queued is cut off at once.
void OpenAlVideoSound::fail(const std::string& problem) {
    if (failed_)
        return;
    failed_ = true;
    clear();
    engine_.log().error("VideoPlayer.sound: cannot play the sound of \"" + file_.string() +
                        "\": " + problem);
}

double OpenAlVideoSound::heardFrames() const {
    if (offsetWithLatency_) {
        // Both values are seconds: the offset, then the latency. An offset of 0.25 with a latency
        // of 0.02 gives 0.23 s, or 11040 frames at 48000. Just after a start the latency can
        // exceed the offset, so the result is held at 0.
        double offset[2] = {0.0, 0.0};
        offsetWithLatency_(source_, AL_SEC_OFFSET_LATENCY_SOFT, offset);
        return std::max(offset[0] - offset[1], 0.0) * rate_;
    }
    ALint frames = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &frames);
    return frames;
}

} // namespace aula
