/*
 * Builds and serves a lookup table that gives, for each 8-bit mask of neighbours around a square,
 * a weighted list of ways to compose the square from four quarters. A short list of hand-written
 * rows is expanded by turning and mirroring, each result is packed into a 32-bit code, and the
 * weights of each list are then made into running shares that end at 1. The table is one shared
 * object, built on first use by the getters and kept until it is released. Classification passes
 * it on together with the state of a debug key.
 */
#include "terrain/GroundBlend.h"

#include "core/DebugSwitches.h"
#include "core/math/SeededRandom.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace ground_blend
{
namespace
{
constexpr int kTabKey = 0x09;

// One row of the table: a neighbour mask, the bits that may be either way,
// the kinds and turns of the quarters NW, NE, SW, SE, and a weight.
struct BlendRow
{
    // Bit 0 is NW, followed by N, NE, W, E, SW, S and, at bit 7, SE, which is the index order of
    // the turn arrays below. So 0x03 means NW and N.
    uint8_t m_Mask;
    // Each free bit doubles the masks the row covers: 0xA5 has four free bits, so that row is
    // added for 16 settings.
    uint8_t m_Free;
    uint8_t m_Kinds[4];
    // Clockwise quarter turns in steps of 0x10, so 0x30 is three quarters. Adding 0x10 and masking
    // with 0x30 turns a quarter once more.
    uint8_t m_Turns[4];
    // Relative to the other choices for the same mask only; the weights need not add up to 1 here.
    float m_Weight;
};

// The rows in the order they are added; each is also added mirrored north
// to south.
constexpr BlendRow kRows[] = {
    {0x01, 0x00, {5, 1, 1, 1}, {0x10, 0x10, 0x30, 0x20}, 3},
    {0x01, 0x00, {4, 1, 1, 1}, {0x00, 0x10, 0x30, 0x20}, 2},
    {0x02, 0x00, {3, 3, 1, 1}, {0x00, 0x20, 0x30, 0x20}, 5},
    {0x03, 0x00, {2, 3, 1, 1}, {0x10, 0x20, 0x30, 0x20}, 7},
    {0x05, 0x00, {5, 5, 1, 1}, {0x10, 0x00, 0x30, 0x20}, 5},
    {0x05, 0x00, {4, 5, 1, 1}, {0x00, 0x00, 0x30, 0x20}, 2},
    {0x05, 0x00, {5, 4, 1, 1}, {0x10, 0x10, 0x30, 0x20}, 2},
    {0x05, 0x00, {4, 4, 1, 1}, {0x00, 0x10, 0x30, 0x20}, 1.5f},
    {0x07, 0x00, {2, 2, 1, 1}, {0x10, 0x00, 0x30, 0x20}, 9},
    {0x07, 0x00, {3, 3, 7, 7}, {0x30, 0x30, 0x00, 0x00}, 1},
    {0x0A, 0x01, {0, 3, 3, 1}, {0x00, 0x20, 0x30, 0x20}, 4},
    {0x0A, 0x01, {2, 1, 1, 7}, {0x00, 0x20, 0x20, 0x00}, 1},
    {0x0E, 0x01, {0, 2, 3, 1}, {0x00, 0x00, 0x30, 0x20}, 4},
    {0x0E, 0x01, {2, 3, 1, 7}, {0x00, 0x30, 0x20, 0x00}, 1},
    {0x0D, 0x00, {2, 5, 3, 1}, {0x30, 0x00, 0x30, 0x20}, 4},
    {0x0D, 0x00, {2, 4, 3, 1}, {0x30, 0x10, 0x30, 0x20}, 4},
    {0x0D, 0x00, {3, 1, 1, 7}, {0x20, 0x30, 0x20, 0x00}, 0.7f},
    {0x0C, 0x00, {3, 5, 3, 1}, {0x10, 0x00, 0x30, 0x20}, 5},
    {0x0C, 0x00, {3, 4, 3, 1}, {0x10, 0x10, 0x30, 0x20}, 3},
    {0x18, 0x00, {3, 3, 3, 3}, {0x10, 0x10, 0x30, 0x30}, 1},
    {0x19, 0x00, {2, 3, 3, 3}, {0x30, 0x10, 0x30, 0x30}, 1},
    {0x1A, 0x05, {0, 0, 3, 3}, {0x00, 0x00, 0x30, 0x30}, 1},
    {0x1D, 0x00, {2, 2, 3, 3}, {0x30, 0x20, 0x30, 0x30}, 1},
    {0x24, 0x00, {1, 5, 5, 1}, {0x00, 0x00, 0x00, 0x20}, 8},
    {0x24, 0x00, {1, 4, 4, 1}, {0x00, 0x10, 0x10, 0x20}, 1},
    {0x24, 0x00, {1, 4, 5, 1}, {0x00, 0x10, 0x00, 0x20}, 1},
    {0x24, 0x00, {1, 5, 4, 1}, {0x00, 0x00, 0x10, 0x20}, 1},
    {0x25, 0x00, {5, 5, 5, 1}, {0x10, 0x00, 0x00, 0x20}, 11},
    {0x25, 0x00, {4, 5, 5, 1}, {0x00, 0x00, 0x00, 0x20}, 1},
    {0x25, 0x00, {4, 4, 5, 1}, {0x00, 0x10, 0x00, 0x20}, 1},
    {0x25, 0x00, {4, 5, 4, 1}, {0x00, 0x00, 0x10, 0x20}, 1},
    {0x25, 0x00, {4, 4, 4, 1}, {0x00, 0x10, 0x10, 0x20}, 1},
    {0x25, 0x00, {5, 4, 5, 1}, {0x10, 0x10, 0x00, 0x20}, 1},
    {0x25, 0x00, {5, 4, 4, 1}, {0x10, 0x10, 0x10, 0x20}, 1},
    {0x25, 0x00, {5, 5, 4, 1}, {0x10, 0x00, 0x10, 0x20}, 1},
    {0x26, 0x00, {3, 2, 5, 1}, {0x00, 0x00, 0x00, 0x20}, 5},
    {0x26, 0x00, {3, 2, 4, 1}, {0x00, 0x00, 0x10, 0x20}, 1},
    {0x27, 0x00, {2, 2, 5, 1}, {0x10, 0x00, 0x00, 0x20}, 5},
    {0x27, 0x00, {2, 2, 4, 1}, {0x10, 0x00, 0x10, 0x20}, 1},
    {0x2D, 0x00, {2, 5, 2, 1}, {0x30, 0x00, 0x00, 0x20}, 5},
    {0x2D, 0x00, {2, 4, 2, 1}, {0x30, 0x10, 0x00, 0x20}, 1},
    {0x2E, 0x01, {0, 2, 2, 1}, {0x00, 0x00, 0x00, 0x20}, 1},
    {0x31, 0x00, {5, 3, 5, 3}, {0x10, 0x10, 0x00, 0x30}, 6},
    {0x31, 0x00, {4, 3, 4, 3}, {0x00, 0x10, 0x10, 0x30}, 1},
    {0x31, 0x00, {4, 3, 5, 3}, {0x00, 0x10, 0x00, 0x30}, 1},
    {0x31, 0x00, {5, 3, 4, 3}, {0x10, 0x10, 0x10, 0x30}, 1},
    {0x32, 0x04, {3, 0, 5, 3}, {0x00, 0x00, 0x00, 0x30}, 5},
    {0x32, 0x04, {3, 0, 4, 3}, {0x00, 0x00, 0x10, 0x30}, 1},
    {0x33, 0x04, {2, 0, 5, 3}, {0x10, 0x00, 0x00, 0x30}, 5},
    {0x33, 0x04, {2, 0, 4, 3}, {0x10, 0x00, 0x10, 0x30}, 1},
    {0x35, 0x00, {5, 2, 5, 3}, {0x10, 0x20, 0x00, 0x30}, 6},
    {0x35, 0x00, {4, 2, 4, 3}, {0x00, 0x20, 0x10, 0x30}, 1},
    {0x35, 0x00, {5, 2, 4, 3}, {0x10, 0x20, 0x10, 0x30}, 1},
    {0x35, 0x00, {4, 2, 5, 3}, {0x00, 0x20, 0x00, 0x30}, 1},
    {0x39, 0x00, {2, 3, 2, 3}, {0x30, 0x10, 0x00, 0x30}, 1},
    {0x3A, 0x05, {0, 0, 2, 3}, {0x00, 0x00, 0x00, 0x30}, 8},
    {0x3C, 0x00, {3, 2, 2, 3}, {0x10, 0x20, 0x00, 0x30}, 1},
    {0x3D, 0x00, {2, 2, 2, 3}, {0x30, 0x20, 0x00, 0x30}, 9},
    {0x3D, 0x00, {3, 3, 3, 1}, {0x20, 0x00, 0x20, 0x30}, 1},
    {0x5A, 0xA5, {0, 0, 0, 0}, {0x00, 0x00, 0x00, 0x00}, 1},
    {0x5D, 0xA0, {2, 2, 0, 0}, {0x30, 0x20, 0x00, 0x00}, 9},
    {0x5D, 0xA0, {3, 3, 2, 2}, {0x20, 0x00, 0x30, 0x20}, 0.7f},
    {0x75, 0x80, {5, 2, 2, 0}, {0x10, 0x20, 0x20, 0x00}, 5},
    {0x75, 0x80, {4, 2, 2, 0}, {0x00, 0x20, 0x20, 0x00}, 4},
    {0x75, 0x80, {1, 3, 3, 2}, {0x20, 0x00, 0x10, 0x20}, 1},
    {0xA5, 0x00, {5, 5, 5, 5}, {0x10, 0x00, 0x00, 0x10}, 5},
    {0xA5, 0x00, {4, 5, 5, 5}, {0x00, 0x00, 0x00, 0x10}, 1},
    {0xA5, 0x00, {5, 4, 5, 5}, {0x10, 0x10, 0x00, 0x10}, 1},
    {0xA5, 0x00, {4, 4, 5, 5}, {0x00, 0x10, 0x00, 0x10}, 1},
    {0xA5, 0x00, {5, 5, 4, 5}, {0x10, 0x00, 0x10, 0x10}, 1},
    {0xA5, 0x00, {4, 5, 4, 5}, {0x00, 0x00, 0x10, 0x10}, 1},
    {0xA5, 0x00, {5, 4, 4, 5}, {0x10, 0x10, 0x10, 0x10}, 1},
    {0xA5, 0x00, {4, 4, 4, 5}, {0x00, 0x10, 0x10, 0x10}, 1},
    {0xA5, 0x00, {5, 5, 5, 4}, {0x10, 0x00, 0x00, 0x00}, 1},
    {0xA5, 0x00, {4, 5, 5, 4}, {0x00, 0x00, 0x00, 0x00}, 1},
    {0xA5, 0x00, {5, 4, 5, 4}, {0x10, 0x10, 0x00, 0x00}, 1},
    {0xA5, 0x00, {4, 4, 5, 4}, {0x00, 0x10, 0x00, 0x00}, 1},
    {0xA5, 0x00, {5, 5, 4, 4}, {0x10, 0x00, 0x10, 0x00}, 1},
    {0xA5, 0x00, {4, 5, 4, 4}, {0x00, 0x00, 0x10, 0x00}, 1},
    {0xA5, 0x00, {5, 4, 4, 4}, {0x10, 0x10, 0x10, 0x00}, 1},
    {0xA5, 0x00, {4, 4, 4, 4}, {0x00, 0x10, 0x10, 0x00}, 1},
    {0xA7, 0x00, {2, 2, 5, 5}, {0x10, 0x00, 0x00, 0x10}, 8},
    {0xA7, 0x00, {2, 2, 4, 5}, {0x10, 0x00, 0x10, 0x10}, 2},
    {0xA7, 0x00, {2, 2, 5, 4}, {0x10, 0x00, 0x00, 0x00}, 2},
    {0xA7, 0x00, {2, 2, 4, 4}, {0x10, 0x00, 0x10, 0x00}, 2},
    {0xBD, 0x00, {2, 2, 2, 2}, {0x30, 0x20, 0x00, 0x10}, 7},
    {0xBD, 0x00, {3, 3, 3, 3}, {0x20, 0x00, 0x20, 0x00}, 1},
};

using BlendTable = std::array<std::vector<CBlendChoice>, 256>;
// Null until the first build and again after a release; it never points to a half-filled table.
std::unique_ptr<BlendTable> g_pTable;

// Moves each neighbour bit to its place after a turn: bit `from[i]` of the
// old mask becomes bit i.
uint32_t Permute(uint32_t mask, const int from[8])
{
    // For example, kQuarterTurn takes 0x01 (NW) to 0x04 (NE), because index 2 is the entry that
    // names kNW.
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (mask & (1u << from[i]))
            out |= 1u << i;
    return out;
}

// A quarter turn clockwise: NW takes the old SW, N the old W, NE the old NW,
// W the old S, E the old N, SW the old SE, S the old E, SE the old NE.
constexpr int kQuarterTurn[8] = {kSW, kW, kNW, kS, kN, kSE, kE, kNE};
// The quarter turn applied twice: 0x01 (NW) becomes 0x80 (SE).
constexpr int kHalfTurn[8] = {kSE, kS, kSW, kE, kW, kNE, kN, kNW};
// The quarter turn applied three times: 0x01 (NW) becomes 0x20 (SW).
constexpr int kThreeQuarterTurn[8] = {kNE, kE, kSE, kN, kS, kNW, kW, kSW};
// North row swapped with south row.
constexpr int kMirrorNorthSouth[8] = {kSW, kS, kSE, kW, kE, kNW, kN, kNE};

void AddCode(BlendTable& table, uint32_t mask, const uint32_t kinds[4], const uint32_t turns[4],
             float weight)
{
    // Appending keeps earlier codes for the mask as alternatives, and nothing checks for repeats:
    // a code added twice counts with both weights.
    table[mask & 0xFF].push_back({MakeCode(kinds, turns), weight});
}

// The row's codes for every setting of its free bits, and for each the
// turned masks that differ from those before.
void AddTurnedRow(BlendTable& table, uint32_t mask, uint32_t free, const uint32_t k[4],
                  const uint32_t r[4], float weight)
{
    // The free bits are cleared first, so that the subsets below alone decide how they are set.
    const uint32_t fixed = mask & ~free;
    // Every subset of the free bits, the empty one included.
    uint32_t subset = 0;
    // A row without free bits goes round once, with the empty subset equal to free.
    for (;;)
    {
        const uint32_t m = fixed | subset;
        AddCode(table, m, k, r, weight);
        const uint32_t m1 = Permute(m, kQuarterTurn);
        // A mask that looks the same after the turn gets no turned code. That is why the rows for
        // 0xA5, the four diagonal neighbours, spell out their combinations one by one.
        if (m1 != m)
        {
            // The quarters move with the square: NW receives the old SW, NE the old NW, SW the old
            // SE and SE the old NE. Each piece also turns by 0x10 itself, so the order here must
            // match kQuarterTurn.
            const uint32_t kinds[4] = {k[2], k[0], k[3], k[1]};
            const uint32_t turns[4] = {(r[2] + 0x10) & 0x30, (r[0] + 0x10) & 0x30,
                                       (r[3] + 0x10) & 0x30, (r[1] + 0x10) & 0x30};
            AddCode(table, m1, kinds, turns, weight);
        }
        const uint32_t m2 = Permute(m, kHalfTurn);
        // For 0x18 (W and E) the quarter turn gives 0x42 (N and S) and the half turn gives 0x18
        // again, so only two masks are filled.
        if (m2 != m && m2 != m1)
        {
            const uint32_t kinds[4] = {k[3], k[2], k[1], k[0]};
            const uint32_t turns[4] = {(r[3] + 0x20) & 0x30, (r[2] + 0x20) & 0x30,
                                       (r[1] + 0x20) & 0x30, (r[0] + 0x20) & 0x30};
            AddCode(table, m2, kinds, turns, weight);
        }
        const uint32_t m3 = Permute(m, kThreeQuarterTurn);
        // Compared with all three earlier masks, so that one setting of the free bits adds its
        // code to a mask at most once. Different settings can still meet at the same mask.
        if (m3 != m && m3 != m1 && m3 != m2)
        {
            const uint32_t kinds[4] = {k[1], k[3], k[0], k[2]};
            const uint32_t turns[4] = {(r[1] + 0x30) & 0x30, (r[3] + 0x30) & 0x30,
                                       (r[0] + 0x30) & 0x30, (r[2] + 0x30) & 0x30};
            AddCode(table, m3, kinds, turns, weight);
        }
        // Tested before stepping, because the step after the full set wraps round to the empty one
        // and the loop would not end.
        if (subset == free)
            break;
        // The subtraction carries through the bits that are not free. With free 0x05 the subsets
        // run 0x00, 0x01, 0x04, 0x05.
        subset = (subset - free) & free; // the next subset of the free bits
    }
}

// A turn mirrored north to south, for a mask of the given kind.
uint32_t MirrorTurn(uint32_t kind, uint32_t turn)
{
    // Works on the piece's own turn only; the caller swaps the north and south quarters.
    switch (kind)
    {
    case kCorner:
    case kInvCorner:
        // Swaps 0x00 with 0x30 and 0x10 with 0x20, as the corners of the empty mask show: NW has
        // 0x00 and SW 0x30, NE has 0x10 and SE 0x20.
        return 0x30 - turn;
    case kEdge:
        // Only 0x10 and 0x30 change places; an edge turned by 0x00 or 0x20 is its own mirror
        // image.
        return turn == 0x10 ? 0x30 : turn == 0x30 ? 0x10 : turn;
    case kDoubleCorner:
    case kDoubleInvCorner:
        // These kinds have just two distinct turns, which the mirror exchanges.
        return turn == 0x00 ? 0x10 : turn == 0x10 ? 0x00 : turn;
    default:
        return 0;
    }
}

// Works in two passes. Weights stay relative while rows are added, and the last loop overwrites
// them with running shares, so all rows must be in before it and it must run once per table.
void BuildTable(BlendTable& table)
{
    // No neighbour at or above the type: a corner in every quarter, each
    // turned towards the middle of the square.
    table[0].push_back({0x01113121u, 1.0f});
    for (const BlendRow& row : kRows)
    {
        const uint32_t k[4] = {row.m_Kinds[0], row.m_Kinds[1], row.m_Kinds[2], row.m_Kinds[3]};
        const uint32_t r[4] = {row.m_Turns[0], row.m_Turns[1], row.m_Turns[2], row.m_Turns[3]};
        AddTurnedRow(table, row.m_Mask, row.m_Free, k, r, row.m_Weight);

        const uint32_t base = uint32_t(row.m_Mask) & ~uint32_t(row.m_Free);
        const uint32_t mirrored = Permute(base, kMirrorNorthSouth);
        // If the mirrored mask is also a turn of the original, the turned codes already cover it
        // and mirroring would weight it twice. Thus 0x01 is skipped, since its mirror 0x20 is its
        // three-quarter turn, while 0x03 mirrors to 0x60, which no turn reaches. Only the fixed
        // bits are compared.
        if (mirrored == base || mirrored == Permute(base, kQuarterTurn) ||
            mirrored == Permute(base, kHalfTurn) || mirrored == Permute(base, kThreeQuarterTurn))
            continue;
        const uint32_t mk[4] = {k[2], k[3], k[0], k[1]};
        const uint32_t mr[4] = {MirrorTurn(k[2], r[2]), MirrorTurn(k[3], r[3]),
                                MirrorTurn(k[0], r[0]), MirrorTurn(k[1], r[1])};
        // Mask and free bits are mirrored alike, so the free bits stay with the neighbours they
        // describe.
        AddTurnedRow(table, Permute(row.m_Mask, kMirrorNorthSouth),
                     Permute(row.m_Free, kMirrorNorthSouth), mk, mr, row.m_Weight);
    }

    int empty = 0;
    for (uint32_t mask = 0; mask < 256; ++mask)
    {
        std::vector<CBlendChoice>& list = table[mask];
        if (list.empty())
        {
            // The mask keeps an empty list, which the getters hand out as it is.
            DebugPrintf("Empty Entry: %x\n", mask);
            ++empty;
            continue;
        }
        float total = 0.0f;
        for (const CBlendChoice& c : list)
            total += c.m_Weight;
        float running = 0.0f;
        for (CBlendChoice& c : list)
        {
            // Each weight becomes the upper end of its share of 0 to 1. Mask 0x01 has weights 3
            // and 2, which become 0.6 and 1.
            running += c.m_Weight;
            c.m_Weight = running / total;
        }
        // Ends the list at exactly 1, whatever rounding the sums had.
        list.back().m_Weight = 1.0f;
    }
    if (empty)
        DebugPrintf("%d Empty Entries.\n", empty);
}

} // namespace
} // namespace ground_blend

// Packs one byte per quarter, NW in the highest and SE in the lowest, with the kind in the low
// four bits and the turn in bits 4 and 5. Kind 1 with turn 0x30 in SW adds 0x3100.
uint32_t ground_blend::MakeCode(const uint32_t kinds[4], const uint32_t turns[4])
{
    uint32_t code = 0;
    for (int q = 0; q < 4; ++q)
    {
        uint32_t turn = turns[q] & 0x30;
        // Turns that make no visible difference are folded together, so that equal pieces get
        // equal codes: full and empty quarters drop the turn, and the double kinds repeat after a
        // half turn, so 0x30 becomes 0x10.
        if (kinds[q] == kFull || kinds[q] == kNone)
            turn = 0;
        else if (kinds[q] == kDoubleCorner || kinds[q] == kDoubleInvCorner)
            turn &= 0x10;
        code |= ((kinds[q] & 0x0F) | turn) << (24 - 8 * q);
    }
    return code;
}

// The reference points into the shared table and dangles once the table is released. Bits of the
// mask above the low eight are ignored.
const std::vector<ground_blend::CBlendChoice>& ground_blend::GetBlendList(uint32_t mask)
{
    BuildGroundBlendTable();
    return (*g_pTable)[mask & 0xFF];
}

void BuildGroundBlendTable()
{
    using namespace ground_blend;
    if (g_pTable)
        return;
    auto table = std::make_unique<BlendTable>();
    BuildTable(*table);
    // Published only when complete: if building throws, the pointer stays null and the next call
    // starts afresh.
    g_pTable = std::move(table);
}

void ReleaseGroundBlendTable()
{
    using namespace ground_blend;
    // Ends the life of every list and pointer handed out before; the next getter call builds a new
    // table.
    g_pTable.reset();
}

bool IsGroundBlendTableBuilt()
{
    using namespace ground_blend;
    return g_pTable != nullptr;
}

bool ground_blend::IsOwnTypeOnlyHeld()
{
    // The key is read only while the engine debugging switch is on.
    return GetDebugSwitches().m_bEngineDebugging && platform::IsKeyDown(kTabKey);
}

const std::vector<ground_blend::CBlendChoice>* ground_blend::GetBlendTable()
{
    BuildGroundBlendTable();
    // Points to the first of 256 lists, indexed by neighbour mask, and holds until the table is
    // released.
    return g_pTable->data();
}

bool ClassifyBlend(CBlendResult& result, uint8_t rank, const uint8_t n[9], uint32_t& seed,
                   int32_t variant)
{
    using namespace ground_blend;
    // Fetches the table and reads the key on every call. The seed goes through by reference, so
    // the caller's own variable is the one used.
    return ClassifyBlendWith(GetBlendTable(), IsOwnTypeOnlyHeld(), result, rank, n, seed, variant);
}
