#pragma once

#include "ai/AIGameObject.h"
#include "core/ControllableObject.h"
#include "physics/objects/Body.h"

#include <cstdint>
#include <memory>

class CBipedAnimController;
class CCreatureInterface;
class CHitRecord;
struct BipedAnimConst;
struct CreatureMoveConstants;

// A body that walks: its physics body is a creature body moved through move
// and turn inputs, by a player's controls or by the AI's steering. Its mesh
// stands upright on placement.
class CCreature : public CBody, public CControllableObject, public CAIControlInterface
{
public:
    CCreature();
    ~CCreature() override;

    // Places the creature: the transform is levelled to face the ground
    // projection of its forward axis, the mesh is made with physics and the
    // animation parameters the mesh's "creature" attach point names are
    // looked up.
    CMeshInstance* InitFromMesh(CShadedMesh* source, const CXForm& transform,
                                const char* properties);
    using CBody::InitFromMesh;
    CCollisionBody* GetBody() { return GetCollisionBody(); }
    CCreatureInterface* GetCreatureInterface() const { return m_pCreature; }
    const CVector3& GetFacing() const { return m_Facing; }
    // The name of the biped animation parameters the mesh names (empty when
    // it names none).
    const std::string& GetAnimationName() const { return m_AnimationName; }
    // The biped animation constants read from that file; null when it names
    // none, cannot be read or holds parameters of another type.
    const BipedAnimConst* GetAnimationConstants() const { return m_pAnimConst.get(); }
    // The controller animating the mesh from those constants; null without
    // them.
    CBipedAnimController* GetAnimController() const { return m_pAnimController.get(); }

    CGameObject* GetInterface(int kind) override;
    void Tick(float dt) override;
    const char* GetTypeName() { return "<Creature>"; }
    void StampTime();
    float GetTimeStamp() const { return m_TimeStamp; }
    // Reads the local player's move and look controls into the creature
    // body's inputs: the look pairs go through the player's response curves,
    // the second pair's vertical turned over by the invert-look setting.
    void ApplyPlayerControl(int32_t player);
    void UpdateAnimation(float dt);
    // Not drawn while it is the level's player's own creature, alive and
    // seen through a first-person camera; otherwise drawn as a body.
    void Render(CRenderContext& context) override;
    using CBody::Render;
    // Where the creature looks from: the first camera attach point marked 1
    // (its field of view to fieldOfView when given), else the mesh's own
    // transform; turned about its Y axis by the creature's pitch. False
    // without a mesh.
    bool GetEyeTransform(CXForm& out, float* fieldOfView = nullptr);
    // The colour of the ground the creature stands on, sampled again only
    // once the contact has moved more than sqrt(0.1) from the last sample;
    // opaque white off the ground.
    uint32_t GetGroundColour() const;
    // Tinted effects take the ground colour.
    CColor* GetEffectColor(CColor* out) const override;

    // ---- AI steering
    void MoveTo(const CVector3& target) override { MoveTo(target, {0, 0, 0}, 1.0f); }
    void MoveTo(const CVector3& target, const CVector3& velocity, float factor);
    void SetMoveDirection(const CVector3& direction) override { SetMoveDirection(direction, 1.0f); }
    void SetMoveDirection(const CVector3& direction, float factor);
    float MoveTowardPoint(const CVector3& point) override;
    float TurnToward(const CVector3& direction) override { return TurnToward(direction, 1.0f); }
    float TurnToward(const CVector3& direction, float factor);
    bool GetWorldTransform(CXForm& out) override;

    // ---- the rules the operations above follow, for callers without a
    // creature body
    // The turn inputs (heading, pitch) toward a direction in the mesh's
    // frame and the angles left on each axis; answers their sum, 0 (and no
    // turn) for a direction already ahead.
    static float ComputeTurnInput(const CVector3& local, const CreatureMoveConstants& move,
                                  float factor, float input[2], float angles[2]);
    // The move of the move controls (forward, back, left, right values):
    // longer than 1 is normalised, then scaled by the speed factor.
    static CVector3 ComputePlayerMove(float forward, float back, float left, float right,
                                      float speedFactor);
    // The walk speed the animation is handed: below 0.1 nothing, up to 0.2
    // ramped to 0.2, above kept.
    static float ShapeWalkSpeed(float speed);
    // The spine twist for a mesh frame and its velocity. Standing, the torso
    // keeps facing where it did and the spine twists toward it, until the
    // angle passes the turning limit (or a quarter of it for more than 3 s):
    // then shuffle names "shuffle_left" or "shuffle_right" to step round,
    // the facing resets and the twist is 0. Moving, the spine twists toward
    // the velocity (backward, away from it) within the moving limit, and the
    // facing becomes the torso direction. Without twist allowed it is 0.
    struct SpineTwistLimits
    {
        bool allowed = false;
        float moving = 0.0f;
        float turning = 0.0f;
    };
    static float ComputeSpineTwist(const CXForm& mesh, const CVector3& velocity,
                                   const SpineTwistLimits& limits, const CVector3& torso, float dt,
                                   CVector3& facing, float& timer, const char*& shuffle);
    // The walk speed handed to the animation: 0 off the ground; the contact
    // velocity along the torso when alongTorso, else its length, negative
    // when it runs against the mesh's forward axis; shaped as above.
    static float ComputeWalkSpeed(bool onGround, const CVector3& contact, bool alongTorso,
                                  const CVector3& torso, const CVector3& forward);
    // The ground-colour rule over a ground contact, the last sampled point
    // and colour (both updated).
    static uint32_t SampleGroundColour(bool onGround, const CHitRecord& contact,
                                       CVector3& lastPoint, uint32_t& colour);

private:
    CCreatureInterface* m_pCreature = nullptr;
    float m_TimeStamp;
    CVector3 m_Facing = {1.0f, 0.0f, 0.0f};
    float m_ShuffleTimer = 0.0f;
    // A cache of the last ground sample, kept up by the colour query.
    mutable uint32_t m_GroundColour = 0xFFFFFFFFu;
    std::unique_ptr<BipedAnimConst> m_pAnimConst;
    // Declared after the constants it reads, so it goes first.
    std::unique_ptr<CBipedAnimController> m_pAnimController;
    mutable CVector3 m_LastGroundPoint = {0.0f, 0.0f, 0.0f};
    std::string m_AnimationName;
};

// A body driven by its vehicle body; it does not tick.
class CVehicle : public CBody, public CControllableObject, public CAIControlInterface
{
public:
    CVehicle();
    CGameObject* GetInterface(int kind) override;
    void Tick(float) override {}
    const char* GetTypeName() { return "<Vehicle>"; }
    void Render(CRenderContext& context) override;
    using CBody::Render;
    CCollisionBody* GetBody() { return GetCollisionBody(); }
};
