/*
 * Compresses data on its way to an inner stream and decompresses it on the way back. Small writes
 * gather in the input area until it would overflow, then pass through the compressor and the
 * output area to the inner stream; EndCompression flushes the rest, so it must run before the
 * inner stream closes. On reading, the first call fills the same input area, picks a decompressor
 * from the leading bytes, and drops back to raw reads if the format proves wrong before any
 * output.
 */
#include "core/CompressIOStream.h"

#include "core/BZ2Compressor.h"
#include "core/GZipCompressor.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint8_t kBzip2Signature[3] = {0x42, 0x5A, 0x68}; // "BZh"

// Null for kKindNone; the other methods take a missing compressor to mean that bytes pass through
// unchanged.
std::unique_ptr<CCompressBase> MakeCompressor(int kind)
{
    if (kind == CCompressIOStream::kKindBzip2)
        return std::make_unique<CBZ2Compressor>();
    if (kind == CCompressIOStream::kKindZlib)
        return std::make_unique<CGZipCompressor>();
    return nullptr;
}
} // namespace

CCompressIOStream::CCompressIOStream(CIOStream* inner, int kind)
    : m_pInner(inner), m_Kind(kind), m_RequestedKind(kind)
{
}

CCompressIOStream::~CCompressIOStream()
{
    // Finishing writes the last bytes to the inner stream, so it comes before that stream is
    // closed and deleted. A failure here goes unreported; call CloseFile to learn of it.
    CCompressIOStream::EndCompression();
    if (m_pInner)
    {
        m_pInner->CloseFile();
        delete m_pInner;
        m_pInner = nullptr;
    }
}

bool CCompressIOStream::SetBufferSize(int size)
{
    return m_pInner && m_pInner->SetBufferSize(size);
}

bool CCompressIOStream::SetBufferData(const void* bytes, int count)
{
    return m_pInner && m_pInner->SetBufferData(bytes, count);
}

uint8_t* CCompressIOStream::GetBuffer()
{
    return m_pInner ? m_pInner->GetBuffer() : nullptr;
}

int CCompressIOStream::GetSize()
{
    return m_pInner ? m_pInner->GetSize() : 0;
}

bool CCompressIOStream::OpenFile(const char* name, bool write)
{
    // Finishes any earlier file first, while its pending bytes and compressor still exist.
    CloseFile();
    m_bOpen = m_pInner && m_pInner->OpenFile(name, write);
    m_bWriteFailed = false;
    m_bProducedOutput = false;
    m_PendingCount = 0;
    m_AvailIn = 0;
    m_pNextIn = nullptr;
    if (!m_bOpen)
        return false;
    CIOStream::OpenFile(name, write);
    m_bFirstRead = !write;
    if (write)
    {
        // Starts from the requested kind because EndCompression sets m_Kind to kKindNone, which
        // would turn compression off for the second file.
        int kind = m_RequestedKind;
        if (kind != kKindZlib && kind != kKindBzip2 && kind != kKindNone)
            kind = kDefaultKind;
        m_Kind = kind;
        m_pCompressor = MakeCompressor(kind);
        if (m_pCompressor && !m_pCompressor->Initialize(true))
        {
            DebugPrintf("CCompressIOStream: could not start the compressor for %s\n",
                        m_Name.c_str());
            m_pCompressor.reset();
            // Without this flag the missing compressor would make CompressBlock write raw bytes.
            // The open still succeeds, but the writes that follow return false.
            m_bWriteFailed = true;
        }
    }
    return true;
}

bool CCompressIOStream::CompressBlock(const uint8_t* bytes, uint32_t count, bool finish)
{
    m_PendingCount = 0;
    if (m_bWriteFailed)
        return false;
    if (!m_pCompressor)
    {
        if (count > 0 && !m_pInner->WriteToStream(bytes, 1, static_cast<int>(count)))
            m_bWriteFailed = true;
        return !m_bWriteFailed;
    }
    const uint8_t* nextIn = bytes;
    uint32_t availIn = count;
    int result;
    do
    {
        // The output area is emptied on every pass, so a block may yield more than its 2048 bytes.
        // If 1500 bytes remain free after a pass, 548 are written.
        uint8_t* nextOut = m_OutputArea;
        uint32_t availOut = kAreaSize;
        result = m_pCompressor->Compress(nextIn, availIn, nextOut, availOut, finish);
        const uint32_t produced = kAreaSize - availOut;
        if (produced > 0 && !m_pInner->WriteToStream(m_OutputArea, 1, static_cast<int>(produced)))
        {
            m_bWriteFailed = true;
            return false;
        }
    } while (result >= 0 && (finish ? result != CCompressBase::kStreamEnd : availIn > 0));
    if (result < 0)
    {
        DebugPrintf("CCompressIOStream: compression of %s failed\n", m_Name.c_str());
        m_bWriteFailed = true;
    }
    return !m_bWriteFailed;
}

bool CCompressIOStream::WriteToStream(const void* src, int elementSize, int count)
{
    const int64_t bytes = ByteCount(elementSize, count);
    if (!m_bOpen || !m_bWrite || bytes < 0 || (bytes > 0 && !src))
        return false;
    RecordTransfer(src, bytes, bytes);
    const uint8_t* source = static_cast<const uint8_t*>(src);
    const uint32_t n = static_cast<uint32_t>(bytes);
    // At most 2047 bytes are held. With 2000 pending, a write of 100 flushes those first and then
    // starts the area afresh; a write of 3000 also flushes first, to keep the order, and is then
    // compressed straight from the caller's memory.
    if (n + m_PendingCount > kAreaSize - 1)
    {
        if (m_PendingCount > 0)
            CompressBlock(m_InputArea, m_PendingCount, false);
        if (n > kAreaSize - 1)
        {
            CompressBlock(source, n, false);
            return !m_bWriteFailed;
        }
    }
    if (n > 0)
        std::memcpy(m_InputArea + m_PendingCount, source, n);
    m_PendingCount += n;
    return !m_bWriteFailed;
}

// When reading, this only discards the decompressor and writes nothing. When writing, later writes
// to the still open stream go out raw, as no compressor is left.
bool CCompressIOStream::EndCompression()
{
    bool ok = true;
    if (m_bOpen && m_bWrite)
    {
        // Without a compressor the pending bytes are raw data still to be
        // written; with one, finishing also writes the stream's end.
        if (m_pCompressor || m_PendingCount > 0)
            ok = CompressBlock(m_InputArea, m_PendingCount, true);
        // Raw data with no payload: an empty write still reserves the inner
        // stream's header block, so the result is a stream, not nothing.
        else if (!m_bWriteFailed && !m_pInner->WriteToStream(m_InputArea, 1, 0))
            m_bWriteFailed = true;
        ok = ok && !m_bWriteFailed;
    }
    if (m_pCompressor)
    {
        m_pCompressor.reset();
        m_Kind = kKindNone;
    }
    m_PendingCount = 0;
    return ok;
}

bool CCompressIOStream::CloseFile()
{
    bool ok = EndCompression();
    // The inner stream is closed even when finishing failed, and either failure makes the result
    // false.
    if (m_pInner && !m_pInner->CloseFile())
        ok = false;
    m_PendingCount = 0;
    m_AvailIn = 0;
    // Makes a second close, or the destructor after a close, skip the finishing step.
    m_bOpen = false;
    return ok;
}

bool CCompressIOStream::StartReading()
{
    // Cleared before anything can fail, so detection is tried once per open; after a failure later
    // reads go to ReadRaw.
    m_bFirstRead = false;
    const int got = m_pInner->ReadFromStream(m_InputArea, 1, kAreaSize);
    if (got <= 0)
        return false;
    m_pNextIn = m_InputArea;
    m_AvailIn = static_cast<uint32_t>(got);
    // Fewer than three bytes cannot match, so such data is tried as zlib. The bytes examined stay
    // in the input area as the decompressor's first input.
    const bool bzip2 = got >= 3 && std::memcmp(m_InputArea, kBzip2Signature, 3) == 0;
    m_Kind = bzip2 ? kKindBzip2 : kKindZlib;
    m_pCompressor = MakeCompressor(m_Kind);
    if (!m_pCompressor->Initialize(false))
    {
        DebugPrintf("CCompressIOStream: could not start the decompressor for %s\n", m_Name.c_str());
        m_pCompressor.reset();
        m_Kind = kKindNone;
        m_AvailIn = 0;
        return false;
    }
    return true;
}

// The inner stream's result counts elements, so it is multiplied by their size before being
// recorded, with a negative result taken as zero.
int CCompressIOStream::ReadRaw(void* dest, int elementSize, int count)
{
    const int got = m_pInner->ReadFromStream(dest, elementSize, count);
    const int64_t bytes = int64_t(std::max(got, 0)) * elementSize;
    RecordTransfer(dest, bytes, bytes);
    return got;
}

int CCompressIOStream::ReadFromStream(void* dest, int elementSize, int count)
{
    const int64_t bytes = ByteCount(elementSize, count);
    if (!m_bOpen || m_bWrite || bytes < 0 || (bytes > 0 && !dest))
        return 0;
    if (m_bFirstRead && !StartReading())
        return 0;
    if (!m_pCompressor)
        return ReadRaw(dest, elementSize, count);

    uint8_t* nextOut = static_cast<uint8_t*>(dest);
    uint32_t availOut = static_cast<uint32_t>(bytes);
    while (availOut > 0)
    {
        // With the inner stream exhausted the decompressor may still hold
        // output of data it has taken in; it runs once more without input.
        bool exhausted = false;
        if (m_AvailIn == 0)
        {
            // Refills only once the decompressor has used up the whole area, so no input is
            // overwritten unread.
            const int got = m_pInner->ReadFromStream(m_InputArea, 1, kAreaSize);
            m_pNextIn = m_InputArea;
            m_AvailIn = static_cast<uint32_t>(std::max(got, 0));
            exhausted = got <= 0;
        }
        const uint32_t before = availOut;
        const int result = m_pCompressor->Decompress(m_pNextIn, m_AvailIn, nextOut, availOut);
        // Output in the same call as a format error still shows the data was
        // compressed: the error is damage, not a sign of raw data.
        if (availOut < before)
            m_bProducedOutput = true;
        if (result == CCompressBase::kWrongFormat)
        {
            if (!m_bProducedOutput)
            {
                // Not compressed at all: read the data as it is.
                EndCompression();
                // Detection has already consumed the start of the inner stream, so the buffered
                // bytes are dropped, the stream is rewound and the whole request is served again
                // from the beginning.
                m_AvailIn = 0;
                if (!m_pInner->Seek(0, kSeekStart))
                    return 0;
                return ReadRaw(dest, elementSize, count);
            }
            // Damage inside compressed data is not raw data.
            DebugPrintf("CCompressIOStream: compressed data of %s is damaged\n", m_Name.c_str());
            return 0;
        }
        if (result < 0)
        {
            DebugPrintf("CCompressIOStream: compressed data of %s is damaged\n", m_Name.c_str());
            return 0;
        }
        if (availOut == 0)
            break;
        // The data ends inside this read: what was decoded is still the
        // caller's, in whole elements.
        if (result == CCompressBase::kStreamEnd || (exhausted && availOut == before))
        {
            // With 10 elements of 4 bytes wanted and 14 of the 40 bytes unfilled, 26 were decoded
            // and 6 whole elements are returned. Stopping when an exhausted stream yields no more
            // output also keeps truncated data from looping forever.
            const int64_t decoded = bytes - availOut;
            RecordTransfer(dest, decoded, decoded);
            return static_cast<int>(decoded / elementSize);
        }
    }
    RecordTransfer(dest, bytes, bytes);
    return count;
}

bool CCompressIOStream::Seek(int offset, int origin)
{
    // The inner stream's position matches the caller's only when reading raw data after detection;
    // in the other cases the base class handles the request.
    if (m_pCompressor || m_bFirstRead || m_bWrite)
        return CIOStream::Seek(offset, origin);
    return m_pInner && m_pInner->Seek(offset, origin);
}

int CCompressIOStream::Tell()
{
    if (m_pCompressor || m_bFirstRead || m_bWrite || !m_pInner)
        return m_Position;
    return m_pInner->Tell();
}
