/*
 * Reads copy from the caller's block at a cursor and come up short at its end; writes append to a
 * separate vector without moving that cursor.
 */
#include "core/math/ByteSpanStream.h"

#include <algorithm>
#include <cstring>

size_t CByteSpanStream::ReadBytes(void* dest, size_t count)
{
    const size_t n = std::min(count, GetRemainingBytes());
    if (n > 0)
        std::memcpy(dest, m_Read.data() + m_Position, n);
    m_Position += n;
    return n;
}

bool CByteSpanStream::WriteBytes(const void* src, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(src);
    m_Written.insert(m_Written.end(), p, p + count);
    return true;
}
