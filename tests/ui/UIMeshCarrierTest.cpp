// The UI mesh carrier's changes to the particle systems its meshes spawn.

#include "ui/UIMeshCarrier.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
// The order matters: Write pairs the entries by index with 5, 50 and 1/45.
const char* const kLODNames[3] = {"ZeroGenerateRatePixelSize", "FullGenerateRatePixelSize",
                                  "OneOverDeltaPixels"};

// A parameter manager and a data set made current, with a "ParticleSystem"
// record type of the test's own making: a name, then the spawn settings
// with a rate before the three distance values.
class CParticleTypeWorld
{
public:
    CParticleTypeWorld()
    {
        // Register looks up "Number" and "String" by name, so the basic types must be there first.
        m_Manager.RegisterBasicTypes();
        SetParamManager(&m_Manager);
        m_DataSet.SetParamManager(&m_Manager);
        SetWorldDataSet(&m_DataSet);
    }
    // Clears both global pointers while the members they point to still exist.
    ~CParticleTypeWorld()
    {
        SetWorldDataSet(nullptr);
        SetParamManager(nullptr);
    }
    // A copy's destructor would clear the global pointers while the original still relied on them.
    CParticleTypeWorld(const CParticleTypeWorld&) = delete;
    CParticleTypeWorld& operator=(const CParticleTypeWorld&) = delete;

    // Registers the record type, leaving out the member named leftOut.
    CMultiParamDef* Register(const char* leftOut = "", const char* spawnName = "SpawnSettings")
    {
        auto* spawn = new CMultiParamDef("SpawnSettingsRecord");
        spawn->AddMember(m_Manager.FindParamDef("Number"), "GenerateRate", nullptr, 0);
        for (const char* name : kLODNames)
            if (std::string(name) != leftOut)
                spawn->AddMember(m_Manager.FindParamDef("Number"), name, nullptr, 0);
        // The inner type is registered before the record that has it as a member.
        EXPECT_TRUE(m_Manager.RegisterParamDef(spawn));
        auto* record = new CMultiParamDef("ParticleSystem");
        record->AddMember(m_Manager.FindParamDef("String"), "Name", nullptr, 0);
        // Always member 1, after the name. The other methods find the settings by that index, so
        // they still work when a test gives the member another name.
        record->AddMember(spawn, spawnName, nullptr, 0);
        EXPECT_TRUE(m_Manager.RegisterParamDef(record));
        m_pRecord = record;
        return record;
    }

    // Writes a definition with rate 7 and distance values 5, 50 and 1/45
    // through the engine's parameter writer; answers its path.
    std::string Write(const char* name)
    {
        void* value = m_pRecord->CreateValue();
        void* settings = ParamOffset(value, m_pRecord->GetMemberOffset(1));
        const std::pair<const char*, float> values[4] = {{"GenerateRate", 7.0f},
                                                         {kLODNames[0], 5.0f},
                                                         {kLODNames[1], 50.0f},
                                                         {kLODNames[2], 1.0f / 45.0f}};
        // A member that was left out has a negative index and is skipped, so one table serves all
        // the record types.
        for (const auto& [member, number] : values)
            if (const int32_t index = Spawn()->FindMember(member); index >= 0)
                ParamStore(ParamOffset(settings, Spawn()->GetMemberOffset(uint32_t(index))),
                           number);
        std::string text;
        WriteParameterText(m_pRecord, value, text);
        m_pRecord->DeleteValue(value);
        const std::string path = (m_Dir.Path() / name).string();
        EXPECT_TRUE(SaveFile(path.c_str(), text.data(), uint32_t(text.size())));
        return path;
    }

    // Asks the data set anew on each call, so a read after ZeroParticleDistanceLOD shows what it
    // did to the definition. The name must be a member of the registered settings type.
    float Member(const std::string& path, const char* name)
    {
        void* value = m_DataSet.GetParameterData(path.c_str(), m_pRecord);
        // No test expects -1, so a definition that fails to load cannot pass for a zeroed one.
        if (!value)
            return -1.0f;
        const void* settings = ParamOffset(value, m_pRecord->GetMemberOffset(1));
        return ParamLoad<float>(static_cast<const uint8_t*>(settings) +
                                Spawn()->GetMemberOffset(uint32_t(Spawn()->FindMember(name))));
    }

private:
    // The cast holds because Register made member 1 a CMultiParamDef.
    const CMultiParamDef* Spawn() const
    {
        return static_cast<const CMultiParamDef*>(m_pRecord->GetMember(1).m_pDef);
    }

    testing_support::TempDir m_Dir;
    CParamManager m_Manager;
    // Declared after the manager it points to, so it is destroyed first.
    CSourceDataSet m_DataSet;
    CMultiParamDef* m_pRecord = nullptr;
};

TEST(ParticleLODTest, TheThreeDistanceValuesOfTheDefinitionBecomeZero)
{
    CParticleTypeWorld world;
    world.Register();
    const std::string path = world.Write("spark.psys");
    // Shows that the value starts out non-zero; otherwise the zeros below would prove nothing.
    ASSERT_FLOAT_EQ(world.Member(path, "FullGenerateRatePixelSize"), 50.0f);

    EXPECT_TRUE(CUIMeshCarrier::ZeroParticleDistanceLOD(path.c_str()));
    for (const char* name : kLODNames)
        EXPECT_EQ(world.Member(path, name), 0.0f) << name;
    // The rate is in the same settings record, just ahead of the three, and must come through
    // untouched.
    EXPECT_FLOAT_EQ(world.Member(path, "GenerateRate"), 7.0f);

    EXPECT_FALSE(CUIMeshCarrier::ZeroParticleDistanceLOD((path + ".missing").c_str()));
    EXPECT_FALSE(CUIMeshCarrier::ZeroParticleDistanceLOD(nullptr));
}

TEST(ParticleLODTest, RecordTypesWithoutTheMembersAreLeftAlone)
{
    struct Case
    {
        const char* m_LeftOut;
        const char* m_SpawnName;
    };
    // Each row breaks one thing the function needs: the last of the three members, the first of
    // them, or the name of the settings member.
    const Case cases[] = {
        {"OneOverDeltaPixels", "SpawnSettings"},
        {"ZeroGenerateRatePixelSize", "SpawnSettings"},
        {"", "Spawning"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_LeftOut) + " " + c.m_SpawnName);
        // A new world for each case, since each registers its own version of the same two type
        // names.
        CParticleTypeWorld world;
        world.Register(c.m_LeftOut, c.m_SpawnName);
        const std::string path = world.Write("odd.psys");
        EXPECT_FALSE(CUIMeshCarrier::ZeroParticleDistanceLOD(path.c_str()));
        // This member is present in all three cases, so it shows that nothing is zeroed in part
        // when another name is not found.
        EXPECT_FLOAT_EQ(world.Member(path, "FullGenerateRatePixelSize"), 50.0f);
    }

    // No "ParticleSystem" type registered (the particle side is not there).
    CParamManager manager;
    manager.RegisterBasicTypes();
    SetParamManager(&manager);
    EXPECT_FALSE(CUIMeshCarrier::ZeroParticleDistanceLOD("data/particles/spark.psys"));
    // Reset before the local manager goes out of scope, so that the global does not dangle.
    SetParamManager(nullptr);
}
} // namespace
