#pragma once

#include "core/math/BoundedObject.h"
#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "mesh/XFormNode.h"

#include <cstdint>
#include <list>
#include <memory>

class CAnimTrack;
class CCameraView;
class CDynamicShadowMap;
class CIOStream;
class CLightManager;
class CObjectLighting;
class CRenderContext;
class CSegmentTest;
class CShadowReceiver;
struct CLightDesc;
struct CLightLink;

// Every light colour is multiplied by this, channel by channel, when it is
// set; lights made before a change keep their colours.
extern CVector3 g_GlobalLightMultiplier;

// A light: a node of the transform tree (so animation and the mesh it hangs
// on place it) with a colour, a kind and a volume, and a bounded object (so
// the spatial hierarchy finds it by its box). The renderer reads the kind,
// flags, colour (GetColor), attenuation, world transform (row 0 the main
// axis, the translation the position), the range slot, the falloff mode
// and the spot half-angles directly.
class CLight : public CXFormNode, public CBoundedObject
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
    // The transform node's bit that says the light has been compared since
    // its transform last changed; the node clears it on invalidation.
    static constexpr uint16_t kNodeLightingChecked = 0x200;
    // Shadow rays: how far a ray starts off a surface, and its query bits
    // (kShadowRayExtraHitFlag with extra hits).
    static constexpr float kShadowRayOffset = 0.005f;
    static constexpr uint32_t kShadowRayFlags = 0x08 | 0x20 | 0x80;
    static constexpr uint32_t kShadowRayExtraHitFlag = 0x04;
    // The ray filter that asks for no shadow rays at all.
    static constexpr uint32_t kRayFilterNoShadows = 20;
    // A world transform nearer than this (position and axes) to the last
    // counted one is not a move.
    static constexpr float kMoveTolerance = 0.02f;

    CLight();
    ~CLight() override;

    // The node's per-frame update, then the colour keys of its track.
    void EvaluateOps() override;
    bool AnimatesTransformOnly() const override { return false; }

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
    // shadow rays through the world (lights casting shadows, when a world is
    // given), then its falloff towards the volume's edges. worldXform places
    // the light (callers pass the node's own world transform). Shadow rays
    // pass one translucent surface, three with extraHits, and rayFilter is
    // their collision class. The result is also stored as the attenuation.
    // A light of no kind reaches nothing.
    virtual float ComputeAttenuation(const CVector3& point, CSegmentTest* world,
                                     const CXForm& worldXform, bool extraHits, uint32_t rayFilter);
    // The colour the light adds to a surface with the normal at the point,
    // from the stored attenuation; normal, point and worldXform share one
    // space (world, or an object's local space with the object-space
    // transform). A light of no kind adds black.
    virtual void GetContribution(CVector3& out, const CVector3& normal, const CVector3& point,
                                 const CXForm& worldXform);

    // Sets the local matrix and recomputes the bounds.
    void SetTransform(const CXForm& xform);
    // Binds a keyframe track that the light owns from now on.
    void SetOwnedAnimTrack(std::unique_ptr<CAnimTrack> track);

    // The unit direction the light shines in at a point: the override when
    // set; the main axis of directional lights; from the position to the
    // point for point and spot lights (a zero vector stays zero); else 0.
    void GetDirectionTo(const CVector3& point, CVector3& out);
    // Whether the world transform moved since the last counted move. Only
    // compared once after each change of the transform (its own or an
    // ancestor's); a counted move tells the owner manager.
    bool CheckMoved();
    // The view a shadow of this light is rendered from; the base keeps it.
    virtual void GetShadowView(CCameraView& /*view*/) {}
    // The light's range parameter (length or inner range), or null.
    virtual float* GetRangeParam() { return nullptr; }
    // Draws the light's volume in its colour.
    virtual void DebugDraw(CRenderContext& /*context*/) {}

    // Links to the lighting records that currently use the light; a link
    // keeps its position here.
    std::list<CLightLink*>::iterator AddLitObjectLink(CLightLink* link);
    void RemoveLitObjectLink(std::list<CLightLink*>::iterator at);
    const std::list<CLightLink*>& GetLitObjectLinks() const { return m_LitObjects; }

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
    // How dark the ground shadows the light casts are (0..1); a light
    // weaker than 0.1 casts none.
    float m_ShadowStrength = 1.0f;
    // Spot inner and outer half-angles in radians; 0 for other kinds.
    float m_Theta = 0.0f;
    float m_Phi = 0.0f;
    // Falloff mode of point and spot lights: 0 and 1 none, 2 linear, 3
    // quadratic.
    int32_t m_AttenuationMode = 0;
    // Counted moves (wraps); the world transform at the last one, far away
    // at first so that the first check counts.
    int16_t m_MoveCount = 0;
    CXForm m_LastXForm;
    // The bounds at the last counted move (SetTransform moves the bounds at
    // once, so the manager could not see where the light was otherwise).
    CBox m_LastBounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    bool m_bHasLastBounds = false;
    // Scratch of the lighting records' refresh.
    int32_t m_Stamp = 0;
    // Set by nothing here; cleared when the light goes.
    void* m_pSpare = nullptr;
    // When set, GetDirectionTo answers this.
    bool m_bDirectionOverride = false;
    CVector3 m_DirectionOverride = {0.0f, 0.0f, 0.0f};
    // The colour-map shadow bound to the light, or null.
    CDynamicShadowMap* m_pShadowMap = nullptr;
    // The receiver that draws this light's decoration shadows on the patch
    // terrain, or null; not owned.
    CShadowReceiver* m_pShadowReceiver = nullptr;

protected:
    // The shadow-ray factor along a segment from `from` towards `to`:
    // multiplies factor by each translucent surface passed; 0 when blocked.
    float TraceShadowRays(float factor, const CVector3& from, const CVector3& to,
                          CSegmentTest* world, bool extraHits, uint32_t rayFilter) const;
    // The enabled shadow-casting light's rays are traced for this world.
    bool WantsShadowRays(const CSegmentTest* world) const;

private:
    std::unique_ptr<CAnimTrack> m_pTrack;
    std::list<CLightLink*> m_LitObjects;
};

// A light that fills a box evenly.
class CAmbientLight : public CLight
{
public:
    CAmbientLight(const CVector3& colour, const CBox& box, uint32_t flags, float priority);
    // 1 inside the box, else 0.
    float ComputeAttenuation(const CVector3& point, CSegmentTest* world, const CXForm& worldXform,
                             bool extraHits, uint32_t rayFilter) override;
    // The colour times the attenuation, whatever the surface.
    void GetContribution(CVector3& out, const CVector3& normal, const CVector3& point,
                         const CXForm& worldXform) override;
    void DebugDraw(CRenderContext& context) override;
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
    float ComputeAttenuation(const CVector3& point, CSegmentTest* world, const CXForm& worldXform,
                             bool extraHits, uint32_t rayFilter) override;
    // Lights surfaces facing against the main axis by the cosine.
    void GetContribution(CVector3& out, const CVector3& normal, const CVector3& point,
                         const CXForm& worldXform) override;
    void DebugDraw(CRenderContext& context) override;
    // Orthographic along the axis: the diameter wide, the length deep.
    void GetShadowView(CCameraView& view) override;
    float* GetRangeParam() override { return &m_Length; }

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
    float ComputeAttenuation(const CVector3& point, CSegmentTest* world, const CXForm& worldXform,
                             bool extraHits, uint32_t rayFilter) override;
    // Lights surfaces facing the light by the cosine, divided by a power of
    // the distance that the falloff mode chooses.
    void GetContribution(CVector3& out, const CVector3& normal, const CVector3& point,
                         const CXForm& worldXform) override;
    void DebugDraw(CRenderContext& context) override;
    float* GetRangeParam() override { return &m_InnerRange; }

    float m_InnerRange = 0.0f;
    float m_InnerRangeSquared = 0.0f;
    float m_RangeSquared = 0.0f;
    float m_RangeSquaredSpan = 0.0f;
    float m_InvRangeSquaredSpan = 0.0f;
    float m_InvRangeSpan = 0.0f;

protected:
    // Stores the ranges and their derived values.
    void StoreRanges(float innerRange, float range);
    // Shadow rays from the point (moved a little towards the light) to the
    // light's position.
    float TraceShadowRaysToLight(float factor, const CVector3& point, const CXForm& worldXform,
                                 CSegmentTest* world, bool extraHits, uint32_t rayFilter) const;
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
    float ComputeAttenuation(const CVector3& point, CSegmentTest* world, const CXForm& worldXform,
                             bool extraHits, uint32_t rayFilter) override;
    void DebugDraw(CRenderContext& context) override;
    // Perspective down the cone: the cone's angle, out to the range.
    void GetShadowView(CCameraView& view) override;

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
