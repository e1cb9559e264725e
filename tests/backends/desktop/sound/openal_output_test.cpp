// Sound through OpenAL Soft on its null output: pitch, mute and loop set on the real source and
// read back from it, pauses for pitches at or below 0, clip changes, buffers of unloaded clips,
// OGG Vorbis clips, the device opened at the first sound, and an app with no OpenAL device at all.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/sound/openal_output.h"
#include "platform/scene/scene.h"
#include "platform/services/audio.h"

#include <AL/al.h>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A sine tone of `seconds` as 16-bit WAV (or in another libsndfile format).
void writeTone(const std::filesystem::path& file, double seconds, int channels,
               int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    // The folder is made first because libsndfile creates the file but not the directories above
    // it.
    std::filesystem::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = format;
    // For writing, libsndfile takes the rate, channels and format from `info`, so they are set
    // before this call. A failed ASSERT below returns from this helper only, and the calling test
    // goes on.
    SNDFILE* out = sf_open(file.string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    // Two seconds at 22050 Hz make 44100 frames, which is 44100 samples in mono and 88200 in
    // stereo.
    const auto frames = static_cast<sf_count_t>(seconds * info.samplerate);
    std::vector<short> samples(static_cast<std::size_t>(frames * channels));
    // Samples are interleaved, frame by frame, with the same value in each channel. A step of 0.1
    // radians a frame is a tone of about 351 Hz, and the peak of 8000 stays well inside a short.
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(i * channels + c)] =
                static_cast<short>(8000.0 * std::sin(static_cast<double>(i) * 0.1));
    // The count here is in frames, not samples: giving samples.size() for a stereo tone would read
    // past the end of the vector.
    sf_writef_short(out, samples.data(), frames);
    // Closing completes the file's header and data, so it has to come before anything loads the
    // tone.
    sf_close(out);
}

// The 0 it starts from is none of OpenAL's source states, so a query that fails, as for source 0,
// cannot pass for a real one.
ALint state(unsigned source) {
    ALint s = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &s);
    return s;
}

// Pitch, gain and offset are never negative in OpenAL, so a result of -1 means the query wrote
// nothing.
float sourcef(unsigned source, ALenum what) {
    ALfloat v = -1.0f;
    alGetSourcef(source, what, &v);
    return v;
}

// Starts at -1 to keep a failed query apart from AL_FALSE and from buffer 0, which is OpenAL's
// answer for a source with no buffer.
ALint sourcei(unsigned source, ALenum what) {
    ALint v = -1;
    alGetSourcei(source, what, &v);
    return v;
}

// The rate, channels and size of the buffer a source plays.
struct BufferFacts {
    ALint rate = 0, channels = 0, bytes = 0;
};
// Goes from the source to its attached buffer and asks that buffer, so the facts are what OpenAL
// holds and not what the clip claims. Queries that fail leave their fact at 0.
BufferFacts bufferOf(unsigned source) {
    const auto buffer = static_cast<ALuint>(sourcei(source, AL_BUFFER));
    BufferFacts facts;
    alGetBufferi(buffer, AL_FREQUENCY, &facts.rate);
    alGetBufferi(buffer, AL_CHANNELS, &facts.channels);
    alGetBufferi(buffer, AL_SIZE, &facts.bytes);
    return facts;
}

// Prepares a scene with one AudioSource and an empty scene to leave it for. Nothing runs until a
// test calls begin(), so a test can still replace a scene or choose options before that.
class OpenAlOutputTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // One tone is mono and the other stereo, so a channel count is enough to tell which clip a
        // buffer came from.
        writeTone(assets_.root() / "audio/tono.wav", 2.0, 1);
        writeTone(assets_.root() / "audio/otro.wav", 2.0, 2);
        assets_.build({"Sonido", "Silencio"});
        assets_.write("scenes/Sonido.json", R"({"objects": [
            {"id": "f", "name": "Fuente", "components": [{"type": "AudioSource", "fields": {"clip": "audio/tono.wav"}}]}]})");
        assets_.write("scenes/Silencio.json", R"({"objects": []})");
    }
    // Starts the host, opens the scene and runs one frame before looking up the component. The
    // scene owns what source_ points to: after another scene is opened or the host is reset, the
    // pointer is stale until begin() is called again.
    void begin(DesktopOptions options = {}) {
        start(options);
        open("Sonido");
        frame();
        source_ = engine().activeScene().find("Fuente")->getComponent<AudioSource>();
    }
    OpenAlOutput& output() { return *host_->sound(); }
    // Asked anew at each use because the answer changes: it is 0 until a play gives the component
    // an OpenAL source.
    unsigned al() { return output().sourceOf(*source_); }

    AudioSource* source_ = nullptr;
};

TEST_F(OpenAlOutputTest, PitchMuteAndLoopAreSetOnTheRealSource) {
    begin();
    EXPECT_EQ(al(), 0u) << "no OpenAL source before the first play";
    source_->play();
    ASSERT_TRUE(output().open()) << "OpenAL's null output";
    ASSERT_NE(al(), 0u);
    EXPECT_EQ(state(al()), AL_PLAYING);
    EXPECT_FLOAT_EQ(sourcef(al(), AL_PITCH), 1.0f);
    EXPECT_FLOAT_EQ(sourcef(al(), AL_GAIN), 1.0f);
    EXPECT_EQ(sourcei(al(), AL_LOOPING), AL_FALSE);

    // The steps run in order on one source, so a row lists the whole state expected after it and
    // the rows before it, not just what its own action changed.
    struct Step {
        const char* what;
        std::function<void(AudioSource&)> act;
        float pitch, gain;
        ALint looping, state;
    };
    // OpenAL's pitch must be above 0, so pitches of 0 and -1 pause the source and leave AL_PITCH
    // at the last positive value. That is why those two rows still expect 1.5, until 0.5 replaces
    // it and resumes play.
    const Step steps[] = {
        {"pitch 1.5", [](AudioSource& s) { s.setPitch(1.5f); }, 1.5f, 1.0f, AL_FALSE, AL_PLAYING},
        {"muted", [](AudioSource& s) { s.setMute(true); }, 1.5f, 0.0f, AL_FALSE, AL_PLAYING},
        {"looping", [](AudioSource& s) { s.setLoop(true); }, 1.5f, 0.0f, AL_TRUE, AL_PLAYING},
        {"unmuted", [](AudioSource& s) { s.setMute(false); }, 1.5f, 1.0f, AL_TRUE, AL_PLAYING},
        {"pitch 0: paused where it is", [](AudioSource& s) { s.setPitch(0.0f); }, 1.5f, 1.0f,
         AL_TRUE, AL_PAUSED},
        {"pitch -1: still paused", [](AudioSource& s) { s.setPitch(-1.0f); }, 1.5f, 1.0f, AL_TRUE,
         AL_PAUSED},
        {"pitch 0.5: playing again", [](AudioSource& s) { s.setPitch(0.5f); }, 0.5f, 1.0f, AL_TRUE,
         AL_PLAYING},
        {"no loop", [](AudioSource& s) { s.setLoop(false); }, 0.5f, 1.0f, AL_FALSE, AL_PLAYING},
        {"stopped", [](AudioSource& s) { s.stop(); }, 0.5f, 1.0f, AL_FALSE, AL_STOPPED},
        {"pitch 2 while stopped: stays stopped", [](AudioSource& s) { s.setPitch(2.0f); }, 2.0f,
         1.0f, AL_FALSE, AL_STOPPED},
        {"played again", [](AudioSource& s) { s.play(); }, 2.0f, 1.0f, AL_FALSE, AL_PLAYING},
    };
    for (const Step& s : steps) {
        s.act(*source_);
        EXPECT_FLOAT_EQ(sourcef(al(), AL_PITCH), s.pitch) << s.what;
        EXPECT_FLOAT_EQ(sourcef(al(), AL_GAIN), s.gain) << s.what;
        EXPECT_EQ(sourcei(al(), AL_LOOPING), s.looping) << s.what;
        EXPECT_EQ(state(al()), s.state) << s.what;
    }
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(lines("log error").empty()) << lines("log error").front();
}

TEST_F(OpenAlOutputTest, APlayAtPitchZeroStartsPausedAtTheBeginning) {
    begin();
    source_->setPitch(0.0f);
    source_->play();
    EXPECT_EQ(state(al()), AL_PAUSED);
    EXPECT_FLOAT_EQ(sourcef(al(), AL_SEC_OFFSET), 0.0f);
    // Raising the pitch is enough to start the sound; no second play() is made.
    source_->setPitch(1.0f);
    EXPECT_EQ(state(al()), AL_PLAYING);
}

TEST_F(OpenAlOutputTest, ANewClipDetachesTheOldSoundAndTheNextPlayUsesTheNewOne) {
    begin();
    source_->play();
    const ALint first = sourcei(al(), AL_BUFFER);
    EXPECT_NE(first, 0);
    Result<AudioClip*> other = engine().assets().load<AudioClip>("audio/otro.wav");
    ASSERT_TRUE(other.ok()) << other.message();
    source_->setClip(other.value());
    EXPECT_EQ(state(al()), AL_STOPPED);
    EXPECT_EQ(sourcei(al(), AL_BUFFER), 0);
    source_->play();
    const ALint second = sourcei(al(), AL_BUFFER);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(state(al()), AL_PLAYING);
    ALint channels = 0;
    alGetBufferi(static_cast<ALuint>(second), AL_CHANNELS, &channels);
    EXPECT_EQ(channels, 2) << "the stereo clip keeps its two channels";
    // The first clip is still loaded, so its buffer stays counted although no source plays it now.
    EXPECT_EQ(output().bufferCount(), 2u);
}

TEST_F(OpenAlOutputTest, SourcesAndBuffersGoWithTheirSceneAndClips) {
    begin();
    source_->play();
    // The name is kept in a local because the component dies with its scene, after which al()
    // would follow a dangling pointer.
    const unsigned source = al();
    EXPECT_EQ(output().bufferCount(), 1u);
    open("Silencio");
    frame();
    EXPECT_EQ(alIsSource(source), AL_FALSE) << "the source went with its component";
    EXPECT_EQ(output().bufferCount(), 0u) << "the clip was unloaded with the scene";
}

TEST_F(OpenAlOutputTest, AnOggVorbisClipPlaysAsAWaveClipDoes) {
    writeTone(assets_.root() / "audio/tono.ogg", 1.0, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    // Replaces the scene written by SetUp, which works only because begin() has not opened it yet.
    assets_.write("scenes/Sonido.json", R"({"objects": [
        {"id": "f", "name": "Fuente", "components": [{"type": "AudioSource", "fields": {"clip": "audio/tono.ogg"}}]}]})");
    begin();
    source_->play();
    ASSERT_NE(al(), 0u) << "the clip was read";
    EXPECT_EQ(state(al()), AL_PLAYING);
    const BufferFacts buffer = bufferOf(al());
    EXPECT_EQ(buffer.rate, 22050);
    EXPECT_EQ(buffer.channels, 2);
    EXPECT_EQ(buffer.bytes, 22050 * 2 * 2) << "one second of 16-bit stereo";
    EXPECT_THAT(lines("log error"), ::testing::IsEmpty());
}

TEST_F(OpenAlOutputTest, AClipWhoseSamplesCannotBeReadIsOneErrorLineAndSilence) {
    begin();
    // Removed only after the scene has loaded, so the clip exists and the play is what meets the
    // missing file. The second play must not add another error line.
    std::filesystem::remove(assets_.root() / "audio/tono.wav");
    source_->play();
    source_->play();
    EXPECT_THAT(lines("log error"),
                ElementsAre(HasSubstr("OpenAlOutput.play: \"Fuente\": audio/tono.wav: cannot read "
                                      "the samples")));
    EXPECT_EQ(al(), 0u);
}

// A clip the loader decoded hands its samples to the output at its first play, which then reads
// no file: it plays even with its file gone, from exactly those samples, and holds them no more.
TEST_F(OpenAlOutputTest, AClipTheLoaderDecodedPlaysFromItsSamplesAndReadsNoFile) {
    begin();
    AudioClip* clip = source_->clip();
    ASSERT_NE(clip, nullptr);
    // Three channels, of which the output keeps the first two.
    clip->channels = 3;
    clip->sampleRate = 8000;
    clip->frames = 400;
    // 400 frames of 3 channels. The third channel holds 30000 throughout and the other two hold
    // their own index, at most 1198, so the values run 0, 1, 30000, 3, 4, 30000.
    std::vector<std::int16_t> samples(1200);
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<std::int16_t>(n % 3 == 2 ? 30000 : n);
    clip->setSamples(samples);
    std::filesystem::remove(assets_.root() / "audio/tono.wav");
    source_->play();
    ASSERT_NE(al(), 0u);
    EXPECT_EQ(state(al()), AL_PLAYING);
    EXPECT_FALSE(clip->hasSamples());
    const BufferFacts buffer = bufferOf(al());
    EXPECT_EQ(buffer.rate, 8000);
    EXPECT_EQ(buffer.channels, 2);
    // That is 1600 bytes; with the third channel kept it would be 2400.
    EXPECT_EQ(buffer.bytes, 400 * 2 * 2) << "400 frames of 16-bit stereo";
    EXPECT_THAT(lines("log error"), ::testing::IsEmpty());
}

// The device waits for the first sound: a host that starts and loads a scene holds none, and the
// first audible play or unmuting opens it in that same call, so the sound is not a frame late.
TEST_F(OpenAlOutputTest, TheDeviceOpensAtTheFirstSoundAndItPlaysAtOnce) {
    begin();
    frame();
    EXPECT_FALSE(output().open()) << "no sound yet, so no device";
    source_->play();
    EXPECT_TRUE(output().open());
    EXPECT_EQ(state(al()), AL_PLAYING) << "playing in the call that opened the device";
    EXPECT_FALSE(output().deviceName().empty());
    EXPECT_THAT(lines("log error"), ::testing::IsEmpty());
}

// A source played muted before any sound is only its clock; unmuted, it sounds where that clock
// is, paused when its pitch holds it, and a clip that has ended by then does not start again.
TEST_F(OpenAlOutputTest, ASourcePlayedMutedBeforeTheFirstSoundStartsWhereItIsWhenUnmuted) {
    // The expected offset is the clock's position in the clip: 30 frames are 0.5 s, and 150 frames
    // are 2.5 s, which wraps past the 2 s clip to 0.5 s. At pitch 0 the clock stands still.
    struct Case {
        const char* what;
        bool loop;
        float pitch;
        int frames; // 1/60 s each before the unmuting; the clip is 2 s long
        ALint state;
        float offset; // the OpenAL source's position in seconds
    };
    const Case cases[] = {
        {"half a second in", false, 1.0f, 30, AL_PLAYING, 0.5f},
        {"looped past its end", true, 1.0f, 150, AL_PLAYING, 0.5f},
        {"held by a pitch of 0", false, 0.0f, 30, AL_PAUSED, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begin();
        source_->setMute(true);
        source_->setLoop(c.loop);
        source_->setPitch(c.pitch);
        source_->play();
        for (int i = 0; i < c.frames; ++i)
            frame();
        EXPECT_FALSE(output().open()) << "a muted source is no sound";
        EXPECT_EQ(al(), 0u);
        source_->setMute(false);
        ASSERT_TRUE(output().open());
        ASSERT_NE(al(), 0u);
        EXPECT_EQ(state(al()), c.state);
        // The tolerance is slightly more than one frame of 1/60 s, since the source may already be
        // moving when it is read.
        EXPECT_NEAR(sourcef(al(), AL_SEC_OFFSET), c.offset, 0.02f);
        EXPECT_FLOAT_EQ(sourcef(al(), AL_GAIN), 1.0f);
        EXPECT_EQ(sourcei(al(), AL_LOOPING), c.loop ? AL_TRUE : AL_FALSE);
        // The next case needs an output whose device is still closed, so the host and runtime are
        // dropped here and begin() builds new ones.
        host_.reset();
        runtime_.reset();
    }
    begin();
    source_->setMute(true);
    source_->play();
    // 2.5 s of frames outlast the 2 s clip, and without a loop nothing is left to sound when the
    // mute is lifted.
    for (int i = 0; i < 150; ++i)
        frame();
    source_->setMute(false);
    EXPECT_FALSE(output().open()) << "a clip that ended while muted is no sound either";
    EXPECT_EQ(al(), 0u);
}

TEST_F(OpenAlOutputTest, WithoutAnOpenAlDeviceTheAppRunsSilentAfterOneErrorLine) {
    DesktopOptions options;
    options.soundDevice = "no such device";
    begin(options);
    EXPECT_THAT(lines("log error"), ::testing::IsEmpty()) << "nothing is opened before a sound";
    source_->play();
    EXPECT_FALSE(output().open());
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error OpenAlOutput: no OpenAL device named \"no such device\" can "
                            "be opened; the app goes on without sound"));
    // These calls include two more chances to open the device, a second play and an unmuting.
    // Neither may add to the single error line counted below.
    source_->play();
    source_->setPitch(2.0f);
    source_->setMute(true);
    source_->setMute(false);
    source_->stop();
    frame();
    EXPECT_EQ(al(), 0u);
    EXPECT_EQ(lines("log error").size(), 1u);
    // Both plays are logged, though neither had a device to sound on.
    EXPECT_THAT(lines("audio play"), ElementsAre(HasSubstr("audio play Fuente audio/tono.wav"),
                                                 HasSubstr("audio play Fuente audio/tono.wav")))
        << "the engine's side goes on as ever";
}

} // namespace
} // namespace aula::test
