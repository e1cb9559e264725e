// Audio clips read through libsndfile, and the audio source: its transcript lines, what it tells
// the backend's output, and its playback clock.
#include "platform/core/format.h"
#include "platform/scene/scene.h"
#include "platform/services/audio.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <sndfile.h>
#include <sstream>
#include <stdexcept>

namespace aula::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Writes a silent 16-bit WAV of `frames` frames.
void writeWav(const std::filesystem::path& file, sf_count_t frames, int rate, int channels) {
    // The folder is made first because sf_open creates the file but not the directories above it.
    std::filesystem::create_directories(file.parent_path());
    SF_INFO info{};
    // For writing, libsndfile takes the rate, the channels and the format from this struct, so all
    // three are set before the open.
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open(file.string().c_str(), SFM_WRITE, &info);
    // An ASSERT returns from this helper only. The test is marked as failed, but its caller runs
    // on.
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    // A frame holds one sample for each channel, so 22050 stereo frames need 44100 values. With 0
    // frames the buffer is empty and the write below returns 0, which still matches.
    std::vector<short> silence(static_cast<std::size_t>(frames * channels), 0);
    ASSERT_EQ(sf_writef_short(sound, silence.data(), frames), frames);
    // Closing completes the file, so it has to come before anything loads the clip.
    sf_close(sound);
}

// Writes what the engine asks of the audio output into the journal.
class JournalOutput : public AudioOutput {
public:
    // Each call becomes one journal entry naming the source's object, so the order of calls across
    // several sources can be checked in a single list.
    void play(AudioSource& s) override { journal().push_back("output play " + name(s)); }
    void stop(AudioSource& s) override { journal().push_back("output stop " + name(s)); }
    void changed(AudioSource& s) override { journal().push_back("output changed " + name(s)); }
    void released(AudioSource& s) override { journal().push_back("output released " + name(s)); }

private:
    // The name is read from the scene object at the time of the call, also for a release, so the
    // object must still exist when the output is told that its source goes.
    static std::string name(AudioSource& s) { return s.sceneObject().name(); }
};

class AudioClipTest : public EngineTest {};

// What the file is written with, and the length that must come out of it, compared for exact
// equality.
struct ClipCase {
    sf_count_t frames;
    int rate;
    int channels;
    float length;
};

// The length is frames over rate in single precision, which is what a click-sound delay waits.
TEST_F(AudioClipTest, AClipKnowsItsFramesRateChannelsAndLength) {
    // Besides ordinary clips these cover the second channel, which must not double the length
    // (22050 stereo frames at 44100 are 0.5 s), a single frame, and an empty clip, which loads
    // with length 0 and is no error.
    const ClipCase cases[] = {
        {4410, 44100, 1, 0.1f}, {22050, 44100, 2, 0.5f},     {1, 8000, 1, 1.0f / 8000.0f},
        {0, 22050, 1, 0.0f},    {48000 * 3, 48000, 2, 3.0f},
    };
    assets_.build({"Vacia"});
    assets_.write("scenes/Vacia.json", R"({"objects": []})");
    for (std::size_t i = 0; i < std::size(cases); ++i)
        writeWav(assets_.root() / ("sonidos/c" + std::to_string(i) + ".wav"), cases[i].frames,
                 cases[i].rate, cases[i].channels);
    start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        Result<AudioClip*> clip =
            engine().assets().load<AudioClip>("sonidos/c" + std::to_string(i) + ".wav");
        // The checks below take the value out of the result, so a failed load has to end the test
        // here, with its message.
        ASSERT_TRUE(clip.ok()) << clip.message();
        EXPECT_EQ(clip.value()->frames, cases[i].frames);
        EXPECT_EQ(clip.value()->sampleRate, cases[i].rate);
        EXPECT_EQ(clip.value()->channels, cases[i].channels);
        EXPECT_EQ(clip.value()->length(), cases[i].length) << "exact, not nearly";
    }
}

TEST_F(AudioClipTest, AFileLibsndfileCannotReadIsAnErrorNamingThePathAndTheReason) {
    assets_.build({"Sala"});
    // The extension says WAV but the content is plain text, so the refusal comes from reading the
    // file and not from its name.
    assets_.write("sonidos/ruido.wav", "esto no es un sonido");
    assets_.write("scenes/Sala.json", R"({"objects": [
        {"id": "altavoz", "components": [{"type": "AudioSource",
                                          "fields": {"clip": "sonidos/ruido.wav"}}]}]})");
    start();

    Result<AudioClip*> direct = engine().assets().load<AudioClip>("sonidos/ruido.wav");
    ASSERT_FALSE(direct.ok());
    // A direct load reports the full path of the file. The scene's error line further down quotes
    // the asset's name as the scene gives it.
    EXPECT_EQ(direct.problems().at(0).where, (assets_.root() / "sonidos/ruido.wav").string());
    EXPECT_THAT(direct.problems().at(0).what, HasSubstr("not a sound file libsndfile can read ("));
    // The stem alone is matched, so the check holds for "recognised" and "recognized" alike.
    EXPECT_THAT(direct.message(), HasSubstr("recogni")) << "libsndfile's own reason is kept";

    // A scene naming the file opens without it: one error line, and the source has no clip, so
    // a play is silence.
    engine().scenes().loadScene("Sala");
    // Carries out the pending switch at once, without running a frame.
    ASSERT_TRUE(engine().switchSceneNow());
    EXPECT_THAT(lines("log error"),
                ElementsAre(AllOf(HasSubstr("SceneManager.load: \"Sala\": "),
                                  HasSubstr("(object \"altavoz\", component AudioSource, field "
                                            "clip): asset \"sonidos/ruido.wav\" is not a usable "
                                            "AudioClip: not a sound file libsndfile can read ("),
                                  HasSubstr("; the scene goes on without it"))));
    SceneObject* speaker = engine().activeScene().find("altavoz");
    ASSERT_NE(speaker, nullptr);
    AudioSource* source = speaker->getComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->clip(), nullptr);
    // Playing without a clip is allowed: it does nothing audible and leaves the source not
    // playing.
    source->play();
    EXPECT_FALSE(source->isPlaying());
}

// An Ogg Vorbis clip cut short is refused whether the cut leaves libsndfile unable to open it or
// leaves a stream with no known end. Under the sanitizers the first also shows that a failed open
// leaves nothing allocated that is ours to free (what libsndfile itself keeps on a failed open is
// the library's: see openSound in platform/services/audio.cpp).
TEST_F(AudioClipTest, AnOggClipCutShortIsAnErrorNamingTheReason) {
    // Nothing else has made this folder yet, and libsndfile would not create it.
    std::filesystem::create_directories(assets_.root() / "sonidos");
    const std::filesystem::path whole = assets_.root() / "sonidos/voz.ogg";
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* sound = sf_open(whole.string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    // One second of sound at 22050 samples a second.
    std::vector<short> samples(22050);
    // The scrambled part is at most 7999 and the ramp, repeating every 50 samples, at most 49 *
    // 300 = 14700. Their sum of 22699 stays within a short's 32767, so the cast loses nothing.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>((i * 2654435761u) % 8000 + (i % 50) * 300);
    ASSERT_EQ(sf_writef_short(sound, samples.data(), 22050), 22050);
    // The file must be closed, and so complete, before it is copied: its size is what the cuts are
    // measured by.
    sf_close(sound);
    // The fraction kept is of the file's bytes, not of its playing time.
    struct Cut {
        const char* name;
        double kept;
        const char* expected;
    };
    // With a twentieth left, libsndfile cannot open the file. With seven tenths left it opens, but
    // the end of the stream is missing and the length with it, so the loader has to refuse it by a
    // check of its own.
    const Cut cuts[] = {
        {"sonidos/cabecera.ogg", 0.05, "not a sound file libsndfile can read ("},
        {"sonidos/sin_final.ogg", 0.7, "the sound file does not say how long it is"},
    };
    for (const Cut& cut : cuts) {
        const std::filesystem::path file = assets_.root() / cut.name;
        std::filesystem::copy_file(whole, file);
        // The copy is shortened from its end, so the start of the stream stays intact and the
        // uncut file remains for the comparison below.
        std::filesystem::resize_file(
            file, static_cast<std::uintmax_t>(
                      static_cast<double>(std::filesystem::file_size(whole)) * cut.kept));
    }
    assets_.build({"Vacia"});
    assets_.write("scenes/Vacia.json", R"({"objects": []})");
    start();

    // The whole file must load, or the refusals below could come from the encoding and not from
    // the cuts.
    ASSERT_TRUE(engine().assets().load<AudioClip>("sonidos/voz.ogg").ok());
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        Result<AudioClip*> clip = engine().assets().load<AudioClip>(cut.name);
        ASSERT_FALSE(clip.ok());
        EXPECT_EQ(clip.problems().at(0).where, (assets_.root() / cut.name).string());
        EXPECT_THAT(clip.problems().at(0).what, HasSubstr(cut.expected));
    }
}

// Two sources on one scene: a short click on "boton", a looping heartbeat on "corazon" that plays
// on awake, and a source on an inactive object that is set to play on awake.
class AudioSourceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The click lasts 4410 / 44100 = 0.1 s and the heartbeat 44100 / 44100 = 1 s; the clock
        // tests count in these lengths.
        writeWav(assets_.root() / "sonidos/click.wav", 4410, 44100, 1);
        writeWav(assets_.root() / "sonidos/latido.wav", 44100, 44100, 2);
        assets_.build({"Sala", "Otra"});
        assets_.write("scenes/Sala.json", R"({"objects": [
            {"id": "boton", "components": [{"type": "AudioSource",
                                            "fields": {"clip": "sonidos/click.wav"}}]},
            {"id": "corazon", "components": [{"type": "AudioSource",
                "fields": {"clip": "sonidos/latido.wav", "playOnAwake": true, "loop": true,
                           "pitch": 1.5, "mute": true, "volume": 0.5}}]},
            {"id": "dormido", "active": false, "components": [{"type": "AudioSource",
                "fields": {"playOnAwake": true}}]}]})");
        assets_.write("scenes/Otra.json", R"({"objects": []})");
        start();
        // The output is added after the engine starts but before the scene opens, because the
        // heartbeat plays during the opening and its "output play" would otherwise not reach the
        // journal.
        engine().addService<AudioOutput>(std::make_unique<JournalOutput>());
        open("Sala");
        tick();
    }

    // Returns a reference, so there is nothing to give back for an unknown name and it throws. It
    // expects the object to have an AudioSource, whose pointer it dereferences.
    AudioSource& source(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return *o->getComponent<AudioSource>();
        ADD_FAILURE() << "no object " << name;
        throw std::logic_error("no object " + name);
    }
    // Makes a new host at each call. The time that has passed is kept by the engine, so
    // host().seconds(0.05) twice in a row adds up to 0.1 s.
    HeadlessHost host() { return HeadlessHost(engine()); }
    // The audio lines about one object.
    std::vector<std::string> audioOf(const std::string& object) {
        // Compares the object's name as a whole word, the third in the line after "audio" and the
        // kind, so text elsewhere in the line cannot match by accident.
        std::vector<std::string> out;
        for (const std::string& l : lines("audio ")) {
            std::istringstream words(l);
            std::string audio, kind, name;
            words >> audio >> kind >> name;
            if (audio == "audio" && name == object)
                out.push_back(l);
        }
        return out;
    }
};

TEST_F(AudioSourceTest, FieldsComeFromTheSceneFileAndPlayOnAwakePlaysAtTheLoad) {
    AudioSource& heart = source("corazon");
    EXPECT_TRUE(heart.loop());
    EXPECT_TRUE(heart.mute());
    EXPECT_EQ(heart.pitch(), 1.5f);
    EXPECT_EQ(heart.volume(), 0.5f);
    EXPECT_EQ(heart.clip()->path(), "sonidos/latido.wav");
    EXPECT_THAT(lines("audio "),
                ElementsAre("audio play corazon sonidos/latido.wav pitch=1.5 mute=true loop=true"))
        << "the inactive source waits, the click does not play on awake";
    // One entry only: the output hears nothing of the inactive source, nor of the click, which has
    // playOnAwake off.
    EXPECT_THAT(journal(), ElementsAre("output play corazon"));

    journal().clear();
    // Waking is put off until the object is activated, and then runs inside this call: the play
    // line is there without a tick.
    source("dormido").sceneObject().setActive(true);
    EXPECT_THAT(lines("audio play dormido"),
                ElementsAre("audio play dormido none pitch=1 mute=false loop=false"))
        << "it wakes, and plays, when its object becomes active";
    EXPECT_FALSE(source("dormido").isPlaying()) << "no clip, nothing sounds";
}

TEST_F(AudioSourceTest, ChangesAreWrittenAndPassedOnOnlyWhenTheValueChanges) {
    AudioSource& click = source("boton");
    journal().clear();
    // The transcript already holds the heartbeat's play line, so the check is that its size stays
    // the same and not that it is empty.
    const std::size_t before = engine().transcript().lines().size();
    click.setPitch(1.0f);
    click.setMute(false);
    click.setLoop(false);
    // Setting the clip it already has counts as no change either, so it does not go through the
    // stop that a new clip causes.
    click.setClip(click.clip());
    EXPECT_EQ(engine().transcript().lines().size(), before) << "nothing changed";
    EXPECT_THAT(journal(), IsEmpty());

    // Nine calls follow, of which three repeat the value just set. The other six give six
    // transcript lines and six notices to the output.
    click.setPitch(1.1f);
    click.setPitch(1.1f);
    click.setMute(true);
    click.setMute(true);
    click.setLoop(true);
    click.setClip(source("corazon").clip());
    click.setClip(nullptr);
    click.setClip(nullptr);
    click.setMute(false);
    EXPECT_THAT(lines("audio "),
                ElementsAre("audio play corazon sonidos/latido.wav pitch=1.5 mute=true loop=true",
                            "audio pitch boton 1.1", "audio mute boton true",
                            "audio loop boton true", "audio clip boton sonidos/latido.wav",
                            "audio clip boton none", "audio mute boton false"));
    // A notice names the source but not the property, so an output has to read the new state from
    // the source itself.
    EXPECT_THAT(journal(), ElementsAre("output changed boton", "output changed boton",
                                       "output changed boton", "output changed boton",
                                       "output changed boton", "output changed boton"));
}

// Play is written every time, even when the source plays already, because each press of a button
// restarts the click; stop too.
TEST_F(AudioSourceTest, PlayRestartsAndIsWrittenEveryTimeWithTheStateItPlaysWith) {
    AudioSource& click = source("boton");
    journal().clear();
    click.play();
    // Half of the 0.1 s click, so the source is still in the middle of its clip when it is played
    // again.
    host().seconds(0.05);
    EXPECT_FLOAT_EQ(click.time(), 0.05f);
    // The pitch changes during playback without restarting it. The second play line then shows
    // 0.9, the state at the time of that play.
    click.setPitch(0.9f);
    click.play();
    EXPECT_EQ(click.time(), 0.0f) << "from the start again";
    click.stop();
    // The source is already stopped, yet the second stop is written and passed on as well, unlike
    // a setter given the value it has.
    click.stop();
    EXPECT_THAT(audioOf("boton"), ElementsAre("audio play boton sonidos/click.wav pitch=1 "
                                              "mute=false loop=false",
                                              "audio pitch boton 0.9",
                                              "audio play boton sonidos/click.wav pitch=0.9 "
                                              "mute=false loop=false",
                                              "audio stop boton", "audio stop boton"));
    EXPECT_THAT(journal(),
                ElementsAre("output play boton", "output changed boton", "output play boton",
                            "output stop boton", "output stop boton"));
}

TEST_F(AudioSourceTest, TheSourcesOfOneSceneAreIndependent) {
    AudioSource& click = source("boton");
    AudioSource& heart = source("corazon");
    // Each source is changed in a different property, then the other's copy of it is read, so
    // state shared between them would show.
    click.setPitch(2.0f);
    heart.setMute(false);
    click.play();
    EXPECT_EQ(heart.pitch(), 1.5f);
    EXPECT_FALSE(click.mute());
    EXPECT_THAT(lines("audio "),
                ElementsAre("audio play corazon sonidos/latido.wav pitch=1.5 mute=true loop=true",
                            "audio pitch boton 2", "audio mute corazon false",
                            "audio play boton sonidos/click.wav pitch=2 mute=false loop=false"));
}

// A pitch at or below 0 is kept and written as set, and pauses the clip; a pitch that is no number
// is refused through the operation's error line.
TEST_F(AudioSourceTest, APitchAtOrBelowZeroIsKeptAndHoldsThePlayback) {
    AudioSource& click = source("boton");
    click.play();
    host().seconds(0.02);
    // Subtracts in single precision one step at a time, because the rounding error that builds up
    // is the point: computing 1 - 10 * 0.1 in one go need not give the same value.
    const float tenDown = [] {
        float p = 1.0f;
        for (int i = 0; i < 10; ++i)
            p -= 0.1f;
        return p;
    }();
    click.setPitch(tenDown);
    EXPECT_EQ(click.pitch(), tenDown);
    EXPECT_LT(tenDown, 0.0f) << "ten steps of 0.1 from 1 end just below zero";
    // A full second is ten times the clip's length, so a clock that still ran would have ended the
    // clip.
    host().seconds(1.0);
    EXPECT_FLOAT_EQ(click.time(), 0.02f) << "held";
    EXPECT_TRUE(click.isPlaying()) << "paused, not over";
    click.setPitch(-1.0f);
    click.setPitch(0.0f);
    EXPECT_EQ(click.pitch(), 0.0f);
    // The first value is formatted by the engine's own formatter, since its digits come from
    // rounding; the other two are written out.
    EXPECT_THAT(lines("audio pitch boton"),
                ElementsAre("audio pitch boton " + formatFloat(tenDown), "audio pitch boton -1",
                            "audio pitch boton 0"));

    const OperationInfo* setPitch = engine().types().of<AudioSource>().findOperation("SetPitch");
    ASSERT_NE(setPitch, nullptr);
    // Goes through the operation, as a call by name does, so the refusal arrives as an error line
    // and the pitch keeps its last value of 0.
    engine().call(click, *setPitch, Value(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(click.pitch(), 0.0f);
    EXPECT_THAT(lines("log error"),
                ElementsAre(HasSubstr("AudioSource.SetPitch: an audio source's pitch must be a "
                                      "finite number")));
}

// The playback clock runs in real time times the pitch; a clip without loop is over after its
// length (exactly: 0.1 s of frames for a clip of 0.1f), a looping one goes round.
TEST_F(AudioSourceTest, AClipEndsAfterItsLengthAtItsPitchUnlessItLoops) {
    AudioSource& click = source("boton");
    AudioSource& heart = source("corazon");
    click.play();
    host().seconds(0.05);
    EXPECT_TRUE(click.isPlaying());
    // The two halves add up to the length, and reaching the end counts as over. The time then
    // stays at the end and does not fall back to 0.
    host().seconds(0.05);
    EXPECT_FALSE(click.isPlaying()) << "over after exactly its length";
    EXPECT_FLOAT_EQ(click.time(), 0.1f);

    click.setPitch(2.0f);
    click.play();
    // 0.025 s at pitch 2 moves the clip 0.05 s on.
    host().seconds(0.025);
    EXPECT_FLOAT_EQ(click.time(), 0.05f);
    // A new pitch applies from here on and does not rescale what has been played: 0.05 + 0.025 =
    // 0.075 s, and the next 0.025 s reaches the end at 0.1.
    click.setPitch(1.0f); // the rest of the clip at pitch 1
    host().seconds(0.025);
    EXPECT_FLOAT_EQ(click.time(), 0.075f);
    EXPECT_TRUE(click.isPlaying());
    host().seconds(0.025);
    EXPECT_FALSE(click.isPlaying());

    // The heartbeat (1 s) loops at pitch 1.5 from its load on: 2.1 s of real time are 3.15 s of
    // clip, three times round and 0.15 s into the fourth.
    engine().setTimeScale(0.0f);
    // Real time has already advanced in the steps above, so only the remainder up to 2.1 s is run.
    host().seconds(2.1 - engine().time().realTime);
    EXPECT_TRUE(heart.isPlaying());
    EXPECT_NEAR(heart.time(), 0.15f, 1e-4f) << "the time scale does not slow sound";
    // Turning the loop off keeps the place in the current round: 0.15 + 0.5 * 1.5 = 0.9 s, still
    // inside the 1 s clip. Another 0.75 s would make 1.65, so it ends.
    heart.setLoop(false);
    host().seconds(0.5);
    EXPECT_NEAR(heart.time(), 0.9f, 1e-4f);
    EXPECT_TRUE(heart.isPlaying());
    host().seconds(0.5);
    EXPECT_FALSE(heart.isPlaying()) << "no longer looping, it ends with the clip";
}

TEST_F(AudioSourceTest, ChangingTheClipStopsTheSource) {
    AudioSource& click = source("boton");
    click.play();
    // The source is playing when the clip is replaced; it stops and goes back to 0 instead of
    // carrying its place over to the new clip.
    click.setClip(source("corazon").clip());
    EXPECT_FALSE(click.isPlaying());
    EXPECT_EQ(click.time(), 0.0f);
}

TEST_F(AudioSourceTest, ASourceOnAnInactiveObjectDoesNotPlay) {
    AudioSource& click = source("boton");
    // Deactivated before the journal is cleared, so what is checked below comes from the play
    // alone.
    click.sceneObject().setActive(false);
    journal().clear();
    click.play();
    EXPECT_FALSE(click.isPlaying());
    EXPECT_THAT(lines("audio play boton"), IsEmpty());
    // The refusal is an error line and not a play line, so the transcript never claims a sound
    // that was not started, and the output is not called.
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error AudioSource.play: \"boton\" is inactive, so its audio "
                            "source cannot play"));
    EXPECT_THAT(journal(), IsEmpty());
}

TEST_F(AudioSourceTest, TheOutputIsToldWhenASourceGoes) {
    journal().clear();
    // Opening another scene destroys the sources of the old one. The output hears of all three, in
    // the reverse of the file's order, including the one that was inactive and never played.
    open("Otra");
    EXPECT_THAT(journal(), ElementsAre("output released dormido", "output released corazon",
                                       "output released boton"));
}

TEST_F(AudioSourceTest, AnUnloadedClipReadsAsNone) {
    AudioSource& click = source("boton");
    // With nothing to keep, the clips are unloaded while the sources that name them live on.
    engine().assets().unloadExcept({});
    // The source gives null and not a pointer to the destroyed clip, so a later play is silent and
    // is written with "none", as for a source that never had one.
    EXPECT_EQ(click.clip(), nullptr);
    click.play();
    EXPECT_FALSE(click.isPlaying());
    EXPECT_THAT(lines("audio play boton"),
                ElementsAre("audio play boton none pitch=1 mute=false loop=false"));
}

} // namespace
} // namespace aula::test
