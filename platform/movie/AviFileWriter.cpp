#include "platform/movie/AviFileWriter.h"

#include "platform/DebugPrint.h"
#include "platform/movie/FFmpegFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace platform
{

namespace
{
// The longest stream name the file keeps, as a stream header's name field
// holds it (64 characters with the terminator).
constexpr size_t kStreamNameLength = 63;

bool SameTag(const uint8_t* bytes, const char* tag)
{
    return std::memcmp(bytes, tag, 4) == 0;
}

uint32_t LittleWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// Writes the scale and rate words of the file's first stream header. The
// muxer stores them in lowest terms (40000 / 1000000 becomes 1 / 25), which
// plays at the same speed but is not what the capture asks the file to say.
bool WriteStreamRate(const std::string& path, uint32_t scale, uint32_t rate)
{
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    bool written = false;
    uint8_t head[12];
    long at = 12; // past "RIFF", its size and "AVI "
    if (std::fread(head, 1, 12, file) == 12 && SameTag(head, "RIFF") && SameTag(head + 8, "AVI "))
    {
        const long end = 8 + long(LittleWord(head + 4));
        while (!written && at + 8 <= end && std::fseek(file, at, SEEK_SET) == 0 &&
               std::fread(head, 1, 12, file) >= 8)
        {
            const uint32_t size = LittleWord(head + 4);
            if (SameTag(head, "LIST") && (SameTag(head + 8, "hdrl") || SameTag(head + 8, "strl")))
            {
                at += 12; // into the list
                continue;
            }
            if (SameTag(head, "strh"))
            {
                uint8_t words[8];
                for (int i = 0; i < 4; ++i)
                {
                    words[i] = uint8_t(scale >> (8 * i));
                    words[4 + i] = uint8_t(rate >> (8 * i));
                }
                // dwScale and dwRate follow the type, handler, flags,
                // priority, language and initial-frames fields.
                written = size >= 28 && std::fseek(file, at + 8 + 20, SEEK_SET) == 0 &&
                          std::fwrite(words, 1, 8, file) == 8;
                break;
            }
            at += 8 + long((size + 1) & ~1u);
        }
    }
    return std::fclose(file) == 0 && written;
}
} // namespace

struct AviFileWriterState
{
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t rowBytes = 0;
    int64_t frame = 0;
    AVRational frameTime = {1, 1}; // one frame, in seconds
    std::string path;
    bool headerWritten = false;
    bool closed = false;
    // One frame's bytes, kept from frame to frame: the muxer writes each
    // packet out before it returns, so the same block serves again.
    AVBufferRef* frameBuffer = nullptr;
    AVPacket* packet = nullptr;

    ~AviFileWriterState()
    {
        FFmpeg().av_packet_free(&packet);
        FFmpeg().av_buffer_unref(&frameBuffer);
        if (format)
        {
            if (format->pb)
                FFmpeg().avio_closep(&format->pb);
            FFmpeg().avformat_free_context(format);
        }
    }
};

AviFileWriter::AviFileWriter() = default;
AviFileWriter::~AviFileWriter()
{
    Close();
}

std::unique_ptr<AviFileWriter> AviFileWriter::Open(const char* path, uint32_t width,
                                                   uint32_t height, int bits, int framesPerSecond)
{
    if (!path || width == 0 || height == 0 || width > 16384 || height > 16384 ||
        (bits != 24 && bits != 32) || framesPerSecond < 1)
    {
        DebugPrintf("AviFileWriter: cannot write %ux%u frames of %d bits at %d per second\n", width,
                    height, bits, framesPerSecond);
        return nullptr;
    }
    if (!LoadFFmpeg())
    {
        DebugPrintf("AviFileWriter: without the encoder libraries no movie can be written\n");
        return nullptr;
    }
    std::unique_ptr<AviFileWriter> writer(new AviFileWriter);
    writer->m_State = std::make_unique<AviFileWriterState>();
    AviFileWriterState& s = *writer->m_State;
    s.width = width;
    s.height = height;
    // DIB rows are padded to four bytes.
    s.rowBytes = (size_t(width) * size_t(bits / 8) + 3) & ~size_t(3);
    if (FFmpeg().avformat_alloc_output_context2(&s.format, nullptr, "avi", path) < 0 || !s.format)
        return nullptr;
    s.format->flags |= AVFMT_FLAG_BITEXACT;
    s.stream = FFmpeg().avformat_new_stream(s.format, nullptr);
    if (!s.stream)
        return nullptr;
    AVCodecParameters* par = s.stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    par->codec_tag = 0;
    par->format = bits == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    par->bits_per_coded_sample = bits;
    par->width = int(width);
    par->height = int(height);
    s.frameTime = AVRational{1000005 / framesPerSecond, 1000000};
    s.stream->time_base = s.frameTime;
    s.stream->avg_frame_rate = AVRational{1000000, 1000005 / framesPerSecond};
    // The stream is named after the file, as far as a stream name holds.
    const std::string name = std::string(path).substr(0, kStreamNameLength);
    FFmpeg().av_dict_set(&s.stream->metadata, "title", name.c_str(), 0);
    s.path = path;
    if (FFmpeg().avio_open(&s.format->pb, path, AVIO_FLAG_WRITE) < 0)
    {
        DebugPrintf("AviFileWriter: cannot create %s\n", path);
        return nullptr;
    }
    // The rows go in bottom-up, as a DIB with a positive height holds them.
    AVDictionary* options = nullptr;
    FFmpeg().av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    const int header = FFmpeg().avformat_write_header(s.format, &options);
    FFmpeg().av_dict_free(&options);
    if (header < 0)
    {
        DebugPrintf("AviFileWriter: cannot start %s\n", path);
        return nullptr;
    }
    s.headerWritten = true;
    return writer;
}

bool AviFileWriter::WriteFrame(const uint8_t* rows, int32_t pitch, bool topDown)
{
    AviFileWriterState& s = *m_State;
    if (s.closed || !rows)
        return false;
    const size_t size = s.rowBytes * s.height;
    if (!s.packet)
        s.packet = FFmpeg().av_packet_alloc();
    if (!s.frameBuffer || !FFmpeg().av_buffer_is_writable(s.frameBuffer))
    {
        FFmpeg().av_buffer_unref(&s.frameBuffer);
        s.frameBuffer = FFmpeg().av_buffer_allocz(size + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    if (!s.packet || !s.frameBuffer)
        return false;
    // The rows go straight into the packet's block, bottom row first.
    const size_t copy = std::min(s.rowBytes, size_t(pitch < 0 ? -int64_t(pitch) : pitch));
    for (uint32_t y = 0; y < s.height; ++y)
    {
        const uint32_t source = topDown ? s.height - 1 - y : y;
        uint8_t* row = s.frameBuffer->data + size_t(y) * s.rowBytes;
        std::memcpy(row, rows + int64_t(source) * int64_t(pitch), copy);
        if (copy < s.rowBytes)
            std::memset(row + copy, 0, s.rowBytes - copy);
    }
    AVPacket* packet = s.packet;
    packet->buf = FFmpeg().av_buffer_ref(s.frameBuffer);
    if (!packet->buf)
        return false;
    packet->data = s.frameBuffer->data;
    packet->size = int(size);
    packet->stream_index = s.stream->index;
    packet->pts = packet->dts = s.frame;
    packet->duration = 1;
    packet->flags |= AV_PKT_FLAG_KEY;
    FFmpeg().av_packet_rescale_ts(packet, s.frameTime, s.stream->time_base);
    const bool ok = FFmpeg().av_write_frame(s.format, packet) >= 0;
    FFmpeg().av_packet_unref(packet);
    if (ok)
        ++s.frame;
    return ok;
}

bool AviFileWriter::Close()
{
    if (!m_State || m_State->closed)
        return true;
    AviFileWriterState& s = *m_State;
    s.closed = true;
    bool ok = true;
    if (s.headerWritten)
        ok = FFmpeg().av_write_trailer(s.format) >= 0;
    if (s.format && s.format->pb)
        ok = FFmpeg().avio_closep(&s.format->pb) >= 0 && ok;
    if (ok && s.headerWritten)
        ok = WriteStreamRate(s.path, uint32_t(s.frameTime.num), uint32_t(s.frameTime.den));
    return ok;
}

} // namespace platform
