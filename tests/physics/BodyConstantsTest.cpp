/*
 * Tests the parameter records that describe rigid, simple, vehicle and creature bodies: their
 * registration, defaults, limits and text form. The fixture makes a fresh parameter manager
 * current and registers the records with it. A record value is an untyped block that its
 * definition creates, addresses by member name and deletes, so a value must be handed back to the
 * definition that made it. Text written by WriteParameterText is parsed again by the manager, and
 * the tests compare values or the rewritten text.
 */
#include "physics/objects/BodyConstants.h"
#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"
#include "physics/objects/BodyConstantsDefs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class BodyConstants : public ::testing::Test
{
protected:
    // The manager must be current before the definitions are asked for, because those calls take
    // no manager argument. Starting from a new one for each test keeps registration counts
    // independent.
    void SetUp() override
    {
        m_Params = std::make_unique<CParamManager>();
        m_Params->RegisterBasicTypes();
        SetParamManager(m_Params.get());
        InitContactMaterials();
        GetRigidBodyConstantsDef();
        GetSimpleBodyConstantsDef();
        GetVehicleConstantsDef();
        RegisterCreatureConstantsDef();
    }
    // The global pointer is cleared before the manager is destroyed, so it is never left dangling.
    void TearDown() override
    {
        SetParamManager(nullptr);
        m_Params.reset();
    }

    // The cast is unchecked, so the name must be that of a body record. An unregistered name gives
    // null.
    static CBodyConstRecordDef* Def(const char* name)
    {
        return static_cast<CBodyConstRecordDef*>(FindParamDefByName(name));
    }
    static std::string Text(CParamDef* def, void* value)
    {
        std::string text;
        WriteParameterText(def, value, text);
        return text;
    }
    // The record's member, a record itself.
    static CBodyConstRecordDef* Nested(CBodyConstRecordDef* def, const char* name)
    {
        // Valid only for a member that exists and is itself a record: neither the index nor the
        // cast is checked.
        return static_cast<CBodyConstRecordDef*>(
            def->GetMember(uint32_t(def->FindMember(name))).m_pDef);
    }

    std::unique_ptr<CParamManager> m_Params;
};

float FloatAt(const void* at)
{
    // Values are reached as plain addresses, so the reader has to know that a float is stored
    // there.
    return ParamLoad<float>(at);
}
} // namespace

TEST_F(BodyConstants, RegisteringTwiceRegistersNothingTwice)
{
    // Taken after SetUp has registered the records once, so any growth from here on is a
    // duplicate.
    const size_t count = m_Params->GetNumParamDefs();
    CParamDef* rigid = GetRigidBodyConstantsDef();
    EXPECT_EQ(rigid, GetRigidBodyConstantsDef());
    EXPECT_EQ(GetSimpleBodyConstantsDef(), FindParamDefByName("SimpleBodyConstants"));
    EXPECT_EQ(GetVehicleConstantsDef(), FindParamDefByName("VehicleConstants"));
    RegisterCreatureConstantsDef();
    EXPECT_EQ(GetCreatureConstantsDef(), FindParamDefByName("CreatureConstants"));
    // The getters and the second creature registration above must all have found the existing
    // definitions.
    EXPECT_EQ(m_Params->GetNumParamDefs(), count);
    // Nested records stay inside their parents.
    EXPECT_EQ(FindParamDefByName("ControlConstants"), nullptr);
    EXPECT_EQ(FindParamDefByName("WheelConstants"), nullptr);
}

TEST_F(BodyConstants, FreshValuesTakeTheirDefaults)
{
    CBodyConstRecordDef* rigid = Def("RigidBodyConstants");
    void* bare = rigid->CreateValue();
    // Pins the size of the stored block; adding a member to the record changes it.
    EXPECT_EQ(rigid->GetDataSize(), 24u);
    EXPECT_EQ(FloatAt(rigid->MemberData(bare, "MassTotal")), 100.0f);
    EXPECT_EQ(FloatAt(rigid->MemberData(bare, "LinearDamping")), 0.05f);
    EXPECT_EQ(ParamLoad<int32_t>(rigid->MemberData(bare, "MaterialType")), 0);
    rigid->DeleteValue(bare);

    CBodyConstRecordDef* vehicle = Def("VehicleConstants");
    void* car = vehicle->CreateValue();
    CBodyConstRecordDef* chassis = Nested(vehicle, "ChassisBody");
    // A nested record lies inside its parent's block: the parent's definition gives its address,
    // and the nested definition then finds the member in it.
    EXPECT_EQ(FloatAt(chassis->MemberData(vehicle->MemberData(car, "ChassisBody"), "MassTotal")),
              750.0f);
    CBodyConstRecordDef* transmission = Nested(vehicle, "TransmissionConstants");
    void* gears =
        transmission->MemberData(vehicle->MemberData(car, "TransmissionConstants"), "Gears");
    ASSERT_EQ(CVectorParamDef::GetCount(gears), 5u);
    // Unlike the gears, which start with five entries, the wheel list starts empty.
    EXPECT_EQ(CVectorParamDef::GetCount(vehicle->MemberData(car, "Wheels")), 0u);
    vehicle->DeleteValue(car);

    CBodyConstRecordDef* simple = Def("SimpleBodyConstants");
    void* ball = simple->CreateValue();
    // The next line reads the whole block as the C++ struct, so the sizes have to agree first. A
    // mismatch stops the test here.
    ASSERT_EQ(simple->GetDataSize(), sizeof(SimpleBodyConstants));
    const auto constants = ParamLoad<SimpleBodyConstants>(ball);
    EXPECT_EQ(constants.Friction, 0.2f);
    EXPECT_EQ(constants.Restitution, 0.5f);
    EXPECT_EQ(constants.Mass, 20.0f);
    simple->DeleteValue(ball);

    CBodyConstRecordDef* creature = Def("CreatureConstants");
    void* walker = creature->CreateValue();
    EXPECT_EQ(FloatAt(creature->MemberData(walker, "GravityScalar")), 2.0f);
    void* states = creature->MemberData(walker, "MoveStates");
    // A fresh creature has one move state, which the lines below take apart through the list's
    // element definition.
    ASSERT_EQ(CVectorParamDef::GetCount(states), 1u);
    auto* statesDef = static_cast<CVectorParamDef*>(
        creature->GetMember(uint32_t(creature->FindMember("MoveStates"))).m_pDef);
    auto* move = static_cast<CBodyConstRecordDef*>(statesDef->GetElementDef());
    void* walk = statesDef->GetElement(states, 0);
    EXPECT_STREQ(CStringParamDef::GetText(move->MemberData(walk, "Name")), "Walk");
    std::string shown;
    move->AppendDisplayText(walk, shown);
    // The text shown for a move state is built from its Name member, here "Walk".
    EXPECT_EQ(shown, "MoveMode: Walk");
    CBodyConstRecordDef* transition = Nested(move, "Transition");
    EXPECT_EQ(FloatAt(transition->MemberData(move->MemberData(walk, "Transition"), "Duration")),
              -1.0f);
    creature->DeleteValue(walker);
}

TEST_F(BodyConstants, LimitedNumbersAreClampedWhenRead)
{
    CBodyConstRecordDef* vehicle = Def("VehicleConstants");
    void* car = vehicle->CreateValue();
    auto* wheelsDef = static_cast<CVectorParamDef*>(
        vehicle->GetMember(uint32_t(vehicle->FindMember("Wheels"))).m_pDef);
    // The default list is empty, so one wheel is inserted to get its members into the text.
    wheelsDef->InsertElement(vehicle->MemberData(car, "Wheels"), 0);
    std::string text = Text(vehicle, car);
    vehicle->DeleteValue(car);
    // Changes the first place where the old text occurs. The assertion leaves just this lambda, so
    // after a failure the test carries on with the text as it was.
    const auto replace = [&](const std::string& from, const std::string& to)
    {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << "\n" << text;
        text.replace(at, from.size(), to);
    };
    replace("Drag = 0.05", "Drag = 1.5");
    replace("SteerDirectionMultiplier = 1", "SteerDirectionMultiplier = -1");
    void* read = m_Params->ParseParameterText(vehicle, text.c_str(), false);
    ASSERT_NE(read, nullptr);
    auto* wheel = static_cast<CBodyConstRecordDef*>(wheelsDef->GetElementDef());
    void* first = wheelsDef->GetElement(vehicle->MemberData(read, "Wheels"), 0);
    // 1.5 comes back as 1 and the multiplier of -1 as 0: a number out of range is pulled to the
    // nearer limit and the text is not refused.
    EXPECT_EQ(FloatAt(wheel->MemberData(first, "Drag")), 1.0f);
    EXPECT_EQ(FloatAt(wheel->MemberData(first, "SteerDirectionMultiplier")), 0.0f);
    vehicle->DeleteValue(read);
}

// Compares texts and not memory, which covers nested records, strings and lists without naming
// their members.
TEST_F(BodyConstants, EachRecordReadsBackAsWritten)
{
    for (const char* name :
         {"RigidBodyConstants", "SimpleBodyConstants", "VehicleConstants", "CreatureConstants"})
    {
        CBodyConstRecordDef* def = Def(name);
        void* value = def->CreateValue();
        const std::string text = Text(def, value);
        void* read = m_Params->ParseParameterText(def, text.c_str(), false);
        ASSERT_NE(read, nullptr) << name;
        EXPECT_EQ(Text(def, read), text) << name;
        def->DeleteValue(read);
        def->DeleteValue(value);
    }
}

TEST_F(BodyConstants, BrokenTextIsRefusedOrLeavesDefaults)
{
    // What is not a record is refused; within a record, what cannot be read
    // leaves the default (or an empty list), and numbers keep their limits.
    const struct
    {
        const char* text;
        const char* record; // null: refused
        const char* member; // a member to check, or null
        // Read only when a member is named.
        float expected;
    } cases[] = {
        {"", nullptr, nullptr, 0.0f},
        {"NoSuchRecord = { }", nullptr, nullptr, 0.0f},
        {"SimpleBodyConstants", "SimpleBodyConstants", "Friction", 0.2f},
        {"SimpleBodyConstants = {", "SimpleBodyConstants", "Friction", 0.2f},
        {"SimpleBodyConstants = { Friction = }", "SimpleBodyConstants", nullptr, 0.0f},
        {"SimpleBodyConstants = 5", "SimpleBodyConstants", "Mass", 20.0f},
        {"RigidBodyConstants = { MassTotal = -7 }", "RigidBodyConstants", "MassTotal", 0.0f},
        {"VehicleConstants = { Wheels = { NumElements = 4000000000 } }", "VehicleConstants",
         nullptr, 0.0f},
        {"VehicleConstants = { Wheels = { NumElements = -3 Elem0 = { Drag = 0.5 } } }",
         "VehicleConstants", nullptr, 0.0f},
        {"CreatureConstants = { MoveStates = { NumElements = 0 } }", "CreatureConstants",
         "GravityScalar", 2.0f},
        {"CreatureConstants = { MoveStates = { Elem7 = { Name = \"Run\" } } }", "CreatureConstants",
         nullptr, 0.0f},
    };
    for (const auto& c : cases)
    {
        void* value = nullptr;
        // The record is chosen by the name in the text, and the value comes back through the
        // second argument.
        CParamDef* def = m_Params->ParseAnyParameterText(c.text, value);
        if (!c.record)
        {
            EXPECT_EQ(def, nullptr) << c.text;
            // Nothing was read, so there is no value to check or delete.
            continue;
        }
        // Has to hold before the cast below, which trusts the definition to be a body record.
        ASSERT_EQ(def, FindParamDefByName(c.record)) << c.text;
        auto* record = static_cast<CBodyConstRecordDef*>(def);
        if (c.member)
        {
            EXPECT_EQ(FloatAt(record->MemberData(value, c.member)), c.expected) << c.text;
        }
        // MemberData gives null for a member the record does not have, so this check applies to
        // vehicles alone. Counts of 4000000000 and -3 both have to end as an empty list.
        if (void* wheels = record->MemberData(value, "Wheels"))
        {
            EXPECT_EQ(CVectorParamDef::GetCount(wheels), 0u) << c.text;
        }
        // A fresh creature has one move state, but text that gives the list replaces it: zero
        // elements, or an Elem7 without a count, leave none.
        if (void* states = record->MemberData(value, "MoveStates"))
        {
            EXPECT_EQ(CVectorParamDef::GetCount(states), 0u) << c.text;
        }
        // Whatever was read writes out as text that reads back the same.
        const std::string text = Text(def, value);
        void* again = m_Params->ParseParameterText(def, text.c_str(), false);
        ASSERT_NE(again, nullptr) << c.text;
        EXPECT_EQ(Text(def, again), text) << c.text;
        def->DeleteValue(again);
        def->DeleteValue(value);
    }
}
