#include "video/test_video.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace aula::tools {
namespace {

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeScaler {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct CloseOutput {
    void operator()(AVFormatContext* f) const {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};

const AVCodec* pickEncoder() {
    if (const AVCodec* c = avcodec_find_encoder_by_name("libx264"))
        return c;
    if (const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_H264))
        return c;
    return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

} // namespace

std::optional<std::string> writeTestVideo(const std::filesystem::path& file,
                                          const TestVideo& video) {
    if (video.width <= 0 || video.height <= 0 || video.width % 2 || video.height % 2)
        return "the picture size must be even and positive, not " + std::to_string(video.width) +
               "x" + std::to_string(video.height);
    if (video.framesPerSecond <= 0 || video.frames <= 0)
        return "a video needs at least one frame and a positive frame rate";
    const std::string path = file.string();
    // The library's messages are noise here; real problems come back as the result.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    AVFormatContext* rawFormat = nullptr;
    if (const int r = avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", path.c_str());
        r < 0 || !rawFormat)
        return "cannot make an MP4 writer (" + averror(r) + ")";
    std::unique_ptr<AVFormatContext, CloseOutput> format(rawFormat);
    // No version strings or times in the file, so that it comes out the same on every run.
    format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* codec = pickEncoder();
    if (!codec)
        return "this FFmpeg build has neither an H.264 nor an MPEG-4 encoder";
    std::unique_ptr<AVCodecContext, FreeCodec> encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        return "cannot make an encoder";
    encoder->width = video.width;
    encoder->height = video.height;
    encoder->time_base = AVRational{1, video.framesPerSecond};
    encoder->framerate = AVRational{video.framesPerSecond, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = video.framesPerSecond;
    encoder->max_b_frames = 0;
    encoder->thread_count = 1;
    encoder->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::string(codec->name) == "libx264")
        av_dict_set(&options, "preset", "ultrafast", 0);
    const int opened = avcodec_open2(encoder.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0)
        return "cannot open the " + std::string(codec->name) + " encoder (" + averror(opened) + ")";

    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    if (!stream)
        return "cannot add a video stream";
    stream->time_base = encoder->time_base;
    if (const int r = avcodec_parameters_from_context(stream->codecpar, encoder.get()); r < 0)
        return "cannot describe the stream (" + averror(r) + ")";
    if (const int r = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE); r < 0)
        return "cannot write " + path + " (" + averror(r) + ")";
    if (const int r = avformat_write_header(format.get(), nullptr); r < 0)
        return "cannot write the MP4 header (" + averror(r) + ")";

    std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    if (!frame || !packet)
        return "out of memory";
    frame->format = encoder->pix_fmt;
    frame->width = video.width;
    frame->height = video.height;
    if (const int r = av_frame_get_buffer(frame.get(), 0); r < 0)
        return "cannot make a picture (" + averror(r) + ")";
    std::unique_ptr<SwsContext, FreeScaler> scaler(
        sws_getContext(video.width, video.height, AV_PIX_FMT_RGB24, video.width, video.height,
                       AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_BITEXACT, nullptr, nullptr, nullptr));
    if (!scaler)
        return "cannot make a colour converter";

    auto drain = [&]() -> std::optional<std::string> {
        for (;;) {
            const int r = avcodec_receive_packet(encoder.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return std::nullopt;
            if (r < 0)
                return "the encoder failed (" + averror(r) + ")";
            // Every frame lasts one tick of the frame rate, the last one too, so that the file plays
            // exactly frames / rate seconds.
            if (packet->duration <= 0)
                packet->duration = 1;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (const int w = av_interleaved_write_frame(format.get(), packet.get()); w < 0)
                return "cannot write a frame (" + averror(w) + ")";
        }
    };

    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(video.width) *
                                  static_cast<std::size_t>(video.height) * 3);
    for (int i = 0; i < video.frames; ++i) {
        if (const int r = av_frame_make_writable(frame.get()); r < 0)
            return "cannot reuse the picture (" + averror(r) + ")";
        if (!video.secondColours.empty()) {
            // One solid colour a second.
            const auto second = static_cast<std::size_t>(i / video.framesPerSecond);
            const VideoColour c =
                video.secondColours[std::min(second, video.secondColours.size() - 1)];
            for (std::size_t p = 0; p < rgb.size(); p += 3) {
                rgb[p] = c.r;
                rgb[p + 1] = c.g;
                rgb[p + 2] = c.b;
            }
        } else {
            // Bands of colour that slide one step a frame, so that every frame differs.
            for (int y = 0; y < video.height; ++y)
                for (int x = 0; x < video.width; ++x) {
                    std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * video.width + x) * 3];
                    const int band = ((x + 4 * i) / 8) % 3;
                    p[0] = band == 0 ? 220 : 30;
                    p[1] = band == 1 ? 200 : 40;
                    p[2] = static_cast<std::uint8_t>(band == 2 ? 230 : 60 + y);
                }
        }
        const std::uint8_t* planes[1] = {rgb.data()};
        const int strides[1] = {video.width * 3};
        sws_scale(scaler.get(), planes, strides, 0, video.height, frame->data, frame->linesize);
        frame->pts = i;
        if (const int r = avcodec_send_frame(encoder.get(), frame.get()); r < 0)
            return "the encoder refused a frame (" + averror(r) + ")";
        if (auto problem = drain())
            return problem;
    }
    if (const int r = avcodec_send_frame(encoder.get(), nullptr); r < 0)
        return "cannot finish the encoding (" + averror(r) + ")";
    if (auto problem = drain())
        return problem;
    if (const int r = av_write_trailer(format.get()); r < 0)
        return "cannot finish the MP4 file (" + averror(r) + ")";
    return std::nullopt;
}

} // namespace aula::tools
