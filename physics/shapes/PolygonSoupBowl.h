#pragma once

#include "physics/shapes/BSPContainerShape.h"

#include <cstdint>
#include <memory>

class CCachedPolygonSoupBowl;
class CMeshInstance;

// A working bowl: the world-space triangles of one run of a mesh's faces
// (in the order of the mesh's collision data) under a box tree, built for
// the cached bowl it serves now.
class CPolygonSoupBowl : public CBaseBSPContainerShape
{
public:
    CPolygonSoupBowl();

    // Builds the triangles of bowl's faces (null unbinds). The bowl served
    // before loses its slot.
    void Bind(CCachedPolygonSoupBowl* bowl);
    CCachedPolygonSoupBowl* GetBoundShape() const { return m_pBound; }

    uint32_t GetChildCount() override { return uint32_t(m_FaceCount); }
    // The triangles whose boxes meet the box: each gathers itself, so the
    // walk lists them without reading them.
    void GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list) override;
    OMCollisionShape* GetChild(uint32_t index) override { return &m_Triangles[index]; }
    CPolygonCollsionShape& GetTriangle(int32_t index) { return m_Triangles[size_t(index)]; }

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetFirstFace() const { return m_FirstFace; }
    int32_t GetFaceCount() const { return m_FaceCount; }
    CMeshInstance* GetMeshInstance() const { return m_pMesh; }

private:
    int32_t m_Capacity = 0;
    std::unique_ptr<CPolygonCollsionShape[]> m_Triangles;
    CMeshInstance* m_pMesh = nullptr;
    int32_t m_FirstFace = -1;
    int32_t m_FaceCount = 0;
    CCachedPolygonSoupBowl* m_pBound = nullptr;
};

// A run of faces of one mesh instance that holds no triangles: a query
// borrows a working bowl from the process-wide cache of 128, which builds
// them. The bounds are those of the run's faces where the mesh is now.
class CCachedPolygonSoupBowl : public CContainerShapeBase
{
public:
    // first: position of the first face in the mesh's collision face order.
    CCachedPolygonSoupBowl(CMeshInstance* mesh, int32_t first, int32_t count);
    ~CCachedPolygonSoupBowl() override;

    // Stores the class; the triangles take it when next built.
    void SetCollisionClass(uint32_t collisionClass) override;
    // Drops the working bowl and takes the faces' bounds where the mesh is
    // now (the transform is the mesh's own).
    void UpdateTransform(const CXForm& transform) override;
    bool Intersect(GenericIntersection& query) override;
    void GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list) override;
    // Only the triangle of the owner's face, when the face is in the run.
    bool TestContact(const CVector3& point, const OwnerReference& owner,
                     CHitRecord& contact) override;
    uint32_t GetChildCount() override;
    OMCollisionShape* GetChild(uint32_t index) override;
    void DebugRender(CRenderContext& context, CColor colour) override;

    CMeshInstance* GetMeshInstance() const { return m_pMesh; }
    int32_t GetFirstFace() const { return m_FirstFace; }
    int32_t GetFaceCount() const { return m_FaceCount; }
    int32_t GetWorkingSlot() const { return m_WorkingSlot; }
    void SetWorkingSlot(int32_t slot) { m_WorkingSlot = slot; }

private:
    CPolygonSoupBowl& Acquire();

    CMeshInstance* m_pMesh;
    int32_t m_FirstFace;
    int32_t m_FaceCount;
    int32_t m_WorkingSlot = -1;
};

// The working bowls in use now, for tests and debug displays; null before
// the first cached bowl exists.
class CPolygonSoupBowlCache;
CPolygonSoupBowlCache* GetPolygonSoupBowlCache();
uint32_t GetPolygonSoupBowlSlotCount();
CPolygonSoupBowl* GetPolygonSoupBowlSlot(uint32_t index);
// Frees the cache (the physics world does on destruction); cached bowls
// left lose their slots.
void DestroyPolygonSoupBowlCache();

// The working bowl cache's size.
constexpr uint32_t kSoupBowlCacheSize = 128;
// Faces per bowl as the level's static shape is cut.
constexpr int32_t kSoupBowlFaces = 128;
