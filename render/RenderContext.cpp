/*
 * Binds the rasterizer and environment to draw through, opens and closes passes, and turns a
 * camera and viewport into the numbers projection needs. BeginPass picks the rasterizer first,
 * because SetCameraAndViewport then takes the surface size from it and hands it the camera. Camera
 * and viewport flow through ComputeProjectionValues into the members that ProjectToScreen and
 * GetProjectedSize read. Stamps from one shared sequence mark changes of view and projection, so
 * that a kept draw can tell whether it still holds.
 */
#include "render/RenderContext.h"

#include "core/EngineHelpers.h"
#include "core/math/Color.h"
#include "core/math/Polyhedron.h"
#include "render/EnvironmentContext.h"
#include "render/FogState.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// An empty viewport or an unset distance gives a scale of 0 here instead of an infinity that would
// spread through the derived values.
float InverseOrZero(float value)
{
    return value != 0.0f ? 1.0f / value : 0.0f;
}
} // namespace

CRenderContext::CRenderContext()
{
    m_WorldTransform.SetIdentity();
    m_ViewMatrix.SetIdentity();
    m_InstanceToView.SetIdentity();
    m_ScreenVertices.resize(16);
}

CRenderContext::~CRenderContext()
{
    // The rasterizer and environment pointers are borrowed and stay untouched.
    m_Camera.FreeFrustumPolyhedra();
}

// ---------------------------------------------------------------------------
// Binding

bool CRenderContext::Init(CRasterizerInterface* rasterizer, CEnvironmentContext* environment)
{
    m_pDefaultRasterizer = m_pRasterizer = rasterizer;
    m_pEnvironmentContext = environment;
    m_ContextFlags = kDeferTranslucent;
    if (rasterizer)
        rasterizer->SetEnvironmentContext(environment);
    // Passing the own camera skips the copy, and the null viewport takes the surface size, so the
    // rasterizer must already be stored.
    SetCameraAndViewport(m_Camera, nullptr);
    return true;
}

void CRenderContext::SetRasterizer(CRasterizerInterface* rasterizer)
{
    // After null was set, this also returns early outside a pass, so binding again goes through
    // Init.
    if (!m_pRasterizer)
        return;
    m_pDefaultRasterizer = m_pRasterizer = rasterizer;
    if (rasterizer)
        rasterizer->SetEnvironmentContext(m_pEnvironmentContext);
}

CEnvironmentContext* CRenderContext::SetEnvironmentContext(CEnvironmentContext* environment)
{
    CEnvironmentContext* previous = m_pEnvironmentContext;
    m_pEnvironmentContext = environment;
    if (m_pRasterizer)
        m_pRasterizer->SetEnvironmentContext(environment);
    return previous;
}

CFogState* CRenderContext::GetFogState() const
{
    return m_pEnvironmentContext ? m_pEnvironmentContext->m_FogState : nullptr;
}

void CRenderContext::SetFogStartEnd(float start, float end)
{
    if (m_pRasterizer)
        m_pRasterizer->SetFogRangeOverride(true, start, end);
}

void CRenderContext::SetFogParameters(const CFogParams& params)
{
    // The range override ends before the fog check, so it is lifted even when the environment has
    // no fog state.
    if (m_pRasterizer)
        m_pRasterizer->SetFogRangeOverride(false, 0.0f, 0.0f);
    CFogState* fog = GetFogState();
    if (!fog)
        return;
    fog->SetParams(params);
    fog->SetCamera(*m_pCurrentCamera);
    if (m_pRasterizer)
    {
        m_pRasterizer->SetEnvironmentContext(m_pEnvironmentContext);
        m_pRasterizer->SetFogColor(fog->GetCurrentColor().GetWord());
    }
}

// ---------------------------------------------------------------------------
// Passes

bool CRenderContext::BeginPass(const CBox* viewport, CRasterizerInterface* rasterizer,
                               bool useRasterizer)
{
    m_bInPass = 1;
    // Must come before SetCameraAndViewport, which sends the camera to whatever m_pRasterizer is
    // then.
    m_pRasterizer = useRasterizer ? (rasterizer ? rasterizer : m_pDefaultRasterizer) : nullptr;
    SetCameraAndViewport(*m_pCurrentCamera, viewport);
    if (m_pRasterizer)
        m_pRasterizer->SetEnvironmentContext(m_pEnvironmentContext);
    // Only the counts return to zero; the vertex arrays keep their storage, so indices from an
    // earlier pass must not be used after this.
    m_ViewVertexCount = 0;
    ResetRenderLists();
    m_PassStamp = NextStamp();
    m_TriangleCount = 0;
    m_ScreenVertexCount = 0;
    m_PassStats = PassStatistics();
    return m_pRasterizer ? m_pRasterizer->BeginFrame() : true;
}

bool CRenderContext::BeginPass(const CCameraView& camera, const CBox* viewport,
                               CRasterizerInterface* rasterizer, bool useRasterizer)
{
    // BeginPass sets the camera and viewport again with the same values:
    // through the same rasterizer, setting them first only repeats what it
    // does. A pass through another rasterizer leaves the current one with
    // the camera, as the two calls would.
    CRasterizerInterface* drawnThrough =
        useRasterizer ? (rasterizer ? rasterizer : m_pDefaultRasterizer) : nullptr;
    if (drawnThrough != m_pRasterizer)
        SetCameraAndViewport(camera, viewport);
    else if (&camera != &m_Camera)
        m_Camera = camera;
    return BeginPass(viewport, rasterizer, useRasterizer);
}

bool CRenderContext::EndPass()
{
    // The deferred draws have to go out while the pass's own rasterizer is current and its frame
    // is still open.
    FlushRenderLists();
    ++m_PassCounter;
    m_bInPass = 0;
    if (m_pRasterizer)
        m_pRasterizer->EndFrame();
    // Also ends a pass without a rasterizer, where the current pointer was null.
    m_pRasterizer = m_pDefaultRasterizer;
    MaskFloatingPointExceptions();
    return true;
}

void CRenderContext::Clear(bool depth, bool target, uint32_t color)
{
    if (m_pRasterizer)
        m_pRasterizer->Clear(depth, target, color);
}

void CRenderContext::FlushQuads()
{
    if (m_pRasterizer)
        m_pRasterizer->FlushQuads();
}

// ---------------------------------------------------------------------------
// Camera and viewport

void CRenderContext::SetCameraAndViewport(const CCameraView& camera, const CBox* viewport)
{
    // BeginPass and Init hand in m_Camera itself, which needs no copy.
    if (&camera != &m_Camera)
        m_Camera = camera;

    if (CFogState* fog = GetFogState())
    {
        fog->SetCamera(m_Camera);
        if (m_pRasterizer)
            m_pRasterizer->SetFogColor(fog->GetCurrentColor().GetWord());
    }

    if (viewport)
        m_Viewport = *viewport;
    else
    {
        // A pass drawn without a rasterizer still projects onto the default
        // rasterizer's surface; with no rasterizer at all the last viewport
        // stays.
        CRasterizerInterface* surfaceSource = m_pRasterizer ? m_pRasterizer : m_pDefaultRasterizer;
        if (const CLockedSurfaceInfo* info =
                surfaceSource ? surfaceSource->GetLockedSurfaceInfo() : nullptr)
        {
            m_Viewport.min = {0.0f, 0.0f, 0.0f};
            m_Viewport.max = {float(info->m_Width), float(info->m_Height), 1.0f};
        }
    }

    // Reads m_Camera and m_Viewport, so both must be final by now.
    ComputeProjectionValues();
    // A camera set again where it was (every pass of a still view) keeps
    // the inverse it had.
    if (!m_bViewMatrixKept || std::memcmp(&m_ViewMatrixOf, &m_Camera.m_XForm, sizeof(CXForm)) != 0)
    {
        m_Camera.m_XForm.GetInverseMatrix4(m_ViewMatrix);
        m_ViewMatrixOf = m_Camera.m_XForm;
        m_bViewMatrixKept = 1;
        m_ViewStamp = NextStamp();
    }
    if (m_pRasterizer)
        m_pRasterizer->SetCamera(&m_Camera, viewport);
}

// Example: a viewport 800 wide with a half-angle tangent of 1 gives a half width of 400 and a
// focal length of 400 pixels, so one unit at depth 100 covers 4 pixels.
void CRenderContext::ComputeProjectionValues()
{
    const CCameraView& camera = m_Camera;
    m_Left = m_Viewport.min.x;
    m_Top = m_Viewport.min.y;
    m_Width = m_Viewport.max.x - m_Viewport.min.x;
    m_Height = m_Viewport.max.y - m_Viewport.min.y;
    m_HalfWidth = m_Width * 0.5f;
    m_CentreX = m_Left + m_Width * 0.5f;
    m_CentreY = m_Top + m_Height * 0.5f;
    m_Far = camera.m_Far;
    m_Near = camera.m_Near;
    m_InvFar = InverseOrZero(m_Far);
    m_InvNear = InverseOrZero(m_Near);
    m_MinDepth = m_Viewport.min.z;
    // Equal near and far distances leave no depth range to spread over.
    m_DepthScale = (m_Viewport.max.z - m_Viewport.min.z) * InverseOrZero(m_Far - m_Near);
    m_FarTimesNear = m_Far * m_Near;
    m_InvTanHalfFov = InverseOrZero(camera.GetTanHalfFov());
    m_FocalLength = m_HalfWidth * m_InvTanHalfFov;
    m_InvFocalLength = InverseOrZero(m_FocalLength);
    m_InvFocalLengthSquared = m_InvFocalLength * m_InvFocalLength;
    // A perspective camera leaves m_PixelsPerUnit and its inverse square as they were, so they
    // have a meaning only while the camera is orthographic.
    if (camera.IsOrthographic())
    {
        m_PixelsPerUnit = m_Width * InverseOrZero(camera.GetOrthographicWidth());
        if (m_PixelsPerUnit > 0.0f)
            m_InvPixelsPerUnitSquared = 1.0f / (m_PixelsPerUnit * m_PixelsPerUnit);
        m_NearPlaneScale = m_PixelsPerUnit;
        m_SizeScale = 2.0f * m_PixelsPerUnit;
    }
    else
    {
        m_NearPlaneScale = m_FocalLength * m_InvNear;
        m_SizeScale = 2.0f * m_FocalLength;
    }
    const float viewportAspect = m_Width * InverseOrZero(m_Height);
    // Corrects vertical scale when camera and viewport shapes differ: a 4:3 camera on a 16:9
    // viewport gives 0.75, equal shapes give 1.
    m_PixelAspect = camera.GetAspectRatio() * InverseOrZero(viewportAspect);
    StampProjection();
}

// Takes a new stamp only when one of the listed values changed. A projection value that a kept
// draw depends on must be in this list, or old output would be reused after it changed; the array
// size here and that of m_KeyProjectionOf must stay equal.
void CRenderContext::StampProjection()
{
    const float projection[11] = {m_CentreX,     m_CentreY,  m_FocalLength, m_PixelsPerUnit,
                                  m_PixelAspect, m_Near,     m_Far,         m_FarTimesNear,
                                  m_DepthScale,  m_MinDepth, m_InvNear};
    if (m_bKeyProjectionKept && std::memcmp(projection, m_KeyProjectionOf, sizeof(projection)) == 0)
        return;
    std::memcpy(m_KeyProjectionOf, projection, sizeof(projection));
    m_bKeyProjectionKept = true;
    m_KeyProjectionStamp = NextStamp();
}

// Lasts until the next SetCameraAndViewport that replaces the viewport, since that brings its own
// depth range. With near 1 and far 101, a range of 0 to 0.5 gives a depth scale of 0.005.
void CRenderContext::SetDepthRange(float minDepth, float maxDepth)
{
    m_Viewport.min.z = minDepth;
    m_Viewport.max.z = maxDepth;
    m_MinDepth = minDepth;
    m_DepthScale = (maxDepth - minDepth) * InverseOrZero(m_Far - m_Near);
    StampProjection();
    if (m_pRasterizer)
        m_pRasterizer->SetViewport(&m_Viewport);
}

float CRenderContext::GetProjectedSize(const CVector3& worldPoint, float worldSize) const
{
    if (m_pCurrentCamera->IsOrthographic())
        return worldSize * m_PixelsPerUnit;
    // Uses the approximate distance from the eye, not the depth along the view axis. With a focal
    // length of 400, a size of 2 at distance 50 gives 16 pixels; the floor of 0.1 keeps the
    // division finite at the eye.
    float distance = Vec3ApproxLength(worldPoint - m_pCurrentCamera->m_XForm.position);
    if (distance < 0.1f)
        distance = 0.1f;
    return worldSize * m_FocalLength / distance;
}

void CRenderContext::ProjectToScreen(const CVector3& viewPoint, CVector4& out) const
{
    // With a near distance of zero or more, this also keeps the reciprocal below from dividing by
    // zero or turning negative.
    if (viewPoint.x <= m_Near)
    {
        out = {0.0f, 0.0f, std::numeric_limits<float>::min(), -std::numeric_limits<float>::max()};
        return;
    }
    if (m_pCurrentCamera->IsOrthographic())
    {
        out.x = m_CentreX - viewPoint.y * m_PixelsPerUnit;
        out.y = m_CentreY - viewPoint.z * m_PixelsPerUnit * m_PixelAspect;
        // Orthographic depth is linear in x, and the reciprocal depth is the same for every point
        // in front.
        out.z = (viewPoint.x - m_Near) * m_DepthScale + m_MinDepth;
        out.w = m_InvNear;
        return;
    }
    const float w = 1.0f / viewPoint.x;
    const float c = w * m_FocalLength;
    out.x = m_CentreX - viewPoint.y * c;
    out.y = m_CentreY - viewPoint.z * c * m_PixelAspect;
    // Depth is linear in w, as perspective interpolation needs. With near 1, far 101 and a range
    // of 0 to 1, x = 1 gives 0, x = 2 gives 0.505 and x = 101 gives 1.
    out.z = (m_Far - m_FarTimesNear * w) * m_DepthScale + m_MinDepth;
    out.w = w;
}

// ---------------------------------------------------------------------------
// Transforms and clip planes

void CRenderContext::SetWorldTransform(const CXForm* transform)
{
    if (transform)
    {
        if (std::memcmp(transform, &m_WorldTransform, sizeof(CXForm)) == 0)
            return;
        m_WorldTransform = *transform;
        // Keeps the flag true to the matrix, so that a later null is skipped when the identity was
        // passed in explicitly.
        m_bWorldIsIdentity = transform->IsIdentity(0.0f) ? 1 : 0;
        if (m_pRasterizer)
            m_pRasterizer->SetWorldMatrix(transform);
        return;
    }
    if (m_bWorldIsIdentity)
        return;
    m_WorldTransform.SetIdentity();
    m_bWorldIsIdentity = 1;
    if (m_pRasterizer)
        m_pRasterizer->SetWorldMatrix(nullptr);
}

void CRenderContext::ClearClipPlanes()
{
    // The mask goes out even if it was already 0, unlike in SetClipPlaneMask.
    m_ClipPlanes.clear();
    if (m_pRasterizer)
        m_pRasterizer->SetClipPlaneMask(0);
    m_ClipPlaneMask = 0;
}

// The plane is fixed in the view space of the current camera, so the camera must be set first and
// planes added again after it moves. A view-space point (10, 0, 0) with normal (1, 0, 0) stores
// distance -10; a point at depth 12 then measures 2, on the side that clipping removes.
void CRenderContext::AddClipPlane(const CVector3& worldPoint, const CVector3& worldNormal)
{
    const CXForm& view = m_pCurrentCamera->m_XForm;
    const CVector3 point = view.WorldToLocal(worldPoint);
    const CVector3 normal = view.WorldToLocalVector(worldNormal);
    m_ClipPlanes.push_back({normal, -Vec3Dot(normal, point)});
}

int CRenderContext::SetClipPlanesFromPolyhedron(const CPolyhedron& polyhedron,
                                                const CPolyhedron* second)
{
    // This leaves the mask at 0, so the new planes have no effect until a mask is set.
    ClearClipPlanes();
    const CPolyhedron& sent = second ? *second : polyhedron;
    const int count = sent.GetFaceCount();
    for (int i = 0; i < count; ++i)
    {
        // With two polyhedra the list takes the first one's faces, as far as
        // it has them.
        if (!second || i < polyhedron.GetFaceCount())
            AddClipPlane(polyhedron.GetFacePoint(i), polyhedron.GetFace(i).m_Normal);
        // The rasterizer gets the face as the polyhedron holds it, while the list keeps a
        // view-space copy.
        if (m_pRasterizer)
            m_pRasterizer->SetClipPlane(i, sent.GetFacePoint(i), sent.GetFace(i).m_Normal);
    }
    return count;
}

void CRenderContext::SetClipPlaneMask(uint32_t mask)
{
    if (mask == m_ClipPlaneMask)
        return;
    m_ClipPlaneMask = mask;
    if (m_pRasterizer)
        m_pRasterizer->SetClipPlaneMask(mask);
}

void CRenderContext::EnableAllClipPlanes(bool on)
{
    const size_t count = m_ClipPlanes.size();
    uint32_t mask = 0;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. Five planes give 0x1F;
    // planes past the 32nd have no bit.
    if (on)
        mask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
    SetClipPlaneMask(mask);
}

void CRenderContext::SetDeferTranslucent(bool on)
{
    if (on)
        m_ContextFlags |= kDeferTranslucent;
    else
        m_ContextFlags &= ~kDeferTranslucent;
}

namespace
{
// Not owned: whoever sets it must clear it before the context is destroyed.
CRenderContext* g_pCurrentRenderContext = nullptr;
}

CRenderContext* GetCurrentRenderContext()
{
    return g_pCurrentRenderContext;
}

void SetCurrentRenderContext(CRenderContext* current)
{
    g_pCurrentRenderContext = current;
}

namespace
{
// Constant initialization makes the sequence usable even by a context built during static
// initialization.
constinit std::atomic<uint32_t> g_StampSequence{0};
}

uint32_t CRenderContext::NextStamp()
{
    // The first stamp is 1, which leaves 0 for fields that hold none yet. Relaxed order is enough
    // because only the number itself must be unique; it orders no other memory.
    m_StampCounter = g_StampSequence.fetch_add(1, std::memory_order_relaxed) + 1;
    return m_StampCounter;
}
