// `aula --check-scenes` decodes every asset a scene names, so a picture, clip or mesh cut short is
// a problem there and not a failure when a learner meets it.
#include "app/check_scenes.h"
#include "app/runtime.h"
#include "support/model_assets.h"
#include "support/probe.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sstream>
#include <vector>

namespace aula::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// One second of a tone with some noise in it, so that a compressed file is not nearly empty.
void writeSound(const fs::path& file, int format) {
    fs::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format;
    SNDFILE* sound = sf_open(file.string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    std::vector<short> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>((i * 2654435761u) % 8000 + (i % 50) * 300);
    ASSERT_EQ(sf_writef_short(sound, samples.data(), 22050), 22050);
    sf_close(sound);
}

// Keeps the first `fraction` of the file's bytes.
void cutShort(const fs::path& file, double fraction) {
    const auto size = fs::file_size(file);
    fs::resize_file(file, static_cast<std::uintmax_t>(static_cast<double>(size) * fraction));
}

class CheckScenesTest : public ::testing::Test {
protected:
    // A scene naming a picture, a WAV clip, an Ogg clip, a mesh and a material with a picture of
    // its own, every file whole.
    void SetUp() override {
        assets_.build({"Sala"});
        assets_.png("pictures/foto.png", 64, 48);
        assets_.png("pictures/piel.png", 32, 32);
        writeSound(assets_.root() / "audio/latido.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        writeSound(assets_.root() / "audio/voz.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        writeBoxModel(assets_, "models/caja.gltf", {0, 0, 0}, {1, 1, 1});
        assets_.write("materials/piel.json",
                      R"({"shader": "Standard", "textures": {"_MainTex": "pictures/piel.png"}})");
        assets_.write("scenes/Sala.json", R"({"objects": [
            {"id": "foto", "components": [{"type": "Image",
                                            "fields": {"texture": "pictures/foto.png"}}]},
            {"id": "latido", "components": [{"type": "AudioSource",
                                              "fields": {"clip": "audio/latido.wav"}}]},
            {"id": "voz", "components": [{"type": "AudioSource",
                                           "fields": {"clip": "audio/voz.ogg"}}]},
            {"id": "caja", "components": [
                {"type": "MeshFilter", "fields": {"mesh": "models/caja.gltf"}},
                {"type": "MeshRenderer", "fields": {"materials": ["materials/piel.json"]}}]}]})");
    }

    int check(std::string& out) {
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        Runtime runtime(o);
        std::ostringstream text;
        const int problems = checkScenes(runtime, text);
        out = text.str();
        return problems;
    }

    TempAssets assets_;
};

TEST_F(CheckScenesTest, WholeFilesPass) {
    std::string out;
    EXPECT_EQ(check(out), 0) << out;
    EXPECT_EQ(out, "1 scenes and 0 templates checked: no problems\n");
}

// Each file cut short, whose header still reads well, is one problem naming the scene, the field
// and what is wrong with the file.
TEST_F(CheckScenesTest, AFileCutShortIsAProblemThoughItsHeaderReads) {
    struct Case {
        const char* file;
        double kept;
        const char* expected;
    };
    const Case cases[] = {
        {"pictures/foto.png", 0.6,
         "asset \"pictures/foto.png\" is not a usable Texture2D: not a picture stb_image can "
         "decode ("},
        {"audio/latido.wav", 0.5,
         "asset \"audio/latido.wav\" is not a usable AudioClip: the sound file is shorter than its "
         "header says (libsndfile: \"data : 44100 (should be "},
        {"audio/voz.ogg", 0.7,
         "asset \"audio/voz.ogg\" is not a usable AudioClip: the sound file does not say how long "
         "it is"},
        {"models/caja.bin", 0.5, "asset \"models/caja.gltf\" is not a usable Mesh: "},
        {"pictures/piel.png", 0.6,
         "asset \"materials/piel.json\" is not a usable Material: /textures/_MainTex: "
         "\"pictures/piel.png\": not a picture stb_image can decode ("},
    };
    const fs::path scratch = assets_.root() / "entero";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = assets_.root() / c.file;
        fs::copy_file(file, scratch, fs::copy_options::overwrite_existing);
        cutShort(file, c.kept);
        std::string out;
        EXPECT_EQ(check(out), 1) << out;
        EXPECT_THAT(out, HasSubstr("Sala.json")) << out;
        EXPECT_THAT(out, HasSubstr(c.expected)) << out;
        fs::copy_file(scratch, file, fs::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace aula::test
