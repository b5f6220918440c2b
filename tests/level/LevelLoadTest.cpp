// What a level's load does besides building its parts: the settings it hands
// the renderer, what it clears of the screens before it, and the splines its
// meshes carry.

#include "level/GameLevel.h"

#include "core/PoolMemoryManager.h"
#include "core/Settings.h"
#include "core/math/BezierSpline.h"
#include "core/math/ByteSpanStream.h"
#include "effects/TriggeredTextConstants.h"
#include "level/visibility/Octree.h"
#include "lighting/ReflectionManager.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/TempDir.h"
#include "ui/ArtSetStore.h"
#include "ui/TextLine.h"
#include "ui/TextureFont.h"
#include "ui/TextureFontManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Counts the calls to drop textures. The override does not forward to the recording base class, so
// the count is the only trace such a call leaves.
class CTextureDropCounter : public testing_support::CRecordingRasterizer
{
public:
    void DestroyAllTextures() override { ++m_Drops; }
    int m_Drops = 0;
};

// The clearer is a free function with no object to hold a tally, so the count is global and the
// test sets it to zero before the load.
int g_MessageClears = 0;
void CountMessageClear()
{
    ++g_MessageClears;
}

// Members are built from top to bottom and destroyed in reverse, so the context goes before the
// rasterizer it was given, and the working folder outlasts them all.
class LevelLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSettings::SetActive(&m_Settings);
        m_Context.Init(&m_Rasterizer, nullptr);
        SetCurrentRenderContext(&m_Context);
    }
    void TearDown() override
    {
        // The current context and the active settings are globals that point at members of this
        // fixture. They are reset here, while the members still exist, so that no later test meets
        // a dangling pointer.
        SetCurrentRenderContext(nullptr);
        m_Context.SetEnvironmentContext(nullptr);
        m_Context.DetachRasterizer();
        CSettings::SetActive(nullptr);
    }

    // The fonts it makes are written beside it: in a folder of its own, not
    // among the data a build folder holds.
    testing_support::ScopedWorkingDir m_Dir;
    CSettings m_Settings;
    CTextureDropCounter m_Rasterizer;
    CRenderContext m_Context;
};
} // namespace

TEST_F(LevelLoad, TheLevelTextSetsTheRenderersDetailSortingAndReflections)
{
    struct Case
    {
        const char* text;
        float geometry;
        float detailScale;
        uint8_t sortAlphaFaces;
        float sky, light;
    };
    const Case cases[] = {
        {"", 1.0f, 1.0f, 1, 0.25f, 1.0f},
        {"DisableMeshFaceAlphaSort = true\r\nDefaultReflectionSkyFactor = 0.5\r\n"
         "DefaultReflectionLightFactor = 2\r\n",
         0.5f, 0.625f, 0, 0.5f, 2.0f},
        {"DisableMeshFaceAlphaSort = false\r\n", 0.0f, 0.25f, 1, 0.25f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_Settings.m_RenderOptions.m_DistanceScale = c.geometry;
        // The 3 here and the 2 below match no expected result, so a load that left either field
        // alone would fail the case.
        m_Context.m_DetailScale = 3.0f;
        m_Context.m_bSortAlphaFaces = 2;
        // A new level for each case keeps the reflection factors of one text out of the next: the
        // third case expects 0.25 again after the second set 0.5.
        CGameLevel level;
        ASSERT_TRUE(level.Init(c.text, 0));
        EXPECT_FLOAT_EQ(m_Context.m_DetailScale, c.detailScale);
        EXPECT_EQ(m_Context.m_bSortAlphaFaces, c.sortAlphaFaces);
        EXPECT_FLOAT_EQ(level.GetReflectionManager()->GetSkyFactor(), c.sky);
        EXPECT_FLOAT_EQ(level.GetReflectionManager()->GetLightFactor(), c.light);
    }
}

TEST_F(LevelLoad, ItDropsTheScreensFontsMessagesAndTexturesButAFontStillDrawnWith)
{
    // The art set store keeps to this font manager, so the manager is declared first and is
    // destroyed after it.
    CTextureFontManager fonts;
    CArtSetStore artSets(&fonts);
    SetCurrentFontManager(&fonts);
    SetCurrentArtSetStore(&artSets);
    SetMessageListClearer(CountMessageClear);
    g_MessageClears = 0;
    // A text line that lives on through the load, a font nothing draws with
    // and a 2D font of the art sets.
    auto line = std::make_unique<CTextLine>(fonts.GetFont("Kept", false, false));
    fonts.GetFont("Dropped", false, false);
    ASSERT_NE(artSets.GetFont("Arial", true, 12, 0xFFFFFFFFu, false, false, false, 0, 0, 0, 0),
              nullptr);
    ASSERT_EQ(fonts.GetFontCount(), 3u) << "the art sets' font is its own face";

    CGameLevel level;
    ASSERT_TRUE(level.Init("", 0));
    EXPECT_EQ(g_MessageClears, 1);
    EXPECT_EQ(m_Rasterizer.m_Drops, 1);
    EXPECT_TRUE(artSets.GetTextureFontRecords().empty());
    ASSERT_EQ(fonts.GetFontCount(), 1u) << "only the font the line draws with stays";
    EXPECT_EQ(fonts.GetFont("Kept", false, false), fonts.GetFont("Kept", false, false));
    // The line is used once more after the load to show that its font still works. It must be
    // destroyed before the clear below, since a font in use survives one.
    line->SetText("still drawn");
    line.reset();
    fonts.Clear();
    EXPECT_EQ(fonts.GetFontCount(), 0u) << "held no more, it goes with the next clear";

    // These globals refer to locals of this test, so they are reset before the locals go out of
    // scope.
    SetMessageListClearer(nullptr);
    SetCurrentArtSetStore(nullptr);
    SetCurrentFontManager(nullptr);
}

namespace
{
// The texture memory the load makes: each step of the level below adds its
// own amount once the engine's step has run.
int32_t g_TextureBytes = 0;
// Reports a running total in slot 1 and leaves the other slots alone. The checks expect amounts
// per step, so the manager has to charge the difference between samples.
void SampleTextureBytes(int32_t sample[CPoolMemoryManager::kKindCount])
{
    sample[1] = g_TextureBytes;
}

// The amounts are distinct powers of two, so a sum names the steps in it: 257 can only be 1 + 256.
// Each amount is added after the base call returns, so it reaches the right context only if that
// context is open around the whole virtual call.
class CChargingLevel : public CGameLevel
{
public:
    void InitWeather() override
    {
        CGameLevel::InitWeather();
        g_TextureBytes += 1;
    }
    void CreateImposters() override
    {
        CGameLevel::CreateImposters();
        g_TextureBytes += 2;
    }
    void CreatePatchTerrain() override
    {
        CGameLevel::CreatePatchTerrain();
        g_TextureBytes += 4;
    }
    void AddLights() override
    {
        CGameLevel::AddLights();
        g_TextureBytes += 8;
    }
    void LoadFoliage() override
    {
        CGameLevel::LoadFoliage();
        g_TextureBytes += 16;
    }
    // The one override that leaves out the base call: all it does is add its amount.
    void PreInitTerrain() override { g_TextureBytes += 32; }
    void CreateTerrainAttachments() override
    {
        CGameLevel::CreateTerrainAttachments();
        g_TextureBytes += 64;
    }
    void LoadLogicScript() override
    {
        CGameLevel::LoadLogicScript();
        g_TextureBytes += 128;
    }
    void InitShadowsAndEnvironmentMaps() override
    {
        CGameLevel::InitShadowsAndEnvironmentMaps();
        g_TextureBytes += 256;
    }
};
} // namespace

// The performance overlay's memory pages show a level's memory under the
// part of the level that made it, not under the world's miscellany.
TEST_F(LevelLoad, EachStepChargesTheMemoryItMakesToItsOwnContext)
{
    CPoolMemoryManager memory;
    CPoolMemoryManager::SetSampleFunction(SampleTextureBytes);
    g_TextureBytes = 0;
    // Where the world's set-up leaves the stack.
    memory.PushContext(CPoolMemoryManager::kContextMisc);
    {
        // The inner scope destroys the level before the stack is checked, so its destruction must
        // leave the contexts balanced too.
        CChargingLevel level;
        ASSERT_TRUE(level.Init("", 0));
    }
    EXPECT_EQ(memory.GetCurrentContext(), CPoolMemoryManager::kContextMisc);
    memory.PopContext();
    EXPECT_EQ(memory.GetCurrentContext(), 0) << "every push of the load was popped";
    struct Case
    {
        const char* owner;
        int context;
        int32_t bytes;
    };
    // The amounts add up to 511, the sum of all nine steps, so the zero for the miscellany means
    // that no step fell through to the surrounding context.
    const Case cases[] = {
        {"weather, shadows", 4, 1 + 256},
        {"imposters, foliage", 8, 2 + 16},
        {"patch terrain", 2, 4},
        {"terrain lights", 1, 8},
        {"terrain hook", 7, 32},
        {"attachments, logic", 16, 64 + 128},
        {"miscellany", CPoolMemoryManager::kContextMisc, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memory.GetContextCounters(c.context)[1], c.bytes) << c.owner;
    // The sample function is set for the whole class, not for this manager, so it has to be taken
    // out again.
    CPoolMemoryManager::SetSampleFunction(nullptr);
}

TEST(LevelAttachments, ASplinePointBecomesAStaticSplinePlacedByItsTransform)
{
    // The spline's record: identifier, flag, value, bounds, then two keys.
    CByteSpanStream out;
    const uint32_t identifier = 9, value = 4;
    const uint8_t flag = 1;
    const float bounds[6] = {0, 0, 0, 1, 0, 0};
    // The fields are written one at a time so that no struct padding gets in: 4 + 1 + 4 + 24 bytes
    // come before the keys.
    out.WriteBytes(&identifier, 4);
    out.WriteBytes(&flag, 1);
    out.WriteBytes(&value, 4);
    out.WriteBytes(bounds, sizeof(bounds));
    CBezierSpline keys;
    for (int k = 0; k < 2; ++k)
    {
        CBezierKey key;
        // With both handles on the anchor, the two keys make a straight piece from x = 0 to x = 1.
        key.m_Anchor = key.m_Handle1 = key.m_Handle2 = {float(k), 0.0f, 0.0f};
        keys.AddKey(key);
    }
    ASSERT_TRUE(keys.SerializeKeys(out, true, false));

    CShadedMesh mesh;
    mesh.SetName("ground");
    auto* point = static_cast<CSplineAttachment*>(CreateAttachPoint(AttachTypes::kSpline));
    ASSERT_NE(point, nullptr);
    point->SetData(int32_t(out.GetWritten().size()), out.GetWritten().data());
    point->m_Matrix.SetIdentity();
    point->m_Matrix.position = {10.0f, 20.0f, 3.0f};
    mesh.AddAttachPoint(point, false, -1);
    // A broken record makes nothing.
    auto* broken = static_cast<CSplineAttachment*>(CreateAttachPoint(AttachTypes::kSpline));
    // Three bytes cannot fill even the four-byte identifier that starts a record.
    broken->SetData(3, "abc");
    mesh.AddAttachPoint(broken, false, -1);
    CMeshInstance instance;
    instance.Init(&mesh, nullptr, nullptr);

    CGameLevel level;
    // Init is not called on this level, so the test makes the octree's root itself. The box is
    // wide enough for the placed keys at (10, 20, 3) and (11, 20, 3).
    level.GetOctree()->CreateRoot({{-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}});
    level.CreateAttachmentsForMesh(&instance);
    CSpacialHeirarchy::ObjectList all;
    level.GetOctree()->CollectAll(&all, 0, true);
    ASSERT_EQ(all.size(), 1u);
    auto* spline = dynamic_cast<CBezierSpline*>(all.front());
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(spline->GetIdentifier(), 9u);
    ASSERT_EQ(spline->GetKeyCount(), 2);
    // Key 1 was written at x = 1 and the attachment's matrix moves it by 10. The lower bound moves
    // from 0 to 10 in the same way.
    EXPECT_FLOAT_EQ(spline->GetKey(1).m_Anchor.x, 11.0f);
    EXPECT_FLOAT_EQ(spline->GetKey(1).m_Anchor.y, 20.0f);
    EXPECT_NE(spline->GetFlags() & kBoundedStatic, 0u);
    EXPECT_FLOAT_EQ(spline->GetBounds().min.x, 10.0f);
}
