// The mesh tool's lightmapped quad: baked by the engine, written, and
// loaded anew with its lightmaps.
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "lighting/LightMapManager.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(LightmappedQuad, LoadsItsBakedLightmapsAnew)
{
    testing_support::ScopedWorkingDir folder;
    ASSERT_TRUE(mesh_tool::WriteLightmappedQuad("lit_quad.mesh"));
    EXPECT_TRUE(FileExists("lit_quad_LtMap.mob"));
    EXPECT_FALSE(FileExists("LMDebug_0.tga"));

    CSettings settings;
    CSettings::SetActive(&settings);
    CSourceDataSet dataSet;
    CLightMapManager manager;
    CShadedMesh mesh;
    ASSERT_TRUE(mesh.LoadFromFile("lit_quad.mesh", true));
    ASSERT_TRUE(mesh.HasUVSet(2, true));
    {
        CMeshInstance instance;
        instance.Init(&mesh, nullptr, nullptr);
        ASSERT_FALSE(instance.m_LightmapMaterials.empty());
        for (int32_t face = 0; face < 2; ++face)
        {
            CMaterial* lightmap = instance.GetFaceLightmapMaterial(face);
            ASSERT_NE(lightmap, nullptr);
            // The warm ambient light (0.8, 0.6, 0.4), halved under x2.
            const CColor texel = lightmap->GetTextureBitmap()->GetTexel(0, 0, 0);
            EXPECT_NEAR(texel.r, 102, 2);
            EXPECT_NEAR(texel.g, 76, 2);
            EXPECT_NEAR(texel.b, 51, 2);
        }
        EXPECT_EQ(manager.GetRecords().size(), 1u);
    }
    EXPECT_TRUE(manager.GetRecords().empty());
    CSettings::SetActive(nullptr);
}

// An instance looks for its lightmap archive in the program's lightmap
// folder when one is set, else in the folder of the loaded level, where the
// bake writes it, else beside its mesh file.
TEST(LightmappedQuad, FindsItsArchiveInTheLoadedLevelsFolder)
{
    testing_support::ScopedWorkingDir folder;
    ASSERT_TRUE(mesh_tool::WriteLightmappedQuad("lit_quad.mesh"));
    std::filesystem::create_directories("levels/one");
    std::filesystem::rename("lit_quad_LtMap.mob", "levels/one/lit_quad_LtMap.mob");

    CSettings settings;
    CSettings::SetActive(&settings);
    CSourceDataSet dataSet;
    CLightMapManager manager;
    CShadedMesh mesh;
    ASSERT_TRUE(mesh.LoadFromFile("lit_quad.mesh", true));
    const auto lit = [&mesh]
    {
        CMeshInstance instance;
        instance.Init(&mesh, nullptr, nullptr);
        return !instance.m_LightmapMaterials.empty();
    };
    EXPECT_FALSE(lit()) << "no level: beside the mesh, where there is none";
    {
        test_support::StandInLevelHost host;
        host.m_Level.m_LevelFolder = "levels/one/";
        EXPECT_TRUE(lit());
        CLightMapManager::SetLightmapFolder("levels/two/");
        EXPECT_FALSE(lit()) << "the program's folder comes first";
        CLightMapManager::SetLightmapFolder(nullptr);
    }
    CSettings::SetActive(nullptr);
}
