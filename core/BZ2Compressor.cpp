/*
 * Runs bzip2 compression or decompression one step at a time through libbz2. Initialize picks the
 * direction and starts the library, and the matching step call then lends it the caller's cursors
 * and copies them back advanced. Library results are reduced to the few codes of the base class,
 * and End releases the library's state before a restart or destruction.
 */
#include "core/BZ2Compressor.h"

#include <bzlib.h>

#include <cstring>

// The library's stream record, kept out of the header.
struct BZ2StreamState
{
    bz_stream stream;
};

namespace
{
constexpr int kBlockSize = 2;
constexpr int kVerbosity = 0;
constexpr int kWorkFactor = 0;
constexpr int kSmall = 0;
} // namespace

CBZ2Compressor::CBZ2Compressor() = default;

// Defined here because the unique_ptr can only delete the stream record where its type is
// complete.
CBZ2Compressor::~CBZ2Compressor()
{
    End();
}

void CBZ2Compressor::End()
{
    if (m_bRunning)
    {
        // The library must be closed with the call that matches how it was started.
        if (m_bCompress)
            BZ2_bzCompressEnd(&m_pStream->stream);
        else
            BZ2_bzDecompressEnd(&m_pStream->stream);
    }
    m_bRunning = false;
    m_pStream.reset();
}

bool CBZ2Compressor::Initialize(bool compress)
{
    // Has to come before m_bCompress changes, since End reads it to choose the closing call.
    End();
    m_bCompress = compress;
    // The library wants its record zero-filled (no custom allocator).
    m_pStream = std::make_unique<BZ2StreamState>();
    std::memset(&m_pStream->stream, 0, sizeof(bz_stream));
    const int result =
        compress ? BZ2_bzCompressInit(&m_pStream->stream, kBlockSize, kVerbosity, kWorkFactor)
                 : BZ2_bzDecompressInit(&m_pStream->stream, kVerbosity, kSmall);
    // After a failed start the flag stays false, so both step calls return kFailure and End skips
    // the library.
    m_bRunning = result == BZ_OK;
    return m_bRunning;
}

int CBZ2Compressor::Compress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut,
                             uint32_t& availOut, bool finish)
{
    if (!m_bRunning || !m_bCompress)
        return kFailure;
    bz_stream* s = &m_pStream->stream;
    // The library's field is not const, but it only reads the input.
    s->next_in = const_cast<char*>(reinterpret_cast<const char*>(nextIn));
    s->avail_in = availIn;
    s->next_out = reinterpret_cast<char*>(nextOut);
    s->avail_out = availOut;
    const int result = BZ2_bzCompress(s, finish ? BZ_FINISH : BZ_RUN);
    nextIn = reinterpret_cast<const uint8_t*>(s->next_in);
    availIn = s->avail_in;
    nextOut = reinterpret_cast<uint8_t*>(s->next_out);
    availOut = s->avail_out;
    if (result == BZ_STREAM_END)
        return kStreamEnd;
    // Every error code is negative (a sequence or parameter error included);
    // treating them as progress would spin forever while finishing.
    if (result < 0)
        return kFailure;
    return kProgress;
}

int CBZ2Compressor::Decompress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut,
                               uint32_t& availOut)
{
    if (!m_bRunning || m_bCompress)
        return kFailure;
    bz_stream* s = &m_pStream->stream;
    s->next_in = const_cast<char*>(reinterpret_cast<const char*>(nextIn));
    s->avail_in = availIn;
    s->next_out = reinterpret_cast<char*>(nextOut);
    s->avail_out = availOut;
    const int result = BZ2_bzDecompress(s);
    nextIn = reinterpret_cast<const uint8_t*>(s->next_in);
    availIn = s->avail_in;
    nextOut = reinterpret_cast<uint8_t*>(s->next_out);
    availOut = s->avail_out;
    switch (result)
    {
    case BZ_OK:
        return kProgress;
    case BZ_STREAM_END:
        return kStreamEnd;
    // Kept apart from other errors so that a caller can tell data that is not bzip2 from damaged
    // bzip2.
    case BZ_DATA_ERROR_MAGIC:
        return kWrongFormat;
    default:
        return kFailure;
    }
}
