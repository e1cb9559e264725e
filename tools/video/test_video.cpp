/*
 * Encodes a synthetic MP4 through FFmpeg: pictures computed from the frame index and, on request,
 * an AAC track of short clicks. The settings are checked, the encoders opened and their streams
 * described before the file is created and its header written. Then each picture is encoded,
 * followed by the sound up to that picture's end. Both encoders are flushed before the trailer is
 * written. The two drain steps share one packet, and any failure returns as text while the owning
 * handles release what was made so far.
 */
#include "video/test_video.h"

#include "video/av_handles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace aula::tools {
namespace {

// Tries libx264 by name first, then whatever H.264 encoder the build has, then MPEG-4. Null only
// when all three are missing, which the caller must check.
const AVCodec* pickEncoder() {
    if (const AVCodec* c = avcodec_find_encoder_by_name("libx264"))
        return c;
    if (const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_H264))
        return c;
    return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

// The sample `n` of a track with clicks at `clicksAt` seconds, in -1..1.
float clickSample(const TestSound& sound, std::int64_t n) {
    // Burst length in samples. A click covers start up to but not including start + length, and
    // where two clicks overlap the first in the list wins; they are not added.
    const auto length = static_cast<std::int64_t>(std::lround(kClickSeconds * sound.rate));
    for (const double at : sound.clicksAt) {
        const std::int64_t start = std::llround(at * sound.rate);
        if (n >= start && n < start + length) {
            // The phase counts from the burst's own start, so every click has the same waveform.
            // The tone is 2000 Hz: at a rate of 48000 one cycle is 24 samples.
            const double phase =
                2.0 * std::numbers::pi * 2000.0 * static_cast<double>(n - start) / sound.rate;
            // A cosine starts the burst at its peak, so its first sample is already loud.
            return static_cast<float>(kClickAmplitude * std::cos(phase));
        }
    }
    return 0.0f;
}

// An AAC AudioSpecificConfig that the MP4 demuxer reads but decoders refuse: an AAC LC track whose
// rate is given explicitly behind the escape index 15, which decoders do not accept.
std::vector<std::uint8_t> refusedAacConfig(int rate, int channels) {
    // The fields add up to 5 + 4 + 24 + 4 + 3 = 40 bits, so they fill exactly 5 bytes. A rate of
    // 48000 with 2 channels gives 17 80 5D C0 10 in hex.
    std::vector<std::uint8_t> bytes;
    std::uint64_t bits = 0;
    int count = 0;
    // Appends a field below the bits already there. The value is not masked, so it must fit in its
    // width or it would spoil the field before it.
    auto put = [&](std::uint64_t value, int width) {
        bits = (bits << width) | value;
        count += width;
    };
    put(2, 5);                                 // AAC LC
    put(15, 4);                                // the rate follows explicitly
    put(static_cast<std::uint64_t>(rate), 24); // the rate
    put(static_cast<std::uint64_t>(channels), 4);
    put(0, 3); // 1024 samples a frame, no core coder, no extension
    // Emits the highest byte first, with shifts 32, 24, 16, 8 and 0. Bits beyond a whole number of
    // bytes would be misplaced, so a changed field list must still add up to a multiple of 8.
    for (int shift = count - 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xFF));
    return bytes;
}

// The sound track's encoder and stream while a file is written.
struct SoundTrack {
    // Stays null when no sound is asked for; writeTestVideo tests this pointer to decide whether
    // to encode and flush sound.
    std::unique_ptr<AVCodecContext, FreeCodec> encoder;
    std::unique_ptr<AVFrame, FreeFrame> frame;
    // Owned by the format context, which frees it, so it must not be freed here.
    AVStream* stream = nullptr;
    std::int64_t next = 0;  // the next sample to encode
    std::int64_t total = 0; // samples in the track
};

} // namespace

// Returns nothing on success and a description of the problem otherwise. Bad settings, for the
// picture or the sound, are refused before the file is opened, so they leave an existing file
// untouched.
std::optional<std::string> writeTestVideo(const std::filesystem::path& file,
                                          const TestVideo& video) {
    // YUV 4:2:0 stores colour at half the width and half the height, so both must be even: 64x48
    // has 32x24 colour planes.
    if (video.width <= 0 || video.height <= 0 || video.width % 2 || video.height % 2)
        return "the picture size must be even and positive, not " + std::to_string(video.width) +
               "x" + std::to_string(video.height);
    if (video.framesPerSecond <= 0 || video.frames <= 0)
        return "a video needs at least one frame and a positive frame rate";
    const std::string path = file.string();
    // The library's messages are noise here; real problems come back as the result.
    static std::once_flag quiet;
    // The log level is global to the process, so this also silences FFmpeg for any other code
    // running in it.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    AVFormatContext* rawFormat = nullptr;
    if (const int r = avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", path.c_str());
        r < 0 || !rawFormat)
        return "cannot make an MP4 writer (" + averror(r) + ")";
    // From here every return closes the output and frees the context together with its streams.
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
    // One tick is one frame, so a frame's timestamp is simply its index.
    encoder->time_base = AVRational{1, video.framesPerSecond};
    encoder->framerate = AVRational{video.framesPerSecond, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key frame at least once a second.
    encoder->gop_size = video.framesPerSecond;
    // Without B-frames, packets leave the encoder in display order.
    encoder->max_b_frames = 0;
    // One thread keeps the encoded bytes independent of the machine's core count.
    encoder->thread_count = 1;
    encoder->flags |= AV_CODEC_FLAG_BITEXACT;
    // MP4 keeps the codec's configuration in the file header rather than in the packets. The flag
    // only takes effect if set before the encoder is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::string(codec->name) == "libx264")
        av_dict_set(&options, "preset", "ultrafast", 0);
    // Opening leaves the options it did not use in the dictionary, so it is freed whether or not
    // opening worked.
    const int opened = avcodec_open2(encoder.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0)
        return "cannot open the " + std::string(codec->name) + " encoder (" + averror(opened) + ")";

    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    if (!stream)
        return "cannot add a video stream";
    // Only a request: writing the header may choose another time base, which is why packets are
    // rescaled when drained.
    stream->time_base = encoder->time_base;
    // Must follow the opening of the encoder, which is what fills in the configuration copied
    // here.
    if (const int r = avcodec_parameters_from_context(stream->codecpar, encoder.get()); r < 0)
        return "cannot describe the stream (" + averror(r) + ")";
    SoundTrack track;
    if (video.sound) {
        const TestSound& sound = *video.sound;
        if (sound.rate < 8000 || sound.rate > 96000 || sound.channels < 1 || sound.channels > 8)
            return "a sound track needs a rate of 8000 to 96000 and 1 to 8 channels, not " +
                   std::to_string(sound.rate) + " and " + std::to_string(sound.channels);
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return "this FFmpeg build has no AAC encoder";
        track.encoder.reset(avcodec_alloc_context3(aac));
        if (!track.encoder)
            return "cannot make a sound encoder";
        AVCodecContext& e = *track.encoder;
        // Planar float: each channel has its own plane, which encodeSound fills separately.
        e.sample_fmt = AV_SAMPLE_FMT_FLTP;
        e.sample_rate = sound.rate;
        av_channel_layout_default(&e.ch_layout, sound.channels);
        e.bit_rate = 96000L * sound.channels;
        // One tick is one sample, so a piece's timestamp is the index of its first sample.
        e.time_base = AVRational{1, sound.rate};
        e.flags |= AV_CODEC_FLAG_BITEXACT;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int r = avcodec_open2(&e, aac, nullptr); r < 0)
            return "cannot open the aac encoder (" + averror(r) + ")";
        track.stream = avformat_new_stream(format.get(), nullptr);
        if (!track.stream)
            return "cannot add a sound stream";
        track.stream->time_base = e.time_base;
        if (const int r = avcodec_parameters_from_context(track.stream->codecpar, &e); r < 0)
            return "cannot describe the sound stream (" + averror(r) + ")";
        if (sound.broken) {
            // The muxer copies the configuration when the header is written, so it is replaced
            // before; the packets stay as the encoder made them.
            const std::vector<std::uint8_t> config = refusedAacConfig(sound.rate, sound.channels);
            AVCodecParameters& par = *track.stream->codecpar;
            // The stream's parameters own this buffer and FFmpeg frees it later, so the
            // replacement must come from FFmpeg's allocator, with the zeroed padding its parsers
            // may read past the end.
            av_freep(&par.extradata);
            par.extradata = static_cast<std::uint8_t*>(
                av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!par.extradata)
                return "out of memory";
            std::memcpy(par.extradata, config.data(), config.size());
            par.extradata_size = static_cast<int>(config.size());
        }
        track.frame.reset(av_frame_alloc());
        if (!track.frame)
            return "out of memory";
        track.frame->format = e.sample_fmt;
        track.frame->sample_rate = e.sample_rate;
        // A frame size of 0 means the encoder takes any length; 1024 is used then, and encodeSound
        // must use the same size to stay inside this buffer.
        track.frame->nb_samples = e.frame_size > 0 ? e.frame_size : 1024;
        if (const int r = av_channel_layout_copy(&track.frame->ch_layout, &e.ch_layout); r < 0)
            return "cannot describe the sound's channels (" + averror(r) + ")";
        if (const int r = av_frame_get_buffer(track.frame.get(), 0); r < 0)
            return "cannot make a piece of sound (" + averror(r) + ")";
        // Multiplies before dividing, in 64 bits, so that little is lost to rounding: 20 frames at
        // 10 a second and 48000 samples a second give 96000.
        track.total = static_cast<std::int64_t>(video.frames) * sound.rate / video.framesPerSecond;
    }

    if (const int r = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE); r < 0)
        return "cannot write " + path + " (" + averror(r) + ")";
    // Both streams must be complete by now, since the header is built from their parameters.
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
    // The size stays the same; only the pixel format changes, from packed RGB to the encoder's
    // planar YUV.
    std::unique_ptr<SwsContext, FreeScaler> scaler(
        sws_getContext(video.width, video.height, AV_PIX_FMT_RGB24, video.width, video.height,
                       AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_BITEXACT, nullptr, nullptr, nullptr));
    if (!scaler)
        return "cannot make a colour converter";

    // Writes out every packet the encoder has ready. EAGAIN means it wants another frame first,
    // and EOF that a flush is complete; both are normal ends.
    auto drain = [&]() -> std::optional<std::string> {
        for (;;) {
            const int r = avcodec_receive_packet(encoder.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return std::nullopt;
            if (r < 0)
                return "the encoder failed (" + averror(r) + ")";
            // Every frame lasts one tick of the frame rate, the last one too, so that the file
            // plays exactly frames / rate seconds.
            if (packet->duration <= 0)
                packet->duration = 1;
            // Comes after the duration is set, because that is in encoder ticks too. From a base
            // of 1/10 to one of 1/10240, timestamp 3 becomes 3072.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so it can be
            // reused without being cleared.
            if (const int w = av_interleaved_write_frame(format.get(), packet.get()); w < 0)
                return "cannot write a frame (" + averror(w) + ")";
        }
    };

    auto drainSound = [&]() -> std::optional<std::string> {
        for (;;) {
            const int r = avcodec_receive_packet(track.encoder.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return std::nullopt;
            if (r < 0)
                return "the sound encoder failed (" + averror(r) + ")";
            av_packet_rescale_ts(packet.get(), track.encoder->time_base, track.stream->time_base);
            packet->stream_index = track.stream->index;
            if (const int w = av_interleaved_write_frame(format.get(), packet.get()); w < 0)
                return "cannot write a piece of sound (" + averror(w) + ")";
        }
    };
    // Encodes the sound up to sample `until`, so that sound and pictures are written side by side.
    auto encodeSound = [&](std::int64_t until) -> std::optional<std::string> {
        AVFrame& f = *track.frame;
        const int size = track.encoder->frame_size > 0 ? track.encoder->frame_size : 1024;
        // Works in whole pieces, so it may run past `until`: at 48000 and 10 frames a second, the
        // first call asks for 4800 samples and five pieces of 1024 give 5120. The next call
        // carries on from there.
        while (track.next < std::min(until, track.total)) {
            // The encoder may still hold the last piece; this gives the frame a fresh buffer in
            // that case instead of overwriting it.
            if (const int r = av_frame_make_writable(&f); r < 0)
                return "cannot reuse the piece of sound (" + averror(r) + ")";
            // Only the track's last piece can be shorter: 96000 samples make 93 full pieces and
            // one of 768.
            const int n = static_cast<int>(std::min<std::int64_t>(size, track.total - track.next));
            f.nb_samples = n;
            for (int c = 0; c < f.ch_layout.nb_channels; ++c) {
                auto* out = reinterpret_cast<float*>(f.data[c]);
                for (int i = 0; i < n; ++i)
                    out[i] = clickSample(*video.sound, track.next + i);
            }
            f.pts = track.next;
            track.next += n;
            if (const int r = avcodec_send_frame(track.encoder.get(), &f); r < 0)
                return "the sound encoder refused a piece (" + averror(r) + ")";
            if (auto problem = drainSound())
                return problem;
        }
        return std::nullopt;
    };

    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(video.width) *
                                  static_cast<std::size_t>(video.height) * 3);
    for (int i = 0; i < video.frames; ++i) {
        if (const int r = av_frame_make_writable(frame.get()); r < 0)
            return "cannot reuse the picture (" + averror(r) + ")";
        if (!video.secondColours.empty()) {
            // One solid colour a second.
            const auto second = static_cast<std::size_t>(i / video.framesPerSecond);
            // The last colour holds once the list runs out: with 3 colours at 10 frames a second,
            // frame 45 is in second 4 and takes index 2.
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
                    // Bands are 8 pixels wide and move 4 pixels left a frame. Three bands span 24
                    // pixels, so the pattern comes round again after 6 frames.
                    const int band = ((x + 4 * i) / 8) % 3;
                    p[0] = band == 0 ? 220 : 30;
                    p[1] = band == 1 ? 200 : 40;
                    // The blue shade grows with the row, and the cast keeps the low 8 bits, so at
                    // row 196 it starts again from 0.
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
        if (track.encoder) {
            // The sample at which this picture ends. For the last picture it equals the track's
            // total, so all the sound has been sent before the flush below.
            const std::int64_t until =
                static_cast<std::int64_t>(i + 1) * video.sound->rate / video.framesPerSecond;
            if (auto problem = encodeSound(until))
                return problem;
        }
    }
    // A null frame tells the encoder that no more input comes, so that draining yields the packets
    // it was still holding.
    if (const int r = avcodec_send_frame(encoder.get(), nullptr); r < 0)
        return "cannot finish the encoding (" + averror(r) + ")";
    if (auto problem = drain())
        return problem;
    if (track.encoder) {
        if (const int r = avcodec_send_frame(track.encoder.get(), nullptr); r < 0)
            return "cannot finish the sound (" + averror(r) + ")";
        if (auto problem = drainSound())
            return problem;
    }
    // Writes the index that players need to find the packets, so it must come after both encoders
    // are drained.
    if (const int r = av_write_trailer(format.get()); r < 0)
        return "cannot finish the MP4 file (" + averror(r) + ")";
    return std::nullopt;
}

} // namespace aula::tools
