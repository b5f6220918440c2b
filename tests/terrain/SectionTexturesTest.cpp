// Section textures drawn through a recording rasterizer: which layers draw,
// which ground-draw objects are asked to draw, and what a refused render
// target leaves behind.
#include "core/Settings.h"
#include "core/math/XForm.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/StandInLevel.h"
#include "tests/terrain/PatchLightmapFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace terrain_test;

namespace
{
// Accepts render targets (unless told not to) and writes down the target
// switches, the blend overrides and the materials drawn.
class SectionRasterizer : public testing_support::CRecordingRasterizer
{
public:
    bool SwitchRenderTarget(CMaterial* target, int32_t, int32_t, bool, CMaterial*) override
    {
        // The switch is noted before it is answered, so a refused target still shows up in
        // m_Targets.
        m_Targets.push_back(target);
        // Null, the way back to the screen, is accepted even while targets are refused.
        return target == nullptr || m_bAcceptTargets;
    }
    void SetBlendModeOverride(int32_t mode) override { m_BlendOverrides.push_back(mode); }
    void DrawTriangles(const CScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t triangleCount, CMaterial* material, CMaterial* second,
                       uint32_t word) override
    {
        // Only the first material is noted; the call then goes on to the base recorder, so its own
        // handling of draws still runs.
        m_Drawn.push_back(material);
        CRecordingRasterizer::DrawTriangles(vertices, vertexCount, indices, triangleCount, material,
                                            second, word);
    }
    void DrawQuad(const CQuadVertex* vertices, CMaterial* material, CMaterial* second) override
    {
        m_Drawn.push_back(material);
        CRecordingRasterizer::DrawQuad(vertices, material, second);
    }

    bool m_bAcceptTargets = true;
    std::vector<CMaterial*> m_Targets;
    std::vector<int32_t> m_BlendOverrides;
    std::vector<CMaterial*> m_Drawn;
};

// Counts what it is asked to draw.
class SectionObject : public CGroundDrawInterface
{
public:
    explicit SectionObject(uint32_t order = kDefaultDrawOrder) : m_Order(order)
    {
        // Open to all three layers. The low-quality flags keep their defaults, so a test has to
        // raise them itself.
        m_bCastsShadow = m_bDrawsFootprint = m_bDrawsOverlay = true;
    }
    void DrawFootprint(CRenderContext&) override { ++m_Footprints; }
    // Keeps one entry per call, so a test sees which lights asked for a shadow as well as how many
    // did.
    void DrawShadow(CRenderContext&, CLight* light) override { m_ShadowLights.push_back(light); }
    void DrawOverlay(CRenderContext&) override { ++m_Overlays; }
    uint32_t GetDrawOrder() override { return m_Order; }

    uint32_t m_Order;
    int m_Footprints = 0;
    int m_Overlays = 0;
    std::vector<CLight*> m_ShadowLights;
};

// Row 0 points straight down and row 2 along +x, which with the untouched row 1 keeps the axes
// orthonormal. The light is allocated with new, and the tests give it to a CLightManager without
// deleting it themselves.
CLight* LightFromAbove(const CVector3& colour)
{
    CXForm xform;
    xform.SetIdentity();
    xform.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    xform.orientation.row[2] = {1.0f, 0.0f, 0.0f};
    auto* light =
        new CDirectionalLight(colour, xform, CLight::kFlagEnabled | CLight::kFlagCastsShadows,
                              1000.0f, 1000.0f, 1000.0f, 1000.0f);
    light->SetTransform(xform);
    return light;
}

class SectionTextures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests change m_Settings later through this same object, so the active settings
        // follow without another SetActive.
        CSettings::SetActive(&m_Settings);
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Grid = MakeTileGrid(4, 4);
        // With the section at the root, an object registered on Root() lies above every patch of
        // the section.
        ASSERT_EQ(m_Grid->GetSection(0).m_pNode, m_Grid->GetRoot());
        // The tests call UpdateSectionTexture directly, so the section's frame has to be fitted
        // beforehand.
        m_Grid->FitSectionTextureFrame(m_Grid->GetSection(0));
    }
    void TearDown() override
    {
        // The registered objects are locals of the test body and are gone by now. Clearing the
        // lists keeps the grid from holding dangling pointers while it is destroyed with the
        // fixture.
        for (CRenderablePatchNode* node : AllNodes(m_Grid->GetRoot()))
            node->m_DrawObjects.clear();
        // The active pointer must not outlive m_Settings, which goes with the fixture.
        CSettings::SetActive(nullptr);
    }
    // The cast is unchecked and relies on MakeTileGrid building its tree from
    // CRenderablePatchNode.
    CRenderablePatchNode* Root() { return static_cast<CRenderablePatchNode*>(m_Grid->GetRoot()); }
    CRenderablePatchNode* FirstChild()
    {
        return static_cast<CRenderablePatchNode*>(Root()->m_pChildren[0]);
    }
    size_t Overrides(int32_t mode) const
    {
        return size_t(std::count(m_Rasterizer.m_BlendOverrides.begin(),
                                 m_Rasterizer.m_BlendOverrides.end(), mode));
    }

    // Members are destroyed in reverse order: the grid and the context go before the rasterizer
    // that the context points to.
    CSettings m_Settings;
    SectionRasterizer m_Rasterizer;
    CRenderContext m_Context;
    std::unique_ptr<TileGrid> m_Grid;
};

TEST_F(SectionTextures, ARefusedTargetKeepsTheTextureAndLeavesTheSlotClean)
{
    PatchSection& section = m_Grid->GetSection(0);
    CMaterial* texture = section.m_pTexture;
    section.SetDirty(true);
    CCameraView camera;
    // A position the section's own view is unlikely to share, so a camera that was not put back
    // shows in z.
    camera.m_XForm.position = {7.0f, 8.0f, 9.0f};
    m_Context.SetCameraAndViewport(camera, nullptr);
    m_Rasterizer.m_bAcceptTargets = false;
    // Drops what was logged so far, so that the BeginFrame count below belongs to the update
    // alone.
    m_Rasterizer.TakeLog();

    m_Grid->UpdateSectionTexture(m_Context, 0);
    // The flag goes down although nothing was drawn, so it does not by itself ask for another try.
    EXPECT_FALSE(section.IsDirty());
    EXPECT_EQ(section.m_pTexture, texture);
    // One attempt and no null after it: a switch that was refused needs no switch back.
    EXPECT_EQ(m_Rasterizer.m_Targets, (std::vector<CMaterial*>{texture}));
    const std::vector<std::string> log = m_Rasterizer.TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "BeginFrame"), 0);
    EXPECT_EQ(m_Context.GetCamera().m_XForm.position.z, 9.0f);

    // Accepted: one pass into the texture, then back to the screen.
    m_Rasterizer.m_bAcceptTargets = true;
    m_Rasterizer.m_Targets.clear();
    // The section is no longer dirty, yet this direct call renders, so the update does not depend
    // on the flag.
    m_Grid->UpdateSectionTexture(m_Context, 0);
    EXPECT_EQ(m_Rasterizer.m_Targets, (std::vector<CMaterial*>{texture, nullptr}));
    const std::vector<std::string> drawn = m_Rasterizer.TakeLog();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "BeginFrame"), 1);
    EXPECT_EQ(m_Context.GetCamera().m_XForm.position.z, 9.0f);
}

TEST_F(SectionTextures, AnObjectRegisteredAtANodeAndItsAncestorIsCollectedOnce)
{
    // The draw orders run against the order of registration: 7 is added before 3, so only sorting
    // by GetDrawOrder puts early in front.
    SectionObject late(7), early(3), other(5);
    Root()->AddDrawObject(&late, true);
    FirstChild()->AddDrawObject(&late, true);
    FirstChild()->AddDrawObject(&early, true);
    // Registered under another child: not above the first child's patches.
    static_cast<CRenderablePatchNode*>(Root()->m_pChildren[1])->AddDrawObject(&other, true);

    auto* first = static_cast<CPatchNode*>(FirstChild());
    std::vector<CGroundDrawInterface*> list;
    m_Grid->CollectGroundDrawObjects(first->m_ppFirstSquare, first->m_SquareCount, list);
    EXPECT_EQ(list, (std::vector<CGroundDrawInterface*>{&early, &late}));
    // A second collection finds them again.
    m_Grid->CollectGroundDrawObjects(first->m_ppFirstSquare, first->m_SquareCount, list);
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(SectionTextures, WithoutObjectsOrReceiversTheShadowLayerDrawsOnlyTheLightmapTiles)
{
    CLightManager lights;
    test_support::StandInLevelHost host(&lights);
    lights.AddLight(LightFromAbove({1.0f, 1.0f, 1.0f}));
    m_Grid->SetTiles(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    // The light casts shadows, but with no object or receiver to draw, no shadow blend is set and
    // just the two tiles are drawn, in order.
    m_Grid->UpdateSectionTexture(m_Context, 0);

    const std::vector<PatchTileRecord>& tiles = m_Grid->GetLightmapTiles();
    const std::vector<CMaterial*> expected = {tiles[0].m_pTexture, tiles[1].m_pTexture};
    EXPECT_EQ(m_Rasterizer.m_Drawn, expected);
    EXPECT_EQ(Overrides(0x100001), 0u);

    // An object brings the shadow pass, which ends without an override.
    SectionObject object;
    Root()->AddDrawObject(&object, true);
    m_Rasterizer.m_Drawn.clear();
    m_Grid->UpdateSectionTexture(m_Context, 0);
    // m_BlendOverrides was not cleared between the updates; the count was 0 before, so this one
    // comes from the second update.
    EXPECT_EQ(Overrides(0x100001), 1u);
    EXPECT_EQ(m_Rasterizer.m_BlendOverrides.back(), -1);
    EXPECT_EQ(object.m_ShadowLights.size(), 1u);
}

TEST_F(SectionTextures, ADimLightCastsNoObjectShadows)
{
    CLightManager lights;
    test_support::StandInLevelHost host(&lights);
    CLight* dim = LightFromAbove({0.12f, 0.12f, 0.12f}); // squared length 0.0432
    // Squared length 3 * 0.13 * 0.13 = 0.0507, so the cutoff lies between 0.0432 and this. The dim
    // light is added first, so being first in the manager does not help it.
    CLight* bright = LightFromAbove({0.13f, 0.13f, 0.13f});
    lights.AddLight(dim);
    lights.AddLight(bright);
    SectionObject object;
    Root()->AddDrawObject(&object, true);
    m_Grid->UpdateSectionTexture(m_Context, 0);
    EXPECT_EQ(object.m_ShadowLights, (std::vector<CLight*>{bright}));
}

TEST_F(SectionTextures, AtLowQualityOnlyObjectsFlaggedForItDrawFootprintsAndShadows)
{
    CLightManager lights;
    test_support::StandInLevelHost host(&lights);
    lights.AddLight(LightFromAbove({1.0f, 1.0f, 1.0f}));
    SectionObject plain, flagged;
    flagged.m_bFootprintAtLowQuality = flagged.m_bShadowAtLowQuality = true;
    Root()->AddDrawObject(&plain, true);
    Root()->AddDrawObject(&flagged, true);

    // A scale of 0.2 counts as low quality. It holds back the footprint and shadow of the plain
    // object, but not its overlay.
    m_Settings.m_RenderOptions.m_DistanceScale = 0.2f;
    m_Grid->UpdateSectionTexture(m_Context, 0);
    EXPECT_EQ(plain.m_Footprints, 0);
    EXPECT_TRUE(plain.m_ShadowLights.empty());
    EXPECT_EQ(plain.m_Overlays, 1);
    EXPECT_EQ(flagged.m_Footprints, 1);
    EXPECT_EQ(flagged.m_ShadowLights.size(), 1u);
    EXPECT_EQ(flagged.m_Overlays, 1);

    m_Settings.m_RenderOptions.m_DistanceScale = 1.0f;
    m_Grid->UpdateSectionTexture(m_Context, 0);
    // The counters run on over both updates: plain had 0 after the first, so 1 here is the
    // full-quality update alone.
    EXPECT_EQ(plain.m_Footprints, 1);
    EXPECT_EQ(plain.m_ShadowLights.size(), 1u);
}
} // namespace
