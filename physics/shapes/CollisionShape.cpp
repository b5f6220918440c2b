/*
 * Answers collision queries for spheres, triangles and trees of child shapes, and builds the
 * moving queries used to sweep spheres and containers. A query enters through Intersect, where
 * collision classes are compared first; containers then hand it to their children, and the leaves
 * run the geometric test and write the owner into the query's hit record. Triangle hits also pass
 * a surface filter that may reject them by material or alpha. UpdateTransform has to run before
 * queries and sweeps, since both read the stored world placement. TestContact checks a single
 * point against the leaf an owner reference names.
 */
#include "physics/shapes/CollisionShape.h"

#include "core/math/BeamInfo.h"
#include "core/math/Geometry.h"
#include "core/math/MultiIntersection.h"
#include "core/math/XForm.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderContext.h"

#include <cfloat>
#include <cmath>

// The world decides when there is one. Otherwise a pair is refused only if both collision indices
// match and a has bits above the low 16, so a = b = 5 still collides.
bool ShapeShouldCollide(uint32_t a, uint32_t b)
{
    if (CPhysicsWorld* world = GetPhysicsWorld())
        return world->ShouldCollide(a, b);
    return !(GetCollisionIndex(a) == GetCollisionIndex(b) && a > 0xFFFFu);
}

// A leaf adds itself without testing the box; the container does that test before it calls down,
// so a leaf asked directly is always appended.
void OMCollisionShape::GatherShapes(const CBox& /*box*/, std::vector<OMCollisionShape*>& list)
{
    list.push_back(this);
}

// ---- sphere

CSphereCollisionShape::CSphereCollisionShape(const CVector3& centre, float radius)
    : m_LocalCentre(centre), m_LocalRadius(radius), m_WorldCentre(centre), m_WorldRadius(radius)
{
    m_Type = kShapeSphere;
    m_Bounds.FromCentreAndRadius(centre, radius);
}

CSphereCollisionShape::~CSphereCollisionShape() = default;

// Works from the local centre each time, so repeated calls do not accumulate error or movement.
void CSphereCollisionShape::UpdateTransform(const CXForm& transform)
{
    m_WorldCentre = transform.TransformPoint(m_LocalCentre);
    m_Bounds.FromCentreAndRadius(m_WorldCentre, m_WorldRadius);
    if (!m_pSweep)
    {
        // The radius is measured by transforming a point one local radius up the z axis, so only
        // scale along that axis counts: radius 1.5 under a z scale of 2 becomes 3.
        const CVector3 top =
            transform.TransformPoint(m_LocalCentre + CVector3{0.0f, 0.0f, m_LocalRadius});
        m_WorldRadius = (top - m_WorldCentre).Length();
    }
}

// The sweep starts at the centre left by the last UpdateTransform, so ask for it before moving the
// shape to newTransform; afterwards start and end would coincide. The query object and its flags
// are made once, while the end points and radius are refreshed on each call.
GenericIntersection* CSphereCollisionShape::CreateSweepQuery(const CXForm& newTransform)
{
    if (!m_pSweep)
    {
        m_pSweep = std::make_unique<BeamInfo>();
        m_pSweep->m_Flags = (m_pSweep->m_Flags | kQueryNearest | kQueryStartInside) &
                            ~(uint32_t(kQueryLong) | kQueryAlphaTest);
    }
    m_pSweep->m_Start = m_WorldCentre;
    m_pSweep->m_End = newTransform.TransformPoint(m_LocalCentre);
    m_pSweep->m_Radius = m_WorldRadius;
    m_pSweep->Setup();
    return m_pSweep.get();
}

bool CSphereCollisionShape::Intersect(GenericIntersection& query)
{
    if (!ShapeShouldCollide(GetQueryClass(query), m_CollisionClass))
        return false;
    if (!query.IntersectSphere(m_WorldCentre, m_WorldRadius))
        return false;
    query.m_Hit.m_pObject = m_Owner.m_pObject;
    query.m_Hit.m_Id = m_Owner.m_Index;
    return true;
}

bool CSphereCollisionShape::TestContact(const CVector3& point, const OwnerReference& owner,
                                        CHitRecord& contact)
{
    // Answers only for its own owner reference, which is how a container's search finds the right
    // leaf.
    if (!(owner == m_Owner))
        return false;
    const CVector3 offset = point - m_WorldCentre;
    // Points up to 0.05 outside the surface still count as touching. With radius 1, a point 1.03
    // from the centre gives depth 0, and one 0.8 away gives depth 0.2.
    const float reach = m_WorldRadius + 0.05f;
    if (offset.LengthSquared() > reach * reach)
        return false;
    const float d = offset.Length();
    // At the exact centre there is no direction to normalise, so the caller's normal is left as it
    // was and the depth is the whole radius.
    if (d > 0.0f)
    {
        contact.m_Normal = offset * (1.0f / d);
        contact.m_Depth = d < m_WorldRadius ? m_WorldRadius - d : 0.0f;
    }
    else
        contact.m_Depth = m_WorldRadius;
    return true;
}

void CSphereCollisionShape::DebugRender(CRenderContext& context, CColor colour)
{
    // A wire sphere: one circle in each axis plane.
    constexpr int kSegments = 16;
    const uint32_t word = colour.GetWord();
    for (int plane = 0; plane < 3; ++plane)
    {
        // The axis pairs are x-y, y-z and z-x for planes 0, 1 and 2.
        const int a = plane, b = (plane + 1) % 3;
        CVector3 previous;
        // Runs one step past the last segment to close the circle: 17 points give 16 lines, the
        // first point only setting previous.
        for (int i = 0; i <= kSegments; ++i)
        {
            const float angle = 6.2831853f * float(i) / kSegments;
            CVector3 p = m_WorldCentre;
            p[a] += std::cos(angle) * m_WorldRadius;
            p[b] += std::sin(angle) * m_WorldRadius;
            if (i > 0)
                context.DrawLine(previous, p, word);
            previous = p;
        }
    }
}

// ---- containers

CContainerShapeBase::CContainerShapeBase()
{
    m_Type = kShapeContainer;
    m_Flags = kShapeIsContainer;
}

// Leaves compare their own class in Intersect, so the class has to reach every child and not just
// the container. Children added later keep the class they came with until this is called again.
void CContainerShapeBase::SetCollisionClass(uint32_t collisionClass)
{
    m_CollisionClass = collisionClass;
    const uint32_t count = GetChildCount();
    for (uint32_t i = 0; i < count; ++i)
        if (OMCollisionShape* child = GetChild(i))
            child->SetCollisionClass(collisionClass);
}

void CContainerShapeBase::UpdateTransform(const CXForm& transform)
{
    // Flags are rebuilt from the container bit on each call, so bits from former children do not
    // linger. A child flagged 0x4 makes the container 0x5.
    m_Flags = kShapeIsContainer;
    bool first = true;
    const uint32_t count = GetChildCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        OMCollisionShape* child = GetChild(i);
        if (!child)
            continue;
        child->UpdateTransform(transform);
        // The first child replaces the old bounds instead of growing them, otherwise the box would
        // keep covering past positions. Without children the bounds stay unchanged.
        if (first)
            m_Bounds = child->GetBounds();
        else
            m_Bounds.AddBox(child->GetBounds());
        first = false;
        m_Flags |= child->GetFlags();
    }
}

namespace
{
// The container rule over count shapes given one by one by shapeAt.
template <typename ShapeAt>
bool IntersectEach(GenericIntersection& query, size_t count, ShapeAt shapeAt)
{
    const bool nearest = (query.m_Flags & kQueryNearest) != 0;
    CHitRecord best;
    float bestKey = FLT_MAX;
    bool any = false;
    for (size_t i = 0; i < count; ++i)
    {
        OMCollisionShape* shape = shapeAt(i);
        if (!shape || !shape->Intersect(query))
            continue;
        if (!nearest)
            return true;
        // Deeper overlap wins at equal fractions: fraction 0.5 with depth 0.1 gives key 0.4 and
        // beats fraction 0.5 with depth 0. On a tie the earlier shape stays.
        const float key = query.m_Hit.m_Fraction - query.m_Hit.m_Depth;
        if (!any || key < bestKey)
        {
            // Every child writes into the same query record, so the best hit is copied out before
            // the next child can overwrite it.
            best = query.m_Hit;
            bestKey = key;
        }
        any = true;
    }
    if (!nearest)
        return false;
    // Puts the winner back over whatever the last child wrote. If nothing hit, a
    // default-constructed record is stored and its fraction decides the result.
    query.m_Hit = best;
    return best.m_Fraction < FLT_MAX;
}
} // namespace

// Skips the container's class test, as a bare list has no class of its own; each shape still
// applies its own test. Null entries are allowed.
bool CContainerShapeBase::IntersectShapes(GenericIntersection& query,
                                          OMCollisionShape* const* shapes, size_t count)
{
    return IntersectEach(query, count, [shapes](size_t i) { return shapes[i]; });
}

bool CContainerShapeBase::Intersect(GenericIntersection& query)
{
    // Refusing here spares the walk over all children.
    if (!ShapeShouldCollide(GetQueryClass(query), m_CollisionClass))
        return false;
    return IntersectEach(query, GetChildCount(),
                         [this](size_t i) { return GetChild(uint32_t(i)); });
}

void CContainerShapeBase::GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list)
{
    const uint32_t count = GetChildCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        OMCollisionShape* child = GetChild(i);
        // A child whose bounds miss the box is dropped with everything below it, so bounds must be
        // current for the result to be complete.
        if (child && child->GetBounds().Overlaps(box))
            child->GatherShapes(box, list);
    }
}

// Offers the point to the children in order and stops at the first that accepts; the leaves do the
// owner comparison.
bool CContainerShapeBase::TestContact(const CVector3& point, const OwnerReference& owner,
                                      CHitRecord& contact)
{
    const uint32_t count = GetChildCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        OMCollisionShape* child = GetChild(i);
        if (child && child->TestContact(point, owner, contact))
            return true;
    }
    return false;
}

void CContainerShapeBase::DebugRender(CRenderContext& context, CColor colour)
{
    const uint32_t count = GetChildCount();
    for (uint32_t i = 0; i < count; ++i)
        if (OMCollisionShape* child = GetChild(i))
            child->DebugRender(context, colour);
}

CContainerShape::~CContainerShape()
{
    // The multi-query was filled with pointers to sweeps the children own, so it is emptied before
    // those children are deleted.
    if (m_pSweep)
        m_pSweep->Clear(false);
    for (OMCollisionShape* child : m_Children)
        delete child;
}

void CContainerShape::AddChildren(const std::vector<OMCollisionShape*>& shapes)
{
    for (OMCollisionShape* shape : shapes)
    {
        // The index is the position in the whole list, across calls: with three children present,
        // the next two get 3 and 4. Any earlier owner reference is replaced. Null entries use up a
        // position too, which keeps index and position equal.
        if (shape)
            shape->SetOwnerReference({nullptr, int32_t(m_Children.size())});
        m_Children.push_back(shape);
    }
}

GenericIntersection* CContainerShape::CreateSweepQuery(const CXForm& newTransform)
{
    if (!m_pSweep)
    {
        m_pSweep = std::make_unique<CMultiIntersection>();
        m_pSweep->m_Flags = (m_pSweep->m_Flags | kQueryNearest | kQueryStartInside) &
                            ~(uint32_t(kQueryLong) | kQueryAlphaTest);
    }
    // Drops the entries of the previous request, which would otherwise be added a second time.
    m_pSweep->Clear(false);
    for (OMCollisionShape* child : m_Children)
        if (child)
            if (GenericIntersection* sweep = child->CreateSweepQuery(newTransform))
                m_pSweep->Add(sweep);
    m_pSweep->Setup();
    return m_pSweep.get();
}

bool CContainerShape::TestContact(const CVector3& point, const OwnerReference& owner,
                                  CHitRecord& contact)
{
    // The index is checked for sign before the unsigned comparison with the size. The child then
    // finds its own reference equal to owner, because AddChildren gave it this same null object
    // and position.
    if (owner.m_pObject || owner.m_Index < 0 || uint32_t(owner.m_Index) >= m_Children.size())
        return false;
    OMCollisionShape* child = m_Children[size_t(owner.m_Index)];
    return child && child->TestContact(point, owner, contact);
}

// ---- triangles

bool IsOwnerCollisionHidden(const OwnerReference& owner, bool ownerIsNotMesh)
{
    // The static cast is valid only for mesh instances, so callers must pass ownerIsNotMesh as
    // true for any other kind of object. A missing owner counts as not hidden.
    if (ownerIsNotMesh || !owner.m_pObject)
        return false;
    return static_cast<CMeshInstance*>(owner.m_pObject)->IsCollisionHidden();
}

// Call it after the geometric test has accepted, since it reads the hit's u and v to sample the
// surface. The owner and colour are written only once no rule has rejected the hit.
bool FilterSurfaceHit(GenericIntersection& query, const OwnerReference& owner, bool ownerIsNotMesh)
{
    CColor colour = kColorOpaqueWhite;
    uint32_t alphaRef = 0;
    bool materialAlpha = false;
    // Material rules apply only if the query sets one of the bits in 0x98 (0x80, 0x10 or 0x8).
    // kQueryRejectBlendedAlpha lies outside that mask, so on its own it does not bring the
    // material in.
    if ((query.m_Flags & kQuerySurfaceFilterMask) && !ownerIsNotMesh && owner.m_pObject)
    {
        auto* mesh = static_cast<CMeshInstance*>(owner.m_pObject);
        CMaterial* material = mesh->GetFaceMaterial(owner.m_Index);
        materialAlpha = material && (material->m_RenderFlags & CMaterial::kAlphaBlended);
        if ((query.m_Flags & kQueryRejectBlendedAlpha) && materialAlpha)
            return false;
        const bool samples = material && !(material->m_MaterialFlags & 0x4000) &&
                             (material->m_RenderFlags & CMaterial::kTextureHasAlpha);
        // The colour is fetched only when the material's alpha matters or the query wants a
        // colour; otherwise it stays opaque white.
        if (samples || (query.m_Flags & kQuerySampleColor))
        {
            colour = mesh->GetSurfaceColor(owner.m_Index, query.m_Hit.m_U, query.m_Hit.m_V, true);
            if (material && (material->m_RenderFlags & CMaterial::kBlendModeMask) == 0x400)
                colour.a = 255;
        }
        if (material)
            alphaRef = material->m_RenderFlags & CMaterial::kAlphaRefMask;
    }
    // An alpha equal to the reference passes: with reference 128, alpha 128 is kept and 127 is
    // rejected.
    if ((query.m_Flags & kQueryAlphaTest) && colour.a < alphaRef)
        return false;
    // Comes after the alpha test, which needs the sampled alpha. From here on only blended
    // materials report an alpha other than 255.
    if (!materialAlpha)
        colour.a = 255;
    query.m_Hit.m_pObject = owner.m_pObject;
    query.m_Hit.m_Id = owner.m_Index;
    query.m_Hit.m_Color = colour;
    return true;
}

namespace
{
// The type is looked up once at Init, so later queries can use a plain static cast. A null owner
// also counts as no mesh. SetOwnerReference does not recompute this flag.
uint8_t FlagsForOwner(const OwnerReference& owner)
{
    return dynamic_cast<CMeshInstance*>(owner.m_pObject) ? 0 : kShapeOwnerNotMesh;
}

// Shared by both triangle classes. The class and visibility tests come first because they can
// refuse without any geometry, and the surface filter comes last because it needs the finished
// hit.
bool IntersectTriangleShape(GenericIntersection& query, uint32_t shapeClass, uint8_t shapeFlags,
                            const OwnerReference& owner, const CVector3& p0, const CVector3& p1,
                            const CVector3& p2, const CVector3& normal, uint32_t edgeFlags,
                            const CBox& bounds)
{
    if (!ShapeShouldCollide(GetQueryClass(query), shapeClass))
        return false;
    const bool notMesh = (shapeFlags & kShapeOwnerNotMesh) != 0;
    if (!(query.m_Flags & kQueryIncludeHidden) && IsOwnerCollisionHidden(owner, notMesh))
        return false;
    if (!query.IntersectTriangle(p0, p1, p2, normal, edgeFlags, &bounds))
        return false;
    return FilterSurfaceHit(query, owner, notMesh);
}

bool TriangleContact(const CVector3& point, const OwnerReference& owner, const OwnerReference& own,
                     uint8_t shapeFlags, const CVector3& p0, const CVector3& p1, const CVector3& p2,
                     const CVector3& normal, CHitRecord& contact)
{
    if (!(owner == own))
        return false;
    // Signed distance to the triangle's plane, which is true only for a unit normal. Points within
    // 0.05 on either side go on to the inside test.
    const float s = Vec3Dot(normal, point - p0);
    if (std::fabs(s) > 0.05f)
        return false;
    if (IsOwnerCollisionHidden(own, (shapeFlags & kShapeOwnerNotMesh) != 0))
        return false;
    if (!IsPointInTriangle(point, p0, p1, p2, normal))
        return false;
    // The contact's normal is input as well as output: the caller's direction picks which side of
    // the triangle is reported, so it must be set beforehand. Depth is nonzero only behind the
    // plane: s = -0.03 gives 0.03, s = 0.03 gives 0.
    contact.m_Normal = Vec3Dot(normal, contact.m_Normal) > 0.0f ? normal : -normal;
    contact.m_Depth = s < 0.0f ? -s : 0.0f;
    return true;
}

void DrawTriangleEdges(CRenderContext& context, const CVector3& p0, const CVector3& p1,
                       const CVector3& p2, uint32_t edgeFlags)
{
    const CVector3* corners[3] = {&p0, &p1, &p2};
    // Both line sets are lifted along z by different amounts so that they do not lie on top of
    // each other.
    const CVector3 green = {0.0f, 0.0f, 0.05f}, blue = {0.0f, 0.0f, 0.08f};
    for (int i = 0; i < 3; ++i)
    {
        const CVector3& a = *corners[i];
        const CVector3& b = *corners[(i + 1) % 3];
        context.DrawLine(a + green, b + green, 0xFF00FF00u);
        // Bits 0x4, 0x8 and 0x10 mark the edges from corner 0 to 1, 1 to 2, and 2 back to 0.
        if (edgeFlags & (0x4u << i))
            context.DrawLine(a + blue, b + blue, 0xFF0000FFu);
    }
}
} // namespace

CPolygonCollsionShape::CPolygonCollsionShape()
{
    m_Type = kShapeTriangle;
}

// The normal is stored as given, not derived from the corners, and should have unit length for the
// contact distance. Triangles ignore UpdateTransform, so corners must already be in world space
// and the bounds are set only here.
void CPolygonCollsionShape::Init(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                 const CVector3& normal, const OwnerReference& owner,
                                 uint32_t edgeFlags)
{
    m_Corners[0] = p0;
    m_Corners[1] = p1;
    m_Corners[2] = p2;
    m_Normal = normal;
    m_Owner = owner;
    m_EdgeFlags = edgeFlags;
    m_Bounds.FromTriangle(p0, p1, p2);
    m_Type = kShapeTriangle;
    m_Flags = FlagsForOwner(owner);
}

bool CPolygonCollsionShape::Intersect(GenericIntersection& query)
{
    return IntersectTriangleShape(query, m_CollisionClass, m_Flags, m_Owner, m_Corners[0],
                                  m_Corners[1], m_Corners[2], m_Normal, m_EdgeFlags, m_Bounds);
}

bool CPolygonCollsionShape::TestContact(const CVector3& point, const OwnerReference& owner,
                                        CHitRecord& contact)
{
    return TriangleContact(point, owner, m_Owner, m_Flags, m_Corners[0], m_Corners[1], m_Corners[2],
                           m_Normal, contact);
}

void CPolygonCollsionShape::DebugRender(CRenderContext& context, CColor /*colour*/)
{
    DrawTriangleEdges(context, m_Corners[0], m_Corners[1], m_Corners[2], m_EdgeFlags);
}

CIndexedPolygonCollsionShape::CIndexedPolygonCollsionShape()
{
    m_Type = kShapeTriangle;
}

// Keeps a pointer to the arrays, so they must be non-null here and outlive the shape. Moving a
// vertex later changes the corners read by queries but not the bounds, which needs another Init.
// Indices are 16-bit, so entries beyond 65535 cannot be reached.
void CIndexedPolygonCollsionShape::Init(const CIndexedPolygonContainer* arrays, uint16_t i0,
                                        uint16_t i1, uint16_t i2, uint16_t normalIndex,
                                        const OwnerReference& owner, uint32_t edgeFlags)
{
    m_pArrays = arrays;
    m_Indices[0] = i0;
    m_Indices[1] = i1;
    m_Indices[2] = i2;
    m_NormalIndex = normalIndex;
    m_Owner = owner;
    m_EdgeFlags = edgeFlags;
    // GetCorner reads through the array pointer and indices, so these have to be assigned first.
    m_Bounds.FromTriangle(GetCorner(0), GetCorner(1), GetCorner(2));
    m_Type = kShapeTriangle;
    m_Flags = FlagsForOwner(owner);
}

bool CIndexedPolygonCollsionShape::Intersect(GenericIntersection& query)
{
    // Before Init there are no arrays to read corners from, so the shape simply reports no hit.
    if (!m_pArrays)
        return false;
    return IntersectTriangleShape(query, m_CollisionClass, m_Flags, m_Owner, GetCorner(0),
                                  GetCorner(1), GetCorner(2), GetNormal(), m_EdgeFlags, m_Bounds);
}

bool CIndexedPolygonCollsionShape::TestContact(const CVector3& point, const OwnerReference& owner,
                                               CHitRecord& contact)
{
    if (!m_pArrays)
        return false;
    return TriangleContact(point, owner, m_Owner, m_Flags, GetCorner(0), GetCorner(1), GetCorner(2),
                           GetNormal(), contact);
}

void CIndexedPolygonCollsionShape::DebugRender(CRenderContext& context, CColor /*colour*/)
{
    if (m_pArrays)
        DrawTriangleEdges(context, GetCorner(0), GetCorner(1), GetCorner(2), m_EdgeFlags);
}
