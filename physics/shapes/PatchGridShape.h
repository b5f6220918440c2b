#pragma once

#include "physics/shapes/PatchShape.h"

class CRenderablePatchGrid;

// The patch grid as the patch shapes read it: its squares in index order,
// each square's box and surface from the terrain cell cache, and the grid's
// renderable instance as the owner its triangles name. The terrain cannot
// see the physics, so the grid is read through this from here.
class CPatchGridShapeSource : public CPatchShapeSource
{
public:
    explicit CPatchGridShapeSource(CRenderablePatchGrid& grid) : m_Grid(grid) {}

    int32_t GetPatchShapeCount() override;
    CBox GetPatchShapeBounds(int32_t patch) override;
    CVector3 EvaluatePatchShapePoint(int32_t patch, float u, float v) override;
    CRenderableInstance* GetPatchShapeOwner() override;

    CRenderablePatchGrid& GetGrid() const { return m_Grid; }

private:
    CRenderablePatchGrid& m_Grid;
};

// The grid's terrain shape: the box tree over one cached patch per square
// (as CreatePatchContainerShape builds it), which keeps the source its patches read
// for as long as it lives. The grid must outlive it.
CBSPContainerShape* CreatePatchGridContainerShape(CRenderablePatchGrid& grid);
