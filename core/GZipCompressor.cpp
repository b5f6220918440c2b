/*
 * Runs a zlib deflate or inflate stream behind the compressor interface. Initialize picks the
 * direction and sets up the stream; after that only the matching one of Compress and Decompress
 * works, and the other answers kFailure. Both lend the caller's cursors to the stream for one zlib
 * call and copy them back, so callers loop, refilling input and draining output, until kStreamEnd
 * or an error.
 */
#include "core/GZipCompressor.h"

#include <zlib.h>

#include <cstring>

CGZipCompressor::CGZipCompressor() = default;

CGZipCompressor::~CGZipCompressor()
{
    End();
}

void CGZipCompressor::End()
{
    // A stream zlib did not set up is only freed, not ended. Clearing both members makes a second
    // End harmless, as when the destructor follows a failed Initialize.
    if (m_bRunning)
    {
        if (m_bCompress)
            deflateEnd(m_pStream.get());
        else
            inflateEnd(m_pStream.get());
    }
    m_bRunning = false;
    m_pStream.reset();
}

bool CGZipCompressor::Initialize(bool compress)
{
    End();
    m_bCompress = compress;
    m_pStream = std::make_unique<z_stream>();
    // Null allocator fields make zlib use its own malloc and free, and inflateInit also reads
    // next_in and avail_in.
    std::memset(m_pStream.get(), 0, sizeof(z_stream));
    const int result = compress ? deflateInit(m_pStream.get(), Z_DEFAULT_COMPRESSION)
                                : inflateInit(m_pStream.get());
    m_bRunning = result == Z_OK;
    return m_bRunning;
}

int CGZipCompressor::Compress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut,
                              uint32_t& availOut, bool finish)
{
    if (!m_bRunning || !m_bCompress)
        return kFailure;
    z_stream* s = m_pStream.get();
    s->next_in = const_cast<Bytef*>(nextIn);
    s->avail_in = availIn;
    s->next_out = nextOut;
    s->avail_out = availOut;
    const int result = deflate(s, finish ? Z_FINISH : Z_NO_FLUSH);
    nextIn = s->next_in;
    availIn = s->avail_in;
    nextOut = s->next_out;
    availOut = s->avail_out;
    if (result == Z_STREAM_END)
        return kStreamEnd;
    // Z_BUF_ERROR is negative too, so a call that can do nothing, such as one with availOut 0,
    // counts as a failure.
    if (result < 0)
        return kFailure;
    return kProgress;
}

int CGZipCompressor::Decompress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut,
                                uint32_t& availOut)
{
    if (!m_bRunning || m_bCompress)
        return kFailure;
    z_stream* s = m_pStream.get();
    s->next_in = const_cast<Bytef*>(nextIn);
    s->avail_in = availIn;
    s->next_out = nextOut;
    s->avail_out = availOut;
    const int result = inflate(s, Z_NO_FLUSH);
    nextIn = s->next_in;
    availIn = s->avail_in;
    nextOut = s->next_out;
    availOut = s->avail_out;
    // Tested before the general check below, which would also catch this negative code and lose
    // the difference between bad data and other failures.
    if (result == Z_DATA_ERROR)
        return kWrongFormat;
    if (result == Z_STREAM_END)
        return kStreamEnd;
    // A preset dictionary is never used by our writers; asking for one cannot
    // make progress, so it counts as a failure like the negative results.
    if (result < 0 || result == Z_NEED_DICT)
        return kFailure;
    return kProgress;
}
