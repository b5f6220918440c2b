#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "mesh/XFormNode.h"

#include <cstdint>
#include <memory>

class CAnimTrack;
class CIOStream;
class CLightManager;
class CObjectLighting;
class CPhysicsWorld;
struct CLightDesc;

// Every light colour is multiplied by this, channel by channel, when it is
// set; lights made before a change keep their colours.
extern CVector3 g_GlobalLightMultiplier;

// A light: a node of the transform tree (so animation and the mesh it hangs
// on place it) with a colour, a kind and a volume. The renderer reads the
// kind, flags, colour (GetColor), attenuation, world transform (row 0 the
// main axis, the translation the position), the range slot, the falloff
// mode and the spot half-angles directly.
class CLight : public CXFormNode
{
public:
    // m_Type.
    static constexpr int32_t kTypeNone = 0;
    static constexpr int32_t kTypeAmbient = 1;
    static constexpr int32_t kTypeDirectional = 2;
    static constexpr int32_t kTypePoint = 3;
    static constexpr int32_t kTypeSpot = 4;
    // m_Flags.
    static constexpr uint32_t kFlagEnabled = 0x1;
    static constexpr uint32_t kFlagDynamic = 0x2;
    static constexpr uint32_t kFlagCastsShadows = 0x4;
    static constexpr uint32_t kFlagPriority = 0x20;
    // Without it directional ranges become 8000 and the point range follows
    // the colour.
    static constexpr uint32_t kFlagExplicitRanges = 0x40;
    // Lights only the mesh instance that carries it.
    static constexpr uint32_t kFlagLocal = 0x80;
    // No cosine term: the light only adds to the ambient term.
    static constexpr uint32_t kFlagAmbientOnly = 0x100;
    static constexpr uint32_t kFlagSquare = 0x200;
    static constexpr uint32_t kFlagNoShadowRays = 0x400;
    static constexpr uint32_t kFlagColorKeys = 0x1000;
    static constexpr uint32_t kFlagTrackKeys = 0x2000;
    static constexpr uint32_t kFlagMoving = 0x4000;
    static constexpr uint32_t kFlagMovingShadowRays = 0x8000;
    static constexpr uint32_t kFlagColorMapShadow = 0x40000;

    CLight();
    ~CLight() override;

    // "Light_NULL", "Light_AMBIENT", "Light_DIRECT", "Light_POINT" or
    // "Light_SPOT" by the kind.
    virtual const char* GetTypeName() const;
    // Recomputes m_Bounds from the volume; the base keeps them.
    virtual void UpdateBounds() {}

    // The colour times the global multiplier; the intensity is its largest
    // component.
    void SetColor(const CVector3& rgb);
    // The colour, with the world transform brought up to date first.
    virtual CVector3 GetColor();
    // The light's colour times its stored attenuation, with no surface
    // term: what a light folded into an object's ambient sum adds.
    virtual CVector3 GetContributionAt(const CVector3& /*position*/)
    {
        return GetColor() * m_Attenuation;
    }

    // How strongly the light reaches a point (0..1): its volume test, then
    // its falloff towards the volume's edges. worldXform places the light
    // (callers pass the node's own world transform). The physics world,
    // extraHits and rayFilter are for shadow rays through the world; none
    // exists to trace yet, so they change nothing. The result is also stored
    // as the attenuation. A light of no kind reaches nothing.
    virtual float ComputeAttenuation(const CVector3& point, CPhysicsWorld* world,
                                     const CXForm& worldXform, bool extraHits, uint32_t rayFilter);
    // The colour the light adds to a surface with the normal at the point,
    // from the stored attenuation; normal, point and worldXform share one
    // space (world, or an object's local space with the object-space
    // transform). A light of no kind adds black.
    virtual void GetContribution(CVector3& out, const CVector3& normal, const CVector3& point,
                                 const CXForm& worldXform);

    // Sets the local matrix and recomputes the bounds.
    void SetTransform(const CXForm& xform);
    const CBox& GetBounds() const { return m_Bounds; }
    // Binds a keyframe track that the light owns from now on.
    void SetOwnedAnimTrack(std::unique_ptr<CAnimTrack> track);

    // The manager that holds the light, null until added; the light leaves
    // it when deleted.
    CLightManager* m_pOwner = nullptr;
    // The lighting record that deletes the light with itself (a mesh
    // instance's attached lights), or null; told when the light goes first.
    CObjectLighting* m_pOwnerLighting = nullptr;
    // The light's transform in the space of the object being lit.
    CXForm m_ObjectXForm;
    int32_t m_Type = kTypePoint;
    uint32_t m_Flags = 0;
    CVector3 m_Color = {1.0f, 1.0f, 1.0f};
    float m_Intensity = 1.0f;
    // How strongly the light reaches the object being lit.
    float m_Attenuation = 1.0f;
    float m_Priority = 0.0f;
    // The range slot: range of point and spot lights, length of directional
    // ones.
    float m_Range = 0.0f;
    // Spot inner and outer half-angles in radians; 0 for other kinds.
    float m_Theta = 0.0f;
    float m_Phi = 0.0f;
    // Falloff mode of point and spot lights: 0 and 1 none, 2 linear, 3
    // quadratic.
    int32_t m_AttenuationMode = 0;

protected:
    void SetBounds(const CBox& bounds) { m_Bounds = bounds; }

private:
    CBox m_Bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    std::unique_ptr<CAnimTrack> m_pTrack;
};

// A light that fills a box evenly.
class CAmbientLight : public CLight
{
public:
    CAmbientLight(const CVector3& colour, const CBox& box, uint32_t flags, float priority);
    // 1 inside the box, else 0.
    float ComputeAttenuation(const CVector3& point, CPhysicsWorld* world, const CXForm& worldXform,
                             bool extraHits, uint32_t rayFilter) override;
    // The colour times the attenuation, whatever the surface.
    void GetContribution(CVector3& out, const CVector3& normal, const CVector3& point,
                         const CXForm& worldXform) override;
};

// A light shining along its main axis through a cylinder (a square prism
// with kFlagSquare) that starts at its position.
class CDirectionalLight : public CLight
{
public:
    CDirectionalLight(const CVector3& colour, const CXForm& xform, uint32_t flags, float length,
                      float innerLength, float radius, float innerRadius);
    void SetParams(const CVector3& colour, const CXForm& xform, uint32_t flags, float length,
                   float innerLength, float radius, float innerRadius);
    void UpdateBounds() override;
    float ComputeAttenuation(const CVector3& point, CPhysicsWorld* world, const CXForm& worldXform,
                             bool extraHits, uint32_t rayFilter) override;
    // Lights surfaces facing against the main axis by the cosine.
    void GetContribution(CVector3& out, const CVector3& normal, const CVector3& point,
                         const CXForm& worldXform) override;

    float m_InnerLength = 0.0f;
    float m_Length = 0.0f;
    float m_InnerRadius = 0.0f;
    float m_Radius = 0.0f;
    float m_RadiusSquared = 0.0f;
    float m_InnerRadiusSquared = 0.0f;
    float m_RadiusSpan = 0.0f;
    float m_LengthSpan = 0.0f;
    float m_InvRadiusSpan = 0.0f;
    float m_InvLengthSpan = 0.0f;
};

// A light with a spherical (cubic with kFlagSquare) range. Its range is the
// range slot m_Range.
class CPointLight : public CLight
{
public:
    // Colour (10, 10, 10) at the origin, enabled, ranges 100, falloff mode 2.
    CPointLight();
    CPointLight(const CVector3& colour, const CVector3& position, uint32_t flags, float range,
                float innerRange, int32_t falloffMode);
    void SetParams(const CVector3& colour, const CVector3& position, uint32_t flags, float range,
                   float innerRange, int32_t falloffMode);
    void UpdateBounds() override;
    float ComputeAttenuation(const CVector3& point, CPhysicsWorld* world, const CXForm& worldXform,
                             bool extraHits, uint32_t rayFilter) override;
    // Lights surfaces facing the light by the cosine, divided by a power of
    // the distance that the falloff mode chooses.
    void GetContribution(CVector3& out, const CVector3& normal, const CVector3& point,
                         const CXForm& worldXform) override;

    float m_InnerRange = 0.0f;
    float m_InnerRangeSquared = 0.0f;
    float m_RangeSquared = 0.0f;
    float m_RangeSquaredSpan = 0.0f;
    float m_InvRangeSquaredSpan = 0.0f;
    float m_InvRangeSpan = 0.0f;

protected:
    // Stores the ranges and their derived values.
    void StoreRanges(float innerRange, float range);
};

// A point light limited to a cone about its main axis.
class CSpotLight : public CPointLight
{
public:
    CSpotLight() = default;
    // Cone angles are full angles in degrees: the cone is held to 1..179 and
    // the inner cone to 0..cone.
    void SetParams(const CVector3& colour, const CXForm& xform, float range, float innerRange,
                   float coneAngle, float innerConeAngle, int32_t falloffMode, uint32_t flags);
    void UpdateBounds() override;
    // The point light's test and falloff, limited to the cone.
    float ComputeAttenuation(const CVector3& point, CPhysicsWorld* world, const CXForm& worldXform,
                             bool extraHits, uint32_t rayFilter) override;

    float m_ConeSpan = 0.0f;
    float m_InvConeSpan = 0.0f;
    float m_TanOuter = 0.0f;
    float m_TanInner = 0.0f;
};

// A new light of the description's kind placed by xform; null for an
// unknown kind. The caller owns it.
CLight* CreateLight(const CLightDesc& desc, const CXForm& xform);
// A light from a description read from the stream, with the keyframe track
// that follows it when the description says so; null when no light could
// be made.
CLight* CreateLightFromStream(CIOStream& stream, const CXForm& xform);
