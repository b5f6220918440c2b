#pragma once

#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector2.h"
#include "core/math/Vector3.h"
#include "core/math/Vector4.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <vector>

class CEnvironmentContext;
class CFogState;
class CMaterial;
class CMeshInstance;
class CMeshLayer;
class CPolyhedron;
class CRasterizerInterface;
class CRenderableInstance;
struct CFogParams;
struct CQuadVertex;
struct CScreenVertex;
struct CSortedAlphaFace;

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
    // camera with it and hands its colour to the rasterizer; a fog range
    // set with SetFogStartEnd ends here.
    void SetFogParameters(const CFogParams& params);
    // Linear fog from start to end (distances from the eye) for what is
    // drawn next, over the environment's own; start = end fogs every
    // fragment beyond it whole, in the rasterizer's fog colour.
    void SetFogStartEnd(float start, float end);

    // --- Passes --------------------------------------------------------------------
    // Opens a pass: draws through `rasterizer` (the default one when null), or
    // through none when useRasterizer is false. Answers the rasterizer's
    // BeginFrame, or true without a rasterizer.
    bool BeginPass(const CBox* viewport, CRasterizerInterface* rasterizer, bool useRasterizer);
    // SetCameraAndViewport(camera, viewport), then BeginPass(viewport,
    // rasterizer, useRasterizer), leaving every state as the two calls would;
    // the camera reaches the rasterizer once when the pass draws through the
    // current one.
    bool BeginPass(const CCameraView& camera, const CBox* viewport,
                   CRasterizerInterface* rasterizer, bool useRasterizer);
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
    const CXForm& GetWorldTransform() const { return m_WorldTransform; }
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

    // --- Drawing renderable instances (RenderContextInstances.cpp) -------------------
    // RenderInstance flags.
    static constexpr uint32_t kRenderDirect = 0x1;           // batches straight to the rasterizer
    static constexpr uint32_t kRenderSortAlphaFaces = 0x2;   // alpha faces sorted and drawn now
    static constexpr uint32_t kRenderQueueTranslucent = 0x4; // a translucent instance queued whole
    static constexpr uint32_t kRenderQueueAlphaFaces = 0x8;  // alpha faces queued one by one
    static constexpr uint32_t kRenderOnlyQueue = 0x10;       // nothing more once queued whole
    // Draws a renderable instance batch by batch. Opaque batches (and every
    // batch of an instance that is see-through only because it fades) go to
    // the rasterizer with kRenderDirect; the faces of alpha batches are sorted
    // back to front and drawn (per batch when the source asks for it, else
    // all together) or queued in the sorted list. Invisible batches and
    // materials that are not drawn are skipped; a batch's own clip mask holds
    // while it draws when any mask is enabled. False for a source without
    // batches, a hidden or fully faded instance, or one only queued.
    bool RenderInstance(CRenderableInstance* instance, uint32_t flags);

    // --- Mesh drawing with level of detail (RenderContextMeshes.cpp) -----------------
    // How owners hand in their mesh instances, once per pass: nothing while
    // imposters are skipped and the instance has one, else RenderMeshInstance.
    void SubmitMeshInstance(CMeshInstance* instance);
    // Draws a mesh instance at the level chosen by the debug keys, its forced
    // level or its projected size, then its children whose nodes draw with
    // their parent (node flag 0x2), even when the instance itself was not drawn.
    void RenderMeshInstance(CMeshInstance* instance);
    // The level-of-detail instance to draw, or null when the instance is too
    // small or invalid. Also sets the lighting refresh level of a root.
    CMeshInstance* DrawMesh(CMeshInstance* instance);
    // Projected radius in pixels of the instance's node subtree, measured
    // from the level-of-detail centre DrawMesh stored last.
    float GetMeshProjectedSize(CMeshInstance* instance);
    // Tells each texture of the instance the largest size in texels it is
    // shown at, once per texture-cache frame (per instance with sections,
    // else per animation owner). False when already done for this frame.
    bool UpdateTextureDetail(CMeshInstance* instance);
    // With engine debugging on and Alt held, keys 1 to 9 force levels 0 to 8;
    // -1 otherwise.
    int32_t GetDebugKeyLevel() const;
    // How the debug keys are read (null: the keyboard); tests replace it.
    bool (*m_KeyQuery)(int virtualKey) = nullptr;
    // The flags RenderMeshInstance last handed to RenderInstance.
    uint32_t m_LastMeshFlags = 0;

    // --- Primitives (RenderContextPrimitives.cpp) ------------------------------------
    // Every primitive takes the rasterizer's own transform when it has one
    // (and hardware is allowed); otherwise it is transformed, fogged,
    // projected and clipped here. Quads of sorted materials are deferred to
    // the render list unless the lists are being flushed.
    void DrawLine(const CVector3& from, const CVector3& to, uint32_t color);
    // The twelve edges of an axis-aligned box, as lines.
    void DrawDebugBox(const CBox& box, uint32_t color);
    // The twelve edges of a box given in the frame of xform, as lines.
    void DrawDebugOrientedBox(const CBox& box, const CXForm& xform, uint32_t color);
    // One triangle, always on the software road: carried into view space,
    // fogged, projected, clipped and drawn at once with the material.
    void DrawTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2, uint32_t color,
                      CMaterial* material);
    // Four vertices whose colours are already down-converted.
    void DrawQuad(const CQuadVertex* vertices, CMaterial* material, CMaterial* secondMaterial,
                  bool hardwareAllowed);
    // Quads of four vertices each, as many DrawQuad calls with the hardware
    // allowed: what the hardware road queues right away goes to the
    // rasterizer together.
    void DrawQuads(const CQuadVertex* vertices, uint32_t count, CMaterial* material,
                   CMaterial* secondMaterial);
    // Whether DrawQuads hands the material's quads to the rasterizer in runs,
    // carried into the world first (the hardware road, outside a sorted
    // material's deferral). Then a caller may keep its quads as
    // CarryQuadsForDraw gives them and draw them again with DrawCarriedQuads
    // for as long as the world transform and the quads stay the same.
    bool DrawsQuadRuns(const CMaterial* material) const;
    // Copies count quad corners to out as DrawQuads hands them over: carried
    // by the world transform, or as they are under the identity.
    void CarryQuadsForDraw(const CQuadVertex* vertices, size_t count, CQuadVertex* out) const;
    // What DrawQuads does with its quads once they are carried.
    void DrawCarriedQuads(const CQuadVertex* world, uint32_t count, CMaterial* material,
                          CMaterial* secondMaterial);
    // The general quad: corners p[0..3], a colour and two texture pairs each
    // (a null pair array is (0, 0) at every corner).
    void DrawQuadEx(const CVector3* fourPositions, const uint32_t* fourColors, CMaterial* material,
                    CMaterial* secondMaterial, const CVector2* fourUv0, const CVector2* fourUv1,
                    bool hardwareAllowed);
    void DrawQuadUV(const CVector3* fourPositions, uint32_t color, CMaterial* material,
                    CMaterial* secondMaterial, const CVector2* fourUv, bool hardwareAllowed);
    void DrawQuadColours(const CVector3* fourPositions, const uint32_t* fourColors,
                         CMaterial* material, CMaterial* secondMaterial, const CVector2* fourUv,
                         bool hardwareAllowed);
    void DrawQuadFullUV(const CVector3* fourPositions, uint32_t color, CMaterial* material,
                        CMaterial* secondMaterial, bool hardwareAllowed);
    void DrawQuadColoursFullUV(const CVector3* fourPositions, const uint32_t* fourColors,
                               CMaterial* material, CMaterial* secondMaterial,
                               bool hardwareAllowed);
    // A square facing the camera, `halfSize` from its centre to each side.
    void DrawBillboard(const CVector3& centre, float halfSize, CMaterial* material, uint32_t color);
    // A run of squares facing the camera on one material: DrawBillboard of
    // each point in order, with the road and the camera looked at once.
    struct BillboardPoint
    {
        CVector3 centre;
        float halfSize;
        uint32_t color;
    };
    void DrawBillboards(const BillboardPoint* points, size_t count, CMaterial* material);
    // Axes given in the camera's side/up plane.
    void DrawCameraPlaneQuad(const CVector3& centre, const CVector2& a, const CVector2& b,
                             CMaterial* material, uint32_t color);
    // Axes given in view space.
    void DrawViewAlignedQuad(const CVector3& centre, const CVector3& a, const CVector3& b,
                             CMaterial* material, uint32_t color);
    // Axes given in world space, with a texture rectangle.
    void DrawQuadByAxes(const CVector3& centre, const CVector3& a, const CVector3& b,
                        CMaterial* material, uint32_t color, float uA, float vA, float uB,
                        float vB);
    // A band `width` wide from `from` to `to`, turned toward the camera.
    void DrawBeam(const CVector3& from, const CVector3& to, float width, CMaterial* material,
                  uint32_t color1, uint32_t color2, float uA, float vA, float uB, float vB);
    // A viewport rectangle in pixels, drawn just in front of the camera.
    void DrawScreenRect(float x0, float y0, float x1, float y1, float uA, float vA, float uB,
                        float vB, CMaterial* material, uint32_t color);
    // A convex polygon in viewport pixels, drawn as a fan around its last
    // point. Answers the triangles drawn (none below 3 points).
    struct ScreenPolygonPoint
    {
        float x, y;
        float u0, v0, u1, v1;
        uint32_t color;
    };
    int32_t DrawScreenPolygon(const ScreenPolygonPoint* points, CMaterial* material, int32_t count,
                              CMaterial* secondMaterial);

    // --- Software transform and clipping (RenderContextSoftware.cpp) ---------------
    // A vertex carried into view space with its projection (screen x, y,
    // depth, reciprocal depth) and the fog colour (fog value in the top byte,
    // 255 = no fog). A point at or before the near distance is behind the
    // camera: its reciprocal depth is -FLT_MAX.
    struct ViewVertex
    {
        CVector3 position;
        int32_t screenIndex;
        CVector4 projected;
        uint32_t fogColor;
    };
    // Fresh entries; the arrays grow and keep their storage across passes.
    int32_t AddViewVertex();
    int32_t AddScreenVertex();
    int32_t AddTriangleSlot();
    ViewVertex& GetViewVertex(int32_t index) { return m_ViewVertices[size_t(index)]; }
    CScreenVertex& GetScreenVertex(int32_t index);
    uint16_t* GetTriangle(int32_t index) { return &m_TriangleIndices[size_t(index) * 3]; }
    int32_t GetViewVertexCount() const { return m_ViewVertexCount; }
    int32_t GetScreenVertexCount() const { return m_ScreenVertexCount; }
    int32_t GetTriangleCount() const { return m_TriangleCount; }
    // Local positions of the instance being drawn go into view space by it.
    // Another matrix than BeginInstance made takes a fresh stamp for the
    // instance's space, which the key of a kept draw holds in its place.
    void SetInstanceToViewMatrix(const CMatrix4& matrix);
    const CMatrix4& GetInstanceToViewMatrix() const { return m_InstanceToView; }
    // Stores a view-space point, marks it not yet copied and projects it.
    void SetViewVertex(int32_t index, const CVector3& viewPosition, uint32_t fogColor);
    // The same from a local point of the current instance, fogged with the
    // layered factor of its world position.
    void SetLitViewVertex(int32_t index, const CVector3& localPosition, float layeredFogFactor);
    // The screen vertex takes the view vertex's projection and fog colour.
    void CopyToScreenVertex(int32_t screenIndex, int32_t viewIndex);
    // Adds the triangle of three view vertices (already copied to the
    // screen), cut at the near plane when it reaches behind the camera.
    bool AddClippedTriangle(int32_t first, int32_t second, int32_t third);
    void ClipTriangleAtNearPlane(const int32_t viewIndices[3], int32_t behind);
    // A screen vertex on the near plane between two view vertices, at t.
    void AddNearPlaneVertex(int32_t screenIndex, int32_t firstView, int32_t secondView, float t);
    // A new view vertex (and its screen vertex) between two, at t.
    void AddInterpolatedVertex(int32_t newView, int32_t firstView, int32_t secondView, float t);
    // One pass of the polygon of view vertices against a plane: the part
    // with negative signed distances is kept. `output` grows as needed.
    void ClipPolygonAgainstPlane(const uint32_t* input, int32_t count,
                                 std::vector<uint32_t>& output, int32_t& outCount,
                                 const ClipPlane& plane);
    // The polygon clipped against every plane of the list; null with a count
    // of 0 when nothing is left. The list lives until the next call.
    const uint32_t* ClipPolygonAgainstPlanes(const uint32_t* viewIndices, int32_t count,
                                             int32_t& outCount);
    // Draws the pending triangles at once and empties the arrays. Answers
    // how many triangles there were. A mesh instance's faces pass its
    // opacity as `fade`; other triangles (kFadeFromVertices) are faded as
    // the rasterizer reads their vertices.
    static constexpr float kFadeFromVertices = -1.0f;
    int32_t DrawPendingTriangles(CMaterial* material, CMaterial* secondMaterial,
                                 float fade = kFadeFromVertices);
    // What DrawPendingTriangles hands the rasterizer, from other arrays
    // (counted in the pass's statistics alike); the pending ones stay.
    void DrawTriangleList(const CScreenVertex* vertices, int32_t vertexCount,
                          const uint16_t* indices, int32_t triangles, CMaterial* material,
                          CMaterial* secondMaterial, float fade);
    // Pulls the pass's screen vertices toward the viewer (decals, layers).
    void ApplyDepthBias(float amount);
    // Tells the material's texture how large the pending geometry appears.
    void RequestSoftwareTextureSize(CMaterial* material, float texelScale,
                                    float minReciprocalDepth);
    // One line between two view-space points, cut at the near plane.
    void DrawLineSoftware(const CVector3& viewFrom, const CVector3& viewTo, uint32_t color);

    // --- Mesh instances on the software road (RenderContextSoftwareMesh.cpp) -------
    // A run of faces [first, end) of the instance's geometry.
    struct FaceRange
    {
        int32_t first;
        int32_t end;
    };
    // Makes the instance current: its world matrix is brought up to date, a
    // new instance stamp (taken by the first draw that computes) invalidates
    // the view vertices of its last draw, and the camera and render vector
    // are carried into its local space.
    void BeginInstance(CMeshInstance* instance);
    // Transforms, culls, relights and queues the faces of the ranges (each
    // vertex once per instance draw). With drawNow the triangles are drawn
    // at once and 0 is returned; otherwise the count left pending.
    int32_t DrawMeshFaces(CMeshInstance* instance, const FaceRange* ranges, int32_t rangeCount,
                          bool drawNow);
    // Lights normal n of the instance's geometry and writes the colour into
    // every face corner that uses it.
    void RelightVertex(CMeshInstance* instance, int32_t normal, bool useRenderVector);
    // Draws a shadow or projection layer cut from an instance, pulled toward
    // the viewer; nothing when it is hidden or was cut for another context.
    void DrawMeshLayer(CMeshLayer* layer);
    // --- The software road of mesh instances (RenderContextSoftwareRoad.cpp) ---------
    // `count` face numbers of the instance's geometry from `faces`.
    struct FaceList
    {
        int32_t count;
        const uint32_t* faces;
    };
    // DrawMeshFaces for lists of face numbers; numbers outside the geometry
    // are skipped.
    int32_t DrawMeshFaces(CMeshInstance* instance, const FaceList* lists, int32_t listCount,
                          bool drawNow);
    // Draws `drawn`, the level chosen for `requested`, on the software road:
    // its face groups in order, a run of groups with one material (and
    // lightmap) at a time; translucent runs go into one sorted group of the
    // render list. A geometry without face groups draws its faces in order,
    // each run of faces on one material as one group.
    void RenderMeshInstanceSoftware(CMeshInstance* drawn, CMeshInstance* requested);

    const CVector3& GetLocalCameraPosition() const { return m_LocalCameraPosition; }
    const CVector3& GetLocalCameraForward() const { return m_LocalCameraForward; }
    const CVector3& GetLocalRenderVector() const { return m_LocalRenderVector; }
    uint32_t GetInstanceStamp() const { return m_InstanceStamp; }
    // World time the per-vertex lighting refresh compares against; the world
    // sets it once per frame.
    float m_LightingTime = 0.0f;

    // --- Render lists (RenderContextLists.cpp) ---------------------------------------
    // Deferred draws, drawn far to near when the lists are flushed.
    enum RenderItemKind : uint32_t
    {
        kItemNew = 0,
        kItemScreenQuad = 1,     // 4 saved screen vertices from m_First, m_pMaterial
        kItemScreenTriangle = 2, // saved screen vertices m_Vertex[3], both materials
        kItemGroup = 4,          // members m_First to m_End of the group list, m_bSort
        kItemAlphaFace = 5,      // m_pInstance, batch m_First, face m_End
        kItemInstance = 6,       // m_pInstance
        kItemQuad = 7,           // 4 saved quad vertices from m_First, both materials
    };
    struct RenderItem
    {
        uint32_t m_Kind = kItemNew;
        float m_Key = 0.0f;      // larger keys are drawn first
        int32_t m_ClipMask = -1; // -1: leaves the clip planes as they are
        int32_t m_First = 0;
        int32_t m_End = 0;
        uint32_t m_Vertex[3] = {};
        uint8_t m_bSort = 0;
        CRenderableInstance* m_pInstance = nullptr;
        CMaterial* m_pMaterial = nullptr;
        CMaterial* m_pSecondMaterial = nullptr;
        float m_Fade = kFadeFromVertices; // screen triangles of a mesh instance
    };
    // A new item in the open group, or in the top-level list; the caller
    // fills it. The reference lasts until the next item is added.
    RenderItem& AddRenderItem();
    // Opens a group (closing an open one) sorted as one unit by the
    // camera's distance to the box; members sort among themselves when
    // `sort` is set.
    bool BeginGroup(const CBox& box, bool sort);
    void EndGroup();
    // A cluster of draws that sorts as one unit by the camera's squared
    // distance to its bounds (closing an open one); with sortWithin its
    // members sort among themselves. Answers whether one was opened.
    bool BeginSortCluster(const CBox& bounds, bool sortWithin)
    {
        return BeginGroup(bounds, sortWithin);
    }
    void EndSortCluster() { EndGroup(); }
    // Empties the lists and the saved vertices; no group stays open.
    void ResetRenderLists();
    // Moves the pending triangles into the sorted list, one item each, keyed
    // by their mean depth.
    void MoveTrianglesToSortedList(CMaterial* material, CMaterial* secondMaterial,
                                   float fade = kFadeFromVertices);
    const std::vector<RenderItem>& GetRenderList() const { return m_RenderList; }
    const std::vector<RenderItem>& GetGroupList() const { return m_GroupList; }
    int32_t GetOpenGroup() const { return m_OpenGroup; }
    // The copies that screen and quad items refer to.
    std::vector<CScreenVertex>& GetSavedScreenVertices() { return m_SavedScreenVertices; }
    std::vector<CQuadVertex>& GetSavedQuadVertices() { return m_SavedQuadVertices; }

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
    // Stamps: the latest stamp this context took and the one it took at the
    // pass's start. Every context takes its stamps from one process-wide
    // sequence (NextStamp), so that a stamp one context left on a record
    // they share (a mesh instance's vertex state) is always older than the
    // next stamp of any other context.
    uint32_t NextStamp();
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
    void ComputeProjectionValues();
    void StampProjection();
    // Draws count items of `items` from `first` in key order (when sorted);
    // a nested list is a group's, whose own groups are not drawn.
    void DrawRenderList(std::vector<RenderItem>& items, uint32_t first, uint32_t count, bool nested,
                        bool sort);
    // Returns the index of the last alpha-face item drawn with it.
    size_t DrawAlphaFaceItems(std::vector<RenderItem>& items, uint32_t first,
                              const std::vector<uint32_t>& order, size_t position);
    // Makes an item's clip mask current; answers the mask to restore.
    uint32_t ApplyItemClipMask(int32_t mask);
    // Sorts the collected alpha faces back to front, draws them and empties
    // the collection.
    void DrawCollectedAlphaFaces(CRenderableInstance* instance);
    bool UsesHardwareTransform() const;
    // Draws a quad saved in world space by a quad item, whatever the world
    // transform is at the flush.
    void DrawSavedQuads(const CQuadVertex* vertices, uint32_t count, CMaterial* material,
                        CMaterial* secondMaterial);
    // Copies count quad corners to out with their positions carried by the
    // world transform.
    void CarryQuadsIntoWorld(const CQuadVertex* vertices, size_t count, CQuadVertex* out) const;
    // Adds the triangle of three view vertices (copied to the screen), cut
    // by the enabled user planes and the near plane.
    void AddPrimitiveTriangle(int32_t first, int32_t second, int32_t third);
    // Asks each material's texture for its bitmap's full width.
    void RequestFullTextureSize(CMaterial* material) const;
    // The software road of the quads given by a world centre and two world
    // axes; a billboard (halfSize >= 0) projects only its centre.
    void DrawAxesQuadSoftware(const CVector3& centre, const CVector3& a, const CVector3& b,
                              float halfSize, CMaterial* material, uint32_t color, float uA,
                              float vA, float uB, float vB);
    // The hardware road of the same: the corner pattern into DrawQuad.
    void DrawAxesQuadHardware(const CVector3& centre, const CVector3& a, const CVector3& b,
                              CMaterial* material, uint32_t color, float uA, float vA, float uB,
                              float vB);
    // The fog value (top byte) of a view-space point.
    uint32_t ComputeViewFogColor(const CVector3& viewPosition, float layeredFogFactor) const;

    uint8_t m_bInPass = 0;

    // World-transform and clip-plane caches.
    uint8_t m_bWorldIsIdentity = 1;
    CXForm m_WorldTransform;
    uint32_t m_ClipPlaneMask = 0;
    std::vector<ClipPlane> m_ClipPlanes;

    // Scratch of the software road: the arrays keep their storage, the
    // counts say how much of them the pass uses.
    std::vector<ViewVertex> m_ViewVertices;
    int32_t m_ViewVertexCount = 0;
    std::vector<CScreenVertex> m_ScreenVertices;
    int32_t m_ScreenVertexCount = 0;
    std::vector<uint16_t> m_TriangleIndices;
    int32_t m_TriangleCount = 0;
    // The two polygon buffers of user-plane clipping; each pass may add one
    // vertex per edge it cuts, so they grow with the polygon.
    std::vector<uint32_t> m_ClipBuffers[2];
    CMatrix4 m_InstanceToView;
    CVector3 m_LodCentre = {0.0f, 0.0f, 0.0f};
    // The current instance's local frame.
    CVector3 m_LocalCameraPosition = {0.0f, 0.0f, 0.0f};
    CVector3 m_LocalCameraForward = {1.0f, 0.0f, 0.0f};
    CVector3 m_LocalRenderVector = {0.0f, 0.0f, 1.0f};
    // The current instance's stamp; 0 until InstanceStamp takes it.
    uint32_t m_InstanceStamp = 0;
    uint32_t InstanceStamp();
    uint8_t m_bInstanceLightingPrepared = 0;
    // Whether the instance's mesh tree has lightmap coordinates, walked for
    // once per instance draw: the answer is kept for the instance and the
    // instance stamp it was asked under.
    bool InstanceHasLightmapUVs(const CMeshInstance* instance);
    const CMeshInstance* m_LightmapUVsOf = nullptr;
    uint32_t m_LightmapUVsStamp = 0;
    bool m_bLightmapUVs = false;
    // The software road's face lists, and the numbers 0, 1, 2, ... that a
    // geometry without face groups lists its faces with; both keep their
    // storage.
    std::vector<FaceList> m_FaceLists;
    std::vector<uint32_t> m_AllFaceNumbers;
    // The body of both forms of DrawMeshFaces.
    template <class Runs>
    int32_t DrawMeshFaceRuns(CMeshInstance* instance, const Runs& runs, bool drawNow);
    // The software road's kept output (see CMeshInstanceVertexState): the
    // deciding values of the current DrawMeshFaces call when they differ
    // from those kept, what its computation recorded, and the call's number
    // within the instance draw.
    std::vector<uint8_t> m_KeptKey;
    std::vector<uint32_t> m_KeptCorners;
    std::vector<uint16_t> m_KeptNormals;
    uint32_t m_InstanceCall = 0;
    // What a kept draw's key holds for the transformation into the view
    // and the camera in the instance's space, and for the projection:
    // stamps, each taken anew whenever what it stands for changes.
    // BeginInstance sets the stamps of the inverse world matrix it used (the
    // vertex state's, fresh without one; SetInstanceToViewMatrix takes a
    // fresh one too) and of the view (m_ViewStamp). The projection's stamp
    // is taken by StampProjection, which the two writers of the projection
    // values a draw reads (ComputeProjectionValues and SetDepthRange) call
    // when they are done: it compares the values with those of the last
    // stamp.
    uint32_t m_LocalSpaceStamps[2] = {0, 0};
    bool m_bKeyProjectionKept = false;
    float m_KeyProjectionOf[11] = {};
    uint32_t m_KeyProjectionStamp = 0;

    // Render lists.
    std::vector<RenderItem> m_RenderList;
    std::vector<RenderItem> m_GroupList;
    std::vector<uint32_t> m_SortIndices;
    std::vector<uint32_t> m_GroupSortIndices;
    int32_t m_OpenGroup = -1;
    std::vector<CScreenVertex> m_SavedScreenVertices;
    std::vector<CQuadVertex> m_SavedQuadVertices;
    std::vector<CSortedAlphaFace> m_AlphaFaces;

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
    std::vector<CQuadVertex> m_WorldQuadVertices;  // DrawQuads' quads carried into the world
    std::vector<CQuadVertex> m_SavedQuadRun;       // DrawRenderList's run of saved quads
    // The camera transform m_ViewMatrix is the inverse of, bit for bit;
    // valid once a camera was set.
    CXForm m_ViewMatrixOf;
    uint8_t m_bViewMatrixKept = 0;
    // The stamp of the view: taken by SetCameraAndViewport whenever it makes
    // m_ViewMatrix, the one writer of the matrix and of m_ViewMatrixOf. The
    // camera's transform is that of m_ViewMatrixOf between calls: its only
    // writers are SetCameraAndViewport and BeginPass, which sets the camera
    // through SetCameraAndViewport right after.
    uint32_t m_ViewStamp = 0;
};

// The running world's render context, or null. The world sets it when it makes the
// render context and clears it when it goes, so code below the world reaches it
// without knowing the world.
CRenderContext* GetCurrentRenderContext();
void SetCurrentRenderContext(CRenderContext* current);
