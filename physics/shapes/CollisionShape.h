#pragma once

#include "core/math/BeamInfo.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/GenericIntersection.h"
#include "core/math/MultiIntersection.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

class CHitRecord;
class CMeshInstance;
class CRenderContext;
class CRenderableInstance;
class CXForm;

// Shape types (OMCollisionShape::GetType).
enum : uint8_t
{
    kShapeSphere = 1,
    kShapeTriangle = 2,
    kShapeContainer = 7,
    kShapeBoxTree = 8,
    kShapeBare = 255,
};

// Shape flags (OMCollisionShape::GetFlags).
enum : uint8_t
{
    kShapeIsContainer = 0x1,
    // Holds a polygon soup: mesh faces or terrain triangles.
    kShapePolygonSoup = 0x2,
    // The owner object is no mesh instance (terrain triangles).
    kShapeOwnerNotMesh = 0x4,
};

// Query flags the shapes read beside the engine's own (the mesh ray test's
// names for the same bits live on CMeshInstance).
constexpr uint32_t kQueryAlphaTest = 0x8;
constexpr uint32_t kQuerySampleColor = 0x10;
constexpr uint32_t kQuerySurfaceFilterMask = 0x98;
constexpr uint32_t kQueryRejectBlendedAlpha = 0x2000;
constexpr uint32_t kQueryIncludeHidden = 0x4000;

// What a leaf shape stands for: the object it belongs to and an index in
// it. A mesh triangle carries (mesh instance, face), a terrain triangle
// (the grid's renderable instance, patch | triangle << 16), a container's
// child (null, its position). Hits and contacts carry it on.
struct OwnerReference
{
    CRenderableInstance* m_pObject = nullptr;
    int32_t m_Index = -1;

    bool operator==(const OwnerReference& other) const
    {
        return m_pObject == other.m_pObject && m_Index == other.m_Index;
    }
};

// The collision class of whatever asks a query, kept in the query's
// reserved word.
inline uint32_t GetQueryClass(const GenericIntersection& query)
{
    return query.m_Reserved;
}
inline void SetQueryClass(GenericIntersection& query, uint32_t collisionClass)
{
    query.m_Reserved = collisionClass;
}

// Whether the world lets a query of class a touch a shape of class b; the
// same-body rule alone while no world exists.
bool ShapeShouldCollide(uint32_t a, uint32_t b);

// The geometry bodies carry and queries run against. Bounds are in world
// space; UpdateTransform places the shape.
class OMCollisionShape
{
public:
    OMCollisionShape() = default;
    OMCollisionShape(const OMCollisionShape&) = delete;
    OMCollisionShape& operator=(const OMCollisionShape&) = delete;
    virtual ~OMCollisionShape() = default;

    virtual void SetCollisionClass(uint32_t collisionClass) { m_CollisionClass = collisionClass; }
    // The query that sweeps the shape from where it is to where newTransform
    // puts it; owned by the shape and reused by the next request.
    virtual GenericIntersection* CreateSweepQuery(const CXForm& /*newTransform*/)
    {
        return nullptr;
    }
    virtual bool Intersect(GenericIntersection& /*query*/) { return false; }
    virtual void UpdateTransform(const CXForm& /*transform*/) {}
    virtual void DebugRender(CRenderContext& /*context*/, CColor /*colour*/) {}
    // Appends the leaf shapes whose bounds overlap the box.
    virtual void GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list);
    // Whether the point touches the part of the shape the owner names;
    // contact's normal and depth receive the contact.
    virtual bool TestContact(const CVector3& /*point*/, const OwnerReference& /*owner*/,
                             CHitRecord& /*contact*/)
    {
        return false;
    }

    uint8_t GetType() const { return m_Type; }
    uint8_t GetFlags() const { return m_Flags; }
    uint32_t GetCollisionClass() const { return m_CollisionClass; }
    const CBox& GetBounds() const { return m_Bounds; }
    const OwnerReference& GetOwnerReference() const { return m_Owner; }
    void SetOwnerReference(const OwnerReference& owner) { m_Owner = owner; }
    // The pass of the body sweep this leaf was last gathered for; a leaf
    // takes part in a sweep only while its stamp equals the sweep's key.
    uint16_t GetPassStamp() const { return m_PassStamp; }
    void SetPassStamp(uint16_t stamp) { m_PassStamp = stamp; }

protected:
    uint8_t m_Type = kShapeBare;
    uint8_t m_Flags = 0;
    uint8_t m_Spare = 0;
    uint16_t m_PassStamp = 0;
    uint32_t m_CollisionClass = 0;
    CBox m_Bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    OwnerReference m_Owner;
};

// A sphere placed by its body's transform.
class CSphereCollisionShape : public OMCollisionShape
{
public:
    CSphereCollisionShape(const CVector3& centre, float radius);
    ~CSphereCollisionShape() override;

    GenericIntersection* CreateSweepQuery(const CXForm& newTransform) override;
    bool Intersect(GenericIntersection& query) override;
    // The bounds take the radius as it was; the radius then follows the
    // transform's scale until the first sweep query, and holds after it.
    void UpdateTransform(const CXForm& transform) override;
    void DebugRender(CRenderContext& context, CColor colour) override;
    bool TestContact(const CVector3& point, const OwnerReference& owner,
                     CHitRecord& contact) override;

    const CVector3& GetWorldCentre() const { return m_WorldCentre; }
    float GetWorldRadius() const { return m_WorldRadius; }

private:
    CVector3 m_LocalCentre;
    float m_LocalRadius;
    CVector3 m_WorldCentre;
    float m_WorldRadius;
    std::unique_ptr<BeamInfo> m_pSweep;
};

// A shape made of child shapes; it stores none itself.
class CContainerShapeBase : public OMCollisionShape
{
public:
    CContainerShapeBase();

    void SetCollisionClass(uint32_t collisionClass) override;
    // Places every child; the bounds and flags follow the children's.
    void UpdateTransform(const CXForm& transform) override;
    // Any hit ends at the first child that hits; a nearest-hit query
    // (kQueryNearest) keeps the hit of smallest fraction minus depth.
    bool Intersect(GenericIntersection& query) override;
    void GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list) override;
    bool TestContact(const CVector3& point, const OwnerReference& owner,
                     CHitRecord& contact) override;
    void DebugRender(CRenderContext& context, CColor colour) override;

    virtual uint32_t GetChildCount() = 0;
    virtual OMCollisionShape* GetChild(uint32_t index) = 0;

    // The container rule over a list of shapes: what Intersect does with
    // the children.
    static bool IntersectShapes(GenericIntersection& query, OMCollisionShape* const* shapes,
                                size_t count);
};

// A container owning a list of shapes, each of which knows its position in
// it as its owner index.
class CContainerShape : public CContainerShapeBase
{
public:
    CContainerShape() = default;
    ~CContainerShape() override;

    // Appends the shapes (taking ownership); null entries are kept as they
    // come and skipped by every operation.
    void AddChildren(const std::vector<OMCollisionShape*>& shapes);

    uint32_t GetChildCount() override { return uint32_t(m_Children.size()); }
    OMCollisionShape* GetChild(uint32_t index) override { return m_Children[index]; }
    // One multi-query over the children's sweep queries.
    GenericIntersection* CreateSweepQuery(const CXForm& newTransform) override;
    // Only the child the owner index names, and only for a null object.
    bool TestContact(const CVector3& point, const OwnerReference& owner,
                     CHitRecord& contact) override;

private:
    std::vector<OMCollisionShape*> m_Children;
    std::unique_ptr<CMultiIntersection> m_pSweep;
};

// A triangle in world space. Mesh faces use the low byte of the edge flags
// (kPrimitiveEdge0.. and kPrimitiveCorner0..: which edges and corners a swept
// test considers).
class CPolygonCollsionShape : public OMCollisionShape
{
public:
    CPolygonCollsionShape();

    void Init(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& normal,
              const OwnerReference& owner, uint32_t edgeFlags);

    bool Intersect(GenericIntersection& query) override;
    bool TestContact(const CVector3& point, const OwnerReference& owner,
                     CHitRecord& contact) override;
    void DebugRender(CRenderContext& context, CColor colour) override;

    const CVector3& GetCorner(int i) const { return m_Corners[i]; }
    const CVector3& GetNormal() const { return m_Normal; }
    uint32_t GetEdgeFlags() const { return m_EdgeFlags; }

private:
    CVector3 m_Corners[3];
    CVector3 m_Normal = {0.0f, 0.0f, 1.0f};
    uint32_t m_EdgeFlags = 0;
};

// The vertex and normal arrays indexed triangles share; they belong to
// whoever built the triangles.
struct CIndexedPolygonContainer
{
    std::vector<CVector3> m_Vertices;
    std::vector<CVector3> m_Normals;
};

// A triangle whose corners and normal are read from shared arrays.
class CIndexedPolygonCollsionShape : public OMCollisionShape
{
public:
    CIndexedPolygonCollsionShape();

    void Init(const CIndexedPolygonContainer* arrays, uint16_t i0, uint16_t i1, uint16_t i2,
              uint16_t normalIndex, const OwnerReference& owner, uint32_t edgeFlags);

    bool Intersect(GenericIntersection& query) override;
    bool TestContact(const CVector3& point, const OwnerReference& owner,
                     CHitRecord& contact) override;
    void DebugRender(CRenderContext& context, CColor colour) override;

    const CVector3& GetCorner(int i) const { return m_pArrays->m_Vertices[m_Indices[i]]; }
    const CVector3& GetNormal() const { return m_pArrays->m_Normals[m_NormalIndex]; }
    uint32_t GetEdgeFlags() const { return m_EdgeFlags; }

private:
    const CIndexedPolygonContainer* m_pArrays = nullptr;
    uint16_t m_Indices[3] = {0, 0, 0};
    uint16_t m_NormalIndex = 0;
    uint32_t m_EdgeFlags = 0;
};

// The surface rules every triangle hit passes (texture alpha, blended
// materials, surface colour); false rejects the hit. On acceptance the
// hit record takes the owner and the colour.
bool FilterSurfaceHit(GenericIntersection& query, const OwnerReference& owner, bool ownerIsNotMesh);
// Whether the owner of a triangle is a mesh instance hidden for collision.
bool IsOwnerCollisionHidden(const OwnerReference& owner, bool ownerIsNotMesh);
