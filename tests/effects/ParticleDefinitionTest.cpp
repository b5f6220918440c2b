/*
 * Round-trips particle system definitions through text and binary and checks what comes back: the
 * module order, the derived sizes and reciprocals, the defaults, and the result for damaged input.
 * Definitions are built in code from module type names, which the particle manager turns into
 * indices in its type table. The same indices are what the tests compare after a read. Definitions
 * given to the fixture are deleted in TearDown through m_pDef, while the parameter manager still
 * exists; records of other types are deleted inside their test by the type that created them.
 */
#include "assets/EnumParamDef.h"
#include "assets/ParticleModParamDef.h"
#include "core/MemoryIOStream.h"
#include "effects/InitialMassParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "tests/effects/ParticleFixture.h"
#include "tests/support/LogCapture.h"

#include <string>

using particle_testing::ParticleFixture;
using PSD = CParticleSystemParamDef;

namespace
{
class ParticleDefinitions : public ParticleFixture
{
protected:
    // The definition written as text and read back, as the data set reads
    // ".psys" files.
    void* ThroughText(void* value, std::string* written = nullptr)
    {
        std::string text;
        WriteParameterText(m_pDef, value, text);
        if (written)
            *written = text;
        void* back = nullptr;
        // A failure here can only be an EXPECT, since gtest's ASSERT macros return without a value
        // and this helper returns a pointer. The caller therefore carries on with whatever back
        // holds.
        EXPECT_EQ(m_Params->ParseAnyParameterText(text.c_str(), back), m_pDef);
        Keep(back);
        return back;
    }
    // Takes the same trip as ThroughText, but through a memory stream. The write is given the type
    // and value, while the read starts with both null and must find the type from the stream
    // alone.
    void* ThroughBinary(void* value)
    {
        CMemoryIOStream out;
        // SerializeParameter takes the type pointer by reference, as the read below fills it in,
        // so it needs a variable of the base pointer type; m_pDef itself could not be bound to it.
        CParamDef* def = m_pDef;
        EXPECT_TRUE(m_Params->SerializeParameter(out, true, def, value));
        CMemoryIOStream in;
        in.SetMemory(out.GetMemory(), out.GetSize(), false);
        CParamDef* readDef = nullptr;
        void* back = nullptr;
        EXPECT_TRUE(m_Params->SerializeParameter(in, false, readDef, back));
        EXPECT_EQ(readDef, m_pDef);
        Keep(back);
        return back;
    }
    // Lists the modules' type indices in stored order, with -1 for an entry that has no type.
    std::vector<int32_t> ModuleTypes(void* value)
    {
        std::vector<int32_t> types;
        for (uint32_t i = 0; i < m_pDef->GetModuleCount(value); ++i)
            types.push_back(m_pDef->GetModuleType(value, i));
        return types;
    }
};
} // namespace

TEST_F(ParticleDefinitions, ModuleTypesInTheirOrder)
{
    // A row's position is the type's index, so the order matters as much as the contents: other
    // tests rely on 0 for VolumeGenerator and 15 for StandardRenderer.
    const struct
    {
        const char* name;
        uint32_t flags;
        uint32_t stateSize;
        const char* constants; // null: none
    } types[] = {
        {"VolumeGenerator", 0x19, 44, "VolumeGenerator"},
        {"InitialMass", 0x01, 48, "InitialMass"},
        {"ColorBlendFunction", 0x13, 32, "ColorBlendFunction"},
        {"AlphaFunction", 0x03, 32, "Function"},
        {"GrowthRate", 0x03, 32, "GrowthRate"},
        {"2DRotation", 0x03, 60, "2DRotation"},
        {"3DRotation", 0x03, 108, "2DRotation"},
        {"StretchAmount", 0x03, 52, "Function"},
        {"PlanarAcceleration", 0x02, 44, "PlanarAcceleration"},
        {"PointAcceleration", 0x02, 44, "PointAcceleration"},
        {"PoleAcceleration", 0x02, 44, "PoleAcceleration"},
        {"LinearDrag", 0x02, 48, "LinearDrag"},
        {"WindDrag", 0x02, 48, "WindDrag"},
        {"ParticleCollision", 0x16, 44, "ParticleCollision"},
        {"ParticleSpawner", 0x17, 32, "ParticleSpawner"},
        {"StandardRenderer", 0x04, 32, nullptr},
        {"FixedDirectionRenderer", 0x04, 32, "FixedDirectionRenderer"},
        {"DirectedRenderer", 0x04, 44, "DirectedRenderer"},
        {"MotionBlurRenderer", 0x17, 32, "MotionBlurRenderer"},
    };
    // A type added to or removed from the manager without a matching row stops the test here,
    // before the rows are compared one by one.
    ASSERT_EQ(m_pManager->GetModuleTypeCount(), int32_t(std::size(types)));
    auto* mod = dynamic_cast<CParticleModParamDef*>(m_Params->FindParamDef("ParticleMod"));
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->GetNumTypes(), int32_t(std::size(types)));
    for (int32_t i = 0; i < int32_t(std::size(types)); ++i)
    {
        const auto& t = types[i];
        const CParticleModule* module = m_pManager->GetModuleType(i);
        ASSERT_NE(module, nullptr) << t.name;
        EXPECT_STREQ(module->GetTypeName(), t.name);
        EXPECT_EQ(module->GetFlags(), t.flags) << t.name;
        EXPECT_EQ(module->GetStateSize(), t.stateSize) << t.name;
        // Records are compared by pointer, as types may share one: AlphaFunction and StretchAmount
        // both use Function, and 3DRotation uses the record of 2DRotation.
        EXPECT_EQ(module->GetRegisteredConstants(),
                  t.constants ? m_Params->FindParamDef(t.constants) : nullptr)
            << t.name;
        // If a named record were not registered and the module had none, the check above would
        // pass as null equals null. This one fails in that case.
        EXPECT_NE(module->GetRegisteredConstants() == nullptr, t.constants != nullptr) << t.name;
        EXPECT_STREQ(mod->GetTypeName(i), t.name);
        EXPECT_EQ(mod->FindType(t.name), i);
    }
    EXPECT_STREQ(mod->GetTypeCategory(0), "Generator");
    EXPECT_STREQ(mod->GetTypeCategory(15), "Renderer");
    EXPECT_STREQ(mod->GetTypeCategory(1), "Modifier");
    // The table has 19 rows, indices 0 to 18, so 19 is the first index past the end. It has to
    // move when a type is added.
    EXPECT_EQ(m_pManager->GetModuleType(19), nullptr);
    EXPECT_EQ(m_pManager->GetModuleType(-1), nullptr);

    // Lookup ignores case, and an empty, null or unknown name gives -1. MakeDefinition uses the
    // same lookup, so a misspelt type name there quietly becomes an entry without a type.
    const struct
    {
        const char* name;
        int32_t index;
    } lookups[] = {{"volumegenerator", 0}, {"ParticleSpawner", 14}, {"", -1},
                   {nullptr, -1},          {"Sparkles", -1},        {"STANDARDRENDERER", 15}};
    for (const auto& l : lookups)
        EXPECT_EQ(m_pManager->GetModuleTypeIndex(l.name), l.index) << (l.name ? l.name : "null");

    auto* boundary = dynamic_cast<CEnumParamDef*>(m_Params->FindParamDef("Boundary"));
    ASSERT_NE(boundary, nullptr);
    EXPECT_EQ(boundary->GetNumValues(), 9);
    EXPECT_STREQ(boundary->GetValueName(0), "POINT");
    EXPECT_STREQ(boundary->GetValueName(8), "SPHERE_CW");
    auto* material = dynamic_cast<CEnumParamDef*>(m_Params->FindParamDef("Material"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetNumValues(), 26);
    EXPECT_NE(m_Params->FindParamDef("CurveFunction"), nullptr);
}

TEST_F(ParticleDefinitions, ReadingSortsModulesAndDerivesTheRecordSize)
{
    // Written renderer first, with an entry of no type before both.
    void* value = MakeDefinition({nullptr, "StandardRenderer", "VolumeGenerator"});
    // Both formats must give the same result: -1, 15, 0 comes back as 0, 15, -1, with the entry of
    // no type last.
    for (void* back : {ThroughText(value), ThroughBinary(value)})
    {
        EXPECT_EQ(ModuleTypes(back), (std::vector<int32_t>{0, 15, -1}));
        // The size is the largest state size among the modules, not their sum: 44 for the
        // generator against 32 for the renderer.
        EXPECT_EQ(m_pDef->GetStateSize(back), 44);
    }

    // Untyped entries add nothing, so a list holding just one gives 0 like an empty list.
    // Otherwise the larger size wins wherever it stands: 108 over 44, and 52 over 48.
    const struct
    {
        std::initializer_list<const char*> modules;
        int32_t stateSize;
    } sizes[] = {
        {{}, 0},
        {{nullptr}, 0},
        {{"StandardRenderer"}, 32},
        {{"3DRotation", "VolumeGenerator"}, 108},
        {{"StretchAmount", "InitialMass"}, 52},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(m_pDef->GetStateSize(ThroughText(MakeDefinition(c.modules))), c.stateSize);

    // A fresh definition emits and draws.
    void* fresh = m_pDef->CreateValue();
    Keep(fresh);
    // This value comes straight from CreateValue, without the DeriveAfterRead call MakeDefinition
    // makes, so the change from 15, 0 to 0, 15 shows the round trip itself sorting.
    EXPECT_EQ(ModuleTypes(fresh), (std::vector<int32_t>{15, 0}));
    EXPECT_EQ(ModuleTypes(ThroughText(fresh)), (std::vector<int32_t>{0, 15}));
}

TEST_F(ParticleDefinitions, WritingDerivesTheReciprocals)
{
    const struct
    {
        float reference, zero, full;
        // The second value is 1 / (full - zero): 1 / (4 - 1) is a third and 1 / (8 - 0) is 0.125.
        // Equal sizes would divide by zero and give 1000000 instead, whereas a reference of 0
        // gives a reciprocal of 0.
        float oneOverReference, oneOverDelta;
    } cases[] = {
        {1.0f, 1.0f, 4.0f, 1.0f, 1.0f / 3.0f},
        {4.0f, 2.0f, 2.0f, 0.25f, 1000000.0f},
        {0.0f, 0.0f, 8.0f, 0.0f, 0.125f},
    };
    for (const auto& c : cases)
    {
        void* value = MakeDefinition({"VolumeGenerator"});
        // Only the inputs are stored, after MakeDefinition has already derived its values. A third
        // is also the default for the pixel delta, so it is the second and third rows that show it
        // being computed anew.
        Store(m_pDef->EmitterField(value, PSD::kEmitScalarReference), c.reference);
        Store(m_pDef->SpawnField(value, PSD::kZeroGenerateRatePixelSize), c.zero);
        Store(m_pDef->SpawnField(value, PSD::kFullGenerateRatePixelSize), c.full);
        void* back = ThroughText(value);
        EXPECT_FLOAT_EQ(Load<float>(m_pDef->EmitterField(back, PSD::kOneOverEmitScalarReference)),
                        c.oneOverReference);
        EXPECT_FLOAT_EQ(Load<float>(m_pDef->SpawnField(back, PSD::kOneOverDeltaPixels)),
                        c.oneOverDelta);
    }
}

TEST_F(ParticleDefinitions, DefaultsOfTheRecords)
{
    // Clearing the module list leaves the other records at their defaults, which is what is read
    // here.
    void* value = MakeDefinition({});
    EXPECT_FLOAT_EQ(Load<float>(m_pDef->SpawnField(value, PSD::kParticleSize)), 0.25f);
    EXPECT_EQ(Load<int32_t>(m_pDef->SpawnField(value, PSD::kMaxParticlesHighDetail)), 100);
    EXPECT_FLOAT_EQ(Load<float>(m_pDef->SpawnField(value, PSD::kOneOverDeltaPixels)), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(Load<float>(m_pDef->RangeField(value, PSD::kRange)), 25.0f);
    EXPECT_EQ(Load<int32_t>(m_pDef->MaterialField(value, PSD::kSortAsCluster)), 1);
    EXPECT_EQ(Load<uint32_t>(m_pDef->MaterialField(value, PSD::kColorRange2)), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(Load<float>(m_pDef->EmitterField(value, PSD::kMaxEmitScalar)), 1.0f);

    // A fresh mass record holds the reciprocals of its masses; a mass of 0
    // writes 0 with a note.
    auto* mass = dynamic_cast<CInitialMassParamDef*>(m_Params->FindParamDef("InitialMass"));
    ASSERT_NE(mass, nullptr);
    // This record belongs to the mass type, so it is deleted through mass below and not handed to
    // Keep, whose values are deleted as system definitions.
    void* record = mass->CreateValue();
    using namespace ParticleMassMembers;
    // Reciprocals of 2 and 0.5 correspond to default masses of 0.5 and 2.
    EXPECT_FLOAT_EQ(Load<float>(ParamOffset(record, mass->Offset(kOneOverMinMass))), 2.0f);
    EXPECT_FLOAT_EQ(Load<float>(ParamOffset(record, mass->Offset(kOneOverMaxMass))), 0.5f);
    Store(ParamOffset(record, mass->Offset(kMaxMass)), 0.0f);
    testing_support::LogCapture log;
    std::string text;
    // Writing updates the reciprocal in the record itself, so the check below looks at the same
    // record without reading the text back.
    mass->WriteValueText(record, text, 0);
    EXPECT_TRUE(log.Contains("HACK to avoid divide by zero"));
    EXPECT_FLOAT_EQ(Load<float>(ParamOffset(record, mass->Offset(kOneOverMaxMass))), 0.0f);
    mass->DeleteValue(record);

    // The generator's defaults: a box, and a Timing of constant 0.
    auto* generator = ConstantsDef("VolumeGenerator");
    ASSERT_NE(generator, nullptr);
    void* constants = generator->CreateValue();
    using namespace ParticleGeneratorMembers;
    const CBox box = Load<CBox>(ParamOffset(constants, generator->Offset(kEmitBox)));
    EXPECT_FLOAT_EQ(box.min.x, -0.5f);
    EXPECT_FLOAT_EQ(box.max.z, 0.5f);
    EXPECT_EQ(Load<int32_t>(ParamOffset(constants, generator->Offset(kGeometryType))), 1);
    EXPECT_EQ(Load<int32_t>(ParamOffset(constants, generator->Offset(kEmitCount))), 1);
    generator->DeleteValue(constants);
}

TEST_F(ParticleDefinitions, BrokenStoredDefinitionsAreRefusedCleanly)
{
    // Binary: every cut of a written definition, and a wrong check value.
    void* value = MakeDefinition({"StandardRenderer", "VolumeGenerator", "2DRotation"});
    CMemoryIOStream out;
    CParamDef* def = m_pDef;
    ASSERT_TRUE(m_Params->SerializeParameter(out, true, def, value));
    // A copy of the written bytes, from which each damaged variant is made without touching the
    // original.
    const std::vector<uint8_t> whole(out.GetMemory(), out.GetMemory() + out.GetSize());
    const auto read = [&](const std::vector<uint8_t>& bytes)
    {
        CMemoryIOStream in;
        in.SetMemory(bytes.data(), int(bytes.size()), false);
        CParamDef* readDef = nullptr;
        void* back = nullptr;
        const bool ok = m_Params->SerializeParameter(in, false, readDef, back);
        // Cleanup depends on readDef and not on ok, so a value left behind by a failed read is
        // deleted too.
        if (readDef)
            readDef->DeleteValue(back);
        return ok;
    };
    // The undamaged bytes must read first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_TRUE(read(whole));
    testing_support::LogCapture quiet;
    // Tries the lengths 0, 3, 6 and so on below the full size, beginning with an empty stream.
    for (size_t cut = 0; cut < whole.size(); cut += 3)
        EXPECT_FALSE(read(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)))) << cut;
    std::vector<uint8_t> badCheck = whole;
    // XOR with a nonzero constant changes the byte whatever it held, so the check value is certain
    // to differ.
    badCheck[0] ^= 0x5A;
    EXPECT_FALSE(read(badCheck));

    // Text: what names no type gives nothing; a definition with broken
    // modules reads what it can, and a system started from it runs nothing.
    const struct
    {
        const char* what;
        const char* text;
        bool isDefinition;
        // Looked at only in rows where a definition is expected. The oversized element count
        // expects 0 although Elem0 names StandardRenderer, which would give 32 if it were kept.
        int32_t stateSize;
    } texts[] = {
        {"empty", "", false, 0},
        {"another type", "Sparkles = { }", false, 0},
        {"unknown module type",
         "ParticleSystem = { Modules = { NumElements = 1\r\nElem0 = { type = \"Nope\" } } }", true,
         0},
        {"more elements announced than given",
         "ParticleSystem = { Modules = { NumElements = 1000000000\r\n"
         "Elem0 = { type = \"StandardRenderer\" } } }",
         true, 0},
        {"unclosed", "ParticleSystem = { Modules = { NumElements = 1\r\nElem0 = { type = \"", true,
         0},
    };
    for (const auto& t : texts)
    {
        void* parsed = nullptr;
        CParamDef* parsedDef = m_Params->ParseAnyParameterText(t.text, parsed);
        EXPECT_EQ(parsedDef == m_pDef, t.isDefinition) << t.what;
        // Without a type there is no value to keep or measure; the check above has already
        // compared this outcome with the row.
        if (!parsedDef)
            continue;
        Keep(parsed);
        if (parsedDef != m_pDef)
            continue;
        // A size of 0 is also what a definition without typed modules has, so it shows that no
        // module from the broken text counts.
        EXPECT_EQ(m_pDef->GetStateSize(parsed), t.stateSize) << t.what;
    }
}
