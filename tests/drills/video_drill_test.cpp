// Drill: a packaged video is cut short, as an interrupted copy or download leaves it: inside the
// container's header, in the middle of its pictures, or just before its end. The video service
// names the file and the reason it cannot play it, or plays what the file still holds; the app is
// held no longer than the file can say, and the delayed calls and routines waiting for the end
// of playback run once it is over. The decoder, on every cut, shows the pictures the cut left
// (none when it cannot open the file) and then stops with its message.
//
// The generated clip keeps its index (the "moov" box) after the pictures, as FFmpeg's MP4 muxer
// writes it, so any cut loses the index and the file cannot be opened at all. The same clip
// remuxed with the index first (what "fast start" files, made for streaming, look like) opens
// after a cut in its pictures, which is how a partly played video arises.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/gl/video_overlay.h"
#include "backends/desktop/video/video_decoder.h"
#include "platform/scene/scene.h"
#include "platform/services/video.h"
#include "support/probe.h"
#include "video/test_video.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace aula::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// Copies `from` into `to` with the index before the pictures. Returns what went wrong, or
// nothing.
std::optional<std::string> remuxWithIndexFirst(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0)
        return "cannot open " + from.string();
    std::optional<std::string> problem;
    AVFormatContext* out = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    if (avformat_find_stream_info(in, nullptr) < 0 ||
        avformat_alloc_output_context2(&out, nullptr, "mp4", to.c_str()) < 0 || !packet) {
        problem = "cannot set up the copy";
    } else {
        for (unsigned i = 0; i < in->nb_streams && !problem; ++i) {
            AVStream* s = avformat_new_stream(out, nullptr);
            if (!s || avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) < 0)
                problem = "cannot copy stream " + std::to_string(i);
            else
                s->codecpar->codec_tag = 0;
        }
        if (!problem && (avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) < 0 ||
                         avformat_write_header(out, &options) < 0))
            problem = "cannot write the header of " + to.string();
        while (!problem && av_read_frame(in, packet) >= 0) {
            av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                                 out->streams[packet->stream_index]->time_base);
            packet->pos = -1;
            if (av_interleaved_write_frame(out, packet) < 0)
                problem = "cannot write a packet";
            av_packet_unref(packet);
        }
        if (!problem && av_write_trailer(out) < 0)
            problem = "cannot finish " + to.string();
    }
    av_dict_free(&options);
    av_packet_free(&packet);
    if (out) {
        if (out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
    }
    avformat_close_input(&in);
    return problem;
}

void cutTo(const std::filesystem::path& whole, const std::filesystem::path& cut,
           std::uintmax_t bytes) {
    std::filesystem::create_directories(cut.parent_path());
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, bytes);
}

struct Cut {
    const char* name;
    bool indexFirst; // the remuxed clip rather than the one as generated
    double at;       // where the file is cut, as a share of its size
    // What the video service says when it cannot time the file; null when it times it from
    // what is left and holds the app for that long.
    const char* serviceProblem;
    // What the decoder says, at once or once it reaches the cut.
    const char* decoderProblem;
    // Whether the decoder shows any picture before it stops.
    bool pictures;
    friend void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }
};

// Two seconds at 10 frames a second, cut as the case says, at `file`.
void writeCutClip(const TempAssets& assets, const Cut& cut, const std::filesystem::path& file) {
    tools::TestVideo video;
    video.frames = 20;
    const std::filesystem::path whole = assets.root() / "entero.mp4";
    const auto written = tools::writeTestVideo(whole, video);
    ASSERT_FALSE(written) << *written;
    std::filesystem::path source = whole;
    if (cut.indexFirst) {
        source = assets.root() / "indice-primero.mp4";
        const auto remuxed = remuxWithIndexFirst(whole, source);
        ASSERT_FALSE(remuxed) << *remuxed;
    }
    const auto size = static_cast<double>(std::filesystem::file_size(source));
    cutTo(source, file, static_cast<std::uintmax_t>(size * cut.at));
}

const Cut kCuts[] = {
    {"Empty", false, 0.0, "cannot open it as a video", "cannot open it as a video", false},
    {"InsideTheFirstBox", false, 0.005, "cannot open it as a video", "cannot open it as a video",
     false},
    {"InThePictures", false, 0.5, "cannot open it as a video", "cannot open it as a video", false},
    {"InTheIndex", false, 0.97, "cannot open it as a video", "cannot open it as a video", false},
    // The index's header, with the length, is there; the description of the stream is not, so
    // there is nothing to show and nothing to hold the app for.
    {"IndexFirstInTheIndex", true, 0.05, "it has no video stream", "it has no video stream", false},
    // The index names packets past the file's end: the decoder shows what is there, then stops.
    {"IndexFirstInThePictures", true, 0.5, nullptr, "cannot decode a frame (the file is cut short",
     true},
    {"IndexFirstJustShort", true, 0.97, nullptr, "cannot decode a frame (the file is cut short",
     true},
};

std::string caseName(const ::testing::TestParamInfo<Cut>& info) {
    return info.param.name;
}

class VideoCutDrill : public EngineTest, public ::testing::WithParamInterface<Cut> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        writeCutClip(assets_, GetParam(), file());
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json", R"({"objects": [
          {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p", "logFrames": true}}]}
        ]})");
        start();
        open("Sala");
        tick(0.1);
        journal().clear();
    }
    std::filesystem::path file() const { return assets_.root() / "video/cortado.mp4"; }
};

TEST_P(VideoCutDrill, TheServiceNamesTheFileOrHoldsOnlyForWhatItCanTimeAndTheAppGoesOn) {
    Probe* p = probe("p");
    p->delay = 0.05f;
    p->pingLater();
    p->startRoutine(p->waitEndOfFrame());
    engine().service<VideoPlayer>().playFullScreen("cortado.mp4", kBlack, VideoControls::Full,
                                                   VideoScaling::AspectFill);
    const Result<double> length = readVideoLength(file());
    const double seconds = length ? length.value() : 0.0;
    if (const char* problem = GetParam().serviceProblem) {
        EXPECT_THAT(
            lines("log error"),
            ElementsAre(AllOf(HasSubstr("log error VideoPlayer.playFullScreen: cannot play \"" +
                                        file().string() + "\": "),
                              HasSubstr(problem))));
        EXPECT_FALSE(length);
        EXPECT_FALSE(engine().service<VideoPlayer>().playing()) << "nothing to play holds nothing";
    } else {
        EXPECT_THAT(lines("log error"), IsEmpty());
        ASSERT_TRUE(length) << length.message();
        EXPECT_GT(seconds, 0.0);
        EXPECT_LE(seconds, 2.0 + 1e-6) << "never longer than the whole clip";
        EXPECT_TRUE(engine().service<VideoPlayer>().playing());
    }
    EXPECT_THAT(lines("video play cortado.mp4"), SizeIs(1));

    // The app is held at most for the length the file states; then the waiting work runs.
    for (double t = 0.0; t < seconds + 0.2; t += 0.1)
        engine().tick(0.1);
    EXPECT_FALSE(engine().service<VideoPlayer>().playing());
    EXPECT_THAT(lines("video end"), ElementsAre("video end cortado.mp4"));
    engine().tick(0.1);
    EXPECT_EQ(journalCount("ping"), 1) << "the delayed call ran after playback";
    EXPECT_EQ(journalCount("routine after end of frame"), 1) << "the routine resumed";
    EXPECT_GT(journalCount("update"), 0) << "the scene ticks on";
}

TEST_P(VideoCutDrill, TheDecoderStopsWithItsMessageAfterWhatIsThere) {
    VideoDecoder decoder(file());
    // Every moment up to well past the end: no crash, and the clock never goes back.
    double last = -1.0;
    for (double t = 0.0; t <= 3.0; t += 0.05) {
        decoder.showAt(t);
        if (decoder.hasPicture()) {
            EXPECT_GE(decoder.pictureTime(), last);
            last = decoder.pictureTime();
        }
    }
    EXPECT_FALSE(decoder.ok());
    EXPECT_THAT(decoder.problem(), HasSubstr(GetParam().decoderProblem));
    EXPECT_EQ(decoder.hasPicture(), GetParam().pictures);
    if (GetParam().pictures) {
        EXPECT_LT(decoder.pictureTime(), 2.0) << "the last picture is one the cut left";
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, VideoCutDrill, ::testing::ValuesIn(kCuts), caseName);

// On the desktop: the decoder's failure at the cut is one error line naming the file and the
// decoder's message, the scene shows again once the held time is over, and the app goes on.
class VideoCutOverlayDrill : public DesktopTest {};

TEST_F(VideoCutOverlayDrill, ACutInThePicturesIsOneErrorLineAndTheSceneShowsAgain) {
    const Cut& cut = kCuts[5];
    ASSERT_STREQ(cut.name, "IndexFirstInThePictures");
    const std::filesystem::path file = assets_.root() / "video/cortado.mp4";
    writeCutClip(assets_, cut, file);
    assets_.build({"Sala"});
    assets_.write("scenes/Sala.json", R"({"objects": [
      {"id": "c", "name": "Main Camera", "components": [{"type": "Camera"}]},
      {"id": "p", "name": "Latido", "components": [{"type": "Probe",
          "fields": {"label": "p", "logFrames": true}}]}
    ]})");
    start();
    open("Sala");
    host_->frame(0.1);
    Probe* p = engine().activeScene().find("Latido")->getComponent<Probe>();
    p->delay = 0.05f;
    p->pingLater();
    engine().service<VideoPlayer>().playFullScreen("cortado.mp4", kBlack, VideoControls::Full,
                                                   VideoScaling::AspectFit);
    for (int i = 0; i < 30 && engine().service<VideoPlayer>().playing(); ++i)
        host_->frame(0.1);
    EXPECT_FALSE(engine().service<VideoPlayer>().playing());
    EXPECT_THAT(lines("log error"),
                ElementsAre(AllOf(HasSubstr("log error VideoPlayer.show: cannot show \"" +
                                            file.string() + "\": cannot decode a frame ("),
                                  HasSubstr(")"))));
    EXPECT_FALSE(host_->renderer().video().decoding()) << "the decoder is let go";
    journal().clear();
    host_->frame(0.1);
    host_->frame(0.1);
    EXPECT_THAT(journal(), ::testing::Contains("ping p")) << "the delayed call ran";
    EXPECT_THAT(journal(), ::testing::Contains("update p")) << "the scene ticks on";
    EXPECT_EQ(lines("log error").size(), 1u);
}

} // namespace
} // namespace aula::test
