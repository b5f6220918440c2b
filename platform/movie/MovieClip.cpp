/*
 * Plays a clip held in memory through FFmpeg. OpenMemory wraps the bytes in a custom reader, opens
 * the decoders, lists the video packets by time stamp and rewinds. DoFrame then reads packets
 * until the current frame is decoded, queueing the sound it meets on the way, and CopyToSurface
 * converts that picture. NextFrame and Goto choose the frame, while Wait and ShouldSkip compare
 * due times with the clock. They share MovieClipState, whose decodedFrame tells how far the
 * decoder has got and so whether DoFrame can decode on or has to seek.
 */
#include "platform/movie/MovieClip.h"

#include "platform/Audio.h"
#include "platform/DebugPrint.h"
#include "platform/Time.h"
#include "platform/movie/FFmpegFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform
{

namespace
{

// The containers and codecs a clip may use: the game's own clips and the
// ones our writers make (raw pictures: the captured AVI movies). Nothing
// else is probed or decoded.
constexpr const char* kClipFormats = "bink,matroska,webm,avi";
constexpr const char* kClipCodecs =
    "binkvideo,binkaudio_rdft,binkaudio_dct,mpeg4,ffv1,mjpeg,rawvideo,pcm_s16le,pcm_u8";
// Larger pictures than any screen shows are refused before a decoder
// allocates for them.
constexpr int kMaxClipSide = 8192;
constexpr int kIoBufferSize = 32 * 1024;

// FFmpeg's messages go to the engine's log; the library's chatter about
// damaged data it conceals stays out.
void ForwardFfmpegLog(void* object, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    int prefix = 1;
    FFmpeg().av_log_format_line2(object, level, format, arguments, line, int(sizeof line), &prefix);
    // The finished text goes through %s because it may hold percent signs of its own.
    DebugPrintf("MovieClip: %s", line);
}

} // namespace

bool InstallMovieLog()
{
    if (!LoadFFmpeg())
        return false;
    static std::once_flag once;
    // The callback is global to FFmpeg, so one installation serves all clips.
    std::call_once(once, [] { FFmpeg().av_log_set_callback(ForwardFfmpegLog); });
    return true;
}

struct MovieClipReader
{
    // The block is borrowed, not owned. ReadMemory and SeekMemory keep position within 0..size.
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
};

// One picture of the clip in presentation order.
struct MovieClipFrame
{
    int64_t pts = 0;
    bool key = false;
};

namespace
{

// FFmpeg's read callback: copies what is left, up to bufferSize. With 100 bytes left and a
// 32768-byte buffer it returns 100, and the next call returns AVERROR_EOF, since FFmpeg does not
// take 0 as the end of the data.
int ReadMemory(void* opaque, uint8_t* buffer, int bufferSize)
{
    auto* reader = static_cast<MovieClipReader*>(opaque);
    const int64_t left = reader->size - reader->position;
    if (left <= 0 || bufferSize <= 0)
        return AVERROR_EOF;
    const int count = int(std::min<int64_t>(left, bufferSize));
    std::memcpy(buffer, reader->data + reader->position, size_t(count));
    reader->position += count;
    return count;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<MovieClipReader*>(opaque);
    // AVSEEK_SIZE asks for the total size and must not move the position.
    if (whence & AVSEEK_SIZE)
        return reader->size;
    int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE)
    {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = reader->position + offset;
        break;
    case SEEK_END:
        target = reader->size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // A target equal to size is allowed: it is the end of the data, where the next read reports
    // EOF. A refused seek leaves the position as it was.
    if (target < 0 || target > reader->size)
        return AVERROR(EINVAL);
    reader->position = target;
    return target;
}

// FFmpeg names the 24 and 32-bit layouts by byte order in memory, MoviePixelFormat from the high
// bits down, hence RGB24 becomes BGR24. ARGB4444 is converted as BGRA first and packed down to 16
// bits by CopyToSurface, which also sets the fixed top bits of the X formats.
AVPixelFormat ToAvFormat(MoviePixelFormat format)
{
    switch (format)
    {
    case MoviePixelFormat::RGB24:
        return AV_PIX_FMT_BGR24;
    case MoviePixelFormat::XRGB32:
    case MoviePixelFormat::ARGB32:
    case MoviePixelFormat::ARGB4444:
        return AV_PIX_FMT_BGRA;
    case MoviePixelFormat::XRGB1555:
        return AV_PIX_FMT_RGB555LE;
    case MoviePixelFormat::RGB565:
        return AV_PIX_FMT_RGB565LE;
    case MoviePixelFormat::YUY2:
        return AV_PIX_FMT_YUYV422;
    case MoviePixelFormat::UYVY:
        return AV_PIX_FMT_UYVY422;
    }
    return AV_PIX_FMT_NONE;
}

} // namespace

struct MovieClipState
{
    MovieClipReader reader;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr; // the last decoded picture
    AVFrame* scratch = nullptr;
    // Stays true across seeks, so the last picture can still be copied until a new one replaces
    // it.
    bool havePicture = false;
    // Set once the packets have run out and the decoder was told so; SeekTo clears it.
    bool videoDrained = false;
    std::vector<MovieClipFrame> frames;
    // 1-based number of the picture the decoder gave last; 0 before any.
    uint32_t decodedFrame = 0;
    // Sound before this stream time (in the audio stream's units) is not
    // queued: it belongs to frames skipped over by a seek.
    int64_t audioFrom = AV_NOPTS_VALUE;

    // Kept between copies and rebuilt only when the size or a pixel format changes.
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> converted; // a whole copy, before it goes to the surface
    std::vector<uint8_t> packedRow;

    SwrContext* resampler = nullptr;
    int soundChannels = 0;
    std::vector<int16_t> sound;
    std::unique_ptr<AudioSource> voice;

    // The clock: seconds of the clip played, kept while paused.
    double clockBase = 0.0;
    int64_t clockStart = 0;

    ~MovieClipState()
    {
        // The free functions accept null, so a clip that failed halfway through OpenMemory is
        // released here too.
        voice.reset();
        FFmpeg().swr_free(&resampler);
        FFmpeg().sws_freeContext(scaler);
        FFmpeg().av_frame_free(&picture);
        FFmpeg().av_frame_free(&scratch);
        FFmpeg().av_packet_free(&packet);
        FFmpeg().avcodec_free_context(&video);
        FFmpeg().avcodec_free_context(&audio);
        FFmpeg().avformat_close_input(&format);
        // With custom I/O, avformat_close_input leaves the I/O context to its owner, so it is
        // freed after the format that reads through it. The buffer is taken from io because FFmpeg
        // may have replaced the one OpenMemory allocated.
        if (io)
        {
            FFmpeg().av_freep(&io->buffer);
            FFmpeg().avio_context_free(&io);
        }
    }
};

uint32_t MoviePixelBytes(MoviePixelFormat format)
{
    switch (format)
    {
    case MoviePixelFormat::RGB24:
        return 3;
    case MoviePixelFormat::XRGB32:
    case MoviePixelFormat::ARGB32:
        return 4;
    default:
        return 2;
    }
}

MovieClip::MovieClip() = default;

// Defined here, where MovieClipState is a complete type, as the unique_ptr needs that to delete
// it.
MovieClip::~MovieClip() = default;

namespace
{

// Opens a decoder for one stream and hands its ownership to the caller, or returns null with
// nothing left allocated. The codec whitelist is set on the context before avcodec_open2, which
// refuses a codec that is not on it.
AVCodecContext* OpenDecoder(AVFormatContext* format, int stream)
{
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    const AVCodec* codec = FFmpeg().avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = FFmpeg().avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    AVDictionary* options = nullptr;
    FFmpeg().av_dict_set(&options, "threads", "1", 0);
    if (FFmpeg().avcodec_parameters_to_context(context, parameters) < 0 ||
        FFmpeg().av_opt_set(context, "codec_whitelist", kClipCodecs, 0) < 0 ||
        FFmpeg().avcodec_open2(context, codec, &options) < 0)
    {
        // avcodec_open2 leaves the options it did not use in the dictionary, so it has to be freed
        // on both paths.
        FFmpeg().av_dict_free(&options);
        FFmpeg().avcodec_free_context(&context);
        return nullptr;
    }
    FFmpeg().av_dict_free(&options);
    return context;
}

} // namespace

std::unique_ptr<MovieClip> MovieClip::OpenMemory(const void* data, size_t size, bool decodeAlpha)
{
    if (!InstallMovieLog())
    {
        DebugPrintf("MovieClip: without the decoder libraries no clip can be read\n");
        return nullptr;
    }
    if (!data || size == 0 || size > size_t(INT64_MAX))
    {
        DebugPrintf("MovieClip: no clip data\n");
        return nullptr;
    }
    // From here on each early return destroys the clip, and the destructor of MovieClipState frees
    // whatever has been opened so far.
    std::unique_ptr<MovieClip> clip(new MovieClip);
    clip->m_State = std::make_unique<MovieClipState>();
    MovieClipState& s = *clip->m_State;
    s.reader.data = static_cast<const uint8_t*>(data);
    s.reader.size = int64_t(size);

    auto* buffer = static_cast<uint8_t*>(FFmpeg().av_malloc(kIoBufferSize));
    if (!buffer)
        return nullptr;
    // The I/O context keeps the address of s.reader, which stays put because the state lives on
    // the heap. Once this succeeds the buffer belongs to the context; until then it must be freed
    // by hand, as below.
    s.io = FFmpeg().avio_alloc_context(buffer, kIoBufferSize, 0, &s.reader, ReadMemory, nullptr,
                                       SeekMemory);
    if (!s.io)
    {
        FFmpeg().av_free(buffer);
        return nullptr;
    }
    s.format = FFmpeg().avformat_alloc_context();
    if (!s.format)
        return nullptr;
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    FFmpeg().av_dict_set(&options, "format_whitelist", kClipFormats, 0);
    FFmpeg().av_dict_set(&options, "codec_whitelist", kClipCodecs, 0);
    // No file name is given: the container is probed from the bytes, among the whitelisted formats
    // only.
    const int opened = FFmpeg().avformat_open_input(&s.format, nullptr, nullptr, &options);
    FFmpeg().av_dict_free(&options);
    if (opened < 0)
    {
        // avformat_open_input frees the context on failure.
        s.format = nullptr;
        DebugPrintf("MovieClip: the data is not a clip of a known kind\n");
        return nullptr;
    }
    if (FFmpeg().avformat_find_stream_info(s.format, nullptr) < 0)
    {
        DebugPrintf("MovieClip: the clip's streams cannot be read\n");
        return nullptr;
    }
    s.videoStream = FFmpeg().av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoStream < 0)
    {
        DebugPrintf("MovieClip: the clip has no picture\n");
        return nullptr;
    }
    const AVCodecParameters* picture = s.format->streams[s.videoStream]->codecpar;
    if (picture->width <= 0 || picture->height <= 0 || picture->width > kMaxClipSide ||
        picture->height > kMaxClipSide)
    {
        DebugPrintf("MovieClip: the clip's picture size %dx%d is out of range\n", picture->width,
                    picture->height);
        return nullptr;
    }
    s.video = OpenDecoder(s.format, s.videoStream);
    if (!s.video)
    {
        DebugPrintf("MovieClip: the clip's picture cannot be decoded\n");
        return nullptr;
    }
    s.audioStream =
        FFmpeg().av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, s.videoStream, nullptr, 0);
    if (s.audioStream >= 0)
    {
        s.audio = OpenDecoder(s.format, s.audioStream);
        // A sound track that cannot be decoded does not fail the clip. It is dropped, and the clip
        // then reports that it has no sound.
        if (!s.audio || s.audio->ch_layout.nb_channels <= 0 || s.audio->sample_rate <= 0)
        {
            FFmpeg().avcodec_free_context(&s.audio);
            s.audioStream = -1;
        }
    }
    s.packet = FFmpeg().av_packet_alloc();
    s.picture = FFmpeg().av_frame_alloc();
    s.scratch = FFmpeg().av_frame_alloc();
    if (!s.packet || !s.picture || !s.scratch)
        return nullptr;

    // The frame count and the key frames come from one pass over the
    // packets; the data is in memory, so this costs no waiting.
    AVStream* stream = s.format->streams[s.videoStream];
    int64_t nextPts = 0;
    while (FFmpeg().av_read_frame(s.format, s.packet) >= 0)
    {
        if (s.packet->stream_index == s.videoStream)
        {
            MovieClipFrame frame;
            // A packet without a time stamp is placed right after the one before it. After a
            // packet at 80 lasting 40 the next gets 120; a duration of 0 counts as 1, so that the
            // stamps still advance.
            frame.pts = s.packet->pts != AV_NOPTS_VALUE ? s.packet->pts : nextPts;
            frame.key = (s.packet->flags & AV_PKT_FLAG_KEY) != 0;
            nextPts = frame.pts + std::max<int64_t>(1, s.packet->duration);
            s.frames.push_back(frame);
        }
        FFmpeg().av_packet_unref(s.packet);
    }
    if (s.frames.empty())
    {
        DebugPrintf("MovieClip: the clip has no frames\n");
        return nullptr;
    }
    // Packets arrive in decoding order, which differs from presentation order when pictures refer
    // to later ones: stamps 0, 3, 1, 2 become 0, 1, 2, 3. Frame n is then frames[n - 1], and
    // FrameOfPts can search by halves.
    std::sort(s.frames.begin(), s.frames.end(),
              [](const MovieClipFrame& a, const MovieClipFrame& b) { return a.pts < b.pts; });
    // The first picture is where decoding starts, whatever its flag says.
    s.frames.front().key = true;

    // The average rate is preferred, then the stream's base rate, then 30 frames a second, so both
    // terms are positive and GetFrameTime never divides by zero.
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{30, 1};
    FFmpeg().av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);

    clip->m_Width = uint32_t(picture->width);
    clip->m_Height = uint32_t(picture->height);
    clip->m_FrameCount = uint32_t(s.frames.size());
    clip->m_RateNumerator = uint32_t(rate.num);
    clip->m_RateDivisor = uint32_t(rate.den);
    const AVPixFmtDescriptor* descriptor =
        FFmpeg().av_pix_fmt_desc_get(AVPixelFormat(picture->format));
    clip->m_bHasAlpha =
        decodeAlpha && descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    // The counting pass has read the data to its end, so the clip must be moved back before
    // anything can be decoded.
    if (!clip->Rewind())
    {
        DebugPrintf("MovieClip: the clip cannot be positioned\n");
        return nullptr;
    }
    return clip;
}

bool MovieClip::HasSound() const
{
    return m_State->audio != nullptr;
}

// While running, the time is clockBase plus the counter ticks since clockStart; while paused it is
// clockBase alone. A counter without a usable frequency leaves the clock standing still.
double MovieClip::GetClockSeconds() const
{
    const MovieClipState& s = *m_State;
    if (m_bPaused)
        return s.clockBase;
    const int64_t frequency = CounterFrequency();
    if (frequency <= 0)
        return s.clockBase;
    return s.clockBase + double(QueryCounter() - s.clockStart) / double(frequency);
}

void MovieClip::SetClockSeconds(double seconds)
{
    m_State->clockBase = seconds;
    m_State->clockStart = QueryCounter();
}

// Frames are 1-based, and 0 would wrap around. At 30000 / 1001, frame 31 is due at 30 * 1001 /
// 30000 = 1.001 seconds. One past the last frame gives the length of the clip.
double MovieClip::GetFrameTime(uint32_t frame) const
{
    // Frame 1 is due at 0.
    return double(frame - 1) * double(m_RateDivisor) / double(m_RateNumerator);
}

void MovieClip::Pause(bool paused)
{
    if (paused == m_bPaused)
        return;
    MovieClipState& s = *m_State;
    if (paused)
    {
        // The time must be read before m_bPaused is set, because GetClockSeconds then returns only
        // the old clockBase and the time played since would be lost.
        s.clockBase = GetClockSeconds();
        m_bPaused = true;
        if (s.voice)
            s.voice->Pause();
    }
    else
    {
        m_bPaused = false;
        // Only the start moves, so the pause itself does not count: a clip paused at 2 seconds
        // goes on from 2 seconds.
        s.clockStart = QueryCounter();
        // A voice with nothing queued is left alone here; DoFrame starts it once there is sound to
        // play.
        if (s.voice && s.voice->GetQueuedCount() > 0)
            s.voice->Start();
    }
}

// Clock sums carry rounding; a frame due within a nanosecond is due.
constexpr double kClockSlack = 1e-9;

// True means the caller is early. At 30 frames a second, frame 4 is due at 0.1 seconds, so this
// holds at 0.09 and no longer at 0.1.
bool MovieClip::Wait()
{
    return GetClockSeconds() + kClockSlack < GetFrameTime(m_CurrentFrame);
}

bool MovieClip::ShouldSkip()
{
    // The last frame is never skipped, as no later one could take its place.
    if (m_CurrentFrame >= m_FrameCount)
        return false;
    // The current frame is late once its successor is due: frame 3 at 30 frames a second may be
    // skipped from 0.1 seconds on.
    return GetClockSeconds() + kClockSlack >= GetFrameTime(m_CurrentFrame + 1);
}

bool MovieClip::Rewind()
{
    return SeekTo(1);
}

// Moves the demuxer to a key frame and resets the decoders, but decodes nothing; frame must lie in
// 1..m_FrameCount. With key frames 1 and 13, SeekTo(20) goes to 13 and sets decodedFrame to 12, so
// DecodeNextPicture has to run through 13..20 before the wanted picture is there.
bool MovieClip::SeekTo(uint32_t frame)
{
    MovieClipState& s = *m_State;
    // The key frame at or before the wanted one.
    uint32_t key = frame;
    while (key > 1 && !s.frames[key - 1].key)
        --key;
    // The key frame's stamp is also the upper limit, so the seek cannot land behind it, where
    // pictures would lack their reference. Where this call fails, the older backward seek is
    // tried.
    if (FFmpeg().avformat_seek_file(s.format, s.videoStream, INT64_MIN, s.frames[key - 1].pts,
                                    s.frames[key - 1].pts, 0) < 0 &&
        FFmpeg().av_seek_frame(s.format, s.videoStream, s.frames[key - 1].pts,
                               AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Flushing drops pictures and sound from the old position, and lets a decoder that was drained
    // at the end of the clip take packets again.
    FFmpeg().avcodec_flush_buffers(s.video);
    if (s.audio)
        FFmpeg().avcodec_flush_buffers(s.audio);
    s.videoDrained = false;
    s.decodedFrame = key - 1;
    if (s.audio)
    {
        const AVStream* video = s.format->streams[s.videoStream];
        const AVStream* audio = s.format->streams[s.audioStream];
        // The two streams count time in different units. Stamp 50 at 1/25 second is 2 seconds, or
        // 96000 at 1/48000.
        s.audioFrom =
            FFmpeg().av_rescale_q(s.frames[frame - 1].pts, video->time_base, audio->time_base);
    }
    return true;
}

// Finds the first frame whose stamp is not before pts. With stamps 0, 40, 80, a pts of 40 gives
// frame 2, 50 gives 3, and 200, past the end, gives the last frame, 3.
uint32_t MovieClip::FrameOfPts(int64_t pts) const
{
    const std::vector<MovieClipFrame>& frames = m_State->frames;
    auto found = std::lower_bound(frames.begin(), frames.end(), pts,
                                  [](const MovieClipFrame& a, int64_t b) { return a.pts < b; });
    if (found == frames.end())
        return uint32_t(frames.size());
    return uint32_t(found - frames.begin()) + 1;
}

namespace
{

// Converts one decoded block to interleaved 16-bit samples and queues it on the voice. Without
// EnableSound there is no voice, and the sound is dropped.
void QueueClipSound(MovieClipState& s, AVFrame* frame)
{
    if (!s.voice || !s.resampler || frame->nb_samples <= 0)
        return;
    // A block that starts before audioFrom is dropped whole, even if it reaches past that point.
    if (s.audioFrom != AV_NOPTS_VALUE && frame->pts != AV_NOPTS_VALUE && frame->pts < s.audioFrom)
        return;
    // This is an upper bound that includes samples the resampler still holds; swr_convert returns
    // the number really made, and just those are queued.
    const int capacity = FFmpeg().swr_get_out_samples(s.resampler, frame->nb_samples);
    if (capacity <= 0)
        return;
    s.sound.resize(size_t(capacity) * size_t(s.soundChannels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s.sound.data())};
    const int made =
        FFmpeg().swr_convert(s.resampler, out, capacity,
                             const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (made > 0)
        s.voice->QueueFrames(s.sound.data(), made);
}

void DecodeClipSound(MovieClipState& s)
{
    if (!s.audio || FFmpeg().avcodec_send_packet(s.audio, s.packet) < 0)
        return;
    // One packet can hold several blocks, so the decoder is emptied before it gets the next
    // packet.
    while (FFmpeg().avcodec_receive_frame(s.audio, s.scratch) >= 0)
    {
        QueueClipSound(s, s.scratch);
        FFmpeg().av_frame_unref(s.scratch);
    }
}

} // namespace

// Delivers one more picture, asking the decoder first and feeding it a packet only when it wants
// input (EAGAIN). Sound packets met in between are decoded on the spot, which keeps the sound in
// step with the picture. Returns false at the end of the clip or on a decoder error.
bool MovieClip::DecodeNextPicture()
{
    MovieClipState& s = *m_State;
    for (;;)
    {
        const int received = FFmpeg().avcodec_receive_frame(s.video, s.scratch);
        if (received >= 0)
        {
            const int64_t pts = s.scratch->best_effort_timestamp != AV_NOPTS_VALUE
                                    ? s.scratch->best_effort_timestamp
                                    : s.scratch->pts;
            // The old picture is released only once a new one is in hand. Moving the reference
            // copies no pixels and leaves scratch empty for the next use.
            FFmpeg().av_frame_unref(s.picture);
            FFmpeg().av_frame_move_ref(s.picture, s.scratch);
            s.havePicture = true;
            // Without any time stamp the picture is taken to be the one after the last, but never
            // beyond the end of the clip.
            s.decodedFrame = pts != AV_NOPTS_VALUE ? FrameOfPts(pts)
                                                   : std::min(s.decodedFrame + 1, m_FrameCount);
            return true;
        }
        if (received != AVERROR(EAGAIN))
            return false;
        if (s.videoDrained)
            return false;
        const int read = FFmpeg().av_read_frame(s.format, s.packet);
        if (read < 0)
        {
            // The end: let the decoder give what it still holds.
            s.videoDrained = true;
            // A null packet starts draining: the decoder then gives its delayed pictures and
            // finally reports the end, which ends this loop.
            FFmpeg().avcodec_send_packet(s.video, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.videoStream)
            FFmpeg().avcodec_send_packet(s.video, s.packet);
        else if (s.packet->stream_index == s.audioStream)
            DecodeClipSound(s);
        FFmpeg().av_packet_unref(s.packet);
    }
}

bool MovieClip::DoFrame()
{
    MovieClipState& s = *m_State;
    if (s.voice)
    {
        s.voice->UnqueueProcessed();
        // A voice that ran out of queued sound has stopped by itself and needs a new start when
        // more has been queued.
        if (!m_bPaused && !s.voice->IsPlaying() && s.voice->GetQueuedCount() > 0)
            s.voice->Start();
    }
    const uint32_t wanted = m_CurrentFrame;
    // Calling again without NextFrame costs nothing, as the picture is already there.
    if (wanted == s.decodedFrame && s.havePicture)
        return true;
    // Anything but the next picture in decoding order needs a seek.
    if (wanted <= s.decodedFrame || wanted > s.decodedFrame + 1)
    {
        if (!SeekTo(wanted))
            return false;
    }
    // A picture the decoder cannot place ends the search rather than
    // decoding the whole clip.
    for (uint32_t tries = 0; tries <= m_FrameCount; ++tries)
    {
        if (!DecodeNextPicture())
            return false;
        // After a seek to an earlier key frame, the pictures on the way are decoded and passed
        // over.
        if (s.decodedFrame >= wanted)
            break;
    }
    // The picture may carry a later number than the wanted one. Counting it as the wanted one lets
    // the next DoFrame decode straight on instead of seeking back.
    s.decodedFrame = wanted;
    return true;
}

void MovieClip::NextFrame()
{
    if (m_CurrentFrame < m_FrameCount)
    {
        ++m_CurrentFrame;
        return;
    }
    // Back to the start: the clock runs on from the clip's beginning.
    m_CurrentFrame = 1;
    // Taking off the clip's length keeps any lateness: with 90 frames at 30 a second, a clock at
    // 3.02 seconds becomes 0.02.
    SetClockSeconds(GetClockSeconds() - GetFrameTime(m_FrameCount + 1));
}

bool MovieClip::Goto(uint32_t frame)
{
    frame = std::clamp<uint32_t>(frame, 1, m_FrameCount);
    MovieClipState& s = *m_State;
    m_CurrentFrame = frame;
    // Sound still queued belongs to the old position and must not be heard at the new one.
    if (s.voice)
        s.voice->ClearQueue();
    SetClockSeconds(GetFrameTime(frame));
    // The frame already decoded and the one after it are within DoFrame's reach without a seek.
    if (frame != s.decodedFrame + 1 && frame != s.decodedFrame)
        return SeekTo(frame);
    return true;
}

bool MovieClip::CopyToSurface(const MovieSurface& surface, MoviePixelFormat format, uint32_t width,
                              uint32_t height)
{
    MovieClipState& s = *m_State;
    if (!s.havePicture || !surface.bits)
        return false;
    const uint32_t bytes = MoviePixelBytes(format);
    // Each limit counts: the request, the clip, the decoded picture (whose size may differ from
    // the clip's), the surface's width, and the whole pixels that fit in its pitch.
    uint32_t w = std::min({width ? width : m_Width, m_Width, uint32_t(s.picture->width),
                           surface.width, surface.pitch / bytes});
    const uint32_t h = std::min(
        {height ? height : m_Height, m_Height, uint32_t(s.picture->height), surface.height});
    const bool packed = format == MoviePixelFormat::YUY2 || format == MoviePixelFormat::UYVY;
    if (packed)
        w &= ~1u; // a pair of pixels shares its colour
    if (w == 0 || h == 0)
        return false;

    const AVPixelFormat target = ToAvFormat(format);
    // Source and target have the same size, so this changes the pixel format and crops to the
    // top-left part without scaling. The result must be stored back, since the call may free the
    // old context.
    s.scaler = FFmpeg().sws_getCachedContext(
        s.scaler, int(w), int(h), AVPixelFormat(s.picture->format), int(w), int(h), target,
        SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return false;
    // The conversion goes through our own padded rows, so nothing the
    // converter writes can land outside the surface.
    const int targetBytes = format == MoviePixelFormat::ARGB4444 ? 4 : int(bytes);
    // Rows are rounded up to 64 bytes with 64 spare: 100 pixels of 4 bytes are 400, rounded to
    // 448, giving a stride of 512. One extra row below takes writes past the last.
    const int stride = FFALIGN(int(w) * targetBytes, 64) + 64;
    s.converted.resize(size_t(stride) * (h + 1));
    uint8_t* planes[4] = {s.converted.data(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (FFmpeg().sws_scale(s.scaler, s.picture->data, s.picture->linesize, 0, int(h), planes,
                           strides) < int(h))
        return false;

    auto* out = static_cast<uint8_t*>(surface.bits);
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint8_t* row = s.converted.data() + size_t(y) * size_t(stride);
        uint8_t* target_row = out + size_t(y) * surface.pitch;
        if (format == MoviePixelFormat::ARGB4444)
        {
            for (uint32_t x = 0; x < w; ++x)
            {
                const uint8_t* p = row + x * 4; // B, G, R, A
                // Keeps the top four bits of each channel: A FF, R 56, G 34, B 12 give 0xF531,
                // stored low byte first as 31 F5.
                const uint16_t packed4 = uint16_t(((p[3] >> 4) << 12) | ((p[2] >> 4) << 8) |
                                                  ((p[1] >> 4) << 4) | (p[0] >> 4));
                target_row[x * 2] = uint8_t(packed4);
                target_row[x * 2 + 1] = uint8_t(packed4 >> 8);
            }
            continue;
        }
        std::memcpy(target_row, row, size_t(w) * bytes);
        // Pixels without meaningful alpha are made opaque. In 1555 only the top bit of the high
        // byte is set, as the other seven bits carry colour.
        if (format == MoviePixelFormat::XRGB32 ||
            (format == MoviePixelFormat::ARGB32 && !m_bHasAlpha))
            for (uint32_t x = 0; x < w; ++x)
                target_row[x * 4 + 3] = 0xFF;
        else if (format == MoviePixelFormat::XRGB1555)
            for (uint32_t x = 0; x < w; ++x)
                target_row[x * 2 + 1] |= 0x80;
    }
    return true;
}

bool MovieClip::EnableSound()
{
    MovieClipState& s = *m_State;
    if (s.voice)
        return true;
    if (!s.audio)
        return false;
    // More than two channels are mixed down to two by the resampler; the sample rate stays the
    // same.
    const int channels = std::min(s.audio->ch_layout.nb_channels, 2);
    s.voice = AudioSource::CreateStream(channels, s.audio->sample_rate);
    if (!s.voice)
        return false;
    AVChannelLayout outLayout;
    FFmpeg().av_channel_layout_default(&outLayout, channels);
    if (FFmpeg().swr_alloc_set_opts2(&s.resampler, &outLayout, AV_SAMPLE_FMT_S16,
                                     s.audio->sample_rate, &s.audio->ch_layout, s.audio->sample_fmt,
                                     s.audio->sample_rate, 0, nullptr) < 0 ||
        FFmpeg().swr_init(s.resampler) < 0)
    {
        // On failure the voice goes too, so a voice never exists without a working resampler and a
        // later call can try again.
        FFmpeg().av_channel_layout_uninit(&outLayout);
        FFmpeg().swr_free(&s.resampler);
        s.voice.reset();
        return false;
    }
    FFmpeg().av_channel_layout_uninit(&outLayout);
    s.soundChannels = channels;
    // A volume set before the voice existed was only remembered, so it is applied now; -1 means
    // none was set.
    if (m_Volume >= 0)
        SetVolume(m_Volume);
    return true;
}

void MovieClip::SetVolume(int32_t volume)
{
    m_Volume = std::clamp<int32_t>(volume, 0, 32768);
    AudioSource* voice = m_State->voice.get();
    if (!voice)
        return;
    // Zero is handled apart because its logarithm is minus infinity.
    if (m_Volume == 0)
    {
        voice->SetVolume(kAudioVolumeSilent);
        return;
    }
    // Gain m_Volume / 32768 in hundredths of a decibel.
    const double decibels = 20.0 * std::log10(double(m_Volume) / 32768.0);
    voice->SetVolume(std::max(kAudioVolumeSilent, int(std::lround(decibels * 100.0))));
}

AudioSource* MovieClip::GetVoice() const
{
    // The clip keeps ownership; the result is null until EnableSound has succeeded.
    return m_State->voice.get();
}

} // namespace platform
