// Seeds for the light description reader: descriptions of each kind written
// by the description's own writer, one followed by its keyframe track.

#include "core/MemoryIOStream.h"
#include "lighting/LightDesc.h"
#include "mesh/AnimTrack.h"
#include "tests/fuzz/seeds/SeedWriter.h"

namespace
{
// Takes the description by value, so the caller's copy is untouched by Serialize. A track, if
// given, follows directly in the same stream and byte order, with nothing written between the two.
// Null leaves it out.
std::vector<uint8_t> DescriptionBytes(CLightDesc desc, bool swap, CAnimTrack* track)
{
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    desc.Serialize(out, true);
    if (track)
        track->Serialize(out, true);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}
} // namespace

FUZZ_SEEDS(LightDesc)
{
    CLightDesc ambient;
    // Init comes before the fields are set, so that it can't overwrite them and the fields not
    // named here keep its values.
    ambient.Init();
    ambient.m_Type = CLightDesc::kAmbient;
    ambient.m_Flags = 0x21;
    ambient.m_Color = {1.0f, 0.5f, 0.0f};
    ambient.m_Range = 0.0f;
    ambient.m_Box.min = {-2.0f, -2.0f, -1.0f};
    ambient.m_Box.max = {2.0f, 2.0f, 1.0f};
    ambient.m_Priority = 2.0f;
    seeds.push_back({"ambient", DescriptionBytes(ambient, false, nullptr)});

    CLightDesc spot;
    spot.Init();
    spot.m_Type = CLightDesc::kSpot;
    spot.m_Flags = 0x80 | 0x4 | 0x1;
    spot.m_Color = {1.0f, 1.0f, 0.8f};
    // The inner limits stay below the outer ones: 5 within a range of 20, and 30 degrees within a
    // cone of 45.
    spot.m_Range = 20.0f;
    spot.m_InnerRange = 5.0f;
    spot.m_ConeAngle = 45.0f;
    spot.m_InnerConeAngle = 30.0f;
    seeds.push_back({"spot_local_swapped", DescriptionBytes(spot, true, nullptr)});

    CLightDesc point;
    point.Init();
    point.m_Type = CLightDesc::kPoint;
    point.m_Flags = 0x800 | 0x40 | 0x1;
    point.m_Color = {0.5f, 0.5f, 1.0f};
    point.m_Range = 10.0f;
    point.m_InnerRange = 4.0f;
    CAnimTrack track;
    track.SetName("glow");
    track.m_PositionKeys = {{0.0f, 1.0f, {0, 0, 0}}, {1.0f, 1.0f, {0, 0, 2}}};
    track.m_VectorKeys = {{0.0f, 1.0f, {1, 0, 0}}, {1.0f, 1.0f, {0, 0, 1}}};
    // Called after both key lists are filled, because it works from what the track holds at that
    // moment.
    track.UpdateHasKeys();
    seeds.push_back({"point_with_track", DescriptionBytes(point, false, &track)});

    CLightDesc directional;
    directional.Init();
    directional.m_Type = CLightDesc::kDirectional;
    directional.m_Flags = 0x1;
    // No range or cone is set for this kind, so the seed carries those from Init.
    directional.m_Color = {1.0f, 1.0f, 1.0f};
    seeds.push_back({"directional", DescriptionBytes(directional, false, nullptr)});
}
