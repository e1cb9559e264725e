// A scene loaded in the background arrives with its assets prepared by the loader: pictures
// decoded to RGBA, meshes read, clips decoded to samples, so that neither the switch, nor the
// first draw, nor the first play reads a file. A
// picture that cannot be decoded still costs only itself, and the switch can be held back until
// whoever draws has taken the pixels.
#include "platform/scene/scene.h"
#include "platform/services/audio.h"
#include "platform/services/render.h"
#include "support/model_assets.h"
#include "support/probe.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace aula::test {
namespace {

using ::testing::HasSubstr;

// Each test writes small assets and scene files, opens a scene directly and then lets another
// arrive through a background load, driven by ticks. What the loader prepared is read from the
// components of the new scene, or from the asset store when no component holds it. Preparing is
// switched on or off after start() and before the load, because it decides what that load does.
// The store keeps assets across a switch if the new scene needs them, so the scene a test opens
// first decides what is already loaded.
class AssetPreparationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Uno", "Dos", "Vacia"});
        // The two pictures differ in both width and height, so a mix-up between them shows in the
        // sizes.
        assets_.png("pics/a.png", 4, 2);
        assets_.png("pics/b.png", 3, 5);
        // Each axis has its own extent, so swapped axes would show in the bounds.
        writeBoxModel(assets_, "models/caja.gltf", {-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f});
        assets_.write("scenes/Uno.json", scene("pics/a.png"));
        assets_.write("scenes/Dos.json", R"({"objects": [
            {"id": "p", "components": [{"type": "Probe", "fields": {"picture": "pics/a.png"}}]},
            {"id": "q", "components": [{"type": "Probe", "fields": {"picture": "pics/b.png"}}]},
            {"id": "m", "components": [{"type": "MeshFilter", "fields": {"mesh": "models/caja.gltf"}}]}
        ]})");
        // This Probe names no picture, so a test that opens Vacia first knows that pictures found
        // later came with the background load.
        assets_.write("scenes/Vacia.json",
                      R"({"objects": [{"id": "p", "components": [{"type": "Probe"}]}]})");
    }
    // The path is pasted into the JSON as it is, so it must not contain quotes or backslashes.
    static std::string scene(const std::string& picture) {
        return R"({"objects": [{"id": "p", "components": [{"type": "Probe", "fields": {"picture": ")" +
               picture + R"("}}]}]})";
    }
    // Starts a background load and ticks until it has replaced the scene.
    void arrive(const std::string& name) {
        auto request = engine().scenes().loadSceneAsync(name);
        // The load needs ticks to finish. The limit of 100 turns a load that never finishes into a
        // failure instead of a test that hangs.
        for (int i = 0; i < 100 && !request->isDone(); ++i)
            tick();
        // A failed ASSERT leaves this helper but not the test that called it, which carries on
        // with whatever scene is active.
        ASSERT_TRUE(request->isDone());
        ASSERT_EQ(engine().scenes().activeSceneName(), name);
    }
    // Gives null when the Probe's picture field is not set, so callers check before using it.
    Texture2D* picture(const std::string& object) { return probe(object)->picture.get(); }
};

TEST_F(AssetPreparationTest, ABackgroundLoadDecodesPicturesOnlyWhenAsked) {
    struct Case {
        const char* what;
        bool prepare;
        bool pixels;
    };
    for (const Case& c : {Case{"preparing", true, true}, Case{"not preparing", false, false}}) {
        SCOPED_TRACE(c.what);
        // The engine is started again for each case, so the second one does not find the pictures
        // the first one decoded.
        start();
        engine().scenes().setPrepareAssets(c.prepare);
        open("Vacia");
        arrive("Dos");
        for (const char* object : {"p", "q"}) {
            Texture2D* t = picture(object);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->hasPixels(), c.pixels);
            // RGBA takes four bytes a pixel: 4 * 2 * 4 = 32 for a.png and 3 * 5 * 4 = 60 for
            // b.png. Without preparation there are none, though the size of the picture is known
            // either way.
            EXPECT_EQ(t->pixelBytes(), c.pixels ? std::size_t(t->width * t->height * 4) : 0u);
        }
        EXPECT_EQ(picture("q")->width, 3);
        EXPECT_EQ(picture("q")->height, 5);
        // The message is built only when the check fails, so the [0] is never reached while the
        // list is empty.
        EXPECT_TRUE(lines("log error").empty()) << lines("log error")[0];
    }
}

TEST_F(AssetPreparationTest, ThePixelsAreThePicturesAndAreTakenOnce) {
    start();
    engine().scenes().setPrepareAssets(true);
    open("Vacia");
    arrive("Dos");
    const Texture2D& t = *picture("p");
    // takePixels works through a const reference: handing out the pixels counts as no change to
    // the picture, so whoever draws needs only const access.
    const std::vector<std::uint8_t> rgba = t.takePixels();
    ASSERT_EQ(rgba.size(), 4u * 2u * 4u);
    // TempAssets pictures are every channel 200, alpha included.
    for (std::uint8_t v : rgba)
        ASSERT_EQ(v, 200);
    EXPECT_FALSE(t.hasPixels()) << "taken, the picture holds them no more";
    // A second take is allowed and gives an empty vector.
    EXPECT_TRUE(t.takePixels().empty());
}

TEST_F(AssetPreparationTest, AMeshArrivesReadByTheLoader) {
    start();
    engine().scenes().setPrepareAssets(true);
    open("Vacia");
    arrive("Dos");
    SceneObject* m = engine().activeScene().find("m");
    ASSERT_NE(m, nullptr);
    Mesh* mesh = m->getComponent<MeshFilter>()->mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->path(), "models/caja.gltf");
    EXPECT_FALSE(mesh->positions.empty());
    // Three indices make a triangle, so the count has to divide by three.
    EXPECT_EQ(mesh->indices.size() % 3, 0u);
    // These are the corners given to writeBoxModel in SetUp, one from the minimum and one from the
    // maximum.
    EXPECT_FLOAT_EQ(mesh->bounds.min().y, -2.0f);
    EXPECT_FLOAT_EQ(mesh->bounds.max().z, 3.0f);
}

TEST_F(AssetPreparationTest, APictureTheOldSceneHasIsKeptNotDecodedAgain) {
    start();
    engine().scenes().setPrepareAssets(true);
    // Uno is opened directly, which leaves its picture without pixels even though preparing is on.
    // That makes any pixels on it later the work of the background load.
    open("Uno");
    Texture2D* before = picture("p");
    ASSERT_NE(before, nullptr);
    ASSERT_FALSE(before->hasPixels());
    arrive("Dos");
    // The pointers are compared, not the contents: Dos names the same file and must get the very
    // same object.
    EXPECT_EQ(picture("p"), before) << "the same asset, kept across the switch";
    EXPECT_FALSE(picture("p")->hasPixels());
    // b.png is new to the store, so it is decoded as usual. This shows that preparing was active
    // and that a.png was passed over on purpose.
    EXPECT_TRUE(picture("q")->hasPixels());
}

TEST_F(AssetPreparationTest, APictureCutShortCostsOnlyItself) {
    // A whole PNG cut after its header: the header check passes, decoding fails.
    const std::filesystem::path whole = assets_.png("pics/c.png", 64, 64);
    const auto size = std::filesystem::file_size(whole);
    // Half of the file still holds the complete header, so the size can be read while the pixel
    // data ends too soon.
    std::filesystem::resize_file(whole, size / 2);
    assets_.write("scenes/Dos.json", R"({"objects": [
        {"id": "p", "components": [{"type": "Probe", "fields": {"picture": "pics/c.png"}}]},
        {"id": "q", "components": [{"type": "Probe", "fields": {"picture": "pics/b.png"}}]}
    ]})");
    start();
    engine().scenes().setPrepareAssets(true);
    open("Vacia");
    arrive("Dos");
    Texture2D* broken = picture("p");
    ASSERT_NE(broken, nullptr) << "its header is usable, so the field is set";
    EXPECT_FALSE(broken->hasPixels());
    // The fault stays with the picture and names the file. Nothing is logged during the load, as
    // the last check shows.
    EXPECT_THAT(broken->decodeFault(), HasSubstr("c.png"));
    EXPECT_THAT(broken->decodeFault(), HasSubstr("not a picture stb_image can read"));
    EXPECT_TRUE(picture("q")->hasPixels()) << "the other picture is not affected";
    EXPECT_TRUE(lines("log error").empty()) << "whoever draws it reports it, once";
}

TEST_F(AssetPreparationTest, LeavingTheSceneReleasesItsDecodedPictures) {
    start();
    engine().scenes().setPrepareAssets(true);
    open("Vacia");
    arrive("Dos");
    // A Ref can be asked later whether its asset still exists; a plain pointer would dangle once
    // the scene is left.
    Ref<Texture2D> a = probe("p")->picture;
    ASSERT_TRUE(a.isSet() && a->hasPixels());
    const std::size_t pictures = engine().assets().loadedCount(typeid(Texture2D));
    // The two pictures of Dos. The count is checked before leaving so that the 0 at the end means
    // they were released, not that they were never there.
    EXPECT_EQ(pictures, 2u);
    arrive("Vacia");
    EXPECT_FALSE(a.isSet());
    EXPECT_EQ(engine().assets().loadedCount(typeid(Texture2D)), 0u);
}

TEST_F(AssetPreparationTest, TheSwitchWaitsForItsGateWhileTheOldSceneRuns) {
    start();
    engine().scenes().setPrepareAssets(true);
    int asked = 0;
    bool seenPixelsBeforeSwitch = false;
    // The gate captures the test's locals by reference and is called from inside tick(), so no
    // tick may follow once they are out of scope.
    engine().scenes().setSwitchGate([&] {
        ++asked;
        // The prepared pictures are in the store before the switch, so they can be uploaded
        // while the old scene still shows.
        engine().assets().forEachTexture([&](const Texture2D& t) {
            // Once true it stays true, whichever picture or call it was that showed pixels.
            seenPixelsBeforeSwitch = seenPixelsBeforeSwitch || t.hasPixels();
        });
        // Refuses twice and agrees on the third call. The gate is asked once per tick, so the
        // switch falls in the third tick.
        return asked >= 3;
    });
    open("Vacia");
    auto request = engine().scenes().loadSceneAsync("Dos");
    tick();
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Vacia");
    EXPECT_FALSE(request->isDone());
    // The third tick gets the agreement and switches within the same tick: the new scene is active
    // and the request done right after it.
    tick();
    EXPECT_EQ(engine().scenes().activeSceneName(), "Dos");
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(seenPixelsBeforeSwitch);

    // A refused scene does not wait for the gate: it is reported at once.
    assets_.write("scenes/Uno.json",
                  R"({"objects": [{"id": "p", "components": [{"type": "Nope"}]}]})");
    // Counting starts over, so that the 0 expected below speaks for the refused load alone.
    asked = 0;
    auto refused = engine().scenes().loadSceneAsync("Uno");
    tick();
    // Refused also counts as done, so code waiting on isDone() does not wait forever; refused()
    // tells the two outcomes apart.
    EXPECT_TRUE(refused->isDone());
    EXPECT_TRUE(refused->refused());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(engine().scenes().activeSceneName(), "Dos");
}

TEST_F(AssetPreparationTest, ATemplatesPicturesArriveDecodedAndStayWithItUntilItGoes) {
    assets_.png("pics/nube.png", 6, 4);
    assets_.write("templates/nube.json", R"({"object": {"id": "nube", "components": [
        {"type": "Probe", "fields": {"picture": "pics/nube.png"}}]}})");
    // The scene refers to the template through copyOf and mentions no picture, so the loader has
    // to look inside the template to find one.
    assets_.write("scenes/Dos.json", R"({"objects": [
        {"id": "p", "components": [{"type": "Probe", "fields": {"copyOf": "templates/nube.json"}}]}]})");
    start();
    engine().scenes().setPrepareAssets(true);
    open("Vacia");
    arrive("Dos");
    // The scene names only the template; the picture its copies show came with it, decoded.
    const Texture2D* waiting = nullptr;
    // No object in the scene holds the picture yet, so the store is searched for it by path.
    engine().assets().forEachTexture([&](const Texture2D& t) {
        if (t.path() == "pics/nube.png")
            waiting = &t;
    });
    ASSERT_NE(waiting, nullptr) << "kept through the switch, though the scene does not name it";
    EXPECT_TRUE(waiting->hasPixels());
    ObjectTemplate* nube = probe("p")->copyOf.get();
    ASSERT_NE(nube, nullptr);
    SceneObject* copy = engine().scenes().instantiate(*nube, Vec3(0.0f));
    ASSERT_NE(copy, nullptr);
    // The same pointer means that the copy uses the picture already waiting, with its decoded
    // pixels, and no file is read when the copy is made.
    EXPECT_EQ(copy->getComponent<Probe>()->picture.get(), waiting) << "not loaded again";
    EXPECT_TRUE(lines("log error").empty()) << lines("log error")[0];
    // The copy goes with the scene and the template with its last use, so nothing keeps the
    // picture any longer.
    arrive("Vacia");
    EXPECT_EQ(engine().assets().loadedCount(typeid(Texture2D)), 0u) << "gone with its template";
}

TEST_F(AssetPreparationTest, AMaterialArrivesWithItsPicturesDecodedForTheUploadsAhead) {
    assets_.write("materials/rojo.json", R"({"textures": {"_MainTex": "pics/b.png"}})");
    // Two steps lie between the scene and the picture: the renderer names the material, and the
    // material names b.png. The loader has to follow both.
    assets_.write("scenes/Dos.json", R"({"objects": [
        {"id": "m", "components": [{"type": "MeshFilter", "fields": {"mesh": "models/caja.gltf"}},
            {"type": "MeshRenderer", "fields": {"materials": ["materials/rojo.json"]}}]}]})");
    start();
    engine().scenes().setPrepareAssets(true);
    open("Vacia");
    arrive("Dos");
    Material* rojo = engine().activeScene().find("m")->getComponent<MeshRenderer>()->material();
    ASSERT_NE(rojo, nullptr);
    const Texture2D* picture = rojo->texture("_MainTex");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 5);
    // The store's walk over pictures reaches the material's own, so they go up before the switch.
    std::size_t decoded = 0;
    // Counts visits to this one picture with its pixels present. A result of 1 says that the walk
    // reaches it, and does so exactly once.
    engine().assets().forEachTexture(
        [&](const Texture2D& t) { decoded += &t == picture && t.hasPixels() ? 1 : 0; });
    EXPECT_EQ(decoded, 1u);
    EXPECT_TRUE(lines("log error").empty()) << lines("log error")[0];
}

// 16-bit WAV of `frames` frames of `channels`, sample n of the file holding n * 3 - 900.
void writeRamp(const std::filesystem::path& file, int frames, int channels) {
    std::filesystem::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    // Frames times channels: the samples of a frame lie next to each other, left then right in
    // stereo.
    std::vector<short> samples(static_cast<std::size_t>(frames * channels));
    // The ramp fits in 16 bits up to about n = 11222. The long file goes past that and its values
    // wrap around, which does no harm because its samples are never compared.
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<short>(static_cast<int>(n) * 3 - 900);
    // This call counts frames, not samples, so the channel count must not be multiplied in.
    sf_writef_short(out, samples.data(), frames);
    // Closing completes the file and releases it, which has to happen before a test cuts the file
    // short.
    sf_close(out);
}

TEST_F(AssetPreparationTest, AClipArrivesDecodedOnlyWhenAskedAndABrokenOrLongOneByItsHeader) {
    writeRamp(assets_.root() / "audio/mono.wav", 1000, 1);
    writeRamp(assets_.root() / "audio/estereo.wav", 600, 2);
    // A WAV whose data chunk says more than the file holds: its header reads, its samples do not.
    writeRamp(assets_.root() / "audio/corto.wav", 4000, 1);
    // 44 bytes of header and 2000 bytes of samples. At two bytes each that is 1000 of the 4000
    // samples the header announces.
    std::filesystem::resize_file(assets_.root() / "audio/corto.wav", 44 + 2000);
    // A long one, whose samples would wait in memory for a play that may never come.
    writeRamp(assets_.root() / "audio/largo.wav", 1100000, 2);
    assets_.write("scenes/Dos.json", R"({"objects": [
        {"id": "a", "name": "Mono", "components": [{"type": "AudioSource", "fields": {"clip": "audio/mono.wav"}}]},
        {"id": "b", "name": "Estereo", "components": [{"type": "AudioSource", "fields": {"clip": "audio/estereo.wav"}}]},
        {"id": "c", "name": "Corto", "components": [{"type": "AudioSource", "fields": {"clip": "audio/corto.wav"}}]},
        {"id": "d", "name": "Largo", "components": [{"type": "AudioSource", "fields": {"clip": "audio/largo.wav"}}]}
    ]})");
    // Looks the object up on each call, so it gives the clip of the scene that is active at that
    // moment.
    auto clip = [this](const char* object) {
        return engine().activeScene().find(object)->getComponent<AudioSource>()->clip();
    };
    struct Case {
        const char* what;
        bool prepare;
    };
    for (const Case& c : {Case{"preparing", true}, Case{"not preparing", false}}) {
        SCOPED_TRACE(c.what);
        start();
        engine().scenes().setPrepareAssets(c.prepare);
        open("Vacia");
        arrive("Dos");
        AudioClip* mono = clip("Mono");
        AudioClip* stereo = clip("Estereo");
        AudioClip* cut = clip("Corto");
        ASSERT_TRUE(mono && stereo && cut);
        // The frame count comes from the header, so it is right whether or not the samples were
        // decoded.
        EXPECT_EQ(mono->frames, 1000);
        EXPECT_EQ(stereo->channels, 2);
        EXPECT_EQ(mono->hasSamples(), c.prepare);
        EXPECT_EQ(stereo->hasSamples(), c.prepare);
        // Expected in both cases: a clip that cannot be decoded arrives like one that was never
        // prepared, and the load logs no error for it.
        EXPECT_FALSE(cut->hasSamples()) << "its first play reads it and says what is wrong";
        ASSERT_NE(clip("Largo"), nullptr);
        EXPECT_EQ(clip("Largo")->frames, 1100000);
        EXPECT_FALSE(clip("Largo")->hasSamples()) << "read at its first play, as before";
        if (c.prepare) {
            const std::vector<std::int16_t> samples = stereo->takeSamples();
            // 600 frames of two channels give 1200 samples, running from -900 to 1199 * 3 - 900 =
            // 2697, so the comparison below never meets a wrapped value.
            ASSERT_EQ(samples.size(), 1200u);
            for (std::size_t n = 0; n < samples.size(); ++n)
                ASSERT_EQ(samples[n], static_cast<int>(n) * 3 - 900) << "sample " << n;
            EXPECT_FALSE(stereo->hasSamples()) << "taken, the clip holds them no more";
        }
        EXPECT_TRUE(lines("log error").empty()) << lines("log error")[0];
    }
}

} // namespace
} // namespace aula::test
