#pragma once

// Renderable patch grids built in code for the terrain tests.

#include "terrain/GridStructure.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/terrain/TerrainFixtures.h"

#include <memory>
#include <vector>

namespace terrain_test
{
struct GridShape
{
    uint32_t sections = 8;
    uint32_t hdSections = 0;
    uint32_t faces = 512;
    uint32_t vertices = 289;
    uint32_t textureSize = 16;
    uint32_t hdTextureSize = 32;
};

inline std::unique_ptr<CRenderablePatchGrid> MakeEmptyGrid(const GridShape& shape = {})
{
    return std::make_unique<CRenderablePatchGrid>(shape.sections, shape.hdSections, shape.faces,
                                                  shape.vertices, shape.textureSize,
                                                  shape.hdTextureSize, false, 16);
}

// A grid over w x h squares of the lattice (one unit a control point, so a
// square is 3 x 3 units), set up for drawing.
inline std::unique_ptr<CRenderablePatchGrid> MakePatchGrid(uint32_t w, uint32_t h,
                                                           const HeightFunction& height = Flat,
                                                           const GridShape& shape = {})
{
    auto grid = MakeEmptyGrid(shape);
    const std::vector<CVector3> points = MakeLattice(w, h, height);
    Grid(*grid).SetFromControlPoints(points.data(), w, h);
    grid->RebuildTree();
    grid->SetupRenderable();
    return grid;
}

// Every node of the tree, parents before children.
inline std::vector<CRenderablePatchNode*> AllNodes(CPatchNode* root)
{
    std::vector<CRenderablePatchNode*> out;
    std::vector<CPatchNode*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty())
    {
        CPatchNode* node = stack.back();
        stack.pop_back();
        out.push_back(static_cast<CRenderablePatchNode*>(node));
        for (CPatchChild* child : node->m_pChildren)
            if (child && !child->IsLeaf())
                stack.push_back(static_cast<CPatchNode*>(child));
    }
    return out;
}
} // namespace terrain_test
