/*
 * Answers spatial questions about a mesh instance and, where asked, the tree below it: ray hits,
 * the colour at a hit, bounds, and how fast a scrolling texture moves over a face. A ray query
 * walks the instances, takes the ray into each one's space, tests the faces there and brings the
 * nearest accepted hit back to world space. The face test calls the colour lookup for its alpha
 * test, so both must read the same face index and barycentric pair. The bounds methods share the
 * tree walk and differ in whether they use stored boxes, current vertices, spheres or animation
 * keys.
 */
#include "core/Profiler.h"
#include "core/math/RayInfo.h"
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/FaceTextureCoordinates.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceTree.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/VertexFetchInterface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
// Multiplies two channels as fractions of 255, rounding down: 200 by 128 is 25600 / 255, so 100,
// and scaling by 255 leaves a value as it was. The product is taken in 32 bits because it can
// reach 65025.
uint8_t ScaleChannel(uint8_t value, uint8_t by)
{
    return uint8_t(std::min(255u, uint32_t(value) * by / 255u));
}

// The geometry of the instance's node in whatever form it holds: a mesh made
// ready for the device keeps its faces, texture coordinates and materials in
// the device's buffers form only, and is tested and bounded as drawn.
CGeometryBuffer* SourceGeometry(const CMeshInstance& instance)
{
    return instance.m_pSourceMesh ? instance.m_pSourceMesh->m_pGeometry : nullptr;
}

// Geometry with no faces counts as none here, so callers need only one null test.
CGeometryBuffer* DrawableGeometry(CMeshInstance& instance)
{
    CGeometryBuffer* geometry = SourceGeometry(instance);
    return geometry && geometry->GetFaceCount() > 0 ? geometry : nullptr;
}

// A face's corners in the node's space: a skinned instance's through its
// vertex fetch, a rigid one's as the geometry stores them.
void GetFaceCorners(CMeshInstance& instance, CGeometryBuffer& geometry, int32_t face,
                    CVector3 corners[3])
{
    // The fetch is used only when the instance has bones as well; one without bones reads the
    // stored positions even though it has a fetch.
    const bool skinned = instance.m_ppBones && instance.m_pVertexFetch;
    for (int32_t k = 0; k < 3; ++k)
    {
        if (skinned)
            instance.m_pVertexFetch->GetFaceVertexPosition(face, k, corners[k]);
        else
            geometry.GetPosition(geometry.GetFaceVertex(face, k), corners[k]);
    }
}

bool HasDrawableGeometry(CMeshInstance& instance)
{
    return DrawableGeometry(instance) != nullptr;
}

// The instance and, when recursive, every instance below it. A visitor
// returning bool ends the walk with false.
template <typename Visit>
void ForEachInstance(CMeshInstance& start, bool recursive, Visit&& visit)
{
    // Only the tree walk acts on the visitor's result. Without recursion there is a single visit
    // and nothing to end.
    if (recursive)
        ForEachInstanceInTree(&start, visit);
    else
        visit(start);
}
} // namespace

// Each instance is tested in its own space, yet the fractions compare directly, since an affine
// transform keeps the ratio along a segment. A ray from 0 to 10 that hits at 4 becomes 0 to 5 with
// a hit at 2 in a space half the size, and both give 0.4. The result in query.m_Hit is in world
// space, with the hit instance and face index filled in.
bool CMeshInstance::IntersectsRay(RayInfo& query, bool recursive)
{
    CHitRecord best;
    ForEachInstance(*this, recursive,
                    [&](CMeshInstance& instance)
                    {
                        CXForm inverse;
                        // A world matrix that cannot be inverted takes only this instance out of
                        // the query; returning true lets the walk go on to its children.
                        if (!instance.GetInverseWorldXForm(inverse))
                            return true;
                        // The query is copied so that flags carry over while the caller's
                        // endpoints stay in world space for the next instance. Setup comes after
                        // the endpoints are replaced, so whatever it derives from them belongs to
                        // the local ray.
                        RayInfo local;
                        local.CopyConstruct(query);
                        local.m_Start = inverse.TransformPoint(query.m_Start);
                        local.m_End = inverse.TransformPoint(query.m_End);
                        local.m_Hit.Reset();
                        local.Setup();

                        // A level of detail answers for the level its owner shows.
                        CMeshInstance* detail = instance.GetActiveDetailInstance();
                        // The ray was made with this instance's matrix and the hit goes back
                        // through the same one, so the detail instance is tested as if it stood in
                        // this instance's space.
                        if (!detail)
                            return true;
                        int32_t face = -1;
                        // An equal fraction does not replace the earlier hit, so of two coincident
                        // surfaces the instance visited first is reported.
                        if (!detail->IntersectsRayLocal(local, &face) ||
                            local.m_Hit.m_Fraction >= best.m_Fraction)
                            return true;
                        const CXForm& world = instance.GetWorldXForm();
                        // The record is copied whole first, then its local point and normal are
                        // overwritten with world ones; the other order would lose them.
                        best = local.m_Hit;
                        best.m_Point = world.TransformPoint(local.m_Hit.m_Point);
                        best.m_Normal = world.RotateVector(local.m_Hit.m_Normal);
                        best.m_pObject = detail;
                        best.m_Id = face;
                        // The first hit answers unless the nearest is asked for.
                        return (query.m_Flags & kQueryNearest) != 0;
                    });
    // The caller's hit is replaced on a miss too. The return value relies on an untouched record
    // holding a fraction above 1.
    query.m_Hit = best;
    return best.m_Fraction <= 1.0f;
}

// An instance without a source, or whose source has no positive radius, is left out like a hidden
// one. The negated comparison also catches a radius that is not a number.
bool CMeshInstance::IsCollisionHidden() const
{
    const float radius = m_pSource ? m_pSource->m_BoundingRadius : 0.0f;
    return m_bHidden || !(radius > 0.0f);
}

// Tests the faces in index order against a ray already in this instance's space. With
// kQueryNearest all faces are tried and the smallest fraction wins; without it the first accepted
// face ends the loop, which need not be the nearest. outFace may be null and receives -1 when
// nothing is hit.
bool CMeshInstance::IntersectsRayLocal(RayInfo& query, int32_t* outFace)
{
    if (outFace)
        *outFace = -1;
    if (IsCollisionHidden() && !(query.m_Flags & kRayTestHidden))
        return false;
    CGeometryBuffer* geometry = SourceGeometry(*this);
    if (!geometry)
        return false;
    CProfileSection profile("CMeshInstance::IntersectsRayLocal", 2);

    // The best hit is held apart from query.m_Hit because the triangle tests write there, and a
    // face may still be turned down by its alpha afterwards.
    CHitRecord best;
    int32_t bestFace = -1;
    const int32_t faces = geometry->GetFaceCount();
    for (int32_t i = 0; i < faces; ++i)
    {
        CMaterial* material = m_pSourceMesh->GetFaceMaterial(i);
        // Either the query or the face's own material can ask for both sides to be hit.
        const bool twoSided =
            (query.m_Flags & kRayTwoSided) || (material && (material->m_MaterialFlags & 0x800));
        // Blend mode 0x400 is exempt from the alpha test, in step with GetSurfaceColor, which
        // returns the texture's alpha as 255 for that mode before the light scales it.
        const bool alphaTested =
            material && (material->m_RenderFlags & CMaterial::kTextureHasAlpha) &&
            (query.m_Flags & kRayAlphaTest) && material->GetBlendMode() != 0x400;
        // The low byte of the render flags is the alpha reference. A face without a material gets
        // 0, though it is never alpha tested.
        const uint32_t alphaRef = material ? (material->m_RenderFlags & 0xFF) : 0;

        CVector3 c[3];
        GetFaceCorners(*this, *geometry, i, c);
        CVector3 normal = Vec3Cross(c[2] - c[0], c[1] - c[0]);
        const float length = std::sqrt(Vec3Dot(normal, normal));
        // A face collapsed to a line or point keeps its zero normal instead of dividing by zero.
        if (length > 0.0f)
            normal = normal * (1.0f / length);

        const bool hit = twoSided ? query.IntersectTriangle(c[0], c[1], c[2], normal, 255, nullptr)
                                  : query.IntersectPolygon(c[0], c[1], c[2], normal, 255, nullptr);
        // Distance is checked before alpha so that a texture is sampled only for a face that could
        // become the best hit.
        if (!hit || !(query.m_Hit.m_Fraction < best.m_Fraction))
            continue;
        if (alphaTested)
        {
            // With this flag, a face whose material is alpha blended lets the ray through whatever
            // its texel holds. The material is looked up by the face's texture page through the
            // instance, as GetSurfaceColor does.
            if (query.m_Flags & kRayRejectBlendedAlpha)
            {
                CMaterial* effective = GetMaterial(geometry->GetFaceUVPage(i, 0));
                if (effective && (effective->m_RenderFlags & CMaterial::kAlphaBlended))
                    continue;
            }
            const CColor color = GetSurfaceColor(i, query.m_Hit.m_U, query.m_Hit.m_V, true);
            // The ray passes where the surface is more transparent than the reference: with a
            // reference of 128, an alpha of 100 is skipped and 128 is a hit.
            if (color.a < alphaRef)
                continue;
        }
        best = query.m_Hit;
        bestFace = i;
        if (!(query.m_Flags & kQueryNearest))
            break;
    }
    // Puts the accepted hit back, since the last face tested may have left a rejected one in the
    // query.
    query.m_Hit = best;
    if (outFace)
        *outFace = bestFace;
    if (bestFace < 0)
        return false;

    // Colour is worked out once, for the winning face only. kRayFillColor takes precedence; the
    // other flag samples only a bitmap marked as having transparent or translucent texels, and
    // otherwise just sets alpha to opaque.
    if (query.m_Flags & kRayFillColor)
    {
        query.m_Hit.m_Color = GetSurfaceColor(bestFace, best.m_U, best.m_V, true);
    }
    else if (query.m_Flags & kRayColorIfTransparent)
    {
        CMaterial* material = m_pSourceMesh->GetFaceMaterial(bestFace);
        const CTextureBitmap* bitmap = material ? material->GetTextureBitmap() : nullptr;
        if (bitmap && (bitmap->GetFlags() &
                       (CTextureBitmap::kHasTransparent | CTextureBitmap::kHasTranslucent)))
            query.m_Hit.m_Color = GetSurfaceColor(bestFace, best.m_U, best.m_V, true);
        else
            query.m_Hit.m_Color.a = 255;
    }
    return true;
}

// Returns lightmap colour times texture colour at a barycentric point of a face. Each missing part
// counts as white, so a face with neither, or an index out of range, gives opaque white. With
// textured false, only the light is returned.
CColor CMeshInstance::GetSurfaceColor(int32_t face, float u, float v, bool textured)
{
    CGeometryBuffer* geometry = SourceGeometry(*this);
    if (!geometry || face < 0 || face >= geometry->GetFaceCount())
        return kColorOpaqueWhite;

    CColor light = kColorOpaqueWhite;
    if (HasLightmapUVs())
    {
        if (CMaterial* lightmap = GetFaceLightmapMaterial(face))
        {
            float uv[2];
            // Texture coordinate set 2 addresses the lightmap, while the base texture further down
            // uses set 0.
            InterpolateFaceUV(*geometry, face, u, v, 2, uv);
            lightmap->SampleColor(light, CVector2{uv[0], uv[1]}, 0);
            // Baked light is stored scaled down by the light multiplier, as
            // the renderer's texture stage scales it back up.
            uint32_t word = 0;
            g_pColorExpand(&word, light.GetWord());
            light = CColor::FromWord(word);
        }
    }
    if (!textured)
        return light;

    CMaterial* material = GetMaterial(geometry->GetFaceUVPage(face, 0));
    const CTextureBitmap* bitmap = material ? material->GetTextureBitmap() : nullptr;
    // A bitmap without pixels samples its device texture, or white.
    if (!bitmap)
        return light;
    float uv[2];
    InterpolateFaceUV(*geometry, face, u, v, 0, uv);
    CColor sample;
    material->SampleColor(sample, CVector2{uv[0], uv[1]}, 0);
    if (material->GetBlendMode() == 0x400)
        sample.a = 255;
    return {ScaleChannel(sample.b, light.b), ScaleChannel(sample.g, light.g),
            ScaleChannel(sample.r, light.r), ScaleChannel(sample.a, light.a)};
}

// Gives the world position of a vertex, moved 0.01 along a normal so that the point does not lie
// exactly on the surface. The stored vertex is read, not the vertex fetch's. A bad vertex index
// yields the instance's position; a bad normal index only drops the offset.
CVector3 CMeshInstance::GetOffsetSurfacePoint(int32_t vertex, int32_t normalIndex)
{
    CGeometryBuffer* geometry = SourceGeometry(*this);
    const CXForm& world = GetWorldXForm();
    if (!geometry || vertex < 0 || vertex >= geometry->GetVertexCount())
        return world.position;
    CVector3 position, normal = {0.0f, 0.0f, 0.0f};
    geometry->GetPosition(vertex, position);
    if (normalIndex >= 0 && normalIndex < geometry->GetNormalCount())
        geometry->GetNormal(normalIndex, normal);
    return world.TransformPoint(position) + world.RotateVector(normal) * 0.01f;
}

// Joins the stored boxes of visible instances, turned into world space. A hidden instance adds
// nothing itself, but its children are still visited.
CBox CMeshInstance::GetWorldBounds(bool recursive)
{
    CBox box;
    // The first box is assigned rather than added, so the result never takes in whatever a default
    // box covers.
    bool first = true;
    ForEachInstance(*this, recursive,
                    [&](CMeshInstance& instance)
                    {
                        const CRenderableSource* source = instance.m_pSourceMesh;
                        if (instance.m_bHidden || !source || !(source->m_BoundingRadius > 0.0f) ||
                            !HasDrawableGeometry(instance))
                            return;
                        CBox world;
                        source->m_BoundingBox.TransformToWorld(instance.GetWorldXForm(), world);
                        if (first)
                            box = world;
                        else
                            box.AddBox(world);
                        first = false;
                    });
    // With nothing to bound, the box shrinks to a point at this instance's position, so callers
    // still get a place in the world.
    if (first)
    {
        const CVector3 at = GetWorldXForm().position;
        box.FromCorners(at, at);
    }
    return box;
}

// Transforms each vertex of each visible instance, so it costs far more than GetWorldBounds but
// fits the current shape instead of a rotated box.
CBox CMeshInstance::GetExactWorldBounds(bool recursive)
{
    CBox box;
    bool first = true;
    ForEachInstance(*this, recursive,
                    [&](CMeshInstance& instance)
                    {
                        CGeometryBuffer* geometry = DrawableGeometry(instance);
                        if (instance.m_bHidden || !geometry)
                            return;
                        const CXForm& world = instance.GetWorldXForm();
                        // Through the vertex fetch: a morphing instance is
                        // bounded where its frames' blend puts it now.
                        CVertexFetchInterface* fetch = instance.m_pVertexFetch.get();
                        for (int32_t v = 0; v < geometry->GetVertexCount(); ++v)
                        {
                            CVector3 p;
                            if (fetch)
                                fetch->GetVertexPosition(v, p);
                            else
                                geometry->GetPosition(v, p);
                            p = world.TransformPoint(p);
                            if (first)
                                box.FromCorners(p, p);
                            else
                                box.AddPoint(p);
                            first = false;
                        }
                    });
    if (first)
    {
        const CVector3 at = GetWorldXForm().position;
        box.FromCorners(at, at);
    }
    return box;
}

// Counts hidden instances too, unlike the box methods. The centre is the middle of a box around
// all the spheres, and the radius then grows until it covers the estimated reach of each one.
float CMeshInstance::GetBoundingSphere(CVector3& centre)
{
    struct Sphere
    {
        CVector3 centre;
        float radius;
    };
    std::vector<Sphere> spheres;
    ForEachInstance(*this, true,
                    [&](CMeshInstance& instance)
                    {
                        const CRenderableSource* source = instance.m_pSourceMesh;
                        if (!source)
                            return;
                        spheres.push_back(
                            {instance.GetWorldXForm().TransformPoint(source->m_Centre),
                             source->m_BoundingRadius * instance.GetWorldScale()});
                    });
    if (spheres.empty())
    {
        centre = GetWorldXForm().position;
        return 0.0f;
    }
    CBox box;
    box.FromCentreAndRadius(spheres[0].centre, spheres[0].radius);
    for (const Sphere& s : spheres)
    {
        CBox around;
        box.AddBox(around.FromCentreAndRadius(s.centre, s.radius));
    }
    centre = (box.min + box.max) * 0.5f;
    float radius = 0.0f;
    for (const Sphere& s : spheres)
    {
        const CVector3 d = s.centre - centre;
        float a[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
        // Sorting makes a[2] the largest, so the distance is estimated without a square root: an
        // offset of (8, 4, 0) to a sphere of radius 1 gives 8 + 1 + 1 = 10.
        std::sort(a, a + 3);
        // The largest component plus a quarter of the other two.
        radius = std::max(radius, a[2] + 0.25f * (a[0] + a[1]) + s.radius);
    }
    return radius;
}

// The result is in the parent's space, since the local matrix is applied last; that lets the
// recursion add a child's box directly. Poses are sampled at key times only, not between them, and
// the unposed box stays included.
CBox CMeshInstance::GetAnimatedLocalBounds()
{
    CBox box = m_pSourceMesh ? m_pSourceMesh->m_BoundingBox : CBox{};
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            box.AddBox(child.m_pInstance->GetAnimatedLocalBounds());

    const CAnimTrack* track = GetAnimTrack();
    if (track && track->HasKeys())
    {
        std::vector<float> times;
        for (const CPositionKey& key : track->m_PositionKeys)
            times.push_back(key.m_Time);
        for (const CRotationKey& key : track->m_RotationKeys)
            times.push_back(key.m_Time);
        for (const CScaleKey& key : track->m_ScaleKeys)
            times.push_back(key.m_Time);
        // Each pose moves this copy. Moving the growing box instead would pile one key's motion on
        // top of another's.
        const CBox still = box;
        for (float time : times)
        {
            CXForm pose;
            CTrackInterval interval{};
            track->SampleXForm(time, pose, interval);
            CBox moved;
            still.TransformToWorld(pose, moved);
            box.AddBox(moved);
        }
    }
    CBox out;
    box.TransformToWorld(GetLocalMatrix(), out);
    return out;
}

// With a radius of 2, the animated box must measure more than 8 along some axis.
bool CMeshInstance::IsAnimationLargerThanRadius()
{
    if (!m_pSourceMesh)
        return false;
    const float radius = m_pSourceMesh->ComputeBoundingRadius();
    const CVector3 extent = GetAnimatedLocalBounds().GetExtent();
    return 4.0f * radius < std::max({extent.x, extent.y, extent.z});
}

// Finds where a texel under the given point moves on the world triangle during dt, times scale.
// The displacement is not divided by dt, so the caller's scale sets the unit. On false, out is
// zero.
bool CMeshInstance::GetTextureScrollVelocity(int32_t face, float u, float v, CVector3& out,
                                             float dt, float scale)
{
    out = {0.0f, 0.0f, 0.0f};
    CGeometryBuffer* geometry = SourceGeometry(*this);
    if (!geometry || face < 0 || face >= geometry->GetFaceCount() || !geometry->HasUVSet(0))
        return false;
    CMaterial* material = GetMaterial(geometry->GetFaceUVPage(face, 0));
    const CAnimTrack* track = material ? material->GetAnimTrack() : nullptr;
    const CKeySequenceXForm* op = GetTopKeySequence();
    const CAnimationSequence* keys =
        op && op->m_pSequence
            ? op->m_pSequence->FindSubSequence(CAnimationSequence::kKindTransformKeys, 0)
            : nullptr;
    if (!track || !keys || op->m_Speed == 0.0f)
        return false;

    // The track times of now and of dt later, as the texture-transform step
    // maps play time to track time.
    const auto trackTime = [&](float time) {
        // Sequence time becomes a frame number, then track time: start 10, local time 2, rate 5
        // and a frame period of 0.1 give 0.1 * (10 + 2 * 5) = 2.
        return track->m_FramePeriod *
               (float(keys->m_Start) + keys->GetLocalTime(time) * keys->m_Rate);
    };
    CXForm matrixA, matrixB;
    CTrackInterval interval{};
    track->SampleXForm(trackTime(op->m_Time), matrixA, interval);
    track->SampleXForm(trackTime(op->m_Time + op->m_Speed * dt), matrixB, interval);

    float uv[2];
    InterpolateFaceUV(*geometry, face, u, v, 0, uv);
    const CVector2 uvA = matrixA.LocalToWorld2D(CVector2{uv[0], uv[1]});
    const CVector2 uvB = matrixB.LocalToWorld2D(CVector2{uv[0], uv[1]});

    // The face's texture coordinates and world corners; a point of texture
    // space lands where its barycentric weights in the texture triangle put
    // it on the world triangle.
    CVector2 t[3];
    CVector3 p[3];
    GetFaceCorners(*this, *geometry, face, p);
    const CXForm& world = GetWorldXForm();
    for (int32_t k = 0; k < 3; ++k)
    {
        float corner[2] = {0.0f, 0.0f};
        geometry->GetUV(geometry->GetFaceUV(face, k, 0), corner, 0);
        t[k] = {corner[0], corner[1]};
        p[k] = world.TransformPoint(p[k]);
    }
    const float e1u = t[1].x - t[0].x, e1v = t[1].y - t[0].y;
    const float e2u = t[2].x - t[0].x, e2v = t[2].y - t[0].y;
    const float determinant = e1u * e2v - e2u * e1v;
    // Texture coordinates collapsed to a line map no texture point to one
    // surface point.
    if (std::fabs(determinant) < 1e-12f)
        return false;
    const auto surfacePoint = [&](const CVector2& q)
    {
        const float du = q.x - t[0].x, dv = q.y - t[0].y;
        // Solves for the weights by Cramer's rule. With texture corners (0,0), (1,0) and (0,1),
        // the point (0.25, 0.5) gets b1 = 0.25 and b2 = 0.5. Weights outside 0 to 1 are fine: the
        // point then lies on the triangle's plane beyond its edges.
        const float b1 = (du * e2v - e2u * dv) / determinant;
        const float b2 = (e1u * dv - du * e1v) / determinant;
        return p[0] + (p[1] - p[0]) * b1 + (p[2] - p[0]) * b2;
    };
    // Now minus later, because when the coordinates at a fixed point increase, the picture slides
    // the opposite way.
    const CVector3 velocity = (surfacePoint(uvA) - surfacePoint(uvB)) * scale;
    // Lengths above 10 are refused, and the negated test refuses a result that is not a number as
    // well.
    if (!(Vec3Dot(velocity, velocity) <= 100.0f))
        return false;
    out = velocity;
    return true;
}
