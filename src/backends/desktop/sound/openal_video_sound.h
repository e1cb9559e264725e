// A full-screen video's sound track through OpenAL Soft, and the clock its picture follows.
//
// The track is decoded by the video module (`VideoSoundFrames`, platform/services/video_module.h)
// and streamed through one OpenAL source on the device and context of `OpenAlOutput`, opened at
// the first sound as the output does. A few short buffers are queued ahead and refilled at every
// `clock()` (once a tick), so a tick that comes late by less than what is queued is not heard.
//
// The clock is what is heard: the moment of the first sample of the oldest buffer still queued,
// plus how far the source has played into the queue (less the device's latency when OpenAL Soft
// reports it). So it stands still while paused, jumps to the target on a seek, and keeps the
// device's own pace, which the picture follows. A queue that runs dry because ticks were late
// restarts the source from what is decoded next. Once the track's end has been heard the clock
// says nothing; after an error in decoding it says nothing either, and one error line says why:
//
//     VideoPlayer.sound: cannot play the sound of "FILE": PROBLEM
//
// A file without a sound track is no error: `start` returns false and the picture follows the real
// clock. With no OpenAL device at all `start` returns false too (the output has logged its line).
//
// It deletes its source and buffers when it goes, so it must go before the `OpenAlOutput` whose
// context they live in.
#pragma once

#include "platform/services/video.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aula {

class Engine;
class OpenAlOutput;
class VideoSoundFrames;

class OpenAlVideoSound final : public VideoSound {
public:
    // Buffers queued ahead, and how long each one plays.
    static constexpr std::size_t kBuffers = 4;
    static constexpr double kBufferSeconds = 0.1;

    OpenAlVideoSound(Engine& engine, OpenAlOutput& output);
    ~OpenAlVideoSound() override;
    OpenAlVideoSound(const OpenAlVideoSound&) = delete;
    OpenAlVideoSound& operator=(const OpenAlVideoSound&) = delete;

    bool start(const std::filesystem::path& file, double seconds) override;
    void setPaused(bool paused) override;
    void seek(double seconds) override;
    void stop() override;
    std::optional<double> clock() override;

    // A buffer on the source's queue: the moment of its first sample, how long it plays, and its
    // loudest sample (of 32767), so that what is queued for a moment can be checked against it.
    struct Queued {
        double at = 0.0;
        double seconds = 0.0;
        int peak = 0;
    };
    // The queue, oldest first.
    std::vector<Queued> queued() const;
    // The OpenAL source, 0 before the first track (tests read its state back).
    unsigned source() const { return source_; }

private:
    struct Buffer {
        unsigned name = 0;
        double at = 0.0;
        std::size_t frames = 0;
        int peak = 0;
    };

    // Queues decoded sound until `kBuffers` buffers are queued or the track has no more.
    void fill();
    // Unqueues the buffers the source has played.
    void reclaim();
    // Stops the source and unqueues everything, leaving it at its start (not "stopped", whose
    // every buffer OpenAL counts as played).
    void clear();
    void fail(const std::string& problem);
    // How far the source has played into its queue, in frames, as heard.
    double heardFrames() const;

    Engine& engine_;
    OpenAlOutput& output_;
    std::unique_ptr<VideoSoundFrames> track_;
    std::filesystem::path file_;
    int rate_ = 0;
    int channels_ = 0;
    unsigned source_ = 0;
    std::vector<unsigned> free_;
    std::deque<Buffer> queue_;
    std::vector<std::int16_t> piece_;
    std::vector<std::int16_t> samples_;
    bool paused_ = false;
    bool ended_ = false; // the track has no more sound to queue
    bool failed_ = false;
    // OpenAL Soft's alGetSourcedvSOFT, when its source latency extension is there.
    void (*offsetWithLatency_)(unsigned, int, double*) = nullptr;
};

} // namespace aula
