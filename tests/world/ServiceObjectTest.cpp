#include "assets/SourceAsset.h"
#include "assets/SourceDataSet.h"
#include "core/GameLevelInterface.h"
#include "core/GameObject.h"
#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "core/ObjectMessage.h"
#include "core/WindowTitle.h"
#include "level/GameLevel.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/objects/Body.h"
#include "physics/objects/Creature.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/LoadingScreen.h"
#include "world/GameWorld.h"
#include "world/GameWorldMessageReceiver.h"
#include "world/LoadingScreen2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
// An object kind of a service below the world: it knows the engine's object
// model only, and reaches the world through the accessors. It lives in the
// world's object map (level objects do not).
class CTestBody : public CGameObject
{
public:
    CTestBody() { m_Flags = kFlagInWorldMap; }
    bool ReceiveMessage(int32_t /*source*/, const ObjectMessage* message) override
    {
        m_Received.push_back(message->m_Type);
        return true;
    }

    std::vector<int> m_Received;
};

class CTestMesh : public CSourceAsset
{
public:
    CTestMesh() { SetKind(kAssetMesh); }
};

// A level kind: one object of its own, found by ID through the world.
class CTestLevel : public CGameObject, public IGameLevel
{
public:
    static constexpr uint32_t kOwnObjectId = 500;

    CTestLevel() { m_Own.m_ID = kOwnObjectId; }
    ~CTestLevel() override { ++s_Deleted; }
    bool Init(const char* name, int option) override
    {
        m_Name = name ? name : "";
        m_Option = option;
        return m_Name != "broken";
    }
    CGameObject* FindObjectById(uint32_t id) override
    {
        return id == kOwnObjectId ? &m_Own : nullptr;
    }

    static inline int s_Deleted = 0;
    std::string m_Name;
    int m_Option = 0;
    CGameObject m_Own;
};

// A world with a data set of its own and the receiver its set-up makes.
class CSpawnWorld : public CGameWorld
{
public:
    CSpawnWorld()
    {
        m_pDataSet = &m_Assets;
        m_pReceiver = new CGameWorldMessageReceiver(this);
    }
    ~CSpawnWorld() override
    {
        Reset(false);
        m_pDataSet = nullptr;
    }

    CSourceDataSet m_Assets;
};

class ServiceObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGameWorld(&m_World);
        m_World.StartSession(CGameWorld::kSessionLocal);
        // After the session's start, which unloads unused assets.
        auto* mesh = new CTestMesh();
        m_World.m_Assets.AddObject(mesh, false);
        ASSERT_TRUE(m_World.m_Assets.RegisterReferenceName(mesh, "crate.mesh"));
    }
    void TearDown() override { SetGameWorld(nullptr); }

    CSpawnWorld m_World;
};
} // namespace

TEST_F(ServiceObjects, AreSpawnedThroughTheFactoryAndMessagedByIdWhileTheWorldIsCurrent)
{
    const CGameObjectKindRecord record(kObjectTypeBody,
                                       []() -> CGameObject* { return new CTestBody(); });
    EXPECT_EQ(GetCurrentSessionMode(), kSessionModeLocal);
    CSpawnRecord spawn;
    spawn.m_Kind = kObjectTypeBody;
    spawn.m_MeshName = "crate.mesh";
    const uint32_t id = SpawnGameObject(spawn);
    ASSERT_NE(id, 0u);
    auto* body = dynamic_cast<CTestBody*>(FindGameObject(id));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(m_World.FindObject(id), body);
    EXPECT_TRUE(body->m_Flags & CGameObject::kFlagNetworked);

    // No mesh of that name, or a kind that is not a body, creature or
    // vehicle: nothing is made.
    spawn.m_MeshName = "missing.mesh";
    EXPECT_EQ(SpawnGameObject(spawn), 0u);
    spawn.m_MeshName = "crate.mesh";
    spawn.m_Kind = kObjectTypeLevel;
    EXPECT_EQ(SpawnGameObject(spawn), 0u);

    uint8_t bytes[ObjectMessage::kHeaderSize];
    m_World.SendObjectMessage(CGameWorld::kDestinationHost,
                              InitObjectMessage(bytes, sizeof(bytes), id, 61), 0, 0);
    EXPECT_EQ(body->m_Received, std::vector<int>{61});

    DeleteGameObject(id);
    EXPECT_EQ(FindGameObject(id), nullptr);

    // A world no longer current answers nothing.
    const uint32_t kept = SpawnGameObject(spawn = CSpawnRecord{kObjectTypeBody, "crate.mesh"});
    ASSERT_NE(kept, 0u);
    SetGameWorld(nullptr);
    EXPECT_EQ(GetGameObjectHost(), nullptr);
    EXPECT_EQ(FindGameObject(kept), nullptr);
    EXPECT_EQ(SpawnGameObject(spawn), 0u);
    EXPECT_EQ(m_World.FindObject(kept)->m_ID, kept);
}

TEST_F(ServiceObjects, LoadLevelMakesTheCurrentLevelThroughTheFactory)
{
    ScopedWorkingDir dir;
    std::ofstream("arena.ini") << "arena";
    std::ofstream("broken.ini") << "broken";
    // No level file: no level.
    EXPECT_FALSE(m_World.LoadLevel("missing.ini", 0, false));
    EXPECT_EQ(GetCurrentLevel(), nullptr);
    {
        // A record of the level type that makes something else is refused.
        const CGameObjectKindRecord notALevel(kObjectTypeLevel,
                                              []() -> CGameObject* { return new CTestBody(); });
        EXPECT_FALSE(m_World.LoadLevel("arena.ini", 0, false));
        EXPECT_EQ(GetCurrentLevel(), nullptr);
    }
    const CGameObjectKindRecord record(kObjectTypeLevel,
                                       []() -> CGameObject* { return new CTestLevel(); });
    CTestLevel::s_Deleted = 0;
    ASSERT_TRUE(m_World.LoadLevel("ARENA.ini", 3, false)) << "the file is found in any case";
    auto* level = dynamic_cast<CTestLevel*>(GetCurrentLevel());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(m_World.GetCurrentLevel(), level);
    EXPECT_EQ(level->m_Name, "arena") << "the level reads the file's text";
    EXPECT_EQ(level->m_Option, 3);
    // The world finds the level's own objects after its own.
    EXPECT_EQ(FindGameObject(CTestLevel::kOwnObjectId), &level->m_Own);

    // A level whose loading fails is taken down at once, and LoadLevel
    // answers its result.
    EXPECT_FALSE(m_World.LoadLevel("broken.ini", 0, false));
    EXPECT_EQ(CTestLevel::s_Deleted, 2);
    EXPECT_EQ(GetCurrentLevel(), nullptr);
    EXPECT_EQ(FindGameObject(CTestLevel::kOwnObjectId), nullptr);
    m_World.UnloadLevel(false);
    EXPECT_EQ(CTestLevel::s_Deleted, 2);
}

// The engine's level is the factory's level kind while no game's record of
// the kind stands, whichever of the two registered first.
TEST(ObjectFactory, AGamesRecordReplacesAFallbackWhileItStands)
{
    const auto isEngineLevel = []
    {
        std::unique_ptr<CGameObject> made(CreateGameObjectByType(kObjectTypeLevel));
        return dynamic_cast<CGameLevel*>(made.get()) != nullptr;
    };
    EXPECT_TRUE(isEngineLevel());
    {
        const CGameObjectKindRecord game(kObjectTypeLevel,
                                         []() -> CGameObject* { return new CTestLevel(); });
        EXPECT_FALSE(isEngineLevel());
        EXPECT_EQ(CGameObjectKindRecord::Find(kObjectTypeLevel), &game);
    }
    EXPECT_TRUE(isEngineLevel());

    // The other order, on a kind of the test's own.
    constexpr int kKind = 77;
    const auto makeBody = []() -> CGameObject* { return new CTestBody(); };
    auto owner = std::make_unique<CGameObjectKindRecord>(kKind, makeBody);
    const CGameObjectKindRecord fallback(kKind, makeBody,
                                         CGameObjectKindRecord::EStanding::kFallback);
    EXPECT_EQ(CGameObjectKindRecord::Find(kKind), owner.get());
    owner.reset();
    EXPECT_EQ(CGameObjectKindRecord::Find(kKind), &fallback);
}

TEST(WorldHooks, LoadingScreenAndWindowTitleFollowTheCurrentWorld)
{
    LogCapture log;
    EXPECT_EQ(CreateWorldLoadingScreen(), nullptr);
    SetGameWindowTitle("Baking 10%");
    EXPECT_TRUE(log.Contains("Window title: Baking 10%\n"));
    {
        CGameWorld world;
        SetGameWorld(&world);
        std::unique_ptr<CLoadingScreen> screen(CreateWorldLoadingScreen());
        EXPECT_NE(dynamic_cast<CLoadingScreen2D*>(screen.get()), nullptr);
        // A world without a window logs the title too.
        SetGameWindowTitle("Baking 20%");
        EXPECT_TRUE(log.Contains("Window title: Baking 20%\n"));
        SetGameWorld(nullptr);
    }
    EXPECT_EQ(CreateWorldLoadingScreen(), nullptr);
}

namespace
{
// The physics kinds, kept in the world's map here (a level keeps its own).
template <class T>
CGameObject* InWorldMap()
{
    auto* object = new T();
    object->CGameObject::m_Flags |= CGameObject::kFlagInWorldMap;
    return object;
}
} // namespace

TEST_F(ServiceObjects, SpawnedBodiesAndCreaturesStandAtTheirPlacement)
{
    const CGameObjectKindRecord bodies(kObjectTypeBody, &InWorldMap<CBody>);
    const CGameObjectKindRecord creatures(kObjectTypeCreature, &InWorldMap<CCreature>);
    const CGameObjectKindRecord vehicles(kObjectTypeVehicle, &InWorldMap<CVehicle>);
    std::unique_ptr<CShadedMesh> built = mesh_tool::BuildPhysicsMesh({});
    CShadedMesh* mesh = built.release();
    m_World.m_Assets.AddObject(mesh, false);
    ASSERT_TRUE(m_World.m_Assets.RegisterReferenceName(mesh, "floor.mesh"));

    CSpawnRecord spawn;
    spawn.m_MeshName = "floor.mesh";
    // Forward tilted up out of the ground plane, at (3, 4, 0).
    const float tilted[12] = {0.6f,  0.0f, 0.8f, 0.0f, 1.0f, 0.0f,
                              -0.8f, 0.0f, 0.6f, 3.0f, 4.0f, 0.0f};
    std::copy(std::begin(tilted), std::end(tilted), spawn.m_Placement);

    spawn.m_Kind = kObjectTypeBody;
    auto* body = dynamic_cast<CBody*>(FindGameObject(SpawnGameObject(spawn)));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->GetMeshInstance(), nullptr);
    EXPECT_FLOAT_EQ(body->GetMeshInstance()->GetWorldXForm().position.y, 4.0f);
    EXPECT_FLOAT_EQ(body->GetMeshInstance()->GetWorldXForm().Row(0).z, 0.8f) << "as placed";

    spawn.m_Kind = kObjectTypeCreature;
    auto* creature = dynamic_cast<CCreature*>(FindGameObject(SpawnGameObject(spawn)));
    ASSERT_NE(creature, nullptr);
    ASSERT_NE(creature->GetMeshInstance(), nullptr);
    EXPECT_NEAR(creature->GetMeshInstance()->GetWorldXForm().Row(0).x, 1.0f, 1e-5f) << "upright";
    EXPECT_NEAR(creature->GetMeshInstance()->GetWorldXForm().Row(2).z, 1.0f, 1e-5f);

    spawn.m_Kind = kObjectTypeVehicle;
    auto* vehicle = dynamic_cast<CVehicle*>(FindGameObject(SpawnGameObject(spawn)));
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->GetMeshInstance(), nullptr) << "a vehicle keeps what its factory made";
}
