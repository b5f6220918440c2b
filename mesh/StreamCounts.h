#pragma once

#include "core/IOStream.h"

#include <cstdint>

// Counts read from a mesh stream decide allocations; each is checked against
// the bytes the stream still holds before anything is allocated for it.
// Streams that cannot tell what remains (data decompressed as it is read)
// are held to a fixed ceiling instead.
namespace mesh_stream
{
constexpr int64_t kUnknownRemainingCeiling = int64_t(256) << 20;

// True when count records of bytesEach bytes can still be in the stream.
inline bool CountFits(CIOStream& stream, int64_t count, int64_t bytesEach)
{
    if (count < 0 || bytesEach < 0)
        return false;
    int64_t remaining = stream.GetRemainingBytes();
    if (remaining < 0)
        remaining = kUnknownRemainingCeiling;
    return bytesEach == 0 ? count <= remaining : count <= remaining / bytesEach;
}
} // namespace mesh_stream
