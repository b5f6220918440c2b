#pragma once

#include "core/math/Box.h"
#include "core/math/ByteStream.h"

#include <cstdint>
#include <cstring>

// Fixed-width fields of the level's cache records, byte-reversed by their own
// width when the stream swaps. One function per field serves both reading
// and writing; each returns false when the bytes could not be moved.
namespace stream_fields
{
inline uint32_t Swap32(uint32_t w)
{
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

inline uint16_t Swap16(uint16_t w)
{
    return uint16_t((w >> 8) | (w << 8));
}

inline bool Word32(IByteStream& stream, uint32_t& value, bool writing)
{
    if (writing)
    {
        const uint32_t w = stream.IsByteSwapped() ? Swap32(value) : value;
        return stream.WriteBytes(&w, 4);
    }
    uint32_t w = 0;
    if (stream.ReadBytes(&w, 4) != 4)
        return false;
    value = stream.IsByteSwapped() ? Swap32(w) : w;
    return true;
}

inline bool Int32(IByteStream& stream, int32_t& value, bool writing)
{
    uint32_t w = uint32_t(value);
    if (!Word32(stream, w, writing))
        return false;
    value = int32_t(w);
    return true;
}

inline bool Word16(IByteStream& stream, uint16_t& value, bool writing)
{
    if (writing)
    {
        const uint16_t w = stream.IsByteSwapped() ? Swap16(value) : value;
        return stream.WriteBytes(&w, 2);
    }
    uint16_t w = 0;
    if (stream.ReadBytes(&w, 2) != 2)
        return false;
    value = stream.IsByteSwapped() ? Swap16(w) : w;
    return true;
}

inline bool Float32(IByteStream& stream, float& value, bool writing)
{
    uint32_t w = 0;
    std::memcpy(&w, &value, 4);
    if (!Word32(stream, w, writing))
        return false;
    std::memcpy(&value, &w, 4);
    return true;
}

// Minimum x, y, z then maximum x, y, z.
inline bool Box(IByteStream& stream, CBox& box, bool writing)
{
    float* fields[6] = {&box.min.x, &box.min.y, &box.min.z, &box.max.x, &box.max.y, &box.max.z};
    for (float* f : fields)
        if (!Float32(stream, *f, writing))
            return false;
    return true;
}

// Whether count records of recordBytes each can still be in the stream. A
// stream that cannot tell its size answers true: its reader grows with what
// it actually reads.
inline bool Fits(const IByteStream& stream, uint64_t count, uint64_t recordBytes)
{
    if (!stream.IsSizeKnown())
        return true;
    return count * recordBytes <= stream.GetRemainingBytes();
}
} // namespace stream_fields
