/*
 * Encodes each picture as it arrives but holds the packets and the raw sound in memory, and builds
 * the Matroska clip only at the end. Create sets up the container, encoder, reused frame and
 * colour converter; AddFrame converts, encodes and drains; AddSound just appends samples. Finish
 * flushes the encoder, then writes header, pictures, sound and trailer through callbacks that fill
 * a byte vector. All of it shares one MovieWriterState, whose finished flag turns away calls made
 * after Finish.
 */
#include "platform/movie/MovieWriter.h"

#include "platform/DebugPrint.h"
#include "platform/movie/FFmpegFunctions.h"
#include "platform/movie/MovieClip.h"

#include <algorithm>
#include <cstring>

namespace platform
{

namespace
{

constexpr int kSoundPacketFrames = 1024;
constexpr int kWriterBufferSize = 32 * 1024;

} // namespace

// An in-memory file for FFmpeg to write to. The position moves freely by seeking, while bytes only
// ever grows until Finish moves it out.
struct MovieWriterSink
{
    std::vector<uint8_t> bytes;
    int64_t position = 0;
};

namespace
{

// Writes at the current position, overwriting what lies there and growing the vector only past its
// end: with 100 bytes, position 90 and size 20, ten bytes are replaced and ten added.
int WriteSink(void* opaque, uint8_t* buffer, int size)
{
    auto* sink = static_cast<MovieWriterSink*>(opaque);
    if (size <= 0)
        return 0;
    const size_t end = size_t(sink->position) + size_t(size);
    if (sink->bytes.size() < end)
        sink->bytes.resize(end);
    std::memcpy(sink->bytes.data() + sink->position, buffer, size_t(size));
    sink->position = int64_t(end);
    return size;
}

// Lets the muxer go back and fill in values it learns late. AVSEEK_SIZE asks for the length and
// must leave the position alone.
int64_t SeekSink(void* opaque, int64_t offset, int whence)
{
    auto* sink = static_cast<MovieWriterSink*>(opaque);
    if (whence & AVSEEK_SIZE)
        return int64_t(sink->bytes.size());
    int64_t target = 0;
    // AVSEEK_FORCE is only a hint bit, so it is masked off before whence is compared.
    switch (whence & ~AVSEEK_FORCE)
    {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = sink->position + offset;
        break;
    case SEEK_END:
        target = int64_t(sink->bytes.size()) + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    // A target beyond the end is accepted; the next write fills the gap with zeros through resize.
    sink->position = target;
    return target;
}

} // namespace

// Owns every FFmpeg object of one clip. The I/O context keeps a pointer to sink, so the state must
// stay at one address, which its place on the heap ensures.
struct MovieWriterState
{
    MovieWriterOptions options;
    MovieWriterSink sink;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    std::vector<AVPacket*> packets; // encoded pictures, in stream units of the encoder
    // Single samples, interleaved: a stereo frame takes two entries.
    std::vector<int16_t> sound;
    // Counts pictures, as one tick of the encoder's time base is one picture.
    int64_t nextPts = 0;
    bool finished = false;

    // Also cleans up after a Create that stopped halfway, so members may still be null here.
    ~MovieWriterState()
    {
        for (AVPacket*& packet : packets)
            FFmpeg().av_packet_free(&packet);
        FFmpeg().sws_freeContext(scaler);
        FFmpeg().av_frame_free(&frame);
        FFmpeg().avcodec_free_context(&video);
        if (format)
        {
            // The I/O context is this state's own, so it is detached from the format and released
            // separately.
            format->pb = nullptr;
            FFmpeg().avformat_free_context(format);
        }
        if (io)
        {
            // FFmpeg may have replaced the buffer given at the start, so the one to free is read
            // from the context, which does not free it itself.
            FFmpeg().av_freep(&io->buffer);
            FFmpeg().avio_context_free(&io);
        }
    }

    // Takes every packet the encoder has ready.
    bool Drain()
    {
        for (;;)
        {
            AVPacket* packet = FFmpeg().av_packet_alloc();
            if (!packet)
                return false;
            const int result = FFmpeg().avcodec_receive_packet(video, packet);
            if (result < 0)
            {
                FFmpeg().av_packet_free(&packet);
                // EAGAIN means the encoder wants another picture and EOF that it is fully flushed;
                // both are a normal end of the loop.
                return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
            }
            packets.push_back(packet);
        }
    }
};

MovieWriter::MovieWriter() = default;

MovieWriter::~MovieWriter() = default;

// Any early return drops the writer, whose state then frees whatever was made so far.
std::unique_ptr<MovieWriter> MovieWriter::Create(const MovieWriterOptions& options)
{
    if (!InstallMovieLog())
    {
        DebugPrintf("MovieWriter: without the encoder libraries no clip can be written\n");
        return nullptr;
    }
    if (options.width == 0 || options.height == 0 || options.width > 8192 ||
        options.height > 8192 || options.rateNumerator == 0 || options.rateDivisor == 0 ||
        options.soundChannels < 0 || options.soundChannels > 2 ||
        (options.soundChannels > 0 && options.soundRate <= 0) ||
        (options.alpha && options.codec != MovieCodec::Ffv1))
    {
        DebugPrintf("MovieWriter: the clip's settings are out of range\n");
        return nullptr;
    }
    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    writer->m_State = std::make_unique<MovieWriterState>();
    MovieWriterState& s = *writer->m_State;
    s.options = options;

    if (FFmpeg().avformat_alloc_output_context2(&s.format, nullptr, "matroska", nullptr) < 0 ||
        !s.format)
        return nullptr;
    s.format->flags |= AVFMT_FLAG_BITEXACT;
    auto* buffer = static_cast<uint8_t*>(FFmpeg().av_malloc(kWriterBufferSize));
    if (!buffer)
        return nullptr;
    // The 1 opens the context for writing, and there is no read callback.
    s.io = FFmpeg().avio_alloc_context(buffer, kWriterBufferSize, 1, &s.sink, nullptr, WriteSink,
                                       SeekSink);
    if (!s.io)
    {
        // The buffer passes to the context only on success, so here it is still ours to free.
        FFmpeg().av_free(buffer);
        return nullptr;
    }
    s.format->pb = s.io;

    const bool ffv1 = options.codec == MovieCodec::Ffv1;
    const AVCodec* codec =
        FFmpeg().avcodec_find_encoder(ffv1 ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_MPEG4);
    if (!codec)
    {
        DebugPrintf("MovieWriter: no encoder for the picture\n");
        return nullptr;
    }
    s.video = FFmpeg().avcodec_alloc_context3(codec);
    if (!s.video)
        return nullptr;
    s.video->width = int(options.width);
    s.video->height = int(options.height);
    // The time base is the rate turned over: 30000/1001 pictures a second give ticks of 1001/30000
    // second.
    s.video->time_base = AVRational{int(options.rateDivisor), int(options.rateNumerator)};
    s.video->framerate = AVRational{int(options.rateNumerator), int(options.rateDivisor)};
    s.video->pix_fmt =
        ffv1 ? (options.alpha ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_0RGB32) : AV_PIX_FMT_YUV420P;
    s.video->gop_size = 12;
    // Without B-frames the packets leave the encoder in display order.
    s.video->max_b_frames = 0;
    s.video->thread_count = 1;
    s.video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (!ffv1)
    {
        // Grows with the picture's area but not with its rate: 640x480 gives 1,228,800 bits a
        // second.
        s.video->bit_rate = int64_t(options.width) * options.height * 4;
        s.video->qmin = 2;
        s.video->qmax = 8;
    }
    // Such containers keep the codec's setup data in their own header, and the encoder must be
    // told before it is opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (FFmpeg().avcodec_open2(s.video, codec, nullptr) < 0)
    {
        DebugPrintf("MovieWriter: the picture encoder refuses %ux%u\n", options.width,
                    options.height);
        return nullptr;
    }
    s.videoStream = FFmpeg().avformat_new_stream(s.format, nullptr);
    if (!s.videoStream ||
        FFmpeg().avcodec_parameters_from_context(s.videoStream->codecpar, s.video) < 0)
        return nullptr;
    // Only a request: writing the header may choose another time base, which is why Finish
    // rescales every packet.
    s.videoStream->time_base = s.video->time_base;
    s.videoStream->avg_frame_rate = s.video->framerate;

    if (options.soundChannels > 0)
    {
        s.soundStream = FFmpeg().avformat_new_stream(s.format, nullptr);
        if (!s.soundStream)
            return nullptr;
        // Filled in by hand because sound has no encoder; the PCM samples are the packet data.
        AVCodecParameters* sound = s.soundStream->codecpar;
        sound->codec_type = AVMEDIA_TYPE_AUDIO;
        sound->codec_id = AV_CODEC_ID_PCM_S16LE;
        sound->format = AV_SAMPLE_FMT_S16;
        sound->sample_rate = options.soundRate;
        FFmpeg().av_channel_layout_default(&sound->ch_layout, options.soundChannels);
        sound->bits_per_coded_sample = 16;
        sound->block_align = 2 * options.soundChannels;
        sound->bit_rate = int64_t(options.soundRate) * 16 * options.soundChannels;
        s.soundStream->time_base = AVRational{1, options.soundRate};
    }

    s.frame = FFmpeg().av_frame_alloc();
    if (!s.frame)
        return nullptr;
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    s.frame->format = s.video->pix_fmt;
    s.frame->width = s.video->width;
    s.frame->height = s.video->height;
    if (FFmpeg().av_frame_get_buffer(s.frame, 0) < 0)
        return nullptr;
    // Source and target sizes are equal, so this converts only the pixel format.
    s.scaler = FFmpeg().sws_getContext(
        s.video->width, s.video->height, AV_PIX_FMT_BGRA, s.video->width, s.video->height,
        s.video->pix_fmt, SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return nullptr;
    return writer;
}

bool MovieWriter::AddFrame(const uint32_t* pixels, uint32_t pitch)
{
    MovieWriterState& s = *m_State;
    if (s.finished || !pixels || pitch < s.options.width * 4)
        return false;
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // fresh one in that case.
    if (FFmpeg().av_frame_make_writable(s.frame) < 0)
        return false;
    const uint8_t* planes[4] = {reinterpret_cast<const uint8_t*>(pixels), nullptr, nullptr,
                                nullptr};
    const int strides[4] = {int(pitch), 0, 0, 0};
    FFmpeg().sws_scale(s.scaler, planes, strides, 0, s.video->height, s.frame->data,
                       s.frame->linesize);
    // The number is used up even if the encoder then refuses the picture.
    s.frame->pts = s.nextPts++;
    if (FFmpeg().avcodec_send_frame(s.video, s.frame) < 0)
        return false;
    return s.Drain();
}

bool MovieWriter::AddSound(const int16_t* interleaved, int frames)
{
    MovieWriterState& s = *m_State;
    if (s.finished || !s.soundStream || !interleaved || frames < 0)
        return false;
    // Frames count once for all channels: 1024 stereo frames append 2048 samples.
    s.sound.insert(s.sound.end(), interleaved,
                   interleaved + size_t(frames) * size_t(s.options.soundChannels));
    return true;
}

bool MovieWriter::Finish(std::vector<uint8_t>& out)
{
    MovieWriterState& s = *m_State;
    if (s.finished)
        return false;
    // Set before anything can fail, so a failed Finish cannot be repeated.
    s.finished = true;
    // A null frame tells the encoder that no more pictures come, and Drain then collects those it
    // held back.
    if (FFmpeg().avcodec_send_frame(s.video, nullptr) < 0 || !s.Drain())
        return false;
    if (FFmpeg().avcodec_parameters_from_context(s.videoStream->codecpar, s.video) < 0)
        return false;
    AVDictionary* options = nullptr;
    FFmpeg().av_dict_set(&options, "fflags", "+bitexact", 0);
    const int header = FFmpeg().avformat_write_header(s.format, &options);
    // The call leaves unused options in the dictionary, so it is freed whether or not the header
    // succeeded.
    FFmpeg().av_dict_free(&options);
    if (header < 0)
    {
        DebugPrintf("MovieWriter: the container refuses the streams\n");
        return false;
    }
    bool ok = true;
    for (AVPacket* packet : s.packets)
    {
        packet->stream_index = s.videoStream->index;
        // Matroska counts milliseconds: at 30 pictures a second, picture 5 moves from tick 5 to
        // 167.
        FFmpeg().av_packet_rescale_ts(packet, s.video->time_base, s.videoStream->time_base);
        // The call takes over the packet's data but not the AVPacket itself, which the state's
        // destructor frees.
        if (FFmpeg().av_interleaved_write_frame(s.format, packet) < 0)
            ok = false;
    }
    if (s.soundStream)
    {
        const int channels = s.options.soundChannels;
        // Whole frames: 4800 stereo samples make 2400 frames, sent as packets of 1024, 1024 and
        // 352.
        const int64_t total = int64_t(s.sound.size()) / channels;
        for (int64_t first = 0; first < total && ok; first += kSoundPacketFrames)
        {
            const int count = int(std::min<int64_t>(kSoundPacketFrames, total - first));
            AVPacket* packet = FFmpeg().av_packet_alloc();
            if (!packet || FFmpeg().av_new_packet(packet, count * channels * 2) < 0)
            {
                FFmpeg().av_packet_free(&packet);
                ok = false;
                break;
            }
            for (int i = 0; i < count * channels; ++i)
            {
                const int16_t v = s.sound[size_t(first) * channels + size_t(i)];
                // Stored low byte first whatever the host's order, as the codec id demands: -2
                // becomes FE FF.
                packet->data[2 * i] = uint8_t(uint16_t(v) & 0xFF);
                packet->data[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
            }
            packet->stream_index = s.soundStream->index;
            // PCM needs no reordering, so both times are the index of the packet's first frame.
            packet->pts = packet->dts = first;
            packet->duration = count;
            packet->flags |= AV_PKT_FLAG_KEY;
            FFmpeg().av_packet_rescale_ts(packet, AVRational{1, s.options.soundRate},
                                          s.soundStream->time_base);
            if (FFmpeg().av_interleaved_write_frame(s.format, packet) < 0)
                ok = false;
            FFmpeg().av_packet_free(&packet);
        }
    }
    if (FFmpeg().av_write_trailer(s.format) < 0)
        ok = false;
    // Pushes what is left in the I/O buffer into the sink before its bytes are moved out.
    FFmpeg().avio_flush(s.io);
    if (!ok)
    {
        DebugPrintf("MovieWriter: the clip could not be written\n");
        return false;
    }
    out = std::move(s.sink.bytes);
    return true;
}

} // namespace platform
