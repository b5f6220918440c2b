// The lightmap manager: loading an instance's archive (sets, colour shift,
// lightmaps switched off), registering baked instances and saving them.
#include "LightmapFixtures.h"

#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "lighting/LightMapManager.h"
#include "lighting/LightModulation.h"
#include "lighting/MeshLayer.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace lightmap_testing;

namespace
{
// A quad of two faces whose lightmap set names `textures` textures, the
// faces on map 0 and the last map; its file name is "box.mesh".
std::unique_ptr<CShadedMesh> LightmappedQuad(int32_t textures)
{
    // Three UVs per face, in face order, so the two corners on the shared diagonal are listed
    // twice. That makes six for the two faces.
    const std::vector<UV> corners = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f},
                                     {0.25f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, 0,
                         &corners, textures);
    // With one texture the index is 0 and both faces share a map. With three it is 2, so face 1
    // reads the last material of a set. A count of 0 would wrap to 65535 here, so callers pass at
    // least 1.
    mesh->GetGeometry()->GetUVSet(2)->m_Faces[1].m_MapIndex = uint16_t(textures - 1);
    // The name matters to the tests: the instance turns "box.mesh" into the archive name
    // "box_LtMap.mob", and the shift messages quote it.
    mesh->AddName("box.mesh");
    return mesh;
}

// Writes the materials as the archive entries 0.. of kind 0 through the
// manager's own save, as a bake would leave them.
void SaveAsArchive(CLightMapManager& manager, CShadedMesh& mesh,
                   const std::vector<CMaterial*>& materials)
{
    // A throwaway instance that carries the materials through registration and saving. If a
    // manager is active and the archive already exists, creating it loads that archive first, so
    // callers start without one.
    auto baked = Instance(mesh);
    // Baked under the current multiplier unless the test says otherwise.
    for (CMaterial* material : materials)
        if (!(material->m_RenderFlags & CLightMapManager::kColorShiftMask))
            CLightMapManager::SetColorShift(*material, g_GlobalLightModulate.m_Mode);
    baked->m_LightmapMaterials = materials;
    manager.RegisterInstance(baked.get());
    // The second argument is the entry and the third the kind. Saving starts at entry 0, and the
    // materials take consecutive entries from there.
    CMobReference reference("box_LtMap.mob", 0, 0);
    ASSERT_TRUE(manager.SaveLightmaps(reference));
    // Gives the record back before returning, so that records a caller sees afterwards come from
    // its own instances.
    manager.UnregisterInstance(baked.get());
}

// One texel is enough to identify a material here, because the tests build each one from a single
// colour.
uint32_t TexelOf(CMaterial* material)
{
    return material->GetTextureBitmap()->GetTexel(0, 0, 0).GetWord();
}

// The active settings and the light multiplier are global, so the destructor resets both to keep
// one test from affecting the next. Its body runs before the members go, so the settings are
// deactivated while they still exist. The data set is declared last and is therefore destroyed
// first, before the settings and the working folder.
struct ManagerTest : ::testing::Test
{
    ManagerTest() { CSettings::SetActive(&settings); }
    ~ManagerTest() override
    {
        CSettings::SetActive(nullptr);
        SetDefaultLightMultiplier();
    }
    testing_support::ScopedWorkingDir folder;
    CSettings settings;
    CSourceDataSet dataSet;
};
} // namespace

TEST_F(ManagerTest, EntriesMakeWholeSetsAndInstancesLoadTheirArchive)
{
    auto mesh = LightmappedQuad(3);
    {
        // The manager makes itself the current one for its lifetime. The inner block ends that
        // lifetime so that the lines after it can check the state without a manager.
        CLightMapManager manager;
        EXPECT_EQ(CLightMapManager::Get(), &manager);
        std::vector<CMaterial*> seven;
        // Seven is deliberately not a multiple of the three textures per set: 7 / 3 gives two
        // whole sets, and the seventh entry belongs to neither. The low byte of each colour is
        // 0x10 times its entry number, which lets the check below tell the entries apart.
        for (uint32_t i = 0; i < 7; ++i)
            seven.push_back(SolidMaterial(0xFF000000u | (i * 0x10u), 4));
        SaveAsArchive(manager, *mesh, seven);
        EXPECT_EQ(CountMobfileRecords("box_LtMap.mob", 0), 7u);
        EXPECT_TRUE(manager.GetRecords().empty());

        // Creating the instance loads the archive: two whole sets.
        auto instance = Instance(*mesh);
        ASSERT_EQ(manager.GetRecords().size(), 1u);
        // This refers into the manager's own list, so it must not be used once the instance is
        // reset below and the record is gone.
        const CLightmapMeshRecord& record = manager.GetRecords()[0];
        ASSERT_EQ(record.m_Sets.size(), 2u);
        ASSERT_EQ(instance->m_LightmapMaterials.size(), 3u);
        EXPECT_EQ(instance->m_LightmapMaterials, record.m_Sets[0]);
        // Entry k * 3 + i must land in set k at place i. Set 0 therefore holds 0x00, 0x10 and
        // 0x20, and set 1 holds 0x30, 0x40 and 0x50.
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(TexelOf(record.m_Sets[k][i]) & 0xFFu, (k * 3 + i) * 0x10u);
        EXPECT_EQ(instance->GetFaceLightmapMaterial(1), record.m_Sets[0][2]);
        CVector3 corners[3];
        ASSERT_TRUE(instance->GetLightmapTriangle(1, corners)) << "loading records the faces";
        // Face 1 uses vertices 0, 2 and 3, so its third corner is (0, 1, 0).
        EXPECT_EQ(corners[2].y, 1.0f);

        // Destroying the root gives the record back.
        instance.reset();
        EXPECT_TRUE(manager.GetRecords().empty());
    }
    EXPECT_EQ(CLightMapManager::Get(), nullptr);
    // Without a manager instances load nothing.
    auto instance = Instance(*mesh);
    EXPECT_TRUE(instance->m_LightmapMaterials.empty());
}

TEST_F(ManagerTest, ColoursShiftToTheCurrentMultiplierAndSaturate)
{
    // The shift is the loaded multiplier minus the baked one, and each step up halves the colour
    // channels while alpha stays. From 0 to 1, 0x80 becomes 0x40. From 2 to 0 the channels are
    // multiplied by 4: 0x30 becomes 0xC0, while 0x50 would become 0x140 and stops at 0xFF. Equal
    // multipliers change nothing and log nothing.
    struct Case
    {
        int32_t baked, loaded;
        uint32_t texel, expected;
        const char* message;
    } cases[] = {
        {0, 1, 0xFF806040u, 0xFF403020u, "by 1 on mesh box.mesh"},
        {2, 0, 0xFF503010u, 0xFFFFC040u, "by -2 on mesh box.mesh"},
        {1, 1, 0xFF503010u, 0xFF503010u, nullptr},
    };
    for (const Case& c : cases)
    {
        auto mesh = LightmappedQuad(1);
        CLightMapManager manager;
        // Must come before the save, because the helper marks an unmarked material with the
        // multiplier current at that moment.
        SetLightMultiplier(c.baked);
        CMaterial* material = SolidMaterial(c.texel, 4);
        SaveAsArchive(manager, *mesh, {material});
        SetLightMultiplier(c.loaded);
        // Opened after the save, so that it captures what loading logs.
        testing_support::LogCapture log;
        auto instance = Instance(*mesh);
        ASSERT_EQ(instance->m_LightmapMaterials.size(), 1u);
        CMaterial* loaded = instance->m_LightmapMaterials[0];
        EXPECT_EQ(TexelOf(loaded), c.expected) << c.baked << " " << c.loaded;
        // The mark has to follow the colours: once shifted, the material counts as baked under the
        // current multiplier.
        EXPECT_EQ(CLightMapManager::GetColorShift(*loaded), c.loaded);
        if (c.message)
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        else
            EXPECT_FALSE(log.Contains("Shifting")) << log.Text();
        // The instance lets go of its materials before the data set that owns them is emptied. The
        // archive must go too, or the instance made by the next case's save would load it.
        instance.reset();
        dataSet.Nuke();
        DeleteFileByName("box_LtMap.mob");
    }
}

TEST_F(ManagerTest, SwitchedOffLightmapsBecomeCornerColours)
{
    auto mesh = LightmappedQuad(1);
    auto instance = Instance(*mesh); // before the manager: nothing loaded
    // The corner colours are stored in the vertex state, so it has to exist before the load.
    instance->EnableVertexState(true);
    CLightMapManager manager;
    SaveAsArchive(manager, *mesh, {SolidMaterial(0xFF336699u, 4)});
    // Cleared after the archive is written, so that only the load sees lightmaps switched off.
    settings.m_RenderOptions.m_RenderFlags &= ~1u;
    CMobReference reference;
    instance->GetLightmapArchiveReference(nullptr, reference);
    EXPECT_EQ(reference.GetFileName(), "box_LtMap.mob");
    ASSERT_TRUE(manager.LoadForInstance(instance.get(), reference));
    // The lightmap UV set is removed from the mesh itself, not just from this instance.
    EXPECT_FALSE(mesh->HasUVSet(2, true));
    EXPECT_TRUE(manager.GetRecords().empty());
    EXPECT_TRUE(instance->m_LightmapMaterials.empty());
    const std::vector<uint32_t>& corners = instance->m_pVertexState->m_CornerColours;
    // Two faces with three corners each. The colour arrives unchanged because saving and loading
    // use the same multiplier.
    ASSERT_EQ(corners.size(), 6u);
    for (uint32_t corner : corners)
        EXPECT_EQ(corner, 0xFF336699u);
}

TEST_F(ManagerTest, RegistrationsMakeRecordsAndUnregisteringDropsTheirOwn)
{
    auto mesh = LightmappedQuad(1);
    CLightMapManager manager;
    auto first = Instance(*mesh);
    // Both instances share one mesh, yet each registration makes its own record, so removal has to
    // go by instance and not by mesh.
    auto second = Instance(*mesh);
    CMaterial* a = SolidMaterial(0xFF111111u, 4);
    CMaterial* b = SolidMaterial(0xFF222222u, 4);
    first->m_LightmapMaterials = {a};
    second->m_LightmapMaterials = {b};
    manager.RegisterInstance(first.get());
    manager.RegisterInstance(second.get());
    ASSERT_EQ(manager.GetRecords().size(), 2u);
    EXPECT_EQ(manager.GetPendingSave(), (std::vector<CMaterial*>{a, b}));
    manager.UnregisterInstance(first.get());
    ASSERT_EQ(manager.GetRecords().size(), 1u);
    EXPECT_EQ(manager.GetRecords()[0].m_Sets[0], (std::vector<CMaterial*>{b}));
    EXPECT_TRUE(first->m_LightmapMaterials.empty());
    // The second one's own record goes even though the first of its mesh
    // would have been another's: here it is the only one left.
    second.reset();
    EXPECT_TRUE(manager.GetRecords().empty());
    // Destroying an instance also withdraws its materials from the list waiting to be saved.
    EXPECT_TRUE(manager.GetPendingSave().empty());
}

TEST_F(ManagerTest, SavingWritesTargasAndPalettisedEntries)
{
    auto mesh = LightmappedQuad(4);
    CLightMapManager manager;
    auto baked = Instance(*mesh);
    // The colours differ by one in the lowest byte, so a swapped or repeated entry shows when they
    // are read back.
    for (uint32_t i = 0; i < 4; ++i)
        baked->m_LightmapMaterials.push_back(SolidMaterial(0xFF102030u + i, 8));
    manager.RegisterInstance(baked.get());
    CMobReference reference("box_LtMap.mob", 0, 77);
    ASSERT_TRUE(manager.SaveLightmaps(reference));
    // One debug image per saved material, numbered from 0, so four materials end at number 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(FileExists(("LMDebug_" + std::to_string(i) + ".tga").c_str())) << i;
    EXPECT_FALSE(FileExists("LMDebug_4.tga"));
    EXPECT_EQ(CountMobfileRecords("box_LtMap.mob", 77), 4u);
    EXPECT_TRUE(manager.GetPendingSave().empty());
    // Saving converts the instance's own bitmaps in place, not just the copies in the archive.
    for (CMaterial* material : baked->m_LightmapMaterials)
        EXPECT_TRUE(material->GetTextureBitmap()->GetFlags() & CTextureBitmap::kPalettised);
    // A single colour survives the palette exactly, so the texels can be compared for equality.
    for (int32_t i = 0; i < 4; ++i)
    {
        CMobReference entry("box_LtMap.mob", i, 77);
        auto* read = dynamic_cast<CMaterial*>(dataSet.GetObjectByReference(entry, 1));
        ASSERT_NE(read, nullptr) << i;
        EXPECT_EQ(TexelOf(read), 0xFF102030u + uint32_t(i));
    }

    // An archive that cannot be written keeps the list.
    baked->m_LightmapMaterials.push_back(SolidMaterial(0xFF000000u, 4));
    // The successful save emptied the list, so registering again is what gives the failing save
    // something to keep.
    manager.RegisterInstance(baked.get());
    CMobReference nowhere("no/such/folder/x_LtMap.mob", 0, 0);
    testing_support::LogCapture log;
    EXPECT_FALSE(manager.SaveLightmaps(nowhere));
    EXPECT_FALSE(manager.GetPendingSave().empty());
}

TEST_F(ManagerTest, ReleaseAllDeletesOnlyBakedMaterials)
{
    auto mesh = LightmappedQuad(1);
    // Declared outside the block so that it outlives the manager and still holds the loaded
    // material after the release.
    auto loadedInstance = std::unique_ptr<CMeshInstance>();
    {
        CLightMapManager manager;
        SaveAsArchive(manager, *mesh, {SolidMaterial(0xFF445566u, 4)});
        loadedInstance = Instance(*mesh);
        ASSERT_EQ(loadedInstance->m_LightmapMaterials.size(), 1u);
        // Creating this instance loads the archive as well; the assignment below replaces that
        // list with a freshly baked material.
        auto baked = Instance(*mesh);
        baked->m_LightmapMaterials = {SolidMaterial(0xFF000000u, 4)};
        manager.RegisterInstance(baked.get());
        // Deletes the baked material, which leaves a dangling pointer in the instance's list. The
        // list is therefore cleared before the instance is destroyed at the end of the block.
        manager.ReleaseAll();
        EXPECT_TRUE(manager.GetRecords().empty());
        baked->m_LightmapMaterials.clear();
    }
    // The loaded material still belongs to the data set, which deletes it.
    loadedInstance->m_LightmapMaterials.clear();
}

TEST_F(ManagerTest, BrokenArchivesLoadNothing)
{
    auto source = LightmappedQuad(1);
    std::vector<uint8_t> good;
    {
        CLightMapManager manager;
        SaveAsArchive(manager, *source, {SolidMaterial(0xFF808080u, 4)});
        std::ifstream in("box_LtMap.mob", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Keeps the cuts and edits below inside the file: the largest fixed offset is 83, and the
    // others count back at most 30 bytes from the end.
    ASSERT_GT(good.size(), 100u);
    // Works on a copy, so each damaged archive differs from the good one in a single byte.
    auto with = [&](size_t at, uint8_t value)
    {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not an archive", {'n', 'o', 'p', 'e'}},
        {"cut in its table", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"cut in its entry", std::vector<uint8_t>(good.begin(), good.end() - 20)},
        {"unknown version", with(0, 9)},
        {"entry beyond the file", with(8 + 64 + 8 + 3, 0x7F)},
        {"entry body garbage", with(good.size() - 30, 0xEE)},
    };
    for (const Case& c : cases)
    {
        // Empties the data set first, so that a case reads its own file and not objects left from
        // the one before.
        dataSet.Nuke();
        {
            // The inner block closes the stream, which puts the bytes on disk before the instance
            // opens the archive.
            std::ofstream out("box_LtMap.mob", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.bytes.data()),
                      std::streamsize(c.bytes.size()));
        }
        auto mesh = LightmappedQuad(1);
        CLightMapManager manager;
        testing_support::LogCapture log;
        auto instance = Instance(*mesh);
        // Nothing, or whole materials: never a missing or half-read one.
        for (CMaterial* material : instance->m_LightmapMaterials)
        {
            ASSERT_NE(material, nullptr) << c.what;
            EXPECT_NE(material->GetTextureBitmap(), nullptr) << c.what;
        }
        // A failed load must not be treated like lightmaps switched off, which would remove the UV
        // set.
        EXPECT_TRUE(mesh->HasUVSet(2, true)) << c.what;
        instance.reset();
        EXPECT_TRUE(manager.GetRecords().empty()) << c.what;
    }
}

// Giving a tree lightmaps records its faces' corners as they stand; layers
// laid on the lightmapped faces read those, and the record goes with the
// lightmaps.
TEST_F(ManagerTest, LightmapsRecordTheFacesTrianglesUntilTheyGo)
{
    auto mesh = LightmappedQuad(1);
    CLightMapManager manager;
    auto instance = Instance(*mesh);
    CVector3 corners[3];
    EXPECT_FALSE(instance->GetLightmapTriangle(0, corners)) << "no lightmaps yet";

    instance->m_LightmapMaterials = {SolidMaterial(0xFF808080u, 4)};
    manager.RegisterInstance(instance.get());
    CMeshGeometry* geometry = mesh->GetGeometry();
    // Face 0 uses vertices 0, 1, 2 and face 1 uses 0, 2, 3. Vertex 1, moved below, belongs to face
    // 0 alone, so a record that followed the geometry would show (7, 7, 7) as that face's second
    // corner.
    const CVector3 expected[2][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
                                     {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
    // The geometry moving afterwards leaves the recorded corners alone.
    geometry->m_Positions[1] = {7, 7, 7};
    for (int32_t face = 0; face < 2; ++face)
    {
        ASSERT_TRUE(instance->GetLightmapTriangle(face, corners)) << face;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(corners[c].x, expected[face][c].x) << face << " " << c;
            EXPECT_EQ(corners[c].y, expected[face][c].y) << face << " " << c;
            EXPECT_EQ(corners[c].z, expected[face][c].z) << face << " " << c;
        }
    }
    // The mesh has faces 0 and 1, so these are the nearest invalid numbers on either side.
    for (int32_t face : {-1, 2})
        EXPECT_FALSE(instance->GetLightmapTriangle(face, corners)) << face;
    CMeshLayer layer;
    layer.Init(instance.get(), nullptr, nullptr, 1.0f, 4.0f);
    EXPECT_TRUE(layer.m_bOnFaces);
    // Cleared while the instance and its recorded triangles still exist.
    layer.Clear();

    manager.UnregisterInstance(instance.get());
    EXPECT_FALSE(instance->GetLightmapTriangle(0, corners));
    EXPECT_TRUE(instance->m_LightmapTriangles.empty());
}
