// Repacking baked lightmap pages into tighter textures.
#include "LightmapFixtures.h"

#include "lighting/lightmaps/TextureCompressor.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using namespace lightmap_testing;

namespace
{
using Corners = std::array<std::array<float, 2>, 3>;

// A set of faces on map 0 whose corners are given in texels of a page of
// the side.
std::unique_ptr<CUVSet> MakeSet(const std::vector<Corners>& faces, float side)
{
    auto set = std::make_unique<CUVSet>();
    set->Init(CUVSet::kFormatFloat, 2, int32_t(faces.size()), -1);
    for (size_t f = 0; f < faces.size(); ++f)
    {
        set->m_Faces[f].m_MapIndex = 0;
        for (int c = 0; c < 3; ++c)
        {
            const float uv[2] = {faces[f][size_t(c)][0] / side, faces[f][size_t(c)][1] / side};
            set->SetElementUV(set->m_Faces[f].m_Elements[c], uv);
        }
    }
    set->m_TextureCount = 1;
    return set;
}

// Two faces covering the texel rectangle [x0, x1) x [y0, y1) (texel edges).
std::vector<Corners> Rect(float x0, float y0, float x1, float y1)
{
    return {Corners{{{x0, y0}, {x1, y0}, {x1, y1}}}, Corners{{{x0, y0}, {x1, y1}, {x0, y1}}}};
}

// A page of the side, white, with a checker over the rectangle so that the
// area is not one colour.
CMaterial* Page(uint32_t side, int checkX0 = -1, int checkY0 = 0, int checkX1 = -1, int checkY1 = 0)
{
    CMaterial* page = SolidMaterial(0xFFFFFFFFu, side);
    for (int y = checkY0; y < checkY1; ++y)
        for (int x = checkX0; x < checkX1; ++x)
            if ((x + y) % 2)
                page->GetTextureBitmap()->SetPixel(uint32_t(x), uint32_t(y),
                                                   CColor::FromWord(0xFF204060u));
    return page;
}

struct Compressed
{
    ~Compressed()
    {
        for (CMaterial* material : out)
            delete material;
        for (CMaterial* material : pages)
            delete material;
    }
    std::vector<CMaterial*> pages, out;
};
} // namespace

TEST(TextureCompressor, UniformAreasShrinkIntoAMinimumTexture)
{
    struct Case
    {
        std::vector<Corners> faces;
        uint32_t block; // texels of the shrunk area
    } cases[] = {
        {Rect(2, 2, 10, 10), 2},
        // Narrower than two texels.
        {{Corners{{{4.495f, 2.0f}, {4.505f, 2.0f}, {4.5f, 9.0f}}}}, 1},
    };
    for (const Case& c : cases)
    {
        auto set = MakeSet(c.faces, 16);
        Compressed result;
        result.pages = {Page(16)};
        testing_support::LogCapture log;
        CTextureCompressor compressor;
        ASSERT_TRUE(compressor.Compress({set.get()}, result.pages, result.out, 16, 8));
        ASSERT_EQ(result.out.size(), 1u);
        CMaterial* texture = result.out[0];
        EXPECT_STREQ(texture->GetName(), "compTex");
        EXPECT_EQ(texture->GetTextureBitmap()->GetWidth(), 8u);
        EXPECT_EQ(set->m_TextureCount, 1);
        // The block at the origin is white; the rest stays opaque blue.
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                EXPECT_EQ(Texel(texture, x, y),
                          (x < c.block && y < c.block) ? 0xFFFFFFFFu : 0xFF0000FFu)
                    << x << "," << y;
        // Every corner maps into the block.
        for (const CUVFace& face : set->m_Faces)
        {
            EXPECT_EQ(face.m_MapIndex, 0);
            for (uint16_t element : face.m_Elements)
            {
                float uv[2];
                set->GetElementUV(element, uv);
                EXPECT_GE(uv[0] * 8, 0.49f);
                EXPECT_LE(uv[0] * 8, float(c.block) - 0.49f);
            }
        }
        EXPECT_TRUE(log.Contains("Percent: 0.250000")) << log.Text();
    }
}

TEST(TextureCompressor, SharedTexelsMergeWithinASetOnly)
{
    // Two faces of one set whose footprints share texels end in one
    // subgroup; the same faces in two sets stay apart, with the message.
    const std::vector<Corners> first = {Corners{{{2, 2}, {6, 2}, {2, 6}}}};
    const std::vector<Corners> second = {Corners{{{6.4f, 2.4f}, {6.4f, 6.4f}, {2.4f, 6.4f}}}};
    {
        std::vector<Corners> both = first;
        both.push_back(second[0]);
        auto set = MakeSet(both, 16);
        Compressed result;
        result.pages = {Page(16, 0, 0, 16, 16)};
        testing_support::LogCapture log;
        CTextureCompressor compressor;
        ASSERT_TRUE(compressor.Compress({set.get()}, result.pages, result.out, 16, 8));
        EXPECT_TRUE(log.Contains("Merged 1 groups")) << log.Text();
        EXPECT_FALSE(log.Contains("across channels"));
    }
    {
        auto a = MakeSet(first, 16), b = MakeSet(second, 16);
        Compressed result;
        result.pages = {Page(16, 0, 0, 16, 16)};
        testing_support::LogCapture log;
        CTextureCompressor compressor;
        ASSERT_TRUE(compressor.Compress({a.get(), b.get()}, result.pages, result.out, 16, 8));
        EXPECT_TRUE(log.Contains("Merged 2 groups")) << log.Text();
        EXPECT_TRUE(log.Contains("CTextureCompressor: Error cannot merge across channels!\n"));
    }
}

TEST(TextureCompressor, BatchesDropFromTheirEndAndSidesArePowersOfTwo)
{
    // Three 10 x 10 areas of a 32-texel page, target 16: the first batch
    // (two areas, side 20) drops the second; each ends alone in a 16.
    std::vector<Corners> faces;
    for (float x0 : {1.0f, 11.5f, 22.0f})
    {
        const auto quad = Rect(x0, 1, x0 + 9, 10);
        faces.insert(faces.end(), quad.begin(), quad.end());
    }
    auto set = MakeSet(faces, 32);
    Compressed result;
    result.pages = {Page(32, 0, 0, 32, 32)};
    testing_support::LogCapture log;
    CTextureCompressor compressor;
    ASSERT_TRUE(compressor.Compress({set.get()}, result.pages, result.out, 16, 8));
    ASSERT_EQ(result.out.size(), 3u) << log.Text();
    for (CMaterial* texture : result.out)
        EXPECT_EQ(texture->GetTextureBitmap()->GetWidth(), 16u);
    EXPECT_TRUE(log.Contains("Texture 0: size 16, groups (0-0)")) << log.Text();
    // The copied texels keep the checker.
    uint32_t checker = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            checker += Texel(result.out[0], x, y) == 0xFF204060u;
    EXPECT_GT(checker, 40u);

    // A packing side of 40 gives a texture of 64.
    auto wide = MakeSet(Rect(2, 2, 41, 41), 64);
    Compressed big;
    big.pages = {Page(64, 0, 0, 64, 64)};
    CTextureCompressor other;
    ASSERT_TRUE(other.Compress({wide.get()}, big.pages, big.out, 64, 16));
    ASSERT_EQ(big.out.size(), 1u);
    EXPECT_EQ(big.out[0]->GetTextureBitmap()->GetWidth(), 64u);
}

TEST(TextureCompressor, AnAreaLargerThanTheTargetIsRefused)
{
    auto set = MakeSet(Rect(1, 1, 30, 30), 32);
    const CUVSet before = *set;
    Compressed result;
    result.pages = {Page(32, 0, 0, 32, 32)};
    testing_support::LogCapture log;
    CTextureCompressor compressor;
    EXPECT_FALSE(compressor.Compress({set.get()}, result.pages, result.out, 16, 8));
    EXPECT_TRUE(result.out.empty());
    EXPECT_TRUE(log.Contains("not compressed")) << log.Text();
    EXPECT_EQ(set->m_Elements, before.m_Elements);
    EXPECT_EQ(set->m_ElementCount, before.m_ElementCount);
}
