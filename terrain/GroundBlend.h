#pragma once

#include <cstdint>
#include <vector>

// How one ground type is laid over a square of the patch terrain: for each
// quarter of the square a blend-mask kind and a quarter turn, packed into a
// 32-bit blend code (north-west quarter in the highest byte, then
// north-east, south-west and south-east in the lowest). In a quarter's byte
// bits 0..3 are the kind and bits 4..5 the turn (0x00..0x30, clockwise);
// kinds 6 and 7, and any byte with bit 3 set, draw nothing.
//
// A neighbourhood is nine draw ranks: the square's eight neighbours in the
// order below, then the square itself; 255 stands for no square. North is
// the row before, west the column before. Neighbour i is bit i of a
// neighbour mask.
namespace ground_blend
{
enum Neighbour : int
{
    kNW = 0,
    kN = 1,
    kNE = 2,
    kW = 3,
    kE = 4,
    kSW = 5,
    kS = 6,
    kSE = 7,
    kCentre = 8,
};

// Mask kinds: which list of a texture set a quarter draws from.
enum Kind : uint32_t
{
    kFull = 0,
    kCorner = 1,
    kInvCorner = 2,
    kEdge = 3,
    kDoubleCorner = 4,
    kDoubleInvCorner = 5,
    kNone = 7,
};

// The code of four kinds and turns (quarters NW, NE, SW, SE). A full mask
// and kind 7 lose their turn (a full mask gets a random one when drawn);
// the double kinds keep only 0x10, since a half turn changes nothing.
uint32_t MakeCode(const uint32_t kinds[4], const uint32_t turns[4]);

struct CBlendChoice
{
    uint32_t m_Code;
    float m_Weight; // cumulative share within its list once built
};

// The blend table's list for a neighbour mask (built when there is none).
const std::vector<CBlendChoice>& GetBlendList(uint32_t mask);
} // namespace ground_blend

struct CBlendResult
{
    uint32_t m_Code = 0xFFFFFFFFu;
    float m_Weight = 1.0f;
};

// Decides whether the ground type of draw rank `rank` is drawn on the square
// whose neighbourhood is given, and with which code. A type above the
// square's own only takes corners its neighbours close in; otherwise the
// code comes from the blend table list of the neighbours at or above the
// rank: entry `variant` (the last when beyond the list), or with a negative
// variant a seeded pick by weight (the seed advances). No input fails:
// ranks of 255 are simply high ranks.
bool ClassifyBlend(CBlendResult& result, uint8_t rank, const uint8_t neighbourhood[9],
                   uint32_t& seed, int32_t variant);

// The program's one blend table. Built by the first texture set made (or
// the first classification) and let go when the world shuts down; the next
// texture set builds it again.
void BuildGroundBlendTable();
void ReleaseGroundBlendTable();
bool IsGroundBlendTableBuilt();
