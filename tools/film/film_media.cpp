/*
 * Encodes RGBA pictures and mono float samples into an MP4 through FFmpeg, and decodes such a file
 * back into pictures, samples and stream facts. FilmWriter only forwards to FilmEncoder, whose
 * calls run in the order open, addFrame per picture, finish: each picture is converted to YUV,
 * sent to the encoder, and its packets drained into the muxer, with the sound following in finish.
 * readFilm runs the other way, handing each packet to the decoder of its stream and collecting
 * what comes out. Both directions and throughFilmColours get their converters from makeScaler, so
 * their colours agree. Failures come back as text, not as exceptions.
 */
#include "film/film_media.h"

#include "video/av_handles.h"

#include <algorithm>
#include <cstring>
#include <mutex>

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

using Codec = std::unique_ptr<AVCodecContext, FreeCodec>;
using Frame = std::unique_ptr<AVFrame, FreeFrame>;
using Packet = std::unique_ptr<AVPacket, FreePacket>;
using Scaler = std::unique_ptr<SwsContext, FreeScaler>;

// Both ways between RGBA and the film's 4:2:0 pictures use the same conversion (BT.601, limited
// range, as the stream says), so that a fresh render put through it compares with a decoded frame.
constexpr int kScaleFlags = SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

// Source and destination have the same size, so the picture is not resized; only the pixel format
// changes, though the half-size chroma planes are still filtered. An empty handle means that the
// converter could not be made, which callers must test before sws_scale.
Scaler makeScaler(int width, int height, AVPixelFormat from, AVPixelFormat to) {
    return Scaler(sws_getContext(width, height, from, width, height, to, kScaleFlags, nullptr,
                                 nullptr, nullptr));
}

// Runs at the start of both writing and reading. The log level belongs to the whole process, so it
// also silences FFmpeg for other code in the program.
void quietLibraries() {
    // The libraries' own messages are noise here; real problems come back as results.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace

// Kept out of the unnamed namespace because the header forward-declares it for FilmWriter. One
// encoder serves one film: open does not set frames_ back to zero. Members are destroyed in
// reverse order, so the converter, packet, frames and codecs go before output_.
class FilmEncoder {
public:
    std::optional<std::string> open(const std::filesystem::path& file, const FilmFormat& format);
    std::optional<std::string> addFrame(const FilmPicture& picture);
    std::optional<std::string> finish(std::vector<float> sound);

private:
    std::optional<std::string> drain(AVCodecContext& codec, AVStream& stream);
    std::optional<std::string> encodeSound();

    FilmFormat format_;
    std::vector<float> sound_;
    std::unique_ptr<AVFormatContext, CloseOutput> output_;
    Codec video_;
    Codec audio_;
    // Both streams belong to output_, so these pointers must not be used once finish has reset it.
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    // picture_, samples_ and packet_ are allocated once in open and reused for each picture, block
    // and packet.
    Frame picture_;
    Frame samples_;
    Packet packet_;
    Scaler scaler_;
    // Pictures taken so far, which is also the index and the timestamp of the next one.
    std::int64_t frames_ = 0;
};

std::optional<std::string> FilmEncoder::open(const std::filesystem::path& file,
                                             const FilmFormat& format) {
    // Each chroma plane has half the width and half the height, so 640x360 gives 320x180, while
    // 641x360 is refused here.
    if (format.width <= 0 || format.height <= 0 || format.width % 2 || format.height % 2)
        return "the picture size must be even and positive, not " + std::to_string(format.width) +
               "x" + std::to_string(format.height);
    quietLibraries();
    format_ = format;
    const std::string path = file.string();
    AVFormatContext* raw = nullptr;
    // The container is named outright because the path need not end in .mp4: the film tool writes
    // to a name ending in .part, from which FFmpeg could not tell the format.
    if (const int r = avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str());
        r < 0 || !raw)
        return "cannot make an MP4 writer (" + averror(r) + ")";
    output_.reset(raw);
    // No version strings or times in the file, so that it comes out the same on every run.
    output_->flags |= AVFMT_FLAG_BITEXACT;
    // The sound comes after every picture: the muxer waits for it however long the pictures run
    // ahead, and interleaves the two by time.
    output_->max_interleave_delta = 0;

    // Asked for by name, not by codec id, since another H.264 encoder would not know the
    // x264-params option set below.
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264)
        return "this FFmpeg build has no libx264 encoder";
    video_.reset(avcodec_alloc_context3(x264));
    if (!video_)
        return "cannot make the H.264 encoder";
    video_->width = format.width;
    video_->height = format.height;
    // One tick is one frame, so a picture's index serves as its timestamp: at 24 frames a second,
    // frame 48 lies at 48/24 = 2 s.
    video_->time_base = AVRational{1, format.framesPerSecond};
    video_->framerate = AVRational{format.framesPerSecond, 1};
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    // These two only label the stream for whoever plays it; the conversion itself happens in
    // scaler_, and the labels have to agree with it.
    video_->colorspace = AVCOL_SPC_SMPTE170M;
    video_->color_range = AVCOL_RANGE_MPEG;
    // A key frame every two seconds, and no frames out of order: every packet's time is its own.
    video_->gop_size = 2 * format.framesPerSecond;
    video_->max_b_frames = 0;
    video_->thread_count = 1;
    video_->flags |= AV_CODEC_FLAG_BITEXACT;
    // MP4 keeps the codec's parameter sets in the file's header instead of in the packets. The
    // flag must be set before avcodec_open2, which is when the encoder prepares them.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "slow", 0);
    av_dict_set(&options, "crf", "21", 0);
    av_dict_set(&options, "x264-params", "threads=1:sliced-threads=0:lookahead-threads=1", 0);
    int opened = avcodec_open2(video_.get(), x264, &options);
    // Freed before the result is tested, so that the failure path does not leak the dictionary.
    av_dict_free(&options);
    if (opened < 0)
        return "cannot open the libx264 encoder (" + averror(opened) + ")";

    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac)
        return "this FFmpeg build has no AAC encoder";
    audio_.reset(avcodec_alloc_context3(aac));
    if (!audio_)
        return "cannot make the AAC encoder";
    // Planar float is what FFmpeg's AAC encoder takes. With a single channel the one plane is
    // simply the samples in order, which is why encodeSound can copy straight into data[0].
    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio_->sample_rate = format.sampleRate;
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->bit_rate = 64000;
    // One tick is one sample, so a block's timestamp is the index of its first sample.
    audio_->time_base = AVRational{1, format.sampleRate};
    audio_->thread_count = 1;
    audio_->flags |= AV_CODEC_FLAG_BITEXACT;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (opened = avcodec_open2(audio_.get(), aac, nullptr); opened < 0)
        return "cannot open the AAC encoder (" + averror(opened) + ")";

    videoStream_ = avformat_new_stream(output_.get(), nullptr);
    audioStream_ = avformat_new_stream(output_.get(), nullptr);
    if (!videoStream_ || !audioStream_)
        return "cannot add the film's streams";
    // These are requests: avformat_write_header may choose other time bases, so drain reads them
    // from the streams again for each packet.
    videoStream_->time_base = video_->time_base;
    audioStream_->time_base = audio_->time_base;
    // Must follow avcodec_open2, because the parameters copied here include the header data that
    // opening the encoder produced.
    if (const int r = avcodec_parameters_from_context(videoStream_->codecpar, video_.get()); r < 0)
        return "cannot describe the picture stream (" + averror(r) + ")";
    if (const int r = avcodec_parameters_from_context(audioStream_->codecpar, audio_.get()); r < 0)
        return "cannot describe the sound track (" + averror(r) + ")";
    // The first step that touches the disk. With both encoders already open, a missing or unusable
    // encoder leaves no file behind.
    if (const int r = avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE); r < 0)
        return "cannot write " + path + " (" + averror(r) + ")";
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "+faststart", 0);
    const int header = avformat_write_header(output_.get(), &muxing);
    av_dict_free(&muxing);
    if (header < 0)
        return "cannot write the MP4 header (" + averror(header) + ")";

    picture_.reset(av_frame_alloc());
    samples_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!picture_ || !samples_ || !packet_)
        return "out of memory";
    picture_->format = video_->pix_fmt;
    picture_->width = format.width;
    picture_->height = format.height;
    // Needs the format and size set above. FFmpeg may pad the rows for alignment, so code that
    // fills the picture must go by linesize, not by the width.
    if (const int r = av_frame_get_buffer(picture_.get(), 0); r < 0)
        return "cannot make a picture (" + averror(r) + ")";
    samples_->format = audio_->sample_fmt;
    // The encoder sets frame_size when it is opened, so the block cannot be sized any earlier.
    samples_->nb_samples = audio_->frame_size;
    samples_->sample_rate = format.sampleRate;
    if (const int r = av_channel_layout_copy(&samples_->ch_layout, &audio_->ch_layout); r < 0)
        return "cannot describe the sound's channels (" + averror(r) + ")";
    if (const int r = av_frame_get_buffer(samples_.get(), 0); r < 0)
        return "cannot make a block of sound (" + averror(r) + ")";
    scaler_ = makeScaler(format.width, format.height, AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV420P);
    if (!scaler_)
        return "cannot make a colour converter";
    return std::nullopt;
}

// Moves the finished packets of one encoder into the muxer, and must run after each send so that
// the encoder has room for more input. EAGAIN (it wants more input) and EOF (it has been flushed)
// are both normal ends of the loop, so the same method serves during encoding and at the end.
std::optional<std::string> FilmEncoder::drain(AVCodecContext& codec, AVStream& stream) {
    for (;;) {
        const int r = avcodec_receive_packet(&codec, packet_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return std::nullopt;
        if (r < 0)
            return std::string("the ") + codec.codec->name + " encoder failed (" + averror(r) + ")";
        // Every picture lasts one tick of the frame rate, the last one too, so that the film
        // plays exactly frames / rate seconds.
        if (packet_->duration <= 0 && &stream == videoStream_)
            packet_->duration = 1;
        // Converts times and duration together, so the duration must be set first. If the muxer
        // chose ticks of 1/12288 s for a 24 frame film, frame 48 becomes 48 * 12288 / 24 = 24576
        // and its duration 512.
        av_packet_rescale_ts(packet_.get(), codec.time_base, stream.time_base);
        packet_->stream_index = stream.index;
        // The muxer takes over the packet's data and leaves packet_ blank, so the next turn can
        // reuse it without an unref.
        if (const int w = av_interleaved_write_frame(output_.get(), packet_.get()); w < 0)
            return "cannot write a packet (" + averror(w) + ")";
    }
}

// Expects sound_ to be a whole number of blocks, as finish cuts it: each turn copies a full block,
// and a shorter rest would be read past its end. With no samples it sends nothing.
std::optional<std::string> FilmEncoder::encodeSound() {
    const auto block = static_cast<std::size_t>(audio_->frame_size);
    for (std::size_t sent = 0; sent < sound_.size(); sent += block) {
        // The encoder may still hold a reference to the last block's buffer; this gives the frame
        // a buffer of its own in that case, so that the copy does not change samples already sent.
        if (const int r = av_frame_make_writable(samples_.get()); r < 0)
            return "cannot reuse a block of sound (" + averror(r) + ")";
        auto* out = reinterpret_cast<float*>(samples_->data[0]);
        std::copy_n(sound_.begin() + static_cast<std::ptrdiff_t>(sent), block, out);
        // With blocks of 1024 samples the timestamps run 0, 1024, 2048 and so on.
        samples_->pts = static_cast<std::int64_t>(sent);
        if (const int r = avcodec_send_frame(audio_.get(), samples_.get()); r < 0)
            return "the AAC encoder refused a block (" + averror(r) + ")";
        if (auto problem = drain(*audio_, *audioStream_))
            return problem;
    }
    return std::nullopt;
}

// Refuses a picture of another size before touching it, since scaler_ and picture_ were made for
// the film's size. The message names the index that the picture would have had.
std::optional<std::string> FilmEncoder::addFrame(const FilmPicture& picture) {
    if (picture.width != format_.width || picture.height != format_.height)
        return "frame " + std::to_string(frames_) + " is " + std::to_string(picture.width) + "x" +
               std::to_string(picture.height) + ", not the film's " +
               std::to_string(format_.width) + "x" + std::to_string(format_.height);
    // As with the sound blocks, the encoder may still refer to the previous picture, for example
    // in its lookahead.
    if (const int r = av_frame_make_writable(picture_.get()); r < 0)
        return "cannot reuse the picture (" + averror(r) + ")";
    // The converter reads height rows of width * 4 bytes, 2560 for a width of 640, so rgba must be
    // packed and full size; only the stated width and height are compared above.
    const std::uint8_t* planes[1] = {picture.rgba.data()};
    const int strides[1] = {picture.width * 4};
    sws_scale(scaler_.get(), planes, strides, 0, picture.height, picture_->data,
              picture_->linesize);
    // The timestamp takes the count before it is raised, so the first picture is at 0.
    picture_->pts = frames_++;
    if (const int r = avcodec_send_frame(video_.get(), picture_.get()); r < 0)
        return "the H.264 encoder refused a frame (" + averror(r) + ")";
    return drain(*video_, *videoStream_);
}

std::optional<std::string> FilmEncoder::finish(std::vector<float> sound) {
    // Whole blocks only: a last block padded to a whole one would make the sound track, and so
    // the film, outlast the pictures.
    const auto block = static_cast<std::size_t>(audio_->frame_size);
    sound_ = std::move(sound);
    // For example, 16 s at 44100 Hz is 705600 samples; in blocks of 1024 that is 689 whole ones,
    // 705536 samples, and the last 64 are dropped. Sound shorter than one block becomes empty.
    sound_.resize(sound_.size() / block * block);
    if (auto problem = encodeSound())
        return problem;
    for (auto [codec, stream] :
         {std::pair{video_.get(), videoStream_}, std::pair{audio_.get(), audioStream_}}) {
        // A null frame tells the encoder that no more input follows, so it gives up the packets it
        // was holding. It takes no frames after this, so the film cannot be continued.
        if (const int r = avcodec_send_frame(codec, nullptr); r < 0)
            return "cannot finish the encoding (" + averror(r) + ")";
        if (auto problem = drain(*codec, *stream))
            return problem;
    }
    // Comes after both encoders are drained: it writes out what the muxer still queues and then
    // the index, which has to cover the last packets.
    if (const int r = av_write_trailer(output_.get()); r < 0)
        return "cannot finish the MP4 file (" + averror(r) + ")";
    // Given up here instead of with the writer, since the film tool renames the file while its
    // FilmWriter still exists.
    output_.reset();
    return std::nullopt;
}

// The constructor and destructor are defined here because unique_ptr needs the complete
// FilmEncoder to destroy it, and the header only declares the name.
FilmWriter::FilmWriter() : encoder_(std::make_unique<FilmEncoder>()) {}
FilmWriter::~FilmWriter() = default;

std::optional<std::string> FilmWriter::open(const std::filesystem::path& file,
                                            const FilmFormat& format) {
    return encoder_->open(file, format);
}

std::optional<std::string> FilmWriter::addFrame(const FilmPicture& picture) {
    return encoder_->addFrame(picture);
}

std::optional<std::string> FilmWriter::finish(std::vector<float> sound) {
    return encoder_->finish(std::move(sound));
}

namespace {

// The decoder of one stream, or nothing when the file has no stream of that kind.
std::optional<std::string> openDecoder(AVFormatContext& input, AVMediaType kind, int& index,
                                       Codec& decoder) {
    // Without such a stream, index becomes a negative error code. No packet carries a negative
    // stream index, so readFilm's matching stays correct, and the empty decoder tells the caller
    // that the stream is absent.
    index = av_find_best_stream(&input, kind, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVCodecParameters* parameters = input.streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return std::string("no decoder for its ") + avcodec_get_name(parameters->codec_id) +
               " stream";
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder)
        return "cannot make a decoder";
    decoder->thread_count = 1;
    // Has to come before opening: in MP4 the decoder's setup data is in the file's header, not in
    // the packets.
    if (const int r = avcodec_parameters_to_context(decoder.get(), parameters); r < 0)
        return "cannot read its stream's settings (" + averror(r) + ")";
    if (const int r = avcodec_open2(decoder.get(), codec, nullptr); r < 0)
        return std::string("cannot open its ") + codec->name + " decoder (" + averror(r) + ")";
    return std::nullopt;
}

} // namespace

// Describes the streams first, then decodes packet by packet, then flushes the decoders. After a
// failure the outputs may be partly filled. An index in keep past the last frame yields no
// picture, so callers compare the two sizes. An index must not appear twice: with {0, 2, 2, 26},
// frame 2 is taken once, the second 2 can no longer match, and 26 is not reached.
std::optional<std::string> readFilm(const std::filesystem::path& file,
                                    const std::vector<std::int64_t>& keep, FilmStreams& streams,
                                    std::vector<FilmPicture>& pictures, std::vector<float>& sound) {
    quietLibraries();
    streams = {};
    pictures.clear();
    sound.clear();
    AVFormatContext* raw = nullptr;
    if (const int r = avformat_open_input(&raw, file.string().c_str(), nullptr, nullptr); r < 0)
        return "cannot open it as a film (" + averror(r) + ")";
    // Wrapped only after success, because avformat_open_input frees the context itself when it
    // fails.
    std::unique_ptr<AVFormatContext, CloseInput> input(raw);
    // Reads ahead into the file to fill in facts such as the average frame rate. The packets it
    // reads are buffered, so av_read_frame still delivers them.
    if (const int r = avformat_find_stream_info(input.get(), nullptr); r < 0)
        return "cannot read its streams (" + averror(r) + ")";
    // The container counts in microseconds, so 16000000 gives 16.0 s. An unknown duration is a
    // negative marker and leaves 0.
    if (input->duration > 0)
        streams.duration = static_cast<double>(input->duration) / AV_TIME_BASE;

    int videoIndex = -1, audioIndex = -1;
    Codec video, audio;
    if (auto problem = openDecoder(*input, AVMEDIA_TYPE_VIDEO, videoIndex, video))
        return problem;
    if (auto problem = openDecoder(*input, AVMEDIA_TYPE_AUDIO, audioIndex, audio))
        return problem;
    Scaler scaler;
    if (video) {
        streams.videoCodec = video->codec->name;
        streams.width = video->width;
        streams.height = video->height;
        const AVStream* s = input->streams[videoIndex];
        // A zero denominator means that the rate is unknown; framesPerSecond then stays 0.
        if (s->avg_frame_rate.den > 0)
            streams.framesPerSecond = av_q2d(s->avg_frame_rate);
        scaler = makeScaler(video->width, video->height, video->pix_fmt, AV_PIX_FMT_RGBA);
        if (!scaler)
            return "cannot make a colour converter for its pictures";
    }
    AVRational audioTimeBase{1, 1};
    if (audio) {
        streams.audioCodec = audio->codec->name;
        streams.sampleRate = audio->sample_rate;
        streams.channels = audio->ch_layout.nb_channels;
        // Packets go to the decoder with their times unchanged, so decoded blocks are stamped in
        // the stream's time base, not in samples.
        audioTimeBase = input->streams[audioIndex]->time_base;
    }

    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    if (!frame || !packet)
        return "out of memory";
    // The next wanted index; it only moves forward, which is why keep must be sorted.
    auto keepIt = keep.begin();
    // Takes the frames that a decoder has ready, the reading counterpart of FilmEncoder::drain. It
    // works on the shared frame, keepIt and the caller's outputs, so one lambda serves both the
    // main loop and the final flush.
    auto receive = [&](AVCodecContext& decoder) -> std::optional<std::string> {
        for (;;) {
            const int r = avcodec_receive_frame(&decoder, frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return std::nullopt;
            if (r < 0)
                return "a frame does not decode (" + averror(r) + ")";
            if (&decoder == video.get()) {
                // streams.frames has not yet been raised for this frame, so here it is the frame's
                // own index, counted from 0 in the order the decoder delivers.
                if (keepIt != keep.end() && *keepIt == streams.frames) {
                    FilmPicture p{frame->width, frame->height, {}};
                    // The cast makes the whole product std::size_t; 640x360 needs 921600 bytes.
                    // The buffer must have its full size beforehand, because sws_scale writes into
                    // it directly.
                    p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
                    std::uint8_t* planes[1] = {p.rgba.data()};
                    const int strides[1] = {p.width * 4};
                    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes,
                              strides);
                    pictures.push_back(std::move(p));
                    ++keepIt;
                }
                // Frames that are not kept count too, so the total can be compared with the film's
                // expected length.
                ++streams.frames;
            } else {
                // Each block of sound goes where its time says, so that a gap or the encoder's
                // start-up delay does not shift what follows.
                const std::int64_t at =
                    frame->best_effort_timestamp == AV_NOPTS_VALUE
                        ? static_cast<std::int64_t>(sound.size())
                        : av_rescale_q(frame->best_effort_timestamp, audioTimeBase,
                                       AVRational{1, decoder.sample_rate});
                // A block stamped before zero, such as the encoder's lead-in, is dropped whole. At
                // 44100 Hz a block at -1024 samples is skipped, and the next, at 0, starts the
                // track.
                if (at < 0)
                    continue;
                const int channels = frame->ch_layout.nb_channels;
                const auto format = static_cast<AVSampleFormat>(frame->format);
                // Both accepted layouts are float: planar has one array per channel, packed keeps
                // the channels interleaved in a single array. Anything else would be misread by
                // the casts below.
                if (format != AV_SAMPLE_FMT_FLTP && format != AV_SAMPLE_FMT_FLT)
                    return std::string("its sound decodes as ") + av_get_sample_fmt_name(format) +
                           ", which this reader does not take";
                const auto start = static_cast<std::size_t>(at);
                // Only ever grows the track, filling with silence. With 1024 samples held, a block
                // of 1024 at 2048 makes it 3072 long, and 1024 to 2047 stay silent. Where blocks
                // overlap, the later one overwrites.
                if (sound.size() < start + static_cast<std::size_t>(frame->nb_samples))
                    sound.resize(start + static_cast<std::size_t>(frame->nb_samples), 0.0f);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    // Mixes to mono by the mean, so that the level does not grow with the channel
                    // count: 0.5 and -0.1 give 0.2. In packed stereo, sample 2 of channel 1 is at
                    // 2 * 2 + 1 = 5.
                    float sum = 0.0f;
                    for (int c = 0; c < channels; ++c)
                        sum += format == AV_SAMPLE_FMT_FLTP
                                   ? reinterpret_cast<const float*>(frame->extended_data[c])[i]
                                   : reinterpret_cast<const float*>(
                                         frame->extended_data[0])[i * channels + c];
                    sound[start + static_cast<std::size_t>(i)] = sum / static_cast<float>(channels);
                }
            }
        }
    };
    for (;;) {
        const int r = av_read_frame(input.get(), packet.get());
        if (r == AVERROR_EOF)
            break;
        if (r < 0)
            return "cannot read a packet (" + averror(r) + ")";
        // Packets of other streams, such as subtitles or a second sound track, get no decoder and
        // are passed over.
        AVCodecContext* decoder = packet->stream_index == videoIndex   ? video.get()
                                  : packet->stream_index == audioIndex ? audio.get()
                                                                       : nullptr;
        if (decoder) {
            const int sent = avcodec_send_packet(decoder, packet.get());
            // Released before the result is looked at. The decoder keeps its own reference to what
            // it needs, and the packet must be empty for the next read.
            av_packet_unref(packet.get());
            if (sent < 0)
                return "a packet does not decode (" + averror(sent) + ")";
            // Emptying the decoder after each packet keeps it ready to accept the next one.
            if (auto problem = receive(*decoder))
                return problem;
        } else {
            av_packet_unref(packet.get());
        }
    }
    // Decoders may hold frames back until they know that nothing follows. Without this flush the
    // last pictures could be missing, and the frame count too low.
    for (AVCodecContext* decoder : {video.get(), audio.get()})
        if (decoder) {
            avcodec_send_packet(decoder, nullptr);
            if (auto problem = receive(*decoder))
                return problem;
        }
    return std::nullopt;
}

// Repeats the conversions of addFrame and readFilm with no encoder between them, leaving just the
// rounding and the chroma halving. The 4:2:0 picture has no alpha, so the input's alpha does not
// survive. As in addFrame, rgba must hold width * height * 4 bytes.
std::optional<FilmPicture> throughFilmColours(const FilmPicture& picture) {
    FilmPicture out{picture.width, picture.height, std::vector<std::uint8_t>(picture.rgba.size())};
    Scaler there = makeScaler(picture.width, picture.height, AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV420P);
    Scaler back = makeScaler(picture.width, picture.height, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA);
    Frame yuv(av_frame_alloc());
    if (!there || !back || !yuv)
        return std::nullopt;
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = picture.width;
    yuv->height = picture.height;
    if (av_frame_get_buffer(yuv.get(), 0) < 0)
        return std::nullopt;
    const std::uint8_t* in[1] = {picture.rgba.data()};
    const int inStrides[1] = {picture.width * 4};
    sws_scale(there.get(), in, inStrides, 0, picture.height, yuv->data, yuv->linesize);
    std::uint8_t* outPlanes[1] = {out.rgba.data()};
    const int outStrides[1] = {picture.width * 4};
    // The YUV rows may be padded and go by linesize, while the RGBA rows on both sides are packed
    // at width * 4 bytes.
    sws_scale(back.get(), yuv->data, yuv->linesize, 0, picture.height, outPlanes, outStrides);
    return out;
}

} // namespace aula::tools
