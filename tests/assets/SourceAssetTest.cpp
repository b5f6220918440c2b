/*
 * Checks the binary form of a source asset, and reference names, asset kinds and reference counts.
 * AssetBytes writes an asset to memory, with or without names and digest, and the tests compare
 * words at fixed offsets, cut or patch the bytes, and read them back. The layout is a 48-byte
 * header (tag at 0, version at 16, kind at 20, digest at 24, body size at 40, name count at 44),
 * then the names, each a length word and its characters, then the body. Parameter assets are given
 * their CParamManager before they are written or read.
 */
#include "assets/SourceAsset.h"
#include "assets/MobReference.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/ParameterAsset.h"
#include "assets/ReferenceName.h"
#include "core/CompressIOStream.h"
#include "core/RunningMD5Sum.h"
#include "tests/assets/AssetTestSupport.h"

#include <cstring>

using namespace asset_test;

namespace
{

class SourceAsset : public AssetTest
{
protected:
    SourceAsset() { m_Manager.RegisterBasicTypes(); }

    // A Number parameter asset holding value.
    CParameterAsset* NumberAsset(float value)
    {
        CParamDef* def = m_Manager.FindParamDef("Number");
        void* data = def->CreateValue();
        std::memcpy(data, &value, sizeof(value));
        auto* asset = new CParameterAsset(def, data);
        asset->SetParamManager(&m_Manager);
        return asset;
    }

    // Outlives the assets made in the tests, which point to it and to its definitions.
    CParamManager m_Manager;
};

TEST_F(SourceAsset, NumberAssetIsHeaderNamesAndNineteenByteBody)
{
    std::unique_ptr<CParameterAsset> asset(NumberAsset(1.0f));
    asset->AddName("data/ui/x.param");
    const std::vector<uint8_t> bytes = AssetBytes(*asset, true, true);

    // Header (48) + one name (4 + 15) + body (19).
    ASSERT_EQ(bytes.size(), 48u + 19u + 19u);
    // 16 bytes are compared: the 15 characters and the terminating zero.
    EXPECT_EQ(std::memcmp(bytes.data(), "Ombrel Co Asset", 16), 0);
    EXPECT_EQ(WordAt(bytes, 16), 1u);  // version
    EXPECT_EQ(WordAt(bytes, 20), 3u);  // kind
    EXPECT_EQ(WordAt(bytes, 40), 19u); // body size
    EXPECT_EQ(WordAt(bytes, 44), 1u);  // names
    EXPECT_EQ(WordAt(bytes, 48), 15u);

    // The digest is the MD5 of exactly the body, in the header and the asset.
    CRunningMD5Sum md5;
    md5.Restart();
    // The body starts at 48 + 4 + 15 = 67 and ends with the data at 86.
    md5.Update(bytes.data() + 67, 19);
    md5.Finish();
    EXPECT_EQ(std::memcmp(bytes.data() + 24, md5.GetDigestBytes(), 16), 0);
    EXPECT_EQ(std::memcmp(asset->GetDigest(), md5.GetDigestBytes(), 16), 0);
    EXPECT_TRUE(asset->HasDigest());

    // Read back.
    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), int(bytes.size()), false);
    CParameterAsset read;
    read.SetParamManager(&m_Manager);
    ASSERT_TRUE(read.ReadFromStream(stream, false));
    float value = 0;
    std::memcpy(&value, read.GetData(), sizeof(value));
    EXPECT_EQ(value, 1.0f);
    // The same pointer, not just an equal type: both definitions come from the one manager.
    EXPECT_EQ(read.GetDef(), asset->GetDef());
}

TEST_F(SourceAsset, HeaderWithoutNamesAndWithoutHashing)
{
    std::unique_ptr<CParameterAsset> asset(NumberAsset(2.0f));
    asset->AddName("x.param");
    const std::vector<uint8_t> bytes = AssetBytes(*asset, false, false);
    // The asset has a name, but with names left out the count is 0 and the body follows the header
    // at once.
    ASSERT_EQ(bytes.size(), 48u + 19u);
    EXPECT_EQ(WordAt(bytes, 44), 0u);
    EXPECT_EQ(WordAt(bytes, 40), 19u);
    EXPECT_FALSE(asset->HasDigest());
    EXPECT_EQ(WordAt(bytes, 24), 0x67452301u); // no digest: MD5's initial words
}

TEST_F(SourceAsset, CompressedStreamGetsTheSameBytesAsAFileCompressedAfterwards)
{
    std::unique_ptr<CParameterAsset> plain(NumberAsset(3.0f));
    const std::vector<uint8_t> expected = AssetBytes(*plain, false, true);

    auto* inner = new CMemoryIOStream();
    // With kKindNone nothing is packed, so the bytes in inner can be compared with those of a
    // plain write.
    CCompressIOStream compressed(inner, CCompressIOStream::kKindNone);
    ASSERT_TRUE(compressed.OpenFile("mem", true));
    std::unique_ptr<CParameterAsset> asset(NumberAsset(3.0f));
    ASSERT_TRUE(asset->WriteToStream(compressed, false, true, nullptr));
    // Ends the compressed output; only then are the bytes in inner taken as complete.
    ASSERT_TRUE(compressed.EndCompression());
    EXPECT_EQ(Contents(*inner), expected);
}

TEST_F(SourceAsset, NamesAreStoredRelativeToTheBaseFolder)
{
    CTestBitmap asset;
    asset.AddName("data/ui/x.mesh");
    asset.AddName("other/y.mesh"); // outside the base folder: kept whole, with a warning
    asset.AddName("da");           // shorter than the base folder
    const std::vector<uint8_t> bytes = AssetBytes(asset, true, false, "data/");
    // Of "data/ui/x.mesh" the 5 characters of "data/" go and 9 remain. The length word is at 48,
    // the text at 52 to 60.
    EXPECT_EQ(WordAt(bytes, 48), 9u);
    EXPECT_EQ(std::string(bytes.begin() + 52, bytes.begin() + 61), "ui/x.mesh");
    EXPECT_TRUE(m_Log.Contains("CSourceAsset: other/y.mesh is outside the base folder data/"));

    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), int(bytes.size()), false);
    CSourceAsset read;
    uint32_t bodySize = 0;
    // Reading puts the base folder in front of each of the names, so the two that were kept whole
    // come back longer than they went in.
    ASSERT_TRUE(read.SerializeHeader(stream, false, bodySize, true, "data/"));
    ASSERT_EQ(read.GetNames().size(), 3u);
    EXPECT_STREQ(read.GetNames()[0], "data/ui/x.mesh");
    EXPECT_STREQ(read.GetNames()[1], "data/other/y.mesh");
    EXPECT_STREQ(read.GetNames()[2], "data/da");
}

TEST_F(SourceAsset, DataWithoutTagIsReadAsBareBody)
{
    std::unique_ptr<CParameterAsset> asset(NumberAsset(5.0f));
    std::vector<uint8_t> bytes = AssetBytes(*asset, false, false);
    // Without names the header is exactly 48 bytes, so just the body is left. The bytes looked at
    // in search of the tag must still be read as part of it.
    bytes.erase(bytes.begin(), bytes.begin() + 48);
    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), int(bytes.size()), false);
    CParameterAsset read;
    read.SetParamManager(&m_Manager);
    ASSERT_TRUE(read.ReadFromStream(stream, false));
    float value = 0;
    std::memcpy(&value, read.GetData(), sizeof(value));
    EXPECT_EQ(value, 5.0f);
}

TEST_F(SourceAsset, BrokenHeadersAreRefused)
{
    CTestBitmap asset;
    asset.m_Pixels = "abc";
    asset.AddName("a.tex");
    const std::vector<uint8_t> good = AssetBytes(asset, true, false);
    // The edits below write whole words at 44 and 48, which need 52 bytes.
    ASSERT_GE(good.size(), 52u);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // 10 bytes end inside the 16-byte tag, and 50 inside the length word of the first name.
    cases.push_back({"cut in the tag", {good.begin(), good.begin() + 10}});
    cases.push_back({"cut in the names", {good.begin(), good.begin() + 50}});
    std::vector<uint8_t> manyNames = good;
    // Refused whatever the lengths of the names are: 4294967295 of them cannot fit in the bytes
    // that are left.
    PutWord(manyNames, 44, 0xFFFFFFFFu);
    cases.push_back({"name count past the end", manyNames});
    std::vector<uint8_t> longName = good;
    PutWord(longName, 48, 0x7FFFFFF0u);
    cases.push_back({"name length past the end", longName});
    for (const Case& c : cases)
    {
        CMemoryIOStream stream;
        stream.SetMemory(c.bytes.data(), int(c.bytes.size()), false);
        CSourceAsset read;
        uint32_t bodySize = 0;
        EXPECT_FALSE(read.SerializeHeader(stream, false, bodySize, true, nullptr)) << c.what;
    }
    EXPECT_TRUE(m_Log.Contains("CSourceAsset: 4294967295 names cannot fit"));
    EXPECT_TRUE(m_Log.Contains("CSourceAsset: name of 2147483632 bytes runs past the end"));
}

TEST_F(SourceAsset, ReleaseOutsideADataSet)
{
    // At count 0 a release deletes; from 1 it only counts down.
    auto* asset = new CTestBitmap();
    // Takes the count from 0 to 1; the first Release brings it back to 0 without deleting.
    asset->AddRef();
    asset->Release();
    EXPECT_EQ(asset->GetRefCount(), 0);
    asset->Release(); // deletes (the sanitizer would report a leak otherwise)
}

TEST(ReferenceName, ComposeAndParse)
{
    struct Case
    {
        const char* text;
        const char* file;
        int32_t index;
        int32_t kind;
        uint32_t offset;
    };
    // Index and kind are -1 and the offset is 0 where the text gives none. In "x$y#1" the '$'
    // stands before the '#', so it stays part of the file name.
    const Case cases[] = {
        {"a.mob#3$2", "a.mob", 3, 2, 0},
        {"a.mob#3", "a.mob", 3, -1, 0},
        {"a.mob@128", "a.mob", -1, -1, 128},
        {"a.mob@0", "a.mob", -1, -1, 0},
        {"data/ui/x.mesh", "data/ui/x.mesh", -1, -1, 0},
        {"x$y#1", "x$y", 1, -1, 0},
    };
    for (const Case& c : cases)
    {
        CMobReference reference;
        ParseReferenceName(c.text, reference);
        EXPECT_EQ(reference.GetFileName(), c.file) << c.text;
        EXPECT_EQ(reference.GetIndex(), c.index) << c.text;
        EXPECT_EQ(reference.GetKind(), c.kind) << c.text;
        EXPECT_EQ(reference.GetRawOffset(), c.offset) << c.text;
        std::string composed;
        ComposeReferenceName(reference, composed);
        // Offset 0 is the same as no offset, so "@0" is lost on the way back.
        EXPECT_EQ(composed, std::string(c.text) == "a.mob@0" ? "a.mob" : c.text);
    }
}

TEST(AssetKinds, NamesRanksAndCreation)
{
    EXPECT_STREQ(GetAssetKindName(4), "Bitmap");
    EXPECT_STREQ(GetAssetKindName(9), "Check This!");
    // A bitmap sorts before the materials that refer to it, and these before meshes.
    EXPECT_LT(GetAssetKindSortRank(kAssetBitmap), GetAssetKindSortRank(kAssetMaterial));
    EXPECT_LT(GetAssetKindSortRank(kAssetMaterial), GetAssetKindSortRank(kAssetMesh));
    EXPECT_EQ(CreateAssetOfKind(0), nullptr);
    EXPECT_EQ(CreateAssetOfKind(77), nullptr);
    std::unique_ptr<CSourceAsset> parameter(CreateAssetOfKind(kAssetParameter));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetKind(), kAssetParameter);
}

} // namespace
