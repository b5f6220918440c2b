#pragma once

#include "core/MemoryIOStream.h"
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMaterial;
class CTextureBitmap;

namespace mesh_testing
{

// The channel masks of a 32-bit ARGB pixel.
constexpr uint32_t kR = 0xFF0000u, kG = 0xFF00u, kB = 0xFFu, kA = 0xFF000000u;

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

// Bytes of a bitmap stream before its pixel data (no palette).
constexpr size_t kBitmapHeaderSize = 68;
// LZO1X-1 through liblzo2, as older content tools compressed texture levels.
std::vector<uint8_t> LzoCompress(const uint8_t* bytes, size_t count);
// The bitmap's stream with its levels LZO1X-compressed: pixel compression
// 0x3000, the levels' cumulative compressed end offsets, then the levels.
// The bitmap must have pixels and no palette.
std::vector<uint8_t> LzoBitmapStream(CTextureBitmap& bitmap);
// A material stream's bytes with the bitmap stream at its end replaced.
std::vector<uint8_t> ReplaceMaterialBitmap(const std::vector<uint8_t>& material,
                                           const std::vector<uint8_t>& bitmapStream);

// The fields of a material stream of a version before 4102, written in the
// layout of those versions (which no writer of ours produces).
struct LegacyMaterial
{
    uint16_t version = 4101;
    uint16_t compression = 0; // 0 raw levels, 0x3000 LZO1X levels
    CAnimTrack* track = nullptr;
    uint32_t renderFlags = 0x200 | 0x40;
    float bias = 0.5f;
    uint32_t blendParameter = 9;
    float opacity = -1.0f;
    uint32_t extraWord = 21;
    const char* source = "art/old/banner.tga";
    const char* name = "Banner";
    uint32_t materialFlags = 0x10000;
};
// The stream of an old material whose bitmap is the given one (its
// description, flags taken from the material flags, and its levels).
std::vector<uint8_t> LegacyMaterialBytes(const LegacyMaterial& fields, CTextureBitmap& bitmap);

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

// A node record ("root") whose attach points are: a text "before", a list
// of effects of a kind this program does not make (type 62), a texture set
// whose count is negative (a damaged payload), and a text "after", with a
// child "child" hanging at the last. The two unreadable payloads are stored
// with their byte size; the attach points are bound to joints 1 to 4.
std::vector<uint8_t> UnreadablePayloadRecord();

} // namespace mesh_testing
