/*
 * Gives lights a colour, a volume and a place in the transform tree, and works out how much light
 * reaches a point and what it adds to a surface. A lighting query runs in two steps that share
 * m_Attenuation: ComputeAttenuation tests the volume, traces shadow rays and applies the falloff,
 * then GetContribution turns the stored factor into a colour. The derived kinds fill in ranges,
 * spans and inverses in SetParams, which ends by recomputing the bounds from them. Movement is
 * noticed through CheckMoved, which compares world transforms and tells the owning manager. The
 * factories at the end build a light from a description and may attach a keyframe track.
 */
#include "lighting/Light.h"

#include "core/IOStream.h"
#include "core/math/CameraView.h"
#include "core/math/GenericIntersection.h"
#include "core/math/SpacialHeirarchy.h"
#include "lighting/DynamicShadow.h"
#include "lighting/LightDesc.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "lighting/SegmentTest.h"
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/KeySequenceXForm.h"
#include "platform/DebugPrint.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

CVector3 g_GlobalLightMultiplier = {1.0f, 1.0f, 1.0f};

namespace
{
// Directional distances of a light that does not give its own.
constexpr float kDefaultDirectionalRange = 8000.0f;
// The inner range of a point light that does not give its own ranges.
constexpr float kDefaultInnerRange = 100000.0f;
// A point light without its own range reaches as far as its brightest
// channel divided by this.
constexpr float kRangePerIntensity = 0.1f;
// Spot cone limits, in degrees.
constexpr float kMinConeAngle = 1.0f;
// Staying below 180 degrees keeps the half-angle below 90, where the tangents taken in
// CSpotLight::SetParams are still finite and positive.
constexpr float kMaxConeAngle = 179.0f;
// Angular step of the points that bound a spot light's cap.
constexpr float kCapStep = 0.2f;
// A moving directional light whose box spans at least this (summed over
// the axes) lights everything anyway and is not treated as moving.
constexpr float kLargeDirectionalSpan = 1000.0f;

// Compares signed values, so a negative channel does not count by its size: (-5, 1, 0) gives 1.
float Largest(const CVector3& v)
{
    return std::max({v.x, v.y, v.z});
}

// Takes a full cone angle in degrees and gives half of it in radians, hence 360 and not 180: 90
// degrees becomes about 0.785, which is 45 degrees.
float DegreesToHalfAngle(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 360.0f;
}

// Measures the distance from an axis for a square cross-section: an offset of (3, -4) gives 4,
// where a round one would give 5.
float LargestAbs(float a, float b)
{
    return std::max(std::fabs(a), std::fabs(b));
}

// Where the last transform starts: far from anywhere, so that the first
// check counts a move.
constexpr CVector3 kNeverPlaced = {100000.0f, 1000000.0f, 1000000.0f};

constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;
// Segments of a debug circle.
constexpr int kCircleSegments = 24;

// A circle (or an arc from angle `from` to `to`) of the radius about the
// centre in the plane of the unit vectors u and v.
void DrawArc(CRenderContext& context, const CVector3& centre, const CVector3& u, const CVector3& v,
             float radius, float from, float to, uint32_t color)
{
    CVector3 previous = centre + (u * std::cos(from) + v * std::sin(from)) * radius;
    for (int i = 1; i <= kCircleSegments; ++i)
    {
        // Computed from i and not summed up, so rounding does not build up and the last point
        // lands on `to`. For a full turn one segment covers 15 degrees.
        const float a = from + (to - from) * float(i) / float(kCircleSegments);
        const CVector3 next = centre + (u * std::cos(a) + v * std::sin(a)) * radius;
        context.DrawLine(previous, next, color);
        previous = next;
    }
}

// A wire sphere: three great circles in the frame of the transform.
void DrawSphere(CRenderContext& context, const CXForm& xform, float radius, uint32_t color)
{
    const CVector3 x = xform.Row(0), y = xform.Row(1), z = xform.Row(2);
    DrawArc(context, xform.position, x, y, radius, 0.0f, kFullTurn, color);
    DrawArc(context, xform.position, y, z, radius, 0.0f, kFullTurn, color);
    DrawArc(context, xform.position, z, x, radius, 0.0f, kFullTurn, color);
}

void DrawCross(CRenderContext& context, const CVector3& at, float halfSize, uint32_t color)
{
    for (const CVector3 axis : {CVector3{1, 0, 0}, CVector3{0, 1, 0}, CVector3{0, 0, 1}})
        context.DrawLine(at - axis * halfSize, at + axis * halfSize, color);
}

// The figure of one spot cone of the half-angle, its length the range.
void DrawCone(CRenderContext& context, const CXForm& world, float halfAngle, float range,
              uint32_t color)
{
    const CVector3 axis = world.Row(0), side1 = world.Row(1), side2 = world.Row(2);
    const float radius = range * std::sin(halfAngle);
    // The rim lies on the sphere of the range, not on a flat plane at the range. With range 10 and
    // a half-angle of 30 degrees its centre is 8.66 along the axis and its radius 5.
    const CVector3 centre = world.position + axis * (range * std::cos(halfAngle));
    DrawArc(context, centre, side1, side2, radius, 0.0f, kFullTurn, color);
    // These two arcs about the light's position cross at the middle of the cap and show how it
    // bulges past the rim.
    DrawArc(context, world.position, axis, side1, range, -halfAngle, halfAngle, color);
    DrawArc(context, world.position, axis, side2, range, -halfAngle, halfAngle, color);
    for (const CVector3& side : {side1, side2})
        for (float sign : {-1.0f, 1.0f})
            context.DrawLine(world.position, centre + side * (radius * sign), color);
}
} // namespace

// ---------------------------------------------------------------------------
// CLight

CLight::CLight()
{
    m_ObjectXForm.SetIdentity();
    m_LastXForm.SetIdentity();
    m_LastXForm.position = kNeverPlaced;
    // Lights belong to their managers; a level never deletes one.
    SetFlagBits(kBoundedOwnedElsewhere, true);
    // The world transform is valid (the identity) from the start, so that a
    // light placed by hand keeps its transform until something moves it.
    UpdateWorldMatrix();
}

// Cuts the ties to other objects while the light's members still exist. The loop over m_LitObjects
// ends only if Unlink takes its entry out of the list, so that must stay true of Unlink. The
// spatial hierarchy is reached through m_pOwner, which is why that step comes before the manager
// is told to drop the light.
CLight::~CLight()
{
    m_pSpare = nullptr;
    m_pShadowReceiver = nullptr;
    // The colour-map shadow bound here lets go of the light; the shadow
    // manager keeps it.
    if (m_pShadowMap && m_pShadowMap->m_pLight == this)
        m_pShadowMap->Attach(nullptr, nullptr);
    m_pShadowMap = nullptr;
    if (GetFlags() & kBoundedRegistered)
        if (CSpacialHeirarchy* hierarchy = m_pOwner ? m_pOwner->GetSpatialHierarchy() : nullptr)
            hierarchy->Remove(this);
    // The node lets go of the track first, since m_pTrack may own the very object the node points
    // to.
    SetAnimTrack(nullptr);
    m_pTrack.reset();
    // Every record that links the light loses that link.
    while (!m_LitObjects.empty())
        m_LitObjects.front()->Unlink(true);
    // A light made from an attach point is held by its manager and by the
    // instance's record; whichever goes first tells the other.
    if (m_pOwnerLighting)
        m_pOwnerLighting->ForgetLight(this);
    if (m_pOwner)
        m_pOwner->RemoveLight(this, false);
}

// The base update runs first, so the colour is sampled after the node's own step for the frame.
// Sampled colours go through SetColor and so pick up the global multiplier and refresh
// m_Intensity. When there is no track, no colour key or no started sequence, the colour stays as
// it was last set.
void CLight::EvaluateOps()
{
    CXFormNode::EvaluateOps();
    const CAnimTrack* track = GetAnimTrack();
    if (!track || track->m_VectorKeys.empty())
        return;
    // The colour keys run on the transform keys' clock.
    const CKeySequenceXForm* sequence = GetTopKeySequence();
    if (!sequence || !sequence->m_pSequence || sequence->m_TrackStart < 0.0f)
        return;
    CVector3 colour;
    if (track->SampleVector(sequence->GetTrackTime(), colour))
        SetColor(colour);
}

// Returns the new entry's position for the link to keep. Iterators of a std::list stay valid while
// other entries come and go, so the link can later be removed without a search; another container
// would break this.
std::list<CLightLink*>::iterator CLight::AddLitObjectLink(CLightLink* link)
{
    m_LitObjects.push_back(link);
    return std::prev(m_LitObjects.end());
}

// The iterator must come from AddLitObjectLink of this same light and is invalid after the call.
void CLight::RemoveLitObjectLink(std::list<CLightLink*>::iterator at)
{
    m_LitObjects.erase(at);
}

// The result points away from the light: with a point light at the origin, the point (0, 0, -5)
// gives (0, 0, -1). An override is answered before the world transform is brought up to date.
// Ambient lights have no direction and give zero.
void CLight::GetDirectionTo(const CVector3& point, CVector3& out)
{
    if (m_bDirectionOverride)
    {
        out = m_DirectionOverride;
        return;
    }
    UpdateWorldMatrix();
    switch (m_Type)
    {
    case kTypeDirectional:
        out = m_WorldXForm.Row(0);
        break;
    case kTypePoint:
    case kTypeSpot:
    {
        const CVector3 d = point - m_WorldXForm.position;
        const float length = std::sqrt(Vec3Dot(d, d));
        // A zero vector stays zero.
        out = length > 0.0f ? d * (1.0f / length) : d;
        break;
    }
    default:
        out = {0.0f, 0.0f, 0.0f};
        break;
    }
}

// Small drifts add up, because m_LastXForm is replaced only when a move is counted. Two changes of
// 0.015 along one axis give false for the first and true for the second, as the distance to the
// last counted place is then 0.03, above the tolerance of 0.02.
bool CLight::CheckMoved()
{
    // The qualified name matters: CLight has an m_Flags of its own that hides the node's, and the
    // checked bit belongs to the node's.
    if (CXFormNode::m_Flags & kNodeLightingChecked)
        return false;
    UpdateWorldMatrix();
    // Compared once per change: the node clears the bit when its transform
    // (or an ancestor's) is set again.
    CXFormNode::m_Flags |= kNodeLightingChecked;
    if (m_WorldXForm.IsNearlyEqual(m_LastXForm, kMoveTolerance, kMoveTolerance))
        return false;
    // The count and the last transform are brought up to date before the manager is called, so
    // OnLightMoved sees the new values. The count is 16 bits wide and wraps, so compare it for a
    // change and not for order.
    ++m_MoveCount;
    m_LastXForm = m_WorldXForm;
    if (m_pOwner)
        m_pOwner->OnLightMoved(this);
    return true;
}

// kFlagEnabled is not looked at here. A disabled light still gets its attenuation computed; it is
// GetContribution that answers black for it.
bool CLight::WantsShadowRays(const CSegmentTest* world) const
{
    return world && (m_Flags & kFlagCastsShadows) && !(m_Flags & kFlagNoShadowRays);
}

// Walks from surface to surface towards the light. Without extra hits there are two tests: a first
// translucent surface dims the factor, a second surface of whatever alpha gives 0. A test that
// finds nothing ends the walk and the factor gathered so far is returned.
float CLight::TraceShadowRays(float factor, const CVector3& from, const CVector3& to,
                              CSegmentTest* world, bool extraHits, uint32_t rayFilter) const
{
    // The nearest surface first, so that the ray can go on past it; long,
    // as a ray to a light mostly is, so the octree is walked front to back.
    const uint32_t flags =
        kShadowRayFlags | kQueryLong | kQueryNearest | (extraHits ? kShadowRayExtraHitFlag : 0u);
    // Counts the segment tests, one more than the surfaces that may be passed, because a hit in
    // the last test blocks.
    const int hits = extraHits ? 4 : 2;
    CVector3 start = from;
    for (int i = 1; i <= hits; ++i)
    {
        CSegmentHit hit;
        if (!world->TestSegment(start, to, rayFilter, flags, hit))
            break;
        // One translucent surface (three with extra hits) can be passed; the
        // next blocks, as does an opaque one.
        if (hit.m_Alpha == 255 || i == hits)
            return 0.0f;
        // An alpha of 51 lets 0.8 through, so three such surfaces with extra hits leave 0.512.
        factor *= 1.0f - float(hit.m_Alpha) / 255.0f;
        if (!(factor > 0.0f))
            return 0.0f;
        // A hit right at the end of the segment leaves nothing to trace, and the check below also
        // keeps the division by the distance away from zero.
        const CVector3 onwards = to - hit.m_Point;
        const float distance = Vec3ApproxLength(onwards);
        if (!(distance > 0.0f))
            break;
        // Restarts just past the surface, as a ray from the hit point itself could find the same
        // surface again and count it twice.
        start = hit.m_Point + onwards * (kShadowRayOffset / distance);
    }
    return factor;
}

const char* CLight::GetTypeName() const
{
    switch (m_Type)
    {
    case kTypeAmbient:
        return "Light_AMBIENT";
    case kTypeDirectional:
        return "Light_DIRECT";
    case kTypePoint:
        return "Light_POINT";
    case kTypeSpot:
        return "Light_SPOT";
    default:
        return "Light_NULL";
    }
}

// The multiplier is baked into m_Color, and the intensity is taken from the result. The range of a
// point light does not follow: it is derived from the colour in SetParams only, so colour keys
// change the brightness and not the volume.
void CLight::SetColor(const CVector3& rgb)
{
    m_Color = {rgb.x * g_GlobalLightMultiplier.x, rgb.y * g_GlobalLightMultiplier.y,
               rgb.z * g_GlobalLightMultiplier.z};
    m_Intensity = Largest(m_Color);
}

CVector3 CLight::GetColor()
{
    UpdateWorldMatrix();
    return m_Color;
}

// Zero is stored as well as returned, so that GetContributionAt, which reads m_Attenuation, gives
// black too.
float CLight::ComputeAttenuation(const CVector3& /*point*/, CSegmentTest* /*world*/,
                                 const CXForm& /*worldXform*/, bool /*extraHits*/,
                                 uint32_t /*rayFilter*/)
{
    m_Attenuation = 0.0f;
    return m_Attenuation;
}

void CLight::GetContribution(CVector3& out, const CVector3& /*normal*/, const CVector3& /*point*/,
                             const CXForm& /*worldXform*/)
{
    out = {0.0f, 0.0f, 0.0f};
}

// The bounds come second because the kinds that override UpdateBounds derive them from the new
// world transform. Ambient lights do not override it, so their box stays where it was set.
void CLight::SetTransform(const CXForm& xform)
{
    SetLocalMatrix(xform);
    UpdateBounds();
}

// The node is pointed at the new track before the move assignment destroys the old one; the other
// way round it would hold a dangling pointer for a moment. A null track detaches the current one.
void CLight::SetOwnedAnimTrack(std::unique_ptr<CAnimTrack> track)
{
    SetAnimTrack(track.get());
    m_pTrack = std::move(track);
}

// ---------------------------------------------------------------------------
// The four kinds

CAmbientLight::CAmbientLight(const CVector3& colour, const CBox& box, uint32_t flags,
                             float priority)
{
    SetFlagBits(kBoundedLight, true);
    m_Attenuation = 1.0f;
    m_Type = kTypeAmbient;
    m_Flags = flags;
    SetColor(colour);
    // The box is kept as given and tested against points directly, so it must already be in world
    // space; CreateLight transforms it before the call.
    SetBounds(box);
    m_Priority = priority;
}

// There is no falloff and no shadow ray: the factor is 1 or 0 by the stored box alone, and
// worldXform plays no part.
float CAmbientLight::ComputeAttenuation(const CVector3& point, CSegmentTest* /*world*/,
                                        const CXForm& /*worldXform*/, bool /*extraHits*/,
                                        uint32_t /*rayFilter*/)
{
    m_Attenuation = GetBounds().ContainsPoint(point) ? 1.0f : 0.0f;
    return m_Attenuation;
}

void CAmbientLight::GetContribution(CVector3& out, const CVector3& /*normal*/,
                                    const CVector3& /*point*/, const CXForm& /*worldXform*/)
{
    out = (m_Flags & kFlagEnabled) ? m_Color * m_Attenuation : CVector3{0.0f, 0.0f, 0.0f};
}

void CAmbientLight::DebugDraw(CRenderContext& context)
{
    context.DrawDebugBox(GetBounds(), ColorFromVector3(m_Color).GetWord());
}

CDirectionalLight::CDirectionalLight(const CVector3& colour, const CXForm& xform, uint32_t flags,
                                     float length, float innerLength, float radius,
                                     float innerRadius)
{
    SetParams(colour, xform, flags, length, innerLength, radius, innerRadius);
}

// Without kFlagExplicitRanges the four distances passed in are ignored. The inner distances are
// held to the outer ones, so neither span can be negative: length 100 with inner length 150 gives
// an inner length of 100 and a span of 0. The transform and the distances must be stored before
// UpdateBounds, which reads them.
void CDirectionalLight::SetParams(const CVector3& colour, const CXForm& xform, uint32_t flags,
                                  float length, float innerLength, float radius, float innerRadius)
{
    m_Attenuation = 1.0f;
    SetFlagBits(kBoundedLight, true);
    m_Type = kTypeDirectional;
    m_Flags = flags;
    SetColor(colour);
    if (!(flags & kFlagExplicitRanges))
    {
        length = kDefaultDirectionalRange;
        innerLength = kDefaultDirectionalRange;
        radius = kDefaultDirectionalRange;
        innerRadius = kDefaultDirectionalRange;
    }
    innerLength = std::min(length, innerLength);
    innerRadius = std::min(radius, innerRadius);
    SetLocalMatrix(xform);
    m_Length = length;
    m_InnerLength = innerLength;
    m_Radius = radius;
    m_InnerRadius = innerRadius;
    m_RadiusSquared = radius * radius;
    m_InnerRadiusSquared = innerRadius * innerRadius;
    m_RadiusSpan = radius - innerRadius;
    m_LengthSpan = length - innerLength;
    // With a span of zero the inverse is left alone, and ComputeAttenuation checks the span before
    // it uses the inverse. Keep the two conditions in step.
    if (m_RadiusSpan > 0.0f)
        m_InvRadiusSpan = 1.0f / m_RadiusSpan;
    if (m_LengthSpan > 0.0f)
        m_InvLengthSpan = 1.0f / m_LengthSpan;
    m_Range = length;
    UpdateBounds();
}

// Boxes the eight corners of the prism around the cylinder, turned into world space. An unrotated
// light at the origin with length 10 and radius 2 gets (0, -2, -2) to (10, 2, 2).
void CDirectionalLight::UpdateBounds()
{
    UpdateWorldMatrix();
    const CXForm& world = m_WorldXForm;
    CBox box = {world.position, world.position};
    for (float x : {0.0f, m_Length})
        for (float y : {-m_Radius, m_Radius})
            for (float z : {-m_Radius, m_Radius})
                box.AddPoint(world.position + world.Row(0) * x + world.Row(1) * y +
                             world.Row(2) * z);
    SetBounds(box);
}

// The cheap volume test comes first, so that shadow rays are traced only for points inside, and
// the falloff is applied to what the rays leave. The factor is stored for the GetContribution call
// that follows.
float CDirectionalLight::ComputeAttenuation(const CVector3& point, CSegmentTest* world,
                                            const CXForm& worldXform, bool extraHits,
                                            uint32_t rayFilter)
{
    // x runs along the main axis, y and z across it.
    const CVector3 local = worldXform.WorldToLocal(point);
    float across = 0.0f;
    float factor = 0.0f;
    if (m_Flags & kFlagSquare)
    {
        // The square prism reaches behind the light's position too.
        across = LargestAbs(local.y, local.z);
        if (!(across > m_Radius) && !(local.x > m_Length))
            factor = 1.0f;
    }
    else
    {
        // Squares are compared first, so the root is taken only for points inside the cylinder.
        const float acrossSquared = local.y * local.y + local.z * local.z;
        if (!(local.x < 0.0f) && !(local.x > m_Length) && !(acrossSquared > m_RadiusSquared))
        {
            across = std::sqrt(acrossSquared);
            factor = 1.0f;
        }
    }
    if (factor > 0.0f && WantsShadowRays(world))
    {
        // Back along the axis to the plane of the light's position.
        const CVector3 axis = worldXform.Row(0);
        // The light is parallel, so the ray runs to the point's own projection on the light's
        // plane and not to the light's position. For a point 30 along the axis it ends 30 back,
        // and it starts 0.005 off the surface so as not to hit it.
        factor = TraceShadowRays(factor, point - axis * kShadowRayOffset, point - axis * local.x,
                                 world, extraHits, rayFilter);
    }
    if (factor > 0.0f)
    {
        // The two falloffs multiply. With radius 10 and inner radius 6, a point 8 from the axis
        // keeps 0.5; if it is also halfway between inner and full length, 0.25 is left.
        if (across > m_InnerRadius && m_RadiusSpan > 0.0f)
            factor *= 1.0f - (across - m_InnerRadius) * m_InvRadiusSpan;
        if (local.x > m_InnerLength && m_LengthSpan > 0.0f)
            factor *= 1.0f - (local.x - m_InnerLength) * m_InvLengthSpan;
    }
    m_Attenuation = factor;
    return factor;
}

// Relies on m_Attenuation from a ComputeAttenuation call for the same point; calls for different
// points must not be mixed.
void CDirectionalLight::GetContribution(CVector3& out, const CVector3& normal,
                                        const CVector3& /*point*/, const CXForm& worldXform)
{
    out = {0.0f, 0.0f, 0.0f};
    if (!(m_Flags & kFlagEnabled) || m_Attenuation == 0.0f)
        return;
    if (m_Flags & kFlagAmbientOnly)
    {
        out = m_Color * m_Attenuation;
        return;
    }
    // The axis points the way the light travels, so a lit surface has a negative value here: -1
    // when it faces the light squarely, -0.5 when tilted by 60 degrees. That is why the sign is
    // turned below.
    const float cosine = Vec3Dot(normal, worldXform.Row(0));
    if (cosine > 0.0f)
        return;
    out = m_Color * (m_Attenuation * -cosine);
}

void CDirectionalLight::DebugDraw(CRenderContext& context)
{
    UpdateWorldMatrix();
    const uint32_t color = ColorFromVector3(m_Color).GetWord();
    const CXForm& world = m_WorldXForm;
    context.DrawDebugBox(GetBounds(), color);
    const CVector3 far = world.position + world.Row(0) * m_Length;
    for (const CVector3& centre : {world.position, far})
        DrawArc(context, centre, world.Row(1), world.Row(2), m_Radius, 0.0f, kFullTurn, color);
    for (const CVector3& side : {world.Row(1), world.Row(2)})
        for (float sign : {-1.0f, 1.0f})
            context.DrawLine(world.position + side * (m_Radius * sign),
                             far + side * (m_Radius * sign), color);
}

void CDirectionalLight::GetShadowView(CCameraView& view)
{
    UpdateWorldMatrix();
    view.m_XForm = m_WorldXForm;
    view.EnableOrthographic();
    view.SetOrthographicWidth(2.0f * m_Radius);
    // The volume begins at the light's own plane, so the view starts there. Its width is the
    // diameter: radius 5 gives 10.
    view.m_Near = 0.0f;
    view.m_Far = m_Length;
    view.SetAspectRatio(1.0f);
}

// The flags hold only kFlagEnabled, so the ranges passed here are not used. Both come from the
// colour instead: 10 / 0.1 = 100, with the inner range cut down to the same 100.
CPointLight::CPointLight()
    : CPointLight({10.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, 1, -1.0f, FLT_MAX, 2)
{
}

CPointLight::CPointLight(const CVector3& colour, const CVector3& position, uint32_t flags,
                         float range, float innerRange, int32_t falloffMode)
{
    SetParams(colour, position, flags, range, innerRange, falloffMode);
}

// Only a position is taken, so a rotation set on the node earlier is replaced by the identity.
void CPointLight::SetParams(const CVector3& colour, const CVector3& position, uint32_t flags,
                            float range, float innerRange, int32_t falloffMode)
{
    m_Attenuation = 1.0f;
    m_Flags = flags;
    m_Type = kTypePoint;
    CXForm local;
    local.SetIdentity();
    local.position = position;
    SetLocalMatrix(local);
    SetColor(colour);
    m_AttenuationMode = falloffMode;
    const bool explicitRanges = (flags & kFlagExplicitRanges) != 0;
    // An explicit range of zero or less also falls back to the brightness. The colour as passed is
    // used, before the global multiplier: (2, 5, 1) reaches 50.
    const float outer =
        explicitRanges && range > 0.0f ? range : Largest(colour) / kRangePerIntensity;
    // The large default is cut to the outer range below, so for outer ranges up to 100000 the
    // light has full strength right to its edge.
    if (!explicitRanges)
        innerRange = kDefaultInnerRange;
    StoreRanges(std::min(innerRange, outer), outer);
    SetFlagBits(kBoundedLight, true);
    UpdateBounds();
}

// Shared with CSpotLight. It clears both cone half-angles, so a spot light has to store its ranges
// first and its angles after.
void CPointLight::StoreRanges(float innerRange, float range)
{
    m_InnerRange = innerRange;
    m_Range = range;
    m_Theta = 0.0f;
    m_Phi = 0.0f;
    m_InnerRangeSquared = innerRange * innerRange;
    m_RangeSquared = range * range;
    m_RangeSquaredSpan = m_RangeSquared - m_InnerRangeSquared;
    m_InvRangeSquaredSpan = m_RangeSquaredSpan > 0.0f ? 1.0f / m_RangeSquaredSpan : 0.0f;
    // Equal ranges give 0 instead of a division by zero. No falloff is due then, as a point inside
    // the range is not beyond the inner one.
    m_InvRangeSpan = range != innerRange ? 1.0f / (range - innerRange) : 0.0f;
}

void CPointLight::UpdateBounds()
{
    UpdateWorldMatrix();
    CBox box;
    box.FromCentreAndRadius(m_WorldXForm.position, m_Range);
    SetBounds(box);
}

// Runs the volume test, then the rays, then the falloff, and stores the result for
// GetContribution. The square form measures the largest axis offset in light space: a local (3,
// -4, 1) is at distance 4, where the round form gives about 5.1.
float CPointLight::ComputeAttenuation(const CVector3& point, CSegmentTest* world,
                                      const CXForm& worldXform, bool extraHits, uint32_t rayFilter)
{
    float distance = 0.0f;
    bool inside = false;
    if (m_Flags & kFlagSquare)
    {
        const CVector3 local = worldXform.WorldToLocal(point);
        distance = std::max(std::fabs(local.x), LargestAbs(local.y, local.z));
        inside = !(distance > m_Range);
    }
    else
    {
        const CVector3 d = point - worldXform.position;
        const float squared = Vec3Dot(d, d);
        // For a point outside, the root is skipped and distance stays 0; it is not read then,
        // because the factor is 0.
        inside = !(squared > m_RangeSquared);
        if (inside)
            distance = std::sqrt(squared);
    }
    float factor = inside ? 1.0f : 0.0f;
    if (factor > 0.0f && WantsShadowRays(world))
        factor = TraceShadowRaysToLight(factor, point, worldXform, world, extraHits, rayFilter);
    // A straight line from the inner range to the outer one: with 20 and 100, a point at distance
    // 60 keeps 1 - 40 / 80 = 0.5.
    if (factor > 0.0f && distance > m_InnerRange)
        factor *= 1.0f - (distance - m_InnerRange) * m_InvRangeSpan;
    m_Attenuation = factor;
    return factor;
}

void CPointLight::GetContribution(CVector3& out, const CVector3& normal, const CVector3& point,
                                  const CXForm& worldXform)
{
    out = {0.0f, 0.0f, 0.0f};
    const float f = m_Attenuation;
    if (!(m_Flags & kFlagEnabled) || !(f > 0.0f))
        return;
    if (m_Flags & kFlagAmbientOnly)
    {
        out = m_Color * f;
        return;
    }
    const CVector3 d = point - worldXform.position;
    // Not a plain cosine yet: d is not normalised, so the value still carries the distance as a
    // factor. The divisions below take that into account. It is negative for surfaces that face
    // the light.
    const float cosine = Vec3Dot(normal, d);
    if (cosine > 0.0f)
        return;
    // A mode outside 0 to 3 keeps this value, so surfaces not facing away get the plain
    // attenuation with no cosine or distance term. For a surface facing the light squarely at
    // distance 10 the dot product is -10, and modes 1, 2 and 3 scale by about 1, 0.1 and 0.01.
    float scale = f;
    if (m_AttenuationMode >= 0 && m_AttenuationMode <= 3)
    {
        // A surface at the light's own position has no side facing it.
        const float approx = Vec3ApproxLength(d);
        if (!(approx > 0.0f))
            return;
        if (m_AttenuationMode <= 1)
            scale = f * -cosine / approx; // the cosine alone
        else if (m_AttenuationMode == 2)
            scale = f * -cosine / Vec3Dot(d, d); // cosine over distance
        else
            scale = f * -cosine / (approx * approx * approx); // cosine over distance squared
    }
    out = m_Color * scale;
}

float CPointLight::TraceShadowRaysToLight(float factor, const CVector3& point,
                                          const CXForm& worldXform, CSegmentTest* world,
                                          bool extraHits, uint32_t rayFilter) const
{
    // The ray leaves the surface a little towards the light.
    const CVector3 towards = worldXform.position - point;
    // At the light's own position the distance is zero; the ray then starts at the point itself
    // and nothing is divided.
    const float distance = Vec3ApproxLength(towards);
    const CVector3 start =
        distance > 0.0f ? point + towards * (kShadowRayOffset / distance) : point;
    return TraceShadowRays(factor, start, worldXform.position, world, extraHits, rayFilter);
}

void CPointLight::DebugDraw(CRenderContext& context)
{
    UpdateWorldMatrix();
    const uint32_t color = ColorFromVector3(m_Color).GetWord();
    DrawCross(context, m_WorldXForm.position, 1.0f, color);
    context.DrawDebugBox(GetBounds(), color);
    DrawSphere(context, m_WorldXForm, m_InnerRange, color);
    DrawSphere(context, m_WorldXForm, m_Range, color);
}

// Takes the ranges as given, whether or not kFlagExplicitRanges is set. A default-constructed
// CSpotLight carries the defaults of CPointLight, m_Type included, until this has run.
void CSpotLight::SetParams(const CVector3& colour, const CXForm& xform, float range,
                           float innerRange, float coneAngle, float innerConeAngle,
                           int32_t falloffMode, uint32_t flags)
{
    SetFlagBits(kBoundedLight, true);
    m_Type = kTypeSpot;
    SetColor(colour);
    SetLocalMatrix(xform);
    const float outer = std::clamp(range, 0.0f, FLT_MAX);
    StoreRanges(std::clamp(innerRange, 0.0f, outer), outer);
    const float cone = std::clamp(coneAngle, kMinConeAngle, kMaxConeAngle);
    const float innerCone = std::clamp(innerConeAngle, 0.0f, cone);
    // Set after StoreRanges, which clears both angles. A cone of 90 with an inner cone of 60
    // degrees gives about 0.785 and 0.524 radians.
    m_Phi = DegreesToHalfAngle(cone);
    m_Theta = DegreesToHalfAngle(innerCone);
    m_ConeSpan = m_Phi - m_Theta;
    // With a span of zero the inverse is not needed: an angle below m_Phi is then also within
    // m_Theta and gets full strength.
    if (m_ConeSpan > 0.0f)
        m_InvConeSpan = 1.0f / m_ConeSpan;
    m_TanOuter = std::tan(m_Phi);
    m_TanInner = std::tan(m_Theta);
    m_AttenuationMode = falloffMode;
    m_Flags = flags;
    UpdateBounds();
}

// The reach is tested by the straight distance even with kFlagSquare; the flag changes only how
// the angle is measured. The cone falloff is applied before the rays and the range falloff after
// them, and the two multiply.
float CSpotLight::ComputeAttenuation(const CVector3& point, CSegmentTest* world,
                                     const CXForm& worldXform, bool extraHits, uint32_t rayFilter)
{
    const CVector3 d = point - worldXform.position;
    const float squared = Vec3Dot(d, d);
    float factor = 0.0f;
    if (!(squared > m_RangeSquared))
    {
        float angle = 0.0f;
        if (m_Flags & kFlagSquare)
        {
            const CVector3 local = worldXform.WorldToLocal(point);
            // Using the larger side offset makes the cone a four-sided pyramid. Points behind the
            // light have a negative local.x, for which atan2 gives more than 90 degrees, beyond
            // the widest allowed half-angle.
            angle = std::atan2(LargestAbs(local.y, local.z), local.x);
        }
        else
        {
            CVector3 towards = d;
            if (!towards.Normalize())
                towards = {1.0f, 0.0f, 0.0f};
            // Rounding can push the dot product slightly past 1, where acos would return NaN; the
            // clamp prevents that.
            angle = std::acos(std::clamp(Vec3Dot(worldXform.Row(0), towards), -1.0f, 1.0f));
        }
        // Falls in a straight line between the half-angles: with 0.3 and 0.5 radians, an angle of
        // 0.4 gives 0.5. At m_Phi itself the light is out.
        if (angle < m_Phi)
            factor = angle <= m_Theta ? 1.0f : 1.0f - (angle - m_Theta) * m_InvConeSpan;
    }
    if (factor > 0.0f && WantsShadowRays(world))
        factor = TraceShadowRaysToLight(factor, point, worldXform, world, extraHits, rayFilter);
    if (factor > 0.0f && squared > m_InnerRangeSquared)
        factor *= 1.0f - (std::sqrt(squared) - m_InnerRange) * m_InvRangeSpan;
    m_Attenuation = factor;
    return factor;
}

// Encloses the light's position and rings of points on the spherical cap. The rim alone would not
// do: with range 10 and m_Phi 0.785 it lies only 7.07 along the axis, while the cap reaches 10.
// That angle gives rings at 0.785, 0.585, 0.385 and 0.185, with 32 points in a ring.
void CSpotLight::UpdateBounds()
{
    UpdateWorldMatrix();
    const CXForm& world = m_WorldXForm;
    CBox box = {world.position, world.position};
    // Points of the cap at the range, from the rim inwards.
    for (float t = m_Phi; t > 0.0f; t -= kCapStep)
    {
        const CVector3 along = world.Row(0) * (std::cos(t) * m_Range);
        const float across = std::sin(t) * m_Range;
        for (float p = 0.0f; p < kFullTurn; p += kCapStep)
            box.AddPoint(world.position + along +
                         (world.Row(1) * std::cos(p) + world.Row(2) * std::sin(p)) * across);
    }
    SetBounds(box);
}

void CSpotLight::DebugDraw(CRenderContext& context)
{
    UpdateWorldMatrix();
    const uint32_t color = ColorFromVector3(m_Color).GetWord();
    context.DrawDebugBox(GetBounds(), color);
    // Both cones are drawn out to the inner range.
    DrawCone(context, m_WorldXForm, m_Theta, m_InnerRange, color);
    DrawCone(context, m_WorldXForm, m_Phi, m_InnerRange, color);
}

void CSpotLight::GetShadowView(CCameraView& view)
{
    UpdateWorldMatrix();
    view.m_XForm = m_WorldXForm;
    view.SetPerspective();
    // A perspective view needs a near distance above zero, unlike the orthographic one of a
    // directional light.
    view.m_Near = 0.1f;
    view.m_Far = m_Range;
    // m_Phi is a half-angle, so doubling it gives the full cone in radians.
    view.SetFieldOfView(2.0f * m_Phi);
    view.SetAspectRatio(1.0f);
}

// ---------------------------------------------------------------------------
// Factories

CLight* CreateLight(const CLightDesc& desc, const CXForm& xform)
{
    switch (desc.m_Type)
    {
    case CLightDesc::kAmbient:
    {
        CBox box;
        // The description's box is relative to xform, while CAmbientLight keeps a world box and no
        // transform, so the placement is applied here.
        desc.m_Box.TransformToWorld(xform, box);
        return new CAmbientLight(desc.m_Color, box, desc.m_Flags, desc.m_Priority);
    }
    case CLightDesc::kDirectional:
        // The description has no length fields: for this kind the two cone angles hold the length
        // and inner length, and the ranges hold the radius and inner radius.
        return new CDirectionalLight(desc.m_Color, xform, desc.m_Flags, desc.m_ConeAngle,
                                     desc.m_InnerConeAngle, desc.m_Range, desc.m_InnerRange);
    case CLightDesc::kPoint:
        return new CPointLight(desc.m_Color, xform.position, desc.m_Flags, desc.m_Range,
                               desc.m_InnerRange, desc.m_FalloffMode);
    case CLightDesc::kSpot:
    {
        auto* light = new CSpotLight;
        light->SetParams(desc.m_Color, xform, desc.m_Range, desc.m_InnerRange, desc.m_ConeAngle,
                         desc.m_InnerConeAngle, desc.m_FalloffMode, desc.m_Flags);
        return light;
    }
    default:
        DebugPrintf("CreateLight: unknown light type %d\n", int(desc.m_Type));
        return nullptr;
    }
}

// A description that is cut short still yields a light from the values in desc, but no track is
// read after it. A track that cannot be read is dropped, and the light comes back with its flags
// unchanged.
CLight* CreateLightFromStream(CIOStream& stream, const CXForm& xform)
{
    CLightDesc desc;
    desc.Init();
    const bool whole = desc.Serialize(stream, false);
    if (!whole)
        DebugPrintf("CreateLightFromStream: the light description is cut short\n");
    CLight* light = CreateLight(desc, xform);
    // For an unknown kind the function returns before the track is read, so the stream is left
    // right after the description.
    if (!light || !whole || !(desc.m_Flags & CLightDesc::kFlagHasTrack))
        return light;

    auto track = std::make_unique<CAnimTrack>();
    if (!track->Serialize(stream, false))
    {
        DebugPrintf("CreateLightFromStream: the light's keyframe track cannot be read\n");
        return light;
    }
    // Changes are gathered in a copy and written back at the end, so the tests below see the bits
    // added above them.
    uint32_t flags = light->m_Flags;
    if (!track->m_VectorKeys.empty())
        flags |= CLight::kFlagColorKeys;
    if (track->HasKeys())
    {
        flags |= CLight::kFlagTrackKeys;
        // With the default ranges of 8000 a directional light is far above the limit however it is
        // turned, so its keys do not set kFlagMoving.
        const CVector3 extent = light->GetBounds().GetExtent();
        const float span = std::fabs(extent.x) + std::fabs(extent.y) + std::fabs(extent.z);
        if (light->m_Type != CLight::kTypeDirectional || !(span >= kLargeDirectionalSpan))
            flags |= CLight::kFlagMoving;
        // The same flag test as in WantsShadowRays. The two kinds that also get a colour-map
        // shadow are the ones that override GetShadowView and so can supply a view for it.
        if ((flags & CLight::kFlagCastsShadows) && !(flags & CLight::kFlagNoShadowRays))
        {
            flags |= CLight::kFlagMovingShadowRays;
            if (light->m_Type == CLight::kTypeSpot || light->m_Type == CLight::kTypeDirectional)
                flags |= CLight::kFlagColorMapShadow;
        }
    }
    light->m_Flags = flags;
    light->SetOwnedAnimTrack(std::move(track));
    return light;
}
