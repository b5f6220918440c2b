#include "physics/shapes/PatchGridShape.h"

#include "terrain/PatchSquare.h"
#include "terrain/RenderablePatchGrid.h"

// The terrain lights its ground from the faceted surface that these shapes
// hold.
static_assert(CPatchShape::kResolution == CPatchSquare::kCollisionFacets);

int32_t CPatchGridShapeSource::GetPatchShapeCount()
{
    return m_Grid.GetSquareCount();
}

CBox CPatchGridShapeSource::GetPatchShapeBounds(int32_t patch)
{
    const CPatchSquare* square = m_Grid.GetSquare(patch);
    return square ? square->GetBounds() : CBox{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
}

CVector3 CPatchGridShapeSource::EvaluatePatchShapePoint(int32_t patch, float u, float v)
{
    const CPatchSquare* square = m_Grid.GetSquare(patch);
    return square ? square->EvaluateSurfacePoint(u, v) : CVector3{0.0f, 0.0f, 0.0f};
}

CRenderableInstance* CPatchGridShapeSource::GetPatchShapeOwner()
{
    return &m_Grid;
}

namespace
{
// Constructed before the container so that the cached patches it is built
// over can name the source, and destroyed after it.
struct PatchGridSourceHolder
{
    explicit PatchGridSourceHolder(CRenderablePatchGrid& grid)
        : m_Source(grid), m_Patches(CreateCachedPatchShapes(m_Source))
    {
    }

    CPatchGridShapeSource m_Source;
    // Handed to the container, which owns them from then on.
    std::vector<OMCollisionShape*> m_Patches;
};

class CPatchGridContainerShape final : private PatchGridSourceHolder, public CBSPContainerShape
{
public:
    explicit CPatchGridContainerShape(CRenderablePatchGrid& grid)
        : PatchGridSourceHolder(grid),
          CBSPContainerShape(m_Patches.data(), uint32_t(m_Patches.size()))
    {
        m_Patches.clear();
    }
};
} // namespace

CBSPContainerShape* CreatePatchGridContainerShape(CRenderablePatchGrid& grid)
{
    return new CPatchGridContainerShape(grid);
}
