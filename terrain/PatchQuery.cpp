#include "terrain/PatchQuery.h"

#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "core/math/ScalarMath.h"
#include "lighting/Light.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"

#include <algorithm>
#include <memory>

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
    if (m_Value != 0)
        query.ExpandBy(2.0f);
    if (m_bFlag)
        return !(box.min.x > query.max.x || box.max.x < query.min.x || box.min.y > query.max.y ||
                 box.max.y < query.min.y);
    return query.Overlaps(box);
}

bool CPatchBoxQuery::TestObject(CRenderableInstance* instance)
{
    if (!instance)
        return false;
    const CXForm& world = instance->GetWorldXForm();
    CVector3 centre = world.position;
    float radius = 0.0f;
    if (const CRenderableSource* source = instance->m_pSource)
    {
        centre = world.TransformPoint(source->m_Centre);
        radius = source->m_BoundingRadius;
    }
    CBox query = m_Box;
    if (m_Value != 0)
        query.ExpandBy(2.0f);
    return SphereOverlapsBox(centre, radius, query, m_bFlag ? 2 : 3);
}

CLightingUpdateQuery::CLightingUpdateQuery() = default;
CLightingUpdateQuery::~CLightingUpdateQuery() = default;

void CLightingUpdateQuery::SetLight(CLight* light, const CBox& boxOfInterest)
{
    m_pPolyhedron.reset();
    m_pLight = light;
    m_Box = boxOfInterest;
    if (!light || !(light->m_Flags & CLight::kFlagCastsShadows) ||
        (light->m_Flags & CLight::kFlagNoShadowRays))
        return;
    const float half = (boxOfInterest.max - boxOfInterest.min).Length() * 0.5f;
    const CVector3 centre = (boxOfInterest.min + boxOfInterest.max) * 0.5f;
    if (half < 0.001f)
        return;

    CCameraView view;
    const CXForm& world = light->GetWorldXForm();
    if (light->m_Type == CLight::kTypeDirectional)
    {
        view.m_XForm.SetIdentity();
        view.m_XForm.position = centre - world.Row(0) * (2.0f * half);
        view.SetOrthographic(true);
        view.SetOrthographicWidth(2.0f * half);
        view.m_Far = 10000.0f;
    }
    else if (light->m_Type == CLight::kTypePoint || light->m_Type == CLight::kTypeSpot)
    {
        view.m_XForm.SetIdentity();
        view.m_XForm.position = world.position;
        view.SetPerspective();
        view.m_Far = light->m_Range;
    }
    else
        return;
    view.m_XForm.LookAt(centre, {0.0f, 0.0f, 1.0f});
    const float distance = (centre - view.m_XForm.position).Length();
    view.SetFieldOfViewFromExtent(std::max(distance, 0.001f), half);
    view.m_Near = std::max(distance - half, 0.01f);
    view.SetAspectRatio(1.0f);
    m_ViewPosition = view.m_XForm.position;
    auto polyhedron = std::make_unique<CPolyhedron>();
    if (polyhedron->BuildFrustumFromView(view))
        m_pPolyhedron = std::move(polyhedron);
}

bool CLightingUpdateQuery::TestNode(CPatchChild& child)
{
    if (!m_pPolyhedron || !m_pLight)
        return false;
    const CBox box = GetPatchChildBox(child);
    return m_pLight->GetBounds().Overlaps(box) &&
           m_pPolyhedron->ClassifyBox(box, false, nullptr) >= 0;
}
