#pragma once

#include "core/MemoryIOStream.h"
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"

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

// One record of a sequence table.
CAnimationSequence SequenceRecord(const char* name, int32_t kind, int32_t mode, int32_t start,
                                  int32_t count, float duration, int32_t extra);
// A sorted table of five sequences, each a header with a transform-key
// record at 30 frames per second:
//   "cheer" (loop, 2 s, frames from 0) with an event range of key 7 over
//           frames 0..9,
//   "idle_a" and "idle_b" (once, 1 s, frames from 30 and 60),
//   "walk" (loop, 1 s, frames from 0),
//   "wave" (ping-pong, 2 s, frames from 0).
std::unique_ptr<CAnimationInfo> MakeSequenceTable();
// A track whose position runs along x at 10 units per second of track time,
// from 0 at 0 s to 30 at 3 s, in frames of 1/30 s.
std::unique_ptr<CAnimTrack> MakeLinearTrack();

// One attach point of every type, each with a payload unlike its defaults.
std::vector<std::unique_ptr<CAttachPoint>> MakeAttachPoints();
// An attach point's record as the fuzz target reads it: its type, its data
// size and its payload.
std::vector<uint8_t> AttachRecordBytes(CAttachPoint& point);

} // namespace mesh_testing
