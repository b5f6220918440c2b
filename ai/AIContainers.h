/*
 * Declares actions that run other actions in order, together, on a condition, by state, by
 * precedence, by weighted chance or by reference, plus the byte layouts of their constants. The
 * offsets have to agree with the member order given by each CreateConstantsDef, because the
 * running code reads the records by offset alone. The raw child pointers are owning ones, deleted
 * by the destructors, so copying a container would lead to double deletion.
 */
#pragma once

#include "ai/AIScript.h"
#include "assets/MultiParamDef.h"
#include "assets/VectorParamDef.h"

#include <vector>

// Container actions: they build trees from other actions. Each owns its
// running children, makes them with CAIMan::CreateAction and starts them on
// its own host; conditions are evaluated with CAIMan::EvaluatePredicate.

// Record layouts of the containers' constants (packed value blocks).
namespace ai_layout
{
// Both Script and Predicate members take up one block of this size, so the offsets below count in
// multiples of it.
constexpr uint32_t kPoly = CPolyParamDef::kDataSize;
constexpr uint32_t kVector = CVectorParamDef::kDataSize;
constexpr uint32_t kText = CParamDef::kPointerSize;

// "PredicateActionConst"
constexpr uint32_t kCondAction = 0;
constexpr uint32_t kCondStart = kPoly;
constexpr uint32_t kCondEnd = 2 * kPoly;
// Follows one Script and two Predicates, hence three blocks.
constexpr uint32_t kCondMaxTimes = 3 * kPoly;
// "StateConst"
constexpr uint32_t kStateName = 0;
constexpr uint32_t kStateAction = kText;
constexpr uint32_t kStateTransitions = kText + kPoly;
// Also the stride between states in the vector; a new member has to be added here as well.
constexpr uint32_t kStateSize = kText + kPoly + kVector;
// "StateTransitionConst"
constexpr uint32_t kTransitionTarget = 0;
// The 4 bytes before it hold the integer TargetState.
constexpr uint32_t kTransitionCondition = 4;
constexpr uint32_t kTransitionSize = 4 + kPoly;
// "EventResponse"
constexpr uint32_t kResponseCondition = 0;
constexpr uint32_t kResponseAction = kPoly;
constexpr uint32_t kResponsePriority = 2 * kPoly;
constexpr uint32_t kResponseContinuous = 2 * kPoly + 4;
// Two poly blocks plus 4 bytes each for Priority and Continuous. The sort and the defaults are
// skipped if the real record size differs from this.
constexpr uint32_t kResponseSize = 2 * kPoly + 8;
// "WeightedAction"
constexpr uint32_t kWeightedAction = 0;
constexpr uint32_t kWeightedWeight = kPoly;
// One Script block and a 4-byte float weight.
constexpr uint32_t kWeightedSize = kPoly + 4;
} // namespace ai_layout

// A reaction of a prioritized list: Condition, Action, Priority (1.0 by
// default) and Continuous.
class CEventResponseParamDef : public CMultiParamDef
{
public:
    CEventResponseParamDef();
    void InitValue(void* value) const override;
};

// The prioritized list's responses. Written as text, the list first puts
// itself in order of Priority, highest first (a stable selection: of equal
// priorities the earlier stays first). Reading keeps the stored order.
class CEventResponseVectorDef : public CVectorParamDef
{
public:
    explicit CEventResponseVectorDef(CParamDef* element);
    void WriteValueText(void* value, std::string& text, int level) const override;
    // Const describes the definition object; the value passed in is rearranged.
    void SortByPriority(void* value) const;
};

// Helpers shared by the containers and the leaf actions.
CAIActionScript* CreateChildAction(const void* scriptValue, CAIGameObject* host);
float EvaluateCondition(const void* predicateValue, CAIGameObject* host);

// Plays its scripts one after another, with at most one child alive at a time, and finishes after
// the last.
class CActionSequence : public CAIActionScript
{
public:
    ~CActionSequence() override;
    bool Update(float dt) override;
    void Start(CAIGameObject* host) override;
    void Pause() override;
    void Render(CRenderContext* context) override;
    const char* GetTypeName() const override { return "Action Sequence"; }
    CAIActionScript* New() const override { return new CActionSequence; }
    CParamDef* CreateConstantsDef() override;
    bool InitConstants(void* record, void* previous) override;

private:
    // Index of the element to create next, not of the running one: while element 0 runs this is 1.
    // It is -1 before Start.
    int32_t m_NextIndex = -1;
    CAIActionScript* m_pChild = nullptr;
};

// Runs its children side by side and finishes when the last of them does. They are made in
// SetConstants or handed to the constructor, so Start only has to start those that have no host
// yet.
class CSimulAction : public CAIActionScript
{
public:
    CSimulAction() = default;
    // Over actions that already run (taken over; empty slots allowed).
    explicit CSimulAction(std::vector<CAIActionScript*> children);
    ~CSimulAction() override;
    bool Update(float dt) override;
    void Start(CAIGameObject* host) override;
    void Pause() override;
    void SetConstants(void* record) override;
    void Render(CRenderContext* context) override;
    const char* GetTypeName() const override { return "Simultaneous Actions"; }
    CAIActionScript* New() const override { return new CSimulAction; }
    CParamDef* CreateConstantsDef() override;
    bool InitConstants(void* record, void* previous) override;

    // Entries may be null, for finished children or failed creations, and the pointers remain
    // owned by this action.
    const std::vector<CAIActionScript*>& GetChildren() const { return m_Children; }

private:
    std::vector<CAIActionScript*> m_Children;
    // False until children have been supplied; Update reports finished while it is.
    bool m_bHaveChildren = false;
};

// Runs one action up to a maximum number of times, each run begun by a start condition and ended
// by the action itself or by an end condition.
class CPredicateAction : public CAIActionScript
{
public:
    ~CPredicateAction() override;
    bool Update(float dt) override;
    void Pause() override;
    void Render(CRenderContext* context) override;
    const char* GetTypeName() const override { return "Conditional"; }
    CAIActionScript* New() const override { return new CPredicateAction; }
    CParamDef* CreateConstantsDef() override;
    bool InitConstants(void* record, void* previous) override;

private:
    CAIActionScript* m_pChild = nullptr;
    // Runs that have ended. Nothing in this class sets it back to 0.
    uint32_t m_RunCount = 0;
};

// Runs the action of one state at a time and moves between states by testing the current state's
// transitions at intervals.
class CStateMachineAction : public CAIActionScript
{
public:
    ~CStateMachineAction() override;
    bool Update(float dt) override;
    void Start(CAIGameObject* host) override;
    void Pause() override;
    void Render(CRenderContext* context) override;
    const char* GetTypeName() const override { return "State Machine"; }
    CAIActionScript* New() const override { return new CStateMachineAction; }
    CParamDef* CreateConstantsDef() override;
    bool InitConstants(void* record, void* previous) override;

    int32_t GetCurrentState() const { return m_CurrentState; }

private:
    void EnterState(int32_t index);

    // Index into the state vector; -1 means not started or finished.
    int32_t m_CurrentState = -1;
    CAIActionScript* m_pChild = nullptr;
    // Time gathered from dt since the transitions were last tested.
    float m_Accumulated = 0.0f;
};

// Runs one of several responses, chosen by list order among those whose conditions hold, and does
// not finish by itself.
class CPriorityList : public CAIActionScript
{
public:
    ~CPriorityList() override;
    bool Update(float dt) override;
    void Start(CAIGameObject* host) override;
    void Pause() override;
    void Render(CRenderContext* context) override;
    const char* GetTypeName() const override { return "Prioritized Actions"; }
    CAIActionScript* New() const override { return new CPriorityList; }
    CParamDef* CreateConstantsDef() override;
    bool InitConstants(void* record, void* previous) override;

private:
    void DeleteSlots();

    // Parallel to the response vector: slot i holds the action of response i, or null if it is not
    // alive. Paused continuous responses keep theirs, so several may be set at once.
    std::vector<CAIActionScript*> m_Slots;
    // Active response; equal to the slot count when there is none.
    uint32_t m_Current = 0;
};

// Picks one of its weighted actions at Start and then behaves like that action until started
// again.
class CDicerollAction : public CAIActionScript
{
public:
    ~CDicerollAction() override;
    bool Update(float dt) override;
    void Start(CAIGameObject* host) override;
    void Pause() override;
    void Render(CRenderContext* context) override;
    const char* GetTypeName() const override { return "Diceroll Action"; }
    CAIActionScript* New() const override { return new CDicerollAction; }
    CParamDef* CreateConstantsDef() override;
    bool InitConstants(void* record, void* previous) override;

private:
    CAIActionScript* m_pChild = nullptr;
};

// Runs a script stored elsewhere in the world data set, so that several actions can share one
// definition while each owns its own running child.
class CXRefAction : public CAIActionScript
{
public:
    ~CXRefAction() override;
    bool Update(float dt) override;
    void Start(CAIGameObject* host) override;
    void Pause() override;
    void SetConstants(void* record) override;
    void Render(CRenderContext* context) override;
    const char* GetTypeName() const override { return "XRef Action"; }
    CAIActionScript* New() const override { return new CXRefAction; }
    CParamDef* CreateConstantsDef() override;

private:
    // Borrowed script value, null if the reference could not be resolved.
    void* m_pReferenced = nullptr;
    CAIActionScript* m_pChild = nullptr;
};
