#pragma once

#include "core/math/HitRecord.h"
#include "physics/ContactBody.h"
#include "physics/objects/BodyConstants.h"

#include <cstdint>
#include <vector>

class CCreatureBody;

// What the world's CreateCreatureBody makes a creature body from.
struct CCreatureDescription
{
    CreatureConstants m_Constants;
    // The data set's record the constants were read from (null when they
    // came from elsewhere); the body only compares it, never reads it.
    const void* m_pConstantsSource = nullptr;
    CXForm m_Transform;
    OMCollisionShape* m_pShape = nullptr; // taken by the body

    CCreatureDescription() { m_Transform.SetIdentity(); }
};

// The movement controller of a creature body: move and turn inputs become
// velocity, heading, pitch and roll; it tracks the ground under the
// creature and orients the creature's mesh to it.
class CCreatureInterface
{
public:
    // The most up vectors the mesh orientation averages: a few hundred
    // covers any sane buffer at any frame rate.
    static constexpr uint32_t kMaxOrientationEntries = 512;

    CCreatureInterface(CCreatureBody* body, const CreatureConstants* constants);

    void SetMoveInput(const CVector3& input) { m_MoveInput = input; }
    void SetTurnInput(float heading, float pitch)
    {
        m_TurnInput[0] = heading;
        m_TurnInput[1] = pitch;
    }
    const CVector3& GetMoveInput() const { return m_MoveInput; }
    // 0 the heading, 1 the pitch.
    float GetTurnInput(int axis) const { return m_TurnInput[axis]; }
    float GetTurnInputSquared() const
    {
        return m_TurnInput[0] * m_TurnInput[0] + m_TurnInput[1] * m_TurnInput[1];
    }
    void SetTurnLimits(float heading, float pitch);
    void SetOrientationFromTransform(const CXForm& transform);
    // The current move state; with none listed, a default "Walk".
    const CreatureMoveConstants& GetMoveState() const;
    uint32_t GetMoveStateIndex() const { return m_MoveState; }
    void SetMoveState(uint32_t index);
    void ResetGroundContact();
    void UpdateGroundContact(float dt);
    CVector3 ComputeVelocity(float dt);
    void ComputeMeshOffset(CXForm& out, float dt);

    float GetHeading() const { return m_Heading; }
    float GetPitch() const { return m_Pitch; }
    float GetRoll() const { return m_Roll; }
    bool IsOnGround() const { return m_bOnGround; }
    const CHitRecord& GetGroundContact() const { return m_GroundContact; }
    float GetGroundAngle() const { return m_GroundAngle; }
    float GetStateTime() const { return m_StateTime; }
    // The last power scale (with the slope's share) and input scale
    // ComputeVelocity used.
    float GetPowerScale() const { return m_PowerScale; }
    float GetInputScale() const { return m_InputScale; }
    uint32_t GetOrientationCapacity() const { return uint32_t(m_Orientations.size()); }
    void ZeroTurnRates() { m_HeadingRate = m_PitchRate = 0.0f; }
    void SetBoost(bool on) { m_bBoost = on; }

    // Whoever drives the creature may set these; they start cleared.
    float m_TurnAccelerationScale = 1.0f;
    bool m_bAlwaysLimit = false;

private:
    friend class CCreatureBody;
    CVector3 AverageUp(const CVector3& up, uint32_t count);

    CCreatureBody* m_pBody;
    const CreatureConstants* m_pConstants;
    CVector3 m_MoveInput = {0.0f, 0.0f, 0.0f};
    float m_EffectiveInput[3] = {0.0f, 0.0f, 0.0f};
    float m_TurnInput[2] = {0.0f, 0.0f};
    float m_TurnLimits[4];
    uint32_t m_MoveState = 0;
    float m_StateTime = 0.0f;
    float m_Roll = 0.0f;
    float m_HeadingRate = 0.0f;
    float m_PitchRate = 0.0f;
    float m_Heading = 0.0f;
    float m_Pitch = 0.0f;
    bool m_bOnGround = false;
    float m_GroundTime = 0.0f;
    float m_GroundLostTime = 10.0f;
    CVector3 m_UpReference = {0.0f, 0.0f, 1.0f};
    float m_GroundAngle = 0.0f;
    CHitRecord m_GroundContact;
    CVector3 m_GroundSlide = {0.0f, 0.0f, 0.0f};
    std::vector<CVector3> m_Orientations; // ring of up vectors
    uint32_t m_OrientationCount = 0;
    uint32_t m_OrientationNext = 0;
    CVector3 m_StillPosition = {0.0f, 0.0f, 0.0f};
    float m_StillTime = 0.0f;
    bool m_bBoost = false;
    float m_PowerScale = 1.0f;
    float m_InputScale = 1.0f;
    CVector3 m_MeshOffset = {0.0f, 0.0f, 0.0f};
};

// A simple body driven by its controller: kind 6.
class CCreatureBody : public CSimpleBody
{
public:
    explicit CCreatureBody(const CCreatureDescription& description);

    void SetTransform(const CXForm& transform) override;
    void SetPosition(const CVector3& position) override;
    void SetPaused(bool paused) override;
    void Integrate(float dt) override;
    void AfterMove(float dt, const CVector3& displacement) override;
    void RemoveContacts(CCollisionBody* body, CContact* contact) override;
    CCreatureInterface* GetCreatureInterface(bool flag) override
    {
        return flag ? nullptr : &m_Controller;
    }
    CCreatureInterface& Controller() { return m_Controller; }
    const CreatureConstants& GetConstants() const { return m_Constants; }
    // The record the constants were read from; an identity only: the data
    // set may since have let it go.
    const void* GetConstantsSource() const { return m_pConstantsSource; }

private:
    CreatureConstants m_Constants;
    const void* m_pConstantsSource;
    CCreatureInterface m_Controller;
};
