/*
 * Measures how an attached panel appears to the camera. Init binds the panel to a mesh instance's
 * attach point and its constants; Render places the constants' box there and records the time, how
 * directly the panel faces the camera and the face's size on screen. Panels register with the ad
 * manager only when one exists.
 */
#include "effects/AdPanel.h"

#include "core/DebugSwitches.h"
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "core/math/Vector4.h"
#include "effects/AdPanelConstants.h"
#include "mesh/MeshInstance.h"
#include "platform/Time.h"
#include "render/DebugDrawing.h"
#include "render/RenderContext.h"

namespace
{
// Stays null: no advertising client is built in.
CAdManager* g_pAdManager = nullptr;
} // namespace

CAdManager* GetAdManager()
{
    return g_pAdManager;
}

void DestroyAdManager()
{
    delete g_pAdManager;
    // Cleared so that panels destroyed later find no manager and skip their removal.
    g_pAdManager = nullptr;
}

CAdPanel::~CAdPanel()
{
    if (CAdManager* manager = GetAdManager())
        manager->RemoveInstance(this);
}

void CAdPanel::Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t attachIndex,
                    CAttachObjectSourceData* data)
{
    m_pCarrier = carrier;
    m_pInstance = instance;
    m_AttachIndex = attachIndex;
    // Null when the data is of another type; GetBounds then gives a zero box and Render does
    // nothing.
    m_pConstants = dynamic_cast<CAdPanelConstants*>(data);
    if (CAdManager* manager = GetAdManager())
        manager->RegisterInstance(this);
}

CBox& CAdPanel::GetBounds(CBox& out)
{
    out = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    if (!m_pConstants || !m_pInstance)
        return out;
    CXForm world;
    m_pInstance->GetAttachPointWorldMatrix(m_AttachIndex, world);
    m_pConstants->m_Box.TransformToWorld(world, out);
    return out;
}

void CAdPanel::Render(CRenderContext& context)
{
    if (!m_pConstants || !m_pInstance || m_pInstance->IsCollisionHidden())
        return;
    CXForm world;
    m_pInstance->GetAttachPointWorldMatrix(m_AttachIndex, world);
    const CBox& box = m_pConstants->m_Box;
    if (GetDebugSwitches().m_bEngineDebugging && GetDebugChannel() == 4)
    {
        DrawDebugOrientedBox(context, box, world, 0xFF00FF00u);
        DrawDebugArrow(context, world.TransformPoint(BoxCenter(box)), world.Row(0),
                       (box.max - box.min).Length(), 0xFFFF0000u);
    }
    // Stamped before the facing test, so a panel turned away still updates its time.
    m_LastRenderTime = platform::Milliseconds();

    const CCameraView& camera = context.GetCamera();
    // With unit rows this is 1 when the two first axes are directly opposed, 0 at right angles and
    // negative when they point the same way.
    m_Facing = -Vec3Dot(camera.m_XForm.Row(0), world.Row(0));
    // Written as a negation so that a NaN also ends up as zero.
    if (!(m_Facing > 0.0f))
    {
        m_Facing = 0.0f;
        m_ScreenSize = 0.0f;
        return;
    }
    // The context's camera is a copy, which carries no view volume; a panel
    // builds its own rather than never measuring.
    const CPolyhedron* frustum = camera.GetFrustumPolyhedron();
    CPolyhedron own;
    if (!frustum)
    {
        if (!own.BuildFromShape(camera, camera.IsOrthographic()))
            return;
        frustum = &own;
    }
    // The panel's face is its box's minimum-x side.
    int projected = 0;
    CBox screen;
    // Even corner numbers leave bit 0 clear, which keeps to the minimum-x side.
    for (int bits : {0, 2, 4, 6})
    {
        const CVector3 corner = world.TransformPoint(box.GetCorner(bits));
        if (!frustum->ContainsPoint(corner))
            continue;
        CVector4 p;
        context.ProjectToScreen(camera.m_XForm.WorldToLocal(corner), p);
        if (!(p.w > 0.0f))
            continue;
        const CVector3 point = {p.x, p.y, 0.0f};
        // The first point starts the box, so the screen origin is not drawn into it.
        if (projected++ == 0)
            screen = {point, point};
        else
            screen.AddPoint(point);
    }
    // The diagonal of the projected corners' bounds: (100, 50) to (400, 450) gives 500. A single
    // corner has no extent and counts as 0.
    m_ScreenSize = projected >= 2 ? (screen.max - screen.min).Length() : 0.0f;
}
