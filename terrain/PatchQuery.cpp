/*
 * Decides which children of the patch tree a walk accepts, by comparing each child's box with a
 * point or with a query box. The tests share one lookup that finds the box for a square or a node,
 * so the queries need not know which kind they were given.
 */
#include "terrain/PatchQuery.h"

#include "core/math/Polyhedron.h"
#include "core/math/ScalarMath.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"

CBox GetPatchChildBox(CPatchChild& child)
{
    if (!child.IsLeaf())
        return static_cast<CPatchNode&>(child).GetBox();
    const CPatchCellEntry* entry = static_cast<CPatchSquare&>(child).GetCachedCell();
    if (!entry)
        return {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    return entry->GetBox();
}

bool CPatchXYQuery::TestNode(CPatchChild& child)
{
    const CBox box = GetPatchChildBox(child);
    return IsBetween(m_X, box.min.x, box.max.x) && IsBetween(m_Y, box.min.y, box.max.y);
}

bool CPatchBoxQuery::TestNode(CPatchChild& child)
{
    const CBox box = GetPatchChildBox(child);
    CBox query = m_Box;
    // Grown in a copy, as m_Box would otherwise swell with each child tested.
    if (m_Value != 0)
        query.ExpandBy(2.0f);
    // Height is ignored here. The strict comparisons let touching boxes pass: a child ending at x
    // = 10 meets a query starting at x = 10.
    if (m_bFlag)
        return !(box.min.x > query.max.x || box.max.x < query.min.x || box.min.y > query.max.y ||
                 box.max.y < query.min.y);
    return query.Overlaps(box);
}

bool CPatchBoxQuery::TestObject(CRenderableInstance* /*instance*/)
{
    return false;
}

CLightingUpdateQuery::CLightingUpdateQuery() = default;
CLightingUpdateQuery::~CLightingUpdateQuery() = default;

void CLightingUpdateQuery::SetLight(CLight* light, const CBox& boxOfInterest)
{
    m_pPolyhedron.reset();
    m_pLight = light;
    m_Box = boxOfInterest;
}

bool CLightingUpdateQuery::TestNode(CPatchChild& /*child*/)
{
    return false;
}
