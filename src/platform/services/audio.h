// Audio: clips (assets read through libsndfile) and the audio source component that plays them.
//
// The source writes every play and stop, and every pitch, mute, loop and clip change, to the
// transcript; the sound itself is the backend's `AudioOutput` (silent on the headless backend). A
// pitch at or below 0 is kept as set; the output plays such a source as paused.
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aula {

// A sound file. Loading reads only its header (length, rate, channels). A clip of a scene loaded
// in the background, when the host asks for its assets to be prepared (the desktop app does),
// arrives with its samples decoded by the loader too, so that its first play reads no file.
class AudioClip : public Asset {
public:
    std::int64_t frames = 0;
    int sampleRate = 0;
    int channels = 0;
    // The length in seconds, as a 32-bit float: frames over rate.
    float length() const {
        return sampleRate > 0 ? static_cast<float>(frames) / static_cast<float>(sampleRate) : 0.0f;
    }

    // The samples the loader decoded, 16-bit with `channels` interleaved: taken once, by the
    // sound output that makes its buffer of them; none when the clip was loaded by its header.
    void setSamples(std::vector<std::int16_t> samples) { samples_ = std::move(samples); }
    bool hasSamples() const { return !samples_.empty(); }
    std::vector<std::int16_t> takeSamples() { return std::exchange(samples_, {}); }

private:
    std::vector<std::int16_t> samples_;
};

class AudioSource;

// What a backend does with sources: the headless one nothing, the desktop one real sound. Every
// backend says it, even when the answer is nothing.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // The source starts its clip from the beginning (also when it plays already).
    virtual void play(AudioSource& source) = 0;
    virtual void stop(AudioSource& source) = 0;
    // Pitch, mute, loop or clip changed.
    virtual void changed(AudioSource& source) = 0;
    // The source is being destroyed.
    virtual void released(AudioSource& source) = 0;
};

class AudioSource : public Component {
public:
    static constexpr std::string_view kTypeName = "AudioSource";
    static void describe(TypeBuilder<AudioSource>& t);
    ~AudioSource() override;

    void awake() override;

    // Plays the clip from its start (restarting it when it plays already). A source on an inactive
    // object cannot play: that is an error log line and nothing else.
    void play();
    void stop();
    // Whether the clip is still sounding: a clip without loop ends after its length at pitch 1
    // (twice as fast at pitch 2; never while the pitch is at or below 0).
    bool isPlaying() const;
    // Seconds into the clip, in real time scaled by the pitch.
    float time() const;

    AudioClip* clip() const { return clip_.get(); }
    // Changing the clip stops the source, as a sound card's source cannot swap its sound mid-play.
    void setClip(AudioClip* clip);
    float pitch() const { return pitch_; }
    // Any finite pitch is kept as set; a pitch that is not a number is refused (ServiceFailure).
    void setPitch(float pitch);
    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    float volume() const { return volume_; }

private:
    void record(std::string_view what, const std::string& details);
    // Moves the playback position to now, so that a change of pitch or loop counts from here.
    void settle();
    // The playback position as if the clip had no end: not wrapped for loops, not clamped.
    double played() const;
    double position() const;

    Ref<AudioClip> clip_;
    bool playOnAwake_ = false;
    bool loop_ = false;
    bool mute_ = false;
    float pitch_ = 1.0f;
    float volume_ = 1.0f;
    bool playing_ = false;
    double position_ = 0.0;  // seconds into the clip at `settledAt_`
    double settledAt_ = 0.0; // the engine's real time
};

// Adds the AudioClip kind (WAV, OGG, FLAC and what else libsndfile reads).
void addAudioAssetKind(AssetKinds& kinds);

} // namespace aula
