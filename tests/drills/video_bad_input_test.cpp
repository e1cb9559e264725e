// Drill: the files a full-screen video may turn out to be. A file cut short inside its header,
// files that are no video at all (a text, a picture, a sound), and a video whose sound track
// cannot be decoded: each is one error
// line naming the file and what the decoder said, and the app goes on (the first two play for no
// time; the third plays its pictures, silent, for its length). The cuts inside the pictures are
// the drill in video_drill_test.cpp.
#include "platform/services/video.h"
#include "support/model_assets.h"
#include "support/probe.h"
#include "video/test_video.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace aula::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

class VideoBadInputDrill : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tools::TestVideo clip;
        clip.frames = 10; // 1 s
        clip.sound = tools::TestSound{};
        clip.sound->clicksAt = {0.5};
        writeVideoFile("video/bueno.mp4", clip);
        clip.sound->broken = true;
        writeVideoFile("video/sonido_roto.mp4", clip);

        // The good file cut inside its header; a picture and a text under a video's name.
        const std::string good = read(assets_.root() / "video/bueno.mp4");
        assets_.write("video/cortado.mp4", good.substr(0, 200));
        assets_.write("video/foto.mp4",
                      std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
        assets_.write("video/texto.mp4", "Esto no es un video.\n");
        assets_.write("video/sonido.mp4", silentWave(4000)); // half a second

        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json", R"({"objects": [
          {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p", "logFrames": true}}]}
        ]})");
        start();
        open("Sala");
        engine().tick(0.1);
        journal().clear();
    }
    void writeVideoFile(const std::string& relative, const tools::TestVideo& clip) {
        std::filesystem::create_directories((assets_.root() / relative).parent_path());
        const auto problem = tools::writeTestVideo(assets_.root() / relative, clip);
        ASSERT_FALSE(problem) << *problem;
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(VideoBadInputDrill, EachIsOneErrorLineNamingTheFileAndTheDecodersWordsAndTheAppGoesOn) {
    struct Case {
        const char* name;
        const char* error;   // what the line says of the file
        const char* decoder; // the decoder's own words, in brackets
        double plays;        // seconds the app is held
    };
    const Case cases[] = {
        {"cortado.mp4", "cannot play \"", "cannot open it as a video (", 0.0},
        {"foto.mp4", "cannot play \"", "it does not say how long it plays", 0.0},
        {"sonido.mp4", "cannot play \"", "it has no video stream", 0.0},
        {"texto.mp4", "cannot play \"", "cannot open it as a video (", 0.0},
        {"sonido_roto.mp4", "cannot play the sound of \"", "decoder", 1.0},
    };
    for (const Case& c : cases) {
        engine().transcript().clear();
        journal().clear();
        Probe* p = probe("p");
        p->startRoutine(p->waitEndOfFrame());
        const std::string file = (assets_.root() / "video" / c.name).string();
        engine().service<VideoPlayer>().playFullScreen(
            c.name, Color{0, 0, 0, 1}, VideoControls::Full, VideoScaling::AspectFill);
        EXPECT_THAT(lines("log error"),
                    ElementsAre(AllOf(HasSubstr("VideoPlayer.playFullScreen: " +
                                                std::string(c.error) + file + "\": "),
                                      HasSubstr(c.decoder))))
            << c.name;
        for (int i = 0; i < 12; ++i)
            engine().tick(0.1);
        EXPECT_FALSE(engine().service<VideoPlayer>().playing()) << c.name;
        EXPECT_THAT(lines("video end"), SizeIs(1)) << c.name;
        EXPECT_EQ(journalCount("routine after end of frame"), 1)
            << c.name << ": the routine went on";
        // Held for the file's length at most: the frames after it ran.
        EXPECT_GE(journalCount("update"), c.plays > 0.0 ? 1 : 11) << c.name;
        EXPECT_THAT(lines("log error"), SizeIs(1)) << c.name << ": one line, not one a frame";
    }
}

} // namespace
} // namespace aula::test
