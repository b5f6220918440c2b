#pragma once

// The terrain the patch benchmarks build: a group of side x side squares
// over a lattice of control points one unit apart, (3 side + 1) on each
// side, with the height a function of the lattice column and row.

#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bench_support
{
template <typename Height>
std::unique_ptr<CPatchGroup> MakePatchTerrain(uint32_t side, Height&& height)
{
    auto group = std::make_unique<CPatchGroup>();
    std::vector<CVector3> points;
    points.reserve(size_t(3 * side + 1) * size_t(3 * side + 1));
    for (uint32_t j = 0; j <= 3 * side; ++j)
        for (uint32_t i = 0; i <= 3 * side; ++i)
            points.push_back({float(i), float(j), float(height(i, j))});
    static_cast<CGridStructureBase*>(group->GetGridStructure())
        ->SetFromControlPoints(points.data(), side, side);
    group->RebuildTree();
    return group;
}

// A flat one at height 0.
inline std::unique_ptr<CPatchGroup> MakeFlatPatchTerrain(uint32_t side)
{
    return MakePatchTerrain(side, [](uint32_t, uint32_t) { return 0.0f; });
}
} // namespace bench_support
