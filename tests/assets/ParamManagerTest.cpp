/*
 * Checks the manager's registry of definitions and the check values that tell whether two
 * definitions have the same layout. Expected check values are built by hand as a running CRC over
 * class names, member names and type lists, each step continuing from the previous result.
 * Records, vectors and polymorphic types are built from other definitions, so the tests also
 * follow a change in one definition into those that use it. The last test carries a value from one
 * manager to another through binary data.
 */
#include "assets/BoolParamDef.h"
#include "assets/LimitNumberParamDef.h"
#include "assets/PolyParamDef.h"
#include "core/Crc32.h"
#include "tests/assets/ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>

using namespace param_test;

namespace
{
// Continues from crc, with 0 to start a new chain, so nested calls read from the inside out. The
// terminating zero of the text is not included.
uint32_t Crc(uint32_t crc, const char* text)
{
    return UpdateCrc32(crc, text, static_cast<int>(std::strlen(text)));
}

// Feeds the word lowest byte first whatever the machine's byte order: 0x11223344 goes in as 44 33
// 22 11.
uint32_t CrcWord(uint32_t crc, uint32_t word)
{
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                              uint8_t(word >> 24)};
    return UpdateCrc32(crc, bytes, 4);
}

using ParamRegistry = ParamTest;
} // namespace

TEST_F(ParamRegistry, BasicTypesWithTheirCodesAndVectors)
{
    struct Case
    {
        const char* name;
        int32_t code;
    };
    // Type codes are not unique: the four file types share 14, so a definition is identified by
    // its name and not by its code.
    const Case cases[] = {
        {"Boolean", 2},        {"Integer", 3},      {"Number", 4},     {"String", 5},
        {"StringTableID", 20}, {"2DVector", 6},     {"3DVector", 7},   {"4DVector", 8},
        {"Orientation", 9},    {"Box", 10},         {"Predicate", 15}, {"Script", 16},
        {"Path", 11},          {"ParticleMod", 17}, {"Color", 18},     {"Function", 19},
        {"File", 14},          {"MeshFile", 14},    {"TGAFile", 14},   {"ScriptFile", 14},
        {"Sound", 13},
    };
    for (const Case& c : cases)
    {
        const CParamDef* def = m_Manager.FindParamDef(c.name);
        // Asserts instead of expecting, because the next lines dereference def.
        ASSERT_NE(def, nullptr) << c.name;
        EXPECT_EQ(def->GetTypeCode(), c.code) << c.name;
        EXPECT_STREQ(def->GetTypeName(), c.name);
        const std::string vectorName = std::string(c.name) + "Vector";
        const auto* vector =
            dynamic_cast<const CVectorParamDef*>(m_Manager.FindParamDef(vectorName.c_str()));
        ASSERT_NE(vector, nullptr) << vectorName;
        // The vector must point to the registered element definition itself, not to an equal one.
        EXPECT_EQ(vector->GetElementDef(), def);
    }
    // The table has 21 names and each comes with its vector, which makes 42; a new basic type
    // changes both the table and this number.
    EXPECT_EQ(m_Manager.GetNumParamDefs(), 42u);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ParamRegistry, LookupIgnoresCase)
{
    for (const char* name : {"numbervector", "NUMBERVECTOR", "NumberVector", "nUmBeRvEcToR"})
        EXPECT_EQ(m_Manager.FindParamDef(name), Def("NumberVector")) << name;
    // One letter more than a registered name: the whole name must match, not just its beginning.
    EXPECT_EQ(m_Manager.FindParamDef("NumberVectors"), nullptr);
    EXPECT_EQ(m_Manager.FindParamDef(""), nullptr);
    EXPECT_EQ(m_Manager.FindParamDef(nullptr), nullptr);
}

TEST_F(ParamRegistry, SecondRegistrationOfANameIsRefusedWithOneMessage)
{
    CParamDef* builtIn = Def("Boolean");
    // Differs from the built-in name only in case, which is enough to collide because lookup
    // ignores case.
    CBoolParamDef second(CParamDef::kTypeBoolean, "boolean");
    EXPECT_FALSE(m_Manager.RegisterParamDef(&second));
    // The message quotes the name as the refused definition spells it, in lower case.
    EXPECT_EQ(TakeLog(),
              std::vector<std::string>{"CParamManager: Parameter Type boolean Already Used!\n"});
    EXPECT_EQ(m_Manager.FindParamDef("Boolean"), builtIn);
    EXPECT_EQ(second.GetCheckValue(), 0u); // it stays with its creator, unregistered
}

TEST_F(ParamRegistry, CheckValuesOfLeafAndVectorDefinitions)
{
    const uint32_t number = Crc(0, "class CNumberParamDef");
    EXPECT_EQ(Def("Number")->GetCheckValue(), number);
    // A vector continues the chain of its element with its own class name, so it changes whenever
    // the element does.
    EXPECT_EQ(Def("NumberVector")->GetCheckValue(), Crc(number, "class CVectorParamDef"));
    EXPECT_EQ(Def("Boolean")->GetCheckValue(), Crc(0, "class CBoolParamDef"));
    // File definitions add their pattern after the class name; that is what separates MeshFile
    // from File, which share a class and a type code.
    EXPECT_EQ(Def("MeshFile")->GetCheckValue(), Crc(Crc(0, "class CFileParamDef"), "*.mesh"));
    EXPECT_EQ(Def("StringTableID")->GetCheckValue(), Crc(0, "class CTranslatedStringParamDef"));
    EXPECT_NE(Def("File")->GetCheckValue(), Def("MeshFile")->GetCheckValue());
}

TEST_F(ParamRegistry, RecordCheckValuesDependOnMemberNamesAndTypesOnly)
{
    CMultiParamDef* base = Record("Base", {{"Number", "Speed"}, {"Boolean", "Loops"}});
    // The record starts at 0 and adds, member by member, the text of the member's type and then
    // the member's name. Its own class name and type name do not enter.
    const uint32_t expected =
        Crc(Crc(Crc(Crc(0, "class CNumberParamDef"), "Speed"), "class CBoolParamDef"), "Loops");
    EXPECT_EQ(base->GetCheckValue(), expected);
    CMultiParamDef* baseHolder = Record("BaseHolder", {{"Base", "Inner"}});
    const uint32_t baseVector = Crc(expected, "class CVectorParamDef");

    struct Case
    {
        const char* what;
        const char* speedType;
        const char* speedName;
        const char* help;
        uint8_t flags;
        bool limited;
        bool same;
    };
    const Case cases[] = {
        {"another type name", "Number", "Speed", nullptr, 0, false, true},
        {"a help text", "Number", "Speed", "how fast", 0, false, true},
        {"a hidden flag", "Number", "Speed", nullptr, 1, false, true},
        // The limited number is a class of its own; its limits do not count.
        {"a limited number", "Number", "Speed", nullptr, 0, true, false},
        {"a renamed member", "Number", "Pace", nullptr, 0, false, false},
        {"a name in other case", "Number", "speed", nullptr, 0, false, false},
        {"another member type", "Integer", "Speed", nullptr, 0, false, false},
    };
    for (const Case& c : cases)
    {
        // A new manager for each case lets the names "Other" and "Holder" be registered again
        // every time.
        CParamManager manager;
        manager.RegisterBasicTypes();
        CLimitNumberParamDef limit(0.0f, 1.0f);
        CMultiParamDef* record = new CMultiParamDef("Other");
        // When limited is set, speedType is not used and the member takes the local limit
        // definition.
        record->AddMember(c.limited ? &limit : manager.FindParamDef(c.speedType), c.speedName,
                          c.help, c.flags);
        record->AddMember(manager.FindParamDef("Boolean"), "Loops", nullptr, 0);
        ASSERT_TRUE(manager.RegisterParamDef(record));
        // A vector of it and a record holding it carry the change on.
        CVectorParamDef* vector = new CVectorParamDef(record);
        ASSERT_TRUE(manager.RegisterParamDef(vector));
        CMultiParamDef* holder = new CMultiParamDef("Holder");
        holder->AddMember(record, "Inner", nullptr, 0);
        ASSERT_TRUE(manager.RegisterParamDef(holder));

        // Comparing the equality with c.same tests both directions: harmless changes must keep the
        // value and the others must alter it.
        EXPECT_EQ(record->GetCheckValue() == base->GetCheckValue(), c.same) << c.what;
        EXPECT_EQ(vector->GetCheckValue() == baseVector, c.same) << c.what;
        // Both holders name their member "Inner", so a difference can come only from the record
        // inside.
        EXPECT_EQ(holder->GetCheckValue() == baseHolder->GetCheckValue(), c.same) << c.what;
    }

    CLimitNumberParamDef unit(0.0f, 1.0f), wide(-5.0f, 5.0f);
    CMultiParamDef* a = new CMultiParamDef("LimitedA");
    a->AddMember(&unit, "Speed", nullptr, 0);
    CMultiParamDef* b = new CMultiParamDef("LimitedB");
    b->AddMember(&wide, "Speed", nullptr, 0);
    ASSERT_TRUE(m_Manager.RegisterParamDef(a));
    ASSERT_TRUE(m_Manager.RegisterParamDef(b));
    // The member counts under its own class, not as CNumberParamDef, while the ranges 0 to 1 and
    // -5 to 5 leave no trace, so both records get the same value.
    EXPECT_EQ(a->GetCheckValue(), Crc(Crc(0, "class CLimitNumberParamDef"), "Speed"));
    EXPECT_EQ(a->GetCheckValue(), b->GetCheckValue());
}

TEST_F(ParamRegistry, PolymorphicCheckValuesCoverTheirTypeList)
{
    CMultiParamDef* wait = Record("WaitConsts", {{"Number", "Seconds"}});
    auto* poly = new CListPolyParamDef("TestScript",
                                       {{"Wait", wait}, {"Stop", nullptr}, {"Hidden", nullptr}});
    ASSERT_TRUE(m_Manager.RegisterParamDef(poly));
    const uint32_t own = Crc(0, poly->GetClassNameText().c_str());
    EXPECT_EQ(poly->GetClassNameText(), "class param_test::CListPolyParamDef");
    // For Wait the chain takes the name and then the finished check value of its definition as
    // four bytes. Stop and Hidden have no definition and add just their names.
    const uint32_t expected =
        Crc(Crc(CrcWord(Crc(own, "Wait"), wait->GetCheckValue()), "Stop"), "Hidden");
    EXPECT_EQ(poly->GetCheckValue(), expected);

    // A type definition that only becomes registered later is taken in when
    // the check value is next needed.
    CMultiParamDef* late = new CMultiParamDef("LateConsts");
    late->AddMember(Def("Integer"), "Count", nullptr, 0);
    // Index 2 is Hidden. Its definition is set before late is registered, so the value computed
    // above is out of date from here on.
    poly->m_Types[2].second = late;
    ASSERT_TRUE(m_Manager.RegisterParamDef(late));
    // Only the end of the chain changes: the four bytes of late now follow "Hidden".
    EXPECT_EQ(poly->GetCheckValue(),
              CrcWord(Crc(Crc(CrcWord(Crc(own, "Wait"), wait->GetCheckValue()), "Stop"), "Hidden"),
                      late->GetCheckValue()));

    m_Manager.ComputeDefinitionChecks();
    EXPECT_NE(m_Manager.GetCombinedCheckValue(), 0u);
    // Computing again must start from 0 and not continue from the stored value, or Number would
    // change with each pass.
    EXPECT_EQ(Def("Number")->GetCheckValue(), Crc(0, "class CNumberParamDef"));
}

TEST_F(ParamRegistry, DefinitionsRegisteredAfterTheFirstBinaryWriteGetTheirCheckValue)
{
    // The first binary write happens before the record exists.
    ScopedValue number(Def("Number"));
    // The bytes are dropped; the call matters only because it makes the manager go through a
    // binary write before LateRecord exists.
    WriteBinary(Def("Number"), number.Get());

    CMultiParamDef* late = Record("LateRecord", {{"Integer", "A"}});
    EXPECT_EQ(late->GetCheckValue(), Crc(Crc(0, "class CIntegerParamDef"), "A"));
    ScopedValue value(late);
    // A is the only member and lies at offset 0, so the value's own address can be written to
    // directly.
    ParamStore<int32_t>(value.Get(), 77);
    const std::vector<uint8_t> bytes = WriteBinary(late, value.Get());

    // A later run registers the record before any binary use and reads it.
    CParamManager later;
    later.RegisterBasicTypes();
    CMultiParamDef* again = new CMultiParamDef("LateRecord");
    again->AddMember(later.FindParamDef("Integer"), "A", nullptr, 0);
    ASSERT_TRUE(later.RegisterParamDef(again));
    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
    CParamDef* def = nullptr;
    void* read = nullptr;
    // False means reading, where WriteBinary passes true. def and read start as null and are
    // filled from the stream.
    EXPECT_TRUE(later.SerializeParameter(stream, false, def, read));
    // The result is the reading manager's own definition, not the one that wrote the bytes.
    EXPECT_EQ(def, again);
    // Takes over the value that was read instead of creating one. It is declared after later, so
    // it is destroyed while that manager still exists.
    ScopedValue owned(def, read);
    EXPECT_EQ(owned.At<int32_t>(0), 77);
}
