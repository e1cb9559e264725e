// Sound through OpenAL Soft: each audio source is an OpenAL source, each clip a buffer of its
// samples (read with libsndfile at the first play and kept while the clip asset lives).
//
// A source plays its clip from the start, loops when it is set to, is muted by a gain of 0 (its
// volume otherwise) and plays at its pitch while the pitch is above 0; at or below 0 it is paused
// where it is, and resumes when the pitch rises again. A machine without a sound card runs on
// OpenAL Soft's null output when it is asked for (`ALSOFT_DRIVERS=null`, as CI and the tests do);
// with no OpenAL device at all the output writes one error line and stays silent.
//
// The device and its context are opened at the first sound, not with the output: OpenAL Soft's
// context holds about 8.5 MB of voices and its device about 3 MB, which a learner who never hears
// anything should not carry. The first sound is a play of an unmuted source, or the unmuting of a
// source that plays; it opens the device in that call, so the sound starts in the frame it is
// asked for. A source played while muted before then starts at its position when it is unmuted.
#pragma once

#include "platform/core/object.h"
#include "platform/services/audio.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace aula {

class Engine;

class OpenAlOutput : public AudioOutput {
public:
    // Plays through `device` (null: OpenAL's default device), opened at the first sound.
    explicit OpenAlOutput(Engine& engine, const char* device = nullptr);
    ~OpenAlOutput() override;
    OpenAlOutput(const OpenAlOutput&) = delete;
    OpenAlOutput& operator=(const OpenAlOutput&) = delete;

    void play(AudioSource& source) override;
    void stop(AudioSource& source) override;
    void changed(AudioSource& source) override;
    void released(AudioSource& source) override;

    // Deletes the buffers of clips that were unloaded; the loop calls it once a frame.
    void collect();

    // Whether a device is open (false: no sound yet, or silent for good after a failed open).
    bool open() const { return context_ != nullptr; }
    // Opens the device and makes its context current at the first call, for whatever else plays
    // through it (a video's sound track); false when there is none, which the first call logs.
    bool openDevice();
    // The device's name as OpenAL gives it ("" without one).
    const std::string& deviceName() const { return deviceName_; }
    // The OpenAL source of an audio source, 0 before its first play (tests read it back).
    unsigned sourceOf(const AudioSource& source) const;
    std::size_t bufferCount() const { return buffers_.size(); }

private:
    struct Voice {
        unsigned source = 0;
        ObjectId clip;
        // Played and paused because its pitch is at or below 0, so a pitch above 0 resumes it.
        bool heldByPitch = false;
    };

    // Starts the source's clip `at` seconds in, paused when its pitch is at or below 0.
    void start(AudioSource& source, double at, const char* what);
    Voice* voice(AudioSource& source, bool make);
    // The buffer of the source's clip, loading it at its first use; 0 when it cannot be read.
    unsigned buffer(AudioSource& source, AudioClip& clip);
    void apply(AudioSource& source, Voice& v);
    // Logs and clears an OpenAL error, naming what was being done.
    void check(const AudioSource& source, const char* what);

    Engine& engine_;
    std::optional<std::string> requested_; // the device's name, none for OpenAL's default
    bool tried_ = false;                   // whether the device was opened, or failed to
    void* device_ = nullptr;
    void* context_ = nullptr;
    std::string deviceName_;
    std::unordered_map<ObjectId, Voice, ObjectIdHash> voices_;
    std::unordered_map<ObjectId, unsigned, ObjectIdHash> buffers_;
};

} // namespace aula
