#pragma once

#include "core/MemoryIOStream.h"
#include "mesh/AnimTrack.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMaterial;

namespace mesh_testing
{

// The bytes a writer puts into a memory stream.
template <class Write>
std::vector<uint8_t> WrittenBytes(Write&& write)
{
    CMemoryIOStream stream;
    if (!write(stream))
        return {};
    const uint8_t* bytes = stream.GetMemory();
    return std::vector<uint8_t>(bytes, bytes + stream.GetSize());
}

// A memory stream reading a copy of the bytes.
inline void ReadFrom(CMemoryIOStream& stream, const std::vector<uint8_t>& bytes)
{
    stream.SetMemory(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()), true);
}

inline CPositionKey PositionKey(float time, float invSpan, CVector3 p)
{
    return {time, invSpan, p};
}

// A track with keys on every channel and two morph channels.
std::unique_ptr<CAnimTrack> MakeFullTrack(const char* name);
// A set of two tracks, the first of them full.
std::unique_ptr<CAnimTrackSet> MakeTrackSet();
// A material with a 4x4 ARGB bitmap with one translucent pixel, blend mode
// 0x200 and an animation track.
std::unique_ptr<CMaterial> MakeMaterial();
// The material's stream with a cube map of six 1x1 faces spliced in.
std::vector<uint8_t> MaterialBytesWithCubemap(CMaterial& material);

} // namespace mesh_testing
