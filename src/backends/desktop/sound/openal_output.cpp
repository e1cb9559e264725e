/*
 * Plays the engine's audio sources through OpenAL, with one voice per source and one buffer per
 * clip, both kept by object id. play() and, for a late unmuting, changed() lead to start(), which
 * opens the device on first need, finds or makes the buffer and the voice, and sets the voice
 * going. changed() brings an existing voice into line with its source, while released() and
 * collect() let go of voices and buffers. OpenAL keeps an error until it is read, so operations
 * end by reading it, lest a later one be blamed.
 */
#include "backends/desktop/sound/openal_output.h"

#include "platform/core/engine.h"
#include "platform/core/result.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sndfile.h>
#include <utility>
#include <vector>

namespace aula {
namespace {

ALCdevice* asDevice(void* p) {
    return static_cast<ALCdevice*>(p);
}

ALCcontext* asContext(void* p) {
    return static_cast<ALCcontext*>(p);
}

std::string alErrorName(ALenum error) {
    switch (error) {
    case AL_INVALID_NAME:
        return "invalid name";
    case AL_INVALID_ENUM:
        return "invalid enum";
    case AL_INVALID_VALUE:
        return "invalid value";
    case AL_INVALID_OPERATION:
        return "invalid operation";
    case AL_OUT_OF_MEMORY:
        return "out of memory";
    default:
        break;
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(error));
    return text;
}

// Samples of `channels` interleaved, at `rate`, as an OpenAL buffer, or why there can be none.
// Mono and stereo go as they are; more channels keep their first two, which hold the front left
// and right in every layout libsndfile reads.
Result<unsigned> bufferOf(std::vector<std::int16_t> samples, int channels, int rate) {
    auto fail = [](std::string why) { return Result<unsigned>::failure("", std::move(why)); };
    // Fewer samples than channels means not even one whole frame.
    if (channels <= 0 || rate <= 0 || samples.size() < static_cast<std::size_t>(channels))
        return fail("the file holds no samples");
    // The division drops an incomplete last frame: 7 stereo samples make 3 frames.
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    if (channels > 2) {
        // Packing in place works front to back, because the write position never passes the read
        // position. With 6 channels, frame 1 moves from samples 6 and 7 to 2 and 3.
        for (std::size_t f = 0; f < frames; ++f) {
            samples[f * 2] = samples[f * static_cast<std::size_t>(channels)];
            samples[f * 2 + 1] = samples[f * static_cast<std::size_t>(channels) + 1];
        }
        channels = 2;
    }
    ALuint b = 0;
    alGenBuffers(1, &b);
    // OpenAL copies the samples, so the vector may go when this returns. The size comes from the
    // frame count, not from the vector, which still holds the leftovers of the packing.
    alBufferData(
        b, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
        static_cast<ALsizei>(frames * static_cast<std::size_t>(channels) * sizeof(std::int16_t)),
        rate);
    // One reading covers both calls above. If no buffer was made, b is still 0, which OpenAL lets
    // one delete without effect.
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        return fail("OpenAL refuses the samples (" + alErrorName(error) + ")");
    }
    return unsigned{b};
}

// The samples of a sound file as an OpenAL buffer, or why there can be none.
Result<unsigned> makeBuffer(const std::filesystem::path& file) {
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.string().c_str(), SFM_READ, &info);
    auto fail = [](std::string why) { return Result<unsigned>::failure("", std::move(why)); };
    // With no file handle, sf_strerror(nullptr) tells why the last open failed.
    if (!sound)
        return fail(std::string("cannot read the samples (") + sf_strerror(nullptr) + ")");
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
        sf_close(sound);
        return fail("the file holds no samples");
    }
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames) *
                                      static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_short(sound, samples.data(), info.frames);
    sf_close(sound);
    if (read <= 0)
        return fail("cannot read the samples");
    // A file may yield fewer frames than its header promises: 900 stereo frames read of 1000 leave
    // 1800 samples, without a tail of silence.
    samples.resize(static_cast<std::size_t>(read) * static_cast<std::size_t>(info.channels));
    return bufferOf(std::move(samples), info.channels, info.samplerate);
}

} // namespace

// Opens nothing yet; a null device leaves requested_ empty, which later means OpenAL's default
// device.
OpenAlOutput::OpenAlOutput(Engine& engine, const char* device) : engine_(engine) {
    if (device)
        requested_ = device;
}

bool OpenAlOutput::openDevice() {
    // The device is tried only once, so a machine without sound gets one log line and later calls
    // just learn the outcome.
    if (tried_)
        return open();
    tried_ = true;
    ALCdevice* d = alcOpenDevice(requested_ ? requested_->c_str() : nullptr);
    if (!d) {
        engine_.log().error(std::string("OpenAlOutput: no OpenAL device") +
                            (requested_ ? " named \"" + *requested_ + "\"" : "") +
                            " can be opened; the app goes on without sound");
        return false;
    }
    // The app applies no effects, so its voices need no auxiliary sends; without them the
    // context's voices take about 0.7 MB less.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    ALCcontext* c = alcCreateContext(d, attributes);
    if (!c || alcMakeContextCurrent(c) != ALC_TRUE) {
        engine_.log().error("OpenAlOutput: the OpenAL device opens but gives no context; the app "
                            "goes on without sound");
        // The context has to go before its device, which cannot be closed while it still has one.
        if (c)
            alcDestroyContext(c);
        alcCloseDevice(d);
        return false;
    }
    // Set only once everything has succeeded, so a context_ that is set implies a device_ to
    // close.
    device_ = d;
    context_ = c;
    const ALCchar* name = alcGetString(d, ALC_DEVICE_SPECIFIER);
    deviceName_ = name ? name : "";
    alGetError();
    return true;
}

OpenAlOutput::~OpenAlOutput() {
    if (!context_)
        return;
    // Sources go before buffers, because OpenAL refuses to delete a buffer that a source still
    // holds. The context is then released from use before it is destroyed.
    for (auto& [id, v] : voices_) {
        alSourceStop(v.source);
        alDeleteSources(1, &v.source);
    }
    for (auto& [id, b] : buffers_)
        alDeleteBuffers(1, &b);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(asContext(context_));
    alcCloseDevice(asDevice(device_));
}

// Reading the error also clears it. What is reported is the first error since the last reading, so
// it stands for the whole operation and not for one call.
void OpenAlOutput::check(const AudioSource& source, const char* what) {
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        engine_.log().error(std::string("OpenAlOutput.") + what + ": \"" +
                            source.sceneObject().name() + "\": OpenAL error " + alErrorName(error));
}

// The pointer leads into voices_, so it must not be used after released() has erased the entry.
// With `make` false, a source without a voice gives null.
OpenAlOutput::Voice* OpenAlOutput::voice(AudioSource& source, bool make) {
    if (auto it = voices_.find(source.objectId()); it != voices_.end())
        return &it->second;
    if (!make)
        return nullptr;
    Voice v;
    alGenSources(1, &v.source);
    if (alGetError() != AL_NO_ERROR) {
        engine_.log().error("OpenAlOutput.play: \"" + source.sceneObject().name() +
                            "\": OpenAL has no source left for it");
        // Nothing is stored on failure, so the next play tries again.
        return nullptr;
    }
    return &voices_.emplace(source.objectId(), v).first->second;
}

unsigned OpenAlOutput::buffer(AudioSource& source, AudioClip& clip) {
    if (auto it = buffers_.find(clip.objectId()); it != buffers_.end())
        return it->second;
    // A clip the loader decoded hands its samples over; the others are read now.
    std::vector<std::int16_t> samples = clip.takeSamples();
    // Decoded samples rely on the clip's channels and rate; a file read here brings its own.
    const Result<unsigned> made =
        samples.empty() ? makeBuffer(engine_.assets().root() / clip.path())
                        : bufferOf(std::move(samples), clip.channels, clip.sampleRate);
    if (!made)
        engine_.log().error("OpenAlOutput.play: \"" + source.sceneObject().name() +
                            "\": " + clip.path() + ": " + made.message());
    // An unreadable clip is remembered as 0, so that every later play does not read and log again.
    const unsigned b = made ? made.value() : 0u;
    buffers_.emplace(clip.objectId(), b);
    return b;
}

void OpenAlOutput::apply(AudioSource& source, Voice& v) {
    // OpenAL refuses a negative gain. Muting sets only the gain, so a muted voice keeps its place
    // and unmuting is heard at the right moment.
    const float volume = source.volume() > 0.0f ? source.volume() : 0.0f;
    alSourcef(v.source, AL_GAIN, source.mute() ? 0.0f : volume);
    alSourcei(v.source, AL_LOOPING, source.loop() ? AL_TRUE : AL_FALSE);
    // OpenAL takes only pitches above 0; at or below 0 the source is paused instead.
    if (source.pitch() > 0.0f)
        alSourcef(v.source, AL_PITCH, source.pitch());
}

void OpenAlOutput::play(AudioSource& source) {
    AudioClip* clip = source.clip();
    if (!clip) {
        // Playing without a clip silences whatever the voice was still playing.
        stop(source);
        return;
    }
    // Until the first sound a muted play is only the source's own clock; its unmuting starts it.
    if (!open() && source.mute())
        return;
    start(source, 0.0, "play");
}

// Plays the clip from `at` seconds in; `what` names the calling operation in the log.
void OpenAlOutput::start(AudioSource& source, double at, const char* what) {
    if (!openDevice())
        return;
    AudioClip* clip = source.clip();
    if (!clip)
        return;
    const unsigned b = buffer(source, *clip);
    if (!b)
        return;
    Voice* v = voice(source, true);
    if (!v)
        return;
    // OpenAL does not let the buffer of a playing or paused source be changed, so the voice stops
    // first.
    alSourceStop(v->source);
    if (v->clip != clip->objectId()) {
        alSourcei(v->source, AL_BUFFER, static_cast<ALint>(b));
        v->clip = clip->objectId();
    }
    apply(source, *v);
    // After the rewind the voice is in its initial state, where OpenAL holds the offset until
    // alSourcePlay; hence attach, rewind, offset, play.
    alSourceRewind(v->source);
    if (at > 0.0)
        alSourcef(v->source, AL_SEC_OFFSET, static_cast<ALfloat>(at));
    alSourcePlay(v->source);
    // Played and at once paused, the voice is left in the state from which changed() resumes it
    // when the pitch rises above 0.
    v->heldByPitch = source.pitch() <= 0.0f;
    if (v->heldByPitch)
        alSourcePause(v->source);
    check(source, what);
}

void OpenAlOutput::stop(AudioSource& source) {
    if (!open())
        return;
    if (Voice* v = voice(source, false)) {
        alSourceStop(v->source);
        v->heldByPitch = false;
        check(source, "stop");
    }
}

void OpenAlOutput::changed(AudioSource& source) {
    Voice* v = open() ? voice(source, false) : nullptr;
    if (!v) {
        // A source played while muted before the first sound has no voice: unmuted, it starts
        // where its clock has got to.
        if (!source.mute() && source.clip() && source.isPlaying())
            start(source, source.time(), "changed");
        return;
    }
    const AudioClip* clip = source.clip();
    if (!clip || clip->objectId() != v->clip) {
        // The engine stops a source whose clip changes; the new clip is attached at its next play.
        alSourceStop(v->source);
        // Buffer 0 detaches the old clip, and the emptied v->clip makes the next start() attach
        // the new one.
        alSourcei(v->source, AL_BUFFER, 0);
        v->clip = {};
        v->heldByPitch = false;
    }
    apply(source, *v);
    // Should the query fail, the state stays AL_STOPPED and neither branch below acts.
    ALint state = AL_STOPPED;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    // Only a playing voice is held, and only a voice held by its pitch is resumed, so one that has
    // ended or was stopped does not start again.
    if (source.pitch() <= 0.0f && state == AL_PLAYING) {
        alSourcePause(v->source);
        v->heldByPitch = true;
    } else if (source.pitch() > 0.0f && state == AL_PAUSED && v->heldByPitch) {
        alSourcePlay(v->source);
        v->heldByPitch = false;
    }
    check(source, "changed");
}

void OpenAlOutput::released(AudioSource& source) {
    if (!open())
        return;
    auto it = voices_.find(source.objectId());
    if (it == voices_.end())
        return;
    alSourceStop(it->second.source);
    // Deleting the voice also detaches its buffer, which stays in buffers_ for other sources with
    // the same clip.
    alDeleteSources(1, &it->second.source);
    voices_.erase(it);
    alGetError();
}

void OpenAlOutput::collect() {
    if (!open())
        return;
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        // Only buffers whose clip no longer exists are dropped. The iterator moves either here or
        // through erase() below, never both.
        if (ObjectTable::find(it->first)) {
            ++it;
            continue;
        }
        // Several voices may hold this buffer; each must let go before OpenAL will delete it.
        for (auto& [id, v] : voices_)
            if (v.clip == it->first) {
                alSourceStop(v.source);
                alSourcei(v.source, AL_BUFFER, 0);
                v.clip = {};
                v.heldByPitch = false;
            }
        // A 0 marks a clip that could not be read: there is no buffer to delete, but the entry
        // goes all the same.
        if (it->second)
            alDeleteBuffers(1, &it->second);
        it = buffers_.erase(it);
    }
    alGetError();
}

// Gives 0 for a source without a voice. The name still belongs to voices_, so the caller must not
// delete it.
unsigned OpenAlOutput::sourceOf(const AudioSource& source) const {
    auto it = voices_.find(source.objectId());
    return it == voices_.end() ? 0u : it->second.source;
}

} // namespace aula
