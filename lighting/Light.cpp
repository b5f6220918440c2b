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
