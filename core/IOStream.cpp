/*
 * Holds what streams share: header block storage, hash attachment, position bookkeeping and
 * skipping forward. The base read and write copy nothing: they check the byte count and hand it to
 * RecordTransfer, which feeds the hash and advances the position. Seek skips through the virtual
 * ReadFromStream, so a derived stream's own read does the work.
 */
#include "core/IOStream.h"

#include "core/GenericHashFunction.h"

#include <algorithm>
#include <climits>
#include <cstring>

CIOStream::~CIOStream()
{
    delete[] m_pHeaderBlock;
    m_pHeaderBlock = nullptr;
}

bool CIOStream::SetBufferSize(int size)
{
    if (size == m_HeaderBlockSize)
        return true;
    delete[] m_pHeaderBlock;
    m_pHeaderBlock = nullptr;
    m_HeaderBlockSize = 0;
    if (size > 0)
    {
        // Zero-filled; nothing is carried over from the old block.
        m_pHeaderBlock = new uint8_t[size]();
        m_HeaderBlockSize = size;
    }
    // The new size applies either way; false tells that a transfer was already recorded.
    return !m_bHeaderBlockFlag;
}

bool CIOStream::SetBufferData(const void* bytes, int count)
{
    if (bytes && m_pHeaderBlock)
    {
        // A negative count means a full block, and a larger one is cut: 40 bytes for a 16-byte
        // block copy 16.
        const int copy = count < 0 ? m_HeaderBlockSize : std::min(count, m_HeaderBlockSize);
        std::memcpy(m_pHeaderBlock, bytes, static_cast<size_t>(copy));
    }
    return FlushBuffer();
}

bool CIOStream::OpenFile(const char* name, bool write)
{
    m_Name = name ? name : "";
    m_bWrite = write;
    m_Position = 0;
    // A hash that is already active keeps running, since Begin would discard what it has digested.
    if (m_pHashFunction && !m_pHashFunction->IsActive())
        m_pHashFunction->Begin();
    return true;
}

void CIOStream::SetHashFunction(CGenericHashFunction* hash)
{
    // Ended before it is replaced, so the old digest is completed; the stream deletes neither
    // hash.
    if (m_pHashFunction)
        m_pHashFunction->End();
    m_pHashFunction = hash;
    if (m_pHashFunction)
        m_pHashFunction->Begin();
}

int64_t CIOStream::ByteCount(int elementSize, int count)
{
    if (elementSize < 0 || count < 0)
        return -1;
    // Widened before multiplying: 65536 x 65536 gives 4294967296, which would overflow an int but
    // here yields -1.
    const int64_t bytes = int64_t(elementSize) * int64_t(count);
    return bytes > INT_MAX ? -1 : bytes;
}

void CIOStream::RecordTransfer(const void* bytes, int64_t movedBytes, int64_t advanceBytes)
{
    if (m_pHashFunction && bytes && movedBytes > 0)
        m_pHashFunction->Update(bytes, static_cast<int>(movedBytes));
    m_Position = static_cast<int>(int64_t(m_Position) + advanceBytes);
    m_bHeaderBlockFlag = true;
}

int CIOStream::ReadFromStream(void* dest, int elementSize, int count)
{
    const int64_t bytes = ByteCount(elementSize, count);
    if (bytes < 0)
        return 0;
    RecordTransfer(dest, bytes, bytes);
    return count;
}

bool CIOStream::WriteToStream(const void* src, int elementSize, int count)
{
    const int64_t bytes = ByteCount(elementSize, count);
    if (bytes < 0)
        return false;
    RecordTransfer(src, bytes, bytes);
    return true;
}

bool CIOStream::Seek(int offset, int origin)
{
    // Forward-only: streams that cannot reposition skip by reading.
    if (!m_bOpen || m_bWrite)
        return false;
    int64_t distance;
    switch (origin)
    {
    case kSeekCurrent:
        if (offset < 0)
            return false;
        distance = offset;
        break;
    case kSeekStart:
        if (offset < m_Position)
            return false;
        distance = int64_t(offset) - m_Position;
        break;
    case kSeekEnd:
        // With size 100 and position 30, offset -10 leaves 60 bytes to skip.
        distance = int64_t(offset) + GetSize() - m_Position;
        if (distance < 0)
            return false;
        break;
    default:
        return false;
    }
    if (distance <= 0)
        return true;

    uint8_t scratch[1024];
    const int chunk = static_cast<int>(std::min<int64_t>(distance, sizeof(scratch)));
    bool complete = true;
    while (distance > 0 && complete)
    {
        // A skip of 2500 bytes reads 1024, 1024 and 452.
        const int want = static_cast<int>(std::min<int64_t>(distance, chunk));
        // A short read ends the skip with false, and the position is not restored.
        complete = ReadFromStream(scratch, 1, want) == want;
        distance -= want;
    }
    return complete;
}
