// Seeds of the body-constants fuzz target, written by the parameter writer:
// each record's defaults, a vehicle with wheels and a creature with two
// move states.

#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"
#include "tests/fuzz/BodyConstantsSchema.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>

using fuzz_seeds::Bytes;

namespace
{
// Creates records, changes them where a seed needs it, writes them as text and deletes each
// through the type that created it. The types come from one shared schema, and members are reached
// by name as raw addresses, so the unchecked casts hold only while each name leads to the expected
// kind of member. RecordText does not delete its value, so one creature can give two seeds.
std::string RecordText(CParamDef* def, void* value)
{
    std::string text;
    WriteParameterText(def, value, text);
    return text;
}

// A copy of the record's default with count elements in its vector member.
void* WithElements(CParamDef* def, const char* member, uint32_t count)
{
    auto* record = static_cast<CBodyConstRecordDef*>(def);
    void* value = def->CreateValue();
    const int32_t index = record->FindMember(member);
    auto* vector = static_cast<CVectorParamDef*>(record->GetMember(uint32_t(index)).m_pDef);
    void* at = record->MemberData(value, member);
    // Each new element goes in at the current count, that is, at the end. A default that already
    // holds count or more stays as it is.
    while (CVectorParamDef::GetCount(at) < count)
        vector->InsertElement(at, CVectorParamDef::GetCount(at));
    return value;
}
} // namespace

FUZZ_SEEDS(BodyConstantsText)
{
    fuzz_bodies::Schema& schema = fuzz_bodies::GetSchema();
    // The order must match schema.defs, since i indexes both; below, 2 is the vehicle and 3 the
    // creature.
    const char* names[] = {"rigid", "simple", "vehicle", "creature"};
    for (int i = 0; i < 4; ++i)
    {
        void* value = schema.defs[i]->CreateValue();
        seeds.push_back({names[i], Bytes(RecordText(schema.defs[i], value))});
        schema.defs[i]->DeleteValue(value);
    }
    void* car = WithElements(schema.defs[2], "Wheels", 4);
    seeds.push_back({"vehicle-four-wheels", Bytes(RecordText(schema.defs[2], car))});
    schema.defs[2]->DeleteValue(car);

    void* walker = WithElements(schema.defs[3], "MoveStates", 2);
    auto* creature = static_cast<CBodyConstRecordDef*>(schema.defs[3]);
    auto* states = static_cast<CVectorParamDef*>(
        creature->GetMember(uint32_t(creature->FindMember("MoveStates"))).m_pDef);
    auto* move = static_cast<CBodyConstRecordDef*>(states->GetElementDef());
    void* jump = states->GetElement(creature->MemberData(walker, "MoveStates"), 1);
    CStringParamDef::SetText(move->MemberData(jump, "Name"), "Jump");
    auto* contactDef = static_cast<CBodyConstRecordDef*>(
        move->GetMember(uint32_t(move->FindMember("Contact"))).m_pDef);
    void* contact = move->MemberData(jump, "Contact");
    ParamStore(contactDef->MemberData(contact, "ContactOrientType"), int32_t(1));
    ParamStore(contactDef->MemberData(contact, "OrientationBlendBuffer"), 1e30f);
    // Index 1 is the second move state, the one named Jump above.
    ParamStore(creature->MemberData(walker, "InitialMoveState"), int32_t(1));
    seeds.push_back({"creature-walk-jump", Bytes(RecordText(schema.defs[3], walker))});
    // Only the list is emptied: InitialMoveState stays 1, so this seed names a state that is not
    // there. The jump and contact addresses lie in that list and must not be used after this.
    states->Clear(creature->MemberData(walker, "MoveStates"));
    seeds.push_back({"creature-no-move-states", Bytes(RecordText(schema.defs[3], walker))});
    schema.defs[3]->DeleteValue(walker);
}
