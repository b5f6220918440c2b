// The sample level drawn by the running application: the level's layer
// draws its ground, lit by the level's sun, where the camera looks.

#include "ai/Cameras.h"
#include "core/DebugSwitches.h"
#include "core/Random.h"
#include "core/math/CameraView.h"
#include "effects/GlowEmitter.h"
#include "level/GameLevel.h"
#include "lighting/ImposterSet.h"
#include "lighting/LightManager.h"
#include "mesh/MeshInstance.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/Body.h"
#include "platform/KeyCodes.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/FixedTextureCache.h"
#include "render/RenderContext.h"
#include "terrain/GroundDetail.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainTypeGrid.h"
#include "tests/support/LogCapture.h"
#include "tests/world/StartedApp.h"
#include "tools/datagen/SampleLevel.h"
#include "world/GameApp.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
// Eighty metres above the middle of the ground, looking straight down,
// the sand side (larger y) at the top of the picture.
CCameraView TopDownCamera(float aspect)
{
    return CameraLookingDown({50.0f, 50.0f, 80.0f}, aspect);
}

// Two metres above the patch terrain's ground at (120, 50), looking east
// and 30 degrees down at the grass the level grows there.
CCameraView GrassCamera(float aspect, float groundZ)
{
    CCameraView camera = TopDownCamera(aspect);
    const float c = std::cos(std::numbers::pi_v<float> / 6.0f);
    const float s = std::sin(std::numbers::pi_v<float> / 6.0f);
    camera.m_XForm.orientation.row[0] = {c, 0.0f, -s};
    camera.m_XForm.orientation.row[1] = {0.0f, 1.0f, 0.0f};
    camera.m_XForm.orientation.row[2] = {s, 0.0f, c};
    camera.m_XForm.position = {120.0f, 50.0f, groundZ + 2.0f};
    return camera;
}

class SampleLevelFrames : public StartedAppFixture
{
protected:
    void WriteData() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
    }
    void Frame(int milliseconds = 33)
    {
        Frame(TopDownCamera(float(m_Width) / float(m_Height)), milliseconds);
    }
    // The level draws through its active camera: the camera is placed
    // there.
    void Frame(const CCameraView& camera, int milliseconds = 33)
    {
        auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
        auto* active = level ? dynamic_cast<CGenericCam*>(level->GetActiveCamera()) : nullptr;
        ASSERT_NE(active, nullptr);
        active->GetView() = camera;
        StartedAppFixture::Frame(milliseconds);
    }
};

// The level's crate: the body among its objects (the last one, were there
// more), or null.
CBody* FindCrate(CGameLevel& level)
{
    CBody* crate = nullptr;
    for (const auto& entry : level.GetNetworkedObjects())
        if (auto* body = dynamic_cast<CBody*>(entry.second))
            crate = body;
    return crate;
}
} // namespace

TEST_F(SampleLevelFrames, TheLevelsLayerDrawsTheGroundWhereTheCameraLooks)
{
    LogCapture log;
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    EXPECT_FALSE(log.Contains("Error Loading File"))
        << "every file the level names is written" << log.Text();
    // Without its sky the level clears the picture to its grey.
    auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
    ASSERT_NE(level, nullptr);
    level->SetSkyInstance(nullptr);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_FALSE(level->HasLoadingScreen()) << "the first frame closed it";
    // The ground spans the middle of the picture; the corners see past it.
    const uint32_t background = 0x282828u;
    EXPECT_EQ(Pixel(2, 2), background);
    EXPECT_EQ(Pixel(m_Width - 3, m_Height - 3), background);
    for (const int y : {m_Height * 3 / 8, m_Height / 2, m_Height * 5 / 8})
        EXPECT_NE(Pixel(m_Width / 2, y), background) << y;
}

TEST_F(SampleLevelFrames, TheCrateComesToRestOnTheGroundOfTheLevelBeingDrawn)
{
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
    ASSERT_NE(level, nullptr);
    CBody* crate = FindCrate(*level);
    ASSERT_NE(crate, nullptr);
    const uint32_t id = crate->m_ID;
    // Drawing makes the ground's mesh ready for the device, which takes its
    // faces into a packed copy: the collision finds them there.
    LogCapture log;
    for (int frame = 0; frame < 60; ++frame)
        Frame();
    EXPECT_FALSE(log.Contains("has left the world")) << log.Text();
    ASSERT_EQ(FindGameObject(id), crate);
    EXPECT_NEAR(crate->GetMainBody()->GetPosition().z, 0.5f, 0.05f) << "on the ground";
}

TEST_F(SampleLevelFrames, AnObjectWhoseShadowPictureIsDueHasItDrawnWhenTheObjectIs)
{
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
    ASSERT_NE(level, nullptr);
    CBody* crate = FindCrate(*level);
    ASSERT_TRUE(crate && crate->GetMeshInstance());
    Frame();
    CMeshInstance* instance = crate->GetMeshInstance();
    instance->m_bShadowTexturePending = true;
    // Looking away, the crate is not drawn and its picture stays due.
    CCameraView away = TopDownCamera(float(m_Width) / float(m_Height));
    away.m_XForm.position = {500.0f, 500.0f, 80.0f};
    Frame(away);
    EXPECT_TRUE(instance->m_bShadowTexturePending) << "not drawn, not done";
    Frame();
    EXPECT_FALSE(instance->m_bShadowTexturePending) << "the object pass drew it";
}

TEST_F(SampleLevelFrames, TheSunLightsTheGroundInTheColoursOfItsTwoKinds)
{
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
    ASSERT_NE(level, nullptr);
    level->SetSkyInstance(nullptr);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    const auto channel = [](uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); };
    // Grass in the lower half of the picture, sand in the upper: each lit,
    // each in its own colour (unlit, both are near black under the fog).
    for (const int x : {m_Width / 4, m_Width / 2, m_Width * 3 / 4})
    {
        const uint32_t grass = Pixel(x, m_Height * 3 / 4);
        const uint32_t sand = Pixel(x, m_Height / 4);
        SCOPED_TRACE(testing::Message() << std::hex << "grass " << grass << " sand " << sand);
        EXPECT_GT(channel(grass, 8), 0x70) << "green";
        EXPECT_GT(channel(grass, 8), channel(grass, 16) + 0x20);
        EXPECT_GT(channel(grass, 8), channel(grass, 0) + 0x20);
        EXPECT_GT(channel(sand, 16), 0x90) << "red";
        EXPECT_GT(channel(sand, 16), channel(sand, 0) + 0x20);
        EXPECT_GT(channel(sand, 8), channel(sand, 0) + 0x10);
    }
}

TEST_F(SampleLevelFrames, TheLevelsFrameDrawsTheGrassOfItsRecord)
{
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->GetGroundDetail(), nullptr);
    ASSERT_NE(level->GetPatchGrid(), nullptr);
    level->SetSkyInstance(nullptr);
    const CCameraView camera = GrassCamera(float(m_Width) / float(m_Height),
                                           level->GetPatchGrid()->GetSurfacePoint(120, 50).z);
    // The picture's lower half, with the grass and without it.
    const auto lowerHalf = [&]
    {
        for (int frame = 0; frame < 2; ++frame)
            Frame(camera);
        std::vector<uint32_t> pixels;
        for (int y = m_Height / 2; y < m_Height; y += 4)
            for (int x = 0; x < m_Width; x += 4)
                pixels.push_back(Pixel(x, y));
        return pixels;
    };
    const std::vector<uint32_t> grown = lowerHalf();
    level->GetGroundDetail()->SetVisible(false);
    const std::vector<uint32_t> bare = lowerHalf();
    ASSERT_EQ(grown.size(), bare.size());
    const auto channel = [](uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); };
    size_t blades = 0;
    for (size_t i = 0; i < grown.size(); ++i)
        if (grown[i] != bare[i])
        {
            ++blades;
            EXPECT_GT(channel(grown[i], 8), channel(grown[i], 16)) << std::hex << grown[i];
            EXPECT_GT(channel(grown[i], 8), channel(grown[i], 0)) << std::hex << grown[i];
        }
    EXPECT_GT(blades, grown.size() / 5) << "blades over much of the ground near the camera";
}

TEST_F(SampleLevelFrames, TheGlowShowsAtItsPointOnceItsFirstCheckFindsItClear)
{
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    ASSERT_EQ(CGlowEmitter::GetGlows().size(), 1u);
    const CGlowEmitter* glow = CGlowEmitter::GetGlows().front();
    // Straight below the camera: the middle of the picture.
    const int x = m_Width / 2;
    const int y = m_Height / 2;
    const int besideX = x + m_Width / 8;
    const int besideY = y + m_Height / 8;
    Frame();
    Frame();
    EXPECT_EQ(glow->GetVisibility(), 0.0f) << "no check before a third of a second";
    const uint32_t ground = Pixel(x, y);
    const uint32_t beside = Pixel(besideX, besideY);
    // A frame draws at the time the last one ticked to: the check in the
    // third frame finds nothing between the camera and the glow, and the
    // glow fades in at six a second.
    Frame(400);
    Frame(200);
    EXPECT_EQ(glow->GetTargetVisibility(), 1.0f);
    EXPECT_EQ(glow->GetVisibility(), 1.0f);
    const uint32_t shown = Pixel(x, y);
    const auto channel = [](uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); };
    SCOPED_TRACE(testing::Message() << std::hex << "ground " << ground << " shown " << shown);
    for (const int shift : {0, 8, 16})
        EXPECT_GE(channel(shown, shift), std::min(channel(ground, shift) + 0x40, 0xFF)) << shift;
    EXPECT_EQ(Pixel(besideX, besideY), beside) << "a small halo, only at its point";
}

TEST_F(SampleLevelFrames, ThePatchTerrainShowsOnlyTheSectionsTheFramesQueryFinds)
{
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
    CRenderablePatchGrid* grid = level->GetPatchGrid();
    ASSERT_NE(grid, nullptr);
    const auto shown = [grid]
    {
        int count = 0;
        for (int32_t i = 0; i < grid->GetSectionCount(); ++i)
            count += grid->IsBatchVisible(i, 0) ? 1 : 0;
        return count;
    };
    // Above the ground's west edge, looking down: part of it is in view.
    Frame();
    const int below = shown();
    EXPECT_GT(below, 0);
    // Looking up, none of it is.
    CCameraView up = TopDownCamera(float(m_Width) / float(m_Height));
    up.m_XForm.orientation.row[0] = {0.0f, 0.0f, 1.0f};
    up.m_XForm.orientation.row[1] = {1.0f, 0.0f, 0.0f};
    up.m_XForm.orientation.row[2] = {0.0f, 1.0f, 0.0f};
    Frame(up);
    EXPECT_EQ(shown(), 0);
    Frame();
    EXPECT_EQ(shown(), below);
}

TEST_F(SampleLevelFrames, TheLevelsTextureBudgetIsLargerAndFollowsTheDevice)
{
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    CFixedTextureCache* cache = m_pRasterizer->GetTextureCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetMinSlots(), 500u);
    EXPECT_EQ(cache->GetMaxSlots(), 800u);
    const std::vector<float>& ratios = cache->GetRatios();
    ASSERT_GE(ratios.size(), 9u);
    EXPECT_EQ(std::vector<float>(ratios.begin(), ratios.begin() + 9),
              (std::vector<float>{0, 0, 110, 120, 140, 130, 110, 100, 100}))
        << "at texture detail 1 or 0.5";
    EXPECT_EQ(cache->GetReservedMemory(), m_pRasterizer->HasHardwareTransform() ? 4000000u : 0u);
}

namespace
{
// Every file under the folder and when it was last written.
std::map<std::string, std::filesystem::file_time_type> Stamps(const char* folder)
{
    std::map<std::string, std::filesystem::file_time_type> stamps;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            stamps[entry.path().string()] = entry.last_write_time();
    return stamps;
}

// Two loads and an empty one: a suite of its own, to keep each suite short.
class SampleLevelCacheFrames : public SampleLevelFrames
{
};
} // namespace

TEST_F(SampleLevelCacheFrames, ASecondLoadReadsEveryCacheAndDrawsTheSameFrames)
{
    // The world's clock runs past the glows' first check, in a level of
    // nothing, before either load: both start their glows alike.
    std::ofstream("empty.ini") << "NumTerrainMeshes = 0\n";
    ASSERT_TRUE(m_pWorld->LoadLevel("empty.ini", 0, false));
    for (int frame = 0; frame < 2; ++frame)
        Frame(400);
    m_pWorld->UnloadLevel(false);
    const auto play = [this]
    {
        EngineSrand(7);
        EXPECT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
        // The crate falls and the glow fades in over frames of different
        // lengths.
        for (const int milliseconds : {33, 100, 33, 200, 33})
            Frame(milliseconds);
        return Pixels();
    };
    const std::vector<uint32_t> first = play();
    const auto written = Stamps("data/levels/sample");
    EXPECT_TRUE(written.count("data/levels/sample/ground.cache"));
    EXPECT_TRUE(written.count("data/levels/sample/skeleton.bin"));

    m_pWorld->UnloadLevel(false);
    EXPECT_EQ(m_pWorld->GetCurrentLevelObject(), nullptr);
    EXPECT_EQ(m_pWorld->GetObjectCount(), 0u);
    EXPECT_TRUE(CGlowEmitter::GetGlows().empty());
    EXPECT_EQ(GetPhysicsWorld(), nullptr);
    EXPECT_EQ(GetLightingSegmentTest(), nullptr) << "no shadow rays into a world that is gone";

    LogCapture log;
    const std::vector<uint32_t> second = play();
    EXPECT_TRUE(log.Contains("Loading from cached map")) << log.Text();
    EXPECT_TRUE(CGameLevel::WasPatchTerrainFromCache());
    // Every cache is read, none written again. The only new files allowed
    // are compiled textures: the grass's packed atlas, made in memory by the
    // first load, is read from its Targa by the second, and the data set
    // keeps the compiled form beside it as it does for every texture.
    auto again = Stamps("data/levels/sample");
    std::erase_if(again, [&written](const auto& entry)
                  { return !written.count(entry.first) && entry.first.ends_with(".tex"); });
    EXPECT_EQ(again, written) << "every cache read, none written";
    ASSERT_EQ(second.size(), first.size());
    EXPECT_LT(size_t(std::count(first.begin(), first.end(), first.front())), first.size())
        << "a picture, not a blank";
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); ++i)
        differing += first[i] != second[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    ASSERT_EQ(CGlowEmitter::GetGlows().size(), 1u);
    EXPECT_EQ(CGlowEmitter::GetGlows().front()->GetVisibility(), 1.0f) << "the glow shows in both";
}

namespace
{
// What the level's frames show of its content, apart from the frame rules
// above: one load of the level, shared by the suite's tests, each of which
// leaves the level as it found it.
class SampleLevelContent : public SampleLevelFrames
{
protected:
    void SetUp() override
    {
        if (!s_pShared)
        {
            SampleLevelFrames::SetUp();
            if (HasFatalFailure())
                return;
            s_pShared = m_pStarted;
            ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
        }
        Adopt(s_pShared);
        m_pLevel = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
        ASSERT_NE(m_pLevel, nullptr);
        m_pLevel->SetSkyInstance(nullptr);
    }
    static void TearDownTestSuite() { s_pShared.reset(); }

    static inline std::shared_ptr<StartedGameApp> s_pShared;
    CGameLevel* m_pLevel = nullptr;
};
} // namespace

TEST_F(SampleLevelContent, ThePatchTerrainShowsBothGroundTypesWhereTheGroundMapPutsThem)
{
    CGameLevel* level = m_pLevel;
    CRenderablePatchGrid* grid = level->GetPatchGrid();
    ASSERT_NE(grid, nullptr);
    const CTerrainTypeGrid* types = grid->GetTypeGrid();
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->GetTextureSetCount(), 2);
    // The ground map's west half is the first type, its east half the second.
    const int32_t w = types->GetWidth();
    ASSERT_GT(w, 2);
    EXPECT_EQ(types->GetType(0, 0), 0);
    EXPECT_EQ(types->GetType(w - 1, types->GetHeight() - 1), 1);

    // Forty-five metres above the middle of the patch terrain.
    CCameraView camera = TopDownCamera(float(m_Width) / float(m_Height));
    camera.m_XForm.position = {150.0f, 50.0f, 45.0f};
    for (int frame = 0; frame < 3; ++frame)
        Frame(camera);
    const auto at = [&](float x, float y)
    {
        const CVector3 point = grid->GetSurfacePoint(x, y);
        const CVector3 screen = camera.ProjectToScreen(point, float(m_Width), float(m_Height));
        return Pixel(int(screen.x), int(screen.y));
    };
    const auto channel = [](uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); };
    // Each in its texture's colour, lit: grass green above red above blue,
    // sand red and green well above blue.
    for (const float y : {30.0f, 50.0f, 70.0f})
    {
        const uint32_t grass = at(125.0f, y);
        const uint32_t sand = at(175.0f, y);
        SCOPED_TRACE(testing::Message() << std::hex << "grass " << grass << " sand " << sand);
        EXPECT_GT(channel(grass, 8), channel(grass, 16) + 0x30);
        EXPECT_GT(channel(grass, 16), channel(grass, 0));
        EXPECT_GT(channel(sand, 16), channel(sand, 0) + 0x20);
        EXPECT_GT(channel(sand, 8), channel(sand, 0) + 0x20);
        EXPECT_GE(channel(sand, 16), channel(sand, 8) - 0x08);
    }
}

TEST_F(SampleLevelContent, TheFarTreesAreDrawnByTheImpostersInTheirColour)
{
    CGameLevel* level = m_pLevel;
    CImposterSet* imposters = level->GetImposterSet();
    ASSERT_NE(imposters, nullptr);
    ASSERT_EQ(imposters->GetObjects().size(), size_t(datagen::kSampleTreeCount));
    // From eighty metres up every tree is beyond the imposters' nearest
    // distance.
    CCameraView camera = TopDownCamera(float(m_Width) / float(m_Height));
    const auto treeTops = [&]
    {
        std::vector<uint32_t> pixels;
        for (const CVector3& tree : datagen::kSampleTreePositions)
        {
            const CVector3 top = tree + CVector3{0.0f, 0.0f, datagen::kSampleTreeHalfSize};
            const CVector3 screen = camera.ProjectToScreen(top, float(m_Width), float(m_Height));
            pixels.push_back(Pixel(int(screen.x), int(screen.y)));
        }
        return pixels;
    };
    for (int frame = 0; frame < 3; ++frame)
        Frame(camera);
    EXPECT_GT(imposters->GetDrawnCount(), 0);
    EXPECT_TRUE(imposters->GetNearNodes().empty());
    const auto channel = [](uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); };
    const std::vector<uint32_t> shown = treeTops();
    for (const uint32_t pixel : shown)
    {
        SCOPED_TRACE(testing::Message() << std::hex << pixel);
        // Dark green, lit: green well above red and blue.
        EXPECT_GT(channel(pixel, 8), channel(pixel, 16) + 0x20);
        EXPECT_GT(channel(pixel, 8), channel(pixel, 0) + 0x20);
        EXPECT_LT(channel(pixel, 8), 0xC0);
    }
    // Without the imposters the sand shows there: the object pass leaves
    // the trees' own meshes to them.
    imposters->SetVisible(false);
    Frame(camera);
    const std::vector<uint32_t> hidden = treeTops();
    for (const uint32_t pixel : hidden)
        EXPECT_GE(channel(pixel, 16), channel(pixel, 8)) << std::hex << pixel;

    // Within the nearest distance the set draws the trees' meshes itself,
    // its quads still hidden; they fade in over a second.
    camera.m_XForm.position = {80.0f, 80.0f, 25.0f};
    for (int frame = 0; frame < 4; ++frame)
        Frame(camera, 500);
    EXPECT_FALSE(imposters->GetNearNodes().empty());
    for (const uint32_t pixel : treeTops())
    {
        SCOPED_TRACE(testing::Message() << std::hex << pixel);
        EXPECT_GT(channel(pixel, 8), channel(pixel, 16) + 0x20);
        EXPECT_GT(channel(pixel, 8), channel(pixel, 0) + 0x20);
    }
    imposters->SetVisible(true);
}

namespace
{
// Keys as the debug-view test holds them: down, and pressed once.
std::set<int> g_HeldKeys;
std::set<int> g_PressedKeys;
bool HeldKey(int key)
{
    return g_HeldKeys.count(key) != 0;
}
bool PressedKey(int key)
{
    return g_PressedKeys.erase(key) != 0;
}
const CGameLevel::KeyReader kHeldKeys = {HeldKey, PressedKey};
} // namespace

TEST_F(SampleLevelContent, TheDebugViewsDrawTheGroundsNormalsCollisionAndGrassSections)
{
    CGameLevel* level = m_pLevel;
    CDebugSwitches& switches = GetDebugSwitches();
    const uint8_t saved = switches.m_bEngineDebugging;
    switches.m_bEngineDebugging = 1;
    CGameLevel::SetKeyReader(&kHeldKeys);
    // Above the patch terrain's west edge, the terrain mesh's east edge in
    // the picture's west.
    CCameraView camera = TopDownCamera(float(m_Width) / float(m_Height));
    camera.m_XForm.position = {110.0f, 50.0f, 45.0f};
    const auto picture = [&]
    {
        for (int frame = 0; frame < 2; ++frame)
            Frame(camera);
        return Pixels();
    };
    // Ctrl+Shift+F10 until the view of the mode is on, or every view is off.
    const auto view = [&](int32_t mode)
    {
        for (int press = 0; press < 10; ++press)
        {
            const bool shown = mode < 0
                                   ? !level->IsDebugDrawOn()
                                   : level->IsDebugDrawOn() && level->GetDebugDrawMode() == mode;
            if (shown)
                break;
            g_HeldKeys = {platform::kKeyControl, platform::kKeyShift};
            g_PressedKeys = {platform::kKeyF1 + 9};
            Frame(camera);
        }
        g_HeldKeys.clear();
        g_PressedKeys.clear();
    };
    view(-1);
    const std::vector<uint32_t> plain = picture();
    // The pixels a view changed, and those of them in its colours.
    const auto changed = [&plain](const std::vector<uint32_t>& now, bool (*match)(uint32_t))
    {
        std::pair<size_t, size_t> counts = {0, 0};
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != plain[i])
            {
                ++counts.first;
                counts.second += match(now[i]) ? 1 : 0;
            }
        return counts;
    };
    // N held: white arrows along the ground's normals, and a red one under
    // the camera.
    g_HeldKeys = {'N'};
    const auto normals =
        changed(picture(), [](uint32_t pixel)
                { return (pixel & 0xF0F0F0u) == 0xF0F0F0u || (pixel & 0xC0C0C0u) == 0xC00000u; });
    g_HeldKeys.clear();
    EXPECT_GT(normals.first, plain.size() / 50);
    EXPECT_EQ(normals.second, normals.first);

    // The ground's collision, drawn white: its bounds in half white.
    view(0);
    const auto collision = changed(picture(),
                                   [](uint32_t pixel)
                                   {
                                       const int r = int((pixel >> 16) & 0xFF);
                                       const int g = int((pixel >> 8) & 0xFF);
                                       const int b = int(pixel & 0xFF);
                                       return std::abs(r - g) <= 4 && std::abs(g - b) <= 4;
                                   });
    EXPECT_GT(collision.first, 100u);
    EXPECT_EQ(collision.second, collision.first);

    // The grass's sections: blue boxes where it is drawn, red where not.
    view(4);
    const std::vector<uint32_t> sectionsPicture = picture();
    const auto sections = changed(sectionsPicture,
                                  [](uint32_t pixel)
                                  {
                                      const int r = int((pixel >> 16) & 0xFF);
                                      const int g = int((pixel >> 8) & 0xFF);
                                      const int b = int(pixel & 0xFF);
                                      return std::max(r, b) > g + 0x80;
                                  });
    EXPECT_GT(sections.first, 100u);
    EXPECT_EQ(sections.second, sections.first);

    // Off again, the frame is the plain one.
    view(-1);
    EXPECT_EQ(picture(), plain);
    CGameLevel::SetKeyReader(nullptr);
    switches.m_bEngineDebugging = saved;
}

// The crate is a closed cube of a metre: from above its top shows lit red,
// and from beside it a face a metre high, not the edge of a flat square.
TEST_F(SampleLevelContent, TheCrateIsABoxLitRedWhereItRests)
{
    CBody* crate = FindCrate(*m_pLevel);
    ASSERT_NE(crate, nullptr);
    CCameraView camera = TopDownCamera(float(m_Width) / float(m_Height));
    camera.m_XForm.position = datagen::kSampleCratePosition + CVector3{0.0f, 0.0f, 8.0f};
    for (int frame = 0; frame < 60; ++frame)
        Frame(camera);
    const CVector3 at = crate->GetMainBody()->GetPosition();
    ASSERT_NEAR(at.z, 0.5f, 0.05f) << "at rest";
    const auto channel = [](uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); };
    // Its red, lit: red well above green and blue.
    const auto red = [&](int bright)
    {
        size_t count = 0;
        for (const uint32_t pixel : Pixels())
            count += channel(pixel, 16) > bright && channel(pixel, 16) > 2 * channel(pixel, 8) &&
                             channel(pixel, 16) > 2 * channel(pixel, 0)
                         ? 1
                         : 0;
        return count;
    };
    // Eight metres above it, looking down: its top faces the sun.
    camera.m_XForm.position = {at.x, at.y, at.z + 8.0f};
    for (int frame = 0; frame < 2; ++frame)
        Frame(camera);
    EXPECT_GT(red(0x60), 100u) << "lit from the front, not near black";
    // Level with its middle, three metres to the west, looking east at its
    // west face (half turned to the sun): a square of about 400 / 2.5
    // pixels a side.
    camera.m_XForm.orientation.SetIdentity();
    camera.m_XForm.position = {at.x - 3.0f, at.y, at.z};
    for (int frame = 0; frame < 2; ++frame)
        Frame(camera);
    const size_t side = red(0x20);
    EXPECT_GT(side, 160u * 160u / 2u);
    EXPECT_LT(side, 160u * 160u * 3u / 2u);
}

// The sample level as a developer first sees it, from the south-west and
// above: the ground block (grass south, sand north) meets the patch terrain
// (grass west, sand east) along x = 100 without a crack, the glow and the
// trees stand on the sand, and the red crate rests on the grass.
TEST_F(SampleLevelContent, TheGroundBlockAndThePatchTerrainMeetWithoutACrack)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = {40.0f, -30.0f, 40.0f};
    camera.m_XForm.LookAt({90.0f, 50.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(float(m_Width) / float(m_Height));
    camera.m_Near = 1.0f;
    camera.m_Far = 1000.0f;
    for (int frame = 0; frame < 3; ++frame)
        Frame(camera);
    const std::vector<uint32_t> picture = Pixels();
    if (const char* folder = std::getenv("TESSARO_KEEP_PICTURES"))
    {
        std::ofstream out(std::string(folder) + "/sample-level.ppm", std::ios::binary);
        out << "P6\n" << m_Width << " " << m_Height << "\n255\n";
        for (const uint32_t pixel : picture)
        {
            const char rgb[3] = {char((pixel >> 16) & 0xFF), char((pixel >> 8) & 0xFF),
                                 char(pixel & 0xFF)};
            out.write(rgb, 3);
        }
    }
    // Along the seam (short of its ends, where the ground meets the grey
    // beyond it) and a pixel to either side, every pixel is lit ground:
    // none of the grey behind the ground shows through.
    const auto channel = [](uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); };
    size_t seen = 0;
    std::set<std::pair<int, int>> dark;
    for (float y = 1.0f; y <= 95.0f; y += 0.05f)
    {
        const CVector3 screen =
            camera.ProjectToScreen({100.0f, y, 0.0f}, float(m_Width), float(m_Height));
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int px = int(screen.x) + dx, py = int(screen.y);
            if (px < 0 || py < 0 || px >= m_Width || py >= m_Height)
                continue;
            ++seen;
            const uint32_t pixel = Pixel(px, py);
            if (std::max({channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)}) < 0x50)
                dark.insert({px, py});
        }
    }
    EXPECT_GT(seen, 1000u) << "the seam is in view";
    EXPECT_TRUE(dark.empty()) << dark.size() << " dark pixels, the first at "
                              << (dark.empty() ? 0 : dark.begin()->first) << ", "
                              << (dark.empty() ? 0 : dark.begin()->second);
}
