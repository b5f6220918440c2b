/*
 * Exercises CMaterial by itself: the flags it derives from its bitmap and blend state, its streams
 * and their digests, cube maps, copies, files on disk and loading from several threads. GiveBitmap
 * makes tiny materials for the flag tables, while the stream tests start from the fixture
 * material, write it to bytes and read those into a fresh object. The broken-stream test patches
 * such bytes at fixed offsets, so it depends on the order in which the material writes its fields.
 * Most expected values, such as the colour 0x80FF0000 or the words 7, 11 and 13, are those set by
 * MakeMaterial.
 */
#include "mesh/Material.h"
#include "core/RunningMD5Sum.h"
#include "mesh/AnimTrack.h"
#include "mesh/Cubemap.h"
#include "mesh/TextureBitmap.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using mesh_testing::kA, mesh_testing::kB, mesh_testing::kG, mesh_testing::kR;
using mesh_testing::ReadFrom;
using mesh_testing::WrittenBytes;

namespace
{
// The channel masks are the same in both variants, so whether the material counts as having alpha
// depends on the texels: with alpha, the second of the two has alpha 0.
void GiveBitmap(CMaterial& material, bool withAlpha)
{
    const uint32_t pixels[2] = {0xFF808080u, withAlpha ? 0x00808080u : 0xFF808080u};
    material.InitFromPixels(pixels, 4, 2, 1, kR, kG, kB, kA, 0, "Table");
}

std::vector<uint8_t> MaterialBytes(CMaterial& material)
{
    return WrittenBytes([&](CIOStream& s) { return material.WriteStream(s); });
}
} // namespace

TEST(Material, BlendStateAndDerivedFlags)
{
    constexpr uint32_t kHasAlpha = CMaterial::kTextureHasAlpha;
    constexpr uint32_t kBlended = CMaterial::kAlphaBlended;
    constexpr uint32_t k300 = CMaterial::kBlendMode300;
    constexpr uint32_t kOpaque = CMaterial::kOpaque;
    struct Case
    {
        const char* what;
        bool alpha;
        // Both sets of flags are added to the material before its state is derived; mode is what
        // the test asks for, and expectedMode is what the material settles on.
        uint32_t materialFlags, extraRenderFlags, mode;
        uint32_t expectedMode, expectedDerived, expectedAlphaRef;
    };
    // A refused mode falls back to 0: without alpha, 0x300 ends as mode 0 with kOpaque, but the
    // material flag 0x100000 makes the same request succeed. The reference 0x40 survives only in
    // the rows that have alpha and mode 0x200 or 0x300; the other rows expect 0.
    const Case cases[] = {
        {"0x300 refused without alpha", false, 0, 0, 0x300, 0, kOpaque, 0},
        {"0x200 accepted without alpha", false, 0, 0, 0x200, 0x200, 0, 0},
        {"0x400 accepted without alpha", false, 0, 0, 0x400, 0x400, kOpaque, 0},
        {"0x500 accepted without alpha", false, 0, 0, 0x500, 0x500, kOpaque, 0},
        {"0x600 refused without alpha", false, 0, 0, 0x600, 0, kOpaque, 0},
        {"alpha with 0x200 keeps the reference", true, 0, 0, 0x200, 0x200, kHasAlpha | kBlended,
         0x40},
        {"alpha with 0x300", true, 0, 0, 0x300, 0x300, kHasAlpha | kBlended | k300, 0x40},
        {"alpha with 0x400 drops the reference", true, 0, 0, 0x400, 0x400, kHasAlpha | kOpaque, 0},
        {"translucent group takes any mode", false, 0x100000, 0, 0x300, 0x300, kBlended | k300, 0},
        {"group with bit 0x1 is not translucent", false, 0x200001, 0, 0x600, 0, kBlended | kOpaque,
         0},
        {"forced opaque", true, 0, CMaterial::kForceOpaque, 0x200, 0x200,
         kHasAlpha | kBlended | kOpaque, 0x40},
    };
    for (const Case& c : cases)
    {
        CMaterial material;
        GiveBitmap(material, c.alpha);
        material.m_MaterialFlags |= c.materialFlags;
        material.m_RenderFlags |= c.extraRenderFlags;
        // The extra flags must be in place before this call and before SetBlendState, because they
        // decide which modes are accepted.
        material.UpdateDerivedFlags();
        material.SetBlendState(c.mode, 0x40, 0x1234, c.mode == 0x300);
        EXPECT_EQ(material.GetBlendMode(), c.expectedMode) << c.what;
        EXPECT_EQ(material.m_RenderFlags & (kHasAlpha | kBlended | k300 | kOpaque),
                  c.expectedDerived)
            << c.what;
        EXPECT_EQ(material.m_RenderFlags & CMaterial::kAlphaRefMask, c.expectedAlphaRef) << c.what;
        // Only the low byte of the parameter is compared: 0x1234 & 0xFF is 0x34.
        EXPECT_EQ(material.m_BlendParameter & 0xFF, 0x34u) << c.what;
        // The comparison uses the requested mode and not the accepted one, so two-sided drawing is
        // expected even in the row where 0x300 itself is refused.
        EXPECT_EQ((material.m_MaterialFlags & CMaterial::kTwoSided) != 0, c.mode == 0x300)
            << c.what;
    }

    // Without a bitmap nothing is derived.
    CMaterial bare;
    bare.m_RenderFlags = 0x12345u;
    bare.UpdateDerivedFlags();
    EXPECT_EQ(bare.m_RenderFlags, 0x12345u);
}

TEST(Material, ConstantOpacity)
{
    struct Case
    {
        float opacity;
        uint32_t mode;
        bool expected;
    };
    // An opacity of 0.5 turns constant opacity on and the unset value -1 does not. Zero depends on
    // the blend mode: off with mode 0, on with 0x400, which is why the mode is set before the
    // opacity.
    const Case cases[] = {
        {0.5f, 0, true}, {0.0f, 0, false}, {0.0f, 0x400, true}, {-1.0f, 0, false}};
    for (const Case& c : cases)
    {
        CMaterial material;
        GiveBitmap(material, false);
        material.SetBlendState(c.mode, 0, 0, false);
        material.SetOpacity(c.opacity);
        EXPECT_EQ((material.m_RenderFlags & CMaterial::kConstantOpacity) != 0, c.expected)
            << c.opacity << " " << c.mode;
    }
}

TEST(Material, StreamRoundTripKeepsEverySetting)
{
    auto material = mesh_testing::MakeMaterial();
    material->SetOpacity(-1.0f); // not set: loads as fully opaque
    const auto bytes = MaterialBytes(*material);
    ASSERT_FALSE(bytes.empty());
    CMemoryIOStream stream;
    ReadFrom(stream, bytes);
    CMaterial read;
    // A wrong version is put in first, so the 4104 checked below can only come from the read.
    read.m_FormatVersion = 4102;
    ASSERT_TRUE(read.ReadFromStreamLocked(stream, true));
    // The switch is static and must be off again once a read has ended, or it would affect later
    // reads.
    EXPECT_FALSE(CMaterial::IsReadingEmbeddedBitmap());
    EXPECT_EQ(read.m_FormatVersion, 4104);
    EXPECT_STREQ(read.GetName(), "Crowd");
    EXPECT_EQ(read.m_MaterialFlags, material->m_MaterialFlags);
    // The opacity read as 1.0 puts constant opacity in use.
    EXPECT_EQ(read.m_RenderFlags, material->m_RenderFlags | CMaterial::kConstantOpacity);
    EXPECT_EQ(read.m_Word4104, 11u);
    EXPECT_EQ(read.m_Bias, -0.25f);
    EXPECT_EQ(read.m_BlendParameter, 7u);
    EXPECT_EQ(read.m_Opacity, 1.0f);
    EXPECT_EQ(read.m_ExtraWord, 13u);
    ASSERT_NE(read.GetAnimTrack(), nullptr);
    EXPECT_STREQ(read.GetAnimTrack()->GetName(), "uv");
    ASSERT_NE(read.GetTextureBitmap(), nullptr);
    EXPECT_EQ(read.GetTextureBitmap()->m_pOwnerMaterial, &read);
    EXPECT_EQ(read.GetLevelWidth(0), 4u);
    CColor sampled;
    // In a 4 x 4 level, 0.3 * 4 = 1.2 falls into column 1 and row 1. That is pixel 5, the one that
    // MakeMaterial sets to this colour.
    EXPECT_EQ(read.SampleColor(sampled, {0.3f, 0.3f}, 0).GetWord(), 0x80FF0000u);
    EXPECT_EQ(read.GetCubemap(), nullptr);
}

// The stored digest is the MD5 of the body as stored, whatever the digests
// the material's bitmaps had before: byte-identical bodies share one digest.
TEST(Material, HashedWritesStoreTheMD5OfTheBody)
{
    // Writes the material with its asset header and takes the result apart: the digest in bytes 24
    // to 39 is returned, and the bytes behind the fixed header go to body. The length stored at
    // byte 40 must equal that remainder, so nothing else may stand between the header and the
    // body.
    const auto write = [](CMaterial& material, std::vector<uint8_t>& body)
    {
        const auto bytes = WrittenBytes(
            [&](CIOStream& s) { return material.WriteToStream(s, false, true, nullptr); });
        EXPECT_GT(bytes.size(), size_t(CSourceAsset::kHeaderFixedSize));
        body.assign(bytes.begin() + CSourceAsset::kHeaderFixedSize, bytes.end());
        uint32_t size = 0;
        std::memcpy(&size, &bytes[40], 4);
        EXPECT_EQ(size, body.size());
        return std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 40);
    };
    // Computes the digest apart from the material, over the stored bytes alone. Finish has to come
    // before the digest is read.
    const auto md5 = [](const std::vector<uint8_t>& body)
    {
        CRunningMD5Sum sum;
        sum.Update(body.data(), int(body.size()));
        sum.Finish();
        return std::vector<uint8_t>(sum.GetDigestBytes(), sum.GetDigestBytes() + 16);
    };
    for (const bool cubemap : {false, true})
    {
        SCOPED_TRACE(cubemap ? "with a cube map" : "one bitmap");
        auto material = mesh_testing::MakeMaterial();
        if (cubemap)
        {
            CMemoryIOStream stream;
            // The bytes are built from the old material before the next line replaces it. The new
            // one gets its six faces by reading them, since the fixture material has none.
            ReadFrom(stream, mesh_testing::MaterialBytesWithCubemap(*material));
            material = std::make_unique<CMaterial>();
            ASSERT_TRUE(material->ReadFromStreamLocked(stream, true));
        }
        // The first write gives the bitmaps digests of their own; the second
        // writes them as they are.
        std::vector<uint8_t> firstBody, secondBody;
        const std::vector<uint8_t> first = write(*material, firstBody);
        ASSERT_TRUE(material->GetTextureBitmap()->HasDigest());
        const std::vector<uint8_t> second = write(*material, secondBody);
        EXPECT_EQ(secondBody, firstBody);
        EXPECT_EQ(first, md5(firstBody));
        EXPECT_EQ(second, first);
        // The material also keeps in memory the digest that it wrote.
        EXPECT_EQ(std::memcmp(material->GetDigest(), first.data(), 16), 0);
    }
}

TEST(Material, CubeMapsAreReadAndCopyFromSharesOnlyTheBitmap)
{
    auto material = mesh_testing::MakeMaterial();
    const auto bytes = mesh_testing::MaterialBytesWithCubemap(*material);
    CMemoryIOStream stream;
    ReadFrom(stream, bytes);
    auto read = std::make_unique<CMaterial>();
    ASSERT_TRUE(read->ReadStream(stream));
    ASSERT_NE(read->GetCubemap(), nullptr);
    for (uint32_t face = 0; face < 6; ++face)
    {
        CTextureBitmap* bitmap = read->GetCubemap()->m_Faces[face];
        ASSERT_NE(bitmap, nullptr);
        // The fixture stores the face number in the blue channel, so faces read in the wrong order
        // would be noticed.
        EXPECT_EQ(bitmap->GetTexel(0, 0, 0).b, face);
    }

    CMaterial copy;
    // The count is taken before the copy because reading may already have left more than one
    // reference; only the increase by one matters.
    const uint16_t references = read->GetTextureBitmap()->GetRefCount();
    copy.CopyFrom(*read);
    EXPECT_EQ(read->GetTextureBitmap()->GetRefCount(), references + 1);
    EXPECT_EQ(copy.GetKind(), kAssetMaterial);
    EXPECT_EQ(copy.GetTextureBitmap()->GetKind(), kAssetBitmap);
    EXPECT_EQ(copy.GetCubemap(), nullptr);
    EXPECT_EQ(copy.GetAnimTrack(), nullptr);
    EXPECT_EQ(copy.GetTextureBitmap(), read->GetTextureBitmap());
    EXPECT_STREQ(copy.GetName(), "Crowd");
    EXPECT_EQ(copy.m_RenderFlags, read->m_RenderFlags);
    // The copy holds its own reference: the bitmap outlives the original.
    read.reset();
    EXPECT_EQ(copy.GetTextureBitmap()->GetTexel(1, 1, 0).GetWord(), 0x80FF0000u);
    // The owner pointer named the material that was just deleted. It must be null now, and the
    // copy does not become the owner although it shares the bitmap.
    EXPECT_EQ(copy.GetTextureBitmap()->m_pOwnerMaterial, nullptr);
}

TEST(Material, InitFromPixelsNamesAndReplaces)
{
    CMaterial material;
    const uint32_t pixel = 0xFF102030u;
    // The bits 0x1FF and 0x8000 do not stay in the material's flags, so only 0x10000 remains of
    // the three. A null name becomes "NoName".
    material.InitFromPixels(&pixel, 4, 1, 1, kR, kG, kB, kA, 0x1FF | 0x8000 | 0x10000, nullptr);
    EXPECT_STREQ(material.GetName(), "NoName");
    EXPECT_EQ(material.m_MaterialFlags, 0x10000u);
    EXPECT_EQ(material.GetTextureBitmap()->m_pOwnerMaterial, &material);
    const char* longName =
        "A_material_name_that_is_far_longer_than_the_sixty_seven_characters_kept";
    // The second call runs on the same object and must replace the bitmap and the name. Of the 71
    // characters passed, 67 are kept, which with the terminator fill the 68 bytes of the stored
    // name.
    material.InitFromPixels(&pixel, 4, 1, 1, kR, kG, kB, kA, 0, longName);
    EXPECT_EQ(std::strlen(material.GetName()), 67u);
}

TEST(Material, BrokenStreamsAreRefused)
{
    auto material = mesh_testing::MakeMaterial();
    const auto good = MaterialBytes(*material);

    {
        testing_support::LogCapture quiet;
        // No length short of the whole may load, and the empty stream is the first one tried.
        for (size_t length = 0; length < good.size(); ++length)
        {
            CMemoryIOStream stream;
            ReadFrom(stream, std::vector<uint8_t>(good.begin(), good.begin() + long(length)));
            CMaterial read;
            EXPECT_FALSE(read.ReadStream(stream)) << "cut at " << length;
        }
    }

    // Offsets: version (2), version-4104 word (4), cube-map flag (4), name
    // (68), five words, opacity, extra word, track flag at 102, track at 106.
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
        // The number of bytes of value to write, 2 for the version and 4 for the other fields.
        int width;
    };
    // With version 4101 the bytes are taken for the legacy layout, where the compression follows
    // the version; there the low half of the version-4104 word, 11, now stands. Setting the flag
    // at offset 6 makes the reader look for six faces where the name begins.
    const Case cases[] = {
        {"newer version", 0, 4105, 2},
        {"legacy version", 0, 4101, 2},
        {"cube map without faces", 6, 1, 4},
        {"track with a negative morph channel count", 106 + 12, 0xFFFFFFFFu, 4},
        {"track keys beyond the data", 106 + 8 + 12, 0x7FFFFFFF, 4},
    };
    int32_t trackVersion;
    std::memcpy(&trackVersion, good.data() + 106, 4);
    // The offsets in the table hold only while the track starts at byte 106. If the layout moves,
    // the test stops here instead of patching unrelated bytes.
    ASSERT_EQ(trackVersion, 1001) << "the track is not where the table expects it";
    for (const Case& c : cases)
    {
        auto bytes = good;
        // On a little-endian machine this copies the low bytes of value: 4105 with width 2 goes in
        // as 09 10.
        std::memcpy(bytes.data() + c.offset, &c.value, size_t(c.width));
        testing_support::LogCapture log;
        CMemoryIOStream stream;
        ReadFrom(stream, bytes);
        CMaterial read;
        // The material has a track beforehand, and a failed read must still leave it without one.
        read.SetAnimTrack(std::make_unique<CAnimTrack>());
        EXPECT_FALSE(read.ReadStream(stream)) << c.what;
        EXPECT_EQ(read.GetAnimTrack(), nullptr) << c.what;
        EXPECT_TRUE(log.Text().find("CMaterial: ") != std::string::npos ||
                    log.Text().find("CTextureBitmap: ") != std::string::npos)
            << c.what << ": " << log.Text();
    }
}

TEST(Material, FilesAreSavedWholeAndLoadedBack)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "crowd.mat").string();
    auto material = mesh_testing::MakeMaterial();
    material->m_MaterialFlags |= 0x400000 | 0x8000;
    ASSERT_TRUE(material->SaveToFile(path.c_str()));
    // Saving clears both bits in the material that was saved, and not just in the file.
    EXPECT_FALSE(material->m_MaterialFlags & (0x400000 | 0x8000));

    CMaterial loaded;
    ASSERT_TRUE(loaded.LoadTextureFromFile(path.c_str(), true));
    EXPECT_STREQ(loaded.GetName(), "Crowd");
    EXPECT_EQ(loaded.m_RenderFlags, material->m_RenderFlags);

    EXPECT_FALSE(loaded.LoadTextureFromFile(nullptr, false));
    EXPECT_NE(loaded.GetTextureBitmap(), nullptr); // a null name releases nothing
    testing_support::LogCapture log;
    EXPECT_FALSE(loaded.LoadTextureFromFile((dir.Path() / "missing.mat").string().c_str(), false));
    // Unlike the null name above, a missing file is noticed only after the old content has been
    // released.
    EXPECT_EQ(loaded.GetTextureBitmap(), nullptr);
    // The directories do not exist, and SaveToFile is expected to fail and not to create them.
    EXPECT_FALSE(material->SaveToFile((dir.Path() / "no" / "such" / "x.mat").string().c_str()));
}

TEST(Material, TheSharedLockIsMadeOnceForAllThreads)
{
    // Each thread writes only to its own element of seen and loaded. Both vectors have their full
    // size before the first thread starts, so the elements never move and need no lock.
    std::vector<CBaseOMThreadLock*> seen(8, nullptr);
    auto material = mesh_testing::MakeMaterial();
    const auto bytes = MaterialBytes(*material);
    std::vector<std::thread> threads;
    std::vector<int> loaded(seen.size(), 0);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                for (int n = 0; n < 20; ++n)
                {
                    CMaterial m;
                    CMemoryIOStream stream;
                    ReadFrom(stream, bytes);
                    // Every thread alternates the second argument, which gives ten reads of each
                    // kind, and adds 1 for each success, so 20 means that none failed.
                    loaded[i] += m.ReadFromStreamLocked(stream, (n & 1) != 0) ? 1 : 0;
                    // Other threads may be in the middle of a read at this point, and their state
                    // must not show here either. After -1000 the reads that are left cannot bring
                    // the count back to 20.
                    if (CMaterial::IsReadingEmbeddedBitmap())
                        loaded[i] = -1000; // the switch leaked out of the read
                }
                seen[i] = CMaterial::GetSharedLock();
            });
    // All threads are joined before the results are looked at, which makes their writes visible
    // here.
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(loaded[i], 20);
    }
    EXPECT_NE(seen[0], nullptr);
}
