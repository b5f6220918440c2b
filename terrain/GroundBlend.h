#pragma once

#include "core/math/SeededRandom.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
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
// The blend table's 256 lists, by neighbour mask (built when there is
// none). Valid until the table is let go.
const std::vector<CBlendChoice>* GetBlendTable();
} // namespace ground_blend

struct CBlendResult
{
    uint32_t m_Code = 0xFFFFFFFFu;
    float m_Weight = 1.0f;
};

namespace ground_blend
{
// Which of the eight neighbours have at least the rank (`atLeast`) and
// which have exactly it (`equal`), as neighbour masks.
inline void CompareNeighbours(const uint8_t n[9], uint8_t rank, uint32_t& atLeast, uint32_t& equal)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        // All eight bytes at once: each comparison leaves its answer in the
        // top bit of the byte, and one multiply gathers the eight top bits.
        constexpr uint64_t kTop = 0x8080808080808080ull, kLow = 0x7F7F7F7F7F7F7F7Full;
        constexpr uint64_t kGather = 0x0102040810204080ull;
        uint64_t v;
        std::memcpy(&v, n, sizeof(v));
        const uint64_t r = uint64_t(rank) * 0x0101010101010101ull;
        const uint64_t diff = v ^ r;
        // A byte is zero when neither its low seven bits nor its top bit
        // are set.
        const uint64_t same = ~(((diff & kLow) + kLow) | diff) & kTop;
        // The low seven bits compared without a borrow between bytes, then
        // the top bits decide where they differ.
        const uint64_t lowAtLeast = (v | kTop) - (r & kLow);
        const uint64_t above = ((v & ~r) | (~diff & lowAtLeast)) & kTop;
        atLeast = uint32_t(((above >> 7) * kGather) >> 56);
        equal = uint32_t(((same >> 7) * kGather) >> 56);
    }
    else
    {
        atLeast = equal = 0;
        for (int i = 0; i < 8; ++i)
        {
            atLeast |= uint32_t(n[i] >= rank) << i;
            equal |= uint32_t(n[i] == rank) << i;
        }
    }
}

// Whether edge neighbour e closes its corner towards the rank: it has the
// rank, or it lies above it and the corner's diagonal d or other edge f
// has it (masks of the neighbours at the rank and above it).
inline bool EdgeCloses(uint32_t equal, uint32_t above, int e, int d, int f)
{
    return (equal >> e) & 1 || ((above >> e) & 1 && ((equal >> d) | (equal >> f)) & 1);
}

// ClassifyBlend over the given blend table (GetBlendTable), for callers
// that classify many squares: `ownTypeOnly` stands for holding Tab while
// debugging, which shows each square's own type alone.
inline bool ClassifyBlendWith(const std::vector<CBlendChoice>* table, bool ownTypeOnly,
                              CBlendResult& result, uint8_t rank, const uint8_t n[9],
                              uint32_t& seed, int32_t variant)
{
    // Neighbours at or above the rank, and those at it.
    uint32_t mask, equal;
    CompareNeighbours(n, rank, mask, equal);

    // A higher type next to the square: only corners that both of their
    // edge neighbours close in take it.
    if (n[kCentre] < rank)
    {
        const uint32_t above = mask & ~equal;
        const bool nw =
            EdgeCloses(equal, above, kN, kNW, kW) && EdgeCloses(equal, above, kW, kNW, kN);
        const bool ne =
            EdgeCloses(equal, above, kN, kNE, kE) && EdgeCloses(equal, above, kE, kNE, kN);
        const bool sw =
            EdgeCloses(equal, above, kS, kSW, kW) && EdgeCloses(equal, above, kW, kSW, kS);
        const bool se =
            EdgeCloses(equal, above, kE, kSE, kS) && EdgeCloses(equal, above, kS, kSE, kE);
        // A corner mask turned into each corner that takes it, nothing in
        // the others.
        result.m_Code = uint32_t(nw ? 0x21 : 0x07) << 24 | uint32_t(ne ? 0x31 : 0x07) << 16 |
                        uint32_t(sw ? 0x11 : 0x07) << 8 | uint32_t(se ? 0x01 : 0x07);
        result.m_Weight = 1.0f;
        return nw || ne || sw || se;
    }

    // Above the rank, the square takes it only from a neighbour that has it
    // or touches one that has it; touching needs a neighbour at the rank,
    // so that neighbour alone decides.
    if (n[kCentre] > rank && equal == 0)
        return false;

    if (ownTypeOnly)
    {
        if (n[kCentre] != rank)
            return false;
        mask = 0xFF;
    }

    const std::vector<CBlendChoice>& list = table[mask];
    if (list.empty())
        return false;
    const CBlendChoice* chosen = &list.front();
    if (variant >= 0)
        chosen = &list[std::min(size_t(variant), list.size() - 1)];
    else if (list.size() == 1)
        SeededRandStep(seed); // the only code, whatever the step gives
    else
    {
        const float u = SeededRandFraction(seed);
        for (const CBlendChoice& c : list)
            if (c.m_Weight >= u)
            {
                chosen = &c;
                break;
            }
    }
    result.m_Code = chosen->m_Code;
    result.m_Weight = chosen->m_Weight;
    return true;
}

// Whether the blend classification shows each square's own type alone
// (Tab held while debugging).
bool IsOwnTypeOnlyHeld();
} // namespace ground_blend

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
