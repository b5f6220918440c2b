// The level text's settings as the loading reads them.

#include "level/LevelSettings.h"

#include "level/GameLevel.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Shadow and geometry default to full detail, so a test names only the values it lowers.
CLevelDetail Detail(float texture, float shadow = 1.0f, float geometry = 1.0f)
{
    CLevelDetail detail;
    detail.m_Texture = texture;
    detail.m_Shadow = shadow;
    detail.m_Geometry = geometry;
    return detail;
}
} // namespace

TEST(LevelSettings, LightAndCrossReferenceKeys)
{
    // The factor is not rounded up: 1.9 still gives mode 1, the same as a missing key, and only 2
    // reaches mode 2.
    EXPECT_EQ(ReadLightModulateMode("GlobalLightModulateFactor = 1.9\n"), 1) << "x2";
    EXPECT_EQ(ReadLightModulateMode(""), 1);
    EXPECT_EQ(ReadLightModulateMode("GlobalLightModulateFactor = 2\n"), 2);

    const CVector3 absent = ReadLightMultiplier("Other = 1\n");
    EXPECT_FLOAT_EQ(absent.x, 1.0f);
    EXPECT_FLOAT_EQ(absent.z, 1.0f);
    const CVector3 given = ReadLightMultiplier("LightMultiplier = 0.5, 2, 3\n");
    EXPECT_FLOAT_EQ(given.x, 0.5f);
    EXPECT_FLOAT_EQ(given.z, 3.0f);

    struct Case
    {
        const char* text;
        bool before;
        bool after;
    };
    // The terrain key decides when both are present, either key replaces the value passed in, and
    // with neither that value comes back unchanged.
    const Case cases[] = {
        {"LoadXRefs = true\nLoadTerrainXRefs = false\n", true, false},
        {"LoadTerrainXRefs = true\n", false, true},
        {"LoadXRefs = false\n", true, false},
        {"Other = 1\n", false, false},
        {"Other = 1\n", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCrossReferenceFlag(c.text, c.before), c.after) << c.text;
}

TEST(LevelSettings, PhysicsFlagHeightSourceAndCutScenes)
{
    EXPECT_TRUE(ReadTerrainPhysicsFlag("Other = 1\n")) << "absent";
    // A key without a value counts as false, although a missing key counts as true. In the third
    // text the value must not be taken from the next line.
    for (const char* text :
         {"EnableTerrainCollisionAndPhysics\n", "EnableTerrainCollisionAndPhysics =",
          "EnableTerrainCollisionAndPhysics =\nNumTerrainMeshes = 1\n"})
        EXPECT_FALSE(ReadTerrainPhysicsFlag(text)) << "no value: " << text;
    EXPECT_FALSE(ReadTerrainPhysicsFlag("EnableTerrainCollisionAndPhysics = false\n"));
    EXPECT_TRUE(ReadTerrainPhysicsFlag("EnableTerrainCollisionAndPhysics = true\n"));

    // The ending is matched without regard to case. An empty name and a null pointer are both
    // accepted and give no source.
    EXPECT_EQ(ClassifyHeightSource("Heights.TGA"), EHeightSource::Targa);
    EXPECT_EQ(ClassifyHeightSource("ground.Mesh"), EHeightSource::Mesh);
    EXPECT_EQ(ClassifyHeightSource("ground.bmp"), EHeightSource::None);
    EXPECT_EQ(ClassifyHeightSource(""), EHeightSource::None);
    EXPECT_EQ(ClassifyHeightSource(nullptr), EHeightSource::None);

    // Commas, tabs, spaces and line ends all separate tokens, and three tokens make a scene. Outro
    // and 2 lack a third, so they are dropped.
    const auto scenes = ReadCutScenes("CutScenes = {\n\tIntro, 3 1\r\n Outro 2\n}\n");
    ASSERT_EQ(scenes.size(), 1u) << "five tokens: one scene and a dropped remainder";
    EXPECT_EQ(scenes[0].m_Name, "Intro");
    EXPECT_EQ(scenes[0].m_Value, 3);
    EXPECT_TRUE(scenes[0].m_Flag);
    EXPECT_TRUE(ReadCutScenes("Other = 1\n").empty());
}

TEST(LevelSettings, ImpostersAndThePatchGridFollowTheTextureDetail)
{
    const char* text = "ImposterNumNodes = 10\nImposterNumQuads = 64\n";
    struct Case
    {
        float detail;
        int nodes;
        int quads;
        float distance;
        int divisor;
    };
    // The text names no distance, so the 70 is the default, scaled by 0.33, 0.66 or 1 with the
    // detail. The divisor goes the other way and is largest at the lowest detail.
    const Case cases[] = {{0.1f, 5, 32, 70.0f * 0.33f, 16},
                          {0.5f, 7, 64, 70.0f * 0.66f, 4},
                          {1.0f, 10, 64, 70.0f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.detail);
        const CImposterSettings imposters = ReadImposterSettings(text, Detail(c.detail));
        EXPECT_EQ(imposters.m_NumNodes, c.nodes);
        EXPECT_EQ(imposters.m_NumQuads, c.quads);
        EXPECT_FLOAT_EQ(imposters.m_MinDistance, c.distance);
        EXPECT_EQ(ReadPatchGridSettings("", Detail(c.detail)).m_TextureDivisor, c.divisor);
    }
    EXPECT_EQ(ReadImposterSettings("", Detail(1.0f)).m_NumNodes, 0) << "no imposters";
    EXPECT_EQ(ReadPatchGridSettings("", Detail(1.0f)).m_NumSections, 90);
    EXPECT_EQ(ReadPatchGridSettings("", Detail(0.5f, 1.0f, 0.1f)).m_NumSections, 54);
    // The text asks for specular, but the low texture detail overrules it.
    EXPECT_FALSE(ReadPatchGridSettings("PatchSpecularEnable = true\n", Detail(0.1f)).m_Specular);
}

TEST(LevelSettings, TheShadowBudgetTakesTheKeysOfTheDetailLevel)
{
    const char* text = "ShadowSettings = {\n NumShadowsHD_64 = 5\n NumShadowsMD_64 = 3\n"
                       " NumShadowsLD_64 = 1\n ShadowCheckFactor = 12\n}\n";
    struct Case
    {
        float shadow;
        int at64;
    };
    // The shadow detail picks one family of keys: 1.0 reads the HD key, 0.9 already falls to MD
    // and 0.4 to LD.
    for (const Case& c : {Case{1.0f, 5}, Case{0.9f, 3}, Case{0.4f, 1}})
    {
        const CShadowBudget budget = ReadShadowBudget(text, Detail(1.0f, c.shadow), false);
        ASSERT_EQ(budget.m_Counts.size(), 10u);
        // The index is the power of two of the shadow size, so the keys ending in 64 land at 6.
        EXPECT_EQ(budget.m_Counts[6], c.at64) << c.shadow;
        EXPECT_FLOAT_EQ(budget.m_CheckFactor, 12.0f);
        EXPECT_FALSE(budget.m_HasIntensity);
    }
    const CShadowBudget plain = ReadShadowBudget("", Detail(1.0f, 1.0f), false);
    EXPECT_EQ(plain.m_Counts, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 8, 8}));
    EXPECT_FLOAT_EQ(plain.m_CheckFactor, 40.0f);
    EXPECT_EQ(ReadShadowBudget("", Detail(1.0f, 0.6f), false).m_Counts[6], 2);
    EXPECT_EQ(ReadShadowBudget("", Detail(1.0f, 1.0f), true).m_Counts[7], 0);
    // A missing key gives -1, which a caller can tell apart from a count of zero.
    EXPECT_EQ(ReadActiveEnvironmentMaps(""), -1);
    EXPECT_EQ(ReadActiveEnvironmentMaps("EnvironmentMapSettings = {\nNumActiveMaps = 4\n}\n"), 4);
}

TEST(LevelSettings, WorldBoundsBecomeACubeAndNoTerrainGivesTheUnitBox)
{
    // The low corner stays and the longest side, 100 along x, is used for all three axes. So y
    // ends at -2 + 100 = 98 and z at 1 + 100 = 101.
    const CBox cube = MakeWorldCube({{5.0f, -2.0f, 1.0f}, {105.0f, 38.0f, 11.0f}});
    EXPECT_FLOAT_EQ(cube.min.x, 5.0f);
    EXPECT_FLOAT_EQ(cube.min.y, -2.0f);
    EXPECT_FLOAT_EQ(cube.max.x, 105.0f);
    EXPECT_FLOAT_EQ(cube.max.y, 98.0f);
    EXPECT_FLOAT_EQ(cube.max.z, 101.0f);

    CGameLevel level;
    const CBox none = level.ComputeWorldBounds();
    EXPECT_FLOAT_EQ(none.min.x, -1.0f);
    EXPECT_FLOAT_EQ(none.max.z, 1.0f);
}

namespace
{
// A level holding one terrain mesh, with a text of the test's choosing.
class CBoundsLevel : public CGameLevel
{
public:
    // Fills the members directly instead of loading, so only what ComputeWorldBounds reads is in
    // place. The instance still belongs to the caller.
    CBoundsLevel(CMeshInstance* instance, const char* text)
    {
        m_TerrainMeshes.push_back(instance);
        m_LevelText = text;
    }
    // This body runs before the base destructor, which therefore finds no entry for the instance
    // that lives on the test's stack.
    ~CBoundsLevel() override { m_TerrainMeshes.clear(); }
};
} // namespace

TEST(LevelSettings, WorldBoundsGrowByOneAndAnExclusiveBoxStandsAsItIs)
{
    CShadedMesh mesh;
    mesh.SetName("ground");
    mesh.m_BoundingBox = {{0.0f, 0.0f, 0.0f}, {100.0f, 40.0f, 10.0f}};
    CMeshInstance instance;
    instance.Init(&mesh, nullptr, nullptr);
    {
        CBoundsLevel level(&instance, "");
        const CBox box = level.ComputeWorldBounds();
        EXPECT_FLOAT_EQ(box.min.x, -1.0f);
        EXPECT_FLOAT_EQ(box.max.x, 101.0f);
        EXPECT_FLOAT_EQ(box.max.y, 41.0f);
        EXPECT_FLOAT_EQ(box.max.z, 11.0f);
    }
    auto* bounds = static_cast<CBoxAttachment*>(CreateAttachPoint(AttachTypes::kBox));
    // This text is what marks the box as one that shapes the world's bounds.
    bounds->m_Text = "worldbounds";
    bounds->m_Box = {{-5.0f, -5.0f, -5.0f}, {5.0f, 5.0f, 5.0f}};
    bounds->m_Matrix.SetIdentity();
    // The box is given in the attachment's own space. Moved by 200 it covers x from 195 to 205,
    // well outside the mesh.
    bounds->m_Matrix.position = {200.0f, 0.0f, 0.0f};
    mesh.AddAttachPoint(bounds, false, -1);
    {
        CBoundsLevel level(&instance, "");
        const CBox box = level.ComputeWorldBounds();
        EXPECT_FLOAT_EQ(box.min.x, -1.0f);
        // The mesh and the box together reach from 0 to 205 along x, and growing by one gives -1
        // to 206.
        EXPECT_FLOAT_EQ(box.max.x, 206.0f) << "grown to the box, then by one";
    }
    {
        // With this key the mesh is left out and nothing is added: the result is the moved box
        // itself, 195 to 205 along x and -5 to 5 along z.
        CBoundsLevel level(&instance, "WorldBoundsExclusive = true\n");
        const CBox box = level.ComputeWorldBounds();
        EXPECT_FLOAT_EQ(box.min.x, 195.0f);
        EXPECT_FLOAT_EQ(box.max.x, 205.0f);
        EXPECT_FLOAT_EQ(box.min.z, -5.0f);
        EXPECT_FLOAT_EQ(box.max.z, 5.0f);
    }
}
