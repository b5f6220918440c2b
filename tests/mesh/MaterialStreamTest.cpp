/*
 * Feeds CMaterial::ReadStream with streams of many layouts and checks the result: current ones cut
 * down to versions 4103 and 4102, the legacy versions, a version that is too new, truncated or
 * patched bytes, and a bitmap with LZO levels. The fixture builders supply the byte vectors, some
 * tests patch or shorten them, and Read puts them into a memory stream. MakeBitmap supplies the
 * picture whose texels the legacy and LZO tests look for afterwards. The message box handler and
 * the low-detail switch are shared by the whole process, so the tests that change them put the old
 * value back before any ASSERT can leave the test.
 */
#include "core/Settings.h"
#include "mesh/AnimTrack.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/MessageBox.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using mesh_testing::kA, mesh_testing::kB, mesh_testing::kG, mesh_testing::kR;
using mesh_testing::ReadFrom;
using mesh_testing::WrittenBytes;

namespace
{
// A 32 x 32 ARGB bitmap with six levels; alpha 0 at one texel.
void MakeBitmap(CTextureBitmap& bitmap)
{
    std::vector<uint32_t> pixels(32 * 32);
    // The multiplier is odd, so the 1024 products stay distinct after being masked to 24 bits.
    // Each texel thus has its own colour, and one read from a wrong offset shows up.
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = kA | (i * 0x010203u & 0xFFFFFF);
    // Index 33 is column 1 of row 1 (1 * 32 + 1), which the tests read back as GetTexel(1, 1, 0).
    pixels[33] = 0x00112233u;
    // The full chain is 32, 16, 8, 4, 2 and 1 texels wide, which gives the six levels the tests
    // count.
    bitmap.InitFromPixels(pixels.data(), 4, 32, 32, kR, kG, kB, kA, CTextureBitmap::kHasMipLevels);
}

bool Read(CMaterial& material, const std::vector<uint8_t>& bytes)
{
    CMemoryIOStream stream;
    ReadFrom(stream, bytes);
    return material.ReadStream(stream);
}

// RecordBox is handed over as a plain function and has no object to write to, so it records here.
// The list outlives a test and must be cleared before use.
std::vector<std::string> g_Boxes;
platform::MessageBoxAnswer RecordBox(const char* caption, const char* text,
                                     platform::MessageBoxButtons)
{
    g_Boxes.push_back(std::string(caption) + "|" + text);
    return platform::MessageBoxAnswer::Ok;
}
} // namespace

TEST(MaterialStream, OlderCurrentLayoutsRead)
{
    auto material = mesh_testing::MakeMaterial();
    const auto current = WrittenBytes([&](CIOStream& s) { return material->WriteStream(s); });
    ASSERT_FALSE(current.empty());
    // 4103 has no version-4104 word; 4102 has no cube-map flag either.
    const struct
    {
        uint16_t version;
        // The version takes bytes 0 and 1, the version-4104 word bytes 2 to 5 and the cube-map
        // flag bytes 6 to 9. A cut of 4 therefore resumes at the flag, and a cut of 8 at the name
        // in byte 10.
        size_t cut; // bytes taken out after the version
    } cases[] = {{4103, 4}, {4102, 8}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes(current.begin(), current.begin() + 2);
        bytes.insert(bytes.end(), current.begin() + 2 + long(c.cut), current.end());
        std::memcpy(bytes.data(), &c.version, 2);
        CMaterial read;
        // The fixture writes 11 into this word. A 77 that survives shows that the reader neither
        // took a value from the stream nor reset the field.
        read.m_Word4104 = 77;
        ASSERT_TRUE(Read(read, bytes)) << c.version;
        // After loading, the field holds the current version and not the one the stream had.
        EXPECT_EQ(read.m_FormatVersion, 4104) << c.version;
        EXPECT_EQ(read.m_Word4104, 77u) << c.version;
        EXPECT_EQ(read.GetCubemap(), nullptr);
        EXPECT_STREQ(read.GetName(), "Crowd");
        EXPECT_EQ(read.m_BlendParameter, 7u);
        ASSERT_NE(read.GetAnimTrack(), nullptr);
        EXPECT_EQ(read.GetLevelWidth(0), 4u);
        // Before 4103 the low bits held the bitmap's flags.
        EXPECT_EQ(read.m_MaterialFlags, c.version == 4102 ? material->m_MaterialFlags & ~0x5FFu
                                                          : material->m_MaterialFlags)
            << c.version;
    }
}

TEST(MaterialStream, NewerVersionShowsTheBoxAndChangesNothingElse)
{
    auto material = mesh_testing::MakeMaterial();
    auto bytes = WrittenBytes([&](CIOStream& s) { return material->WriteStream(s); });
    const uint16_t newer = 4105;
    std::memcpy(bytes.data(), &newer, 2);
    g_Boxes.clear();
    const auto previous = platform::SetMessageBoxHandler(RecordBox);
    CMaterial read;
    // The material starts with a track and two settings of its own, to show what a refused read
    // touches: the track is dropped, while the word and the opacity stay.
    read.SetAnimTrack(std::make_unique<CAnimTrack>());
    read.m_Word4104 = 5;
    read.m_Opacity = 0.25f;
    {
        testing_support::LogCapture log;
        EXPECT_FALSE(Read(read, bytes));
    }
    platform::SetMessageBoxHandler(previous);
    ASSERT_EQ(g_Boxes.size(), 1u);
    EXPECT_EQ(g_Boxes[0], "Version Waring|Texture Version is too new for this build!");
    EXPECT_EQ(read.GetAnimTrack(), nullptr);
    EXPECT_EQ(read.m_Word4104, 5u);
    EXPECT_EQ(read.m_Opacity, 0.25f);
    EXPECT_EQ(read.GetTextureBitmap(), nullptr);
}

TEST(MaterialStream, LegacyVersionsRead)
{
    CTextureBitmap bitmap;
    MakeBitmap(bitmap);
    const auto track = mesh_testing::MakeFullTrack("scroll");
    for (uint16_t version : {uint16_t(0), uint16_t(4097), uint16_t(4098), uint16_t(4099),
                             uint16_t(4100), uint16_t(4101)})
        for (uint16_t compression : {uint16_t(0), uint16_t(0x3000)})
        {
            mesh_testing::LegacyMaterial fields;
            fields.version = version;
            fields.compression = compression;
            // The track is offered for each version, but LegacyMaterialBytes writes it only for
            // 4101; the check on GetAnimTrack below relies on that. The fields not set here keep
            // their defaults, from which the expected name and numbers come.
            fields.track = track.get();
            const auto bytes = mesh_testing::LegacyMaterialBytes(fields, bitmap);
            ASSERT_FALSE(bytes.empty());
            const std::string what =
                std::to_string(version) + (compression ? " compressed" : " raw");
            CMaterial read;
            ASSERT_TRUE(Read(read, bytes)) << what;
            EXPECT_EQ(read.m_FormatVersion, 4104) << what;
            EXPECT_STREQ(read.GetName(), "Banner") << what;
            ASSERT_NE(read.GetTextureBitmap(), nullptr) << what;
            CTextureBitmap* got = read.GetTextureBitmap();
            EXPECT_EQ(got->m_pOwnerMaterial, &read);
            EXPECT_EQ(got->GetBitsPerPixel(), 32u) << what;
            EXPECT_EQ(got->GetLevelCount(), 6u) << what;
            EXPECT_EQ(got->GetTexel(1, 1, 0).GetWord(), 0x00112233u) << what;
            // A texel of the second level matches only if the reader found where that level
            // starts, in the raw data as well as in the compressed data.
            EXPECT_EQ(got->GetTexel(2, 3, 1).GetWord(), bitmap.GetTexel(2, 3, 1).GetWord()) << what;
            // The bitmap's flags came from the low bits of the material's.
            EXPECT_TRUE(got->GetFlags() & CTextureBitmap::kHasTransparent) << what;
            // The mask 0x5FF covers the bits that belong to the bitmap. They must be gone from the
            // material after the load, while 0x10000 lies outside the mask and stays.
            EXPECT_EQ(read.m_MaterialFlags & 0x5FFu, 0u) << what;
            EXPECT_TRUE(read.m_MaterialFlags & 0x10000u) << what;
            EXPECT_EQ(read.GetAnimTrack() != nullptr, version == 4101) << what;
            if (version >= 4100)
            {
                EXPECT_EQ(read.GetBlendMode(), 0x200u) << what;
                EXPECT_EQ(read.m_Bias, 0.5f) << what;
                EXPECT_EQ(read.m_BlendParameter, 9u) << what;
            }
            else
            {
                // No blend mode stored: opaque drawing with alpha test 30.
                EXPECT_EQ(read.GetBlendMode(), 0x100u) << what;
                EXPECT_EQ(read.m_RenderFlags & CMaterial::kAlphaRefMask, 30u) << what;
                EXPECT_FALSE(read.m_MaterialFlags & CMaterial::kTwoSided) << what;
            }
            if (version >= 4098)
            {
                EXPECT_EQ(read.m_Opacity, 1.0f) << what; // stored negative
                EXPECT_EQ(read.m_ExtraWord, 21u) << what;
            }
        }

    // A version-4100 stream without a blend mode gets the default one, and
    // two-sided drawing when it stored a texture with alpha.
    mesh_testing::LegacyMaterial fields;
    fields.version = 4100;
    fields.renderFlags = CMaterial::kTextureHasAlpha;
    CMaterial read;
    ASSERT_TRUE(Read(read, mesh_testing::LegacyMaterialBytes(fields, bitmap)));
    EXPECT_EQ(read.GetBlendMode(), 0x100u);
    EXPECT_EQ(read.m_RenderFlags & CMaterial::kAlphaRefMask, 30u);
    // The versions below 4100 also get the default blend mode, but there the loop above expects
    // two-sided drawing to be off.
    EXPECT_TRUE(read.m_MaterialFlags & CMaterial::kTwoSided);

    // Low detail drops the top level of old streams too.
    const bool low = CRenderOptions::s_bLowDetail;
    CRenderOptions::s_bLowDetail = true;
    CMaterial reduced;
    const bool ok = Read(reduced, mesh_testing::LegacyMaterialBytes(fields, bitmap));
    // The switch is restored before the ASSERT, which would leave the test on failure and keep low
    // detail on for later tests.
    CRenderOptions::s_bLowDetail = low;
    ASSERT_TRUE(ok);
    // Dropping the 32-wide level makes the 16-wide one the new level 0 and leaves five of the six.
    EXPECT_EQ(reduced.GetLevelWidth(0), 16u);
    EXPECT_EQ(reduced.GetTextureBitmap()->GetLevelCount(), 5u);
}

TEST(MaterialStream, BrokenLegacyStreamsAreRefused)
{
    CTextureBitmap bitmap;
    MakeBitmap(bitmap);
    const auto track = mesh_testing::MakeFullTrack("scroll");
    mesh_testing::LegacyMaterial fields;
    fields.track = track.get();
    const auto good = mesh_testing::LegacyMaterialBytes(fields, bitmap);
    fields.compression = 0x3000;
    const auto goodLzo = mesh_testing::LegacyMaterialBytes(fields, bitmap);
    {
        testing_support::LogCapture quiet;
        for (const auto* bytes : {&good, &goodLzo})
            for (size_t length = 0; length < bytes->size(); ++length)
            {
                CMaterial read;
                EXPECT_FALSE(
                    Read(read, std::vector<uint8_t>(bytes->begin(), bytes->begin() + long(length))))
                    << "cut at " << length << " of " << bytes->size();
            }
    }
    const struct
    {
        const char* what;
        uint16_t version;
        uint16_t compression;
    } cases[] = {
        {"version between the legacy ones", 4096, 0},
        {"version before them", 17, 0},
        {"refused compression", 4101, 0x2000},
        {"unknown compression", 4101, 0x77},
    };
    for (const auto& c : cases)
    {
        auto bytes = good;
        // A legacy stream opens with two 16-bit values, the version in bytes 0 and 1 and the
        // compression in bytes 2 and 3, so both can be patched in place while the rest stays well
        // formed.
        std::memcpy(bytes.data(), &c.version, 2);
        std::memcpy(bytes.data() + 2, &c.compression, 2);
        // A new capture for each case keeps the messages of an earlier case from satisfying the
        // check below.
        testing_support::LogCapture log;
        CMaterial read;
        EXPECT_FALSE(Read(read, bytes)) << c.what;
        // The refusal may come from the material or from its bitmap, so a message from either is
        // accepted.
        EXPECT_TRUE(log.Text().find("CMaterial: ") != std::string::npos ||
                    log.Text().find("CTextureBitmap: ") != std::string::npos)
            << c.what << ": " << log.Text();
    }
}

TEST(MaterialStream, BitmapWithLzoLevelsReads)
{
    auto material = mesh_testing::MakeMaterial();
    CTextureBitmap bitmap;
    MakeBitmap(bitmap);
    // The settings stay those of MakeMaterial, and only its 4 x 4 bitmap gives way to the 32 x 32
    // one with compressed levels. The name checked below is therefore still that of the fixture.
    const auto bytes = mesh_testing::ReplaceMaterialBitmap(
        WrittenBytes([&](CIOStream& s) { return material->WriteStream(s); }),
        mesh_testing::LzoBitmapStream(bitmap));
    ASSERT_FALSE(bytes.empty());
    CMaterial read;
    ASSERT_TRUE(Read(read, bytes));
    EXPECT_STREQ(read.GetName(), "Crowd");
    ASSERT_NE(read.GetTextureBitmap(), nullptr);
    EXPECT_EQ(read.GetTextureBitmap()->GetLevelCount(), 6u);
    EXPECT_EQ(read.GetTextureBitmap()->GetTexel(1, 1, 0).GetWord(), 0x00112233u);
    // Level 2 is 8 x 8, so (5, 2) lies inside it. Its colour is right only if the two levels
    // before it were skipped by their packed sizes.
    EXPECT_EQ(read.GetTextureBitmap()->GetTexel(5, 2, 2).GetWord(),
              bitmap.GetTexel(5, 2, 2).GetWord());
}
