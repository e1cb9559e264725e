#include "platform/services/audio.h"

#include "platform/core/engine.h"
#include "platform/core/failure.h"
#include "platform/core/format.h"

#include <cmath>
#include <mutex>
#include <sndfile.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AULA_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef AULA_HAS_ADDRESS_SANITIZER
#define AULA_HAS_ADDRESS_SANITIZER 0
#endif
#if defined(__SANITIZE_ADDRESS__) || AULA_HAS_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace aula {
namespace {

// A playback position this close to the clip's end counts as the end, as timers do: lengths are
// 32-bit floats (0.1f is a little over 0.1), and a scenario that advances exactly a clip's length
// must find it over.
constexpr double kEndTolerance = 1e-6;

// The largest clip a background load decodes ahead, in bytes of 16-bit samples: about 24 s of
// stereo at 44.1 kHz.
constexpr std::int64_t kMostPreparedBytes = 4 << 20;

struct SoundHeader {
    std::int64_t frames = 0;
    int sampleRate = 0;
    int channels = 0;
};

// A failure of reading a sound file, with the reason.
Result<void> soundFault(std::string why) {
    return Result<void>::failure("", std::move(why));
}

// Opens a sound file for reading; on failure says why. libsndfile keeps the reason of a failed
// open in one process-wide variable, so opens are serialised: a scene check on the loading thread
// must not read the main thread's reason.
Result<SNDFILE*> openSound(const std::filesystem::path& file, SF_INFO& info) {
    static std::mutex openLock;
    const std::lock_guard<std::mutex> hold(openLock);
#if defined(__SANITIZE_ADDRESS__) || AULA_HAS_ADDRESS_SANITIZER
    // libsndfile's Ogg Vorbis open calls vorbis_info_init on its own private state and, when the
    // file is cut short before the codec headers end, fails without vorbis_info_clear. sf_open
    // then returns null, so nothing of ours holds the allocation and it is not ours to free; the
    // leak checker of sanitizer builds is told to look away from this one call only.
    const __lsan::ScopedDisabler libraryLeaksOnAFailedOpen;
#endif
    SNDFILE* sound = sf_open(file.string().c_str(), SFM_READ, &info);
    if (!sound)
        return Result<SNDFILE*>::failure("", "not a sound file libsndfile can read (" +
                                                 std::string(sf_strerror(nullptr)) + ")");
    return sound;
}

// Whether the header's numbers make a playable sound. An Ogg stream cut short before its end
// has no known length, which libsndfile gives as the largest count.
Result<void> checkHeader(const SF_INFO& info) {
    if (info.samplerate <= 0 || info.channels <= 0)
        return soundFault("the sound file has " + std::to_string(info.samplerate) +
                          " samples a second and " + std::to_string(info.channels) +
                          " channels; both must be at least 1");
    if (info.frames < 0 || info.frames == SF_COUNT_MAX)
        return soundFault("the sound file does not say how long it is");
    return {};
}

// Reads the header of a sound file; on failure says why.
Result<SoundHeader> readHeader(const std::filesystem::path& file) {
    SF_INFO info{};
    Result<SNDFILE*> sound = openSound(file, info);
    if (!sound)
        return sound.problems();
    sf_close(sound.value());
    if (Result<void> header = checkHeader(info); !header)
        return header.problems();
    return SoundHeader{info.frames, info.samplerate, info.channels};
}

// The line of libsndfile's open log where it shortened a sound data chunk that claims more bytes
// than the file holds ("data : 44100 (should be 19956)"), or nothing. libsndfile plays such a
// file without complaint, only shorter: the log is the one place that says it was cut short.
std::optional<std::string> shortenedDataChunk(SNDFILE* sound) {
    std::string log(16384, '\0');
    sf_command(sound, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(log.find('\0'));
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        start = end + 1;
        line.erase(0, line.find_first_not_of(" \t"));
        const bool dataChunk = line.rfind("data", 0) == 0 || line.rfind("SSND", 0) == 0;
        if (dataChunk && line.find("(should be") != std::string::npos)
            return line;
    }
    return std::nullopt;
}

// Reads every frame of a sound file, as the output does when it plays it, into `samples` when it
// is given (16-bit, interleaved); on failure says why.
Result<void> decodeSound(const std::filesystem::path& file, SoundHeader* header = nullptr,
                         std::vector<std::int16_t>* samples = nullptr) {
    SF_INFO info{};
    Result<SNDFILE*> opened = openSound(file, info);
    if (!opened)
        return opened.problems();
    SNDFILE* sound = opened.value();
    Result<void> outcome = checkHeader(info);
    if (outcome) {
        if (auto line = shortenedDataChunk(sound))
            outcome = soundFault("the sound file is shorter than its header says (libsndfile: \"" +
                                 *line + "\")");
    }
    if (outcome) {
        constexpr sf_count_t kChunk = 4096;
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunk * info.channels));
        if (samples)
            samples->reserve(static_cast<std::size_t>(info.frames * info.channels));
        sf_count_t read = 0;
        sf_count_t got = 0;
        while ((got = sf_readf_short(sound, chunk.data(), kChunk)) > 0) {
            read += got;
            if (samples)
                samples->insert(samples->end(), chunk.begin(),
                                chunk.begin() + static_cast<std::ptrdiff_t>(got * info.channels));
        }
        if (sf_error(sound) != SF_ERR_NO_ERROR)
            outcome = soundFault("the sound file cannot be decoded after frame " +
                                 std::to_string(read) + " (" + sf_strerror(sound) + ")");
        else if (read != info.frames)
            outcome = soundFault("the sound file says it has " + std::to_string(info.frames) +
                                 " frames, but " + std::to_string(read) + " could be decoded");
    }
    if (header)
        *header = {info.frames, info.samplerate, info.channels};
    sf_close(sound);
    return outcome;
}

// A clip decoded on a loader's thread, made into its asset on the main thread.
class PreparedClip : public PreparedAsset {
public:
    std::unique_ptr<Asset> make() override {
        auto clip = std::make_unique<AudioClip>();
        clip->frames = header.frames;
        clip->sampleRate = header.sampleRate;
        clip->channels = header.channels;
        clip->setSamples(std::move(samples));
        return clip;
    }
    SoundHeader header;
    std::vector<std::int16_t> samples;
};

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
        engine().service<AudioOutput>().released(*this);
}

void AudioSource::awake() {
    if (playOnAwake_)
        play();
}

void AudioSource::play() {
    if (!sceneObject().activeInHierarchy()) {
        logError("play",
                 "\"" + sceneObject().name() + "\" is inactive, so its audio source cannot play");
        return;
    }
    AudioClip* c = clip_.get();
    playing_ = c != nullptr;
    position_ = 0.0;
    settledAt_ = engine().time().realTime;
    record("play", (c ? c->path() : std::string("none")) + " pitch=" + formatFloat(pitch_) +
                       " mute=" + (mute_ ? "true" : "false") +
                       " loop=" + (loop_ ? "true" : "false"));
    engine().service<AudioOutput>().play(*this);
}

void AudioSource::stop() {
    playing_ = false;
    position_ = 0.0;
    record("stop", "");
    engine().service<AudioOutput>().stop(*this);
}

double AudioSource::played() const {
    if (!playing_)
        return position_;
    const double rate = pitch_ > 0.0f ? pitch_ : 0.0;
    return position_ + (engine().time().realTime - settledAt_) * rate;
}

double AudioSource::position() const {
    const AudioClip* c = clip_.get();
    if (!c || c->length() <= 0.0f)
        return 0.0;
    const double at = played();
    const double length = c->length();
    if (loop_)
        return std::fmod(at, length);
    return at < length ? at : length;
}

bool AudioSource::isPlaying() const {
    const AudioClip* c = clip_.get();
    if (!playing_ || !c)
        return false;
    if (loop_)
        return c->length() > 0.0f;
    return played() < c->length() - kEndTolerance;
}

void AudioSource::settle() {
    const bool still = isPlaying();
    position_ = position();
    playing_ = still;
    settledAt_ = engine().time().realTime;
}

float AudioSource::time() const {
    return static_cast<float>(position());
}

void AudioSource::setClip(AudioClip* clip) {
    if (clip_.get() == clip)
        return;
    clip_ = Ref<AudioClip>(clip);
    playing_ = false;
    position_ = 0.0;
    record("clip", clip ? clip->path() : std::string("none"));
    engine().service<AudioOutput>().changed(*this);
}

void AudioSource::setPitch(float pitch) {
    if (!std::isfinite(pitch))
        throw ServiceFailure("an audio source's pitch must be a finite number, not " +
                             formatFloat(pitch));
    if (pitch == pitch_)
        return;
    settle();
    pitch_ = pitch;
    record("pitch", formatFloat(pitch));
    engine().service<AudioOutput>().changed(*this);
}

void AudioSource::setMute(bool mute) {
    if (mute == mute_)
        return;
    mute_ = mute;
    record("mute", mute ? "true" : "false");
    engine().service<AudioOutput>().changed(*this);
}

void AudioSource::setLoop(bool loop) {
    if (loop == loop_)
        return;
    settle();
    loop_ = loop;
    record("loop", loop ? "true" : "false");
    engine().service<AudioOutput>().changed(*this);
}

void AudioSource::record(std::string_view what, const std::string& details) {
    std::string kind = "audio ";
    kind += what;
    engine().transcript().record(kind, details.empty() ? sceneObject().name()
                                                       : sceneObject().name() + " " + details);
}

void addAudioAssetKind(AssetKinds& kinds) {
    AssetKind clip;
    clip.name = "AudioClip";
    clip.type = typeid(AudioClip);
    // Opening reads the header only, so checking a scene's clips stays cheap.
    clip.check = [](const std::filesystem::path& file) { return outcomeOf(readHeader(file)); };
    clip.decode = [](const std::filesystem::path& file) { return outcomeOf(decodeSound(file)); };
    // A clip that cannot be decoded is left to the main thread's load, which reads its header, and
    // to its first play, which says what is wrong with it. So is a long one (music), whose samples
    // would be held from the load to a play that may never come.
    clip.prepare = [](const std::filesystem::path& file) -> std::unique_ptr<PreparedAsset> {
        const Result<SoundHeader> header = readHeader(file);
        if (!header || header.value().frames * header.value().channels * 2 > kMostPreparedBytes)
            return nullptr;
        auto prepared = std::make_unique<PreparedClip>();
        if (!decodeSound(file, &prepared->header, &prepared->samples) || prepared->samples.empty())
            return nullptr;
        return prepared;
    };
    clip.load = [](const std::filesystem::path& file) -> Result<std::unique_ptr<Asset>> {
        const Result<SoundHeader> header = readHeader(file);
        if (!header)
            return Result<std::unique_ptr<Asset>>::failure(file.string(), header.message());
        auto sound = std::make_unique<AudioClip>();
        sound->frames = header.value().frames;
        sound->sampleRate = header.value().sampleRate;
        sound->channels = header.value().channels;
        return std::unique_ptr<Asset>(std::move(sound));
    };
    kinds.add(std::move(clip));
}

} // namespace aula
