/*
 * Holds a camera's placement and projection shape and turns points between world, view, screen and
 * texture space. The field-of-view setters store the angle with its tangent, sine and cosine, and
 * the projection code works from the tangent, so a new angle has to go through a setter. Corners
 * and the projection matrix are worked out on request. The texture matrix and the plain frustum
 * are snapshots renewed by their update methods, while the wide frustum compares checksums to
 * decide whether to rebuild.
 */
#include "core/math/CameraView.h"

#include "core/Crc32.h"
#include "core/math/Polyhedron.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

// GetChangeStamp hashes the transform as raw bytes, so padding in it could give equal cameras
// different stamps.
static_assert(sizeof(CXForm) == 48, "the transform is twelve packed floats");

} // namespace

CCameraView::CCameraView()
{
    m_XForm.SetIdentity();
    m_TextureProjection.SetIdentity();
    // Fills the derived values, which start at 0: 120 degrees across gives about 105 degrees
    // vertically at the default 4:3 aspect.
    SetFieldOfView(2.0943952f);
}

CCameraView::CCameraView(const CCameraView& other)
{
    m_XForm.SetIdentity();
    *this = other;
}

// Defined here, where CPolyhedron is a complete type, as unique_ptr needs in order to delete it.
CCameraView::~CCameraView() = default;

// The target keeps its own polyhedra. The wide one is checked against the new stamp when next
// requested, but the plain one shows the old view until it is updated.
CCameraView& CCameraView::operator=(const CCameraView& other)
{
    if (this == &other)
        return *this;
    m_XForm = other.m_XForm;
    m_Near = other.m_Near;
    m_Far = other.m_Far;
    m_FieldOfView = other.m_FieldOfView;
    m_Aspect = other.m_Aspect;
    m_bOrthographic = other.m_bOrthographic;
    m_OrthographicWidth = other.m_OrthographicWidth;
    m_ViewportLeft = other.m_ViewportLeft;
    m_ViewportTop = other.m_ViewportTop;
    m_ViewportRight = other.m_ViewportRight;
    m_ViewportBottom = other.m_ViewportBottom;
    m_VerticalFieldOfView = other.m_VerticalFieldOfView;
    m_TanHalfFov = other.m_TanHalfFov;
    m_SinHalfFov = other.m_SinHalfFov;
    m_CosHalfFov = other.m_CosHalfFov;
    m_TextureProjection = other.m_TextureProjection;
    return *this;
}

void CCameraView::SetFieldOfView(float fov)
{
    m_FieldOfView = fov;
    m_TanHalfFov = std::tan(fov * 0.5f);
    m_SinHalfFov = std::sin(fov * 0.5f);
    m_CosHalfFov = std::cos(fov * 0.5f);
    // Half-height is half-width over aspect, so the tangent is divided, not the angle.
    m_VerticalFieldOfView = 2.0f * std::atan(m_TanHalfFov / m_Aspect);
}

void CCameraView::SetFieldOfViewFromExtent(float distance, float halfWidth)
{
    // The ratios come from a right triangle: distance 3 and half-width 4 give h = 5, sine 0.8 and
    // cosine 0.6. The distance is a divisor and must not be 0.
    const float h = std::sqrt(halfWidth * halfWidth + distance * distance);
    m_TanHalfFov = halfWidth / distance;
    m_SinHalfFov = halfWidth / h;
    m_CosHalfFov = distance / h;
    m_FieldOfView = 2.0f * std::atan(m_TanHalfFov);
    m_VerticalFieldOfView = 2.0f * std::atan(m_TanHalfFov / m_Aspect);
}

void CCameraView::SetAspectRatio(float aspect)
{
    m_Aspect = aspect;
    m_VerticalFieldOfView = 2.0f * std::atan(m_TanHalfFov / m_Aspect);
}

uint32_t CCameraView::GetChangeStamp() const
{
    uint32_t crc = UpdateCrc32(0, &m_XForm, sizeof(m_XForm));
    const float shape[] = {m_Near, m_Far, m_FieldOfView, m_Aspect, m_OrthographicWidth};
    crc = UpdateCrc32(crc, shape, sizeof(shape));
    const uint8_t flag = m_bOrthographic ? 1 : 0;
    return UpdateCrc32(crc, &flag, 1);
}

float CCameraView::GetViewWidth(float distance) const
{
    // This is the full width, so callers halve it to reach a side.
    return m_bOrthographic ? m_OrthographicWidth : 2.0f * distance * m_TanHalfFov;
}

CVector3 CCameraView::GetPlaneCornerAtDistance(int corner, float distance) const
{
    const float W = GetViewWidth(distance);
    // Left is positive y. With W = 8 and a right fraction of 0.75 this gives 8 * 0.25 - 4 = -2,
    // two units right of the axis.
    const float y =
        (corner & 1) ? W * (1.0f - m_ViewportRight) - W * 0.5f : W * 0.5f - W * m_ViewportLeft;
    const float z = (corner & 2) ? (W * (1.0f - m_ViewportBottom) - W * 0.5f) / m_Aspect
                                 : (W * 0.5f - W * m_ViewportTop) / m_Aspect;
    return {distance, y, z};
}

CVector3 CCameraView::ViewportPointToView(const CVector3& fractions) const
{
    const float x = m_Near + (m_Far - m_Near) * fractions.x;
    const CVector3 leftTop = GetPlaneCornerAtDistance(0, x);
    const CVector3 rightBottom = GetPlaneCornerAtDistance(3, x);
    return {x, rightBottom.y + (leftTop.y - rightBottom.y) * fractions.y,
            rightBottom.z + (leftTop.z - rightBottom.z) * fractions.z};
}

CVector3 CCameraView::ViewportPointToWorld(const CVector3& fractions) const
{
    return m_XForm.TransformPoint(ViewportPointToView(fractions));
}

CVector4 CCameraView::ProjectToRect(const CVector3& p, const CBox& rect) const
{
    const CVector3 q = m_XForm.WorldToLocal(p);
    // Returning here also keeps q.x from being 0 in the division below when near is 0 or more.
    if (q.x <= m_Near)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float halfW = (rect.max.x - rect.min.x) * 0.5f;
    const float halfH = (rect.max.y - rect.min.y) * 0.5f;
    const float c = std::max(halfW, halfH);
    const float zScale = (rect.max.z - rect.min.z) / (m_Far - m_Near);
    CVector4 out;
    float s;
    if (m_bOrthographic)
    {
        s = 2.0f * c / m_OrthographicWidth;
        out.z = (q.x - m_Near) * zScale + rect.min.z;
        out.w = m_Near != 0.0f ? 1.0f / m_Near : 0.0f;
    }
    else
    {
        out.w = 1.0f / q.x;
        // Rectangle units per world unit at this depth: 800 by 600 with a tangent of 1 gives 40 at
        // distance 10, so a point 5 to the left lands at 400 - 200 = 200.
        s = c / m_TanHalfFov * out.w;
        // The bracket is 0 at the near distance and far - near at the far one, so zScale stretches
        // it over the rectangle's z range.
        out.z = (m_Far - m_Far * m_Near * out.w) * zScale + rect.min.z;
    }
    out.x = halfW - q.y * s + rect.min.x;
    out.y = halfH - q.z * s + rect.min.y;
    return out;
}

CVector3 CCameraView::ProjectToScreen(const CVector3& p, float width, float height) const
{
    const CBox rect = {{0.0f, 0.0f, 0.0f}, {width, height, 1.0f}};
    const CVector4 r = ProjectToRect(p, rect);
    return {r.x, r.y, r.z};
}

CMatrix4 CCameraView::GetProjectionMatrix() const
{
    CMatrix4 m;
    if (m_bOrthographic)
    {
        m.SetIdentity();
        m.PostTranslate({0.0f, 0.0f, -m_Near});
        m.PostScale({2.0f / m_OrthographicWidth, 2.0f * m_Aspect / m_OrthographicWidth,
                     1.0f / (m_Far - m_Near)});
        return m;
    }
    for (auto& r : m.m)
        std::fill(std::begin(r), std::end(r), 0.0f);
    const float depth = m_Far / (m_Far - m_Near);
    m.m[0][0] = 1.0f / m_TanHalfFov;
    m.m[1][1] = m_Aspect / m_TanHalfFov;
    m.m[2][2] = depth;
    // Copies the distance ahead into w, so that dividing by w makes the perspective.
    m.m[2][3] = 1.0f;
    m.m[3][2] = -m_Near * depth;
    return m;
}

void CCameraView::UpdateTextureProjection()
{
    CMatrix4 m;
    m.SetIdentity();
    m.m[3][0] = -m_XForm.position.x;
    m.m[3][1] = -m_XForm.position.y;
    m.m[3][2] = -m_XForm.position.z;
    // Columns: camera right (-left), down (-up), ahead.
    COrientation axes;
    // Points are row vectors here, so each camera axis fills a column.
    for (int i = 0; i < 3; ++i)
        axes.row[i] = {-m_XForm.Row(1)[i], -m_XForm.Row(2)[i], m_XForm.Row(0)[i]};
    m.MultiplyByOrientation(axes);
    MultiplyMatrix4x4(m, m, GetProjectionMatrix());
    // Moves -1..1 to 0..2, then halves it to 0..1; the down axis already makes v grow downward.
    m.PostTranslate({1.0f, 1.0f, 0.0f});
    m.PostScale({0.5f, 0.5f, 1.0f});
    m_TextureProjection = m;
}

bool CCameraView::UpdateFrustumPolyhedron(bool closed)
{
    // A new object replaces the old one, so pointers obtained earlier from GetFrustumPolyhedron
    // become invalid.
    m_pFrustum = std::make_unique<CPolyhedron>();
    return m_pFrustum->BuildFromShape(*this, closed || m_bOrthographic);
}

CPolyhedron* CCameraView::GetWideFrustumPolyhedron()
{
    const uint32_t stamp = GetChangeStamp();
    if (!m_pWideFrustum)
    {
        m_pWideFrustum = std::make_unique<CPolyhedron>();
        // The complement differs from the stamp, which forces the first build.
        m_WideFrustumStamp = ~stamp;
    }
    if (m_WideFrustumStamp != stamp)
    {
        // Widen, build, and put the exact values back, so that the view and
        // its stamp are unchanged afterwards.
        const float fov = m_FieldOfView, verticalFov = m_VerticalFieldOfView;
        const float tanHalf = m_TanHalfFov, sinHalf = m_SinHalfFov, cosHalf = m_CosHalfFov;
        const float width = m_OrthographicWidth;
        // Doubles the tangent, not the angle, since twice 120 degrees would be no usable view; 90
        // degrees becomes about 127.
        SetFieldOfViewFromExtent(1.0f, 2.0f * tanHalf);
        m_OrthographicWidth = 2.0f * width;
        m_pWideFrustum->BuildFromShape(*this, true);
        m_FieldOfView = fov;
        m_VerticalFieldOfView = verticalFov;
        m_TanHalfFov = tanHalf;
        m_SinHalfFov = sinHalf;
        m_CosHalfFov = cosHalf;
        m_OrthographicWidth = width;
        m_WideFrustumStamp = stamp;
    }
    return m_pWideFrustum.get();
}

void CCameraView::FreeFrustumPolyhedron()
{
    m_pFrustum.reset();
}

void CCameraView::FreeFrustumPolyhedra()
{
    m_pFrustum.reset();
    m_pWideFrustum.reset();
}
