// The level's own machinery: the objects it holds and ticks, its cameras and
// the order in which it takes itself down.

#include "level/GameLevel.h"

#include "ai/AILeafActions.h"
#include "ai/Cameras.h"
#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "core/InputMan.h"
#include "core/MemoryIOStream.h"
#include "core/Win32KeyboardSampler.h"
#include "effects/EffectKinds.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"
#include "effects/StaticTerrainAttachment.h"
#include "level/LevelEffectSet.h"
#include "level/visibility/Octree.h"
#include "lighting/Light.h"
#include "lighting/LightDesc.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/PhysicsWorld.h"
#include "tests/level/LevelTestObjects.h"
#include "tests/support/LevelHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An object that counts its ticks and its deletion; marked for destruction
// by its own tick when asked.
class CCountingObject : public CGameObject
{
public:
    CCountingObject(uint32_t flags, int* deleted) : m_pDeleted(deleted) { m_Flags = flags; }
    ~CCountingObject() override
    {
        if (m_pDeleted)
            ++*m_pDeleted;
    }
    void Tick(float) override
    {
        ++m_Ticks;
        if (m_bDestroyOnTick)
            Destroy();
    }
    int m_Ticks = 0;
    bool m_bDestroyOnTick = false;
    int* m_pDeleted;
};

// A camera that leaves the current level's list when it goes, as cameras
// do, counting how often it is deleted.
class CListedCamera : public CGameObject
{
public:
    explicit CListedCamera(int* deleted) : m_pDeleted(deleted) {}
    ~CListedCamera() override
    {
        ++*m_pDeleted;
        if (IGameLevel* level = GetCurrentLevel())
            level->RemoveCamera(this, false);
    }
    int* m_pDeleted;
};

// A level object (a cut scene) that owns a camera it also lists in the level.
class CSceneWithCamera : public CGameObject
{
public:
    explicit CSceneWithCamera(int* deleted) : m_pCamera(new CListedCamera(deleted))
    {
        if (IGameLevel* level = GetCurrentLevel())
            level->AddCamera(m_pCamera);
    }
    ~CSceneWithCamera() override { delete m_pCamera; }
    CListedCamera* m_pCamera;
};

// A physics world that counts its steps.
class CCountingPhysics : public OMPhysicsWorld
{
public:
    CCountingPhysics() : OMPhysicsWorld(PhysicsWorldSetup{}) {}
    void Step(float dt) override { m_Steps.push_back(dt); }
    std::vector<float> m_Steps;
};

class CTestLevel : public CGameLevel
{
public:
    void SetLevelText(const char* text) { m_LevelText = text; }
    // Takes the instance as one of its terrain meshes (owned from now on).
    void AddTerrainMesh(CMeshInstance* instance) { m_TerrainMeshes.push_back(instance); }
    CCountingPhysics* AddPhysics()
    {
        auto* physics = new CCountingPhysics();
        m_pPhysicsWorld = physics;
        return physics;
    }
};
} // namespace

TEST(GameLevelObjects, NetworkedObjectsAreFoundByIdUntilMarkedAndUnknownIdsRemoveNothing)
{
    int deleted = 0;
    CGameLevel level;
    auto* object = new CCountingObject(CGameObject::kFlagNetworked, &deleted);
    EXPECT_EQ(level.AddObject(object, 42), 42u);
    EXPECT_EQ(object->m_ID, 42u);
    EXPECT_EQ(level.FindObjectById(42), object);

    object->Destroy();
    EXPECT_EQ(level.FindObjectById(42), nullptr) << "marked: invisible while still held";
    EXPECT_EQ(level.GetNetworkedObjectCount(), 1u);

    EXPECT_FALSE(level.RemoveObjectById(7)) << "an ID the level does not hold";
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(level.RemoveObjectById(42));
    EXPECT_EQ(deleted, 1);

    // An object its owner keeps is let go, not deleted.
    CCountingObject kept(CGameObject::kFlagNetworked | CGameObject::kFlagKeepOnRemoval, nullptr);
    level.AddObject(&kept, 43);
    EXPECT_TRUE(level.RemoveObjectById(43));
    EXPECT_EQ(level.FindObjectById(43), nullptr);
}

TEST(GameLevelObjects, OnlyUpdatedLocalObjectsTickAndAMarkedOneGoesInTheTickItWasMarked)
{
    int deleted = 0;
    CGameLevel level;
    auto* passive = new CCountingObject(0, &deleted);
    auto* updated = new CCountingObject(CGameLevel::kFlagUpdated, &deleted);
    EXPECT_EQ(level.AddObject(passive, static_cast<uint32_t>(-1)), 0u);
    level.AddObject(updated, static_cast<uint32_t>(-1));
    EXPECT_EQ(level.GetPassiveObjects().size(), 1u);
    EXPECT_EQ(level.GetUpdatedObjects().size(), 1u);

    level.Tick(0.1f);
    level.Tick(0.1f);
    EXPECT_EQ(passive->m_Ticks, 0);
    EXPECT_EQ(updated->m_Ticks, 2);

    updated->m_bDestroyOnTick = true;
    level.Tick(0.1f);
    EXPECT_EQ(deleted, 0) << "marked during its tick; it goes at the next walk";
    level.Tick(0.1f);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(level.GetUpdatedObjects().empty());
}

TEST(GameLevelTick, ANullStepOrTimeScaleAdvancesTheClockButStepsNoPhysics)
{
    int deleted = 0; // outlives the level, which deletes the object
    CTestLevel level;
    CCountingPhysics* physics = level.AddPhysics();
    auto* object = new CCountingObject(CGameLevel::kFlagUpdated, &deleted);
    level.AddObject(object, static_cast<uint32_t>(-1));

    struct Case
    {
        float dt;
        float scale;
        bool steps;
    };
    const Case cases[] = {
        {0.0f, 1.0f, false}, {0.5f, 0.0f, false}, {-0.1f, 1.0f, false}, {0.5f, 2.0f, true}};
    float expected = 0.0f;
    int ticks = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dt);
        const size_t before = physics->m_Steps.size();
        level.SetTimeScale(c.scale);
        level.Tick(c.dt);
        expected += c.dt;
        ++ticks;
        EXPECT_FLOAT_EQ(level.GetLevelTime(), expected) << "unscaled";
        EXPECT_EQ(object->m_Ticks, ticks) << "objects tick whatever the step";
        ASSERT_EQ(physics->m_Steps.size(), before + (c.steps ? 1 : 0));
        if (c.steps)
        {
            EXPECT_FLOAT_EQ(physics->m_Steps.back(), c.dt * c.scale);
        }
    }
}

// The tick runs the particle manager's step: while engine debugging is on,
// Ctrl+Shift+R held (read through the input manager) starts every running
// system again from its definition file, which empties it.
TEST(GameLevelTick, CtrlShiftRWhileDebuggingReloadsTheParticleSystems)
{
    CParamManager params;
    params.RegisterBasicTypes();
    SetParamManager(&params);
    InitContactMaterials();
    CParticleManager* particles = GetParticleManager();
    ASSERT_NE(particles, nullptr);
    particles->RegisterParamDefs(params);
    CParticleSystemParamDef* def = particles->GetSystemDef();
    testing_support::TempDir folder;
    const std::string psys = (folder.Path() / "sparks.psys").string();
    void* definition = def->CreateValue();
    std::string text;
    WriteParameterText(def, definition, text);
    def->DeleteValue(definition);
    std::ofstream(psys) << text;
    auto dataSet = std::make_unique<CSourceDataSet>();
    dataSet->SetParamManager(&params);
    SetWorldDataSet(dataSet.get());
    CInputMan input;
    auto* keyboard = new CWin32KeyboardSampler(&input);
    input.SetDevice(CInputMan::kKeyboardSlot, keyboard);
    ASSERT_TRUE(keyboard->IsHookInstalled());
    CDebugSwitches& switches = GetDebugSwitches();
    const uint8_t wasDebugging = switches.m_bEngineDebugging;
    const auto hold = [&input](const std::vector<SDL_Scancode>& keys, bool down)
    {
        for (SDL_Scancode key : keys)
            testing_support::PushKey(key, down);
        input.Tick(0.032f);
        input.ClearEvents();
    };

    const struct
    {
        const char* what;
        bool debugging;
        std::vector<SDL_Scancode> keys;
        bool reloads;
    } cases[] = {
        {"all three", true, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_R}, true},
        {"debugging off", false, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_R}, false},
        {"without Shift", true, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_R}, false},
        {"R alone", true, {SDL_SCANCODE_R}, false},
    };
    {
        CGameLevel level;
        CParticleSystem system;
        CXForm at;
        at.SetIdentity();
        ASSERT_TRUE(system.StartByName(psys.c_str(), nullptr, at, 0.0f, true));
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            ASSERT_GE(
                system.SpawnParticle(at, {0.0f, 0.0f, 0.0f}, 1.0f, nullptr, kColorOpaqueWhite), 0);
            switches.m_bEngineDebugging = c.debugging ? 1 : 0;
            hold(c.keys, true);
            level.Tick(0.1f);
            EXPECT_EQ(system.GetLiveCount(), c.reloads ? 0u : 1u);
            EXPECT_TRUE(system.IsRegistered());
            hold(c.keys, false);
            system.ClearParticles();
        }
    }
    switches.m_bEngineDebugging = wasDebugging;
    input.SetDevice(CInputMan::kKeyboardSlot, nullptr);
    testing_support::DrainSdlEvents();
    // The definitions the data set read go before the module types they
    // were read with.
    SetWorldDataSet(nullptr);
    dataSet.reset();
    SetParamManager(nullptr);
    DestroyParticleManager();
}

TEST(GameLevelCameras, RemovingCamerasKeepsTheActiveOneOrFallsBackToTheDefault)
{
    CGameLevel level;
    CGameObject a, b, c;
    EXPECT_EQ(level.GetActiveCamera(), CGameLevel::GetDefaultCamera()) << "none yet";
    level.SelectNextCamera(); // no cameras: nothing happens
    EXPECT_EQ(level.GetActiveCameraIndex(), -1);

    EXPECT_EQ(level.AddCamera(&a), 0);
    EXPECT_EQ(level.AddCamera(&b), 1);
    EXPECT_EQ(level.AddCamera(&c), 2);
    level.SetActiveCameraIndex(2);
    EXPECT_TRUE(level.RemoveCamera(&a, false));
    EXPECT_EQ(level.GetActiveCamera(), &c) << "one before the active camera";
    EXPECT_EQ(level.GetActiveCameraIndex(), 1);

    EXPECT_TRUE(level.RemoveCamera(&c, false));
    EXPECT_EQ(level.GetActiveCamera(), &b) << "the active one: the next, cyclically";
    level.SelectNextCamera();
    EXPECT_EQ(level.GetActiveCamera(), &b) << "round to itself";

    EXPECT_TRUE(level.RemoveCamera(&b, false));
    EXPECT_EQ(level.GetActiveCameraIndex(), -1);
    EXPECT_EQ(level.GetActiveCamera(), CGameLevel::GetDefaultCamera());

    int deleted = 0;
    EXPECT_FALSE(level.RemoveCamera(new CListedCamera(&deleted), true)) << "not listed";
    EXPECT_EQ(deleted, 1);
}

// Each tick moves the level's active camera: a free camera coasts on its
// velocity, damped, with no input at all; a disabled one (a cut scene's,
// placed by its scene) stays put.
TEST(GameLevelCameras, TheTickMovesTheActiveCamera)
{
    CGameLevel level;
    auto* camera = new CObserverCam();
    CXForm start;
    start.SetIdentity();
    camera->Init(start, 0, 0.975f);
    camera->SetVelocity({10.0f, 0.0f, 0.0f});
    level.SetActiveCameraIndex(level.AddCamera(camera));
    level.Tick(0.1f);
    // velocity x (1 - dt) x damping, for dt.
    EXPECT_NEAR(camera->GetView().m_XForm.position.x, 10.0f * 0.9f * 0.975f * 0.1f, 1e-4f);

    camera->SetEnabled(false);
    const float placed = camera->GetView().m_XForm.position.x;
    level.Tick(0.1f);
    EXPECT_EQ(camera->GetView().m_XForm.position.x, placed);
}

TEST(GameLevelCameras, DeletingALevelFreesEachCameraOnceWhoeverOwnsIt)
{
    int deleted = 0;
    auto* level = new CGameLevel();
    {
        testing_support::LevelHost host(level);
        // A scene owning a listed camera, and a camera the level alone holds.
        level->AddObject(new CSceneWithCamera(&deleted), static_cast<uint32_t>(-1));
        level->AddCamera(new CListedCamera(&deleted));
        level->AddCamera(new CListedCamera(&deleted));
        ASSERT_EQ(level->GetCameraCount(), 3u);
        level->SetActiveCameraIndex(0);
        delete level;
    }
    EXPECT_EQ(deleted, 3);
}

// The lights are their manager's, deleted after the hierarchy: they leave
// it quietly. Anything else owned elsewhere and still in it is reported,
// and neither is deleted by the level.
TEST(GameLevelObjects, DeletingALevelLeavesItsLightsToTheirManagerAndReportsOtherStrays)
{
    level_testing::CTestObject stray(level_testing::Box(1, 1, 1, 2, 2, 2),
                                     kBoundedRenderable | kBoundedOwnedElsewhere);
    testing_support::LogCapture log;
    {
        CTestLevel level;
        level.GetOctree()->CreateRoot(CBox{{0.0f, 0.0f, 0.0f}, {64.0f, 64.0f, 64.0f}});
        level.GetLightManager()->AddDefaultLights();
        for (CLight* light : level.GetLightManager()->GetLights())
            ASSERT_TRUE(light->GetFlags() & kBoundedRegistered);
        level.GetOctree()->Insert(&stray, false);
        log.Clear();
    }
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"CGameLevel: We are not deleting a BO\n"});
    EXPECT_FALSE(stray.GetFlags() & kBoundedRegistered);
}

TEST(GameLevelEffects, TheContactTableAnswersTheUnorderedPair)
{
    CLevelEffectSet effects;
    EXPECT_EQ(effects.Find(3, 5, 0), -1) << "empty";
    ASSERT_TRUE(effects.AddEntry(3, 1, 1u << 5, 17));
    ASSERT_TRUE(effects.AddEntry(3, 1, 1u << 5, 18)); // the first match wins
    ASSERT_TRUE(effects.AddEntry(2, 1, 1u << 25, 9));
    EXPECT_FALSE(effects.AddEntry(26, 0, 1, 1));
    struct Case
    {
        int a, b, kind, value;
    };
    const Case cases[] = {{3, 5, 1, 17}, {5, 3, 1, 17}, {3, 5, 0, -1},  {3, 4, 1, -1},
                          {25, 2, 1, 9}, {2, 25, 1, 9}, {-1, 3, 1, -1}, {3, 30, 1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(effects.Find(c.a, c.b, c.kind), c.value) << c.a << "," << c.b;
}

namespace
{
// A world with one local player.
class CPlayerHost : public testing_support::LevelHost
{
public:
    using LevelHost::LevelHost;
    CGameObject* GetLocalPlayer(int32_t index) override { return index == 0 ? &m_Player : nullptr; }
    CGameObject m_Player;
};
} // namespace

// What bodies and cameras ask of the level: its player is the session's
// local player, and its contact sounds come from its effect table.
TEST(GameLevelServices, ThePlayerIsTheLocalPlayerAndContactSoundsComeFromTheTable)
{
    CGameLevel level;
    IGameLevel& asked = level;
    EXPECT_EQ(asked.GetPlayer(), nullptr) << "no world";
    {
        CPlayerHost host(&level);
        EXPECT_EQ(asked.GetPlayer(), &host.m_Player);
    }
    ASSERT_TRUE(level.GetEffectSet()->AddEntry(3, 2, 1u << 5, 42));
    struct Case
    {
        uint8_t a, b;
        int32_t kind, cue;
    };
    const Case cases[] = {{3, 5, 2, 42}, {5, 3, 2, 42}, {3, 5, 1, -1}, {3, 6, 2, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(asked.FindContactSound(c.a, c.b, c.kind), c.cue) << int(c.a) << "," << int(c.b);
}

namespace
{
// A terrain mesh instance, with a light of its own or none.
CMeshInstance* TerrainWithOwnLight(CShadedMesh& mesh, bool ownLight)
{
    if (ownLight)
    {
        CLightDesc desc;
        desc.Init();
        desc.m_Type = CLightDesc::kPoint;
        desc.m_Flags = CLight::kFlagEnabled | CLightDesc::kFlagLocal;
        CMemoryIOStream out;
        EXPECT_TRUE(desc.Serialize(out, true));
        auto* point = static_cast<CLightAttachPoint*>(CreateAttachPoint(AttachTypes::kLight));
        point->SetData(out.GetSize(), out.GetMemory());
        point->m_Matrix.SetIdentity();
        mesh.AddAttachPoint(point, false, -1);
    }
    auto* instance = new CMeshInstance();
    instance->Init(&mesh, nullptr, nullptr);
    return instance;
}
} // namespace

// The level's lights get the default set only when nothing lights it: no
// light of the terrain's own, and none in the level's manager.
TEST(GameLevelLights, DefaultLightsOnlyForALevelNothingLights)
{
    for (const bool ownLight : {false, true})
    {
        SCOPED_TRACE(ownLight);
        CShadedMesh mesh;
        mesh.SetName("ground");
        CTestLevel level;
        CMeshInstance* terrain = TerrainWithOwnLight(mesh, ownLight);
        ASSERT_EQ(terrain->m_pLighting && terrain->m_pLighting->GetLocalLightManager(), ownLight);
        level.AddTerrainMesh(terrain);
        level.AddLights();
        EXPECT_EQ(level.GetLightManager()->GetLights().empty(), ownLight);
    }
}

TEST(GameLevelAttachments, AnEffectPointBecomesAnObjectOnlyWhenItCarriesAnEffect)
{
    RegisterEffectKinds();
    CShadedMesh mesh;
    mesh.SetName("ground");
    auto* empty = static_cast<CEffectAttachPoint*>(CreateAttachPoint(AttachTypes::kEffect));
    mesh.AddAttachPoint(empty, false, -1);
    auto* text = static_cast<CEffectAttachPoint*>(CreateAttachPoint(AttachTypes::kEffect));
    text->ParseProperties("attach = { type = text, text = \"Hello\" }", CAttachNodeShape());
    ASSERT_EQ(text->GetEffectCount(), 1);
    mesh.AddAttachPoint(text, false, -1);
    CMeshInstance instance;
    instance.Init(&mesh, nullptr, nullptr);

    CGameLevel level;
    level.GetOctree()->CreateRoot({{-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}});
    level.CreateAttachmentsForMesh(&instance);
    ASSERT_EQ(level.GetUpdatedObjects().size(), 1u) << "the empty point leaves nothing";
    EXPECT_TRUE(level.GetPassiveObjects().empty());
    auto* carrier = dynamic_cast<CStaticTerrainAttachment*>(level.GetUpdatedObjects().front());
    ASSERT_NE(carrier, nullptr);
    EXPECT_STREQ(carrier->GetName(), "<Static Terrain Attachment>");
    EXPECT_EQ(carrier->GetAttachedObjects().size(), 1u);
    EXPECT_NE(carrier->GetFlags() & kBoundedStatic, 0u);
    EXPECT_NE(carrier->GetFlags() & kBoundedRegistered, 0u) << "in the level's hierarchy";
    level.Tick(0.1f);
    UnregisterEffectKinds();
}

namespace
{
class CXRefLevel : public CGameLevel
{
public:
    using CGameLevel::IsObjectAttachPoint;
};

CAttachPoint* XRef(const char* file, const char* keywords)
{
    auto* point = static_cast<CXRefObjectParams*>(CreateAttachPoint(AttachTypes::kXRefObject));
    point->m_FileName = file;
    point->m_Keywords = keywords;
    return point;
}

CShadedMesh* RegisterMesh(CSourceDataSet& assets, const char* name, const char* bodyNode)
{
    auto* mesh = new CShadedMesh();
    mesh->SetName(name);
    if (bodyNode)
    {
        auto* point = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
        point->m_Text = bodyNode;
        mesh->AddAttachPoint(point, false, -1);
    }
    assets.AddObject(mesh, false);
    EXPECT_TRUE(assets.RegisterReferenceName(mesh, name));
    return mesh;
}
} // namespace

TEST(GameLevelAttachments, ACrossReferenceIsAnObjectByItsAliasOrItsMeshsBodyNode)
{
    CSourceDataSet assets;
    SetWorldDataSet(&assets);
    RegisterMesh(assets, "crate.mesh", "rigidbody");
    RegisterMesh(assets, "rock.mesh", nullptr);
    CShadedMesh ground;
    ground.SetName("ground");
    struct Case
    {
        const char* file;
        const char* keywords;
        bool object;
    };
    const Case cases[] = {
        {"rock.mesh", "Alias = Bob\nclass = creature", true},
        {"missing.mesh", "Alias = Ghost", true},
        {"crate.mesh", "UsePhysics = true", true},
        {"rock.mesh", "UsePhysics = true", false},
        {"rock.mesh", "Alias = ", false},
        {"missing.mesh", "", false},
    };
    for (const Case& c : cases)
        ground.AddAttachPoint(XRef(c.file, c.keywords), false, -1);
    CMeshInstance instance;
    instance.Init(&ground, nullptr, nullptr);
    CXRefLevel level;
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i)
        EXPECT_EQ(level.IsObjectAttachPoint(&instance, i), cases[i].object) << cases[i].keywords;
    SetWorldDataSet(nullptr);
}

namespace
{
// A world that keeps the mesh names of the objects it is asked to spawn.
class CSpawnLog : public testing_support::LevelHost
{
public:
    using LevelHost::LevelHost;
    uint32_t SpawnObject(const CSpawnRecord& record) override
    {
        m_Meshes.push_back(record.m_MeshName ? record.m_MeshName : "");
        return 0;
    }
    std::vector<std::string> m_Meshes;
};
} // namespace

// A cross-reference names its mesh as the artist wrote it, relative to the
// file of the mesh that holds it: a creature beside the ground is an object
// spawned from that creature's file.
TEST(GameLevelAttachments, ACrossReferenceIsFoundBesideTheMeshThatHoldsIt)
{
    CParamManager params;
    params.RegisterBasicTypes();
    SetParamManager(&params);
    RegisterSpawnParamDefs();
    CSourceDataSet assets;
    SetWorldDataSet(&assets);
    RegisterMesh(assets, "data/levels/one/beast.mesh", "creaturebody");
    CShadedMesh ground;
    ground.SetName("ground");
    ground.AddName("data/levels/one/ground.mesh");
    ground.AddAttachPoint(XRef("beast.mesh", "class = Creature"), false, -1);
    CMeshInstance instance;
    instance.Init(&ground, nullptr, nullptr);
    CGameLevel::SetCrossReferenceFlag(true);

    CXRefLevel level;
    CSpawnLog host(&level);
    EXPECT_TRUE(level.IsObjectAttachPoint(&instance, 0)) << "the creature's own body node";
    level.CreateObjectsForMesh(&instance);
    EXPECT_EQ(host.m_Meshes, std::vector<std::string>{"data/levels/one/beast.mesh"});
    SetWorldDataSet(nullptr);
    SetParamManager(nullptr);
}

// The octree skeleton is a cache: a first load finds none and a place that
// cannot be written keeps none, and neither is an error to report. A
// written one is read back for its own digest only.
TEST(GameLevelCaches, AMissingOrUnwritableSkeletonIsSilentlyRebuilt)
{
    testing_support::ScopedWorkingDir here;
    CTestLevel level;
    level.SetLevelText("AuxillaryFolder = cache\n");
    ASSERT_NE(level.GetOctree(), nullptr);
    level.GetOctree()->CreateRoot(CBox{{0.0f, 0.0f, 0.0f}, {64.0f, 64.0f, 64.0f}});
    const uint8_t digest[16] = {1, 2, 3};
    {
        testing_support::LogCapture log;
        EXPECT_FALSE(level.LoadSkeletonCache(digest));
        level.SaveSkeletonCache(digest); // no "cache" folder to write into
        EXPECT_EQ(log.Text(), "");
    }
    EXPECT_FALSE(std::filesystem::exists("cache/skeleton.bin"));

    std::filesystem::create_directory("cache");
    level.SaveSkeletonCache(digest);
    ASSERT_TRUE(std::filesystem::exists("cache/skeleton.bin"));
    EXPECT_TRUE(level.LoadSkeletonCache(digest));
    const uint8_t other[16] = {1, 2, 4};
    EXPECT_FALSE(level.LoadSkeletonCache(other));
}
