#pragma once

// Writes the patch grid's old ground-cache forms (versions 0 to 5 and the
// old patch quadtree: list form and grid form), which nothing in the
// program writes any more, for the reader's tests and fuzz seeds. Values
// are little-endian.

#include "core/math/Vector3.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_support
{
class LegacyCacheWriter
{
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Point(const CVector3& p)
    {
        F32(p.x);
        F32(p.y);
        F32(p.z);
    }
    void VarUInt(uint32_t v)
    {
        do
        {
            const uint8_t low = uint8_t(v & 0x7F);
            v >>= 7;
            U8(uint8_t(low | (v ? 0x80 : 0)));
        } while (v);
    }
    void Tag(const char* text)
    {
        U32(uint32_t(std::strlen(text)));
        for (const char* c = text; *c; ++c)
            U8(uint8_t(*c));
    }
    void Bytes(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    // The element header without an ID.
    void ElementHeader() { U8(0x80); }
    // The old tree's child form.
    void ChildForm(bool layout)
    {
        U8(0);
        ElementHeader();
        if (!layout)
        {
            U16(0);
            U16(0);
        }
    }

    std::vector<uint8_t> bytes;
};

// One old square: its control points (column by column: point 4m + t is
// column m, row t), grid position, neighbour leaf indices (up, right, down,
// left; 0xFFFF none) and the versions of its two forms.
struct LegacySquare
{
    CVector3 points[16] = {};
    int16_t column = -1, row = -1;
    uint16_t neighbours[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    uint8_t squareVersion = 4;
    uint8_t renderVersion = 6;
    int32_t terrain = 0;
    uint32_t types[2] = {0, 0};
    // Version 0 and 1 squares: the two floats written after each point.
    float extra = 0.0f;
};

// A square at lattice cell (x, y) of a flat-ish terrain: control point
// (m, t) at (3x + m, 3y + t, height).
inline LegacySquare MakeLegacySquare(int x, int y, float height = 0.0f)
{
    LegacySquare s;
    for (int m = 0; m < 4; ++m)
        for (int t = 0; t < 4; ++t)
            s.points[4 * m + t] = {float(3 * x + m), float(3 * y + t),
                                   height + 0.01f * float(m + t)};
    return s;
}

inline void WriteLegacySquare(LegacyCacheWriter& w, const LegacySquare& s, bool layout)
{
    w.U8(s.renderVersion);
    // The square form.
    const uint8_t v = s.squareVersion;
    w.U8(v);
    if (v == 2 || v == 3)
        w.U8(0);
    w.ChildForm(layout);
    if (v >= 1)
    {
        if (!layout)
        {
            for (const CVector3& p : s.points)
                w.Point(p);
            if (v >= 3)
            {
                w.U16(uint16_t(s.column));
                w.U16(uint16_t(s.row));
            }
        }
    }
    else
        for (const CVector3& p : s.points)
        {
            w.Point(p);
            w.F32(s.extra);
            w.F32(s.extra);
        }
    if (!layout)
        for (uint16_t n : s.neighbours)
            w.U16(n);
    // The renderable square's own fields.
    w.I32(s.terrain);
    if (s.renderVersion < 6)
    {
        if (s.renderVersion == 5)
        {
            w.VarUInt(s.types[0]);
            w.VarUInt(s.types[1]);
        }
        else
        {
            w.I32(int32_t(s.types[0]));
            w.I32(int32_t(s.types[1]));
        }
    }
    if (s.renderVersion >= 5)
        w.VarUInt(0);
    else
        w.I32(0);
    if (s.renderVersion >= 1 && s.renderVersion <= 3)
        for (int i = 0; i < 9 + (s.renderVersion == 3 ? 4 : 0); ++i)
            w.U32(0xFF808080u);
    else if (s.renderVersion == 4 || s.renderVersion == 5)
        for (int i = 0; i < 12; ++i)
            w.U8(0);
}

// A node of the list form: four child codes (a leaf index, 0xFFFE for the
// next of `nodes`, 0xFFFF for none) and its leaf count.
struct LegacyNode
{
    uint16_t codes[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<LegacyNode> nodes;
    int32_t leafCount = 0;
};

inline void WriteLegacyNode(LegacyCacheWriter& w, const LegacyNode& node)
{
    w.U8(0);
    w.ChildForm(false);
    w.I32(node.leafCount);
    size_t next = 0;
    for (uint16_t code : node.codes)
    {
        w.U16(code);
        if (code == 0xFFFE && next < node.nodes.size())
            WriteLegacyNode(w, node.nodes[next++]);
    }
}

// The root of the list form: the leaves, then the child codes.
inline void WriteLegacyListTree(LegacyCacheWriter& w, const std::vector<LegacySquare>& leaves,
                                const LegacyNode& root)
{
    w.U8(0);
    w.ChildForm(false);
    w.I32(int32_t(leaves.size()));
    w.Tag("[LEAFS]");
    for (const LegacySquare& s : leaves)
        WriteLegacySquare(w, s, false);
    w.Tag("{LEAFS}");
    size_t next = 0;
    for (uint16_t code : root.codes)
    {
        w.U16(code);
        if (code == 0xFFFE && next < root.nodes.size())
            WriteLegacyNode(w, root.nodes[next++]);
    }
}

// The grid form (layout flag set) of form 1: W x H squares of 3 x 3 units
// from the origin, heights from the function of lattice column and row.
template <class HeightOf>
void WriteLegacyGridTree(LegacyCacheWriter& w, uint16_t across, uint16_t down, uint8_t orientation,
                         HeightOf heightOf, uint8_t squareVersion = 4)
{
    w.U8(0);
    w.ChildForm(true);
    w.U8(1);
    w.U16(across);
    w.U16(down);
    w.U8(orientation);
    w.Point({0.0f, 0.0f, 0.0f});
    w.F32(3.0f * float(across)); // column axis
    w.F32(0.0f);
    w.F32(0.0f); // row axis
    w.F32(3.0f * float(down));
    w.F32(65535.0f); // height range: one unit a step
    for (int r = 0; r <= 3 * down; ++r)
        for (int c = 0; c <= 3 * across; ++c)
            w.U16(uint16_t(heightOf(c, r)));
    LegacySquare s;
    s.squareVersion = squareVersion;
    for (int x = 0; x < across; ++x)
        for (int y = 0; y < down; ++y)
            WriteLegacySquare(w, s, true);
}

// The ground cache's body in an old version: header, has-reader (versions
// 3 and later) and the reader, layout flag (2 and later), the tree, the type grid given
// (version 4 and later), origin and matrix (5 and later), the lighting byte
// (1 and later).
struct LegacyCache
{
    uint8_t version = 4;
    bool layout = false;
    bool hasTree = true;
    std::vector<uint8_t> typeGrid; // the type grid's own form
    std::vector<uint8_t> tree;
    float origin[2] = {0.0f, 0.0f};
    float matrix[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    uint8_t lighting = 1;
    // The decoration reader's own form: always there before version 3,
    // flagged from version 3 on when not empty.
    std::vector<uint8_t> reader;
};

inline std::vector<uint8_t> WriteLegacyCache(const LegacyCache& c)
{
    LegacyCacheWriter w;
    w.U8(c.version);
    w.ElementHeader();
    if (c.version >= 3)
        w.U8(c.reader.empty() ? 0 : 1);
    if (c.version < 3 || !c.reader.empty())
        w.Bytes(c.reader);
    if (c.version >= 2)
        w.U8(c.layout ? 1 : 0);
    w.U8(c.hasTree ? 1 : 0);
    if (c.hasTree)
    {
        if (c.version >= 4)
            w.Bytes(c.typeGrid);
        w.Bytes(c.tree);
    }
    if (c.version >= 5)
    {
        w.F32(c.origin[0]);
        w.F32(c.origin[1]);
        for (float m : c.matrix)
            w.F32(m);
    }
    if (c.version >= 1)
        w.U8(c.lighting);
    return w.bytes;
}
} // namespace test_support
