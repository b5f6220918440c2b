#pragma once

#include "core/math/Vector3.h"

#include <cstdint>
#include <vector>

class CKeySequenceXForm;
class CManualXForm;
class CMeshInstance;
class CXFormManualBlendOperation;
class CXFormMultiBlendOperation;
class CXFormNode;
struct BipedAnimConst;
struct CAnimationSequence;
struct CustomSequenceConst;
struct MixLevelConst;

// Animates a walking character's skinned mesh instance from a few inputs: a
// target walk speed, a mix level (stand, crouch, ...), a spine twist and
// tilt, and requests to play named custom sequences. Construction builds
// one fixed expression of operations on every joint's stack; each update
// only moves weights, blend positions, cycle times and twist angles.
//
// On every joint, from the bottom: per mix level its walk cycles under a
// multi blend, its own custom marker and a manual blend between the two;
// a multi blend over the levels; the top custom marker and the top manual
// blend between levels and custom sequence. Torso joints (and the skeleton
// root) add a manual transform multiplied over that.
//
// The operations belong to the instance's owned list (its tick advances and
// frees them); the instance must outlive the controller's use of it, and
// the constants must outlive the controller.
class CBipedAnimController
{
public:
    struct WalkCycle
    {
        CKeySequenceXForm* m_pKeys = nullptr;
        float m_Speed = 0.0f;
        // 1 / (next cycle's Speed - this one's), 0 when that is not positive.
        float m_InvGap = 0.0f;
    };

    struct BipedMixLevel
    {
        // Operand 1 the walk cycles, operand 0 the level's custom slot.
        CXFormManualBlendOperation* m_pBlend = nullptr;
        int32_t m_MarkerId = 0;
        CKeySequenceXForm* m_pCustomSequence = nullptr;
        // Null with fewer than two cycles.
        CXFormMultiBlendOperation* m_pCycleBlend = nullptr;
        std::vector<WalkCycle> m_Cycles;
        float m_TargetWeight = 0.0f;
        float m_BlendRate = 0.0f;
        // Cycles walked; grows with time while the level is shown.
        float m_WalkPhase = 0.0f;
    };

    CBipedAnimController(CMeshInstance* instance, const BipedAnimConst* constants);
    ~CBipedAnimController();
    CBipedAnimController(const CBipedAnimController&) = delete;
    CBipedAnimController& operator=(const CBipedAnimController&) = delete;

    void Update(float dt);

    void SetTargetSpeed(float speed) { m_TargetSpeed = speed; }
    // Stores the twist target and keeps the tilt target within a quarter
    // turn either way.
    void SetSpineTwist(float angle);
    // Clamped to the current level's MaxSpineTilt either way.
    void SetSpineTilt(float angle);
    // The owner's mix level, kept inside the level list.
    void SetMixLevel(int32_t level);

    // Null for an index outside the lists (none playing included).
    const MixLevelConst* GetCurrentMixLevelConst() const;
    const CustomSequenceConst* GetCurrentCustomSequenceConst() const;
    // The root twist's forward axis in world space; the instance's forward
    // axis without a root twist.
    void GetFacing(CVector3& out) const;
    // The key sequence shown now: the custom one when it is fully blended
    // in, else the level's custom one when that is, else the walk cycle
    // nearest the cycle blend position. Null when there is none.
    CKeySequenceXForm* GetCurrentSequence() const;

    // False only for an index beyond the entries; such an index (-1
    // included) stops the custom sequence.
    bool PlayCustomSequence(int32_t index);
    // An empty or null name stops the custom sequence; false for a name no
    // entry has (letter case ignored).
    bool PlayCustomSequenceByName(const char* name);
    // Fades every custom sequence out over the blend time.
    void StopCustomSequence(float blendTime);

    // ---- state, for the owner and for tests
    float GetSpeed() const { return m_Speed; }
    float GetTargetSpeed() const { return m_TargetSpeed; }
    float GetTwist() const { return m_Twist; }
    float GetTilt() const { return m_Tilt; }
    float GetTargetTilt() const { return m_TargetTilt; }
    int32_t GetMixLevel() const { return m_Level; }
    int32_t GetCustomIndex() const { return m_CustomIndex; }
    int32_t GetIdleCustomIndex() const { return m_IdleCustomIndex; }
    float GetIdleTime() const { return m_IdleTime; }
    float GetCustomTarget() const { return m_CustomTarget; }
    const std::vector<BipedMixLevel>& GetLevels() const { return m_Levels; }
    CXFormManualBlendOperation* GetCustomBlend() const { return m_pCustomBlend; }
    CXFormMultiBlendOperation* GetLevelBlend() const { return m_pLevelBlend; }
    CKeySequenceXForm* GetCustomSequence() const { return m_pCustomSequence; }
    CManualXForm* GetRootTwist() const { return m_pRootTwist; }
    const std::vector<CManualXForm*>& GetTorsoXForms() const { return m_TorsoXForms; }
    CXFormNode* GetSkeletonRoot() const { return m_pRoot; }

private:
    // The key sequence put in a custom slot: pushed below the marker on
    // the sequence's target node (the root, or the child its transform
    // keys name), cross-fading over blendTime with what the slot held when
    // active. Null when the target node is missing.
    CKeySequenceXForm* PlayInSlot(const CAnimationSequence* sequence, float start, float blendTime,
                                  float speed, int32_t markerId, bool active);
    void PlayInTopSlot(const CAnimationSequence* sequence, float start, float blendTime,
                       float speed);
    void PlayAcrossLevels(const char* name, float start, float blendTime, float speed);
    void TriggerIdle(const MixLevelConst& level);
    void UpdateIdle(float dt);
    void UpdateCycles(float dt);
    // One level's walk: the cycle blend position for the walk speed and the
    // two bracketing cycles' times, kept in step.
    void StepWalkCycles(BipedMixLevel& level, const MixLevelConst& source, float dt);
    // The walk speed clamped into the shown level's cycle speeds, then
    // stepped toward the target.
    void StepSpeed(const MixLevelConst* source, float dt);
    void UpdateSpine(float dt);
    float LevelBlendPosition() const;
    // Nothing but the walk would change at the next update: no idle, level,
    // twist, tilt or weight blend under way, and the cycles shown.
    bool IsSettled() const;
    // Registers op in the instance's owned list and pushes it on the
    // skeleton root and every node below it.
    void PushOnSkeleton(class CXFormControlOp* op, bool collapse);

    CMeshInstance* m_pInstance = nullptr;
    const BipedAnimConst* m_pConst = nullptr;
    CXFormManualBlendOperation* m_pCustomBlend = nullptr;
    int32_t m_TopMarkerId = 0;
    CKeySequenceXForm* m_pCustomSequence = nullptr;
    CXFormMultiBlendOperation* m_pLevelBlend = nullptr;
    float m_CustomTarget = 0.0f;
    float m_CustomRate = 0.0f;
    std::vector<BipedMixLevel> m_Levels;
    int32_t m_Level = 0;
    CManualXForm* m_pRootTwist = nullptr;
    std::vector<CManualXForm*> m_TorsoXForms;
    float m_TargetTwist = 0.0f;
    float m_TargetTilt = 0.0f;
    float m_TargetSpeed = 0.0f;
    float m_Twist = 0.0f;
    float m_Tilt = 0.0f;
    float m_Speed = 0.0f;
    int32_t m_CustomIndex = -1;
    float m_IdleTime = 0.0f;
    float m_IdleRandom = 0.0f;
    int32_t m_IdleCustomIndex = -1;
    // Set by an update that left everything settled but the walk (no
    // custom sequence, idle, level, twist or tilt blend under way); any
    // input other than the target speed clears it. While it is set and the
    // target speed is not still, an update only steps the speed and the
    // shown level's cycles: the rest would change nothing.
    bool m_bSteadyWalk = false;
    // The skeleton's root joint, or the instance itself for a mesh without
    // joints.
    CXFormNode* m_pRoot = nullptr;
};
