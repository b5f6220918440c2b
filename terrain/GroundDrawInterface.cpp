#include "terrain/GroundDrawInterface.h"

#include <algorithm>

uint32_t& CGroundDrawInterface::CurrentPass()
{
    static uint32_t pass = 0;
    return pass;
}

bool CGroundDrawInterface::ReportPatchChange(CPatchSquare* /*patch*/, CBox& /*newBox*/,
                                             bool& /*castsShadow*/)
{
    m_FrameStamp = CurrentPass();
    return false;
}

void CGroundDrawInterface::DrawMeshShadow(CRenderContext& /*context*/, CLight* /*light*/,
                                          CMeshInstance* /*instance*/)
{
}

bool MakeGroundProjection(CVector3& out, const CVector3& direction)
{
    out = {direction.x, direction.y, -direction.z};
    if (out.z <= 0.01f)
        return false;
    out = {out.x / out.z, out.y / out.z, 1.0f};
    return true;
}

void ShearToGround(const COrientation& m, const CVector3& step, COrientation& out)
{
    for (int i = 0; i < 3; ++i)
    {
        const CVector3 r = m.row[i];
        out.row[i] = {r.x + step.x * r.z, r.y + step.y * r.z, step.z * r.z};
    }
}

bool InitGroundProjection(CXForm& out, const CVector3& direction)
{
    out.SetIdentity();
    CVector3 step;
    const bool down = MakeGroundProjection(step, direction);
    if (down)
        out.orientation.row[2] = step;
    return down;
}

void UpdateMaxXMinY(float record[2], const CVector3& point)
{
    record[0] = std::max(record[0], point.x);
    record[1] = std::min(record[1], point.y);
}
