// The video module: FFmpeg's libavformat reads a file's length and streams, libavcodec decodes its
// pictures and libswscale converts them to RGBA; its sound track is ffmpeg_sound.cpp's. It is
// loaded at the first video (platform/services/modules.h) so that the app starts without these
// libraries.
#include "modules/video/ffmpeg_shared.h"
#include "platform/services/video_module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace aula {

namespace {

// The same slack as timers and the video's end: the clock is a sum of frame times, so a moment
// asked for as 0.5 s may come as 0.49999999.
constexpr double kSlack = 1e-6;

struct Av {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* ahead = nullptr;  // the next frame, decoded but not yet due
    AVFrame* latest = nullptr; // the last frame due, not yet converted
    SwsContext* scaler = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    std::int64_t origin = AV_NOPTS_VALUE; // the timestamp of time 0
    double frameSeconds = 0.0;            // for frames that carry no timestamp
    bool flushing = false;                // the end of the file was handed to the decoder

    ~Av() {
        sws_freeContext(scaler);
        av_frame_free(&latest);
        av_frame_free(&ahead);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

class FfmpegFrames final : public VideoFrames {
public:
    explicit FfmpegFrames(const std::filesystem::path& file);

    const std::string& problem() const override { return problem_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    const std::string& codec() const override { return codec_; }
    double aspect() const override { return aspect_; }
    bool showAt(double seconds) override;
    bool seek(double seconds) override;
    double pictureTime() const override { return shown_; }
    const std::vector<std::uint8_t>& rgba() const override { return rgba_; }
    std::uint64_t framesDecoded() const override { return decoded_; }

private:
    bool ok() const { return problem_.empty(); }
    void open(const std::filesystem::path& file);
    // Decodes the next frame into the look-ahead slot; false at the end of the stream or on an
    // error.
    bool decodeNext();
    double timeOf(std::int64_t timestamp) const;
    void fail(std::string problem);

    std::unique_ptr<Av> av_;
    std::string problem_;
    std::string codec_;
    int width_ = 0;
    int height_ = 0;
    double aspect_ = 1.0;
    double shown_ = -1.0;
    bool ahead_ = false; // a decoded frame waits in the look-ahead slot
    double aheadTime_ = 0.0;
    double lastTime_ = -1.0;
    bool ended_ = false;
    std::uint64_t decoded_ = 0;
    std::vector<std::uint8_t> rgba_;
};

FfmpegFrames::FfmpegFrames(const std::filesystem::path& file) : av_(std::make_unique<Av>()) {
    quietLibrary();
    open(file);
}

void FfmpegFrames::open(const std::filesystem::path& file) {
    Av& av = *av_;
    if (const int r = openInput(&av.format, file); r < 0)
        return fail("cannot open it as a video (" + averror(r) + ")");
    if (const int r = avformat_find_stream_info(av.format, nullptr); r < 0)
        return fail("cannot read its streams (" + averror(r) + ")");
    const AVCodec* codec = nullptr;
    av.stream = av_find_best_stream(av.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (av.stream == AVERROR_STREAM_NOT_FOUND)
        return fail("it has no video stream");
    if (av.stream < 0 || !codec)
        return fail("this FFmpeg build has no decoder for its video stream");
    AVStream* stream = av.format->streams[av.stream];
    av.codec = avcodec_alloc_context3(codec);
    av.packet = av_packet_alloc();
    av.ahead = av_frame_alloc();
    av.latest = av_frame_alloc();
    if (!av.codec || !av.packet || !av.ahead || !av.latest)
        return fail("out of memory");
    if (const int r = avcodec_parameters_to_context(av.codec, stream->codecpar); r < 0)
        return fail("cannot describe its video stream to the decoder (" + averror(r) + ")");
    // One thread: each further one holds frames and decoder state of its own (1.5 MB each for
    // the heart film), and one decodes a frame of its 640x360 pictures in about 0.3 ms.
    // A file cut short is told by `cutShort` at its end, not by what the decoder makes of it.
    av.codec->thread_count = 1;
    if (const int r = avcodec_open2(av.codec, codec, nullptr); r < 0)
        return fail("cannot open the " + std::string(codec->name) + " decoder (" + averror(r) +
                    ")");
    codec_ = codec->name;
    width_ = av.codec->width;
    height_ = av.codec->height;
    if (width_ <= 0 || height_ <= 0 || width_ > 16384 || height_ > 16384)
        return fail("its picture size " + std::to_string(width_) + "x" + std::to_string(height_) +
                    " is not one that can be shown");
    const AVRational sar = av_guess_sample_aspect_ratio(av.format, stream, nullptr);
    const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    aspect_ = static_cast<double>(width_) * pixel / static_cast<double>(height_);
    av.timeBase = stream->time_base;
    if (stream->start_time != AV_NOPTS_VALUE)
        av.origin = stream->start_time;
    const AVRational rate = av_guess_frame_rate(av.format, stream, nullptr);
    av.frameSeconds = rate.num > 0 && rate.den > 0 ? 1.0 / av_q2d(rate) : 0.0;
    rgba_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
}

void FfmpegFrames::fail(std::string problem) {
    if (problem_.empty())
        problem_ = std::move(problem);
}

double FfmpegFrames::timeOf(std::int64_t timestamp) const {
    return static_cast<double>(timestamp - av_->origin) * av_q2d(av_->timeBase);
}

bool FfmpegFrames::decodeNext() {
    Av& av = *av_;
    while (ok() && !ended_) {
        const int got = avcodec_receive_frame(av.codec, av.ahead);
        if (got == 0) {
            ++decoded_;
            const std::int64_t ts = av.ahead->best_effort_timestamp;
            double t = 0.0;
            if (ts != AV_NOPTS_VALUE) {
                // A stream that does not say where it starts starts at its first frame.
                if (av.origin == AV_NOPTS_VALUE)
                    av.origin = ts;
                t = timeOf(ts);
            } else if (lastTime_ >= 0.0) {
                t = lastTime_ + av.frameSeconds;
            }
            // Frames come in showing order; a timestamp out of step must not take the clock back.
            t = std::max({t, lastTime_, 0.0});
            lastTime_ = t;
            aheadTime_ = t;
            ahead_ = true;
            return true;
        }
        std::string problem;
        const Fed fed = feedDecoder(got, "a frame", av.format, av.codec, av.packet, av.stream,
                                    av.flushing, problem);
        if (fed == Fed::Again)
            continue;
        // The frames the file still held are out; only then does a cut stop the pictures, so
        // that every one of them was shown.
        if (fed == Fed::Ended) {
            if (const std::string cut = cutShort(av.format, av.stream); !cut.empty())
                problem = "cannot decode a frame (" + cut + ")";
        }
        if (problem.empty())
            ended_ = true;
        else
            fail(std::move(problem));
        return false;
    }
    return false;
}

bool FfmpegFrames::showAt(double seconds) {
    if (!ok())
        return false;
    Av& av = *av_;
    bool due = false;
    double dueTime = 0.0;
    for (;;) {
        if (!ahead_ && !decodeNext())
            break;
        if (aheadTime_ > seconds + kSlack)
            break;
        // Only the last frame due is converted; the ones it passes over are dropped.
        av_frame_unref(av.latest);
        av_frame_move_ref(av.latest, av.ahead);
        ahead_ = false;
        due = true;
        dueTime = aheadTime_;
    }
    if (!due)
        return false;
    const AVFrame* f = av.latest;
    av.scaler = sws_getCachedContext(av.scaler, f->width, f->height,
                                     static_cast<AVPixelFormat>(f->format), width_, height_,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!av.scaler) {
        fail("cannot convert its pictures to RGBA");
        return false;
    }
    // The frame says which colour matrix and range its YUV values use.
    const int matrix = f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    sws_setColorspaceDetails(av.scaler, sws_getCoefficients(matrix),
                             f->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    std::uint8_t* planes[1] = {rgba_.data()};
    const int strides[1] = {width_ * 4};
    sws_scale(av.scaler, f->data, f->linesize, 0, f->height, planes, strides);
    av_frame_unref(av.latest);
    shown_ = dueTime;
    return true;
}

bool FfmpegFrames::seek(double seconds) {
    if (!ok())
        return false;
    Av& av = *av_;
    const AVStream* stream = av.format->streams[av.stream];
    const std::int64_t origin = av.origin != AV_NOPTS_VALUE ? av.origin : 0;
    std::int64_t target = origin + static_cast<std::int64_t>(std::floor(
                                       (std::max(seconds, 0.0) + kSlack) / av_q2d(av.timeBase)));
    // At the start the seek goes before the first packet, which is always a key frame.
    if (target <= origin)
        target = (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : origin) - 1;
    // Backward: to the last key frame at or before the moment, from which the decoder can start.
    if (const int r = av_seek_frame(av.format, av.stream, target, AVSEEK_FLAG_BACKWARD); r < 0) {
        fail("cannot seek to " + std::to_string(seconds) + " s (" + averror(r) + ")");
        return false;
    }
    avcodec_flush_buffers(av.codec);
    av.flushing = false;
    av_frame_unref(av.ahead);
    av_frame_unref(av.latest);
    ahead_ = false;
    ended_ = false;
    // The frames from the key frame on are read again, and their times may lie before the one
    // shown; the picture shown stays until the next `showAt` converts one of them.
    lastTime_ = -1.0;
    return true;
}

VideoLength lengthProblem(std::string problem) {
    VideoLength length;
    length.problem = std::move(problem);
    return length;
}

VideoLength readLength(const std::filesystem::path& file) {
    quietLibrary();

    AVFormatContext* format = nullptr;
    if (const int r = openInput(&format, file); r < 0)
        return lengthProblem("cannot open it as a video (" + averror(r) + ")");
    struct Close {
        AVFormatContext*& f;
        ~Close() { avformat_close_input(&f); }
    } close{format};

    auto fromStreams = [format]() -> double {
        double longest = 0.0;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* s = format->streams[i];
            if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
                longest =
                    std::max(longest, static_cast<double>(s->duration) * av_q2d(s->time_base));
        }
        return longest;
    };
    // Most containers say how long they are in their header; the others need their streams read.
    if (format->duration == AV_NOPTS_VALUE || format->duration <= 0) {
        if (const int r = avformat_find_stream_info(format, nullptr); r < 0)
            return lengthProblem("cannot read its streams (" + averror(r) + ")");
    }
    double seconds = 0.0;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    else
        seconds = fromStreams();
    if (!(seconds > 0.0))
        return lengthProblem("it does not say how long it plays");
    // A sound file under a video's name would hold the app for its length with nothing to show.
    // The header names its streams' kinds.
    bool pictures = false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        pictures = pictures || format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!pictures)
        return lengthProblem("it has no video stream");
    VideoLength length;
    length.seconds = seconds;
    std::string sound = soundTrackProblem(format);
    length.sound = sound.empty();
    if (sound != kNoSoundTrack)
        length.soundProblem = std::move(sound);
    return length;
}

std::unique_ptr<VideoFrames> openFrames(const std::filesystem::path& file) {
    return std::make_unique<FfmpegFrames>(file);
}

constexpr VideoModule kModule{&readLength, &openFrames, &openSoundFrames};

} // namespace
} // namespace aula

extern "C" const void* aula_video_module() {
    return &aula::kModule;
}
