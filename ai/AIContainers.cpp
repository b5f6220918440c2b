/*
 * Runs trees of AI actions described by packed constant records. A container reads its record
 * through the ai_layout offsets, gets a child from the current AI manager, starts it on its own
 * host and passes Update, Pause and Render down to it; true from Update means finished. Records
 * are read in place through m_pConstants, so a record has to outlive the action using it. Start
 * belongs before Update, since it stores the host that children and conditions need.
 * CreateConstantsDef describes a record's fields, and InitConstants prepares a new record so that
 * an existing script can be wrapped inside the container.
 */
#include "ai/AIContainers.h"

#include "ai/AIMan.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/Random.h"
#include "platform/DebugPrint.h"

#include <cstring>

using namespace ai_layout;

namespace
{

const void* At(const void* record, uint32_t offset)
{
    return ParamOffset(record, offset);
}

// Takes the pointer by reference so that the owner's slot becomes null along with the deletion;
// the containers read a null slot as "no child running".
void DeleteAction(CAIActionScript*& action)
{
    delete action;
    action = nullptr;
}

// The element count and element i of a vector value (its elements of the
// given size).
uint32_t Count(const void* vector)
{
    // A null vector counts as empty, so containers without constants go through their normal
    // end-of-list path.
    return vector ? CVectorParamDef::GetCount(vector) : 0;
}
const void* Element(const void* vector, uint32_t index, uint32_t size)
{
    // There is no range check here: callers compare the index with Count first. The index is
    // widened before the multiplication so that the byte offset is computed in size_t.
    return ParamOffset(CVectorParamDef::GetArray(vector), size_t(index) * size);
}

// Gives a vector value of a record type one element and moves previous (a
// script value) into it at offset.
bool AdoptIntoNewElement(const char* vectorType, void* vector, uint32_t offset, void* previous)
{
    auto* def = dynamic_cast<CVectorParamDef*>(FindParamDefByName(vectorType));
    // On this early exit previous has not been touched, so its value still belongs to the caller.
    if (!def || !previous)
        return false;
    // Inserting at index 0 means the element fetched next is the new one, even if the vector
    // already held others.
    def->InsertElement(vector, 0);
    void* element = def->GetElement(vector, 0);
    void* at = ParamOffset(element, offset);
    // The script value already in the new element is destroyed first, because AdoptValue is about
    // to put previous in its place.
    if (CParamDef* script = FindParamDefByName("Script"))
        script->DestroyValue(at);
    AdoptValue(at, previous);
    return true;
}

// Builds a record type whose members lie in the order of the list. The ai_layout offsets rely on
// that order, so reordering, inserting or retyping a member means changing the matching constants
// too. The new definition is handed to the caller.
CParamDef*
MakeRecord(const char* name,
           std::initializer_list<std::tuple<const char*, const char*, const char*>> members)
{
    auto* record = new CMultiParamDef(name);
    for (const auto& [type, member, help] : members)
        record->AddMember(FindParamDefByName(type), member, help, 0);
    return record;
}
} // namespace

// Returns a child that is already started, so the caller may update it at once and owns it from
// then on. Null comes back when there is no current manager or the manager makes no action from
// the value.
CAIActionScript* CreateChildAction(const void* scriptValue, CAIGameObject* host)
{
    const CAIMan* man = GetCurrentAIManager();
    CAIActionScript* child = man ? man->CreateAction(scriptValue) : nullptr;
    if (child)
        child->Start(host);
    return child;
}

// Callers treat a result above 0 as true, so without a manager each condition reads as false.
float EvaluateCondition(const void* predicateValue, CAIGameObject* host)
{
    const CAIMan* man = GetCurrentAIManager();
    return man ? man->EvaluatePredicate(predicateValue, host) : 0.0f;
}

// ---------------------------------------------------------------------------
// Event responses

CEventResponseParamDef::CEventResponseParamDef() : CMultiParamDef("EventResponse")
{
    // These four calls fix the record layout: Condition at 0, Action at kPoly, Priority at 2 *
    // kPoly and Continuous 4 bytes later.
    AddMember(FindParamDefByName("Predicate"), "Condition", nullptr, 0);
    AddMember(FindParamDefByName("Script"), "Action", nullptr, 0);
    AddMember(FindParamDefByName("Number"), "Priority", nullptr, 0);
    AddMember(FindParamDefByName("Boolean"), "Continuous", nullptr, 0);
}

void CEventResponseParamDef::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    // The fixed offsets below fit just this record size; with any other size the base defaults
    // stand and nothing is written past the members.
    if (GetDataSize() != kResponseSize)
        return;
    ParamStore(ParamOffset(value, kResponsePriority), 1.0f);
    ParamStore(ParamOffset(value, kResponseContinuous), uint32_t(0));
}

CEventResponseVectorDef::CEventResponseVectorDef(CParamDef* element) : CVectorParamDef(element) {}

// Selection sort in place, highest priority first. Priorities 1, 3, 2 become 3, 1, 2 after the
// first pass and 3, 2, 1 after the second. The scan replaces its candidate on a strictly higher
// priority, so a list already in order is left without any copying.
void CEventResponseVectorDef::SortByPriority(void* value) const
{
    const uint32_t count = GetCount(value);
    const uint32_t size = GetElementDef()->GetDataSize();
    // The swap and the priority offset assume records of kResponseSize; lists of zero or one
    // element need no work.
    if (size != kResponseSize || count < 2)
        return;
    std::vector<uint8_t> swap(size);
    for (uint32_t i = 0; i + 1 < count; ++i)
    {
        uint32_t best = i;
        float bestPriority = RecordLoad<float>(GetElement(value, i), kResponsePriority);
        for (uint32_t j = i + 1; j < count; ++j)
        {
            const float priority = RecordLoad<float>(GetElement(value, j), kResponsePriority);
            if (priority > bestPriority)
            {
                best = j;
                bestPriority = priority;
            }
        }
        if (best == i)
            continue;
        // Values move by plain byte copies.
        std::memcpy(swap.data(), GetElement(value, i), size);
        std::memcpy(GetElement(value, i), GetElement(value, best), size);
        std::memcpy(GetElement(value, best), swap.data(), size);
    }
}

// Writing reorders the value itself, not a copy. That matters beyond the text, because
// CPriorityList picks responses by their index and does not read Priority while running.
void CEventResponseVectorDef::WriteValueText(void* value, std::string& text, int level) const
{
    SortByPriority(value);
    CVectorParamDef::WriteValueText(value, text, level);
}

// ---------------------------------------------------------------------------
// Sequence

CActionSequence::~CActionSequence()
{
    delete m_pChild;
}

// Drops a child left from an earlier run and rewinds. No child is made here; the first Update
// creates it.
void CActionSequence::Start(CAIGameObject* host)
{
    m_pHost = host;
    DeleteAction(m_pChild);
    m_NextIndex = 0;
}

bool CActionSequence::Update(float dt)
{
    // Keeps going until a child is still busy or the list ends. With three elements whose first
    // finishes at once, a single Update runs the first, deletes it, creates the second and updates
    // that with the same full dt.
    for (;;)
    {
        if (!m_pChild)
        {
            // The sign is tested before the unsigned cast, so the initial -1 of a sequence that
            // was not started reports finished.
            if (m_NextIndex < 0 || uint32_t(m_NextIndex) >= Count(m_pConstants))
                return true;
            const void* element = Element(m_pConstants, uint32_t(m_NextIndex), kPoly);
            m_pChild = CreateChildAction(element, m_pHost);
            if (!m_pChild)
                DebugPrintf("CActionSequence: Bad Script Reference!\n");
            // The index advances even when no child could be made; otherwise the loop would retry
            // the same bad element forever.
            ++m_NextIndex;
            continue;
        }
        if (!m_pChild->Update(dt))
            return false;
        // A child that finishes at once lets the next one run in this update.
        DeleteAction(m_pChild);
    }
}

void CActionSequence::Pause()
{
    if (m_pChild)
        m_pChild->Pause();
}

void CActionSequence::Render(CRenderContext* context)
{
    if (m_pChild)
        m_pChild->Render(context);
}

// The constants are a bare script vector with no record around it, which is why InitConstants
// passes the record itself as the vector, with offset 0.
CParamDef* CActionSequence::CreateConstantsDef()
{
    return FindParamDefByName("ScriptVector");
}

bool CActionSequence::InitConstants(void* record, void* previous)
{
    return AdoptIntoNewElement("ScriptVector", record, 0, previous);
}

// ---------------------------------------------------------------------------
// Simultaneous

CSimulAction::CSimulAction(std::vector<CAIActionScript*> children)
    : m_Children(std::move(children)), m_bHaveChildren(true)
{
}

CSimulAction::~CSimulAction()
{
    for (CAIActionScript* child : m_Children)
        delete child;
}

// Children are created here but not started; Start does that once the host is known. Children from
// earlier constants are deleted first, and an element that yields no action leaves a null slot.
void CSimulAction::SetConstants(void* record)
{
    m_pConstants = record;
    for (CAIActionScript* child : m_Children)
        delete child;
    m_Children.clear();
    const uint32_t count = Count(record);
    const CAIMan* man = GetCurrentAIManager();
    for (uint32_t i = 0; i < count; ++i)
        m_Children.push_back(man ? man->CreateAction(Element(record, i, kPoly)) : nullptr);
    m_bHaveChildren = true;
}

void CSimulAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    // A child that runs already keeps its host.
    for (CAIActionScript* child : m_Children)
        if (child && !child->GetHost())
            child->Start(host);
}

// Updates each remaining child once per call and reports finished when none is left running. With
// two children of which one ends early, that one is deleted and its slot nulled, and the result
// stays false until the other ends. A list of empty slots finishes at once.
bool CSimulAction::Update(float dt)
{
    if (!m_bHaveChildren)
        return true;
    bool finished = true;
    // Bound by reference so that DeleteAction clears the slot in the vector and not a local copy.
    for (CAIActionScript*& child : m_Children)
    {
        if (!child)
            continue;
        if (child->Update(dt))
            DeleteAction(child);
        else
            finished = false;
    }
    return finished;
}

void CSimulAction::Pause()
{
    for (CAIActionScript* child : m_Children)
        if (child)
            child->Pause();
}

void CSimulAction::Render(CRenderContext* context)
{
    for (CAIActionScript* child : m_Children)
        if (child)
            child->Render(context);
}

CParamDef* CSimulAction::CreateConstantsDef()
{
    return FindParamDefByName("ScriptVector");
}

bool CSimulAction::InitConstants(void* record, void* previous)
{
    return AdoptIntoNewElement("ScriptVector", record, 0, previous);
}

// ---------------------------------------------------------------------------
// Conditional

CPredicateAction::~CPredicateAction()
{
    delete m_pChild;
}

// Waits for the start condition, runs the action, and repeats until the allowed number of runs has
// ended. With a maximum of 2, the end of the first run gives false and a later Update tests the
// start condition again; the end of the second run gives true.
bool CPredicateAction::Update(float dt)
{
    if (!m_pConstants)
        return true;
    // Read as unsigned, so a stored -1 becomes 4294967295 and is practically unlimited, while 0
    // creates no child and finishes on the first Update.
    const uint32_t maxTimes = RecordLoad<uint32_t>(m_pConstants, kCondMaxTimes);
    if (!m_pChild && m_RunCount < maxTimes)
    {
        if (EvaluateCondition(At(m_pConstants, kCondStart), m_pHost) > 0.0f)
        {
            m_pChild = CreateChildAction(At(m_pConstants, kCondAction), m_pHost);
            // A failed creation does not count as a run, so the next Update tests the start
            // condition and tries again.
            if (!m_pChild)
                DebugPrintf("Null Script!\n");
        }
    }
    if (m_pChild)
    {
        // The child is updated before the end condition is looked at, so a run gets at least one
        // update even if that condition already holds.
        const bool done = m_pChild->Update(dt);
        const bool ended = EvaluateCondition(At(m_pConstants, kCondEnd), m_pHost) > 0.0f;
        if (done || ended)
        {
            DeleteAction(m_pChild);
            // A run counts the same whether the child finished or the end condition cut it short.
            ++m_RunCount;
        }
    }
    return m_RunCount >= maxTimes;
}

void CPredicateAction::Pause()
{
    if (m_pChild)
        m_pChild->Pause();
}

void CPredicateAction::Render(CRenderContext* context)
{
    if (m_pChild)
        m_pChild->Render(context);
}

CParamDef* CPredicateAction::CreateConstantsDef()
{
    // The member order has to match kCondAction, kCondStart, kCondEnd and kCondMaxTimes.
    return RegisterOrFindParamDef(
        "PredicateActionConst",
        []
        {
            return MakeRecord(
                "PredicateActionConst",
                {{"Script", "Action", "Action to perform"},
                 {"Predicate", "StartCondition", "Optional predicate required to start the action"},
                 {"Predicate", "EndCondition", "Optional predicate to terminate the action"},
                 {"Integer", "MaxTimesExecute", "Max Times the action can run."}});
        });
}

// Defaults to one run with an end condition of type "Never", then moves previous into the action
// slot. The defaults are written before previous is checked, so they are in place even when the
// result is false.
bool CPredicateAction::InitConstants(void* record, void* previous)
{
    ParamStore(ParamOffset(record, kCondMaxTimes), int32_t(1));
    const CAIMan* man = GetCurrentAIManager();
    const int32_t never = man ? man->FindPredicateType("Never") : -1;
    void* end = ParamOffset(record, kCondEnd);
    // The old predicate value is destroyed before SetValue overwrites it; the same order is kept
    // for the script below.
    if (CParamDef* predicate = FindParamDefByName("Predicate"))
        predicate->DestroyValue(end);
    CPolyParamDef::SetValue(end, never, nullptr);
    if (!previous)
        return false;
    if (CParamDef* script = FindParamDefByName("Script"))
        script->DestroyValue(ParamOffset(record, kCondAction));
    AdoptValue(ParamOffset(record, kCondAction), previous);
    return true;
}

// ---------------------------------------------------------------------------
// State machine

CStateMachineAction::~CStateMachineAction()
{
    delete m_pChild;
}

// Ends the current state's action and begins that of the given state. An index outside the list
// leaves no child and the state at -1, which makes the next Update report finished.
void CStateMachineAction::EnterState(int32_t index)
{
    DeleteAction(m_pChild);
    // Compared unsigned, so -1 is never a state.
    if (m_pConstants && uint32_t(index) < Count(m_pConstants))
    {
        const void* state = Element(m_pConstants, uint32_t(index), kStateSize);
        m_pChild = CreateChildAction(At(state, kStateAction), m_pHost);
        // The state is recorded even if its action could not be made; Update then finds no child
        // and finishes.
        m_CurrentState = index;
    }
    else
    {
        m_CurrentState = -1;
    }
}

void CStateMachineAction::Start(CAIGameObject* host)
{
    // Clears the old child before the host changes. The host has to be stored before state 0 is
    // entered, because EnterState starts the new child on m_pHost.
    EnterState(-1);
    m_pHost = host;
    EnterState(0);
}

bool CStateMachineAction::Update(float dt)
{
    if (m_CurrentState == -1 || !m_pChild)
        return true;
    // The child's result is ignored: a state whose action has finished stays current, and its
    // action is still updated, until a transition leaves it.
    m_pChild->Update(dt);
    m_Accumulated += dt;
    // Transitions are tested when more than 1.0 has built up, not on each update. With dt of 0.25
    // the fourth update reaches exactly 1.0 and does nothing; the fifth reaches 1.25, tests them
    // and drops the excess.
    if (m_Accumulated > 1.0f)
    {
        m_Accumulated = 0.0f;
        const void* state = Element(m_pConstants, uint32_t(m_CurrentState), kStateSize);
        const void* transitions = At(state, kStateTransitions);
        const uint32_t count = Count(transitions);
        for (uint32_t i = 0; i < count; ++i)
        {
            const void* transition = Element(transitions, i, kTransitionSize);
            // The first transition in list order whose condition holds is taken, even if later
            // ones hold too.
            if (EvaluateCondition(At(transition, kTransitionCondition), m_pHost) > 0.0f)
            {
                EnterState(RecordLoad<int32_t>(transition, kTransitionTarget));
                // Leaving the loop is required, since the remaining transitions belong to the
                // state just left. A target of -1 still returns false now and finishes on the next
                // Update.
                break;
            }
        }
    }
    return false;
}

void CStateMachineAction::Pause()
{
    if (m_pChild)
        m_pChild->Pause();
}

void CStateMachineAction::Render(CRenderContext* context)
{
    if (m_pChild)
        m_pChild->Render(context);
}

CParamDef* CStateMachineAction::CreateConstantsDef()
{
    CParamDef* transition = RegisterOrFindParamDef(
        "StateTransitionConst",
        []
        {
            return MakeRecord(
                "StateTransitionConst",
                {{"Integer", "TargetState",
                  "Target state index to transition to if condition triggers. (index of -1 "
                  "finishes the entire action)"},
                 {"Predicate", "Condition", "Condition to test for a state transition."}});
        });
    // The transition vector has to be registered before "StateConst" is built, because that record
    // looks up "StateTransitionConstVector" by name.
    RegisterVectorOf(transition);
    CParamDef* state = RegisterOrFindParamDef(
        "StateConst",
        []
        {
            return MakeRecord("StateConst", {{"String", "Name", "Name of this State."},
                                             {"Script", "Action", "Action for this state."},
                                             {"StateTransitionConstVector", "Transitions",
                                              "Transitions from this state to other states."}});
        });
    return RegisterVectorOf(state);
}

bool CStateMachineAction::InitConstants(void* record, void* previous)
{
    // The wrapped script becomes the action of the new first state, the one Start enters.
    return AdoptIntoNewElement("StateConstVector", record, kStateAction, previous);
}

// ---------------------------------------------------------------------------
// Prioritized list

CPriorityList::~CPriorityList()
{
    DeleteSlots();
}

void CPriorityList::DeleteSlots()
{
    for (CAIActionScript* slot : m_Slots)
        delete slot;
    m_Slots.clear();
}

// Makes one empty slot per response. Setting the current index to the slot count means that no
// response is active: with three responses it is 3.
void CPriorityList::Start(CAIGameObject* host)
{
    m_pHost = host;
    DeleteSlots();
    m_Slots.resize(Count(m_pConstants), nullptr);
    m_Current = uint32_t(m_Slots.size());
}

// Picks the first response in list order whose condition holds, so an earlier one takes over from
// a later one as soon as its condition turns true. All conditions up to the winner are evaluated
// again on each call.
bool CPriorityList::Update(float dt)
{
    const uint32_t count = uint32_t(m_Slots.size());
    uint32_t winner = count;
    for (uint32_t i = 0; i < count; ++i)
        if (EvaluateCondition(At(Element(m_pConstants, i, kResponseSize), kResponseCondition),
                              m_pHost) > 0.0f)
        {
            winner = i;
            break;
        }
    // The response losing its turn is paused and kept if Continuous, so it later carries on with
    // the same action object; otherwise it is deleted and made anew next time.
    if (winner != m_Current && m_Current < count && m_Slots[m_Current])
    {
        const void* response = Element(m_pConstants, m_Current, kResponseSize);
        if (RecordLoad<uint32_t>(response, kResponseContinuous) != 0)
            m_Slots[m_Current]->Pause();
        else
            DeleteAction(m_Slots[m_Current]);
    }
    m_Current = winner;
    // No condition holds, so the list idles but stays alive.
    if (winner >= count)
        return false;
    if (!m_Slots[winner])
    {
        const void* response = Element(m_pConstants, winner, kResponseSize);
        m_Slots[winner] = CreateChildAction(At(response, kResponseAction), m_pHost);
        // The slot stays null, so creation is tried again on the next update in which this
        // response wins.
        if (!m_Slots[winner])
            return false;
    }
    // A list never finishes; a finished response's action keeps being updated.
    m_Slots[winner]->Update(dt);
    return false;
}

void CPriorityList::Pause()
{
    // The range test covers both the idle state, where the index equals the slot count, and a list
    // not yet started.
    if (m_Current < m_Slots.size() && m_Slots[m_Current])
        m_Slots[m_Current]->Pause();
}

void CPriorityList::Render(CRenderContext* context)
{
    if (m_Current < m_Slots.size() && m_Slots[m_Current])
        m_Slots[m_Current]->Render(context);
}

CParamDef* CPriorityList::CreateConstantsDef()
{
    CParamDef* response = RegisterOrFindParamDef(
        "EventResponse", []() -> CParamDef* { return new CEventResponseParamDef; });
    if (!response)
        return nullptr;
    CParamManager* manager = GetParamManager();
    // The vector type is made by hand because it needs the sorting CEventResponseVectorDef. An
    // already registered one is reused, so repeated calls give the same definition.
    if (CParamDef* existing = manager->FindParamDef("EventResponseVector"))
        return existing;
    auto* vector = new CEventResponseVectorDef(response);
    if (!manager->RegisterParamDef(vector))
    {
        // A refused registration leaves the definition with this function, which has to delete it.
        delete vector;
        return nullptr;
    }
    return vector;
}

bool CPriorityList::InitConstants(void* record, void* previous)
{
    return AdoptIntoNewElement("EventResponseVector", record, kResponseAction, previous);
}

// ---------------------------------------------------------------------------
// Dice roll

CDicerollAction::~CDicerollAction()
{
    delete m_pChild;
}

// Chooses one action per Start, with a chance proportional to its weight. Weights 1 and 3 sum to
// 4: a target of 0.8 is covered by the first running sum, 1, while 2.6 passes it and takes the
// second. An empty list leaves no child, and Update then reports finished.
void CDicerollAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    DeleteAction(m_pChild);
    const uint32_t count = Count(m_pConstants);
    if (count == 0)
    {
        DebugPrintf("CDicerollAction: No Action!\n");
        return;
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += RecordLoad<float>(Element(m_pConstants, i, kWeightedSize), kWeightedWeight);
    const float scale = 1.0f / float(kEngineRandMax);
    const float target = float(EngineRand()) * scale * sum;
    // The last element is the fallback if no running sum reaches the target.
    uint32_t chosen = count - 1;
    float running = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        running += RecordLoad<float>(Element(m_pConstants, i, kWeightedSize), kWeightedWeight);
        // A sum equal to the target also counts as a hit, so with all weights 0 the target is 0
        // and the first action is chosen.
        if (!(running < target))
        {
            chosen = i;
            break;
        }
    }
    m_pChild =
        CreateChildAction(At(Element(m_pConstants, chosen, kWeightedSize), kWeightedAction), host);
}

// A finished child is not deleted here; it stays until the next Start or the destructor.
bool CDicerollAction::Update(float dt)
{
    return m_pChild ? m_pChild->Update(dt) : true;
}

void CDicerollAction::Pause()
{
    if (m_pChild)
        m_pChild->Pause();
}

void CDicerollAction::Render(CRenderContext* context)
{
    if (m_pChild)
        m_pChild->Render(context);
}

CParamDef* CDicerollAction::CreateConstantsDef()
{
    CParamDef* weighted = RegisterOrFindParamDef(
        "WeightedAction",
        []
        {
            return MakeRecord("WeightedAction",
                              {{"Script", "Action", "Action if diceroll succeeds"},
                               {"Number", "Weight", "Relative Chance of this Action"}});
        });
    return RegisterVectorOf(weighted);
}

bool CDicerollAction::InitConstants(void* record, void* previous)
{
    return AdoptIntoNewElement("WeightedActionVector", record, kWeightedAction, previous);
}

// ---------------------------------------------------------------------------
// Cross reference

CXRefAction::~CXRefAction()
{
    delete m_pChild;
}

// Looks the referenced script up once, when the constants arrive, and asks for it as type
// "Script". The result is borrowed from the data set: this class does not free it, and each Start
// makes a fresh child from it.
void CXRefAction::SetConstants(void* record)
{
    m_pConstants = record;
    m_pReferenced = nullptr;
    CSourceDataSet* dataSet = GetWorldDataSet();
    CParamDef* script = FindParamDefByName("Script");
    if (record && dataSet && script)
        m_pReferenced = dataSet->GetParameterData(ParamTextOf(record), script);
    if (!m_pReferenced)
        DebugPrintf("CXRefAction -- Warning! Bad File Reference - File does not exist or is "
                    "wrong type!\n");
}

void CXRefAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    DeleteAction(m_pChild);
    // With an unresolved reference there is no child, so Update reports finished at once.
    if (m_pReferenced)
        m_pChild = CreateChildAction(m_pReferenced, host);
}

bool CXRefAction::Update(float dt)
{
    return m_pChild ? m_pChild->Update(dt) : true;
}

void CXRefAction::Pause()
{
    if (m_pChild)
        m_pChild->Pause();
}

void CXRefAction::Render(CRenderContext* context)
{
    if (m_pChild)
        m_pChild->Render(context);
}

CParamDef* CXRefAction::CreateConstantsDef()
{
    return FindParamDefByName("ScriptFile");
}
