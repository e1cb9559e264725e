// The sound track of a video file: libavformat reads its packets, libavcodec decodes them and
// libswresample converts what comes out to interleaved signed 16-bit samples at the track's own
// rate, mono or stereo (more channels are mixed down to two).
//
// Moments are counted as the pictures' are: from the start of the video stream (the sound's own
// start when there is no video), so that a moment of the sound and the picture of that moment
// belong together. The samples an encoder put before the start (AAC's priming) are stamped before
// 0 in MP4 files and marked to be skipped, which the decoder honours; what still comes out before
// 0 is dropped by its timestamp, so the first sample handed out is the one at 0.
#include "modules/video/ffmpeg_shared.h"

#include <algorithm>
#include <cmath>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace aula {

namespace {

// How far before a moment asked for a seek lands, so that the decoder has settled by then: a
// decoder that starts mid-track needs a frame or two before its output is the track's sound.
constexpr double kPreRollSeconds = 0.1;

// Opens the decoder of the best sound stream of `format` into `codec` (which the caller frees):
// the stream's index, or the problem.
std::string openDecoder(AVFormatContext* format, int& streamIndex, AVCodecContext*& codec) {
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream == AVERROR_STREAM_NOT_FOUND)
        return std::string(kNoSoundTrack);
    if (stream < 0 || !decoder)
        return "this FFmpeg build has no decoder for its sound track";
    codec = avcodec_alloc_context3(decoder);
    if (!codec)
        return "out of memory";
    if (const int r = avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        r < 0)
        return "cannot describe its sound track to the decoder (" + averror(r) + ")";
    codec->thread_count = 1;
    if (const int r = avcodec_open2(codec, decoder, nullptr); r < 0)
        return "cannot open the " + std::string(decoder->name) + " decoder (" + averror(r) + ")";
    if (codec->sample_rate <= 0 || codec->sample_rate > 384000 || codec->ch_layout.nb_channels <= 0)
        return "its sound track says no usable sample rate or channel count";
    streamIndex = stream;
    return {};
}

double secondsOf(std::int64_t timestamp, AVRational timeBase) {
    return static_cast<double>(timestamp) * av_q2d(timeBase);
}

struct SoundAv {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* converter = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    bool flushing = false; // the end of the file was handed to the decoder

    ~SoundAv() {
        swr_free(&converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

class FfmpegSound final : public VideoSoundFrames {
public:
    explicit FfmpegSound(const std::filesystem::path& file);
    ~FfmpegSound() override { av_channel_layout_uninit(&inLayout_); }
    FfmpegSound(const FfmpegSound&) = delete;
    FfmpegSound& operator=(const FfmpegSound&) = delete;

    const std::string& problem() const override { return problem_; }
    int rate() const override { return rate_; }
    int channels() const override { return channels_; }
    bool read(std::vector<std::int16_t>& out, std::size_t maxFrames, double& at) override;
    bool seek(double seconds) override;

private:
    bool ok() const { return problem_.empty(); }
    void fail(std::string problem) {
        if (problem_.empty())
            problem_ = std::move(problem);
    }
    void open(const std::filesystem::path& file);
    // Decodes the next frame of sound and converts it into `pending_`; false at the end of the
    // track or on an error.
    bool decodeNext();
    bool convert(const AVFrame& frame, double at);
    std::size_t pendingFrames() const {
        return pending_.size() / static_cast<std::size_t>(channels_) - used_;
    }

    std::unique_ptr<SoundAv> av_;
    std::string problem_;
    int rate_ = 0;
    int channels_ = 0;
    double origin_ = 0.0;               // seconds of the stream's timestamps at the moment 0
    std::optional<double> end_;         // the track's length, when its stream says
    std::vector<std::int16_t> pending_; // converted, not yet handed out from frame `used_` on
    std::size_t used_ = 0;
    double pendingAt_ = 0.0;  // the moment of pending_'s frame `used_`
    double next_ = 0.0;       // the moment after the last frame decoded
    double dropBefore_ = 0.0; // samples before this moment are dropped
    bool ended_ = false;
    // What the converter was made for.
    int inFormat_ = -1;
    int inRate_ = 0;
    AVChannelLayout inLayout_{};
};

FfmpegSound::FfmpegSound(const std::filesystem::path& file) : av_(std::make_unique<SoundAv>()) {
    quietLibrary();
    open(file);
}

void FfmpegSound::open(const std::filesystem::path& file) {
    SoundAv& av = *av_;
    if (const int r = openInput(&av.format, file); r < 0)
        return fail("cannot open it as a video (" + averror(r) + ")");
    if (const int r = avformat_find_stream_info(av.format, nullptr); r < 0)
        return fail("cannot read its streams (" + averror(r) + ")");
    if (std::string problem = openDecoder(av.format, av.stream, av.codec); !problem.empty())
        return fail(std::move(problem));
    av.packet = av_packet_alloc();
    av.frame = av_frame_alloc();
    if (!av.packet || !av.frame)
        return fail("out of memory");
    rate_ = av.codec->sample_rate;
    channels_ = av.codec->ch_layout.nb_channels == 1 ? 1 : 2;
    const AVStream* stream = av.format->streams[av.stream];
    av.timeBase = stream->time_base;
    // The pictures count from their stream's start; the sound counts from the same moment.
    const int video = av_find_best_stream(av.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* zero = video >= 0 ? av.format->streams[video] : stream;
    if (zero->start_time != AV_NOPTS_VALUE)
        origin_ = secondsOf(zero->start_time, zero->time_base);
    else if (stream->start_time != AV_NOPTS_VALUE)
        origin_ = secondsOf(stream->start_time, stream->time_base);
    // The last packet of an encoder's track is padded to a whole frame; the stream's length says
    // where its sound ends.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        const double start =
            stream->start_time != AV_NOPTS_VALUE ? secondsOf(stream->start_time, av.timeBase) : 0.0;
        end_ = start + secondsOf(stream->duration, av.timeBase) - origin_;
    }
}

bool FfmpegSound::convert(const AVFrame& frame, double at) {
    SoundAv& av = *av_;
    const bool same = av.converter && inFormat_ == frame.format && inRate_ == frame.sample_rate &&
                      av_channel_layout_compare(&inLayout_, &frame.ch_layout) == 0;
    if (!same) {
        AVChannelLayout in{};
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, frame.ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0) {
            fail("out of memory");
            return false;
        }
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels_);
        swr_free(&av.converter);
        // The track keeps its first rate: a frame at another rate is resampled to it.
        const int r = swr_alloc_set_opts2(&av.converter, &out, AV_SAMPLE_FMT_S16, rate_, &in,
                                          static_cast<AVSampleFormat>(frame.format),
                                          frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || !av.converter || swr_init(av.converter) < 0) {
            fail("cannot convert its sound to 16-bit samples");
            return false;
        }
        inFormat_ = frame.format;
        inRate_ = frame.sample_rate;
        av_channel_layout_uninit(&inLayout_);
        av_channel_layout_copy(&inLayout_, &frame.ch_layout);
    }
    const int room = swr_get_out_samples(av.converter, frame.nb_samples);
    if (room < 0) {
        fail("cannot convert its sound to 16-bit samples");
        return false;
    }
    pending_.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels_));
    std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(pending_.data())};
    const int made =
        swr_convert(av.converter, planes, room,
                    const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (made < 0) {
        fail("cannot convert its sound to 16-bit samples (" + averror(made) + ")");
        return false;
    }
    pending_.resize(static_cast<std::size_t>(made) * static_cast<std::size_t>(channels_));
    used_ = 0;
    pendingAt_ = at;
    next_ = at + static_cast<double>(made) / rate_;
    return true;
}

bool FfmpegSound::decodeNext() {
    SoundAv& av = *av_;
    while (ok() && !ended_) {
        const int got = avcodec_receive_frame(av.codec, av.frame);
        if (got == 0) {
            const std::int64_t ts = av.frame->best_effort_timestamp;
            // A piece that carries no timestamp follows the one before it.
            const double at = ts != AV_NOPTS_VALUE ? secondsOf(ts, av.timeBase) - origin_ : next_;
            const bool converted = convert(*av.frame, at);
            av_frame_unref(av.frame);
            if (!converted)
                return false;
            if (pendingFrames() > 0)
                return true;
            continue;
        }
        std::string problem;
        const Fed fed = feedDecoder(got, "its sound", av.format, av.codec, av.packet, av.stream,
                                    av.flushing, problem);
        if (fed == Fed::Again)
            continue;
        if (fed == Fed::Ended)
            ended_ = true;
        else
            fail(std::move(problem));
        return false;
    }
    return false;
}

bool FfmpegSound::read(std::vector<std::int16_t>& out, std::size_t maxFrames, double& at) {
    out.clear();
    if (!ok() || maxFrames == 0)
        return false;
    for (;;) {
        if (pendingFrames() == 0 && !decodeNext())
            return false;
        // What lies before the moment asked for (a seek's target, or 0) is dropped, to the frame.
        const double frameSeconds = 1.0 / rate_;
        if (pendingAt_ < dropBefore_ - frameSeconds / 2) {
            const auto skip =
                static_cast<std::size_t>(std::llround((dropBefore_ - pendingAt_) * rate_));
            const std::size_t dropped = std::min(skip, pendingFrames());
            used_ += dropped;
            pendingAt_ += static_cast<double>(dropped) * frameSeconds;
            if (pendingFrames() == 0)
                continue;
        }
        if (end_ && pendingAt_ >= *end_ - frameSeconds / 2) {
            ended_ = true;
            pending_.clear();
            used_ = 0;
            return false;
        }
        std::size_t n = std::min(maxFrames, pendingFrames());
        if (end_)
            n = std::min(n, static_cast<std::size_t>(std::llround((*end_ - pendingAt_) * rate_)));
        const auto from = pending_.begin() + static_cast<std::ptrdiff_t>(used_ * channels_);
        out.assign(from, from + static_cast<std::ptrdiff_t>(n * channels_));
        at = pendingAt_;
        used_ += n;
        pendingAt_ += static_cast<double>(n) * frameSeconds;
        return true;
    }
}

bool FfmpegSound::seek(double seconds) {
    if (!ok())
        return false;
    SoundAv& av = *av_;
    seconds = std::max(seconds, 0.0);
    const AVStream* stream = av.format->streams[av.stream];
    const double from = seconds - kPreRollSeconds + origin_;
    std::int64_t target = static_cast<std::int64_t>(std::floor(from / av_q2d(av.timeBase)));
    const std::int64_t first = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Near the start the seek goes before the first packet, so that the demuxer marks the
    // encoder's priming to be skipped again, as at the first read.
    if (target <= first)
        target = first - static_cast<std::int64_t>(1.0 / av_q2d(av.timeBase));
    if (const int r = av_seek_frame(av.format, av.stream, target, AVSEEK_FLAG_BACKWARD); r < 0) {
        fail("cannot seek to " + std::to_string(seconds) + " s (" + averror(r) + ")");
        return false;
    }
    avcodec_flush_buffers(av.codec);
    av.flushing = false;
    ended_ = false;
    pending_.clear();
    used_ = 0;
    dropBefore_ = seconds;
    next_ = seconds;
    return true;
}

} // namespace

std::string soundTrackProblem(AVFormatContext* format) {
    // Containers that do not describe their streams in their header need their streams read.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO &&
            (p->codec_id == AV_CODEC_ID_NONE || p->sample_rate <= 0)) {
            if (const int r = avformat_find_stream_info(format, nullptr); r < 0)
                return "cannot read its streams (" + averror(r) + ")";
            break;
        }
    }
    int stream = -1;
    AVCodecContext* codec = nullptr;
    std::string problem = openDecoder(format, stream, codec);
    avcodec_free_context(&codec);
    return problem;
}

std::unique_ptr<VideoSoundFrames> openSoundFrames(const std::filesystem::path& file) {
    return std::make_unique<FfmpegSound>(file);
}

} // namespace aula
