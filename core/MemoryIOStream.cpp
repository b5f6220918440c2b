/*
 * Keeps a seekable byte stream in memory, either in its own growing vector or over a caller's
 * block that it only reads. Transfers start at Position() and end by moving that offset; while
 * reading, the offset lives in the lent cursor shared with the base class, otherwise in
 * m_MemoryPosition. SetMemory or OpenFile resets the storage first, then the header block is
 * handled once, before the first payload byte. After that, Seek, reads and writes all count
 * offsets from the start of the storage, header included.
 */
#include "core/MemoryIOStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

CMemoryIOStream::CMemoryIOStream()
{
    m_bOpen = true;
    m_bWrite = true;
}

uint32_t CMemoryIOStream::Position() const
{
    // m_MemoryPosition goes stale once inline reads advance the lent cursor, so the distance from
    // the start of the storage is the true offset then.
    return m_pLentAt ? static_cast<uint32_t>(m_pLentAt - GetMemory()) : m_MemoryPosition;
}

void CMemoryIOStream::SetPosition(uint32_t position)
{
    // The old lent range is dropped before anything else, as it may point into storage that has
    // since been cleared or replaced.
    m_MemoryPosition = position;
    m_pLentAt = nullptr;
    m_pLentEnd = nullptr;
    // Lent only once the header block is settled (the first transfer does
    // that), and never with a hash function attached: ReadElements' inline
    // path neither fills the header block nor feeds a hash.
    const uint8_t* bytes = GetMemory();
    const uint32_t size = static_cast<uint32_t>(GetSize());
    if (!m_bWrite && m_bHeaderBlockFlag && bytes && position <= size)
    {
        m_pLentAt = bytes + position;
        m_pLentEnd = bytes + size;
    }
}

bool CMemoryIOStream::OpenFile(const char* name, bool write)
{
    CIOStream::OpenFile(name, write);
    m_pExternal = nullptr;
    m_ExternalSize = 0;
    m_Bytes.clear();
    m_bHeaderBlockFlag = false;
    SetPosition(0);
    m_bOpen = true;
    return true;
}

bool CMemoryIOStream::CloseFile()
{
    // The bytes stay in place, so GetMemory and GetSize still answer after closing.
    m_bOpen = false;
    return true;
}

void CMemoryIOStream::SetMemory(const void* bytes, int count, bool copy)
{
    m_bWrite = false;
    m_Position = 0;
    m_bHeaderBlockFlag = false;
    m_Bytes.clear();
    m_pExternal = nullptr;
    m_ExternalSize = 0;
    // Runs while no storage is attached, so it only zeroes the offset and drops the lent range.
    SetPosition(0);
    if (!bytes)
        return;
    if (copy)
    {
        if (count > 0)
            m_Bytes.assign(static_cast<const uint8_t*>(bytes),
                           static_cast<const uint8_t*>(bytes) + count);
    }
    else
    {
        m_pExternal = static_cast<const uint8_t*>(bytes);
        m_ExternalSize = std::max(count, 0);
    }
}

// The pointer is good only until the owned array changes: a write that grows the vector may move
// its bytes.
const uint8_t* CMemoryIOStream::GetMemory() const
{
    if (m_pExternal)
        return m_pExternal;
    return m_Bytes.empty() ? nullptr : m_Bytes.data();
}

int CMemoryIOStream::GetSize()
{
    return m_pExternal ? m_ExternalSize : static_cast<int>(m_Bytes.size());
}

// A header block is treated as by the file stream: loaded from the first
// bytes before the first read, reserved by the first write.
bool CMemoryIOStream::FillBuffer()
{
    const uint32_t size = static_cast<uint32_t>(GetSize());
    if (m_HeaderBlockSize > 0)
    {
        if (size < static_cast<uint32_t>(m_HeaderBlockSize))
            return false;
        std::memcpy(m_pHeaderBlock, GetMemory(), static_cast<size_t>(m_HeaderBlockSize));
    }
    // The flag must be set before SetPosition, which lends nothing without it. With a 16-byte
    // header, offset 0 moves to 16, while an offset of 40 left by an earlier Seek is kept.
    m_bHeaderBlockFlag = true;
    SetPosition(std::max(Position(), static_cast<uint32_t>(m_HeaderBlockSize)));
    return true;
}

bool CMemoryIOStream::FlushBuffer()
{
    // The header overwrites bytes the first write reserved, so the array must already be that
    // long; the offset does not move.
    if (!m_pHeaderBlock || m_pExternal || m_Bytes.size() < size_t(m_HeaderBlockSize))
        return false;
    std::memcpy(m_Bytes.data(), m_pHeaderBlock, static_cast<size_t>(m_HeaderBlockSize));
    return true;
}

int CMemoryIOStream::ReadFromStream(void* dest, int elementSize, int count)
{
    if (m_bWrite)
        return 0;
    if (!m_bHeaderBlockFlag && m_HeaderBlockSize > 0 && !FillBuffer())
        return 0;
    if (elementSize < 0 || count < 0)
        return 0;
    const uint32_t position = Position();
    const uint64_t size = static_cast<uint64_t>(GetSize());
    const uint64_t remaining = position < size ? size - position : 0;
    // A short read is cut to whole elements: with 10 bytes left, 5 elements of 4 bytes become 2,
    // and the last 2 bytes stay unread. The product is taken in 64 bits so that it cannot wrap.
    if (elementSize > 0 && uint64_t(elementSize) * uint64_t(count) > remaining)
        count = static_cast<int>(remaining / uint64_t(elementSize));
    const size_t bytes = size_t(elementSize) * size_t(count);
    if (bytes > 0)
    {
        if (!dest)
            return 0;
        std::memcpy(dest, GetMemory() + position, bytes);
    }
    RecordTransfer(dest, static_cast<int64_t>(bytes), static_cast<int64_t>(bytes));
    SetPosition(position + static_cast<uint32_t>(bytes));
    return count;
}

bool CMemoryIOStream::WriteToStream(const void* src, int elementSize, int count)
{
    const int64_t bytes = ByteCount(elementSize, count);
    if (!m_bWrite || m_pExternal || bytes < 0 || (bytes > 0 && !src))
        return false;
    // An empty array marks the first write; once the header bytes are in, this branch is not taken
    // again.
    if (!m_bHeaderBlockFlag && m_HeaderBlockSize > 0 && m_Bytes.empty())
    {
        m_Bytes.assign(m_pHeaderBlock, m_pHeaderBlock + m_HeaderBlockSize);
        m_MemoryPosition = static_cast<uint32_t>(m_HeaderBlockSize);
    }
    if (m_MemoryPosition > m_Bytes.size())
        return false;
    // Writing inside the array overwrites, and only the part past its end grows it: 20 bytes at
    // offset 90 of 100 give an end of 110.
    const size_t end = size_t(m_MemoryPosition) + size_t(bytes);
    if (end > size_t(INT_MAX))
        return false; // positions and sizes are 32-bit
    if (end > m_Bytes.size())
        m_Bytes.resize(end);
    if (bytes > 0)
        std::memcpy(m_Bytes.data() + m_MemoryPosition, src, static_cast<size_t>(bytes));
    m_MemoryPosition = static_cast<uint32_t>(end);
    RecordTransfer(src, bytes, bytes);
    return true;
}

bool CMemoryIOStream::Seek(int offset, int origin)
{
    int64_t target;
    switch (origin)
    {
    case kSeekCurrent:
        target = int64_t(Position()) + offset;
        break;
    case kSeekStart:
        // Offsets from the start count from the first payload byte: with a 16-byte header, 4 leads
        // to 20. The other origins work on whole-storage offsets.
        target = int64_t(offset) + m_HeaderBlockSize;
        break;
    case kSeekEnd:
        target = int64_t(offset) + GetSize();
        break;
    default:
        target = Position();
        break;
    }
    // Targets outside the storage stop at its edges, so offset 20 moved by -50 ends at 0 and not
    // at -30.
    target = std::clamp<int64_t>(target, 0, GetSize());
    m_Position = static_cast<int>(target);
    SetPosition(static_cast<uint32_t>(target));
    return true;
}

int64_t CMemoryIOStream::GetRemainingBytes()
{
    if (m_bWrite)
        return -1;
    // Before the first read the header block is still to be skipped.
    uint32_t position = Position();
    if (!m_bHeaderBlockFlag && m_HeaderBlockSize > 0)
        position = std::max(position, static_cast<uint32_t>(m_HeaderBlockSize));
    const int64_t size = GetSize();
    return std::max<int64_t>(size - int64_t(position), 0);
}
