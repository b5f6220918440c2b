/*
 * Tessellates terrain patches into collision triangles only when a query needs them. A cached
 * patch keeps just its source, index and bounds; a query on it goes through Acquire, which takes a
 * working patch from the shared cache, and Bind there samples the surface, makes the triangles and
 * builds the box tree before the query is passed on. A patch that still holds a slot skips that
 * work, so a change that affects its triangles has to release the slot.
 */
#include "physics/shapes/PatchShape.h"

#include "mesh/FaceBoxTree.h"
#include "physics/shapes/ShapeCache.h"

class CPatchShapeCache : public CWorkingShapeCache<CPatchShape, CCachedPatchShape>
{
public:
    explicit CPatchShapeCache(CCachedPatchShape* first)
        : CWorkingShapeCache("CCachedPatchShape", kPatchShapeCacheSize, first)
    {
    }
};

namespace
{
CPatchShapeCache* g_pPatchCache = nullptr;

// Edge and corner flags of a cell's first triangle, by whether it lies on
// the patch's first row and first column; the second triangle's are 63.
uint32_t FirstTriangleFlags(int32_t column, int32_t row)
{
    if (row > 0)
        return column > 0 ? 3u : 147u;
    // 247 holds the bits of both 147 and 71, plus 32, which only the cell at column 0, row 0 sets.
    return column > 0 ? 71u : 247u;
}
} // namespace

uint32_t GetPatchShapeSlotCount()
{
    return g_pPatchCache ? g_pPatchCache->GetSlotCount() : 0;
}

CPatchShape* GetPatchShapeSlot(uint32_t index)
{
    return g_pPatchCache && index < g_pPatchCache->GetSlotCount() ? &g_pPatchCache->GetSlot(index)
                                                                  : nullptr;
}

void DestroyPatchShapeCache()
{
    // The cache's destructor unbinds its working patches, which sets the slot of each patch still
    // served to -1. With the pointer null, the next Acquire makes a new cache.
    delete g_pPatchCache;
    g_pPatchCache = nullptr;
}

std::vector<OMCollisionShape*> CreateCachedPatchShapes(CPatchShapeSource& source)
{
    std::vector<OMCollisionShape*> patches;
    const int32_t count = source.GetPatchShapeCount();
    for (int32_t i = 0; i < count; ++i)
        patches.push_back(new CCachedPatchShape(&source, i));
    return patches;
}

CBSPContainerShape* CreatePatchContainerShape(CPatchShapeSource& source)
{
    const std::vector<OMCollisionShape*> patches = CreateCachedPatchShapes(source);
    return new CBSPContainerShape(patches.data(), uint32_t(patches.size()));
}

// ---- working patch

CPatchShape::CPatchShape()
{
    m_Flags |= kShapePolygonSoup | kShapeOwnerNotMesh;
}

void CPatchShape::Allocate(int32_t resolution)
{
    m_TriangleCount = 2 * resolution * resolution;
    m_Resolution = resolution;
    m_InverseResolution = 1.0f / float(resolution);
    m_Triangles = std::make_unique<CIndexedPolygonCollsionShape[]>(size_t(m_TriangleCount));
    std::vector<CBox> cells;
    // Flat unit boxes stand in for the cells, row by row, so the tree order depends on the
    // resolution alone and serves whichever patch is bound later.
    for (int32_t r = 0; r < resolution; ++r)
        for (int32_t c = 0; c < resolution; ++c)
            cells.push_back(CBox{}.FromCentreAndRadius({float(c), float(r), 0.0f}, 0.5f));
    BuildFaceAABBTreeOrder(cells.data(), int32_t(cells.size()), m_CellOrder);
    m_Vertices.assign(size_t((resolution + 1) * (resolution + 1)), CVector3{0.0f, 0.0f, 0.0f});
    m_Normals.assign(size_t(m_TriangleCount), CVector3{0.0f, 0.0f, 1.0f});
}

void CPatchShape::Bind(CCachedPatchShape* shape)
{
    const int32_t resolution = kResolution;
    // True on the first Bind only, as the resolution is constant; later binds refill the same
    // arrays.
    if (2 * resolution * resolution != m_TriangleCount)
        Allocate(resolution);
    // Without this the earlier patch would keep a slot index that now leads to another patch's
    // triangles.
    if (m_pBound && m_pBound != shape)
        m_pBound->SetWorkingSlot(-1);
    m_pBound = shape;
    if (!shape)
    {
        m_pSource = nullptr;
        m_PatchIndex = -1;
        return;
    }
    m_pSource = shape->GetSource();
    m_PatchIndex = shape->GetPatchIndex();
    m_CollisionClass = shape->GetCollisionClass();
    if (!m_pSource)
        return;

    // i / R is exact at both ends, so the corners are the stored points.
    const int32_t n = resolution + 1;
    // Vertices run row by row, n = 5 to a row: i = 2, j = 1 is vertex 7, sampled at (0.5, 0.25).
    for (int32_t j = 0; j <= resolution; ++j)
        for (int32_t i = 0; i <= resolution; ++i)
            m_Vertices[size_t(j * n + i)] = m_pSource->EvaluatePatchShapePoint(
                m_PatchIndex, float(i) * m_InverseResolution, float(j) * m_InverseResolution);
    CRenderableInstance* owner = m_pSource->GetPatchShapeOwner();
    const uint32_t patchBits = uint32_t(m_PatchIndex);
    for (int32_t p = 0; p < resolution * resolution; ++p)
    {
        // Triangles are stored in tree order p, but their owner index uses the grid cell q, with
        // the patch in the low 16 bits and the triangle above them. Cell 6 is c = 2, r = 1, with
        // corners 7, 8, 12 and 13; in patch 3 its first triangle is 3 | (12 << 16) = 786435. A
        // patch index has to stay below 65536 to keep the two apart.
        const int32_t m = m_CellOrder[size_t(p)];
        const int32_t c = m % resolution, r = m / resolution;
        const int32_t q = c + r * resolution;
        const uint16_t a = uint16_t(r * n + c), b = uint16_t(r * n + c + 1);
        const uint16_t cc = uint16_t((r + 1) * n + c), d = uint16_t((r + 1) * n + c + 1);
        const CVector3& A = m_Vertices[a];
        const CVector3& B = m_Vertices[b];
        const CVector3& C = m_Vertices[cc];
        const CVector3& D = m_Vertices[d];
        CVector3& first = m_Normals[size_t(2 * p)];
        first = Vec3Cross(B - A, C - A);
        first.Normalize();
        CVector3& second = m_Normals[size_t(2 * p + 1)];
        second = Vec3Cross(C - D, B - D);
        second.Normalize();
        CIndexedPolygonCollsionShape& t0 = m_Triangles[size_t(2 * p)];
        t0.Init(this, a, b, cc, uint16_t(2 * p),
                {owner, int32_t(patchBits | (uint32_t(2 * q) << 16))}, FirstTriangleFlags(c, r));
        t0.SetCollisionClass(m_CollisionClass);
        CIndexedPolygonCollsionShape& t1 = m_Triangles[size_t(2 * p + 1)];
        t1.Init(this, d, cc, b, uint16_t(2 * p + 1),
                {owner, int32_t(patchBits | (uint32_t(2 * q + 1) << 16))}, 63u);
        t1.SetCollisionClass(m_CollisionClass);
    }
    BuildTree();
}

// ---- cached patch

CCachedPatchShape::CCachedPatchShape(CPatchShapeSource* source, int32_t patch)
    : m_pSource(source), m_PatchIndex(patch)
{
    m_Flags |= kShapePolygonSoup | kShapeOwnerNotMesh;
    if (m_pSource)
        m_Bounds = m_pSource->GetPatchShapeBounds(patch);
    // The new cache binds each of its slots to this patch once, so the source and index must be
    // set and the source ready to give surface points by now.
    if (!g_pPatchCache)
        g_pPatchCache = new CPatchShapeCache(this);
}

CCachedPatchShape::~CCachedPatchShape()
{
    // A slot left bound would keep a pointer to this destroyed patch and write to it on the next
    // Bind.
    if (g_pPatchCache)
        g_pPatchCache->Release(*this);
}

CPatchShape& CCachedPatchShape::Acquire()
{
    if (!g_pPatchCache)
        g_pPatchCache = new CPatchShapeCache(this);
    return g_pPatchCache->Acquire(*this);
}

void CCachedPatchShape::SetCollisionClass(uint32_t collisionClass)
{
    if (collisionClass == m_CollisionClass)
        return;
    m_CollisionClass = collisionClass;
    // Acquire hands back a held slot without rebuilding, so its triangles would keep the old
    // class.
    if (g_pPatchCache)
        g_pPatchCache->Release(*this);
}

void CCachedPatchShape::UpdateTransform(const CXForm& /*transform*/)
{
    if (g_pPatchCache)
        g_pPatchCache->Release(*this);
    if (m_pSource)
        m_Bounds = m_pSource->GetPatchShapeBounds(m_PatchIndex);
}

bool CCachedPatchShape::Intersect(GenericIntersection& query)
{
    return Acquire().Intersect(query);
}

void CCachedPatchShape::GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list)
{
    Acquire().GatherShapes(box, list);
}

bool CCachedPatchShape::TestContact(const CVector3& point, const OwnerReference& owner,
                                    CHitRecord& contact)
{
    // Turns away other patches before a slot is borrowed: owner index 786435 has low bits 3, so
    // only patch 3 goes on.
    if (!m_pSource || owner.m_pObject != m_pSource->GetPatchShapeOwner() ||
        (uint32_t(owner.m_Index) & 0xFFFFu) != (uint32_t(m_PatchIndex) & 0xFFFFu))
        return false;
    return Acquire().TestContact(point, owner, contact);
}

uint32_t CCachedPatchShape::GetChildCount()
{
    return Acquire().GetChildCount();
}

OMCollisionShape* CCachedPatchShape::GetChild(uint32_t index)
{
    // The child lives in the working patch and is refilled when the slot serves another patch; a
    // CShapeCachePin prevents that.
    return Acquire().GetChild(index);
}

void CCachedPatchShape::DebugRender(CRenderContext& context, CColor /*colour*/)
{
    // Draws only a patch that already holds a slot, so drawing leaves the use order alone.
    if (m_WorkingSlot < 0 || !g_pPatchCache)
        return;
    const int32_t position = g_pPatchCache->GetUsePosition(m_WorkingSlot);
    CColor yellow = {0, 255, 255, 255};
    yellow.ScaleRGB(1.0f - float(position) / float(kPatchShapeCacheSize));
    g_pPatchCache->GetSlot(uint32_t(m_WorkingSlot)).DebugRender(context, yellow);
}
