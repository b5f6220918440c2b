#pragma once

// Patch terrains built in code for the terrain tests: a lattice of
// (3w + 1) x (3h + 1) control points one unit apart from an origin, with
// heights from a function of the lattice column and row.

#include "core/IOStream.h"
#include "core/math/Vector3.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace terrain_test
{
using HeightFunction = std::function<float(uint32_t column, uint32_t row)>;

inline std::vector<CVector3> MakeLattice(uint32_t w, uint32_t h, const HeightFunction& height,
                                         CVector3 origin = {0.0f, 0.0f, 0.0f}, float step = 1.0f)
{
    std::vector<CVector3> points;
    for (uint32_t j = 0; j <= 3 * h; ++j)
        for (uint32_t i = 0; i <= 3 * w; ++i)
            points.push_back(
                {origin.x + float(i) * step, origin.y + float(j) * step, origin.z + height(i, j)});
    return points;
}

inline CGridStructureBase& Grid(CPatchGroup& group)
{
    return *static_cast<CGridStructureBase*>(group.GetGridStructure());
}

// A group over w x h cells, its tree built; direct-grid mode maps one unit
// of the lattice's step to a third of a cell.
inline std::unique_ptr<CPatchGroup> MakeGroup(uint32_t w, uint32_t h, const HeightFunction& height,
                                              bool direct = false,
                                              CVector3 origin = {0.0f, 0.0f, 0.0f},
                                              float step = 1.0f)
{
    auto group = std::make_unique<CPatchGroup>();
    const std::vector<CVector3> points = MakeLattice(w, h, height, origin, step);
    Grid(*group).SetFromControlPoints(points.data(), w, h);
    group->RebuildTree();
    if (direct)
    {
        group->SetDirectGrid(true);
        const float cell = 3.0f * step;
        group->SetMapping(origin.x, origin.y, 1.0f / cell, 0.0f, 0.0f, 1.0f / cell);
    }
    return group;
}

inline bool BitEqual(const CVector3& a, const CVector3& b)
{
    return std::memcmp(&a, &b, sizeof(CVector3)) == 0;
}

inline float Flat(uint32_t, uint32_t)
{
    return 0.0f;
}

// A gentle, uneven terrain.
inline float Hills(uint32_t column, uint32_t row)
{
    return 0.25f * float((column * 7 + row * 3) % 5) + 0.1f * float(row % 4);
}

// A stream that cannot tell how much it holds, as a decompressing one (the
// compressed ground cache) cannot.
class UnsizedStream : public CIOStream
{
public:
    explicit UnsizedStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes))
    {
        m_bOpen = true;
    }
    int ReadFromStream(void* dest, int elementSize, int count) override
    {
        if (elementSize <= 0 || count <= 0)
            return 0;
        const size_t whole = std::min(size_t(count), (m_Bytes.size() - m_At) / size_t(elementSize));
        if (whole == 0)
            return 0;
        std::memcpy(dest, m_Bytes.data() + m_At, whole * size_t(elementSize));
        m_At += whole * size_t(elementSize);
        return int(whole);
    }
    bool CloseFile() override { return true; }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_At = 0;
};
} // namespace terrain_test
