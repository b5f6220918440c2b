// The generator's sample level inside the world: its camera takes the tick's
// input, listens for the sound manager and is what a local player watches
// from; the parameter editor goes before the level; and the light-data keys
// and a height edit on its patch terrain, with that terrain's lightmaps.

#include "ai/Cameras.h"
#include "assets/ParamEditorInterface.h"
#include "assets/ParamManager.h"
#include "core/GameObjectFactory.h"
#include "core/InputEvent.h"
#include "core/InputEventPacket.h"
#include "core/InputMan.h"
#include "core/PropertyText.h"
#include "core/math/Box.h"
#include "level/GameLevel.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/Audio.h"
#include "sound/SoundManDX8.h"
#include "terrain/BitmapLayers.h"
#include "terrain/LayerMergeOps.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainHeightLayer.h"
#include "tests/support/LogCapture.h"
#include "tests/world/SampleLevelWorld.h"
#include "tools/datagen/SampleLevel.h"
#include "world/GameWorld.h"
#include "world/Player.h"
#include "world/SessionManager.h"
#include "world/Team.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testing_support::LogCapture;

namespace
{
// Keeps the listener of every sound tick (null: none).
class CListenerLog : public CSoundManDX8
{
public:
    CListenerLog() : CSoundManDX8(nullptr, std::unique_ptr<platform::AudioDevice>()) {}
    void Tick(const CCameraView* listeners, int count, double gameTime) override
    {
        m_Listeners.push_back(count > 0 ? listeners : nullptr);
        CSoundManDX8::Tick(listeners, count, gameTime);
    }
    std::vector<const CCameraView*> m_Listeners;
};

// An open editor that notes whether the level was still there when it
// closed.
class CNotingEditor : public CParamEditorInterface
{
public:
    bool Open(const CBox*) override { return m_bOpen = true; }
    void SetValue(CParamDef*, void*, const char*) override {}
    void Close() override
    {
        m_bOpen = false;
        ++s_Closes;
        s_LevelAtClose = GetCurrentLevel() != nullptr;
    }
    bool IsOpen() const override { return m_bOpen; }
    int DrawGizmos(CRenderContext*) override { return 0; }
    CBox GetWorldViewBox() const override { return {}; }

    bool m_bOpen = false;
    static inline int s_Closes = 0;
    static inline bool s_LevelAtClose = false;
};

std::unique_ptr<CParamEditorInterface> MakeNotingEditor()
{
    return std::make_unique<CNotingEditor>();
}

// The height layer's view of a loaded level: its patch grid and its text.
class CLoadedLevelContext : public CPatchGridLayerContext
{
public:
    explicit CLoadedLevelContext(CGameLevel& level)
        : CPatchGridLayerContext(level.GetPatchGrid()), m_Level(level)
    {
    }
    bool GetLevelValue(const char* key, std::string& value) override
    {
        const char* found =
            GetPropertyString(m_Level.GetLevelText().c_str(), key, false, true, nullptr);
        if (!found)
            return false;
        value = found;
        return true;
    }
    bool SavePatchTerrainCache(const char*) override { return false; }

private:
    CGameLevel& m_Level;
};

class CQuietEditor : public IBitmapLayerEditor
{
public:
    void ClearPalette() override {}
    void OfferColour(const float*, const char*) override {}
    void SelectColour(const float*) override {}
    bool WantsDeviceTextures() const override { return false; }
};

class LevelInWorld : public testing_support::SampleLevelWorld
{
protected:
    void TearDown() override
    {
        SampleLevelWorld::TearDown();
        CParamManager::SetEditorFactory(nullptr);
    }
    CGameLevel* Load()
    {
        EXPECT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
        return dynamic_cast<CGameLevel*>(m_World.GetCurrentLevelObject());
    }
    // A player of this machine, joined the way a joining player is.
    CPlayer* JoinLocalPlayer()
    {
        CSessionManager* session = m_World.GetSessionManager();
        auto* team = static_cast<CTeam*>(m_World.CreateObjectByKind(kObjectTypeTeam));
        team->SetTeamName("Red");
        team->SetNetworkFlags(true, false, false, false, false, false, false, false);
        m_World.AddObject(team, static_cast<uint32_t>(-1));
        CSessionManager::JoinRecord record;
        record.m_TeamChoices = {0};
        record.m_Names = {"Ann"};
        const std::vector<uint8_t> join = CSessionManager::BuildJoinRequest(record);
        EXPECT_TRUE(
            session->HandleSystemMessage(0, reinterpret_cast<const ObjectMessage*>(join.data())));
        return session->GetPlayer(0);
    }
    void Press(int control)
    {
        CInputEvent event;
        event.m_Control = control;
        CInputEventPacket packet;
        packet.AddEvent(event);
        m_World.GetInputMan()->QueuePacket(packet);
    }
};
} // namespace

TEST_F(LevelInWorld, TheLevelsCameraTakesTheTicksInputListensAndIsWatchedFrom)
{
    auto* sound = new CListenerLog();
    m_World.SetSoundMan(sound);
    CPlayer* player = JoinLocalPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->IsLocal());
    CGameLevel* level = Load();
    ASSERT_NE(level, nullptr);
    level->SelectNextCamera();
    auto* camera = dynamic_cast<CObserverCam*>(m_World.GetActiveCamera());
    ASSERT_NE(camera, nullptr);

    // The mode control reaches the camera though no layer hands it on.
    Press(CObserverCam::kControlMode);
    m_World.Tick(1.0f / 30.0f);
    EXPECT_EQ(camera->GetMode(), 1);
    ASSERT_FALSE(sound->m_Listeners.empty());
    EXPECT_EQ(sound->m_Listeners.back(), &camera->GetView());
    const CVector3& at = camera->GetView().m_XForm.position;
    const CVector3& watched = player->GetObserverPosition();
    EXPECT_EQ(std::memcmp(&watched, &at, sizeof(CVector3)), 0)
        << watched.x << " " << watched.y << " " << watched.z;

    // Without a level nobody listens, and the player stays where it was.
    const CVector3 last = watched;
    m_World.UnloadLevel(false);
    m_World.Tick(1.0f / 30.0f);
    EXPECT_EQ(sound->m_Listeners.back(), nullptr);
    EXPECT_EQ(std::memcmp(&player->GetObserverPosition(), &last, sizeof(CVector3)), 0);
}

TEST_F(LevelInWorld, UnloadingClosesAnOpenParameterEditorWhileTheLevelIsThere)
{
    ASSERT_NE(Load(), nullptr);
    CParamManager::SetEditorFactory(MakeNotingEditor);
    CParamManager* params = m_World.GetParamManager();
    ASSERT_TRUE(params->OpenParamEditor(nullptr));
    CNotingEditor::s_Closes = 0;
    m_World.UnloadLevel(false);
    EXPECT_EQ(CNotingEditor::s_Closes, 1);
    EXPECT_TRUE(CNotingEditor::s_LevelAtClose);
    EXPECT_FALSE(params->IsParamEditorOpen());
}

// The light-data keys write the lightmap archive the level names, which the
// next load reads; a brush stroke on the terrain then relights the patches
// it changed and sets the lightmaps aside: every section is drawn again
// without them, and they keep their tiles.
TEST_F(LevelInWorld, TheLightDataBakeWritesThePatchLightmapsAndAHeightEditSetsThemAside)
{
    const char* archive = datagen::kSamplePatchLightmapPath;
    CGameLevel* level = Load();
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->GetPatchGrid()->AreLightmapsLoaded()) << "nothing baked yet";
    {
        LogCapture log;
        // 100 m of patch terrain at 64 m a tile: two tiles each way.
        level->GenerateLightData(4.0f, 16, false, 1);
        EXPECT_TRUE(log.Contains(std::string("Generating Light Data at 2/2/16 for ") + archive))
            << log.Text();
    }
    ASSERT_TRUE(std::filesystem::exists(archive));
    m_World.UnloadLevel(false);
    level = Load();
    ASSERT_NE(level, nullptr);
    CRenderablePatchGrid* grid = level->GetPatchGrid();
    ASSERT_TRUE(grid->AreLightmapsLoaded()) << "read from the archive";
    ASSERT_EQ(grid->GetLightmapTiles().size(), 4u);
    EXPECT_EQ(grid->GetStageTextureCount(2), 1);

    CLoadedLevelContext context(*level);
    CTerrainBitmapLayerDescriptor layer(&context);
    CQuietEditor editor;
    layer.LoadIntoEditor(editor);
    ASSERT_NE(layer.GetTexture(), nullptr);
    for (int32_t i = 0; i < grid->GetSectionCount(); ++i)
        grid->GetSection(i).SetDirty(false);
    // A bump in the middle of the map.
    CTextureBitmap* map = layer.GetTexture()->GetTextureBitmap();
    const uint32_t bump = EncodeFractionAsOpaqueColor(0.9f);
    for (int32_t y = 40; y <= 44; ++y)
        for (int32_t x = 40; x <= 44; ++x)
            std::memcpy(map->GetPixelAddress(uint32_t(x), uint32_t(y)), &bump, 4);
    LogCapture log;
    layer.BeginStroke();
    layer.ApplyRect({40, 40, 44, 44});
    layer.EndStroke();

    EXPECT_TRUE(log.Contains("Found a total of ")) << log.Text();
    EXPECT_FALSE(grid->AreLightmapsLoaded());
    EXPECT_EQ(grid->GetStageTextureCount(2), 0) << "stage 2 dropped";
    EXPECT_EQ(grid->GetLightmapTiles().size(), 4u) << "the tiles are kept";
    for (int32_t i = 0; i < grid->GetSectionCount(); ++i)
        EXPECT_TRUE(grid->GetSection(i).IsDirty()) << i;
}
