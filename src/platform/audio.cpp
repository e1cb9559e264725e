/*
 * Tracks audio playback by arithmetic on the engine's real clock and builds clips from sound file
 * headers. A source stores its position at one moment, position_ at settledAt_, and works out the
 * current one when asked. Changes to pitch or looping therefore settle the stored pair first, then
 * write the new value, record it in the transcript and notify the audio service. Scene checks and
 * clip loading read files through the same header function.
 */
#include "platform/audio.h"

#include "platform/engine.h"
#include "platform/failure.h"
#include "platform/format.h"

#include <cmath>
#include <mutex>
#include <sndfile.h>

namespace aula {
namespace {

// A playback position this close to the clip's end counts as the end, as timers do: lengths are
// 32-bit floats (0.1f is a little over 0.1), and a scenario that advances exactly a clip's length
// must find it over.
constexpr double kEndTolerance = 1e-6;

struct SoundHeader {
    std::int64_t frames = 0;
    int sampleRate = 0;
    int channels = 0;
};

// Reads the header of a sound file; on failure returns the reason. libsndfile keeps the reason of a
// failed open in one process-wide variable, so opens are serialised: a scene check on the loading
// thread must not read the main thread's reason.
std::optional<std::string> readHeader(const std::filesystem::path& file, SoundHeader& out) {
    static std::mutex openLock;
    const std::lock_guard<std::mutex> hold(openLock);
    // libsndfile expects the format field to be zero when it opens a file for reading, which the
    // empty braces ensure.
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.string().c_str(), SFM_READ, &info);
    if (!sound)
        return "not a sound file libsndfile can read (" + std::string(sf_strerror(nullptr)) + ")";
    // info is a plain copy of the header, so the file can be closed before the checks and no
    // return below leaks it.
    sf_close(sound);
    if (info.samplerate <= 0 || info.channels <= 0)
        return "the sound file has " + std::to_string(info.samplerate) + " samples a second and " +
               std::to_string(info.channels) + " channels; both must be at least 1";
    if (info.frames < 0)
        return "the sound file does not say how long it is";
    // The result is written only after the checks pass, so a failed read leaves the caller's
    // header untouched.
    out.frames = info.frames;
    out.sampleRate = info.samplerate;
    out.channels = info.channels;
    return std::nullopt;
}

} // namespace

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip_)
        .field("playOnAwake", &AudioSource::playOnAwake_)
        .field("loop", &AudioSource::loop_)
        .field("mute", &AudioSource::mute_)
        .field("pitch", &AudioSource::pitch_)
        .field("volume", &AudioSource::volume_)
        .operation("Play", &AudioSource::play)
        .operation("Stop", &AudioSource::stop)
        .operation("SetPitch", &AudioSource::setPitch)
        .operation("SetMute", &AudioSource::setMute)
        .operation("SetLoop", &AudioSource::setLoop);
}

AudioSource::~AudioSource() {
    // A sample made by the registry (for --describe-types) was never on an object.
    if (attached())
        engine().audio().released(*this);
}

void AudioSource::awake() {
    if (playOnAwake_)
        play();
}

void AudioSource::play() {
    // A refused play returns before touching any state, so an earlier position and playing flag
    // stay as they were.
    if (!gameObject().activeInHierarchy()) {
        engine().log().error("AudioSource.play: \"" + gameObject().name() +
                             "\" is inactive, so its audio source cannot play");
        return;
    }
    AudioClip* c = clip_.get();
    // Playing without a clip still resets the position and is recorded as "none", but the source
    // does not count as playing.
    playing_ = c != nullptr;
    position_ = 0.0;
    // Set together with the zero position; with an older moment here, played() would add time from
    // before this call.
    settledAt_ = engine().time().realTime;
    record("play", (c ? c->path() : std::string("none")) + " pitch=" + formatFloat(pitch_) +
                       " mute=" + (mute_ ? "true" : "false") +
                       " loop=" + (loop_ ? "true" : "false"));
    engine().audio().play(*this);
}

void AudioSource::stop() {
    playing_ = false;
    position_ = 0.0;
    record("stop", "");
    engine().audio().stop(*this);
}

// Unbounded position in seconds of clip. With position_ 1.0 settled at real time 10 and pitch 2,
// real time 13 gives 1 + 3 * 2 = 7. The real clock ignores the time scale, so playback goes on
// while the game clock stands still.
double AudioSource::played() const {
    if (!playing_)
        return position_;
    // A zero or negative pitch holds the position still; it does not run backwards.
    const double rate = pitch_ > 0.0f ? pitch_ : 0.0;
    return position_ + (engine().time().realTime - settledAt_) * rate;
}

double AudioSource::position() const {
    const AudioClip* c = clip_.get();
    // This also keeps a zero length out of fmod, which would return NaN.
    if (!c || c->length() <= 0.0f)
        return 0.0;
    const double at = played();
    const double length = c->length();
    // For a 3 s clip with 7 s played, a looping source is at 1 and any other is held at 3.
    if (loop_)
        return std::fmod(at, length);
    return at < length ? at : length;
}

// Nothing clears playing_ at the moment a clip runs out, so the end is found here by comparing the
// played time with the length.
bool AudioSource::isPlaying() const {
    const AudioClip* c = clip_.get();
    if (!playing_ || !c)
        return false;
    if (loop_)
        return c->length() > 0.0f;
    return played() < c->length() - kEndTolerance;
}

void AudioSource::settle() {
    // Must come before position_ is overwritten, as it reads the old pair. With 2 s elapsed since
    // settledAt_, asking afterwards would count them twice, and a 3 s clip would seem over at 4.
    const bool still = isPlaying();
    position_ = position();
    playing_ = still;
    settledAt_ = engine().time().realTime;
}

float AudioSource::time() const {
    return static_cast<float>(position());
}

// Setting the same clip again leaves playback alone; a different one stops it at position 0 until
// play() is called.
void AudioSource::setClip(AudioClip* clip) {
    if (clip_.get() == clip)
        return;
    clip_ = Ref<AudioClip>(clip);
    playing_ = false;
    position_ = 0.0;
    record("clip", clip ? clip->path() : std::string("none"));
    engine().audio().changed(*this);
}

void AudioSource::setPitch(float pitch) {
    if (!std::isfinite(pitch))
        throw ServiceFailure("an audio source's pitch must be a finite number, not " +
                             formatFloat(pitch));
    if (pitch == pitch_)
        return;
    // Time up to now is banked at the old pitch. Without this, 2 s played at pitch 1 would turn
    // into 4 once the pitch became 2.
    settle();
    pitch_ = pitch;
    record("pitch", formatFloat(pitch));
    engine().audio().changed(*this);
}

void AudioSource::setMute(bool mute) {
    if (mute == mute_)
        return;
    // No settle here, because muting does not enter the position: a muted source keeps advancing.
    mute_ = mute;
    record("mute", mute ? "true" : "false");
    engine().audio().changed(*this);
}

void AudioSource::setLoop(bool loop) {
    if (loop == loop_)
        return;
    // Settled under the old flag, so a clip that has already ended does not restart when looping
    // is turned on. A loop turned off after 7 s of a 3 s clip plays on from 1 and does not count
    // as over.
    settle();
    loop_ = loop;
    record("loop", loop ? "true" : "false");
    engine().audio().changed(*this);
}

void AudioSource::record(std::string_view what, const std::string& details) {
    std::string kind = "audio ";
    kind += what;
    engine().transcript().record(kind, details.empty() ? gameObject().name()
                                                       : gameObject().name() + " " + details);
}

void addAudioAssetKind(AssetKinds& kinds) {
    AssetKind clip;
    clip.name = "AudioClip";
    clip.type = typeid(AudioClip);
    // Opening reads the header only, so checking a scene's clips stays cheap.
    clip.check = [](const std::filesystem::path& file) -> std::optional<std::string> {
        SoundHeader header;
        return readHeader(file, header);
    };
    clip.load = [](const std::filesystem::path& file) -> Result<std::unique_ptr<Asset>> {
        SoundHeader header;
        if (auto why = readHeader(file, header))
            return Result<std::unique_ptr<Asset>>::failure(file.string(), *why);
        auto sound = std::make_unique<AudioClip>();
        sound->frames = header.frames;
        sound->sampleRate = header.sampleRate;
        sound->channels = header.channels;
        return std::unique_ptr<Asset>(std::move(sound));
    };
    kinds.add(std::move(clip));
}

} // namespace aula
