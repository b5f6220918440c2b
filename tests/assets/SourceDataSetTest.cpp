/*
 * Checks the data set that loads assets by file name, from archives and from databases, and keeps
 * one copy of equal ones. An asset gets its slot through AddObject or a lookup that loads it;
 * after that it is found by its names, letter case ignored, or by the digest of its body. A loaded
 * file whose body is already present adds its name to the existing asset instead of taking a new
 * slot. The tests cover sharing and release, conversion of source files, saving and reloading, and
 * damaged data, often with a fresh CSourceDataSet so that nothing is answered from memory.
 */
#include "assets/SourceDataSet.h"
#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "assets/ParamManager.h"
#include "assets/ParameterAsset.h"
#include "core/Files.h"
#include "tests/assets/AssetTestSupport.h"

#include <cstring>
#include <fstream>

using namespace asset_test;
namespace fs = std::filesystem;

namespace
{

// Tells whether the source image was read or the converted .tex was taken; the fixture sets it
// back to 0.
int g_TargaLoads = 0;

// The material code's Targa loading, as the tests need it: the file's bytes
// become the material's name.
CSourceAsset* LoadTestTarga(const CMobReference& reference, uint32_t /*flags*/)
{
    ++g_TargaLoads;
    std::ifstream in(reference.GetFileName(), std::ios::binary);
    if (!in)
        return nullptr;
    auto* material = new CTestMaterial();
    material->m_Name.assign(std::istreambuf_iterator<char>(in), {});
    return material;
}

class DataSet : public AssetTest
{
protected:
    // The loader is one setting shared by all data sets, so the previous one is kept and the
    // destructor puts it back.
    DataSet() : m_PreviousTarga(SetTargaAssetLoader(LoadTestTarga)) { g_TargaLoads = 0; }
    ~DataSet() override { SetTargaAssetLoader(m_PreviousTarga); }

    // A single-asset file of a material with that name.
    std::string WriteMaterialFile(const char* file, const char* name)
    {
        CTestMaterial material;
        material.m_Name = name;
        const std::string path = PathOf(file);
        // Written without names and with a digest, so two files with the same material name are
        // equal byte for byte.
        WriteBytes(path, AssetBytes(material, false, true));
        return path;
    }

    TargaAssetLoader m_PreviousTarga;
};

TEST_F(DataSet, IdenticalBodiesAreStoredOnce)
{
    const std::string a = WriteMaterialFile("a.tex", "same");
    const std::string b = WriteMaterialFile("b.tex", "same");
    const std::string c = WriteMaterialFile("c.tex", "other");
    CSourceDataSet dataSet;
    CSourceAsset* first = dataSet.GetObjectByName(a.c_str());
    ASSERT_NE(first, nullptr);
    // b.tex has the same digest as a.tex, so the asset already loaded is returned and gains a
    // second name.
    EXPECT_EQ(dataSet.GetObjectByName(b.c_str()), first);
    EXPECT_NE(dataSet.GetObjectByName(c.c_str()), first);
    EXPECT_EQ(first->GetNames().size(), 2u);
    EXPECT_EQ(dataSet.FindByDigest(first->GetDigest()), first);

    // Requested again (letter case ignored) without touching the file.
    fs::remove(a);
    std::string upper = a;
    upper.replace(upper.size() - 5, 5, "A.TEX");
    EXPECT_EQ(dataSet.GetObjectByName(upper.c_str()), first);

    // One reference released: unloaded, and its slot is reused next.
    const int32_t slot = first->GetSlotIndex();
    // The count goes 0, 1, 0. In a data set, coming back to 0 unloads the asset, while an asset
    // outside one stays until a release at 0.
    first->AddRef();
    first->Release();
    EXPECT_EQ(dataSet.GetObjectByIndex(slot), nullptr);
    EXPECT_FALSE(dataSet.IsKnownName(b.c_str()) && dataSet.GetObjectIndexByName(a.c_str()) >= 0);
    // b.tex is still on disk, unlike a.tex, so it loads anew and takes the freed slot.
    CSourceAsset* again = dataSet.GetObjectByName(b.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetSlotIndex(), slot);
}

TEST_F(DataSet, TargaSourceConvertsToTexAndIsThenReadFromIt)
{
    const std::string tga = PathOf("x.tga");
    const std::string tex = PathOf("x.tex");
    WriteBytes(tga, {'p', 'i', 'x'});
    {
        // Each block has its own data set, so the asset must come from disk and not from a name
        // already known.
        CSourceDataSet dataSet;
        auto* material = static_cast<CTestMaterial*>(dataSet.GetObjectByName(tga.c_str()));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->m_Name, "pix");
        EXPECT_TRUE(material->HasDigest());
        EXPECT_EQ(g_TargaLoads, 1);
        ASSERT_TRUE(fs::exists(tex));
        EXPECT_TRUE(m_Log.Contains("Saving File " + tex + "... Success!"));
    }
    // x.tex is newer: the source is not read.
    fs::last_write_time(tga, fs::last_write_time(tex) - std::chrono::seconds(10));
    {
        CSourceDataSet dataSet;
        auto* material = static_cast<CTestMaterial*>(dataSet.GetObjectByName(tga.c_str()));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->m_Name, "pix");
        EXPECT_EQ(material->GetKind(), kAssetMaterial);
        EXPECT_EQ(g_TargaLoads, 1);
    }
    // The source changed later: converted again.
    WriteBytes(tga, {'n', 'e', 'w'});
    // Set by hand, 10 seconds apart, since two writes in quick succession may get times too close
    // to tell which is newer.
    fs::last_write_time(tga, fs::last_write_time(tex) + std::chrono::seconds(10));
    {
        CSourceDataSet dataSet;
        auto* material = static_cast<CTestMaterial*>(dataSet.GetObjectByName(tga.c_str()));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->m_Name, "new");
        EXPECT_EQ(g_TargaLoads, 2);
    }
}

TEST_F(DataSet, ParameterTextBecomesAParameterAsset)
{
    CParamManager manager;
    manager.RegisterBasicTypes();
    const std::string path = PathOf("speed.const");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // data set reads it.
    std::ofstream(path) << "Number = 4.5\n";
    CSourceDataSet dataSet;
    // Set before the lookup, which needs the manager's types to turn the text into a value.
    dataSet.SetParamManager(&manager);
    CSourceAsset* asset = dataSet.GetObjectByName(path.c_str());
    ASSERT_NE(asset, nullptr);
    ASSERT_EQ(asset->GetKind(), kAssetParameter);
    void* data = dataSet.GetParameterData(path.c_str(), manager.FindParamDef("Number"));
    ASSERT_NE(data, nullptr);
    float value = 0;
    std::memcpy(&value, data, sizeof(value));
    EXPECT_EQ(value, 4.5f);
    // The asset holds a Number, so asking for it as an Integer gives null instead of the bytes of
    // a float.
    EXPECT_EQ(dataSet.GetParameterData(path.c_str(), manager.FindParamDef("Integer")), nullptr);
}

TEST_F(DataSet, NameBoundToAnotherAssetKeepsTheFirstBinding)
{
    CSourceDataSet dataSet;
    auto* one = new CTestBitmap();
    auto* two = new CTestBitmap();
    // Neither bitmap has been hashed, so although equal they stay two assets.
    dataSet.AddObject(one, false);
    dataSet.AddObject(two, false);
    EXPECT_TRUE(dataSet.RegisterReferenceName(one, "shared.tex"));
    EXPECT_FALSE(dataSet.RegisterReferenceName(two, "SHARED.tex"));
    EXPECT_EQ(dataSet.GetObjectByName("shared.tex"), one);
    EXPECT_TRUE(m_Log.Contains(
        "CSourceDataSet: Warning -- Two different objects share same filename! SHARED.tex"));
    // The refused name is not left in the asset's own list either.
    EXPECT_TRUE(two->GetNames().empty());
}

TEST_F(DataSet, NukeKeepsUnreferencedPersistentAssets)
{
    CSourceDataSet dataSet;
    auto* kept = new CTestBitmap();
    kept->SetFlags(CSourceAsset::kPersistent);
    kept->AddName("transition.mesh");
    dataSet.AddObject(kept, false);
    // It lacks the persistent flag, so it is not counted among the skipped objects.
    dataSet.AddObject(new CTestBitmap(), false);
    dataSet.Nuke();
    EXPECT_TRUE(m_Log.Contains("CSourceData: Skipping Nuke of Asset transition.mesh"));
    EXPECT_TRUE(m_Log.Contains("CSourceDataSet: Skipped 1 persistent objects on Nuke!"));
    EXPECT_EQ(dataSet.GetObjectByName("transition.mesh"), kept);
    // Ends the special treatment, so that the kept asset can go with the data set.
    dataSet.SetSkipPersistent(false);
}

// A data set holding a material whose bitmap belongs to the data set too.
class Database : public DataSet
{
protected:
    // AddObject hands the assets over, so Fill deletes none of them. ASSERT_TRUE needs a function
    // that returns void; on failure it leaves Fill, not the calling test.
    void Fill(CSourceDataSet& dataSet)
    {
        auto* bitmap = new CTestBitmap();
        bitmap->m_Pixels = "rgba";
        bitmap->AddName("data/tex/wood.bmp");
        auto* material = new CTestMaterial();
        material->m_Name = "wood";
        material->AddName("data/tex/wood.tex");
        material->SetBitmap(bitmap);
        auto* other = new CTestMaterial();
        other->m_Name = "plain";
        other->AddName("data/tex/plain.tex");
        // Hashed as they are added: bodies written to memory.
        for (CSourceAsset* asset : std::initializer_list<CSourceAsset*>{bitmap, material, other})
        {
            // The stream is thrown away; the write is done for the digest it leaves in the asset.
            CMemoryIOStream scratch;
            ASSERT_TRUE(asset->WriteToStream(scratch, false, true, nullptr));
            dataSet.AddObject(asset, false);
        }
    }
};

TEST_F(Database, RoundTripsWithBitmapsBeforeMaterials)
{
    const std::string path = PathOf("assets.omb");
    {
        CSourceDataSet dataSet;
        Fill(dataSet);
        ASSERT_TRUE(dataSet.SaveObjectSetToFile(path.c_str(), nullptr, false, "data/"));
    }
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // The database starts with 16 bytes: the tag's length at 0, the tag at 4 and the entry count
    // at 12. The first entry's 48-byte header follows, then its names.
    ASSERT_GT(bytes.size(), 16u + 48u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "OmDB");
    EXPECT_EQ(WordAt(bytes, 12), 3u);
    // The kind stands 20 bytes into the entry's header. With bitmaps first, a material's bitmap is
    // already loaded when the material is read.
    EXPECT_EQ(WordAt(bytes, 16 + 20), uint32_t(kAssetBitmap)); // the first entry
    // Names are stored relative to the base folder.
    EXPECT_EQ(WordAt(bytes, 16 + 48), std::strlen("tex/wood.bmp"));

    for (bool compress : {false, true})
    {
        const std::string file = PathOf(compress ? "c.omb" : "u.omb");
        {
            CSourceDataSet dataSet;
            Fill(dataSet);
            ASSERT_TRUE(dataSet.SaveObjectSetToFile(file.c_str(), nullptr, compress, "data/"));
        }
        CSourceDataSet dataSet;
        // The call is the same for both files, so the loader has to see for itself whether the
        // data is compressed.
        ASSERT_TRUE(dataSet.LoadObjectSet(file.c_str(), "data/", false));
        auto* material = static_cast<CTestMaterial*>(dataSet.GetObjectByName("data/tex/wood.tex"));
        CSourceAsset* bitmap = dataSet.GetObjectByName("data/tex/wood.bmp");
        ASSERT_NE(material, nullptr);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(material->m_pBitmap, bitmap); // the reference-only entry found it
        EXPECT_EQ(static_cast<CTestBitmap*>(bitmap)->m_Pixels, "rgba");
        ASSERT_NE(dataSet.GetObjectByName("data/tex/plain.tex"), nullptr);

        // A second load shares everything and adds nothing.
        const size_t slots = dataSet.GetSlotCount();
        // The digests are known by now, so each entry is matched to an asset that already has its
        // slot.
        ASSERT_TRUE(dataSet.LoadObjectSet(file.c_str(), "data/", false));
        EXPECT_EQ(dataSet.GetSlotCount(), slots);
        // Read under another base folder the names land under it.
        ASSERT_TRUE(dataSet.LoadObjectSet(file.c_str(), "mod/", false));
        // The stored "tex/wood.tex" now becomes "mod/tex/wood.tex", one more name for the same
        // asset.
        EXPECT_EQ(dataSet.GetObjectByName("mod/tex/wood.tex"), material);
    }
}

TEST_F(Database, SavingHashesUnhashedAssetsAndMergesDuplicates)
{
    const std::string path = PathOf("merged.omb");
    {
        CSourceDataSet dataSet;
        for (const char* name : {"one.bmp", "two.bmp"})
        {
            // Same pixels, different names and not hashed yet, so both have a slot of their own
            // until the save.
            auto* bitmap = new CTestBitmap();
            bitmap->m_Pixels = "same";
            bitmap->AddName(name);
            dataSet.AddObject(bitmap, false);
        }
        CSourceAsset* one = dataSet.GetObjectByName("one.bmp");
        // Saving hashes both, finds equal digests and merges the second into the first, so the
        // pointer one can still be used below.
        ASSERT_TRUE(dataSet.SaveObjectSetToFile(path.c_str(), nullptr, true, nullptr));
        EXPECT_TRUE(m_Log.Contains("merged into duplicate! (count = 2)"));
        EXPECT_TRUE(one->HasDigest());
        EXPECT_EQ(dataSet.GetObjectByName("two.bmp"), dataSet.GetObjectByName("one.bmp"));
    }
    CSourceDataSet dataSet;
    ASSERT_TRUE(dataSet.LoadObjectSet(path.c_str(), nullptr, false));
    CSourceAsset* loaded = dataSet.GetObjectByName("one.bmp");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(dataSet.GetObjectByName("two.bmp"), loaded);
}

// Names the loader makes up to find an entry (the bitmap's place in the
// database it reads) are not saved: load, save, load, save gives the same
// assets and the same bytes, also for a bitmap without a name of its own.
TEST_F(Database, ResavingGivesTheSameFile)
{
    const std::string first = PathOf("first.omb");
    {
        CSourceDataSet dataSet;
        Fill(dataSet);
        auto* unnamed = new CTestBitmap();
        unnamed->m_Pixels = "nameless";
        CMemoryIOStream scratch;
        ASSERT_TRUE(unnamed->WriteToStream(scratch, false, true, nullptr));
        dataSet.AddObject(unnamed, false);
        ASSERT_TRUE(dataSet.SaveObjectSetToFile(first.c_str(), nullptr, false, nullptr));
    }
    const std::vector<uint8_t> firstBytes = ReadBytes(first);
    std::string from = first;
    for (const char* next : {"second.omb", "third.omb"})
    {
        SCOPED_TRACE(next);
        CSourceDataSet dataSet;
        ASSERT_TRUE(dataSet.LoadObjectSet(from.c_str(), nullptr, false));
        EXPECT_EQ(dataSet.GetSlotCount(), 4u);
        // The bitmaps are found at their places in the file they came from.
        CSourceAsset* bitmap = dataSet.GetObjectByName((from + "@16").c_str());
        // Offset 16 is the first entry, straight after the tag and the count; the name was made
        // from the file's path and that offset.
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetKind(), uint32_t(kAssetBitmap));
        for (const char* name : {"data/tex/wood.tex", "data/tex/plain.tex", "data/tex/wood.bmp"})
            EXPECT_NE(dataSet.GetObjectByName(name), nullptr) << name;
        const std::string path = PathOf(next);
        ASSERT_TRUE(dataSet.SaveObjectSetToFile(path.c_str(), nullptr, false, nullptr));
        // If the made-up names were saved, the new file would carry the path of the one before it
        // and differ.
        EXPECT_EQ(ReadBytes(path), firstBytes);
        from = path;
    }
}

// An entry the loader cannot take is not saved: neither an asset of no kind
// (an archive entry of no known kind) nor a Header entry (a bare header,
// which the game's loaders refuse), so the database reads back whole.
TEST_F(Database, EntriesOfNoKindAndHeaderEntriesAreNotSaved)
{
    CTestBitmap bitmap;
    bitmap.m_Pixels = "rgba";
    const std::vector<uint8_t> bitmapBytes = AssetBytes(bitmap, false, true);
    CTestBitmap other;
    other.m_Pixels = "header of its own";
    std::vector<uint8_t> headerBytes = AssetBytes(other, false, true);
    // The kind is in the header, outside the hashed body, so the digest still fits.
    PutWord(headerBytes, 20, kAssetHeader); // the entry's own header says "Header"
    const std::vector<uint8_t> bare = {'n', 'o', ' ', 'h', 'e', 'a', 'd', 'e', 'r'};
    const std::string archive = PathOf("odd.mob");
    // Three parallel lists, with one item in each for every entry.
    ASSERT_TRUE(UpdateMobfile(
        archive.c_str(), {bare.data(), headerBytes.data(), bitmapBytes.data()},
        {uint32_t(bare.size()), uint32_t(headerBytes.size()), uint32_t(bitmapBytes.size())},
        {0, 1, 2}, nullptr, nullptr));
    const std::string database = PathOf("odd.omb");
    {
        CSourceDataSet dataSet;
        // Entries without a header are taken as the default kind, here Header.
        ASSERT_TRUE(dataSet.LoadMobfile(archive.c_str(), kAssetHeader));
        CSourceAsset* none = dataSet.GetObjectByName((archive + "#0").c_str());
        ASSERT_NE(none, nullptr);
        // Nine bytes without a tag become an asset of no kind, since the default kind given is
        // Header.
        EXPECT_EQ(none->GetKind(), uint32_t(kAssetUndefined));
        ASSERT_NE(dataSet.GetObjectByName((archive + "#1").c_str()), nullptr);
        EXPECT_EQ(dataSet.GetObjectByName((archive + "#1").c_str())->GetKind(),
                  uint32_t(kAssetHeader));
        ASSERT_TRUE(dataSet.SaveObjectSetToFile(database.c_str(), nullptr, true, nullptr));
        EXPECT_TRUE(m_Log.Contains("CSourceDataSet::SaveObjectSet: Skipping an asset of no kind"));
    }
    for (const bool headerOnly : {false, true})
    {
        SCOPED_TRACE(headerOnly ? "header-only entries allowed" : "no header-only entries");
        // Otherwise messages from the load and save above, or from the first pass, would count in
        // the checks at the end.
        m_Log.Clear();
        CSourceDataSet dataSet;
        ASSERT_TRUE(dataSet.LoadObjectSet(database.c_str(), nullptr, headerOnly));
        CSourceAsset* read = dataSet.GetObjectByName((archive + "#2").c_str());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(static_cast<CTestBitmap*>(read)->m_Pixels, "rgba");
        // The names are those given by the archive and saved with the entries; the two skipped
        // entries left none behind.
        EXPECT_EQ(dataSet.GetObjectByName((archive + "#0").c_str()), nullptr);
        EXPECT_EQ(dataSet.GetObjectByName((archive + "#1").c_str()), nullptr);
        EXPECT_FALSE(m_Log.Contains("Could not reference object (header only)"));
        EXPECT_FALSE(m_Log.Contains("Null Asset loop"));
    }
}

TEST_F(Database, EmptyDataSetSavesNothing)
{
    CSourceDataSet dataSet;
    CMemoryIOStream stream;
    // An empty set succeeds on a stream without writing a single byte, not even the tag, whereas
    // saving it to a file reports failure.
    EXPECT_TRUE(dataSet.SaveObjectSet(stream, nullptr, nullptr));
    EXPECT_EQ(stream.GetSize(), 0);
    // Nothing to write is no database file.
    EXPECT_FALSE(dataSet.SaveObjectSetToFile(PathOf("empty.omb").c_str(), nullptr, true, nullptr));
    EXPECT_FALSE(std::filesystem::exists(PathOf("empty.omb")));
}

TEST_F(Database, BrokenDatabasesFailCleanly)
{
    const std::string path = PathOf("good.omb");
    {
        CSourceDataSet dataSet;
        Fill(dataSet);
        // Uncompressed, so that the words changed below sit at known offsets.
        ASSERT_TRUE(dataSet.SaveObjectSetToFile(path.c_str(), nullptr, false, nullptr));
    }
    const std::vector<uint8_t> good = ReadBytes(path);
    const size_t firstEntry = 16;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens; // the tag and the count were read
        const char* log;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, false, "is not an asset database"});
    cases.push_back(
        {"cut in the tag", {good.begin(), good.begin() + 6}, false, "is not an asset database"});
    std::vector<uint8_t> tag = good;
    tag[5] = 'X';
    cases.push_back({"wrong tag", tag, false, "is not an asset database"});
    std::vector<uint8_t> tagLength = good;
    PutWord(tagLength, 0, 0x7FFFFFFFu);
    cases.push_back({"huge tag length", tagLength, false, "is not an asset database"});
    std::vector<uint8_t> count = good;
    // The count claims 4294967295 entries, but three are there, so loading stops at index 3.
    PutWord(count, 12, 0xFFFFFFFFu);
    cases.push_back({"oversized count", count, true, "breaks off at entry 3"});
    cases.push_back({"cut in an entry", {good.begin(), good.end() - 3}, true, "Null Asset loop"});
    std::vector<uint8_t> names = good;
    // In an entry's header the name count is at 44, the body size at 40 and the kind at 20.
    PutWord(names, firstEntry + 44, 0x40000000u);
    cases.push_back({"oversized name count", names, true, "CSourceAsset: name"});
    std::vector<uint8_t> body = good;
    PutWord(body, firstEntry + 40, 0x7FFFFFF0u);
    cases.push_back({"oversized body", body, true, "runs past the end"});
    std::vector<uint8_t> kind = good;
    PutWord(kind, firstEntry + 20, 99);
    cases.push_back({"unknown kind", kind, true, "unknown kind 99"});

    for (const Case& c : cases)
    {
        m_Log.Clear();
        const std::string file = PathOf("broken.omb");
        WriteBytes(file, c.bytes);
        CSourceDataSet dataSet;
        // Once the tag and the count are read the load returns true even when an entry breaks, so
        // the log is what tells of the damage.
        EXPECT_EQ(dataSet.LoadObjectSet(file.c_str(), nullptr, false), c.opens) << c.what;
        EXPECT_TRUE(m_Log.Contains(c.log)) << c.what << "\n" << m_Log.Text();
    }
}

TEST_F(DataSet, MobArchiveLoadsEveryEntryUnderItsEntryName)
{
    CTestBitmap a, b;
    a.m_Pixels = "same";
    b.m_Pixels = "other";
    const std::vector<uint8_t> sameBytes = AssetBytes(a, false, true);
    const std::vector<uint8_t> otherBytes = AssetBytes(b, false, true);
    const std::string path = PathOf("m_materials.mob");
    // Entries 0 and 2 are the same bytes, so they share one asset under two names.
    const std::vector<const uint8_t*> data{sameBytes.data(), otherBytes.data(), sameBytes.data()};
    ASSERT_TRUE(UpdateMobfile(
        path.c_str(), data,
        {uint32_t(sameBytes.size()), uint32_t(otherBytes.size()), uint32_t(sameBytes.size())},
        {0, 1, 2}, nullptr, nullptr));
    {
        CSourceDataSet dataSet;
        ASSERT_TRUE(dataSet.LoadMobfile(path.c_str(), 0));
        // The entries lie back to back, so the stream already stands at the next one after each
        // read.
        EXPECT_FALSE(m_Log.Contains("seeking"));
        CSourceAsset* first = dataSet.GetObjectByName((path + "#0").c_str());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(dataSet.GetObjectByName((path + "#2").c_str()), first);
        EXPECT_NE(dataSet.GetObjectByName((path + "#1").c_str()), first);
        // Counts the records of the archive: 3, though they give only two assets.
        EXPECT_EQ(dataSet.CountMobfileEntries(path.c_str(), -1), 3u);
    }
    {
        // One entry by reference.
        CSourceDataSet dataSet;
        CMobReference reference(path.c_str(), 1, -1);
        CSourceAsset* asset = dataSet.GetObjectByReference(reference, 0);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(static_cast<CTestBitmap*>(asset)->m_Pixels, "other");
        EXPECT_EQ(dataSet.GetObjectByName((path + "#1").c_str()), asset);
    }

    // Padding after the first entry: one seek, every entry still loads.
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The records are 80 bytes each and start at 8, so the second is at 88 and the third at 168;
    // the offset of an entry's data is 72 bytes into its record.
    const uint32_t secondOffset = WordAt(bytes, 88 + 72);
    // Five zero bytes go in before the second entry, so the offsets of the second and the third
    // both grow by 5. The gap is crossed once, as the third still follows the second directly.
    bytes.insert(bytes.begin() + secondOffset, 5, 0);
    PutWord(bytes, 88 + 72, secondOffset + 5);
    PutWord(bytes, 168 + 72, WordAt(bytes, 168 + 72) + 5);
    WriteBytes(path, bytes);
    m_Log.Clear();
    CSourceDataSet dataSet;
    ASSERT_TRUE(dataSet.LoadMobfile(path.c_str(), 0));
    EXPECT_TRUE(m_Log.Contains("CSourceDataSet::LoadMobfile -- seeking 5 bytes"));
    EXPECT_NE(dataSet.GetObjectByName((path + "#1").c_str()), nullptr);
}

TEST_F(DataSet, EmptyMobEntriesHoldNoAsset)
{
    CTestBitmap a, b;
    a.m_Pixels = "first";
    b.m_Pixels = "third";
    const std::vector<uint8_t> first = AssetBytes(a, false, true);
    const std::vector<uint8_t> third = AssetBytes(b, false, true);
    const std::string path = PathOf("gap.mob");
    // The empty entry starts where the third does.
    ASSERT_TRUE(UpdateMobfile(path.c_str(), {first.data(), nullptr, third.data()},
                              {uint32_t(first.size()), 0, uint32_t(third.size())}, {0, 1, 2},
                              nullptr, nullptr));
    {
        CSourceDataSet dataSet;
        ASSERT_TRUE(dataSet.LoadMobfile(path.c_str(), 0));
        CSourceAsset* last = dataSet.GetObjectByName((path + "#2").c_str());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(static_cast<CTestBitmap*>(last)->m_Pixels, "third");
        // A second name would mean that the empty entry "#1" was taken for the third, whose start
        // it shares. GetNames()[1] is evaluated only when the check fails, and then that name
        // exists.
        EXPECT_FALSE(last->GetNames().size() > 1) << last->GetNames()[1];
    }
    CSourceDataSet dataSet;
    CMobReference reference(path.c_str(), 1, -1);
    // An empty entry gives null, not the asset that starts at the same offset.
    EXPECT_EQ(dataSet.GetObjectByReference(reference, 0), nullptr);
}

TEST_F(DataSet, BrokenMobEntriesAreSkippedAndBrokenTablesRefused)
{
    CTestBitmap a;
    a.m_Pixels = "abc";
    std::vector<uint8_t> entry = AssetBytes(a, false, true);
    std::vector<uint8_t> damaged = entry;
    PutWord(damaged, 20, 99); // unknown kind
    const std::string path = PathOf("d.mob");
    ASSERT_TRUE(UpdateMobfile(path.c_str(), {damaged.data(), entry.data()},
                              {uint32_t(damaged.size()), uint32_t(entry.size())}, {0, 1}, nullptr,
                              nullptr));
    {
        CSourceDataSet dataSet;
        ASSERT_TRUE(dataSet.LoadMobfile(path.c_str(), 0));
        // The damaged entry is logged and passed over; the call still succeeds and goes on to
        // entry 1.
        EXPECT_TRUE(m_Log.Contains("index 0 failed to load!"));
        EXPECT_NE(dataSet.GetObjectByName((path + "#1").c_str()), nullptr);
    }
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The word at 4 is the number of records; 0x01000000 is 16777216, far more than this file
    // holds.
    PutWord(bytes, 4, 0x01000000u);
    WriteBytes(path, bytes);
    CSourceDataSet dataSet;
    EXPECT_FALSE(dataSet.LoadMobfile(path.c_str(), 0));
    EXPECT_TRUE(m_Log.Contains("promises 16777216 records"));

    // No records at all: nothing loads, and that is no failure.
    const std::string empty = PathOf("e.mob");
    WriteBytes(empty, {2, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(dataSet.LoadMobfile(empty.c_str(), 0));
}

} // namespace
