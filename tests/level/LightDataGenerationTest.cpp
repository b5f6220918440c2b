// A level's light-data bake: the files it writes, what it leaves alone, and
// which meshes it bakes.
#include "LevelTestObjects.h"

#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/math/XForm.h"
#include "level/GameLevel.h"
#include "level/LightDataGeneration.h"
#include "level/visibility/Octree.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightMapManager.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A 4 m quad of two faces on one material, written as a mesh file.
void WriteQuadMesh(const char* path)
{
    CShadedMesh mesh;
    mesh.SetName("lm_quad");
    auto* geometry = new CMeshGeometry(&mesh, 4, 2, 1, 0);
    geometry->m_Positions = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    // The two triangles share the diagonal from corner 0 to corner 2, so four positions serve both
    // faces.
    geometry->m_FaceIndices = {0, 1, 2, 0, 2, 3};
    geometry->AddUVSet(0, CUVSet::kFormatFloat, 2, 4);
    CUVSet* base = geometry->GetUVSet(0);
    // The base UV set reuses the position indices, so each corner maps to the coordinate with its
    // vertex's number: face 1, corner 2 reads m_FaceIndices[1 * 3 + 2], which is 3.
    for (int f = 0; f < 2; ++f)
    {
        base->m_Faces[size_t(f)].m_MapIndex = 0;
        for (int c = 0; c < 3; ++c)
            base->m_Faces[size_t(f)].m_Elements[c] = geometry->m_FaceIndices[size_t(f * 3 + c)];
    }
    geometry->ComputeFaceNormals();
    mesh.SetGeometryBuffer(geometry, true);
    std::vector<uint32_t> white(4, 0xFFFFFFFFu);
    auto* material = new CMaterial;
    material->InitFromPixels(white.data(), 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                             "white");
    mesh.SetMaterial(0, material);
    // Gives up the local reference once the mesh has the material; the pointer is not used after
    // this.
    material->Release();
    mesh.m_nCoverageCount = 1;
    mesh.UpdateBounds();
    mesh.ComputeTextureCoverage();
    // A fatal assertion returns from the function it stands in, so a failed save ends this helper
    // while the calling test carries on.
    ASSERT_TRUE(mesh.SaveToFile(path, false));
}

// Binary mode keeps line-end translation from altering the data. A file that cannot be opened
// gives an empty vector rather than an error.
std::vector<uint8_t> Bytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Text(const char* path)
{
    const std::vector<uint8_t> bytes = Bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Replaces whatever the file held. The stream closes on return, so the text is on disk before the
// caller goes on to bake.
void WriteBytes(const char* path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A level's mesh: loaded from its file, placed once or more.
struct LevelMesh
{
    explicit LevelMesh(const char* path, const std::vector<CVector3>& places = {{0, 0, 0}})
    {
        // EXPECT is used because a fatal assertion returns a value-less return, which GoogleTest
        // does not support in constructors.
        EXPECT_TRUE(mesh.LoadFromFile(path, true));
        for (const CVector3& at : places)
        {
            CXForm place;
            place.SetIdentity();
            place.position = at;
            // Instances are held by pointer so that their addresses stay put while the vector
            // grows; tests hand those addresses to the bake.
            instances.push_back(std::make_unique<CMeshInstance>());
            instances.back()->Init(&mesh, &place, nullptr);
        }
    }
    CMeshInstance& Instance(size_t i = 0) { return *instances[i]; }
    // Declared before the instances, which are initialised with its address. Members are destroyed
    // in reverse order, so the instances go first.
    CShadedMesh mesh;
    std::vector<std::unique_ptr<CMeshInstance>> instances;
};

class RecordingPatchTerrain : public CPatchLightmapWriter
{
public:
    explicit RecordingPatchTerrain(const CBox& box) : m_Box(box) {}
    CBox GetLightmapBounds() const override { return m_Box; }
    bool BakeLightmaps(const char* file, int32_t nx, int32_t ny, uint32_t size) override
    {
        // Each call becomes one string of file, page counts and page size, so a test can compare
        // the whole call history with a list of literals.
        m_Calls.push_back(std::string(file) + " " + std::to_string(nx) + " " + std::to_string(ny) +
                          " " + std::to_string(size));
        return true;
    }
    CBox m_Box;
    std::vector<std::string> m_Calls;
};

struct LightDataTest : ::testing::Test
{
    // Declared before the manager, so it is destroyed after it.
    testing_support::ScopedWorkingDir folder;
    CLightMapManager manager;
};
} // namespace

TEST_F(LightDataTest, TerrainMeshIsBakedIntoItsArchiveAndFile)
{
    WriteQuadMesh("terrain.mesh");
    LevelMesh terrain("terrain.mesh");
    CLightManager lights;
    CXForm sun;
    sun.SetIdentity();
    sun.position = {1, 2, 3};
    auto* light = new CDirectionalLight({1, 1, 1}, sun, CLight::kFlagEnabled, 100, 100, 50, 50);
    lights.AddLight(light);
    CLightDataSources level;
    level.m_pLights = &lights;
    level.m_TerrainMeshes = {&terrain.Instance()};
    {
        testing_support::LogCapture log;
        ASSERT_TRUE(GenerateLightData(level, 1.0f, 64, false, 1));
        EXPECT_TRUE(log.Contains("CGameWorld: Generating Light Data: terrain.mesh\n"));
        EXPECT_TRUE(log.Contains("CTextureCompressor: Results")) << log.Text();
    }
    // With one pass, the archive must hold as many records of kind 0 as the baked mesh's UV set 2
    // has textures; the count is kept for that comparison.
    const uint32_t oneSet = CountMobfileRecords("terrain_LtMap.mob", 0);
    EXPECT_GE(oneSet, 1u);
    CShadedMesh baked;
    // The result is read back into a fresh mesh because the bake's output is the file, not the
    // instance that was passed in.
    ASSERT_TRUE(baked.LoadFromFile("terrain.mesh", false));
    ASSERT_TRUE(baked.HasUVSet(2, true));
    EXPECT_EQ(uint32_t(baked.GetGeometry()->GetUVSet(2)->m_TextureCount), oneSet);
    // The bake must leave the fixture's lightmap manager as it found it, with nothing waiting to
    // be saved and no records.
    EXPECT_TRUE(manager.GetPendingSave().empty());
    EXPECT_TRUE(manager.GetRecords().empty());

    // Three passes: three sets, uncompressed, the lights a full turn on.
    ASSERT_TRUE(GenerateLightData(level, 1.0f, 64, false, 3));
    CShadedMesh rebaked;
    ASSERT_TRUE(rebaked.LoadFromFile("terrain.mesh", false));
    // The texture count is read again from the new file instead of reusing oneSet, so the check
    // holds even if the two bakes pack differently. With 2 textures, three passes would have to
    // leave 6 records.
    const uint32_t textures = uint32_t(rebaked.GetGeometry()->GetUVSet(2)->m_TextureCount);
    EXPECT_EQ(CountMobfileRecords("terrain_LtMap.mob", 0), 3 * textures);
    // The tolerance allows for rounding while the light is turned. Since the sun sits at (1, 2,
    // 3), the identity check below also shows that its transform was not simply reset.
    EXPECT_TRUE(light->GetLocalMatrix().IsNearlyEqual(sun, 1e-4f, 1e-4f));
    EXPECT_FALSE(light->GetLocalMatrix().IsIdentity(0.0f));
}

// A level with one terrain mesh, as loading leaves it.
class CTerrainLevel : public CGameLevel
{
public:
    // Puts the instance straight into the level's list, so the test needs no level file.
    explicit CTerrainLevel(CMeshInstance* terrain) { m_TerrainMeshes.push_back(terrain); }
};

// The baked mesh loaded anew: the red of its lightmap's texel under the
// middle of face 0.
int LitRedOfFirstFace(const char* path)
{
    // Made only when no default data set exists, and declared first so that it outlives the mesh
    // and instance below.
    std::unique_ptr<CSourceDataSet> ownDataSet;
    if (!CSourceDataSet::GetDefault())
        ownDataSet = std::make_unique<CSourceDataSet>();
    CShadedMesh baked;
    EXPECT_TRUE(baked.LoadFromFile(path, false));
    CMeshGeometry* geometry = baked.GetGeometry();
    // A missing lightmap returns -1, which fails the callers' check for more than 20 without
    // reading a texel.
    if (!geometry || !geometry->HasUVSet(2))
        return -1;
    CMeshInstance instance;
    instance.Init(&baked, nullptr, nullptr);
    if (instance.m_LightmapMaterials.empty())
        return -1;
    CTextureBitmap* bitmap = instance.m_LightmapMaterials[0]->GetTextureBitmap();
    // Averages the face's three lightmap coordinates to get its centroid, which lies inside the
    // triangle. Corners (0, 0), (0.9, 0) and (0.9, 0.9) give (0.6, 0.3); on a 64 by 64 bitmap that
    // is texel (38, 19) after truncation.
    float middle[2] = {0.0f, 0.0f};
    for (int32_t c = 0; c < 3; ++c)
    {
        float uv[2] = {0.0f, 0.0f};
        geometry->GetUV(geometry->GetFaceUV(0, c, 2), uv, 2);
        middle[0] += uv[0] / 3.0f;
        middle[1] += uv[1] / 3.0f;
    }
    return bitmap
        ->GetTexel(uint32_t(middle[0] * float(bitmap->GetWidth())),
                   uint32_t(middle[1] * float(bitmap->GetHeight())), 0)
        .r;
}

// The box reaches 10 units each way from the origin, so it encloses the whole 4 by 4 quad. The
// caller passes the new light on to a light manager.
CLight* HalfAmbient()
{
    return new CAmbientLight({0.5f, 0.5f, 0.5f}, {{-10, -10, -10}, {10, 10, 10}},
                             CLight::kFlagEnabled, 0.0f);
}

TEST_F(LightDataTest, ALevelBakesItsFirstTerrainMeshUnderItsOwnLights)
{
    WriteQuadMesh("terrain.mesh");
    CShadedMesh mesh;
    ASSERT_TRUE(mesh.LoadFromFile("terrain.mesh", true));
    auto* terrain = new CMeshInstance();
    terrain->Init(&mesh, nullptr, nullptr);
    {
        // The level ends with this scope, before the files are checked, while the mesh its
        // instance points to lives on outside.
        CTerrainLevel level(terrain);
        level.GetLightManager()->AddLight(HalfAmbient());
        ASSERT_TRUE(level.GenerateLightData(1.0f, 64, false, 1));
    }
    EXPECT_GE(CountMobfileRecords("terrain_LtMap.mob", 0), 1u);
    // The bound is deliberately loose: it tells a lit texel from a black one without fixing the
    // exact result.
    EXPECT_GT(LitRedOfFirstFace("terrain.mesh"), 20);

    // Lights that are no environment's reach the bake all the same.
    WriteQuadMesh("terrain.mesh");
    // Loaded from a freshly written quad, so the lightmap left by the first bake cannot satisfy
    // the second check.
    LevelMesh loose("terrain.mesh");
    CLightManager lights;
    lights.AddLight(HalfAmbient());
    CLightDataSources sources;
    sources.m_pLights = &lights;
    sources.m_TerrainMeshes = {&loose.Instance()};
    ASSERT_TRUE(GenerateLightData(sources, 1.0f, 64, false, 1));
    EXPECT_GT(LitRedOfFirstFace("terrain.mesh"), 20);
}

TEST_F(LightDataTest, FailuresLeaveBothFilesAsTheyWere)
{
    WriteQuadMesh("terrain.mesh");
    // Loaded while the file is still good. The instance therefore stays usable, and it is the
    // bake's own reading of the file that fails below.
    LevelMesh terrain("terrain.mesh");
    WriteBytes("terrain_LtMap.mob", "old archive");
    CLightDataSources level;
    level.m_TerrainMeshes = {&terrain.Instance()};

    // The copy cannot be loaded.
    WriteBytes("terrain.mesh", "not a mesh");
    {
        testing_support::LogCapture log;
        EXPECT_FALSE(GenerateLightData(level, 1.0f, 64, false, 1));
        EXPECT_TRUE(log.Contains("cannot be loaded for baking")) << log.Text();
    }
    EXPECT_EQ(Text("terrain.mesh"), "not a mesh");
    EXPECT_EQ(Text("terrain_LtMap.mob"), "old archive");

    // The archive cannot be written (its folder does not exist): the mesh
    // is not written either.
    WriteQuadMesh("terrain.mesh");
    const std::vector<uint8_t> meshBefore = Bytes("terrain.mesh");
    // The folder is put directly before the archive's name, so it carries its own trailing slash.
    level.m_AuxiliaryFolder = "missing/";
    {
        testing_support::LogCapture log;
        EXPECT_FALSE(GenerateLightData(level, 1.0f, 64, false, 1));
        EXPECT_TRUE(log.Contains("cannot write the lightmap archive")) << log.Text();
    }
    // A mesh saved with lightmap coordinates but no archive would refer to records that do not
    // exist, so its bytes must be unchanged.
    EXPECT_EQ(Bytes("terrain.mesh"), meshBefore);
    EXPECT_FALSE(FileExists("missing/terrain_LtMap.mob"));
    EXPECT_TRUE(manager.GetRecords().empty());
}

TEST_F(LightDataTest, CrossReferencedMeshesBakeOnlyWhenEveryPlacementIsLightMapped)
{
    WriteQuadMesh("rock.mesh");
    WriteQuadMesh("tree.mesh");
    LevelMesh rocks("rock.mesh", {{10, 0, 0}, {20, 0, 0}});
    LevelMesh trees("tree.mesh", {{30, 0, 0}, {40, 0, 0}});
    const std::vector<uint8_t> treeBefore = Bytes("tree.mesh");
    COctree tree;
    tree.CreateRoot(level_testing::Box(-64, -64, -64, 64, 64, 64));
    std::vector<std::unique_ptr<level_testing::CTestObject>> objects;
    // Both rocks are light-mapped, but one of the two trees is not, which is enough to rule out
    // the tree mesh for both placements.
    struct Placed
    {
        CMeshInstance* instance;
        bool lightMapped;
    } placed[] = {{&rocks.Instance(0), true},
                  {&rocks.Instance(1), true},
                  {&trees.Instance(0), true},
                  {&trees.Instance(1), false}};
    for (const Placed& p : placed)
    {
        // The box covers the placed quad: a placement at x = 10 gets a box from (10, 0, 0) to (14,
        // 4, 1).
        const CVector3 at = p.instance->GetLocalMatrix().position;
        objects.push_back(std::make_unique<level_testing::CTestObject>(
            level_testing::Box(at.x, 0, 0, at.x + 4, 4, 1),
            kBoundedRenderable | (p.lightMapped ? kBoundedLightMapped : 0u)));
        // The owner links the object in the hierarchy to its mesh instance; the bare object below
        // has no such link.
        objects.back()->SetOwner(p.instance);
        tree.Insert(objects.back().get(), false);
    }
    // An object without a mesh instance is passed over.
    level_testing::CTestObject bare(level_testing::Box(0, 0, 0, 1, 1, 1), kBoundedRenderable);
    tree.Insert(&bare, false);

    CLightDataSources level;
    level.m_pHierarchy = &tree;
    testing_support::LogCapture log;
    ASSERT_TRUE(GenerateLightData(level, 1.0f, 64, false, 1));
    EXPECT_TRUE(log.Contains("Disabling LM generation on Mesh tree.mesh because non-light-mapped "
                             "instances exist!\n"));
    EXPECT_TRUE(log.Contains("CGameWorld: Generating XRef Light Data: rock.mesh for 2 objects\n"));
    EXPECT_EQ(Bytes("tree.mesh"), treeBefore);
    EXPECT_FALSE(FileExists("tree_LtMap.mob"));
    // One set per placement, each under the kind of its own placement.
    CMobReference a, b;
    rocks.Instance(0).GetLightmapArchiveReference(nullptr, a);
    rocks.Instance(1).GetLightmapArchiveReference(nullptr, b);
    // The kinds must differ, or the comparison of counts below would compare one set with itself.
    ASSERT_NE(a.GetKind(), b.GetKind());
    EXPECT_GE(CountMobfileRecords("rock_LtMap.mob", a.GetKind()), 1u);
    EXPECT_EQ(CountMobfileRecords("rock_LtMap.mob", a.GetKind()),
              CountMobfileRecords("rock_LtMap.mob", b.GetKind()));
    CShadedMesh baked;
    ASSERT_TRUE(baked.LoadFromFile("rock.mesh", false));
    EXPECT_TRUE(baked.HasUVSet(2, true));
    // The objects are declared after the tree and so are destroyed before it. Removing them first
    // leaves the tree no pointers to dead objects.
    for (auto& object : objects)
        tree.Remove(object.get());
    tree.Remove(&bare);
}

TEST_F(LightDataTest, PatchTerrainWritesPagesOnlyWithAnExtent)
{
    struct Case
    {
        CBox box;
        std::vector<std::string> calls;
    } cases[] = {
        {level_testing::Box(0, 0, 0, 300, 100, 5), {"terrain.lm 2 1 256"}},
        {level_testing::Box(0, 0, 0, 0, 100, 5), {}},
        {level_testing::Box(0, 0, 0, 300, 0, 5), {}},
    };
    // In the first case 300 / 256 rounds up to 2 pages and 100 / 256 to 1. The other two have no
    // extent along x or y, so no call is expected.
    for (const Case& c : cases)
    {
        // A new recorder for each case keeps calls from one case out of the next.
        RecordingPatchTerrain patch(c.box);
        CLightDataSources level;
        level.m_pPatchTerrain = &patch;
        level.m_PatchLightmapFile = "terrain.lm";
        // Having nothing to write still counts as success.
        EXPECT_TRUE(GenerateLightData(level, 1.0f, 256, false, 1));
        EXPECT_EQ(patch.m_Calls, c.calls);
    }
    // Without passes nothing happens.
    RecordingPatchTerrain patch(level_testing::Box(0, 0, 0, 300, 100, 5));
    // This box does produce a page call in the first case above, so the pass count of 0 is what
    // prevents it here.
    CLightDataSources level;
    level.m_pPatchTerrain = &patch;
    level.m_PatchLightmapFile = "terrain.lm";
    EXPECT_TRUE(GenerateLightData(level, 1.0f, 256, false, 0));
    EXPECT_TRUE(patch.m_Calls.empty());
}
