#pragma once

#include "physics/shapes/BSPContainerShape.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCachedPatchShape;
class CRenderableInstance;

// What the patch shapes read of the terrain's patch grid: its patches'
// boxes and surface points, and the renderable instance its triangles name
// as their owner. The patch grid answers it.
class CPatchShapeSource
{
public:
    virtual ~CPatchShapeSource() = default;
    virtual int32_t GetPatchShapeCount() = 0;
    // The patch's box as the grid keeps it (its record's, or its cell's in
    // the terrain cell cache).
    virtual CBox GetPatchShapeBounds(int32_t patch) = 0;
    // The surface point at patch parameters (u, v) in 0..1; the patch's
    // stored corners exactly at 0 and 1.
    virtual CVector3 EvaluatePatchShapePoint(int32_t patch, float u, float v) = 0;
    virtual CRenderableInstance* GetPatchShapeOwner() = 0;
};

// A working patch: the patch's surface tessellated into a small grid of
// indexed triangles under a box tree, built for the cached patch it serves
// now. Cell (column c, row r) holds triangles (A, B, C) and (D, C, B) of
// its corners A = (c, r), B = (c + 1, r), C = (c, r + 1), D = (c + 1, r + 1);
// their edge and corner flags give every edge and corner of the patch to
// exactly one triangle.
class CPatchShape : public CBaseBSPContainerShape, public CIndexedPolygonContainer
{
public:
    // Cells per patch side.
    static constexpr int32_t kResolution = 4;

    CPatchShape();

    // Tessellates the patch of shape (null unbinds). The shape served
    // before loses its slot.
    void Bind(CCachedPatchShape* shape);
    CCachedPatchShape* GetBoundShape() const { return m_pBound; }

    uint32_t GetChildCount() override { return uint32_t(m_TriangleCount); }
    OMCollisionShape* GetChild(uint32_t index) override { return &m_Triangles[index]; }
    CIndexedPolygonCollsionShape& GetTriangle(int32_t index) { return m_Triangles[size_t(index)]; }

    int32_t GetTriangleCount() const { return m_TriangleCount; }
    int32_t GetResolution() const { return m_Resolution; }
    const std::vector<int32_t>& GetCellOrder() const { return m_CellOrder; }
    int32_t GetPatchIndex() const { return m_PatchIndex; }

private:
    void Allocate(int32_t resolution);

    int32_t m_TriangleCount = 0;
    int32_t m_Resolution = 0;
    float m_InverseResolution = 0.0f;
    std::unique_ptr<CIndexedPolygonCollsionShape[]> m_Triangles;
    std::vector<int32_t> m_CellOrder;
    CPatchShapeSource* m_pSource = nullptr;
    int32_t m_PatchIndex = -1;
    CCachedPatchShape* m_pBound = nullptr;
};

// One patch of the terrain that holds only its identity and bounds: a query
// borrows a working patch from the process-wide cache of 128.
class CCachedPatchShape : public CContainerShapeBase
{
public:
    CCachedPatchShape(CPatchShapeSource* source, int32_t patch);
    ~CCachedPatchShape() override;

    // Stores the class; the triangles take it when next built.
    void SetCollisionClass(uint32_t collisionClass) override;
    // Drops the working patch and takes the patch's bounds again (the
    // terrain does not move).
    void UpdateTransform(const CXForm& transform) override;
    bool Intersect(GenericIntersection& query) override;
    void GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list) override;
    // Only for an owner naming this patch; then only the triangle with
    // exactly that owner reference can answer.
    bool TestContact(const CVector3& point, const OwnerReference& owner,
                     CHitRecord& contact) override;
    uint32_t GetChildCount() override;
    OMCollisionShape* GetChild(uint32_t index) override;
    void DebugRender(CRenderContext& context, CColor colour) override;

    CPatchShapeSource* GetSource() const { return m_pSource; }
    int32_t GetPatchIndex() const { return m_PatchIndex; }
    int32_t GetWorkingSlot() const { return m_WorkingSlot; }
    void SetWorkingSlot(int32_t slot) { m_WorkingSlot = slot; }

private:
    CPatchShape& Acquire();

    CPatchShapeSource* m_pSource;
    int32_t m_PatchIndex;
    int32_t m_WorkingSlot = -1;
};

// One cached patch per patch of the source, index 0 upwards, for the caller
// to own.
std::vector<OMCollisionShape*> CreateCachedPatchShapes(CPatchShapeSource& source);
// The terrain's shape: those cached patches under one box tree.
CBSPContainerShape* CreatePatchContainerShape(CPatchShapeSource& source);

uint32_t GetPatchShapeSlotCount();
CPatchShape* GetPatchShapeSlot(uint32_t index);
// Frees the cache (the physics world does on destruction); cached patches
// left lose their slots.
void DestroyPatchShapeCache();

constexpr uint32_t kPatchShapeCacheSize = 128;
