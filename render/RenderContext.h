#pragma once

#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector3.h"
#include "core/math/Vector4.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <vector>

class CEnvironmentContext;
class CFogState;
class CMaterial;
class CPolyhedron;
class CRasterizerInterface;
struct CFogParams;
struct CScreenVertex;

// The world's drawing front end: the one object through which every layer,
// the level, effects, movies and the mouse cursor draw. It binds a rasterizer
// and an environment context, holds the camera and viewport of the current
// pass with the projection values derived from them, and caches the world
// transform and the clip-plane state so that repeated rasterizer calls are
// skipped.
//
// A layer draws one pass as: SetEnvironmentContext (its own, when it has
// one), optionally Clear, BeginPass, clip planes, draws, EndPass, and then
// the previous environment context again.
//
// View space: x is the depth along the camera's forward axis, y points to
// screen left, z to screen up. Main thread only.
class CRenderContext
{
public:
    // Context flags.
    static constexpr uint32_t kDeferTranslucent = 0x1;
    static constexpr uint32_t kNoLevelOfDetail = 0x2;

    // A view-space clip plane: normal.p + distance is the signed distance of p.
    struct ClipPlane
    {
        CVector3 normal;
        float distance;
    };

    CRenderContext();
    ~CRenderContext();
    CRenderContext(const CRenderContext&) = delete;
    CRenderContext& operator=(const CRenderContext&) = delete;

    // --- Binding -------------------------------------------------------------------
    // Draws through `rasterizer` (default and current) with `environment`;
    // deferral on, level of detail on; sets up the own camera over the whole
    // surface. The rasterizer's start-up calls it once the rasterizer exists.
    bool Init(CRasterizerInterface* rasterizer, CEnvironmentContext* environment);
    // The application's names for binding and letting go of the rasterizer.
    void BindRasterizer(CRasterizerInterface* rasterizer, CEnvironmentContext* environment)
    {
        Init(rasterizer, environment);
    }
    void DetachRasterizer() { SetRasterizer(nullptr); }
    // Replaces the default and current rasterizer (null: none). Nothing while
    // no rasterizer is current (inside a pass that draws without one).
    void SetRasterizer(CRasterizerInterface* rasterizer);
    CRasterizerInterface* GetRasterizer() const { return m_pRasterizer; }
    CRasterizerInterface* GetDefaultRasterizer() const { return m_pDefaultRasterizer; }
    // Makes the environment current (and the rasterizer's); answers the
    // previous one.
    CEnvironmentContext* SetEnvironmentContext(CEnvironmentContext* environment);
    CEnvironmentContext* GetEnvironmentContext() const { return m_pEnvironmentContext; }
    // The current environment's fog state, or null.
    CFogState* GetFogState() const;
    // Gives the current environment's fog new parameters, follows the
    // camera with it and hands its colour to the rasterizer.
    void SetFogParameters(const CFogParams& params);

    // --- Passes --------------------------------------------------------------------
    // Opens a pass: draws through `rasterizer` (the default one when null), or
    // through none when useRasterizer is false. Answers the rasterizer's
    // BeginFrame, or true without a rasterizer.
    bool BeginPass(const CBox* viewport, CRasterizerInterface* rasterizer, bool useRasterizer);
    // Flushes the lists, counts the frame, ends the rasterizer's frame and
    // returns to the default rasterizer. True.
    bool EndPass();
    bool IsInPass() const { return m_bInPass; }
    // Depth and/or colour target; forwarded to the rasterizer.
    void Clear(bool depth, bool target, uint32_t color);
    void FlushQuads();
    // Draws what the pass deferred into its sorted lists.
    void FlushRenderLists();

    // --- Camera and viewport -------------------------------------------------------
    // The own camera becomes a copy of `camera`; the viewport (null: the
    // rasterizer's whole surface) and every derived projection value follow.
    void SetCameraAndViewport(const CCameraView& camera, const CBox* viewport);
    void SetDepthRange(float minDepth, float maxDepth);
    const CCameraView& GetCamera() const { return *m_pCurrentCamera; }
    const CBox& GetViewport() const { return m_Viewport; }
    const CMatrix4& GetViewMatrix() const { return m_ViewMatrix; }
    // Pixels covered by a world length at a world point.
    float GetProjectedSize(const CVector3& worldPoint, float worldSize) const;
    // A view-space point to (screen x, screen y, depth, reciprocal depth).
    // At or before the near distance: (0, 0, FLT_MIN, -FLT_MAX).
    void ProjectToScreen(const CVector3& viewPoint, CVector4& out) const;

    // --- Transforms and clip planes ------------------------------------------------
    // Null is the identity. A transform equal bit for bit to the last one is
    // not sent again.
    void SetWorldTransform(const CXForm* transform);
    void ClearClipPlanes();
    // Adds a plane given in world space to the list (in view space); nothing
    // is sent yet.
    void AddClipPlane(const CVector3& worldPoint, const CVector3& worldNormal);
    // The faces of a polyhedron become the planes (the rasterizer's from the
    // second polyhedron when one is given). Answers the faces processed.
    int SetClipPlanesFromPolyhedron(const CPolyhedron& polyhedron, const CPolyhedron* second);
    // Bit n enables plane n; only a change reaches the rasterizer.
    void SetClipPlaneMask(uint32_t mask);
    void EnableAllClipPlanes(bool on);
    const std::vector<ClipPlane>& GetClipPlanes() const { return m_ClipPlanes; }
    void SetDeferTranslucent(bool on);

    // --- Drawing -------------------------------------------------------------------
    // One triangle on the software road: carried into view space, fogged,
    // projected and drawn at once with the material. A triangle reaching to
    // or behind the near plane is not drawn.
    void DrawTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2, uint32_t color,
                      CMaterial* material);

    // --- Derived projection values -------------------------------------------------
    float GetHalfWidth() const { return m_HalfWidth; }
    float GetLeft() const { return m_Left; }
    float GetTop() const { return m_Top; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetCentreX() const { return m_CentreX; }
    float GetCentreY() const { return m_CentreY; }
    float GetFarDistance() const { return m_Far; }
    float GetNearDistance() const { return m_Near; }
    float GetInvFar() const { return m_InvFar; }
    float GetInvNear() const { return m_InvNear; }
    float GetDepthScale() const { return m_DepthScale; }
    float GetFarTimesNear() const { return m_FarTimesNear; }
    float GetInvTanHalfFov() const { return m_InvTanHalfFov; }
    float GetFocalLength() const { return m_FocalLength; }
    float GetInvFocalLength() const { return m_InvFocalLength; }
    float GetInvFocalLengthSquared() const { return m_InvFocalLengthSquared; }
    float GetPixelsPerUnit() const { return m_PixelsPerUnit; }
    float GetInvPixelsPerUnitSquared() const { return m_InvPixelsPerUnitSquared; }
    float GetMinDepth() const { return m_MinDepth; }
    float GetNearPlaneScale() const { return m_NearPlaneScale; }
    float GetSizeScale() const { return m_SizeScale; }
    float GetPixelAspect() const { return m_PixelAspect; }

    // --- Public state ----------------------------------------------------------------
    // Lighting detail by on-screen size: full at 200 pixels, lowest at 5.
    float m_FullDetailSize = 200.0f;
    float m_LowestDetailSize = 5.0f;
    float m_DetailSizeScale = -1.0f / 195.0f;
    // Passed with every triangle batch; the world copies the settings'
    // detail scalar into it (1000 while a screenshot is captured).
    float m_DetailScale = 1.0f;
    uint8_t m_bRasterizerStarted = 0; // set by the application's rasterizer start-up
    uint8_t m_bSkipImposters = 0;     // set by the level for its pass
    uint8_t m_bFlushing = 0;          // while the render lists are flushed
    uint8_t m_bSortAlphaFaces = 1;
    uint32_t m_ContextFlags = 0;
    int32_t m_LodGroupKey = 0;
    // Raised by every finished pass; instances and the mouse cursor compare it.
    uint32_t m_PassCounter = 1000;
    // Stamps: the running counter and the value it had at the pass's start.
    uint32_t m_StampCounter = 0;
    uint32_t m_PassStamp = 0;
    // What the current pass queued and drew.
    struct PassStatistics
    {
        uint32_t m_Triangles = 0;
        uint32_t m_Batches = 0;
        uint32_t m_Instances = 0;
        uint32_t m_Primitives = 0;
    };
    PassStatistics m_PassStats;

private:
    void ResetRenderLists();
    void ComputeProjectionValues();

    uint8_t m_bInPass = 0;

    // World-transform and clip-plane caches.
    uint8_t m_bWorldIsIdentity = 1;
    CXForm m_WorldTransform;
    uint32_t m_ClipPlaneMask = 0;
    std::vector<ClipPlane> m_ClipPlanes;

    // Scratch of the software road.
    std::vector<CScreenVertex> m_ScreenVertices;
    std::vector<uint16_t> m_TriangleIndices;

    CMatrix4 m_ViewMatrix;
    CBox m_Viewport = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};

    // Derived projection values.
    float m_HalfWidth = 0.5f;
    float m_Left = 0.0f;
    float m_Top = 0.0f;
    float m_Width = 1.0f;
    float m_Height = 1.0f;
    float m_CentreX = 0.5f;
    float m_CentreY = 0.5f;
    float m_Far = 0.0f;
    float m_Near = 0.0f;
    float m_InvFar = 0.0f;
    float m_InvNear = 0.0f;
    float m_DepthScale = 0.0f;
    float m_FarTimesNear = 0.0f;
    float m_InvTanHalfFov = 0.0f;
    float m_FocalLength = 0.0f;
    float m_InvFocalLength = 0.0f;
    float m_InvFocalLengthSquared = 0.0f;
    float m_PixelsPerUnit = 0.0f;
    float m_InvPixelsPerUnitSquared = 0.0f;
    float m_MinDepth = 0.0f;
    float m_NearPlaneScale = 0.0f;
    float m_SizeScale = 0.0f;
    float m_PixelAspect = 1.0f;

    CEnvironmentContext* m_pEnvironmentContext = nullptr;
    CCameraView m_Camera;
    CCameraView* m_pCurrentCamera = &m_Camera; // always the own camera
    CRasterizerInterface* m_pDefaultRasterizer = nullptr;
    CRasterizerInterface* m_pRasterizer = nullptr; // current
};
