/*
 * Implements the conditions that scripts test, each as a float computed from a host object and a
 * constants record. Container predicates evaluate child predicates stored inside their own record
 * and combine or reshape the results, while the others measure the host, the player or the clock.
 * Each type also names the definition of its constants, and the order of that record's members has
 * to agree with the offsets used in evaluation. Exactly 0 stands for false; several measuring
 * predicates give -1 when they lack what they need, which keeps that case apart from a real 0.
 */
#include "ai/AIPredicates.h"

#include "ai/AIContainers.h"
#include "ai/AIGameObject.h"
#include "ai/AIMan.h"
#include "assets/FunctionNodeParamDef.h"
#include "assets/ParamManager.h"
#include "assets/VectorParamDef.h"
#include "core/GameClock.h"
#include "core/GameObjectHost.h"
#include "core/math/BoundedObject.h"
#include "core/math/Box.h"
#include "core/math/XForm.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"

#include <cmath>
#include <cstring>

using namespace ai_layout;

namespace
{

// The predicate types' constants that hold a child take the previous value.
bool AdoptAt(void* record, uint32_t offset, void* previous)
{
    // Without a previous value the record keeps its own child, and false says that nothing was
    // taken.
    if (!previous)
        return false;
    // The child already in the record is destroyed before it is overwritten, or what it holds
    // would be lost.
    if (CParamDef* predicate = FindParamDefByName("Predicate"))
        predicate->DestroyValue(ParamOffset(record, offset));
    AdoptValue(ParamOffset(record, offset), previous);
    return true;
}

float Distance(const CVector3& a, const CVector3& b)
{
    const CVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The object's place: its node's world position, else the centre of its
// world bounds; false with neither.
bool ObjectPlace(CAIGameObject* object, bool& fromNode, CVector3& out)
{
    CXForm transform;
    // Set on every path, so a caller can tell whether two objects were placed by the same method.
    fromNode = object->GetWorldTransform(transform);
    if (fromNode)
    {
        out = transform.position;
        return true;
    }
    if (CBoundedObject* bounded = object->GetBoundedInterface())
    {
        out = BoxCenter(bounded->GetBounds());
        return true;
    }
    return false;
}

CParamDef* MakePredicateRecord(
    const char* name,
    std::initializer_list<std::tuple<const char*, const char*, const char*>> members)
{
    // Members are laid out in the order given, and the Evaluate methods read them by offset, so
    // reordering a list means changing those offsets too.
    auto* record = new CMultiParamDef(name);
    for (const auto& [type, member, help] : members)
        record->AddMember(FindParamDefByName(type), member, help, 0);
    return record;
}
} // namespace

uint32_t TruncateToUInt32(float value)
{
    // Inside the 64-bit range the conversion is exact toward zero; the
    // low 32 bits are the value modulo 2^32.
    if (!(value > -9.2e18f && value < 9.2e18f))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

// ---------------------------------------------------------------------------
// Range records

CRangeParam::CRangeParam() : CMultiParamDef("RangeConst")
{
    // The order has to match the kRange offsets. OneOverDelta is derived from the two limits in
    // WriteValueText.
    AddMember(FindParamDefByName("Predicate"), "Value", "Predicate to test", 0);
    AddMember(FindParamDefByName("Number"), "MinRange", nullptr, 0);
    AddMember(FindParamDefByName("Number"), "MaxRange", nullptr, 0);
    AddMember(FindParamDefByName("Boolean"), "Wrap", "True to wrap the value outside the range", 0);
    AddMember(FindParamDefByName("Number"), "OneOverDelta", nullptr, 1);
}

void CRangeParam::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    // Stores only when OneOverDelta really is the last four bytes of the record; with any other
    // layout the write would land elsewhere. At 0, the predicate gives 0 for any finite input.
    if (GetDataSize() == kRangeOneOverDelta + 4)
        ParamStore(ParamOffset(value, kRangeOneOverDelta), 0.0f);
}

void CRangeParam::WriteValueText(void* value, std::string& text, int level) const
{
    if (GetDataSize() == kRangeOneOverDelta + 4)
    {
        // The reciprocal is refreshed as the value is written out, so changed limits take effect
        // in evaluation only after that. Limits 2 and 6 give 0.25; equal limits give 0 in place of
        // a division by zero.
        const float delta =
            RecordLoad<float>(value, kRangeMax) - RecordLoad<float>(value, kRangeMin);
        ParamStore(ParamOffset(value, kRangeOneOverDelta), delta != 0.0f ? 1.0f / delta : 0.0f);
    }
    CMultiParamDef::WriteValueText(value, text, level);
}

// ---------------------------------------------------------------------------
// The default InitConstants adopts nothing.

#define AI_NO_CONSTANTS(Class)                                                                     \
    CParamDef* Class::CreateConstantsDef()                                                         \
    {                                                                                              \
        return nullptr;                                                                            \
    }
// False tells the caller that the previous value was not taken over.
#define AI_NO_ADOPTION(Class)                                                                      \
    bool Class::InitConstants(void*, void*)                                                        \
    {                                                                                              \
        return false;                                                                              \
    }

AI_NO_CONSTANTS(CNeverPredicate)
AI_NO_ADOPTION(CNeverPredicate)
float CNeverPredicate::Evaluate(CAIGameObject*, void*)
{
    return 0.0f;
}

AI_NO_CONSTANTS(CAlwaysPredicate)
AI_NO_ADOPTION(CAlwaysPredicate)
float CAlwaysPredicate::Evaluate(CAIGameObject*, void*)
{
    return 1.0f;
}

CParamDef* CNotPredicate::CreateConstantsDef()
{
    return FindParamDefByName("Predicate");
}
AI_NO_ADOPTION(CNotPredicate)
float CNotPredicate::Evaluate(CAIGameObject* host, void* record)
{
    // The record is itself the child predicate. Only an exact 0 counts as false, so 0.2 and -1
    // both turn into 0.
    return EvaluateCondition(record, host) == 0.0f ? 1.0f : 0.0f;
}

CParamDef* CAnyPredicate::CreateConstantsDef()
{
    return FindParamDefByName("PredicateVector");
}
AI_NO_ADOPTION(CAnyPredicate)
float CAnyPredicate::Evaluate(CAIGameObject* host, void* record)
{
    // The sum is cut to a whole number after each child, so fractions never add up: 0.6 and 0.6
    // give 0, while 1, 0.5 and 1 give 2. Every child is evaluated, even after one was true, and an
    // empty list gives 0.
    uint32_t sum = 0;
    const uint32_t count = record ? CVectorParamDef::GetCount(record) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The children lie one after another, kDataSize bytes each.
        const void* child =
            ParamOffset(CVectorParamDef::GetArray(record), size_t(i) * CPolyParamDef::kDataSize);
        sum = TruncateToUInt32(EvaluateCondition(child, host) + float(sum));
    }
    return float(sum);
}

CParamDef* CAllPredicate::CreateConstantsDef()
{
    return FindParamDefByName("PredicateVector");
}
AI_NO_ADOPTION(CAllPredicate)
float CAllPredicate::Evaluate(CAIGameObject* host, void* record)
{
    // Starting at 1 makes an empty list or a null record true. The product is cut after each
    // child, so 2 and 3 give 6, but a single 0.5 brings the whole result to 0. Later children are
    // still evaluated after that.
    uint32_t product = 1;
    const uint32_t count = record ? CVectorParamDef::GetCount(record) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const void* child =
            ParamOffset(CVectorParamDef::GetArray(record), size_t(i) * CPolyParamDef::kDataSize);
        product = TruncateToUInt32(EvaluateCondition(child, host) * float(product));
    }
    return float(product);
}

CParamDef* CContextPredicate::CreateConstantsDef()
{
    // The record is built on first use and found by name afterwards.
    return RegisterOrFindParamDef(
        "ContextPredicateConst",
        []
        {
            return MakePredicateRecord(
                "ContextPredicateConst",
                {{"String", "TargetAlias",
                  "Target Host to test the predicate against -- false if it does not exist."},
                 {"Predicate", "Predicate", "Test to run on the target"}});
        });
}
bool CContextPredicate::InitConstants(void* record, void* previous)
{
    // The child follows the alias, which takes up one pointer at the start of the record.
    return AdoptAt(record, CParamDef::kPointerSize, previous);
}
float CContextPredicate::Evaluate(CAIGameObject*, void* record)
{
    const CAIMan* man = GetCurrentAIManager();
    if (!record || !man)
        return 0.0f;
    // The caller's host is ignored: the child runs with the aliased object as its host. The alias
    // is resolved at each evaluation, so an object that appears or goes later is taken into
    // account.
    const char* alias = ParamTextOf(record);
    CAIGameObject* target = *alias ? man->FindObjectByAlias(alias) : nullptr;
    if (!target)
        return 0.0f;
    return EvaluateCondition(ParamOffset(record, CParamDef::kPointerSize), target);
}

CParamDef* CRangePredicate::CreateConstantsDef()
{
    return RegisterOrFindParamDef("RangeConst", []() -> CParamDef* { return new CRangeParam; });
}
bool CRangePredicate::InitConstants(void* record, void* previous)
{
    // Sets limits of 0 to 1 without wrapping. OneOverDelta is not touched here; WriteValueText
    // derives 1 from these limits.
    ParamStore(ParamOffset(record, kRangeMin), 0.0f);
    ParamStore(ParamOffset(record, kRangeMax), 1.0f);
    ParamStore(ParamOffset(record, kRangeWrap), uint32_t(0));
    return AdoptAt(record, kRangeValue, previous);
}
float CRangePredicate::Evaluate(CAIGameObject* host, void* record)
{
    if (!record)
        return 0.0f;
    // Maps the limits to 0 and 1. With limits 2 and 6, an input of 5 gives (5 - 2) * 0.25 = 0.75.
    const float v = (EvaluateCondition(ParamOffset(record, kRangeValue), host) -
                     RecordLoad<float>(record, kRangeMin)) *
                    RecordLoad<float>(record, kRangeOneOverDelta);
    // Wrapping keeps the fraction above the next lower whole number: 1.25 becomes 0.25, and -0.25
    // becomes 0.75. Without it, a value outside 0 to 1 gives 0 and is not clamped to the nearer
    // limit.
    if (RecordLoad<uint32_t>(record, kRangeWrap))
        return v - std::floor(v);
    return v >= 0.0f && v <= 1.0f ? v : 0.0f;
}

CParamDef* CFunctionPredicate::CreateConstantsDef()
{
    return RegisterOrFindParamDef("FunctionPredicateConst",
                                  []
                                  {
                                      return MakePredicateRecord(
                                          "FunctionPredicateConst",
                                          {{"Predicate", "Input", "Input to the function."},
                                           {"Function", "Function", "Function to run."}});
                                  });
}
bool CFunctionPredicate::InitConstants(void* record, void* previous)
{
    return AdoptAt(record, 0, previous);
}
float CFunctionPredicate::Evaluate(CAIGameObject* host, void* record)
{
    if (!record)
        return 0.0f;
    // The input predicate sits at the start of the record and the function node right behind it,
    // kDataSize bytes on.
    const float input = EvaluateCondition(record, host);
    return EvaluateFunctionNode(ParamOffset(record, CPolyParamDef::kDataSize), input);
}

CParamDef* CConstantPredicate::CreateConstantsDef()
{
    return FindParamDefByName("Number");
}
AI_NO_ADOPTION(CConstantPredicate)
float CConstantPredicate::Evaluate(CAIGameObject*, void* record)
{
    return record ? ParamLoad<float>(record) : 0.0f;
}

CParamDef* CBoundsPredicate::CreateConstantsDef()
{
    return FindParamDefByName("Box");
}
AI_NO_ADOPTION(CBoundsPredicate)
float CBoundsPredicate::Evaluate(CAIGameObject* host, void* record)
{
    CBoundedObject* bounded = host ? host->GetBoundedInterface() : nullptr;
    // -1 means that the test could not be made, unlike 0 for boxes that do not overlap.
    if (!bounded || !record)
        return -1.0f;
    return bounded->GetBounds().Overlaps(ParamLoad<CBox>(record)) ? 1.0f : 0.0f;
}

CParamDef* CPointDistancePredicate::CreateConstantsDef()
{
    return FindParamDefByName("3DVector");
}
AI_NO_ADOPTION(CPointDistancePredicate)
float CPointDistancePredicate::Evaluate(CAIGameObject* host, void* record)
{
    CXForm transform;
    // The host needs bounds as well as a transform, although only the transform's position is
    // measured. No distance is negative, so -1 cannot be mistaken for one.
    if (!host || !record || !host->GetBoundedInterface() || !host->GetWorldTransform(transform))
        return -1.0f;
    return Distance(transform.position, ParamLoad<CVector3>(record));
}

CParamDef* CPlaneDistancePredicate::CreateConstantsDef()
{
    return FindParamDefByName("Orientation");
}
AI_NO_ADOPTION(CPlaneDistancePredicate)
float CPlaneDistancePredicate::Evaluate(CAIGameObject* host, void* record)
{
    CXForm transform;
    if (!host || !record || !host->GetBoundedInterface() || !host->GetWorldTransform(transform))
        return -1.0f;
    const CXForm plane = ParamLoad<CXForm>(record);
    const CVector3 d = transform.position - plane.position;
    // Row 0 of the plane's transform serves as its normal, so the result is a true distance only
    // while that row has unit length.
    const CVector3& n = plane.Row(0);
    const float distance = n.x * d.x + n.y * d.y + n.z * d.z;
    // Behind the plane the result is 0, which leaves negative values to mean unavailable. With
    // normal (1, 0, 0) and the plane at x = 2, a host at x = 5 gives 3 and one at x = 1 gives 0.
    return distance < 0.0f ? 0.0f : distance;
}

// The local player's current creature touches the host: one of the
// creature body's contacts is with the body of the host's topmost collision
// object (a part of a larger object counts as that object).
AI_NO_CONSTANTS(CPlayerContactPredicate)
AI_NO_ADOPTION(CPlayerContactPredicate)
float CPlayerContactPredicate::Evaluate(CAIGameObject* host, void*)
{
    auto* collision = host ? dynamic_cast<CCollisionObject*>(
                                 host->GetInterface(CAIGameObject::kInterfaceCollision))
                           : nullptr;
    // Each missing link in this method gives 0, not -1: without a body on either side there is
    // simply no contact.
    if (!collision || !collision->GetCollisionBody())
        return 0.0f;
    CGameObject* avatar = GetPlayerAvatar(GetLocalPlayerObject(0), -1);
    CGameObject* creature =
        avatar ? avatar->GetInterface(CAIGameObject::kInterfaceCreature) : nullptr;
    auto* avatarObject = creature ? dynamic_cast<CCollisionObject*>(creature) : nullptr;
    CCollisionBody* avatarBody = avatarObject ? avatarObject->GetCollisionBody() : nullptr;
    CContactList* contacts = avatarBody ? avatarBody->GetContacts() : nullptr;
    if (!contacts)
        return 0.0f;
    // Contacts are compared with the root's body, so a host that is part of a larger object
    // reports touches on the whole of it.
    CCollisionObject* root = collision->GetRootObject();
    CCollisionBody* target = root ? root->GetCollisionBody() : nullptr;
    if (!target)
        return 0.0f;
    // Only the creature's list is searched, and bodies match by identity.
    for (const CContact& contact : *contacts)
        if (contact.m_pOther == target)
            return 1.0f;
    return 0.0f;
}

CParamDef* CObjectDistancePredicate::CreateConstantsDef()
{
    return FindParamDefByName("String");
}
AI_NO_ADOPTION(CObjectDistancePredicate)
float CObjectDistancePredicate::Evaluate(CAIGameObject* host, void* record)
{
    const CAIMan* man = GetCurrentAIManager();
    CAIGameObject* other = man && record ? man->FindObjectByAlias(ParamTextOf(record)) : nullptr;
    if (!host || !other)
        return -1.0f;
    bool hostNode = false, otherNode = false;
    CVector3 a, b;
    if (!ObjectPlace(host, hostNode, a) || !ObjectPlace(other, otherNode, b))
        return -1.0f;
    // A node's position and a box centre can be different points of an object, so mixing them
    // would skew the distance. If only one object has a node, both are measured again by their
    // bounds, and -1 results if either has none.
    if (hostNode != otherNode)
    {
        // Both by their bounds when either lacks a node.
        CBoundedObject* ha = host->GetBoundedInterface();
        CBoundedObject* hb = other->GetBoundedInterface();
        if (!ha || !hb)
            return -1.0f;
        a = BoxCenter(ha->GetBounds());
        b = BoxCenter(hb->GetBounds());
    }
    return Distance(a, b);
}

CParamDef* CLocalStatePredicate::CreateConstantsDef()
{
    // The choice depends on whether "LocalEventState" is registered when this runs. Evaluate reads
    // an int32_t in either case, so both definitions have to store one at the start of the record.
    if (CParamDef* state = FindParamDefByName("LocalEventState"))
        return state;
    return FindParamDefByName("Integer");
}
AI_NO_ADOPTION(CLocalStatePredicate)
float CLocalStatePredicate::Evaluate(CAIGameObject* host, void* record)
{
    float value = 0.0f;
    // The value is used only when the host reports that it knows the state; an unknown state reads
    // as 0.
    if (host && record && host->EvaluateLocalState(ParamLoad<int32_t>(record), value))
        return value;
    return 0.0f;
}

AI_NO_CONSTANTS(CTimerPredicate)
AI_NO_ADOPTION(CTimerPredicate)
float CTimerPredicate::Evaluate(CAIGameObject*, void*)
{
    // This is the game time itself, the same for every host. Inside a wrapping CRangePredicate
    // with limits 0 and 4 it becomes a repeating ramp: time 10 gives 2.5, which wraps to 0.5.
    return static_cast<float>(GetCurrentGameTime());
}

AI_NO_CONSTANTS(CHealthPredicate)
AI_NO_ADOPTION(CHealthPredicate)
float CHealthPredicate::Evaluate(CAIGameObject* host, void*)
{
    // Without a host the result is 0, which looks the same as a host whose health is 0.
    return host ? host->GetHealth() : 0.0f;
}
