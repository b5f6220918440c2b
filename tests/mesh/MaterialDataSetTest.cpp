// Materials read through a data set: their bitmaps are assets of the data
// set, shared between materials and stored once in a database.
#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "assets/SourceDataSet.h"
#include "core/MemoryIOStream.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using mesh_testing::kA, mesh_testing::kB, mesh_testing::kG, mesh_testing::kR;

namespace
{
std::unique_ptr<CMaterial> MakeMaterial(const char* name, uint32_t color, uint32_t mode)
{
    std::vector<uint32_t> pixels(16, color);
    pixels[5] = 0xFF123456u;
    auto material = std::make_unique<CMaterial>();
    material->InitFromPixels(pixels.data(), 4, 4, 4, kR, kG, kB, kA, 0, name);
    material->SetBlendState(mode, 0, 0, false);
    return material;
}

// An archive of the materials' streams (header and body, hashed), entry i
// holding material i.
void WriteArchive(const std::string& path, const std::vector<CMaterial*>& materials)
{
    std::vector<std::vector<uint8_t>> bodies;
    for (CMaterial* material : materials)
    {
        CMemoryIOStream stream;
        ASSERT_TRUE(material->WriteToStream(stream, false, true, nullptr));
        bodies.emplace_back(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    }
    std::vector<const uint8_t*> data;
    std::vector<uint32_t> sizes;
    std::vector<int32_t> indices;
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        data.push_back(bodies[i].data());
        sizes.push_back(uint32_t(bodies[i].size()));
        indices.push_back(int32_t(i));
    }
    ASSERT_TRUE(UpdateMobfile(path.c_str(), data, sizes, indices, nullptr, nullptr));
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

CMaterial* MaterialOf(CSourceDataSet& dataSet, const std::string& name)
{
    return dynamic_cast<CMaterial*>(dataSet.GetObjectByName(name.c_str()));
}

// The three materials of the archive: "A" and "B" of one bitmap, "C" of
// another, each as it was written.
void ExpectMaterials(CSourceDataSet& dataSet, const std::string& archive, const char* what)
{
    SCOPED_TRACE(what);
    CMaterial* a = MaterialOf(dataSet, archive + "#0");
    CMaterial* b = MaterialOf(dataSet, archive + "#1");
    CMaterial* c = MaterialOf(dataSet, archive + "#2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(a->GetName(), "A");
    EXPECT_STREQ(b->GetName(), "B");
    EXPECT_STREQ(c->GetName(), "C");
    EXPECT_EQ(b->GetBlendMode(), 0x400u);
    ASSERT_NE(a->GetTextureBitmap(), nullptr);
    EXPECT_EQ(a->GetTextureBitmap(), b->GetTextureBitmap());
    EXPECT_NE(a->GetTextureBitmap(), c->GetTextureBitmap());
    EXPECT_EQ(a->GetTextureBitmap()->GetDataSet(), &dataSet);
    EXPECT_EQ(a->GetTextureBitmap()->GetRefCount(), 2u);
    for (CMaterial* material : {a, b, c})
        EXPECT_EQ(material->GetTextureBitmap()->m_pOwnerMaterial != nullptr, true);
    EXPECT_EQ(a->GetTextureBitmap()->GetTexel(1, 1, 0).GetWord(), 0xFF123456u);
    EXPECT_EQ(a->GetTextureBitmap()->GetTexel(3, 3, 0).GetWord(), 0xFF808080u);
    EXPECT_EQ(c->GetTextureBitmap()->GetTexel(3, 3, 0).GetWord(), 0xFF204060u);
}
} // namespace

// An archive's materials read into a data set share the bitmap they have in
// common; the database saved from them stores each bitmap once, before the
// materials that name it by a header only, and reads back the same.
TEST(MaterialDataSet, BitmapsAreSharedAndStoredOnceInADatabase)
{
    testing_support::TempDir dir;
    const std::string archive = (dir.Path() / "mats.mob").string();
    const std::string database = (dir.Path() / "mats.omb").string();
    {
        auto a = MakeMaterial("A", 0xFF808080u, 0x200);
        auto b = MakeMaterial("B", 0xFF808080u, 0x400);
        auto c = MakeMaterial("C", 0xFF204060u, 0x200);
        WriteArchive(archive, {a.get(), b.get(), c.get()});
    }
    {
        CSourceDataSet dataSet;
        ASSERT_TRUE(dataSet.LoadMobfile(archive.c_str(), kAssetMaterial));
        ExpectMaterials(dataSet, archive, "from the archive");
        ASSERT_TRUE(dataSet.SaveObjectSetToFile(database.c_str(), nullptr, false, nullptr));
    }
    const std::vector<uint8_t> bytes = ReadBytes(database);
    ASSERT_GT(bytes.size(), 16u + 48u);
    EXPECT_EQ(WordAt(bytes, 12), 5u); // two bitmaps, three materials
    EXPECT_EQ(WordAt(bytes, 16 + 20), uint32_t(kAssetBitmap));

    testing_support::LogCapture log;
    CSourceDataSet dataSet;
    ASSERT_TRUE(dataSet.LoadObjectSet(database.c_str(), nullptr, false));
    EXPECT_FALSE(log.Contains("could link find bitmap")) << log.Text();
    ExpectMaterials(dataSet, archive, "from the database");
    EXPECT_EQ(dataSet.GetSlotCount(), 5u);
}

// A material whose bitmap entry is not in the database loads with an empty
// bitmap and says so; one read embedded takes its bitmap from its own
// stream, outside any data set.
TEST(MaterialDataSet, MissingOrEmbeddedBitmaps)
{
    auto a = MakeMaterial("A", 0xFF808080u, 0x200);
    CMemoryIOStream written;
    ASSERT_TRUE(a->WriteToStream(written, false, true, nullptr));
    CSourceDataSet dataSet;
    {
        CMemoryIOStream stream;
        stream.SetMemory(written.GetMemory(), written.GetSize(), false);
        CMaterial embedded;
        ASSERT_TRUE(embedded.ReadFromStreamLocked(stream, true));
        EXPECT_EQ(embedded.GetTextureBitmap()->GetDataSet(), nullptr);
        EXPECT_EQ(dataSet.GetSlotCount(), 0u);
    }

    // A header in place of the bitmap, naming a digest no entry has.
    std::vector<uint8_t> bytes(written.GetMemory(), written.GetMemory() + written.GetSize());
    CMemoryIOStream bitmapBytes;
    ASSERT_TRUE(a->GetTextureBitmap()->WriteToStream(bitmapBytes, false, false, nullptr));
    ASSERT_GT(bytes.size(), size_t(bitmapBytes.GetSize()));
    const size_t bitmapAt = bytes.size() - size_t(bitmapBytes.GetSize());
    ASSERT_EQ(std::string(bytes.begin() + long(bitmapAt), bytes.begin() + long(bitmapAt) + 15),
              "Ombrel Co Asset");
    bytes.resize(bitmapAt + CSourceAsset::kHeaderFixedSize);
    for (size_t i = 0; i < 4; ++i)
        bytes[bitmapAt + 40 + i] = 0; // body size 0
    bytes[bitmapAt + 24] ^= 0xFF;     // another digest
    testing_support::LogCapture log;
    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), int(bytes.size()), false);
    CSourceAsset* read = nullptr;
    dataSet.LoadObjectFromStream(stream, kAssetMaterial, read, false, nullptr, false);
    EXPECT_EQ(read, nullptr);
    EXPECT_TRUE(log.Contains(
        "CMaterial - could link find bitmap from header only data stream! (mat name = A)\n"))
        << log.Text();
}

// LoadTextureFromFile takes a file, an archive entry or a place in a file;
// a material whose pixels were let go samples them again from the source.
TEST(MaterialDataSet, FilesByEntryAndPixelsReloadedForSampling)
{
    testing_support::TempDir dir;
    const std::string archive = (dir.Path() / "mats.mob").string();
    {
        auto a = MakeMaterial("A", 0xFF808080u, 0x200);
        auto c = MakeMaterial("C", 0xFF204060u, 0x200);
        WriteArchive(archive, {a.get(), c.get()});
    }
    CMaterial byEntry;
    ASSERT_TRUE(byEntry.LoadTextureFromFile((archive + "#1").c_str(), true));
    EXPECT_STREQ(byEntry.GetName(), "C");
    CMobReference entry(archive.c_str(), 1, -1);
    CMaterial byOffset;
    ASSERT_TRUE(byOffset.LoadTextureFromFile(
        (archive + "@" + std::to_string(entry.GetOffset())).c_str(), true));
    EXPECT_STREQ(byOffset.GetName(), "C");
    CMaterial missing;
    EXPECT_FALSE(missing.LoadTextureFromFile((archive + "#7").c_str(), true));
    EXPECT_FALSE(missing.LoadTextureFromFile((dir.Path() / "none.tex").string().c_str(), true));

    CTextureBitmap* bitmap = byEntry.GetTextureBitmap();
    bitmap->FreeStorage();
    ASSERT_FALSE(bitmap->HasPixels());
    CColor color;
    EXPECT_EQ(byEntry.SampleColor(color, {0.9f, 0.9f}, 0).GetWord(), 0xFF204060u);
    EXPECT_TRUE(bitmap->HasPixels());
}
