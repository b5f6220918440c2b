/*
 * Builds one layered stack of animation expressions on a skeleton and then steers it by moving
 * blend weights. Each mix level contributes its walk cycles, a blend between them and a slot for
 * custom sequences; a blend across the levels and a topmost custom slot lie above. The setters and
 * play calls mostly record targets, and Update steps the live speed, blends and spine angles
 * toward those targets, limited by rates from the constants. Once all but the walking has come to
 * rest, Update takes a short path guarded by m_bSteadyWalk, which is why the inputs here clear
 * that flag.
 */
#include "mesh/BipedAnimController.h"

#include "core/DebugSwitches.h"
#include "core/Random.h"
#include "mesh/AnimationInfo.h"
#include "mesh/BipedAnimConst.h"
#include "mesh/BipedAnimRules.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "mesh/SkeletonNodeInstance.h"
#include "mesh/XFormBlendOperations.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Level i gets marker 200 + i and the top slot the id after the last level, so three levels use
// 200 to 202 and the top slot 203.
constexpr int32_t kBipedFirstMarker = 200;
// The largest finite float: a step with a dt of zero still comes out as 0, where an infinite rate
// would give NaN.
constexpr float kBipedRateMax = 3.4028235e38f;
// Used for stopping on an index outside the list and for sequences that play across the levels.
constexpr float kBipedStopBlend = 0.2f;
constexpr float kBipedQuarterTurn = 1.5707964f;
// Speeds, angle differences and level distances below this count as being at rest.
constexpr float kBipedStill = 0.01f;

// A rate or limit from data: negative and NaN values stop the move.
float NonNegative(float value)
{
    return value > 0.0f ? value : 0.0f;
}

// Turns a blend duration into weight per unit of time: 0.2 gives 5, so a dt of 0.02 moves a weight
// by 0.1. Zero, negative and NaN durations give the maximum rate.
float BipedRateOf(float blendTime)
{
    return blendTime > 0.0f ? 1.0f / blendTime : kBipedRateMax;
}

// The node of that exact name at or below node, depth first.
CXFormNode* FindBipedNode(CXFormNode* node, const char* name)
{
    const char* own = node->GetName();
    // A node without a name can't match, but its children are still searched.
    if (own && std::strcmp(own, name) == 0)
        return node;
    for (CXFormNode* child : node->m_Children)
        if (CXFormNode* found = FindBipedNode(child, name))
            return found;
    return nullptr;
}

// Takes every expression off node and the nodes below it down to the next
// animation roots, as a recursive push reaches them.
void ClearBipedStacks(CXFormNode* node)
{
    node->RemoveAllOperations(false);
    for (CXFormNode* child : node->m_Children)
        if (!child->m_bAnimationRoot)
            ClearBipedStacks(child);
}

// Leaves the expression alone when the value is unchanged, so a blend at rest isn't set again on
// every tick.
void SetBipedBlend(CXFormControlOp* op, float current, float value)
{
    if (value != current)
        op->SetBlendValue(value);
}
} // namespace

// Pushes operands before the blend that combines them, so the order of the pushes is the layout of
// the stack. For a level with two cycles it is: both cycles, cycle blend, idle, marker, slot
// blend. The constants are kept by pointer and read again in Update, so they must outlive the
// controller's use. With either argument null nothing is built and Update does nothing.
CBipedAnimController::CBipedAnimController(CMeshInstance* instance, const BipedAnimConst* constants)
    : m_pInstance(instance), m_pConst(constants)
{
    if (!m_pInstance || !m_pConst)
        return;
    CXFormNode* joint = m_pInstance->GetJointInstance(0);
    m_pRoot = joint ? joint : static_cast<CXFormNode*>(m_pInstance);
    // The controller's expression replaces whatever the joints played
    // (such as the idle the instance started).
    ClearBipedStacks(m_pRoot);

    const CAnimationInfo* info = m_pInstance->m_pAnimInfo;
    // May be null; the idle expressions are pushed all the same, so the layout of the stack
    // doesn't depend on the data having an idle.
    const CAnimationSequence* idle = info ? info->FindSequence("idle", false) : nullptr;
    int32_t marker = kBipedFirstMarker;

    // Each entry of MixLevels gets a level here, even if none of its cycles is found, so one index
    // serves both lists.
    for (const MixLevelConst& source : m_pConst->MixLevels)
    {
        BipedMixLevel level;
        for (const WalkCycleConst& cycle : source.WalkCylces)
        {
            const CAnimationSequence* sequence =
                info ? info->FindSequence(cycle.SequenceName.c_str(), false) : nullptr;
            // A missing sequence is dropped, so positions in m_Cycles can differ from those in
            // WalkCylces; the speed is stored with the keys for that reason.
            if (!sequence)
                continue;
            auto* keys = new CKeySequenceXForm(sequence, 0.0f, 0.0f);
            PushOnSkeleton(keys, false);
            level.m_Cycles.push_back({keys, cycle.Speed, 0.0f});
        }
        for (size_t i = 0; i + 1 < level.m_Cycles.size(); ++i)
        {
            // Speeds 0, 100 and 300 give inverse gaps of 0.01 and 0.005. The last cycle, and one
            // whose successor isn't faster, keeps 0, which makes its share 0 in StepWalkCycles and
            // ends the search there.
            const float gap = level.m_Cycles[i + 1].m_Speed - level.m_Cycles[i].m_Speed;
            if (gap > 0.0f)
                level.m_Cycles[i].m_InvGap = 1.0f / gap;
        }
        if (level.m_Cycles.size() >= 2)
        {
            level.m_pCycleBlend = new CXFormMultiBlendOperation(int(level.m_Cycles.size()));
            PushOnSkeleton(level.m_pCycleBlend, false);
        }
        // The idle is the slot's resting content, and the marker above it is where PlayInSlot
        // later inserts custom sequences. A level without cycles gets no slot blend, so this slot
        // is all it shows.
        PushOnSkeleton(new CKeySequenceXForm(idle, 0.0f, 1.0f), false);
        level.m_MarkerId = marker++;
        m_pRoot->PushMarker(level.m_MarkerId, true, -1);
        if (!level.m_Cycles.empty())
        {
            level.m_pBlend = new CXFormManualBlendOperation(0.0f);
            PushOnSkeleton(level.m_pBlend, false);
        }
        m_Levels.push_back(std::move(level));
    }
    // With a single level there is nothing to blend; the null pointer then stands for a level
    // position of 0 throughout the update.
    if (m_Levels.size() >= 2)
    {
        m_pLevelBlend = new CXFormMultiBlendOperation(int(m_Levels.size()));
        PushOnSkeleton(m_pLevelBlend, false);
    }
    PushOnSkeleton(new CKeySequenceXForm(idle, 0.0f, 1.0f), false);
    m_TopMarkerId = marker;
    m_pRoot->PushMarker(m_TopMarkerId, true, -1);
    // The top slot needs levels beneath it to blend with. Without any, the idle slot pushed above
    // is the whole output and m_pCustomBlend stays null.
    if (!m_Levels.empty())
    {
        m_pCustomBlend = new CXFormManualBlendOperation(0.0f);
        PushOnSkeleton(m_pCustomBlend, true);
    }

    // Each torso joint turns by its share of the spine twist over what the
    // animation gives it.
    CXFormNode* lastTorso = nullptr;
    auto addTurn = [this](CXFormNode* node)
    {
        // The manual transform is the operand and the multiply combines it with the animated
        // result below it. The instance takes both over; the controller keeps just the transform's
        // pointer to write new angles.
        auto* turn = new CManualXForm;
        node->PushOperation(turn, -1, false, false);
        m_pInstance->AddOwnedOperation(turn);
        auto* multiply = new CXFormMultiplyOperation;
        node->PushOperation(multiply, -1, false, false);
        m_pInstance->AddOwnedOperation(multiply);
        return turn;
    };
    for (const std::string& name : m_pConst->TorsoNodes)
    {
        CXFormNode* node = FindBipedNode(m_pInstance, name.c_str());
        // Names not found are skipped, and UpdateSpine divides the angles by the number of joints
        // found, so the total turn stays the same.
        if (!node)
            continue;
        m_TorsoXForms.push_back(addTurn(node));
        lastTorso = node;
    }
    // The root twist is added only when there are torso joints to turn the upper body back again.
    if (!m_TorsoXForms.empty() && joint)
        m_pRootTwist = addTurn(joint);
    if (GetDebugSwitches().m_bEngineDebugging && lastTorso)
        lastTorso->DumpOperationStack();
}

// Deletes none of the expressions: each was handed to the instance with AddOwnedOperation, and the
// pointers here are plain references to them.
CBipedAnimController::~CBipedAnimController() = default;

void CBipedAnimController::PushOnSkeleton(CXFormControlOp* op, bool collapse)
{
    op->m_bSubtree = true;
    m_pRoot->PushOperation(op, -1, collapse, true);
    m_pInstance->AddOwnedOperation(op);
}

// ---------------------------------------------------------------------------
// Inputs and queries

void CBipedAnimController::SetSpineTwist(float angle)
{
    // The steady path in Update skips UpdateSpine, so a new angle would have no effect while the
    // flag stays set.
    m_bSteadyWalk = false;
    m_TargetTwist = angle;
    m_TargetTilt = std::clamp(m_TargetTilt, -kBipedQuarterTurn, kBipedQuarterTurn);
}

void CBipedAnimController::SetSpineTilt(float angle)
{
    m_bSteadyWalk = false;
    const MixLevelConst* level = GetCurrentMixLevelConst();
    // The limit comes from the level selected at the time of the call, and its sign is ignored:
    // with 0.5 or -0.5 an angle of 0.8 becomes 0.5. Without a current level the limit is 0.
    const float limit = level ? NonNegative(std::fabs(level->MaxSpineTilt)) : 0.0f;
    m_TargetTilt = std::clamp(angle, -limit, limit);
}

void CBipedAnimController::SetMixLevel(int32_t level)
{
    // The steady path steps the cycles of m_Level alone and leaves the level blend where it is, so
    // a new level must go through the full update to be faded in.
    m_bSteadyWalk = false;
    // The owner maps its physics state through data; a level outside the
    // list would index past it.
    m_Level = biped_rules::ClampLevelIndex(level, int32_t(m_Levels.size()));
}

const MixLevelConst* CBipedAnimController::GetCurrentMixLevelConst() const
{
    if (!m_pConst || m_Level < 0 || size_t(m_Level) >= m_pConst->MixLevels.size())
        return nullptr;
    return &m_pConst->MixLevels[size_t(m_Level)];
}

const CustomSequenceConst* CBipedAnimController::GetCurrentCustomSequenceConst() const
{
    // The index stays -1 for a sequence that fades in and out by itself, so such a sequence is not
    // reported here.
    if (!m_pConst || m_CustomIndex < 0 || size_t(m_CustomIndex) >= m_pConst->CustomSequences.size())
        return nullptr;
    return &m_pConst->CustomSequences[size_t(m_CustomIndex)];
}

// The facing is the X axis, row 0. With a root twist it is the twisted X axis carried into world
// space, so it follows the turned root and not the torso joints, which turn back.
void CBipedAnimController::GetFacing(CVector3& out) const
{
    if (!m_pInstance)
    {
        out = {1.0f, 0.0f, 0.0f};
        return;
    }
    const CXForm& world = m_pInstance->GetWorldXForm();
    if (m_pRootTwist)
        out = world.RotateVector(m_pRootTwist->m_XForm.Row(0));
    else
        out = world.Row(0);
}

// Looks from the top down: top slot, the current level's slot, then the nearest walk cycle. It
// tests target weights and not live ones, so a custom sequence counts as current from the moment
// it starts to fade in. The result can be null.
CKeySequenceXForm* CBipedAnimController::GetCurrentSequence() const
{
    if (m_CustomTarget == 1.0f || m_Levels.empty())
        return m_pCustomSequence;
    const BipedMixLevel& level = m_Levels[size_t(m_Level)];
    if (level.m_TargetWeight == 1.0f)
        return level.m_pCustomSequence;
    if (level.m_Cycles.empty())
        return nullptr;
    if (!level.m_pCycleBlend)
        return level.m_Cycles.front().m_pKeys;
    // Adding a half rounds to the nearest cycle: position 1.3 gives 1 and 1.6 gives 2. The result
    // is capped at the last cycle, and a NaN position fails the test and gives 0.
    const float position = level.m_pCycleBlend->m_Position + 0.5f;
    const size_t last = level.m_Cycles.size() - 1;
    const size_t nearest = position > 0.0f ? size_t(std::min(position, float(last))) : 0;
    return level.m_Cycles[nearest].m_pKeys;
}

float CBipedAnimController::LevelBlendPosition() const
{
    return m_pLevelBlend ? m_pLevelBlend->m_Position : 0.0f;
}

// ---------------------------------------------------------------------------
// Custom sequences

namespace
{
// The node a sequence plays on: root, or the child its transform keys
// name; null (with a log line) when that child is missing.
CXFormNode* FindBipedSlotTarget(CXFormNode* root, const CAnimationSequence* sequence)
{
    const CAnimationSequence* keys =
        sequence->FindSubSequence(CAnimationSequence::kKindTransformKeys, 0);
    if (!keys || keys->m_Name[0] == '\0')
        return root;
    // The stored name may fill its whole field without a terminator; the zeroed buffer is one byte
    // longer and so ends the string.
    char name[CAnimationSequence::kNameSize + 1] = {};
    std::memcpy(name, keys->m_Name, CAnimationSequence::kNameSize);
    CXFormNode* target = root->FindChildByName(name, false);
    if (!target)
        DebugPrintf("CBipedAnimController: Specified Child Node '%s' does not exist!\n", name);
    return target;
}
} // namespace

// Inserts a sequence at the slot's marker. If the slot is already active, an auto blend fades the
// new sequence in over the old one; if not, the slot's own weight does the fading and no extra
// blend is pushed. Returns null, with nothing pushed, when the named child node is missing.
CKeySequenceXForm* CBipedAnimController::PlayInSlot(const CAnimationSequence* sequence, float start,
                                                    float blendTime, float speed, int32_t markerId,
                                                    bool active)
{
    CXFormNode* target = FindBipedSlotTarget(m_pRoot, sequence);
    if (!target)
        return nullptr;
    auto* keys = new CKeySequenceXForm;
    keys->Reset(sequence, start, speed);
    CXFormAutoBlendOperation* blend = nullptr;
    if (blendTime > 0.0f && active)
        blend = new CXFormAutoBlendOperation(blendTime);
    const bool whole = target == m_pInstance;
    // The collapse argument goes with the last push of the pair: here when there is no blend,
    // otherwise with the blend below.
    target->PushOperation(keys, markerId, blend == nullptr, true);
    keys->m_bSubtree = whole;
    m_pInstance->AddOwnedOperation(keys);
    if (blend)
    {
        target->PushOperation(blend, markerId, true, true);
        blend->m_bSubtree = whole;
        m_pInstance->AddOwnedOperation(blend);
    }
    return keys;
}

void CBipedAnimController::PlayInTopSlot(const CAnimationSequence* sequence, float start,
                                         float blendTime, float speed)
{
    // Checked before any state changes, so that a missing node doesn't raise the slot's weight
    // with no new sequence in it.
    if (!FindBipedSlotTarget(m_pRoot, sequence))
        return;
    // Must be read before the target is overwritten on the next line, or each start would look
    // like a crossfade.
    const bool active = m_CustomTarget != 0.0f;
    m_CustomTarget = 1.0f;
    m_CustomRate = BipedRateOf(blendTime);
    if (CKeySequenceXForm* keys =
            PlayInSlot(sequence, start, blendTime, speed, m_TopMarkerId, active))
        m_pCustomSequence = keys;
}

void CBipedAnimController::PlayAcrossLevels(const char* name, float start, float blendTime,
                                            float speed)
{
    // Lets the top slot fade out, since at full weight it would cover the level slots filled
    // below.
    m_CustomTarget = 0.0f;
    m_CustomRate = BipedRateOf(blendTime);
    const CAnimationInfo* info = m_pInstance->m_pAnimInfo;
    if (!info)
        return;
    for (size_t i = 0; i < m_Levels.size(); ++i)
    {
        BipedMixLevel& level = m_Levels[i];
        char full[2 * CAnimationSequence::kNameSize + 2];
        // A level with the header "Run" looks up "Run_Wave" for the name "Wave". Names too long
        // for the buffer are cut off by snprintf. Levels without such a sequence keep their
        // present target weight.
        std::snprintf(full, sizeof(full), "%s_%s", m_pConst->MixLevels[i].HeaderName.c_str(), name);
        const CAnimationSequence* sequence = info->FindSequence(full, false);
        if (!sequence || !FindBipedSlotTarget(m_pRoot, sequence))
            continue;
        const bool active = level.m_TargetWeight != 0.0f;
        level.m_TargetWeight = 1.0f;
        if (CKeySequenceXForm* keys =
                PlayInSlot(sequence, start, blendTime, speed, level.m_MarkerId, active))
            level.m_pCustomSequence = keys;
    }
}

// Index -1 stops the current sequence and returns true; another index outside the list stops it
// too but returns false. Asking for the recorded index returns true without restarting it.
bool CBipedAnimController::PlayCustomSequence(int32_t index)
{
    if (!m_pInstance || !m_pConst)
        return false;
    m_bSteadyWalk = false;
    if (index == m_CustomIndex)
        return true;
    const auto count = int32_t(m_pConst->CustomSequences.size());
    if (index < 0 || index >= count)
    {
        StopCustomSequence(kBipedStopBlend);
        m_CustomIndex = -1;
        return index == -1;
    }
    const CustomSequenceConst& entry = m_pConst->CustomSequences[size_t(index)];
    if (entry.BlendAcrossStates)
    {
        // A self-fading entry isn't recorded as current, so asking for it again isn't taken for a
        // repeat.
        if (!entry.MixInOutBlend)
            m_CustomIndex = index;
        // Reports success whether or not a level has a matching sequence.
        PlayAcrossLevels(entry.SequenceName.c_str(), 0.0f, kBipedStopBlend, 1.0f);
        return true;
    }

    const CAnimationInfo* info = m_pInstance->m_pAnimInfo;
    std::vector<const CAnimationSequence*> candidates;
    // Single mode looks up one sequence by the entry's name; the other modes collect every
    // sequence that starts with it and leave the choice to ChooseCustomSequences.
    if (info && entry.MultiSequenceMode == biped_rules::kSingle)
    {
        if (const CAnimationSequence* found = info->FindSequence(entry.SequenceName.c_str(), false))
            candidates.push_back(found);
    }
    else if (info)
        info->FindSequencesWithPrefix(entry.SequenceName.c_str(), candidates);
    // With no candidate nothing plays and the custom index stays as it was.
    const std::vector<const CAnimationSequence*> chosen = biped_rules::ChooseCustomSequences(
        entry.MultiSequenceMode, candidates, entry.SequenceName.c_str());
    if (chosen.empty())
        return false;
    if (!entry.MixInOutBlend)
        m_CustomIndex = index;

    // When several are chosen, the first raises the top slot's target, so each later one finds the
    // slot active and crossfades over the one before if the blend time is positive.
    for (const CAnimationSequence* sequence : chosen)
    {
        if (entry.MixInOutBlend)
        {
            // Fades in, plays and fades back out by itself.
            const float e =
                entry.BlendTime > 0.0f
                    ? std::clamp(sequence->m_Duration / entry.BlendTime * 0.5f, 1.0f, 8.0f)
                    : 1000.0f;
            // The middle values grow with the length relative to the blend time: a length of 2
            // with a blend time of 0.5 gives 2 / 0.5 * 0.5 = 2. The result is held between 1 and
            // 8; without a positive blend time it is 1000.
            const float ease[4] = {0.0f, e, e, 0.0f};
            m_pInstance->PlayAnimationEased(sequence, 0.0f, 1.0f, sequence->m_Duration, ease, true,
                                            0);
        }
        else
            PlayInTopSlot(sequence, 0.0f, entry.BlendTime, 1.0f);
    }
    return true;
}

// A null or empty name stops the current sequence. An unknown name returns false and leaves what
// is playing alone; a known one returns true even if PlayCustomSequence then finds nothing to
// play.
bool CBipedAnimController::PlayCustomSequenceByName(const char* name)
{
    if (!name || !*name)
    {
        PlayCustomSequence(-1);
        return true;
    }
    if (!m_pConst)
        return false;
    const int32_t index = m_pConst->FindCustomSequence(name);
    if (index < 0)
        return false;
    PlayCustomSequence(index);
    return true;
}

// Only lowers the targets of all slots; the weights follow during Update. m_CustomIndex is
// untouched here, and PlayCustomSequence resets it after its own call.
void CBipedAnimController::StopCustomSequence(float blendTime)
{
    m_bSteadyWalk = false;
    m_CustomTarget = 0.0f;
    for (BipedMixLevel& level : m_Levels)
        level.m_TargetWeight = 0.0f;
    m_CustomRate = BipedRateOf(blendTime);
}

void CBipedAnimController::TriggerIdle(const MixLevelConst& level)
{
    float sum = 0.0f;
    for (const CustomIdleEntry& entry : level.CustomIdles)
        sum += entry.Weight;
    // Also catches an empty list, whose sum is 0, so back() below has an element to refer to.
    if (!(sum > 0.0f))
        return;
    // Weights 1 and 3 put r between 0 and 4: 0.5 picks the first entry, and 2.5 passes the running
    // sum of 1 and picks the second. The last entry is the fallback if no running sum reaches r.
    const float r = sum * float(EngineRand()) / float(kEngineRandMax);
    const CustomIdleEntry* pick = &level.CustomIdles.back();
    float running = 0.0f;
    for (const CustomIdleEntry& entry : level.CustomIdles)
    {
        running += entry.Weight;
        if (running >= r)
        {
            pick = &entry;
            break;
        }
    }
    PlayCustomSequence(pick->CustomIndex);
    // Reads the index back instead of using the pick, because PlayCustomSequence may have left it
    // at -1.
    m_IdleCustomIndex = m_CustomIndex;
    // Drawn anew for each idle, so the next waiting time differs from the last.
    m_IdleRandom = float(EngineRand()) / float(kEngineRandMax);
    // An idle that left nothing recorded as playing (no sequence, or one
    // that fades out by itself) waits a whole trigger time again instead of
    // starting anew every tick.
    if (m_IdleCustomIndex == -1)
        m_IdleTime = 0.0f;
}

// ---------------------------------------------------------------------------
// Update

inline void CBipedAnimController::UpdateIdle(float dt)
{
    // The two indexes agree when nothing custom plays (both -1) or when the playing sequence is
    // the idle's own. A sequence started from elsewhere makes them differ and so counts as
    // activity.
    const bool idle =
        m_CustomIndex == m_IdleCustomIndex && std::fabs(m_Speed) < kBipedStill &&
        std::fabs(m_TargetSpeed) < kBipedStill && std::fabs(m_Tilt - m_TargetTilt) < kBipedStill &&
        std::fabs(m_Twist - m_TargetTwist) < kBipedStill &&
        (!m_pLevelBlend || std::fabs(float(m_Level) - LevelBlendPosition()) < kBipedStill);
    if (!idle)
    {
        m_IdleTime = 0.0f;
        if (m_IdleCustomIndex != -1)
        {
            // Stops the sequence only if it is still the idle's; one that has replaced it keeps
            // playing.
            if (m_CustomIndex == m_IdleCustomIndex)
                PlayCustomSequence(-1);
            m_IdleCustomIndex = -1;
        }
        return;
    }
    if (m_IdleCustomIndex == -1)
    {
        m_IdleTime += dt;
        const MixLevelConst* level = GetCurrentMixLevelConst();
        // The random value picks a point between the two times: 4 and 10 with 0.5 trigger after 7.
        if (level && !level->CustomIdles.empty() &&
            m_IdleTime >=
                level->MinIdleTriggerTime +
                    (level->MaxIdleTriggerTime - level->MinIdleTriggerTime) * m_IdleRandom)
            TriggerIdle(*level);
        return;
    }
    const CKeySequenceXForm* current = GetCurrentSequence();
    // The idle has run out, so it fades back and the waiting time starts from zero.
    if (!current || current->IsDone())
    {
        m_IdleTime = 0.0f;
        PlayCustomSequence(-1);
        m_IdleCustomIndex = -1;
    }
}

inline void CBipedAnimController::UpdateCycles(float dt)
{
    if (m_Levels.empty())
        return;
    bool visited = false;
    float lastWeight = 0.0f;
    // The level slots share one rate with the top slot, set by the latest play or stop call.
    const float step = m_CustomRate * dt;
    for (BipedMixLevel& level : m_Levels)
    {
        if (!level.m_pBlend)
            continue;
        float weight = level.m_pBlend->m_Weight;
        if (weight != level.m_TargetWeight)
        {
            weight = biped_rules::StepToward(weight, level.m_TargetWeight, step);
            SetBipedBlend(level.m_pBlend, level.m_pBlend->m_Weight, weight);
        }
        visited = true;
        lastWeight = weight;
    }
    if (visited && lastWeight == 1.0f)
        return;

    // Only levels contributing to the blend are stepped: position 1.3 covers levels 1 and 2,
    // position 2 just level 2. Without a level blend the range is level 0 alone.
    int32_t first = 0;
    int32_t end = 0;
    if (m_pLevelBlend)
    {
        const float position = m_pLevelBlend->m_Position;
        const auto last = int32_t(m_Levels.size()) - 1;
        first = std::clamp(int32_t(std::floor(position)), 0, last);
        end = std::clamp(int32_t(std::ceil(position)), 0, last);
    }
    for (int32_t l = first; l <= end; ++l)
        StepWalkCycles(m_Levels[size_t(l)], m_pConst->MixLevels[size_t(l)], dt);
}

inline void CBipedAnimController::StepWalkCycles(BipedMixLevel& level, const MixLevelConst& source,
                                                 float dt)
{
    // A lone cycle runs at its natural speed, whatever the walk speed is.
    if (level.m_Cycles.size() == 1)
    {
        level.m_Cycles.front().m_pKeys->SetSpeed(1.0f);
        return;
    }
    // Levels without cycles have nothing to step.
    if (level.m_Cycles.size() < 2)
        return;
    // The bracket of the walk speed: the first cycle i whose share
    // toward the next is below 1, or the second-to-last.
    const size_t n = level.m_Cycles.size();
    size_t i = 0;
    float f = 0.0f;
    for (;; ++i)
    {
        const WalkCycle& cycle = level.m_Cycles[i];
        // With cycle speeds 0, 100 and 300 and a walk speed of 150, cycle 0 gives 1.5 and the
        // search goes on; cycle 1 gives 50 * 0.005 = 0.25 and ends it. Before shaping, that is
        // blend position 1.25.
        f = (m_Speed - cycle.m_Speed) * cycle.m_InvGap;
        // Stopping at the second-to-last cycle keeps i + 1 a valid index; a share above 1 is cut
        // to 1 below.
        if (f < 1.0f || i + 2 == n)
            break;
    }
    // Speeds from data that are not numbers give no share.
    f = biped_rules::ShapeCycleFraction(f >= 0.0f ? std::min(f, 1.0f) : 0.0f,
                                        source.BlendClampPercent);
    const float blend = float(i) + f;
    SetBipedBlend(level.m_pCycleBlend, level.m_pCycleBlend->m_Position, blend);
    const size_t next = i + 1;
    // The two cycles keep in step: both run through the same fraction
    // of their own length.
    CKeySequenceXForm* a = level.m_Cycles[i].m_pKeys;
    CKeySequenceXForm* b = level.m_Cycles[next].m_pKeys;
    const float da = a->m_pSequence ? a->m_pSequence->m_Duration : 0.0f;
    const float db = b->m_pSequence ? b->m_pSequence->m_Duration : 0.0f;
    // The phase counts whole cycles, using the blended length: 1.0 and 0.6 at a share of 0.5 give
    // 0.8, so a dt of 0.02 adds about 0.025. The small constant keeps the divisor above zero when
    // both lengths are 0.
    level.m_WalkPhase += dt / (da + (db - da) * f + 0.001f);
    // A phase that is infinite or NaN would stay so through every later addition, so it starts
    // over.
    if (!std::isfinite(level.m_WalkPhase))
        level.m_WalkPhase = 0.0f;
    a->SetTime(level.m_WalkPhase * da);
    if (b != a)
        b->SetTime(level.m_WalkPhase * db);
}

void CBipedAnimController::UpdateSpine(float dt)
{
    if (m_TorsoXForms.empty() || (m_Twist == m_TargetTwist && m_Tilt == m_TargetTilt))
        return;
    const MixLevelConst* level = GetCurrentMixLevelConst();
    // Twist and tilt share one step size. Without a level, or with a limit that isn't positive,
    // the step is 0 and both angles stay put.
    const float step = level ? NonNegative(level->MaxTorsoBlendSpeed) * dt : 0.0f;
    const float twist = biped_rules::StepToward(m_Twist, m_TargetTwist, step);
    const float tilt = biped_rules::StepToward(m_Tilt, m_TargetTilt, step);
    const bool twistMoved = twist != m_Twist;
    const bool tiltMoved = tilt != m_Tilt;
    m_Twist = twist;
    m_Tilt = tilt;
    // Tilt doesn't enter the root's transform, so it is rebuilt only for a changed twist. The
    // matrix is written directly, hence the call that tells the nodes afterwards.
    if (twistMoved && m_pRootTwist)
    {
        m_pRootTwist->m_XForm.SetIdentity();
        m_pRootTwist->m_XForm.RotateAboutZ(m_Twist);
        m_pRootTwist->NotifyNodes();
    }
    if (!twistMoved && !tiltMoved)
        return;
    // The root turns by the twist while the torso joints together turn
    // back by the same total about the twist axis.
    const float n = float(m_TorsoXForms.size());
    // Each joint takes an equal part: a twist of 0.6 over three joints is -0.2 each, and a tilt of
    // 0.3 is 0.1 each.
    const float w = -m_Twist / n;
    const float t = m_Tilt / n;
    CXForm turn;
    turn.SetIdentity();
    const CVector3 twistAxis = level ? level->TwistAxis : CVector3{0.0f, 0.0f, 0.0f};
    const CVector3 tiltAxis = level ? level->TiltAxis : CVector3{0.0f, 0.0f, 0.0f};
    // The axes act as factors for separate turns about X, Y and Z, in that order. With tilt axis
    // (0, 1, 0), twist axis (0, 0, 1) and the parts 0.1 and -0.2, each joint turns 0.1 about Y and
    // then -0.2 about Z.
    for (int c = 0; c < 3; ++c)
    {
        if (twistAxis[c] == 0.0f && tiltAxis[c] == 0.0f)
            continue;
        const float angle = tiltAxis[c] * t + twistAxis[c] * w;
        if (c == 0)
            turn.RotateAboutX(angle);
        else if (c == 1)
            turn.RotateAboutY(angle);
        else
            turn.RotateAboutZ(angle);
    }
    for (CManualXForm* torso : m_TorsoXForms)
    {
        torso->m_XForm = turn;
        torso->NotifyNodes();
    }
}

// True when everything the steady path skips is at rest: idle state, spine, level blend and slot
// weights. The comparisons are exact, so a blend slightly short of its target keeps the full
// update running. Speed is left out because the steady path still steps it.
bool CBipedAnimController::IsSettled() const
{
    if (m_Levels.empty() || m_IdleTime != 0.0f || m_IdleCustomIndex != -1 ||
        m_Twist != m_TargetTwist || m_Tilt != m_TargetTilt)
        return false;
    if (m_pCustomBlend && m_pCustomBlend->m_Weight != m_CustomTarget)
        return false;
    if (m_pLevelBlend && m_pLevelBlend->m_Position != float(m_Level))
        return false;
    const BipedMixLevel* last = nullptr;
    for (const BipedMixLevel& level : m_Levels)
    {
        if (!level.m_pBlend)
            continue;
        if (level.m_pBlend->m_Weight != level.m_TargetWeight)
            return false;
        last = &level;
    }
    // A fully shown custom slot on the last level hides every cycle.
    return !last || last->m_pBlend->m_Weight != 1.0f;
}

inline void CBipedAnimController::StepSpeed(const MixLevelConst* source, float dt)
{
    if (source)
    {
        const BipedMixLevel& level = m_Levels[size_t(m_Level)];
        if (!level.m_Cycles.empty() && (!m_pLevelBlend || std::fabs(m_pLevelBlend->m_Position -
                                                                    float(m_Level)) <= kBipedStill))
        {
            // Holds the speed within the level's cycles once the level blend has arrived; during a
            // change of level it is left free. Taking the min and max of both ends allows for
            // speeds listed in either order. The step below comes afterwards, so with a higher
            // target the speed can end up past the range by one step.
            const float lo = level.m_Cycles.front().m_Speed;
            const float hi = level.m_Cycles.back().m_Speed;
            m_Speed = std::max(std::min(m_Speed, std::max(lo, hi)), std::min(lo, hi));
        }
    }
    if (m_Speed != m_TargetSpeed)
    {
        // Without a level the acceleration is 0 and the speed stays as it is.
        const float acceleration = source ? NonNegative(source->MaxBlendAcceleration) : 0.0f;
        m_Speed = biped_rules::StepToward(m_Speed, m_TargetSpeed, acceleration * dt);
    }
}

void CBipedAnimController::Update(float dt)
{
    if (!m_pInstance || !m_pConst)
        return;
    // Steady walking: the speed and the shown level's cycles are all that
    // move (the level is the only one, or the level blend rests on it).
    if (m_bSteadyWalk && std::fabs(m_TargetSpeed) >= kBipedStill)
    {
        // Reached only with a target speed that isn't near zero; a slower target falls through to
        // the full update, where idling is timed.
        const MixLevelConst& source = m_pConst->MixLevels[size_t(m_Level)];
        StepSpeed(&source, dt);
        StepWalkCycles(m_Levels[size_t(m_Level)], source, dt);
        return;
    }
    // Cleared for this tick and decided again at the end, once all blends have been stepped.
    m_bSteadyWalk = false;
    // Walking with nothing idle to stop leaves the idle state as it is.
    if (std::fabs(m_TargetSpeed) < kBipedStill || m_IdleTime != 0.0f || m_IdleCustomIndex != -1)
        UpdateIdle(dt);

    // m_Level stays inside the levels, which follow MixLevels one to one.
    const MixLevelConst* source =
        m_Levels.empty() ? nullptr : &m_pConst->MixLevels[size_t(m_Level)];
    // Runs before the cycles are stepped, so they use this tick's speed.
    StepSpeed(source, dt);

    // The position moves through the levels in between: going from level 0 to 2 at a speed of 4
    // and a dt of 0.05 advances 0.2 per tick and passes level 1.
    if (m_pLevelBlend && m_pLevelBlend->m_Position != float(m_Level))
    {
        const float position =
            biped_rules::StepToward(m_pLevelBlend->m_Position, float(m_Level),
                                    NonNegative(m_pConst->MaxLevelBlendSpeed) * dt);
        SetBipedBlend(m_pLevelBlend, m_pLevelBlend->m_Position, position);
    }

    bool levelsShown = true;
    if (m_pCustomBlend)
    {
        float weight = m_pCustomBlend->m_Weight;
        if (weight != m_CustomTarget)
        {
            weight = biped_rules::StepToward(weight, m_CustomTarget, m_CustomRate * dt);
            SetBipedBlend(m_pCustomBlend, m_pCustomBlend->m_Weight, weight);
        }
        // At full weight the top slot covers the levels, so UpdateCycles is skipped and both the
        // walk phase and the level slot weights hold still until it fades.
        levelsShown = weight != 1.0f;
    }
    if (levelsShown)
        UpdateCycles(dt);

    if (m_Twist != m_TargetTwist || m_Tilt != m_TargetTilt)
        UpdateSpine(dt);

    if (m_CustomIndex < 0)
    {
        // Only considered with no custom sequence recorded, because the steady path would also
        // skip the loop check below.
        m_bSteadyWalk = levelsShown && IsSettled();
        return;
    }
    if (const CustomSequenceConst* entry = GetCurrentCustomSequenceConst())
    {
        // A sequence played across levels is followed through the current level's slot, any other
        // through the top slot.
        const CKeySequenceXForm* keys = entry->BlendAcrossStates && !m_Levels.empty()
                                            ? m_Levels[size_t(m_Level)].m_pCustomSequence
                                            : m_pCustomSequence;
        if (entry->MultiSequenceMode == biped_rules::kRandomForceLoop && keys && keys->IsDone())
        {
            // Again, with a new random pick.
            const int32_t index = m_CustomIndex;
            // Without this reset PlayCustomSequence would take the same index for a repeat and
            // return at once.
            m_CustomIndex = -1;
            PlayCustomSequence(index);
        }
    }
}
