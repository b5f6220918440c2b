// The level's own machinery: the objects it holds and ticks, its cameras and
// the order in which it takes itself down.

#include "level/GameLevel.h"

#include "assets/SourceDataSet.h"
#include "core/GameObjectHost.h"
#include "effects/EffectKinds.h"
#include "effects/StaticTerrainAttachment.h"
#include "level/LevelEffectSet.h"
#include "level/visibility/Octree.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/PhysicsWorld.h"
#include "tests/support/LevelHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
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
