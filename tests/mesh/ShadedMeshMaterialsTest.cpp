/*
 * Saves a root's materials to an archive beside the mesh file, loads them into an empty root and
 * checks what arrives. MakeRoot builds the source, WriteMaterialsArchive writes a mob archive and
 * converts it to a database, and the flags it leaves are copied into a ReadRoot, where they tell
 * LoadMaterials which of the two files to open. A ReadRoot is therefore made after the save,
 * unless the test sets the flags itself. Other tests cover the file name rule, a failed
 * conversion, empty slots, a setting that changes materials on load, and damaged archives.
 */
#include "mesh/ShadedMeshMaterials.h"
#include "assets/MobFile.h"
#include "assets/SourceDataSet.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/Settings.h"
#include "mesh/Material.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using mesh_testing::kA, mesh_testing::kB, mesh_testing::kG, mesh_testing::kR;

namespace
{
// A material of one colour; with alpha, one texel is translucent.
CMaterial* MakeMaterial(const char* name, uint32_t size, uint32_t color, bool alpha)
{
    std::vector<uint32_t> pixels(size_t(size) * size, color);
    // Replaces the alpha byte of the first texel: 0xFF00FF00 becomes 0x8000FF00, while the other
    // texels keep the given colour.
    if (alpha)
        pixels[0] = (color & 0xFFFFFFu) | 0x80000000u;
    // The caller receives the reference that comes with new and has to release it, which Give
    // does.
    auto* material = new CMaterial();
    material->InitFromPixels(pixels.data(), 4, size, size, kR, kG, kB, kA, 0, name);
    return material;
}

// Hands the material to the slot; the root is then its only holder.
void Give(CShadedMesh& root, int32_t slot, CMaterial* material)
{
    // The slot must take its reference before the release below; the other way round the material
    // could be destroyed before the root holds it.
    root.SetMaterial(slot, material);
    material->Release();
}

// A root of three slots, the second empty: "Red" (8 x 8) and "Glass"
// (4 x 4, translucent texel, blend mode 0x300).
void MakeRoot(CShadedMesh& root)
{
    Give(root, 0, MakeMaterial("Red", 8, 0xFFFF0000u, false));
    CMaterial* glass = MakeMaterial("Glass", 4, 0xFF00FF00u, true);
    glass->SetBlendState(0x300, 40, 0, false);
    Give(root, 2, glass);
    // The count follows the highest slot filled, 2 + 1 = 3, and includes the empty slot 1. A
    // failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(root.m_nMaterialCount, 3u);
}

// A root as the mesh reader leaves it: the count and the flags of the
// written root, a child, no materials yet.
struct ReadRoot
{
    // Copies the flags as they are at this moment, so the written root must have been saved
    // before, or the test must set the flags afterwards.
    explicit ReadRoot(const CShadedMesh& written)
    {
        root.m_nMaterialCount = written.m_nMaterialCount;
        root.m_nFlags = written.m_nFlags;
        // The plain pointer lets tests call through the child; the root holds the node, and
        // nothing here deletes it.
        child = new CShadedMesh();
        root.AddChild(child, 0);
    }
    CShadedMesh root;
    CShadedMesh* child;
};

// Compares a loaded root with what MakeRoot put in. The ASSERTs guard the pointers used further
// down, and what names the way of loading in a failure message.
void ExpectMaterials(CShadedMesh& root, const char* what)
{
    ASSERT_EQ(root.m_Materials.size(), 3u) << what;
    ASSERT_NE(root.GetMaterial(0), nullptr) << what;
    EXPECT_EQ(root.GetMaterial(1), nullptr) << what;
    ASSERT_NE(root.GetMaterial(2), nullptr) << what;
    EXPECT_STREQ(root.GetMaterial(0)->GetName(), "Red") << what;
    EXPECT_STREQ(root.GetMaterial(2)->GetName(), "Glass") << what;
    EXPECT_EQ(root.GetMaterial(0)->GetLevelWidth(0), 8u) << what;
    CColor texel;
    // On the 4 x 4 level 0.9 * 4 = 3.6 falls in the last column and row, far from the translucent
    // texel 0, so the plain opaque green is expected.
    EXPECT_EQ(root.GetMaterial(2)->SampleColor(texel, {0.9f, 0.9f}, 0).GetWord(), 0xFF00FF00u)
        << what;
    EXPECT_EQ(root.GetMaterial(2)->GetBlendMode(), 0x300u) << what;
    for (int32_t slot : {0, 2})
        EXPECT_TRUE(root.GetMaterial(slot)->m_RenderFlags & 0x80000000u) << what;
}

// Returns a string by value, so the c_str() of an unnamed result is valid only until the end of
// the full expression that uses it.
std::string Under(const testing_support::TempDir& dir, const char* relative)
{
    return (dir.Path() / relative).string();
}
} // namespace

// The name is cut at the last dot, but only if that dot comes after the last separator; then the
// suffix is added.
TEST(ShadedMeshMaterials, ArchiveNamesTakeTheExtensionFromTheFileName)
{
    // The dot in meshes/v1.2/door belongs to a folder and stays, with a backslash counting as a
    // separator too. Of door.old.mesh only the last part goes, giving door.old_materials.mob. A
    // null name acts like an empty one.
    const struct
    {
        const char* mesh;
        bool database;
        const char* expected;
    } cases[] = {
        {"meshes/door.mesh", false, "meshes/door_materials.mob"},
        {"meshes/door.mesh", true, "meshes/door_materials.omb"},
        {"meshes/door", false, "meshes/door_materials.mob"},
        {"meshes/door", true, "meshes/door_materials.omb"},
        {"meshes/v1.2/door", false, "meshes/v1.2/door_materials.mob"},
        {"meshes/v1.2/door.mesh", true, "meshes/v1.2/door_materials.omb"},
        {"data\\set.old\\door", false, "data\\set.old\\door_materials.mob"},
        {"door.old.mesh", false, "door.old_materials.mob"},
        {"", false, "_materials.mob"},
        {nullptr, true, "_materials.omb"},
    };
    for (const auto& c : cases)
    {
        // Starts with text in it to show that the result replaces the string and is not appended.
        std::string name = "left over";
        MakeMaterialsFileName(c.mesh, c.database, name);
        EXPECT_EQ(name, c.expected) << (c.mesh ? c.mesh : "(null)");
    }
}

// A successful save leaves the database alone on disk, and the three blocks after it load that
// same file in different ways.
TEST(ShadedMeshMaterials, ArchiveIsWrittenConvertedAndReadBack)
{
    testing_support::TempDir dir;
    // The dot in the folder name checks that the naming rule also holds when real files are
    // written and read.
    fs::create_directories(dir.Path() / "art.v2");
    const std::string mesh = Under(dir, "art.v2/door.mesh");
    const std::string mob = Under(dir, "art.v2/door_materials.mob");
    const std::string database = Under(dir, "art.v2/door_materials.omb");
    // A read-only database from an earlier save is replaced.
    std::ofstream(database) << "old";
    fs::permissions(database, fs::perms::owner_read, fs::perm_options::replace);

    CShadedMesh written;
    MakeRoot(written);
    {
        testing_support::LogCapture log;
        ASSERT_TRUE(written.WriteMaterialsArchive(mesh.c_str())) << log.Text();
        EXPECT_NE(log.Text().find("Texture Database Size: "), std::string::npos);
    }
    // Both flags go with the state on disk: an archive exists and it is the database, the mob file
    // being gone once converted.
    EXPECT_TRUE(written.m_nFlags & CShadedMesh::kNodeHasMaterialsArchive);
    EXPECT_TRUE(written.m_nFlags & CShadedMesh::kNodeArchiveIsDatabase);
    EXPECT_FALSE(fs::exists(mob));
    ASSERT_TRUE(fs::exists(database));
    // The old file was readable only, so a write permission here shows that neither it nor its
    // permissions were kept.
    EXPECT_NE(fs::status(database).permissions() & fs::perms::owner_write, fs::perms::none);

    {
        // Through the data set, called on a child: the root's slots fill.
        CSourceDataSet dataSet;
        // Not passed to LoadMaterials, whose second argument merely asks for a data set; it has to
        // be alive during the call.
        ReadRoot read(written);
        read.child->LoadMaterials(mesh.c_str(), true, false);
        EXPECT_TRUE(read.root.m_bMaterialsLoaded);
        ExpectMaterials(read.root, "data set");
        // The child was given no materials, so a lookup on it must end at the root's slots and
        // yield the very same pointer.
        EXPECT_EQ(read.child->GetMaterial(2), read.root.GetMaterial(2));
    }
    {
        // Without one the database is read all the same. A second call
        // fetches nothing: with the archive gone the slots stay.
        ReadRoot read(written);
        read.root.LoadMaterials(mesh.c_str(), false, false);
        ExpectMaterials(read.root, "no data set");
        CMaterial* first = read.root.GetMaterial(0);
        // With the file out of reach a second fetch could not deliver the materials, so the
        // unchanged pointer shows that the load was skipped, even when asked for through the
        // child.
        fs::rename(database, database + ".moved");
        read.child->LoadMaterials(mesh.c_str(), false, false);
        EXPECT_EQ(read.root.GetMaterial(0), first);
        // Put back because the next block reads the same database.
        fs::rename(database + ".moved", database);
    }
    {
        // A null name is the root's source file name.
        ReadRoot read(written);
        read.root.AddName(mesh.c_str());
        read.root.LoadMaterials(nullptr, false, false);
        ExpectMaterials(read.root, "source name");
    }
}

// A failed conversion returns false, yet the materials are not lost: the mob file stays and the
// flags point to it.
TEST(ShadedMeshMaterials, FailedConversionKeepsTheMobArchive)
{
    testing_support::TempDir dir;
    const std::string mesh = Under(dir, "door.mesh");
    const std::string mob = Under(dir, "door_materials.mob");
    // A folder where the database should go: it cannot be written.
    fs::create_directories(Under(dir, "door_materials.omb"));

    CShadedMesh written;
    MakeRoot(written);
    {
        testing_support::LogCapture log;
        EXPECT_FALSE(written.WriteMaterialsArchive(mesh.c_str()));
        EXPECT_NE(log.Text().find("the mob archive is kept"), std::string::npos) << log.Text();
    }
    // With the archive flag set and the database flag clear, the loads at the end of this test go
    // to the mob file.
    EXPECT_TRUE(written.m_nFlags & CShadedMesh::kNodeHasMaterialsArchive);
    EXPECT_FALSE(written.m_nFlags & CShadedMesh::kNodeArchiveIsDatabase);
    ASSERT_TRUE(fs::exists(mob));

    // One record per slot: the slot in the leading word, -1 after the name;
    // offsets count from the file's start past 8 + 80 bytes per record, and
    // the empty slot has no bytes.
    CFileIOStream stream;
    ASSERT_TRUE(stream.OpenFile(mob.c_str(), false));
    CMobfileHeader header;
    std::vector<CMobfileRecord> records;
    ASSERT_TRUE(ReadMobfileTable(stream, header, records));
    stream.CloseFile();
    EXPECT_EQ(header.version, 2u);
    ASSERT_EQ(records.size(), 3u);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(records[size_t(i)].kind, i);
        EXPECT_EQ(records[size_t(i)].index, -1);
        EXPECT_EQ(std::string(records[size_t(i)].name), "Texture" + std::to_string(i) + ".map");
    }
    // 8 + 80 * 3 = 248, the end of the table; the test of broken archives relies on the same
    // figure.
    EXPECT_EQ(records[0].offset, 8u + 80u * 3u);
    EXPECT_GT(records[0].size, 0u);
    EXPECT_EQ(records[1].size, 0u);
    EXPECT_EQ(records[1].offset, records[0].offset + records[0].size);
    // Slot 1 has size 0, so the entry of slot 2 starts where that of slot 1 does.
    EXPECT_EQ(records[2].offset, records[1].offset);
    // The last entry ends exactly at the end of the file, with no padding or trailer.
    EXPECT_EQ(GetFileSizeByName(mob.c_str()), records[2].offset + records[2].size);

    // The mesh reads the mob archive, with a data set or without.
    for (bool useDataSet : {true, false})
    {
        CSourceDataSet dataSet;
        ReadRoot read(written);
        testing_support::LogCapture quiet;
        read.root.LoadMaterials(mesh.c_str(), useDataSet, false);
        ExpectMaterials(read.root, useDataSet ? "mob, data set" : "mob");
    }
}

TEST(ShadedMeshMaterials, EmptySlotsWriteNothingAndHardAlphaIsForced)
{
    testing_support::TempDir dir;
    const std::string mesh = Under(dir, "bare.mesh");
    CShadedMesh bare;
    // Set by hand without any SetMaterial call, which gives two slots that are both empty.
    bare.m_nMaterialCount = 2;
    EXPECT_TRUE(bare.WriteMaterialsArchive(mesh.c_str()));
    // Compares the whole flag word: the archive flag is set although no file is written, and the
    // database flag stays clear.
    EXPECT_EQ(bare.m_nFlags, CShadedMesh::kNodeHasMaterialsArchive);
    EXPECT_TRUE(fs::is_empty(dir.Path()));

    CShadedMesh written;
    MakeRoot(written);
    {
        testing_support::LogCapture quiet;
        ASSERT_TRUE(written.WriteMaterialsArchive(mesh.c_str()));
    }
    CSettings settings;
    settings.m_RenderOptions.m_bForceHardAlpha = 1;
    // The active settings are shared by the whole process and the ones above are local, so the old
    // pointer is restored right after the load. No ASSERT stands in between that could return
    // early and leave a dangling pointer behind.
    CSettings* previous = CSettings::GetActive();
    CSettings::SetActive(&settings);
    ReadRoot read(written);
    read.root.LoadMaterials(mesh.c_str(), false, false);
    CSettings::SetActive(previous);
    CMaterial* glass = read.root.GetMaterial(2);
    ASSERT_NE(glass, nullptr);
    // The glass was saved with mode 0x300, so 0x100, the reference of 100 and the two-sided flag
    // come from loading under the forced setting.
    EXPECT_EQ(glass->GetBlendMode(), 0x100u);
    EXPECT_EQ(glass->m_RenderFlags & CMaterial::kAlphaRefMask, 100u);
    EXPECT_TRUE(glass->m_MaterialFlags & CMaterial::kTwoSided);
    // The opaque one is left alone.
    EXPECT_EQ(read.root.GetMaterial(0)->GetBlendMode(), 0u);
}

// Whatever is wrong with the archive, loading must leave three slots, log something and not crash.
// Except for garbled entries, the slots must also be null.
TEST(ShadedMeshMaterials, BrokenArchivesLeaveSlotsEmpty)
{
    testing_support::TempDir dir;
    const std::string mesh = Under(dir, "door.mesh");
    const std::string mob = Under(dir, "door_materials.mob");
    const std::string database = Under(dir, "door_materials.omb");
    CShadedMesh written;
    MakeRoot(written);
    std::vector<uint8_t> good;
    {
        testing_support::LogCapture quiet;
        // Keep the mob of a failed conversion as the good archive.
        fs::create_directories(Under(dir, "m/door_materials.omb"));
        CShadedMesh again;
        MakeRoot(again);
        again.WriteMaterialsArchive(Under(dir, "m/door.mesh").c_str());
        std::ifstream in(Under(dir, "m/door_materials.mob"), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The table takes the first 248 bytes, so a longer file is sure to hold entry data for the
    // damage below.
    ASSERT_GT(good.size(), 248u);

    // An entry that is a bitmap, not a material.
    CTextureBitmap bitmap;
    const uint32_t pixel = 0xFF000000u;
    bitmap.InitFromPixels(&pixel, 4, 1, 1, kR, kG, kB, kA, 0);
    const auto bitmapAsset = mesh_testing::WrittenBytes(
        [&](CIOStream& s) { return bitmap.WriteToStream(s, false, true, nullptr); });
    std::vector<uint8_t> wrongKind;
    {
        // Three records share one block of bytes. Each needs its size set, because WriteMobfile
        // receives bare pointers that carry no length.
        std::vector<CMobfileRecord> records(3);
        std::vector<const uint8_t*> data(3, bitmapAsset.data());
        for (auto& record : records)
            record.size = uint32_t(bitmapAsset.size());
        CMemoryIOStream stream;
        ASSERT_TRUE(WriteMobfile(stream, records, data));
        wrongKind.assign(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    }
    auto garbled = good;
    // Starts behind the table, so the records stay readable and the damage falls inside the
    // entries, at bytes 248, 255, 262 and so on.
    for (size_t i = 248; i < garbled.size(); i += 7)
        garbled[i] ^= 0x5A;
    // 100 bytes hold the 8 byte head, one record of 80 and 12 bytes of the second. The 300 bytes
    // below hold the full table and 52 bytes of the first entry.
    const std::vector<uint8_t> cutTable(good.begin(), good.begin() + 100);
    const std::vector<uint8_t> cutEntry(good.begin(), good.begin() + 300);

    const struct
    {
        const char* what;
        const std::vector<uint8_t>* mobBytes; // null: no mob
        bool database;
    } cases[] = {
        {"no archive", nullptr, false},
        {"no database", nullptr, true},
        {"archive cut in its table", &cutTable, false},
        {"archive cut in its first entry", &cutEntry, false},
        {"entries of another kind", &wrongKind, false},
        {"garbled entries", &garbled, false},
        {"mob bytes where the database should be", &good, true},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t>* bytes = c.mobBytes;
        // Removing a file that is not there is no error, so both names are cleared and each case
        // sees just the file it writes.
        fs::remove(mob);
        fs::remove(database);
        if (bytes)
            std::ofstream(c.database ? database : mob, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()),
                       std::streamsize(bytes->size()));
        for (bool useDataSet : {true, false})
        {
            CSourceDataSet dataSet;
            ReadRoot read(written);
            // The written root was not saved in this test and carries no archive flags, so they
            // are set here to choose the file LoadMaterials looks for.
            read.root.m_nFlags = CShadedMesh::kNodeHasMaterialsArchive |
                                 (c.database ? CShadedMesh::kNodeArchiveIsDatabase : 0u);
            testing_support::LogCapture log;
            read.root.LoadMaterials(mesh.c_str(), useDataSet, false);
            ASSERT_EQ(read.root.m_Materials.size(), 3u) << c.what;
            // Garbled bytes may still load as a material. Texel (3, 3) is the last one of the 4 x
            // 4 glass and also lies within the 8 x 8 red.
            for (CMaterial* material : read.root.m_Materials)
                if (material && material->GetTextureBitmap())
                    // Whatever reads samples inside its data.
                    material->GetTextureBitmap()->GetTexel(3, 3, 0);
            // Flipped bytes can hit pixel data and leave a readable entry, so that case makes no
            // claim about which slots are filled.
            if (std::string(c.what) != "garbled entries")
            {
                for (CMaterial* material : read.root.m_Materials)
                    EXPECT_EQ(material, nullptr) << c.what << (useDataSet ? " (data set)" : "");
            }
            EXPECT_FALSE(log.Text().empty()) << c.what;
        }
    }
}
