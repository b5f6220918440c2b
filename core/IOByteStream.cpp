/*
 * Splits size_t transfers into int-sized pieces for the wrapped stream and turns its signed
 * answers into unsigned and boolean ones. Both transfer loops stop at the first piece that fails.
 */
#include "core/IOByteStream.h"

#include "core/IOStream.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
// The engine's streams count in ints: larger transfers go in pieces.
constexpr size_t kMaxPiece = INT_MAX;
} // namespace

size_t CIOByteStream::ReadBytes(void* dest, size_t count)
{
    auto* bytes = static_cast<uint8_t*>(dest);
    size_t done = 0;
    while (done < count)
    {
        const int piece = static_cast<int>(std::min(count - done, kMaxPiece));
        const int got = m_Stream.ReadFromStream(bytes + done, 1, piece);
        // Without this exit a stream at its end would keep the loop running forever.
        if (got <= 0)
            break;
        // Clamped so that the returned total never exceeds count.
        done += static_cast<size_t>(std::min(got, piece));
        if (got < piece)
            break;
    }
    return done;
}

bool CIOByteStream::WriteBytes(const void* src, size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(src);
    size_t done = 0;
    while (done < count)
    {
        const int piece = static_cast<int>(std::min(count - done, kMaxPiece));
        // False does not tell how many earlier pieces were already written.
        if (!m_Stream.WriteToStream(bytes + done, 1, piece))
            return false;
        done += static_cast<size_t>(piece);
    }
    return true;
}

size_t CIOByteStream::GetRemainingBytes() const
{
    const int64_t remaining = m_Stream.GetRemainingBytes();
    // An unknown size becomes SIZE_MAX, so callers need IsSizeKnown to tell it from a real count.
    return remaining < 0 ? SIZE_MAX : static_cast<size_t>(remaining);
}

bool CIOByteStream::IsSizeKnown() const
{
    return m_Stream.GetRemainingBytes() >= 0;
}

bool CIOByteStream::IsByteSwapped() const
{
    return m_Stream.IsByteSwapped();
}
