#pragma once

#include "core/math/Box.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector4.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <memory>

class CPolyhedron;

// One view of the 3D world: where the camera is and which way it looks
// (row 0 of the transform is the viewing direction, row 1 the camera's left,
// row 2 its up), its near and far distances, horizontal field of view or
// orthographic width, aspect ratio and the part of the view rectangle in use.
//
// View space: x is the distance ahead, y to the left, z up. The half-width of
// the view at distance x is x*tan(fov/2) (orthographic: width/2); heights are
// widths over the aspect ratio.
class CCameraView
{
public:
    CXForm m_XForm;
    float m_Near = 0.3f;
    float m_Far = 1000.0f;
    // Fractions of the full view rectangle, measured from its left and top.
    float m_ViewportLeft = 0.0f;
    float m_ViewportTop = 0.0f;
    float m_ViewportRight = 1.0f;
    float m_ViewportBottom = 1.0f;

    CCameraView();
    CCameraView(const CCameraView& other);
    // Copies everything but the cached frustum polyhedra and their stamp.
    CCameraView& operator=(const CCameraView& other);
    ~CCameraView();

    // Horizontal field of view in radians; updates the derived values.
    void SetFieldOfView(float fov);
    // The field of view whose half-width at distance is halfWidth.
    void SetFieldOfViewFromExtent(float distance, float halfWidth);
    // Width over height; changes the vertical field of view only.
    void SetAspectRatio(float aspect);
    void EnableOrthographic() { m_bOrthographic = true; }
    void SetPerspective() { m_bOrthographic = false; }
    void SetOrthographic(bool orthographic) { m_bOrthographic = orthographic; }
    void SetOrthographicWidth(float width) { m_OrthographicWidth = width; }

    float GetFieldOfView() const { return m_FieldOfView; }
    float GetVerticalFieldOfView() const { return m_VerticalFieldOfView; }
    float GetAspectRatio() const { return m_Aspect; }
    float GetTanHalfFov() const { return m_TanHalfFov; }
    float GetSinHalfFov() const { return m_SinHalfFov; }
    float GetCosHalfFov() const { return m_CosHalfFov; }
    bool IsOrthographic() const { return m_bOrthographic; }
    float GetOrthographicWidth() const { return m_OrthographicWidth; }

    // A checksum of everything that shapes the view volume; changes when the
    // camera moves or its projection changes.
    uint32_t GetChangeStamp() const;

    // Corners of the viewport rectangle in view space. Bit 0 of corner picks
    // the right side (else left), bit 1 the bottom (else top).
    CVector3 GetPlaneCornerAtDistance(int corner, float distance) const;
    CVector3 GetFarPlaneCorner(int corner) const { return GetPlaneCornerAtDistance(corner, m_Far); }
    CVector3 GetNearPlaneCorner(int corner) const
    {
        return GetPlaneCornerAtDistance(corner, m_Near);
    }

    // fractions = (depth 0 near..1 far, horizontal 0 right..1 left,
    // vertical 0 bottom..1 top) to a view-space point, or a world point.
    CVector3 ViewportPointToView(const CVector3& fractions) const;
    CVector3 ViewportPointToWorld(const CVector3& fractions) const;

    // The world point projected into the rectangle box (x and y across,
    // z from min at the near distance to max at the far one), with w the
    // reciprocal depth. A point at or behind the near distance gives zeros.
    // Both axes use the scale of the larger side; screen y grows downward.
    CVector4 ProjectToRect(const CVector3& p, const CBox& rect) const;
    CVector3 ProjectToScreen(const CVector3& p, float width, float height) const;

    // For the renderer's left-handed camera space (x right, y up, z ahead),
    // to be paired with CXForm::GetViewMatrix4 of the transform.
    CMatrix4 GetProjectionMatrix() const;

    // World point to projective texture coordinates of this view: after the
    // division by w, u and v run from 0 at the left/top to 1 at the
    // right/bottom.
    void UpdateTextureProjection();
    const CMatrix4& GetTextureProjectionMatrix() const { return m_TextureProjection; }

    // Rebuilds the cached frustum, closed at the near plane when asked or
    // when the view is orthographic. Returns the builder's result.
    bool UpdateFrustumPolyhedron(bool closed);
    CPolyhedron* GetFrustumPolyhedron() const { return m_pFrustum.get(); }
    // A closed frustum twice as wide, rebuilt only when the change stamp
    // differs from the one it was built at.
    CPolyhedron* GetWideFrustumPolyhedron();
    void FreeFrustumPolyhedron();
    void FreeFrustumPolyhedra();

private:
    // Half-extent of the view at the distance, before the viewport fractions.
    float GetViewWidth(float distance) const;

    float m_FieldOfView = 2.0943952f;
    float m_Aspect = 1.3333334f;
    bool m_bOrthographic = false;
    float m_OrthographicWidth = 100.0f;
    float m_VerticalFieldOfView = 0.0f;
    float m_TanHalfFov = 0.0f;
    float m_SinHalfFov = 0.0f;
    float m_CosHalfFov = 0.0f;
    CMatrix4 m_TextureProjection;
    std::unique_ptr<CPolyhedron> m_pFrustum;
    std::unique_ptr<CPolyhedron> m_pWideFrustum;
    uint32_t m_WideFrustumStamp = 0;
};
