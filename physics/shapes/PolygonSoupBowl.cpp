/*
 * Builds world-space collision triangles for runs of a mesh's faces when a query needs them. A
 * cached bowl keeps the mesh, the run and its bounds; Acquire borrows a working bowl from the
 * shared cache, and Bind there fills it with the run's triangles and builds the box tree. Runs
 * count positions in the collision data's face order: m_FaceOrder leads from a position to a face,
 * and m_InverseOrder leads back when a contact names a face. The triangles are fixed at bind time,
 * so a move or a new class has to release the slot.
 */
#include "physics/shapes/PolygonSoupBowl.h"

#include "core/math/XForm.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshBSPData.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/ShapeCache.h"

#include <algorithm>

class CPolygonSoupBowlCache : public CWorkingShapeCache<CPolygonSoupBowl, CCachedPolygonSoupBowl>
{
public:
    explicit CPolygonSoupBowlCache(CCachedPolygonSoupBowl* first)
        : CWorkingShapeCache("CCachedPolygonSoupBowl", kSoupBowlCacheSize, first)
    {
    }
};

namespace
{
CPolygonSoupBowlCache* g_pBowlCache = nullptr;

// The collision data and geometry of a mesh instance, or nulls.
struct MeshFaces
{
    CMeshBSPData* m_pData = nullptr;
    // The node's own geometry or the device's packed copy that took its
    // place: both give the faces' corners.
    CGeometryBuffer* m_pGeometry = nullptr;
    int32_t m_Total = 0;
};

MeshFaces GetMeshFaces(CMeshInstance* mesh)
{
    MeshFaces faces;
    CShadedMesh* source = mesh ? mesh->m_pSourceMesh : nullptr;
    if (!source)
        return faces;
    faces.m_pGeometry = source->m_pGeometry;
    faces.m_pData = faces.m_pGeometry ? source->GetBSPData() : nullptr;
    // The smaller count keeps positions below m_Total inside both the order and the geometry. It
    // stays 0 when either pointer is null, so a loop bounded by it never touches them.
    if (faces.m_pData)
        faces.m_Total =
            std::min(faces.m_pGeometry->GetFaceCount(), int32_t(faces.m_pData->m_FaceOrder.size()));
    return faces;
}

void GetFaceCorners(CGeometryBuffer& geometry, int32_t face, const CXForm& world, CVector3 out[3])
{
    for (int32_t k = 0; k < 3; ++k)
    {
        geometry.GetPosition(geometry.GetFaceVertex(face, k), out[k]);
        out[k] = world.TransformPoint(out[k]);
    }
}

uint32_t SurfaceType(uint32_t type, const CMaterial* material)
{
    // Without a physics world the default mapping answers, so bowls can be built before one
    // exists.
    if (CPhysicsWorld* world = GetPhysicsWorld())
        return world->GetCollisionTypeForObject(type, material, false);
    return DefaultCollisionTypeForObject(type, material, false);
}
} // namespace

CPolygonSoupBowlCache* GetPolygonSoupBowlCache()
{
    return g_pBowlCache;
}

uint32_t GetPolygonSoupBowlSlotCount()
{
    return g_pBowlCache ? g_pBowlCache->GetSlotCount() : 0;
}

CPolygonSoupBowl* GetPolygonSoupBowlSlot(uint32_t index)
{
    return g_pBowlCache && index < g_pBowlCache->GetSlotCount() ? &g_pBowlCache->GetSlot(index)
                                                                : nullptr;
}

void DestroyPolygonSoupBowlCache()
{
    delete g_pBowlCache;
    g_pBowlCache = nullptr;
}

// ---- working bowl

CPolygonSoupBowl::CPolygonSoupBowl()
{
    m_Flags |= kShapePolygonSoup;
}

void CPolygonSoupBowl::Bind(CCachedPolygonSoupBowl* bowl)
{
    if (m_pBound && m_pBound != bowl)
        m_pBound->SetWorkingSlot(-1);
    m_pBound = bowl;
    if (!bowl)
    {
        m_pMesh = nullptr;
        m_FirstFace = -1;
        m_FaceCount = 0;
        return;
    }
    const int32_t wanted = std::max(bowl->GetFaceCount(), 0);
    // Capacity is the run length asked for, not the number of triangles built. Bowls of equal
    // length reuse the array; a different length replaces it and ends pointers to the old
    // triangles.
    if (wanted != m_Capacity)
    {
        m_Triangles = std::make_unique<CPolygonCollsionShape[]>(size_t(wanted));
        m_Capacity = wanted;
    }
    m_CollisionClass = bowl->GetCollisionClass();
    m_pMesh = bowl->GetMeshInstance();
    m_FirstFace = bowl->GetFirstFace();
    const MeshFaces faces = GetMeshFaces(m_pMesh);
    // A run that starts past the last face (or before the first) builds
    // nothing.
    m_FaceCount =
        m_FirstFace < 0
            ? 0
            : std::max(0, std::min(m_FirstFace + m_Capacity, faces.m_Total) - m_FirstFace);
    // In a mesh of 300 faces, a run of 128 from position 256 gives min(384, 300) - 256 = 44
    // triangles; the rest of the array is left out of GetChildCount. A count above 0 also means
    // that the data and geometry are not null.
    if (m_FaceCount > 0)
    {
        const CXForm& world = m_pMesh->GetWorldXForm();
        const uint32_t type = GetCollisionType(m_CollisionClass);
        const uint32_t index = GetCollisionIndex(m_CollisionClass);
        for (int32_t i = 0; i < m_FaceCount; ++i)
        {
            // The triangle is stored by its position in the run, but its owner reference names the
            // mesh face, which is what TestContact has to translate back.
            const int32_t face = faces.m_pData->m_FaceOrder[size_t(m_FirstFace + i)];
            CVector3 p[3];
            GetFaceCorners(*faces.m_pGeometry, face, world, p);
            CVector3 normal = Vec3Cross(p[1] - p[0], p[2] - p[0]);
            normal.Normalize();
            // Flags are looked up by face, not by position; a face beyond the table gets 0.
            const uint32_t edgeFlags = size_t(face) < faces.m_pData->m_FaceFlags.size()
                                           ? faces.m_pData->m_FaceFlags[size_t(face)]
                                           : 0u;
            CPolygonCollsionShape& triangle = m_Triangles[size_t(i)];
            triangle.Init(p[0], p[1], p[2], normal, {m_pMesh, face}, edgeFlags);
            // The type is worked out for each face from its material, while the index part of the
            // bowl's class is kept as it is.
            triangle.SetCollisionClass(
                MakeCollisionClass(SurfaceType(type, m_pMesh->GetFaceMaterial(face)), index));
        }
    }
    BuildTree();
}

void CPolygonSoupBowl::GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list)
{
    CPolygonCollsionShape* triangles = m_Triangles.get();
    WalkLeafOffsets(box, [&](uint32_t offset) { list.push_back(&triangles[offset]); });
}

// ---- cached bowl

CCachedPolygonSoupBowl::CCachedPolygonSoupBowl(CMeshInstance* mesh, int32_t first, int32_t count)
    : m_pMesh(mesh), m_FirstFace(first), m_FaceCount(count)
{
    m_Flags |= kShapePolygonSoup;
    // The cache binds its slots to this bowl as it is made, so the mesh and run must already be
    // set.
    if (!g_pBowlCache)
        g_pBowlCache = new CPolygonSoupBowlCache(this);
    CXForm identity;
    identity.SetIdentity();
    // The argument is ignored: the bounds come from the mesh's own world transform.
    UpdateTransform(identity);
}

CCachedPolygonSoupBowl::~CCachedPolygonSoupBowl()
{
    // Otherwise the slot would go on pointing at a destroyed bowl.
    if (g_pBowlCache)
        g_pBowlCache->Release(*this);
}

CPolygonSoupBowl& CCachedPolygonSoupBowl::Acquire()
{
    if (!g_pBowlCache)
        g_pBowlCache = new CPolygonSoupBowlCache(this);
    return g_pBowlCache->Acquire(*this);
}

void CCachedPolygonSoupBowl::SetCollisionClass(uint32_t collisionClass)
{
    if (collisionClass == m_CollisionClass)
        return;
    m_CollisionClass = collisionClass;
    // The class is copied into the triangles by Bind, so they have to be built again.
    if (g_pBowlCache)
        g_pBowlCache->Release(*this);
}

void CCachedPolygonSoupBowl::UpdateTransform(const CXForm& /*transform*/)
{
    // The working triangles are in world space and still lie where the mesh was when they were
    // built.
    if (g_pBowlCache)
        g_pBowlCache->Release(*this);
    m_Bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    if (!m_pMesh)
        return;
    const CXForm& world = m_pMesh->GetWorldXForm();
    const MeshFaces faces = GetMeshFaces(m_pMesh);
    // A run as long as the whole mesh takes the source's box instead of visiting each face.
    if (m_FaceCount >= faces.m_Total && m_pMesh->m_pSource)
    {
        m_pMesh->m_pSource->m_BoundingBox.TransformToWorld(world, m_Bounds);
        return;
    }
    const int32_t end = std::min(m_FirstFace + m_FaceCount, faces.m_Total);
    bool first = true;
    for (int32_t position = std::max(m_FirstFace, 0); position < end; ++position)
    {
        CVector3 p[3];
        GetFaceCorners(*faces.m_pGeometry, faces.m_pData->m_FaceOrder[size_t(position)], world, p);
        // The first triangle starts the box afresh; adding to the zero box would stretch it to the
        // world origin.
        if (first)
            m_Bounds.FromTriangle(p[0], p[1], p[2]);
        else
            m_Bounds.AddPoint(p[0]).AddPoint(p[1]).AddPoint(p[2]);
        first = false;
    }
}

bool CCachedPolygonSoupBowl::Intersect(GenericIntersection& query)
{
    // A hidden mesh is turned away before a slot is borrowed, unless the query asks for hidden
    // ones.
    if (m_pMesh && m_pMesh->IsCollisionHidden() && !(query.m_Flags & kQueryIncludeHidden))
        return false;
    return Acquire().Intersect(query);
}

void CCachedPolygonSoupBowl::GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list)
{
    // There is no query flag here, so a hidden mesh gathers nothing.
    if (m_pMesh && m_pMesh->IsCollisionHidden())
        return;
    Acquire().GatherShapes(box, list);
}

bool CCachedPolygonSoupBowl::TestContact(const CVector3& point, const OwnerReference& owner,
                                         CHitRecord& contact)
{
    if (!m_pMesh || owner.m_pObject != m_pMesh)
        return false;
    const MeshFaces faces = GetMeshFaces(m_pMesh);
    if (!faces.m_pData || owner.m_Index < 0 ||
        size_t(owner.m_Index) >= faces.m_pData->m_InverseOrder.size())
        return false;
    // If face 17 is at position 130, the run of 128 starting at 128 takes it and tests its
    // triangle 130 - 128 = 2.
    const int32_t position = faces.m_pData->m_InverseOrder[size_t(owner.m_Index)];
    if (position < m_FirstFace || position >= m_FirstFace + m_FaceCount)
        return false;
    CPolygonSoupBowl& working = Acquire();
    // The run may reach past the mesh's last face, so the working bowl can hold fewer triangles
    // than m_FaceCount.
    if (position - m_FirstFace >= working.GetFaceCount())
        return false;
    return working.GetTriangle(position - m_FirstFace).TestContact(point, owner, contact);
}

uint32_t CCachedPolygonSoupBowl::GetChildCount()
{
    return Acquire().GetChildCount();
}

OMCollisionShape* CCachedPolygonSoupBowl::GetChild(uint32_t index)
{
    // The pointer leads into the working bowl and holds this face only while the slot stays bound
    // to this bowl.
    return Acquire().GetChild(index);
}

void CCachedPolygonSoupBowl::DebugRender(CRenderContext& context, CColor /*colour*/)
{
    if (m_WorkingSlot < 0 || !g_pBowlCache)
        return;
    const int32_t position = g_pBowlCache->GetUsePosition(m_WorkingSlot);
    CColor magenta = {255, 0, 255, 255};
    // The most recently used bowl is drawn at full brightness; use position 32 of 128 gives 0.75.
    magenta.ScaleRGB(1.0f - float(position) / float(kSoupBowlCacheSize));
    g_pBowlCache->GetSlot(uint32_t(m_WorkingSlot)).DebugRender(context, magenta);
}
