// The navigator's edit profiles: what each kind lists, and how applying a
// saved file and following the edited object's frame reach the level.
#include "editors/EditProfiles.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "core/Settings.h"
#include "core/math/Vector2.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"
#include "level/GameLevel.h"
#include "mesh/ShadedMesh.h"
#include "physics/CreatureBody.h"
#include "physics/RigidBody.h"
#include "physics/objects/BodyConstants.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "physics/objects/Creature.h"
#include "physics/objects/RigidConstants.h"
#include "platform/Input.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/editors/LocalPlayer.h"
#include "tests/support/LevelHost.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tests/world/SampleLevelWorld.h"
#include "tools/datagen/SampleLevel.h"
#include "tools/meshtool/MeshTool.h"
#include "world/GameWorld.h"
#include "world/Player.h"
#include "world/SessionManager.h"
#include "world/Team.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// The basic parameter types and a data set reading through them, both
// current, in a scratch working folder.
class EditProfiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Params.RegisterBasicTypes();
        SetParamManager(&m_Params);
        m_DataSet.SetParamManager(&m_Params);
        SetWorldDataSet(&m_DataSet);
    }
    void TearDown() override
    {
        platform::CloseMouse();
        testing_support::DrainSdlEvents();
        // Particle records free their modules through the particle manager.
        m_DataSet.Nuke();
        DestroyParticleManager();
        SetWorldDataSet(nullptr);
        SetParamManager(nullptr);
    }
    // Writes the value as the parameter file at path (folders made).
    static void WriteFile(const char* path, CParamDef* def, void* value)
    {
        std::string text;
        WriteParameterText(def, value, text);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::trunc) << text;
    }

    testing_support::ScopedWorkingDir m_Dir;
    CParamManager m_Params;
    CSourceDataSet m_DataSet;
};

TEST(EditProfileTable, EightKindsInTheNavigatorsOrder)
{
    struct Row
    {
        const char* caption;
        const char* extension;
        const char* type;
        const char* folder;
        bool freeFolder;
    };
    const Row rows[] = {
        {"Scripts", "script", "Script", "data/terrain/", false},
        {"ParticleSystems", "psys", "ParticleSystem", "data/particles/", false},
        {"Creatures", "cconst", "CreatureConstants", "data/", false},
        {"Vehicles", "vconst", "VehicleConstants", "data/", false},
        {"GroundDetail", "ini", "GroundDetailConst", "data/", false},
        {"BipedConst", "const", "BipedAnimConst", "data/", false},
        {"SoundBank", "ini", "SoundBank", "data/sounds/", false},
        {"Generic Parameter", "*", "", "data/", true},
    };
    const auto profiles = CreateEditProfiles();
    ASSERT_EQ(profiles.size(), std::size(rows));
    for (size_t i = 0; i < profiles.size(); ++i)
    {
        const CEditProfile& profile = *profiles[i];
        EXPECT_EQ(profile.GetCaption(), rows[i].caption) << i;
        EXPECT_EQ(profile.GetExtension(), rows[i].extension) << i;
        EXPECT_EQ(profile.GetTypeName(), rows[i].type) << i;
        EXPECT_EQ(profile.GetFolder(), rows[i].folder) << i;
        EXPECT_EQ(profile.HasFreeFolder(), rows[i].freeFolder) << i;
    }
    // Without a level or an object to follow, the frame is the identity for
    // the base and stays as it was for the others.
    CXForm moved;
    moved.SetIdentity();
    moved.position = {1.0f, 2.0f, 3.0f};
    for (size_t i = 0; i < profiles.size(); ++i)
    {
        CXForm out = moved;
        profiles[i]->GetFocusTransform("data/none.psys", out);
        const bool follows = i == 1 || i == 2 || i == 3 || i == 5;
        EXPECT_FLOAT_EQ(out.position.x, follows ? 1.0f : 0.0f) << i;
    }
}

TEST_F(EditProfiles, CreatureConstantsNobodyUsesAreUnloadedSoTheNextUseReadsTheSavedFile)
{
    RegisterCreatureConstantsDef();
    CParamDef* def = FindParamDefByName("CreatureConstants");
    ASSERT_NE(def, nullptr);
    const char* path = "data/creatures/walker.cconst";
    void* value = def->CreateValue();
    WriteFile(path, def, value);
    ASSERT_NE(m_DataSet.GetParameterData(path, def), nullptr);

    // Saved with another mass.
    const int32_t mass = static_cast<CMultiParamDef*>(def)->FindMember("Mass");
    ASSERT_GE(mass, 0);
    ParamStore(def->GetMemberData(value, uint32_t(mass)), 250.0f);
    WriteFile(path, def, value);
    def->DeleteValue(value);

    auto profiles = CreateEditProfiles();
    CEditProfile& creatures = *profiles[2];
    // Without a level nothing is touched.
    creatures.Apply(path);
    ASSERT_NE(m_DataSet.FindLoadedObject(path), nullptr);

    CGameLevel level;
    testing_support::LevelHost host(&level);
    creatures.Apply(path);
    EXPECT_EQ(m_DataSet.FindLoadedObject(path), nullptr);
    void* reread = m_DataSet.GetParameterData(path, def);
    ASSERT_NE(reread, nullptr);
    CreatureConstants constants;
    ASSERT_TRUE(ReadCreatureConstants(def, reread, constants));
    EXPECT_FLOAT_EQ(constants.Mass, 250.0f);
}

TEST_F(EditProfiles, EachTabPressMovesTheParticleFocusToTheNextLiveSystemOfTheDefinition)
{
    CParticleManager* particles = GetParticleManager();
    ASSERT_NE(particles, nullptr);
    particles->RegisterParamDefs(m_Params);
    CParticleSystemParamDef* def = particles->GetSystemDef();
    ASSERT_NE(def, nullptr);
    const char* edited = "data/particles/sparks.psys";
    const char* other = "data/particles/smoke.psys";
    // Files of equal bytes share one record in the data set: the other file
    // differs.
    void* value = def->CreateValue();
    WriteFile(edited, def, value);
    ParamStore(def->SpawnField(value, CParticleSystemParamDef::kMaxParticlesHighDetail),
               int32_t(7));
    WriteFile(other, def, value);
    def->DeleteValue(value);

    auto at = [](float x)
    {
        CXForm xform;
        xform.SetIdentity();
        xform.position = {x, 0.0f, 0.0f};
        return xform;
    };
    {
        CParticleSystem first;
        CParticleSystem unrelated;
        CParticleSystem second;
        ASSERT_TRUE(first.StartByName(edited, nullptr, at(10.0f), 1.0f, true));
        ASSERT_TRUE(unrelated.StartByName(other, nullptr, at(20.0f), 1.0f, true));
        ASSERT_TRUE(second.StartByName(edited, nullptr, at(30.0f), 1.0f, true));
        ASSERT_NE(first.GetDefinition(), unrelated.GetDefinition());

        ASSERT_TRUE(platform::OpenMouse()) << "the platform watches the keys";
        auto profiles = CreateEditProfiles();
        CEditProfile& profile = *profiles[1];
        auto focus = [&]
        {
            CXForm out = at(-1.0f);
            profile.GetFocusTransform(edited, out);
            return out.position.x;
        };
        auto pressTab = []
        {
            testing_support::PushKey(SDL_SCANCODE_TAB, true);
            testing_support::PushKey(SDL_SCANCODE_TAB, false);
        };
        EXPECT_FLOAT_EQ(focus(), 10.0f);
        EXPECT_FLOAT_EQ(focus(), 10.0f) << "no press, no move";
        pressTab();
        EXPECT_FLOAT_EQ(focus(), 30.0f);
        pressTab();
        EXPECT_FLOAT_EQ(focus(), 10.0f) << "round again";
        pressTab();
        EXPECT_FLOAT_EQ(focus(), 30.0f);
        // A file no running system came from leaves the frame alone.
        CXForm out = at(-1.0f);
        profile.GetFocusTransform("data/particles/none.psys", out);
        EXPECT_FLOAT_EQ(out.position.x, -1.0f);
    }
}
// The generator's sample level loaded in a world of its own.
class EditProfilesOnLevel : public testing_support::SampleLevelWorld
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleLevelWorld::SetUp());
        // The world starts without settings of its own.
        CSettings::SetActive(&m_Settings);
    }
    void TearDown() override
    {
        SampleLevelWorld::TearDown();
        if (CSettings::GetActive() == &m_Settings)
            CSettings::SetActive(nullptr);
    }

    // The level's render quality; the world reaches it only while it is the
    // active settings, which it stops being before the world goes.
    CSettings m_Settings;
};

TEST_F(EditProfilesOnLevel, GroundDetailIsRebuiltOnlyAtGrassDetailFromThreeQuarters)
{
    CRenderOptions* options = CSettings::GetRenderOptions();
    ASSERT_NE(options, nullptr);
    CGroundDetailEditProfile profile;
    const char* missing = "data/levels/sample/missing.grass";
    for (const float detail : {1.0f, 0.74f, 0.75f})
    {
        SCOPED_TRACE(detail);
        m_World.UnloadLevel(false);
        options->m_RenderValueB = detail;
        ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
        ASSERT_NE(Level(), nullptr);
        const auto* grass = Level()->GetGroundDetail();
        // A file without a record takes the grass away, unless the detail
        // is below three quarters, when the level keeps what it has.
        profile.Apply(missing);
        if (detail < 0.75f)
        {
            EXPECT_EQ(Level()->GetGroundDetail(), grass);
            continue;
        }
        EXPECT_EQ(Level()->GetGroundDetail(), nullptr);
        // The level's own record brings it back.
        profile.Apply(datagen::kSampleGroundDetailPath);
        EXPECT_NE(Level()->GetGroundDetail(), nullptr);
    }
}

// Bodies that count how often their physics was built.
template <class Base>
class CCounting : public Base
{
public:
    void CreatePhysics() override
    {
        ++m_Builds;
        Base::CreatePhysics();
    }
    int m_Builds = 0;
};
using CCountingCreature = CCounting<CCreature>;
using CCountingVehicle = CCounting<CVehicle>;

// On the sample level: a creature made from "walker.cconst", the local
// player's creature made from "other.cconst", and a vehicle.
class BodyProfilesOnLevel : public EditProfilesOnLevel
{
protected:
    void SetUp() override
    {
        EditProfilesOnLevel::SetUp();
        ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
        WriteCreature(kWalker, 42.0f);
        WriteCreature(kOther, 8.0f);
        m_pWalker = Place(new CCountingCreature(), kWalker, {150.0f, 50.0f});
        m_pPlayers = Place(new CCountingCreature(), kOther, {155.0f, 50.0f});
        m_pCar = Place(new CCountingVehicle(), nullptr, {160.0f, 50.0f});
        ASSERT_NE(m_pWalker->GetMainBody(), nullptr);
        ASSERT_NE(m_pPlayers->GetMainBody(), nullptr);
        ASSERT_NE(m_pCar->GetMainBody(), nullptr);

        CSessionManager* session = m_World.GetSessionManager();
        ASSERT_NE(session, nullptr);
        CPlayer* player = nullptr;
        ASSERT_NO_FATAL_FAILURE(testing_support::JoinLocalPlayer(m_World, player));
        ASSERT_EQ(player->AddAvatar(m_pPlayers->m_ID), 0);
        ASSERT_TRUE(m_pPlayers->IsControlledByPlayer());
        ASSERT_FALSE(m_pWalker->IsControlledByPlayer());
    }

    static void WriteCreature(const char* path, float mass)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::trunc)
            << "CreatureConstants = {\n Mass = " << mass << "\n}\n";
    }
    // Half a metre above the ground at the point; a creature from its
    // constants file, a vehicle from "data/cars/car.vconst" (written from
    // its mesh when missing).
    template <class Body>
    Body* Place(Body* body, const char* constants, CVector2 at)
    {
        mesh_tool::PhysicsMeshDesc desc;
        desc.attachPoints = {
            {mesh_tool::PhysicsAttachPoint::EKind::kString,
             constants ? std::string("creature = ") + constants : "vehicle = " + std::string(kCar)},
            {mesh_tool::PhysicsAttachPoint::EKind::kSphere, "bounds", {}, 0.5f}};
        m_Meshes.push_back(mesh_tool::BuildPhysicsMesh(desc));
        CXForm place;
        place.SetIdentity();
        place.position = Level()->GetPatchGrid()->GetSurfacePoint(at.x, at.y);
        place.position.z += 0.5f;
        if constexpr (std::is_base_of_v<CCreature, Body>)
            body->InitFromMesh(m_Meshes.back().get(), place, "");
        else
            body->CreateMeshInstance(m_Meshes.back().get(), place, "", true);
        body->SetNetworkFlags(true, false, false, false, false, false, false, false);
        m_World.AddObject(body, static_cast<uint32_t>(-1));
        return body;
    }
    float Mass(CBody* creature)
    {
        auto* body = dynamic_cast<CCreatureBody*>(creature->GetMainBody());
        return body ? body->GetConstants().Mass : -1.0f;
    }
    // How often each body was built since the last call.
    std::vector<int> Builds()
    {
        std::vector<int> builds = {m_pWalker->m_Builds - m_Seen[0],
                                   m_pPlayers->m_Builds - m_Seen[1], m_pCar->m_Builds - m_Seen[2]};
        m_Seen = {m_pWalker->m_Builds, m_pPlayers->m_Builds, m_pCar->m_Builds};
        return builds;
    }

    static constexpr const char* kWalker = "data/creatures/walker.cconst";
    static constexpr const char* kOther = "data/creatures/other.cconst";
    static constexpr const char* kCar = "data/cars/car.vconst";
    // The level's objects go with it; their meshes after.
    std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
    CCountingCreature* m_pWalker = nullptr;
    CCountingCreature* m_pPlayers = nullptr;
    CCountingVehicle* m_pCar = nullptr;
    std::vector<int> m_Seen = {0, 0, 0};
};

TEST_F(BodyProfilesOnLevel, EachBodyProfileRebuildsTheBodiesItsFileReachesFromTheSavedFile)
{
    const auto profiles = CreateEditProfiles();
    CEditProfile& creatures = *profiles[2];
    CEditProfile& vehicles = *profiles[3];
    CEditProfile& biped = *profiles[5];
    Builds();
    EXPECT_EQ(Mass(m_pWalker), 42.0f);

    // A creature file: only the creatures made from it, from the saved
    // text.
    WriteCreature(kWalker, 60.0f);
    creatures.Apply(kWalker);
    EXPECT_EQ(Builds(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(Mass(m_pWalker), 60.0f);
    EXPECT_EQ(Mass(m_pPlayers), 8.0f);
    CXForm focus;
    focus.SetIdentity();
    creatures.GetFocusTransform(kWalker, focus);
    EXPECT_EQ(focus.position.x, m_pWalker->GetWorldOrientation().position.x);

    // The vehicle file: every vehicle, with the saved chassis.
    VehicleConstants car;
    car.ChassisBody.MassTotal = 900.0f;
    std::string text;
    ASSERT_TRUE(WriteVehicleConstantsText(car, text));
    std::ofstream(kCar, std::ios::trunc) << text;
    vehicles.Apply(kCar);
    EXPECT_EQ(Builds(), (std::vector<int>{0, 0, 1}));
    auto* chassis = dynamic_cast<CVehicleBody*>(m_pCar->GetMainBody());
    ASSERT_NE(chassis, nullptr);
    EXPECT_FLOAT_EQ(chassis->GetMass(), 900.0f);
    focus.SetIdentity();
    vehicles.GetFocusTransform(kCar, focus);
    EXPECT_EQ(focus.position.x, m_pCar->GetWorldOrientation().position.x);

    // Biped animation constants: the player's creature only.
    biped.Apply("data/creatures/walker.const");
    EXPECT_EQ(Builds(), (std::vector<int>{0, 1, 0}));
    focus.SetIdentity();
    biped.GetFocusTransform("data/creatures/walker.const", focus);
    EXPECT_EQ(focus.position.x, m_pPlayers->GetWorldOrientation().position.x);
}
} // namespace
