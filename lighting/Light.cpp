#include "lighting/Light.h"

#include "core/IOStream.h"
#include "lighting/LightDesc.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/AnimTrack.h"
#include "platform/DebugPrint.h"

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
constexpr float kMaxConeAngle = 179.0f;
// Angular step of the points that bound a spot light's cap.
constexpr float kCapStep = 0.2f;
// A moving directional light whose box spans at least this (summed over
// the axes) lights everything anyway and is not treated as moving.
constexpr float kLargeDirectionalSpan = 1000.0f;

float Largest(const CVector3& v)
{
    return std::max({v.x, v.y, v.z});
}

float DegreesToHalfAngle(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 360.0f;
}

float LargestAbs(float a, float b)
{
    return std::max(std::fabs(a), std::fabs(b));
}
} // namespace

// ---------------------------------------------------------------------------
// CLight

CLight::CLight()
{
    m_ObjectXForm.SetIdentity();
    // The world transform is valid (the identity) from the start, so that a
    // light placed by hand keeps its transform until something moves it.
    UpdateWorldMatrix();
}

CLight::~CLight()
{
    if (m_pOwnerLighting)
        m_pOwnerLighting->ForgetLight(this);
    if (m_pOwner)
        m_pOwner->RemoveLight(this, false);
    SetAnimTrack(nullptr);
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

float CLight::ComputeAttenuation(const CVector3& /*point*/, CPhysicsWorld* /*world*/,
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

void CLight::SetTransform(const CXForm& xform)
{
    SetLocalMatrix(xform);
    UpdateBounds();
}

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
    m_Attenuation = 1.0f;
    m_Type = kTypeAmbient;
    m_Flags = flags;
    SetColor(colour);
    SetBounds(box);
    m_Priority = priority;
}

float CAmbientLight::ComputeAttenuation(const CVector3& point, CPhysicsWorld* /*world*/,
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

CDirectionalLight::CDirectionalLight(const CVector3& colour, const CXForm& xform, uint32_t flags,
                                     float length, float innerLength, float radius,
                                     float innerRadius)
{
    SetParams(colour, xform, flags, length, innerLength, radius, innerRadius);
}

void CDirectionalLight::SetParams(const CVector3& colour, const CXForm& xform, uint32_t flags,
                                  float length, float innerLength, float radius, float innerRadius)
{
    m_Attenuation = 1.0f;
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
    if (m_RadiusSpan > 0.0f)
        m_InvRadiusSpan = 1.0f / m_RadiusSpan;
    if (m_LengthSpan > 0.0f)
        m_InvLengthSpan = 1.0f / m_LengthSpan;
    m_Range = length;
    UpdateBounds();
}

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

float CDirectionalLight::ComputeAttenuation(const CVector3& point, CPhysicsWorld* /*world*/,
                                            const CXForm& worldXform, bool /*extraHits*/,
                                            uint32_t /*rayFilter*/)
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
        const float acrossSquared = local.y * local.y + local.z * local.z;
        if (!(local.x < 0.0f) && !(local.x > m_Length) && !(acrossSquared > m_RadiusSquared))
        {
            across = std::sqrt(acrossSquared);
            factor = 1.0f;
        }
    }
    if (factor > 0.0f)
    {
        if (across > m_InnerRadius && m_RadiusSpan > 0.0f)
            factor *= 1.0f - (across - m_InnerRadius) * m_InvRadiusSpan;
        if (local.x > m_InnerLength && m_LengthSpan > 0.0f)
            factor *= 1.0f - (local.x - m_InnerLength) * m_InvLengthSpan;
    }
    m_Attenuation = factor;
    return factor;
}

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
    const float cosine = Vec3Dot(normal, worldXform.Row(0));
    if (cosine > 0.0f)
        return;
    out = m_Color * (m_Attenuation * -cosine);
}

CPointLight::CPointLight()
    : CPointLight({10.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, 1, -1.0f, FLT_MAX, 2)
{
}

CPointLight::CPointLight(const CVector3& colour, const CVector3& position, uint32_t flags,
                         float range, float innerRange, int32_t falloffMode)
{
    SetParams(colour, position, flags, range, innerRange, falloffMode);
}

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
    const float outer =
        explicitRanges && range > 0.0f ? range : Largest(colour) / kRangePerIntensity;
    if (!explicitRanges)
        innerRange = kDefaultInnerRange;
    StoreRanges(std::min(innerRange, outer), outer);
    UpdateBounds();
}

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
    m_InvRangeSpan = range != innerRange ? 1.0f / (range - innerRange) : 0.0f;
}

void CPointLight::UpdateBounds()
{
    UpdateWorldMatrix();
    CBox box;
    box.FromCentreAndRadius(m_WorldXForm.position, m_Range);
    SetBounds(box);
}

float CPointLight::ComputeAttenuation(const CVector3& point, CPhysicsWorld* /*world*/,
                                      const CXForm& worldXform, bool /*extraHits*/,
                                      uint32_t /*rayFilter*/)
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
        inside = !(squared > m_RangeSquared);
        if (inside)
            distance = std::sqrt(squared);
    }
    float factor = inside ? 1.0f : 0.0f;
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
    const float cosine = Vec3Dot(normal, d);
    if (cosine > 0.0f)
        return;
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

void CSpotLight::SetParams(const CVector3& colour, const CXForm& xform, float range,
                           float innerRange, float coneAngle, float innerConeAngle,
                           int32_t falloffMode, uint32_t flags)
{
    m_Type = kTypeSpot;
    SetColor(colour);
    SetLocalMatrix(xform);
    const float outer = std::clamp(range, 0.0f, FLT_MAX);
    StoreRanges(std::clamp(innerRange, 0.0f, outer), outer);
    const float cone = std::clamp(coneAngle, kMinConeAngle, kMaxConeAngle);
    const float innerCone = std::clamp(innerConeAngle, 0.0f, cone);
    m_Phi = DegreesToHalfAngle(cone);
    m_Theta = DegreesToHalfAngle(innerCone);
    m_ConeSpan = m_Phi - m_Theta;
    if (m_ConeSpan > 0.0f)
        m_InvConeSpan = 1.0f / m_ConeSpan;
    m_TanOuter = std::tan(m_Phi);
    m_TanInner = std::tan(m_Theta);
    m_AttenuationMode = falloffMode;
    m_Flags = flags;
    UpdateBounds();
}

float CSpotLight::ComputeAttenuation(const CVector3& point, CPhysicsWorld* /*world*/,
                                     const CXForm& worldXform, bool /*extraHits*/,
                                     uint32_t /*rayFilter*/)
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
            angle = std::atan2(LargestAbs(local.y, local.z), local.x);
        }
        else
        {
            CVector3 towards = d;
            if (!towards.Normalize())
                towards = {1.0f, 0.0f, 0.0f};
            angle = std::acos(std::clamp(Vec3Dot(worldXform.Row(0), towards), -1.0f, 1.0f));
        }
        if (angle < m_Phi)
            factor = angle <= m_Theta ? 1.0f : 1.0f - (angle - m_Theta) * m_InvConeSpan;
    }
    if (factor > 0.0f && squared > m_InnerRangeSquared)
        factor *= 1.0f - (std::sqrt(squared) - m_InnerRange) * m_InvRangeSpan;
    m_Attenuation = factor;
    return factor;
}

void CSpotLight::UpdateBounds()
{
    UpdateWorldMatrix();
    const CXForm& world = m_WorldXForm;
    CBox box = {world.position, world.position};
    constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;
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

// ---------------------------------------------------------------------------
// Factories

CLight* CreateLight(const CLightDesc& desc, const CXForm& xform)
{
    switch (desc.m_Type)
    {
    case CLightDesc::kAmbient:
    {
        CBox box;
        desc.m_Box.TransformToWorld(xform, box);
        return new CAmbientLight(desc.m_Color, box, desc.m_Flags, desc.m_Priority);
    }
    case CLightDesc::kDirectional:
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

CLight* CreateLightFromStream(CIOStream& stream, const CXForm& xform)
{
    CLightDesc desc;
    desc.Init();
    const bool whole = desc.Serialize(stream, false);
    if (!whole)
        DebugPrintf("CreateLightFromStream: the light description is cut short\n");
    CLight* light = CreateLight(desc, xform);
    if (!light || !whole || !(desc.m_Flags & CLightDesc::kFlagHasTrack))
        return light;

    auto track = std::make_unique<CAnimTrack>();
    if (!track->Serialize(stream, false))
    {
        DebugPrintf("CreateLightFromStream: the light's keyframe track cannot be read\n");
        return light;
    }
    uint32_t flags = light->m_Flags;
    if (!track->m_VectorKeys.empty())
        flags |= CLight::kFlagColorKeys;
    if (track->HasKeys())
    {
        flags |= CLight::kFlagTrackKeys;
        const CVector3 extent = light->GetBounds().GetExtent();
        const float span = std::fabs(extent.x) + std::fabs(extent.y) + std::fabs(extent.z);
        if (light->m_Type != CLight::kTypeDirectional || !(span >= kLargeDirectionalSpan))
            flags |= CLight::kFlagMoving;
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
