#pragma once

#include "core/math/BoundedObject.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector3.h"
#include "render/RenderableInstance.h"

#include <cstdint>
#include <vector>

class CCameraView;
class CMaterial;
class CMeshInstance;
class CRasterizerInterface;
class CRenderContext;
class CSpacialHeirarchy;
class ITerrainSurface;

// A receiver layer: the geometry that holds one projected shadow (or other
// projected texture) on one receiver. A layer with a mesh instance as its
// receiver is listed by that instance, which draws it right after itself and
// lets go of it when it is destroyed; other layers are drawn by the level's
// object pass through the spatial hierarchy.
//
// A layer leaves the spatial hierarchy only through the current hierarchy
// and only while it is registered there: a level that deletes its hierarchy
// before its shadows leaves the layers unregistered (the hierarchy clears
// the flag of everything it held) rather than pointing at a deleted tree.
class CMeshLayerBase : public CBoundedObject
{
public:
    // Renderable, and owned by its shadow rather than by the level.
    CMeshLayerBase();
    ~CMeshLayerBase() override;

    // The object pass's hook; the base draws nothing.
    void Render(CRenderContext& /*context*/) override {}
    // Leaves the hierarchy and the receiver's layer list and forgets the
    // receiver.
    virtual void Clear();
    virtual void Draw(CRenderContext& /*context*/) {}
    // The layer may be drawn by this context now.
    virtual bool IsCurrent(const CRenderContext* /*context*/) const { return true; }

    // The receiver is going away: the layer no longer points at it.
    void Detach() { m_pReceiver = nullptr; }

    CMeshInstance* m_pReceiver = nullptr; // not owned; null for terrain
    // The receiver deletes the layer when it is destroyed.
    bool m_bDeleteWithOwner = false;

protected:
    void LeaveHierarchyAndReceiver();
};

// A layer cut on the processor: the receiver's triangles inside a projection
// volume, clipped to it, each polygon stored with the projected texture
// coordinates, a fade weight from depth and a colour.
class CMeshLayer : public CMeshLayerBase
{
public:
    // A layer vertex in the receiver's local space (world space for
    // terrain). On a layer built on faces (m_bOnFaces) the position's x and
    // y are the point's parameters on the receiver's face `m_Word`, from its
    // first corner along the other two, and z its offset along the normal.
    struct Vertex
    {
        CVector3 m_Position = {0.0f, 0.0f, 0.0f};
        float m_U = 0.0f;
        float m_V = 0.0f;
        uint32_t m_Word = 0;
        uint32_t m_Colour = 0xFFFFFFFFu;
        // 0 full shadow, 1 none.
        float m_Fade = 0.0f;
    };
    // The vertices [first, end) form one convex polygon cut from the
    // receiver's face m_Face. Indices are 32-bit, so a layer may hold any
    // number of vertices.
    struct Strip
    {
        int32_t m_First = 0;
        int32_t m_End = 0;
        uint32_t m_Face = 0;
    };

    CMeshLayer();
    ~CMeshLayer() override;

    // Clears the layer and binds it to a receiver (a mesh instance, or the
    // terrain surface for patch faces) with the projected material. A mesh
    // receiver lists the layer and the layer is drawn at once when found.
    void Init(CMeshInstance* receiver, ITerrainSurface* terrain, CMaterial* material, float scale,
              float extent);
    void Clear() override;
    // Stamps the frame; a layer without a mesh receiver draws itself now.
    void Render(CRenderContext& context) override;
    // World-space quads with hardware transform, else the render context's
    // processor drawing.
    void Draw(CRenderContext& context) override;
    // A layer cut for another context is not; a layer registered in the
    // hierarchy is only in the frame the object pass stamped.
    bool IsCurrent(const CRenderContext* context) const override;
    // The receiver's opacity times the layer's own factor; 0 hides it.
    virtual float GetOpacityFactor() const;

    // The world box of the vertices; a small box at the origin for a layer
    // on faces or without vertices.
    CBox ComputeBounds();
    // Cuts the listed faces of the receiver against the view's frustum
    // polyhedron (built, with its texture projection, by the caller).
    void AddPolygonsFromProjection(const CCameraView& view, CColor colour, CColor fadeColour,
                                   const std::vector<uint32_t>& faces);
    void AppendVertex(const Vertex& vertex) { m_Vertices.push_back(vertex); }
    // Fans each polygon into quads (0, 1, 2, 3), (0, 3, 4, 5), ... pulled a
    // little towards the camera.
    void RenderAsQuads(CRenderContext& context);
    // The depth-bias fraction of this layer, fixed for its life.
    float GetBiasFraction() const;

    ITerrainSurface* m_pTerrain = nullptr; // not owned
    bool m_bOnFaces = false;
    std::vector<Vertex> m_Vertices;
    std::vector<Strip> m_Strips;
    CMaterial* m_pMaterial = nullptr;           // not owned
    const CRenderContext* m_pContext = nullptr; // the context it was cut for; null for any
    float m_OpacityFactor = 1.0f;
    float m_TexelScale = 1.0f;
    float m_Extent = -1.0f;
    uint32_t m_FrameStamp = 0;
    CVector3 m_ProjectionDirection = {0.0f, 0.0f, 0.0f};
    // The faces the builder found for this layer, in order.
    std::vector<uint32_t> m_Faces;

private:
    uint32_t m_LayerId = 0;
};

// A layer drawn by the graphics hardware: a renderable instance, hung under
// its receiver, that draws the receiver's own geometry (all of it or the
// selected sections) again with the projected texture on channel 101 and the
// depth ramp on channel 102, whose coordinates come from the cached
// projection matrix.
class CGPUMeshLayer : public CMeshLayerBase, public CRenderableInstance
{
public:
    static constexpr int32_t kProjectedChannel = 101;
    static constexpr int32_t kRampChannel = 102;

    CGPUMeshLayer();
    ~CGPUMeshLayer() override;

    void Init(CMeshInstance* receiver, CMaterial* material, CMaterial* ramp, CColor colour);
    void Clear() override;
    void Render(CRenderContext& /*context*/) override {}
    void Draw(CRenderContext& context) override;
    // Sorts the selection and lists the layer with its receiver.
    void FinishSections();
    void SetViewTextureMatrix(const CMatrix4& matrix);
    void SetTint(CColor colour);

    // Whether the rasterizer draws hardware layers: the projected shader
    // variant runs on the device's vertex shaders only.
    static bool CanDraw(CRasterizerInterface* rasterizer);
    // Drawn with the source's projected shader variant.
    int32_t GetShaderPassKind() const override { return 1; }

    const char* GetName() const override { return "GPUMeshLayer"; }
    int32_t GetBatchCount() override;
    int32_t GetBatch(int32_t index) override;
    CMaterial* GetBatchMaterial(int32_t batch) override;
    CMaterial* GetPassMaterial(int32_t batch, int32_t kind) override;
    bool GetPassMatrix(int32_t batch, int32_t kind, CMatrix4& out) override;
    // The generated shaders' projected coordinates: local position to
    // projected texture (set 101).
    bool GetTextureGenMatrix(int32_t textureSet, CMatrix4& out) override;

    CMaterial* m_pMaterial = nullptr; // not owned
    CMatrix4 m_ViewTextureMatrix;
    CMatrix4 m_CachedProjection;
    // The world matrix the cached projection was made with: a receiver that
    // moves makes it again.
    CMatrix4 m_CachedWorld;
    bool m_bProjectionValid = false;
    CMaterial* m_pRamp = nullptr; // not owned
    bool m_bSelectSections = false;
    std::vector<uint32_t> m_Sections;
};

// What the processor builder asks for the receiver faces in a box: the
// physics world's collision objects answer it (their triangles), the level
// wires it.
class IShadowReceiverSource
{
public:
    struct Face
    {
        // The mesh instance the face belongs to, or null for a patch face.
        CMeshInstance* m_pInstance = nullptr;
        // A patch face: bits 0-15 the patch, bit 16 the triangle, bits 17-18
        // the column and bits 19 up the row of a 4 x 4 grid on the patch.
        ITerrainSurface* m_pTerrain = nullptr;
        uint32_t m_Face = 0;
        // Level terrain: its layers are registered in the hierarchy.
        bool m_bTerrain = false;
    };

    virtual ~IShadowReceiverSource() = default;
    // Appends the faces of the objects matching mask whose triangles meet
    // the box.
    virtual void CollectReceiverFaces(const CBox& box, uint32_t mask, std::vector<Face>& out) = 0;
};

// The processor builder: one layer per receiver met in the view's volume,
// reusing the list's layers in order and deleting those left over. Terrain
// layers are inserted into the hierarchy when register is set.
void CreateLayersFromProjection(const CCameraView& view, IShadowReceiverSource* source,
                                uint32_t mask, CMaterial* material, CColor colour,
                                CColor fadeColour, float scale,
                                std::vector<CMeshLayerBase*>& layers, bool registerLayers,
                                CSpacialHeirarchy* hierarchy);
// The hardware builder: one layer per instance (or per instance tree) that
// the hierarchy finds in the view's volume with the object mask, never the
// excluded instance.
void CreateGPULayersFromProjection(const CCameraView& view, CSpacialHeirarchy* hierarchy,
                                   CMaterial* material, CColor colour, CMaterial* ramp,
                                   std::vector<CMeshLayerBase*>& layers, uint32_t mask,
                                   CMeshInstance* excluded, bool registerLayers);
// Deletes the spare layers kept for reuse; the level calls it when it goes.
void ReleaseMeshLayerPool();
