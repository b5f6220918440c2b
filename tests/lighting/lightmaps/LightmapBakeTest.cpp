// Baking a mesh instance's lightmaps: pages, blending, the fringe, the
// multiplier, page sizes and the whole bake with unwrapping and compression.
#include "LightmapFixtures.h"

#include "core/math/Box.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightMapManager.h"
#include "lighting/LightModulation.h"
#include "lighting/ObjectLighting.h"
#include "lighting/lightmaps/LightmapAccumulator.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace lightmap_testing;

namespace
{
// Two rectangles side by side on an 8-texel page, their lightmap
// coordinates equal to their positions over 8: A = [0.5, 3.25] x [0.5, 6]
// (black: both lighting flags) and B = [3.25, 6] x [0.5, 6] (unlit:
// white). Texel (3, 3) is a quarter A and three quarters B.
std::unique_ptr<CShadedMesh> SplitTexelMesh()
{
    // The edge at x = 3.25 falls inside texel column 3, which spans 3 to 4, so only that column
    // mixes both rectangles. Vertices 1 and 2 belong to A and B alike, which leaves no gap between
    // them. The smallest coordinate, 0.5 / 8 = 0.0625, also fixes the page side: 0.5 / 0.0625 = 8
    // texels.
    const std::vector<CVector3> positions = {{0.5f, 0.5f, 0}, {3.25f, 0.5f, 0}, {3.25f, 6, 0},
                                             {0.5f, 6, 0},    {6, 0.5f, 0},     {6, 6, 0}};
    const std::vector<Triangle> faces = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}};
    std::vector<UV> corners;
    // One entry per corner in face order, as MakeMesh reads them, so a shared vertex is written
    // once for each face that uses it.
    for (const Triangle& face : faces)
        for (uint16_t v : face)
            corners.push_back({positions[v].x / 8, positions[v].y / 8});
    auto mesh = MakeMesh(positions, faces, 0x600, &corners, 1);
    CMaterial* white = SolidMaterial(0xFFFFFFFFu, 2, "white");
    white->m_MaterialFlags = 0x200;
    mesh->SetMaterial(1, white);
    // The mesh goes on using the material, so this drops only the reference held since its
    // creation.
    white->Release();
    CUVSet* base = mesh->GetGeometry()->GetUVSet(0);
    // Faces 2 and 3 are B. Their map index in set 0 selects material 1, while A's faces stay on
    // material 0.
    base->m_Faces[2].m_MapIndex = 1;
    base->m_Faces[3].m_MapIndex = 1;
    return mesh;
}
} // namespace

TEST(LightmapBake, CoveragesBlendAndTheFringeTakesTheWideSums)
{
    struct Case
    {
        int32_t multiplier;
        uint32_t blended, fringe;
    } cases[] = {
        // 255 x 0.7501 / 1.0002 (three quarters of the texel are white).
        {0, 191, 255},
        // Halved under x2, which the material records.
        {1, 95, 127},
    };
    for (const Case& c : cases)
    {
        // Must be alive during the bake. Its destructor brings the default back after each case,
        // even when an ASSERT leaves the test early.
        MultiplierScope multiplier(c.multiplier);
        // Handed to nothing, yet the bake registers its page here, as the record check below
        // shows; it therefore has to exist before GenerateLightmaps runs.
        CLightMapManager manager;
        auto mesh = SplitTexelMesh();
        auto instance = Instance(*mesh);
        CLightmapBakeSettings settings;
        // Uncompressed, the page keeps its 8 x 8 texels, so the checks can address them by
        // position.
        settings.m_bCompress = false;
        testing_support::LogCapture log;
        instance->GenerateLightmaps(&settings, true, nullptr);
        // Quiet: no unwrapping, no progress.
        EXPECT_FALSE(log.Contains("Unwrapping")) << log.Text();
        ASSERT_EQ(instance->m_LightmapMaterials.size(), 1u);
        CMaterial* page = instance->m_LightmapMaterials[0];
        EXPECT_EQ(page->GetTextureBitmap()->GetWidth(), 8u);
        EXPECT_EQ(CLightMapManager::GetColorShift(*page), c.multiplier);
        // The page is grey, so the low byte stands for all three colour channels. Fractions are
        // cut off: 191.2 gives 191, its half 95.6 gives 95, and 127.5 gives 127.
        EXPECT_EQ(Texel(page, 3, 3) & 0xFFu, c.blended);
        EXPECT_EQ(Texel(page, 5, 3) & 0xFFu, c.fringe); // inside B
        // The centre of texel 6 is at 6.5, exactly half a texel past B's edge at 6; that of texel
        // 7 is 1.5 texels past it.
        EXPECT_EQ(Texel(page, 6, 3) & 0xFFu, c.fringe); // within half a texel of B
        EXPECT_EQ(Texel(page, 7, 3), 0xFF000000u);      // farther: black
        EXPECT_EQ(Texel(page, 1, 3), 0xFF000000u);      // A is black
        ASSERT_EQ(manager.GetRecords().size(), 1u);
        EXPECT_EQ(manager.GetPendingSave(), instance->m_LightmapMaterials);
        // The quiet bake kept the mesh's own coordinates.
        EXPECT_EQ(mesh->GetGeometry()->GetUVSet(2)->m_TextureCount, 1);
    }
}

TEST(LightmapBake, PageSidesComeFromTheSmallestCoordinate)
{
    struct Case
    {
        // The side is 0.5 over the smallest coordinate: 0.5 / (0.5 / 16) = 16. Zero cannot be
        // divided by and gives 256. A negative value gives 0, and so does 1e-6, whose 500000 is
        // past the 4096 limit.
        float smallest;
        int64_t side;
    } cases[] = {{0.5f / 128, 128}, {0.5f / 16, 16}, {0.0f, 256}, {-0.1f, 0}, {1e-6f, 0}};
    for (const Case& c : cases)
    {
        // The other coordinates are 0.5 or more, so the first u is the smallest in each case.
        const std::vector<UV> corners = {{c.smallest, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.9f}};
        auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}}, 0, &corners, 1);
        EXPECT_EQ(GetLightmapPageSize(mesh.get()), c.side) << c.smallest;
        if (c.side != 0)
            continue;
        // A refused side bakes nothing.
        CLightMapManager manager;
        auto instance = Instance(*mesh);
        testing_support::LogCapture log;
        instance->GenerateLightmaps(nullptr, true, nullptr);
        EXPECT_TRUE(log.Contains("larger than 4096")) << log.Text();
        EXPECT_TRUE(instance->m_LightmapMaterials.empty());
        EXPECT_TRUE(manager.GetRecords().empty());
    }
    // Without lightmap coordinates: side 256 and no pages.
    auto plain = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    // No corners were passed to MakeMesh, so set 2 does not exist. The side alone cannot tell this
    // from a smallest coordinate of 0, which gives 256 too.
    EXPECT_EQ(GetLightmapPageSize(plain.get()), 256);
    CLightMapManager manager;
    auto instance = Instance(*plain);
    instance->GenerateLightmaps(nullptr, true, nullptr);
    EXPECT_TRUE(instance->m_LightmapMaterials.empty());
    EXPECT_TRUE(manager.GetRecords().empty());
}

TEST(LightmapBake, FacesNamingNoPageAreSkipped)
{
    auto mesh = SplitTexelMesh();
    // Face 0 is half of A. The set counts one texture, so 0 is the only valid index and 3 is out
    // of range.
    mesh->GetGeometry()->GetUVSet(2)->m_Faces[0].m_MapIndex = 3;
    CLightMapManager manager;
    auto instance = Instance(*mesh);
    testing_support::LogCapture log;
    instance->GenerateLightmaps(nullptr, true, nullptr);
    EXPECT_TRUE(log.Contains("names lightmap 3 of 1; skipped")) << log.Text();
    // The other three faces still get their page; one bad index does not stop the bake.
    EXPECT_EQ(instance->m_LightmapMaterials.size(), 1u);
}

TEST(LightmapBake, WholeBakeUnwrapsLightsAndCompresses)
{
    CLightMapManager manager;
    auto box = MakeBox({0, 0, 0}, {2, 3, 4});
    auto instance = Instance(*box);
    CLightManager lights;
    // The bounds enclose the whole box and ambient light ignores the normal, so all six sides
    // receive the same 0.5.
    lights.AddLight(new CAmbientLight({0.5f, 0.5f, 0.5f}, {{-100, -100, -100}, {100, 100, 100}},
                                      CLight::kFlagEnabled, 0.0f));
    ASSERT_NE(instance->m_pLighting, nullptr);
    instance->m_pLighting->AddExtraManager(&lights);
    CLightmapBakeSettings settings;
    settings.m_MetersPerPixel = 0.5f;
    settings.m_TextureSize = 64;
    testing_support::LogCapture log;
    instance->GenerateLightmaps(&settings, false, nullptr);
    EXPECT_TRUE(log.Contains("Unwrapping Mesh UVs...\n"));
    EXPECT_TRUE(log.Contains("CTextureCompressor: Results")) << log.Text();
    ASSERT_FALSE(instance->m_LightmapMaterials.empty());
    for (CMaterial* texture : instance->m_LightmapMaterials)
    {
        EXPECT_STREQ(texture->GetName(), "compTex");
        // No MultiplierScope is used here, so this is the shift recorded under the default
        // multiplier.
        EXPECT_EQ(CLightMapManager::GetColorShift(*texture), 1);
    }
    // A uniformly lit face shrank to a block of 0.5 x 0.5 x 255, halved.
    const CUVSet* set = box->GetGeometry()->GetUVSet(2);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_TextureCount, int32_t(instance->m_LightmapMaterials.size()));
    for (int32_t f = 0; f < set->m_FaceCount; ++f)
    {
        float uv[2];
        // One corner is enough to sample, because the face is lit evenly.
        set->GetElementUV(set->m_Faces[size_t(f)].m_Elements[0], uv);
        EXPECT_GE(uv[0], 0.0f);
        EXPECT_LE(uv[0], 1.0f);
        CMaterial* texture = instance->GetFaceLightmapMaterial(f);
        ASSERT_NE(texture, nullptr);
        const uint32_t w = texture->GetTextureBitmap()->GetWidth();
        // The width scales both axes, which relies on square textures. 0.5 x 0.5 x 255 = 63.75 is
        // cut to 63.
        EXPECT_EQ(Texel(texture, uint32_t(uv[0] * float(w)), uint32_t(uv[1] * float(w))) & 0xFFu,
                  63u);
    }
    // lights is declared after instance and is destroyed before it, so it has to be detached while
    // both still exist.
    instance->m_pLighting->RemoveExtraManager(&lights);
}
