// The generator's sample level loaded through the world, played and taken
// down: what the level builds from its files, what it caches, and that a
// level that cannot stand leaves nothing behind.

#include "tools/datagen/SampleLevel.h"
#include "ai/AIContainers.h"
#include "ai/AIMan.h"
#include "ai/Cameras.h"
#include "ai/CutScene.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/GameLevelInterface.h"
#include "core/math/BoundedObject.h"
#include "effects/GlowEmitter.h"
#include "level/GameLevel.h"
#include "level/visibility/Octree.h"
#include "lighting/LightManager.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "physics/objects/Body.h"
#include "terrain/GroundDetail.h"
#include "terrain/GroundDetailDefs.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/support/LogCapture.h"
#include "tests/world/SampleLevelWorld.h"
#include "world/GameWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using testing_support::LogCapture;

namespace
{
// Plays the sample level through its whole life in a world: loading, ticking, saving, reloading
// and unloading. The first load builds the terrain and writes cache files beside the level, and a
// later load is expected to read them, so several tests load twice and compare what was kept from
// the first pass. Pointers into a level end with it, which is why the tests ask for the level
// again after each reload. Broken level files, a truncated cache and hand-made objects cover the
// paths where loading fails or ownership passes to the level.
class SampleLevel : public testing_support::SampleLevelWorld
{
};

// Comparing the stamps from before and after a load tells a cache that was read from one that was
// rewritten. This overload throws when the file is missing, so callers assert that it exists
// first.
std::filesystem::file_time_type Stamp(const char* path)
{
    return std::filesystem::last_write_time(path);
}
} // namespace

TEST_F(SampleLevel, LoadsStepsAndUnloadsAndItsSecondLoadReadsTheCache)
{
    const char* skeleton = "data/levels/sample/skeleton.bin";
    // The rest of the test depends on this: with a skeleton already there, the first load could
    // read it and nothing would show that loading writes one.
    ASSERT_FALSE(std::filesystem::exists(skeleton)) << "caches are not generated";
    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    CGameLevel* level = Level();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(GetCurrentLevel(), static_cast<IGameLevel*>(level));

    // The terrain, its sky, lights, physics and the cube around the ground.
    ASSERT_EQ(level->GetTerrainMeshes().size(), 1u);
    std::vector<CMeshInstance*> animated;
    GetCurrentLevel()->GetMeshInstances(animated);
    EXPECT_EQ(animated, level->GetTerrainMeshes()) << "scripts animate the level's meshes";
    EXPECT_NE(level->GetSkyInstance(), nullptr);
    EXPECT_TRUE(level->IsSkyFirst());
    EXPECT_STREQ(level->GetLevelFolder(), "data/levels/sample/");
    EXPECT_FALSE(level->GetLightManager()->GetLights().empty());
    ASSERT_NE(level->GetPhysicsWorld(), nullptr);
    const CBox& bounds = level->GetWorldBounds();
    EXPECT_FLOAT_EQ(bounds.min.x, -1.0f);
    EXPECT_FLOAT_EQ(bounds.max.x - bounds.min.x, bounds.max.z - bounds.min.z) << "a cube";
    EXPECT_GE(bounds.max.x, 101.0f);
    CSpacialHeirarchy::ObjectList sections;
    level->GetOctree()->CollectAll(&sections, 0, false);
    EXPECT_FALSE(sections.empty()) << "the terrain's sections are in the hierarchy";
    ASSERT_TRUE(std::filesystem::exists(skeleton)) << "the first load writes the skeleton";
    const auto written = Stamp(skeleton);

    // The patch terrain, built from its height map, and the ground cache
    // the first load writes.
    const char* groundCache = "data/levels/sample/ground.cache";
    CRenderablePatchGrid* grid = level->GetPatchGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(CGameLevel::WasPatchTerrainFromCache());
    EXPECT_GT(grid->GetSquareCount(), 0);
    EXPECT_TRUE(grid->IsLightingCurrent());
    ASSERT_NE(grid->GetRoot(), nullptr);
    EXPECT_GE(bounds.max.z, grid->GetRoot()->GetBox().max.z + 100.0f) << "room above the ground";
    ASSERT_TRUE(std::filesystem::exists(groundCache));
    const auto groundWritten = Stamp(groundCache);
    // Kept as a number because the grid goes away with the level, while the count is compared
    // again after the second load.
    const int32_t squares = grid->GetSquareCount();
    EXPECT_NE(level->GetImposterSet(), nullptr);

    // Grass on the patch terrain from the level's record: a camera above it
    // gets the window around it filled, each blade inside the window.
    CGroundDetail* grass = level->GetGroundDetail();
    ASSERT_NE(grass, nullptr);
    ASSERT_FALSE(grass->IsInert());
    const CVector3 above = grid->GetSurfacePoint(150.0f, 50.0f) + CVector3{0.0f, 0.0f, 2.0f};
    // The sections are filled by this call, so it has to come before they are read. The window is
    // centred on the camera: with x = 150, blades may stand from 132 to 168.
    grass->PrepareForRender(nullptr, above, nullptr, *grid, grid->GetTypeGrid());
    uint32_t quads = 0;
    for (uint32_t i = 0; i < 64; ++i)
    {
        quads += grass->GetSection(i).m_QuadCount;
        for (const CVector3& p : grass->GetSection(i).m_GroundPoints)
            EXPECT_NEAR(p.x, 150.0f, 18.0f) << "within the window";
    }
    // 64 sections times 32 is 2048 quads, so the grass must average more than 32 quads a section;
    // a few filled sections among empty ones would hardly do.
    EXPECT_GT(quads, 64u * 32u);
    // While the level is loaded, the record's mapping elements are labelled
    // after its ground types.
    auto* mappings =
        dynamic_cast<CMappingVectorParamDef*>(FindParamDefByName("DetailMappingVector"));
    ASSERT_NE(mappings, nullptr);
    std::string label;
    mappings->AppendMemberLabel(nullptr, 0, label);
    // Anything after the bare prefix will do here, since the ground type's name is not the point.
    // The same call after the unload must give the prefix alone.
    EXPECT_NE(label, "E0 = ");
    // The editors rebuild it from its file, or take it away.
    level->RebuildGroundDetail(nullptr);
    EXPECT_EQ(level->GetGroundDetail(), nullptr);
    level->RebuildGroundDetail(datagen::kSampleGroundDetailPath);
    ASSERT_NE(level->GetGroundDetail(), nullptr);
    EXPECT_FALSE(level->GetGroundDetail()->IsInert());

    // The glow point's one emitter, in the level's object space, and the
    // default observer camera at the middle of the world, active.
    ASSERT_EQ(CGlowEmitter::GetGlows().size(), 1u);
    const CGlowEmitter* glow = CGlowEmitter::GetGlows().front();
    EXPECT_TRUE(glow->GetFlags() & kBoundedRegistered);
    EXPECT_FLOAT_EQ(glow->GetTransform().position.z, 6.0f);
    ASSERT_EQ(level->GetCameraCount(), 1u);
    auto* observer = dynamic_cast<CObserverCam*>(level->GetCamera(0));
    ASSERT_NE(observer, nullptr);
    EXPECT_FLOAT_EQ(observer->GetView().m_XForm.position.x, (bounds.min.x + bounds.max.x) / 2);

    // A ball dropped on the ground comes to rest on it: five seconds at
    // thirty ticks a second.
    ASSERT_NE(level->GetTerrainCollision(), nullptr) << "the terrain's static body";
    CSimpleBodyDescription ball;
    ball.m_Transform.position = {25.0f, 25.0f, 3.0f};
    ball.m_pShape = level->GetPhysicsWorld()->CreateSphereShape({0, 0, 0}, 0.5f);
    // No bounce, so the ball settles well within the five seconds simulated.
    ball.m_Constants.Restitution = 0.0f;
    auto* falling = static_cast<CSimpleBody*>(level->GetPhysicsWorld()->CreateSimpleBody(ball));
    auto* ballObject = new CCollisionObject();
    ballObject->SetCollisionBody(falling);
    // Another over the patch terrain to the east rests on the patch surface.
    const CVector3 patchGround = grid->GetSurfacePoint(150.0f, 50.0f);
    ball.m_Transform.position = {150.0f, 50.0f, patchGround.z + 3.0f};
    // The description is reused for the second ball, but each body gets a shape of its own.
    ball.m_pShape = level->GetPhysicsWorld()->CreateSphereShape({0, 0, 0}, 0.5f);
    auto* onPatch = static_cast<CSimpleBody*>(level->GetPhysicsWorld()->CreateSimpleBody(ball));
    auto* patchBallObject = new CCollisionObject();
    patchBallObject->SetCollisionBody(onPatch);
    // The crate the terrain's cross-reference spawns through the world: a
    // body under physics.
    CBody* crate = nullptr;
    // Picks the crate by type among the level's networked objects; if there were several bodies,
    // the last one visited would be taken.
    for (const auto& entry : level->GetNetworkedObjects())
        if (auto* body = dynamic_cast<CBody*>(entry.second))
            crate = body;
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->GetMainBody(), nullptr);
    EXPECT_EQ(crate->GetMainBody()->GetKind(), kBodySimple);
    // The logic script waits a second, plays the cut scene through the
    // scene's own camera, and rests in its last state once the scene has
    // handed the view back.
    CAIMan* ai = GetCurrentAIManager();
    ASSERT_NE(ai, nullptr);
    auto* script = dynamic_cast<CStateMachineAction*>(ai->GetLogicScriptAction());
    ASSERT_NE(script, nullptr) << "the level's logic script";
    EXPECT_EQ(script->GetCurrentState(), 0);
    // The observer is the one camera the level has, so selecting the next makes it active. The cut
    // scene then has a view to take over and to give back.
    level->SelectNextCamera();
    ASSERT_EQ(level->GetActiveCamera(), observer) << "the player looks through the observer";
    int playingTicks = 0;
    bool sceneCameraActive = false;
    // 150 ticks of 1/30 s make five seconds: about 30 ticks of waiting, about 15 of the scene, and
    // the rest for the script to reach its last state and the bodies to settle.
    for (int tick = 0; tick < 150; ++tick)
    {
        m_World.Tick(1.0f / 30.0f);
        // Asked anew each tick because the scene exists for part of the run. One tick seen through
        // the scene's camera is enough to set the flag.
        if (const CCutScene* scene = CCutScene::GetPlaying())
        {
            ++playingTicks;
            sceneCameraActive |= level->GetActiveCamera() == scene->GetCamera();
        }
    }
    EXPECT_NEAR(level->GetLevelTime(), 5.0f, 1e-3f);
    EXPECT_EQ(script->GetCurrentState(), datagen::kSampleScriptLastState);
    EXPECT_NEAR(playingTicks, 15, 2) << "half a second of the scene";
    EXPECT_TRUE(sceneCameraActive);
    EXPECT_EQ(CCutScene::GetPlaying(), nullptr);
    EXPECT_EQ(level->GetActiveCamera(), observer) << "the view handed back";
    EXPECT_EQ(level->GetCameraCount(), 1u) << "the scene and its camera are gone";
    // The centre rests one radius above the ground: 0.5 over the flat terrain at height 0, and 0.5
    // over the patch's own height for the other ball.
    EXPECT_NEAR(falling->GetPosition().z, 0.5f, 0.05f);
    EXPECT_NEAR(onPatch->GetPosition().z, patchGround.z + 0.5f, 0.05f) << "on the patch terrain";
    const CVector3 rest = crate->GetMainBody()->GetPosition();
    EXPECT_NEAR(rest.x, datagen::kSampleCratePosition.x, 0.1f);
    EXPECT_NEAR(rest.z, 0.5f, 0.05f) << "the crate rests on the ground";
    // The test made these two objects itself, so it deletes them while the physics world holding
    // their bodies still exists.
    delete ballObject;
    delete patchBallObject;
    EXPECT_FALSE(level->HasLoadingScreen());

    m_World.UnloadLevel(false);
    EXPECT_EQ(GetCurrentLevel(), nullptr);
    EXPECT_EQ(GetPhysicsWorld(), nullptr);
    EXPECT_TRUE(CGlowEmitter::GetGlows().empty());
    // AppendMemberLabel adds to the string, so the label from the loaded level has to be cleared
    // first. The mapping definition itself outlives the level.
    label.clear();
    mappings->AppendMemberLabel(nullptr, 0, label);
    EXPECT_EQ(label, "E0 = ") << "plain labels without a level";

    // Capture starts after the first level is gone, so the cached map message can come from the
    // second load alone.
    LogCapture log;
    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    EXPECT_EQ(Stamp(skeleton), written) << "read, not rewritten";
    EXPECT_FALSE(Level()->GetTerrainMeshes().empty());
    EXPECT_TRUE(log.Contains("Loading from cached map")) << log.Text();
    // The flag is static and tells of the latest load: false after the first, which built the
    // terrain, and true now.
    EXPECT_TRUE(CGameLevel::WasPatchTerrainFromCache());
    EXPECT_TRUE(CGameLevel::WasGroundCacheCurrent());
    EXPECT_EQ(Stamp(groundCache), groundWritten) << "read, not rewritten";
    ASSERT_NE(Level()->GetPatchGrid(), nullptr);
    EXPECT_EQ(Level()->GetPatchGrid()->GetSquareCount(), squares);
}

TEST_F(SampleLevel, AMissingTerrainMeshFailsTheLoadWithItsMessage)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The first case names a file that does not exist, and the message gives its path. The second
    // promises two meshes but names one, so there is no path to report and the message gives the
    // key instead; keys count from 0, hence TerrainMesh1.
    const Case cases[] = {
        {"NumTerrainMeshes = 1\nTerrainMesh0 = data/levels/sample/gone.mesh\n",
         "Environment not found - data/levels/sample/gone.mesh\n"},
        {"NumTerrainMeshes = 2\nTerrainMesh0 = data/levels/sample/terrain.mesh\n",
         "Environment not found - TerrainMesh1\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the load reads it.
        std::ofstream("broken.ini") << c.text;
        LogCapture log;
        // The second case runs in the same world as the first, so it also needs a failed load to
        // leave that world able to try again.
        EXPECT_FALSE(m_World.LoadLevel("broken.ini", 0, false));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(GetCurrentLevel(), nullptr) << "the partly built level is gone";
        EXPECT_EQ(GetPhysicsWorld(), nullptr);
    }
}

namespace
{
// Counts its ticks in itself, but its deletion in an integer owned by the test, since that must
// still be readable once the object is gone. The integer has to outlive the level, which deletes
// whatever the test has not destroyed.
class CCountedObject : public CGameObject
{
public:
    CCountedObject(uint32_t flags, int* deleted) : m_pDeleted(deleted) { m_Flags = flags; }
    ~CCountedObject() override { ++*m_pDeleted; }
    void Tick(float) override { ++m_Ticks; }
    int m_Ticks = 0;
    int* m_pDeleted;
};
} // namespace

TEST_F(SampleLevel, TheWorldsObjectOperationsFallThroughToTheLevel)
{
    std::ofstream("empty.ini") << "NumTerrainMeshes = 0\n";
    ASSERT_TRUE(m_World.LoadLevel("empty.ini", 0, false));
    CGameLevel* level = Level();
    ASSERT_NE(level, nullptr);
    EXPECT_FLOAT_EQ(level->GetWorldBounds().max.x, 1.0f) << "no terrain: the unit cube";

    int deleted = 0;
    auto* local = new CCountedObject(CGameLevel::kFlagUpdated, &deleted);
    // An object without the networked flag gets no id, so the result is 0 and it cannot be looked
    // up by number. The networked one below passes 0 and is given an id.
    EXPECT_EQ(AddGameObject(local, static_cast<uint32_t>(-1)), 0u);
    EXPECT_EQ(level->GetUpdatedObjects().size(), 1u);
    auto* networked = new CCountedObject(CGameObject::kFlagNetworked, &deleted);
    const uint32_t id = AddGameObject(networked, 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(m_World.GetObjectCount(), 0u) << "not in the world's own map";
    EXPECT_EQ(FindGameObject(id), networked);

    m_World.Tick(1.0f / 30.0f);
    EXPECT_EQ(local->m_Ticks, 1);
    // It has the networked flag alone, without kFlagUpdated, and is ticked all the same.
    EXPECT_EQ(networked->m_Ticks, 1);
    // Destroy only marks the object; the next tick deletes it. The pointer must not be used after
    // that tick, so the checks go through the counter and the id.
    networked->Destroy();
    m_World.Tick(1.0f / 30.0f);
    EXPECT_EQ(deleted, 1) << "marked: deleted by the world through the level";
    EXPECT_EQ(FindGameObject(id), nullptr);

    m_World.UnloadLevel(false);
    EXPECT_EQ(deleted, 2) << "the level's objects go with it";
}

TEST_F(SampleLevel, AGroundCacheCutInHalfIsRefusedRebuiltAndRewrittenWhole)
{
    const char* groundCache = "data/levels/sample/ground.cache";
    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    const int32_t squares = Level()->GetPatchGrid()->GetSquareCount();
    m_World.UnloadLevel(false);
    const auto whole = std::filesystem::file_size(groundCache);
    // Makes sure that half the file is neither empty nor the whole of it.
    ASSERT_GT(whole, 2u);
    // The beginning stays intact and the end is missing, so a reader finds out only by noticing
    // that the data runs short.
    std::filesystem::resize_file(groundCache, whole / 2);

    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    // A refused cache must not fail the load: the terrain is built from the height map, with the
    // same number of squares as before.
    EXPECT_FALSE(CGameLevel::WasPatchTerrainFromCache());
    ASSERT_NE(Level()->GetPatchGrid(), nullptr);
    EXPECT_EQ(Level()->GetPatchGrid()->GetSquareCount(), squares) << "built from the height map";
    EXPECT_EQ(std::filesystem::file_size(groundCache), whole) << "rewritten whole";
}

TEST_F(SampleLevel, TheBakedGroundUnderACollisionObjectLiesInItsShadow)
{
    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    CGameLevel* level = Level();
    CRenderablePatchGrid* grid = level->GetPatchGrid();
    ASSERT_NE(grid, nullptr);
    CPhysicsWorld* physics = level->GetPhysicsWorld();
    ASSERT_NE(physics, nullptr);
    // A ball of 2 m four metres over the patch terrain: the sun, steep from
    // the west, shades the ground a metre east of the point below it.
    const CVector3 shaded = grid->GetSurfacePoint(151.0f, 50.5f);
    // Fifteen metres north of the shaded point, well clear of a ball two metres in radius, and at
    // the same x.
    const CVector3 lit = grid->GetSurfacePoint(151.0f, 65.5f);
    CRigidBodyDescription ball;
    ball.m_Transform.SetIdentity();
    ball.m_MotionType = kMotionStatic;
    // The body's transform is the identity, so the shape's own centre places the ball. Its
    // underside hangs two metres above the ground, leaving the surface itself uncovered.
    ball.m_pShape = physics->CreateSphereShape({150.0f, 50.0f, shaded.z + 4.0f}, 2.0f);
    CCollisionObject overhead;
    overhead.SetCollisionBody(physics->CreateRigidBody(ball));

    // The bake comes after the ball is in the physics world; baked earlier, the ground would carry
    // no shadow of it.
    ASSERT_TRUE(grid->BakeLightmaps(nullptr, 1, 1, 64));
    const CVector3 under = grid->GetLightingColorAt(shaded);
    const CVector3 beside = grid->GetLightingColorAt(lit);
    SCOPED_TRACE(testing::Message()
                 << "under " << under.x << " " << under.y << " " << under.z << " beside "
                 << beside.x << " " << beside.y << " " << beside.z);
    // The bake's rays stop on the ground, not on the ball: under it the sun
    // is hidden, beside it the ground takes its full light.
    EXPECT_GT(beside.x, 0.3f);
    // Compared with the lit point instead of a fixed value: if that has 0.4 of red, the shaded one
    // must stay below 0.2. It need not be black.
    EXPECT_LT(under.x, 0.5f * beside.x);
    EXPECT_LT(under.y, 0.5f * beside.y);
}

TEST_F(SampleLevel, TheSkyIsUnlitTheTerrainDrawsInPartsAndTheScriptsAssetsAreLoaded)
{
    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    CGameLevel* level = Level();
    ASSERT_NE(level, nullptr);
    // The level's lights do not shade the sky: its materials are unlit.
    ASSERT_NE(level->GetSkyInstance(), nullptr);
    CShadedMesh* sky = level->GetSkyInstance()->m_pSourceMesh;
    // Without a material the loop below would pass having checked nothing.
    ASSERT_GT(sky->GetMaterialCount(), 0);
    for (int32_t i = 0; i < sky->GetMaterialCount(); ++i)
        EXPECT_NE(sky->GetMaterial(i)->m_MaterialFlags & CMaterial::kUnlit, 0u) << i;
    // Not yet batched for a device, the terrain draws the faces of its
    // visible sections only.
    const std::vector<CMeshInstance*>& partial = CMeshInstance::GetPartialRenderInstances();
    EXPECT_NE(std::find(partial.begin(), partial.end(), level->GetTerrainMeshes().front()),
              partial.end());
    // The script's cut scene is loaded before the script plays it.
    EXPECT_NE(m_World.GetDataSet()->FindLoadedObject(datagen::kSampleCutScenePath), nullptr);
}

TEST_F(SampleLevel, SavingTheLevelsAssetsClosesItsLoadingScreenAndWritesItsDatabase)
{
    const char* database = "data/levels/sample/AssetDatabase.omb";
    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    CGameLevel* level = Level();
    // The screen is still up after loading, and no tick follows, so it is the save that closes it.
    ASSERT_TRUE(level->HasLoadingScreen());
    ASSERT_FALSE(std::filesystem::exists(database));
    m_World.SaveLevelObjectSet();
    EXPECT_FALSE(level->HasLoadingScreen());
    ASSERT_TRUE(std::filesystem::exists(database));

    // The database reads back, and the level's next load takes it.
    CSourceDataSet copy;
    // A separate data set reads the file, so the mesh found in it comes from the database and not
    // from what the world already holds.
    ASSERT_TRUE(copy.LoadObjectSet(database, nullptr, false));
    EXPECT_NE(copy.FindLoadedObject("data/levels/sample/terrain.mesh"), nullptr);
    m_World.UnloadLevel(false);
    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    EXPECT_EQ(Level()->GetTerrainMeshes().size(), 1u);
}

TEST_F(SampleLevel, ReloadingTheLogicScriptEndsTheSceneItPlaysAndStartsItAfresh)
{
    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    CGameLevel* level = Level();
    level->SelectNextCamera();
    CGameObject* observer = level->GetActiveCamera();
    // Allows two seconds but stops at the first tick in which the scene plays. The scene lasts
    // about half a second, so running on could miss it.
    for (int tick = 0; tick < 60 && !CCutScene::GetPlaying(); ++tick)
        m_World.Tick(1.0f / 30.0f);
    ASSERT_NE(CCutScene::GetPlaying(), nullptr) << "the script plays its scene after a second";
    ASSERT_NE(level->GetActiveCamera(), observer);

    // Reloaded in the middle of the scene, which is the hard case: the scene has to end and return
    // the view before the script starts again from state 0.
    level->LoadLogicScript();
    EXPECT_EQ(CCutScene::GetPlaying(), nullptr);
    EXPECT_EQ(level->GetActiveCamera(), observer) << "the view handed back";
    // Fetched after the reload, since an action taken earlier would belong to the script just
    // replaced.
    auto* script =
        dynamic_cast<CStateMachineAction*>(GetCurrentAIManager()->GetLogicScriptAction());
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetCurrentState(), 0);
    // One more tick drives the new script with the old scene gone; there is nothing further to
    // check, it just has to run through.
    m_World.Tick(1.0f / 30.0f);
}
