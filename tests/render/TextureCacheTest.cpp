// The texture cache's fixed slots on a real device: system copies and the
// levels a slot takes, refused shapes, the slot budget, stamps with
// promotion, step-down and eviction, uploads, and what a drawn quad shows.
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CachedTexture.h"
#include "render/D3DDevice.h"
#include "render/FixedTextureCache.h"
#include "render/PixelFormatDesc.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace
{
// One solid colour per mip level, from the full edge down to 1 x 1.
const uint32_t kLevelColors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF000000,
                                 0xFF808080, 0xFF800000, 0xFF008000};

// A square ARGB bitmap whose levels are each one colour of kLevelColors,
// from `first` on.
void FillLevels(CMaterial& material, uint32_t edge, uint32_t first = 0)
{
    std::vector<uint32_t> texels;
    std::vector<uint32_t> offsets;
    uint32_t level = 0;
    for (uint32_t e = edge; e >= 1; e >>= 1, ++level)
    {
        offsets.push_back(uint32_t(texels.size() * 4));
        texels.insert(texels.end(), size_t(e) * e,
                      kLevelColors[(first + level) % std::size(kLevelColors)]);
    }
    material.InitFromMipData(texels.data(), uint32_t(texels.size() * 4), offsets.data(),
                             uint32_t(offsets.size()), 4, edge, edge, 0xFF0000, 0xFF00, 0xFF,
                             0xFF000000, 0, "levels");
}

class TextureCache : public testing_support::RasterizerFixture
{
protected:
    void SetUp() override
    {
        RasterizerFixture::SetUp();
        StartWindowed();
    }
    void TearDown() override
    {
        m_Materials.clear();
        CFixedTextureCache::SetVideoMemoryBudget(0);
        RasterizerFixture::TearDown();
    }

    CFixedTextureCache* Cache() { return m_Rasterizer->GetTextureCache(); }

    CMaterial& Material(int which, uint32_t edge = 64, uint32_t firstColor = 0)
    {
        std::unique_ptr<CMaterial>& material = m_Materials[which];
        if (!material)
        {
            material = std::make_unique<CMaterial>();
            FillLevels(*material, edge, firstColor);
        }
        return *material;
    }
    CCachedTexture* Cached(int which)
    {
        return dynamic_cast<CCachedTexture*>(Material(which).GetTextureBitmap()->GetTextureLink());
    }
    platform::CGfxTexture* Lookup(int which)
    {
        return Cache()->GetTextureForBitmap(Material(which).GetTextureBitmap());
    }
    int32_t ClassOf(int which)
    {
        CCachedTexture* texture = Cached(which);
        return texture ? texture->GetSizeClass() : -2;
    }
    static int64_t StampTime(int32_t stamp) { return int64_t(stamp) << 9; }

    // A small budget: classes 2 and 3 one slot each, class 4 (16 x 16) two,
    // classes 5 and 6 one each.
    void UseSmallCache()
    {
        const uint32_t b = DescribePixelFormat(Cache()->GetStandardFormat()).m_BytesPerPixel;
        CFixedTextureCache::SetVideoMemoryBudget(9000ull * b);
        Cache()->SetReservedMemory(0);
        Cache()->ChangeMaximumCacheSize(1, 600, {0, 0, 0, 0, 2, 1, 1});
        Cache()->EnsureBuilt();
        ASSERT_EQ(Cache()->GetSizeClassCount(), 7u);
        const uint32_t expected[7] = {0, 0, 1, 1, 2, 1, 1};
        for (uint32_t k = 0; k < 7; ++k)
            EXPECT_EQ(Cache()->GetSlotCount(k), expected[k]) << "class " << k;
    }

    // Draws the material on a square of `edge` pixels at (8, 8) and answers
    // the colour at its centre as 0x00RRGGBB.
    uint32_t DrawSquare(int which, float edge)
    {
        EXPECT_TRUE(m_Rasterizer->BeginFrame());
        m_Rasterizer->Clear(true, true, 0xFF000000);
        const uint32_t white = 0xFFFFFFFF;
        const float x0 = 8.0f, y0 = 8.0f, x1 = 8.0f + edge, y1 = 8.0f + edge;
        const CScreenVertex quad[4] = {
            {x0, y0, 0.5f, 1.0f, white, 0xFF000000, 0.0f, 0.0f, 0.0f, 0.0f},
            {x1, y0, 0.5f, 1.0f, white, 0xFF000000, 1.0f, 0.0f, 0.0f, 0.0f},
            {x1, y1, 0.5f, 1.0f, white, 0xFF000000, 1.0f, 1.0f, 0.0f, 0.0f},
            {x0, y1, 0.5f, 1.0f, white, 0xFF000000, 0.0f, 1.0f, 0.0f, 0.0f}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_Rasterizer->DrawTriangles(quad, 4, indices, 2, &Material(which), nullptr, 0);
        m_Rasterizer->EndFrame();
        platform::CGfxSurface* target = m_Rasterizer->GetDevice()->m_DefaultTarget.m_pColor;
        uint32_t value = 0;
        const int32_t cx = int32_t(x0 + edge / 2), cy = int32_t(y0 + edge / 2);
        const platform::GfxRect rect{cx, cy, cx + 1, cy + 1};
        EXPECT_TRUE(target->ReadPixels(rect, reinterpret_cast<uint8_t*>(&value), 4));
        return value & 0x00FFFFFFu;
    }

    // Draws each material on its own 8 x 8 square in one frame and answers
    // the colour at each square's centre as 0x00RRGGBB.
    std::vector<uint32_t> DrawRow(const std::vector<int>& which)
    {
        EXPECT_TRUE(m_Rasterizer->BeginFrame());
        m_Rasterizer->Clear(true, true, 0xFF000000);
        const uint32_t white = 0xFFFFFFFF;
        for (size_t i = 0; i < which.size(); ++i)
        {
            const float x0 = 8.0f + 16.0f * float(i), y0 = 8.0f, x1 = x0 + 8.0f, y1 = y0 + 8.0f;
            const CScreenVertex quad[4] = {
                {x0, y0, 0.5f, 1.0f, white, 0xFF000000, 0.0f, 0.0f, 0.0f, 0.0f},
                {x1, y0, 0.5f, 1.0f, white, 0xFF000000, 1.0f, 0.0f, 0.0f, 0.0f},
                {x1, y1, 0.5f, 1.0f, white, 0xFF000000, 1.0f, 1.0f, 0.0f, 0.0f},
                {x0, y1, 0.5f, 1.0f, white, 0xFF000000, 0.0f, 1.0f, 0.0f, 0.0f}};
            const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
            m_Rasterizer->DrawTriangles(quad, 4, indices, 2, &Material(which[i]), nullptr, 0);
        }
        m_Rasterizer->EndFrame();
        platform::CGfxSurface* target = m_Rasterizer->GetDevice()->m_DefaultTarget.m_pColor;
        std::vector<uint32_t> colors;
        for (size_t i = 0; i < which.size(); ++i)
        {
            uint32_t value = 0;
            const int32_t cx = 12 + 16 * int32_t(i), cy = 12;
            const platform::GfxRect rect{cx, cy, cx + 1, cy + 1};
            EXPECT_TRUE(target->ReadPixels(rect, reinterpret_cast<uint8_t*>(&value), 4));
            colors.push_back(value & 0x00FFFFFFu);
        }
        return colors;
    }

    std::map<int, std::unique_ptr<CMaterial>> m_Materials;
};

// Two colours within a few steps in each of red, green and blue (a drawn
// pixel may blend neighbouring levels a little).
bool NearTexel(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 8 || d < -8)
            return false;
    }
    return true;
}

TEST_F(TextureCache, SystemCopiesKeepTheLevelsDownToFourAndASlotTakesTheLevelsOfItsSize)
{
    // The rasterizer's own table: ten classes, 1 x 1 to 512 x 512.
    ASSERT_EQ(Cache()->GetRatios().size(), 10u);
    Cache()->NewFrame(StampTime(1));
    struct Case
    {
        uint32_t edge, levelCount, fullEdge, systemLevels;
    };
    const Case cases[] = {{256, 9, 256, 7}, {1024, 10, 512, 8}, {4, 3, 4, 1}};
    int which = 0;
    for (const Case& c : cases)
    {
        Material(which, c.edge);
        ASSERT_NE(Lookup(which), nullptr) << c.edge;
        CCachedTexture* texture = Cached(which);
        EXPECT_EQ(texture->GetLevelCount(), c.levelCount) << c.edge;
        EXPECT_EQ(texture->GetFullEdge(), c.fullEdge) << c.edge;
        EXPECT_EQ(texture->GetSystemTexture()->GetLevelCount(), c.systemLevels) << c.edge;
        // Placed at its full edge in its first stamp.
        EXPECT_EQ(1u << texture->GetSizeClass(), c.fullEdge) << c.edge;
        // The pixels went to the system copy; the bitmap keeps none.
        EXPECT_FALSE(Material(which).GetTextureBitmap()->HasPixels());
        ++which;
    }

    // The 256 x 256 texture asks for 64 texels; once the slots are made
    // again it lands in class 6 and its slot holds system levels 2 to 6.
    Cached(0)->RequestSize(64.0f);
    Cache()->FlushFromHardware();
    Cache()->NewFrame(StampTime(2));
    ASSERT_NE(Lookup(0), nullptr);
    CCachedTexture* texture = Cached(0);
    ASSERT_EQ(texture->GetSizeClass(), 6);
    const CFixedTextureCache::CSlot* slot = Cache()->GetSlot(6, uint32_t(texture->GetSlotIndex()));
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->m_pTexture->GetLevelCount(), 5u);
    // Drawn at 64, 32, 16 and 8 pixels, the slot's levels show system
    // levels 2 to 5; the system copy reads levels 2 to 6 in the same colours.
    for (uint32_t i = 0; i < 5; ++i)
    {
        if (i < 4)
        {
            EXPECT_TRUE(NearTexel(DrawSquare(0, float(64u >> i)), kLevelColors[2 + i])) << i;
        }
        EXPECT_EQ(texture->GetColor(0.5f, 0.5f, int(2 + i)).GetWord(), kLevelColors[2 + i]) << i;
    }
    // The two smallest levels are never kept: they read as 4 x 4.
    EXPECT_EQ(texture->GetColor(0.2f, 0.7f, 8).GetWord(), kLevelColors[6]);
}

TEST_F(TextureCache, BitmapsThatAreNotSquaresOfFourOrMoreGetNoTexture)
{
    struct Case
    {
        uint32_t width, height;
    };
    for (const Case c : {Case{64, 32}, Case{2, 2}})
    {
        CMaterial material;
        std::vector<uint32_t> texels(size_t(c.width) * c.height, 0xFF123456);
        material.InitFromPixels(texels.data(), 4, c.width, c.height, 0xFF0000, 0xFF00, 0xFF,
                                0xFF000000, 0, "odd");
        m_Log.Clear();
        EXPECT_EQ(Cache()->GetTextureForBitmap(material.GetTextureBitmap()), nullptr);
        EXPECT_EQ(material.GetTextureBitmap()->GetTextureLink(), nullptr);
        EXPECT_TRUE(m_Log.Contains("TextureCache: Texture must be at least 4x4 square!"))
            << c.width << "x" << c.height;
    }
    EXPECT_EQ(Cache()->GetCachedTextureCount(), 0u);
}

TEST_F(TextureCache, ABitmapWithoutMipLevelsGetsItsSmallerLevelsShrunkFromTheTop)
{
    CMaterial material;
    std::vector<uint32_t> texels(64 * 64, 0xFF00FF00);
    material.InitFromPixels(texels.data(), 4, 64, 64, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0,
                            "flat");
    ASSERT_EQ(material.GetTextureBitmap()->GetLevelCount(), 1u);
    ASSERT_NE(Cache()->GetTextureForBitmap(material.GetTextureBitmap()), nullptr);
    auto* texture = dynamic_cast<CCachedTexture*>(material.GetTextureBitmap()->GetTextureLink());
    ASSERT_NE(texture, nullptr);
    // Every kept level is green, none is left empty (black).
    for (int level = 0; level < 5; ++level)
        EXPECT_EQ(texture->GetColor(0.5f, 0.5f, level).GetWord(), 0xFF00FF00u) << level;
}

TEST_F(TextureCache, ChangedPixelsReachEveryLevelOfABitmapWithFewerLevels)
{
    // A bitmap that keeps its pixels to change them (as a font or a drawn
    // picture does), with one level where its texture keeps five.
    CMaterial material;
    std::vector<uint32_t> texels(64 * 64, 0xFF00FF00);
    material.InitFromPixels(texels.data(), 4, 64, 64, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0,
                            "redrawn");
    CTextureBitmap* bitmap = material.GetTextureBitmap();
    ASSERT_EQ(bitmap->GetLevelCount(), 1u);
    bitmap->SetFlags(CTextureBitmap::kPinnedStorage);
    testing_support::LogCapture log;
    ASSERT_NE(Cache()->GetTextureForBitmap(bitmap), nullptr);
    auto* texture = dynamic_cast<CCachedTexture*>(bitmap->GetTextureLink());
    ASSERT_NE(texture, nullptr);

    // Drawn over in white, it is sent again: the smaller levels, which the
    // bitmap does not have, follow the new top level instead of keeping
    // the old picture.
    ASSERT_TRUE(bitmap->HasPixels());
    auto* pixels = reinterpret_cast<uint32_t*>(bitmap->GetLevelData(0));
    ASSERT_NE(pixels, nullptr);
    std::fill(pixels, pixels + 64 * 64, 0xFFFFFFFFu);
    bitmap->SetFlags(CTextureBitmap::kPixelsChanged);
    ASSERT_NE(Cache()->GetTextureForBitmap(bitmap), nullptr);
    for (int level = 0; level < 5; ++level)
        EXPECT_EQ(texture->GetColor(0.5f, 0.5f, level).GetWord(), 0xFFFFFFFFu) << level;
    // No level was asked of the bitmap that it does not have.
    EXPECT_FALSE(log.Contains("mipmapNum")) << log.Lines().size();
}

TEST_F(TextureCache, TheBudgetIsSharedByRatioWithinTheSlotTotals)
{
    const uint32_t b = DescribePixelFormat(Cache()->GetStandardFormat()).m_BytesPerPixel;
    Cache()->SetReservedMemory(0);
    struct Case
    {
        uint64_t budget;
        uint32_t minSlots, maxSlots;
        std::vector<float> ratios;
        std::vector<uint32_t> limits;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        // Fewer than five entries: one slot for every class from 2 up.
        {100000, 1, 600, {0, 0, 5, 5}, {}, {0, 0, 1, 1}},
        // Two units of budget: counts follow the ratios; zero shares still
        // get one slot from class 2 up.
        {2 * 5632 * 4 / 3 + 100, 1, 600, {0, 0, 0, 0, 2, 1, 1}, {}, {0, 0, 1, 1, 4, 2, 2}},
        // The same, limited per class.
        {2 * 5632 * 4 / 3 + 100,
         1,
         600,
         {0, 0, 0, 0, 2, 1, 1},
         {0, 0, 0, 0, 3},
         {0, 0, 1, 1, 3, 2, 2}},
        // Over the maximum total: scaled down to it.
        {20 * 5632 * 4 / 3, 1, 10, {0, 0, 0, 0, 2, 1, 1}, {}, {0, 0, 1, 1, 5, 2, 2}},
        // Under the minimum: the largest class is dropped and the rest shares
        // the budget.
        {5632 * 4 / 3 + 100, 8, 600, {0, 0, 0, 0, 2, 1, 1}, {}, {0, 0, 1, 1, 7, 3}},
    };
    for (const Case& c : cases)
    {
        CFixedTextureCache::SetVideoMemoryBudget(c.budget * b);
        Cache()->ChangeMaximumCacheSize(c.minSlots, c.maxSlots, c.ratios);
        Cache()->SetSlotLimits(c.limits);
        Cache()->FlushFromHardware();
        Cache()->EnsureBuilt();
        std::vector<uint32_t> counts;
        for (uint32_t k = 0; k < Cache()->GetSizeClassCount(); ++k)
            counts.push_back(Cache()->GetSlotCount(k));
        EXPECT_EQ(counts, c.counts) << c.budget << " " << c.minSlots << "-" << c.maxSlots;
    }
    EXPECT_TRUE(m_Log.Contains("CFixedTextureCache - Cache Ratio Report:"));
}

TEST_F(TextureCache, StampsMoveTexturesBetweenSizesAndEvictWhatIsStale)
{
    UseSmallCache();
    // A texture's lookup (size < 0) or its on-screen size report.
    struct Action
    {
        int texture;
        float size;
    };
    struct Step
    {
        const char* what;
        int32_t stamp; // a new frame first, or -1
        std::vector<Action> actions;
        int32_t classes[4]; // of textures 0-3 after the step; -2 not made yet
    };
    const Step steps[] = {
        {"new textures take the largest free size",
         1,
         {{0, -1}, {0, 20}, {1, -1}, {1, 64}},
         {6, 5, -2, -2}},
        {"a slot drawn in this stamp is not taken",
         2,
         {{0, -1}, {0, 20}, {1, -1}, {1, 64}},
         {6, 5, -2, -2}},
        {"the next stamp promotes the texture that outbids the one above", 3, {}, {5, 6, -2, -2}},
        {"a recently used texture steps down instead of leaving", -1, {{2, -1}}, {4, 6, 5, -2}},
        {"what is drawn keeps its slot", 10, {{1, -1}}, {4, 6, 5, -2}},
        {"a stale texture is evicted", -1, {{3, -1}}, {4, 6, -1, 5}},
        {"a texture without reports wants one texel", -1, {{2, -1}}, {4, 6, 2, 5}},
    };
    for (const Step& step : steps)
    {
        if (step.stamp >= 0)
            Cache()->NewFrame(StampTime(step.stamp));
        for (const Action& action : step.actions)
        {
            if (action.size < 0)
            {
                // What a lookup hands out is the device texture of the slot
                // the texture holds now, wherever earlier steps moved it.
                platform::CGfxTexture* handedOut = Lookup(action.texture);
                EXPECT_NE(handedOut, nullptr) << step.what;
                const CCachedTexture* texture = Cached(action.texture);
                ASSERT_GE(texture->GetSizeClass(), 0) << step.what;
                EXPECT_EQ(handedOut, Cache()
                                         ->GetSlot(uint32_t(texture->GetSizeClass()),
                                                   uint32_t(texture->GetSlotIndex()))
                                         ->m_pTexture)
                    << step.what;
            }
            else
                Cached(action.texture)->RequestSize(action.size);
        }
        for (int t = 0; t < 4; ++t)
        {
            const int32_t expected = step.classes[t];
            EXPECT_EQ(m_Materials.count(t) ? ClassOf(t) : -2, expected)
                << step.what << ": texture " << t;
        }
    }
    EXPECT_TRUE(m_Log.Contains("Tex5--; "));
    // Every occupied slot and its texture agree.
    for (uint32_t k = 0; k < Cache()->GetSizeClassCount(); ++k)
        for (uint32_t i = 0; i < Cache()->GetSlotCount(k); ++i)
            if (const CCachedTexture* occupant = Cache()->GetSlot(k, i)->m_pOccupant)
            {
                EXPECT_EQ(occupant->GetSizeClass(), int32_t(k));
                EXPECT_EQ(occupant->GetSlotIndex(), int32_t(i));
            }
}

TEST_F(TextureCache, SlotValuesOrderEachClass)
{
    UseSmallCache();
    Cache()->NewFrame(StampTime(1));
    // Small reports, then the slots made again: both land in class 4.
    for (int t = 0; t < 2; ++t)
    {
        ASSERT_NE(Lookup(t), nullptr);
        Cached(t)->RequestSize(t == 0 ? 10.0f : 14.0f);
    }
    Cache()->FlushFromHardware();
    Cache()->NewFrame(StampTime(2));
    for (int t = 0; t < 2; ++t)
        ASSERT_NE(Lookup(t), nullptr);
    ASSERT_EQ(ClassOf(0), 4);
    ASSERT_EQ(ClassOf(1), 4);
    // Ascending by value: 10/16 before 14/16; an empty slot reads -1 and a
    // stale one 0.
    EXPECT_EQ(Cached(0)->GetSlotIndex(), 0);
    EXPECT_EQ(Cached(1)->GetSlotIndex(), 1);
    EXPECT_FLOAT_EQ(Cache()->GetSlotValue(*Cache()->GetSlot(4, 0)), 10.0f / 16.0f);
    EXPECT_FLOAT_EQ(Cache()->GetSlotValue(*Cache()->GetSlot(6, 0)), -1.0f);
    Cache()->NewFrame(StampTime(7));
    EXPECT_FLOAT_EQ(Cache()->GetSlotValue(*Cache()->GetSlot(4, 0)), 0.0f);
    // Removing a texture frees its slot and unlinks its bitmap.
    Cached(1)->Release();
    EXPECT_EQ(Material(1).GetTextureBitmap()->GetTextureLink(), nullptr);
    EXPECT_EQ(Cache()->GetSlot(4, 0)->m_pOccupant, nullptr);
    EXPECT_EQ(Cache()->GetCachedTextureCount(), 1u);
}

// A clock set back makes stale textures fresh again, each at the value of
// its wanted size: the new stamp's re-sort puts them back in their places,
// in the middle of a class as well as at its top.
TEST_F(TextureCache, EveryClassIsInOrderAfterTheClockGoesBack)
{
    const uint32_t b = DescribePixelFormat(Cache()->GetStandardFormat()).m_BytesPerPixel;
    CFixedTextureCache::SetVideoMemoryBudget(9000ull * b);
    Cache()->SetReservedMemory(0);
    Cache()->ChangeMaximumCacheSize(1, 600, {0, 0, 0, 0, 6, 1, 1});
    Cache()->EnsureBuilt();
    ASSERT_EQ(Cache()->GetSlotCount(4), 6u);
    // Six textures placed in the 16 x 16 class by their reports.
    const float wanted[6] = {9.0f, 15.0f, 10.0f, 14.0f, 11.0f, 13.0f};
    Cache()->NewFrame(StampTime(1));
    for (int t = 0; t < 6; ++t)
    {
        ASSERT_NE(Lookup(t), nullptr);
        Cached(t)->RequestSize(wanted[t]);
    }
    Cache()->FlushFromHardware();
    Cache()->NewFrame(StampTime(2));
    for (int t = 0; t < 6; ++t)
    {
        ASSERT_NE(Lookup(t), nullptr);
        // Wanted small from the next stamp on: the odd ones.
        Cached(t)->RequestSize(t % 2 ? 2.0f : 1.0f);
    }
    // The odd ones are drawn once more; the even ones go stale below them.
    Cache()->NewFrame(StampTime(5));
    for (int t = 1; t < 6; t += 2)
        ASSERT_NE(Lookup(t), nullptr);
    Cache()->NewFrame(StampTime(7));
    Cache()->NewFrame(StampTime(2));
    for (uint32_t k = 0; k < Cache()->GetSizeClassCount(); ++k)
        for (uint32_t i = 0; i < Cache()->GetSlotCount(k); ++i)
        {
            const CFixedTextureCache::CSlot* slot = Cache()->GetSlot(k, i);
            if (i > 0)
            {
                EXPECT_LE(Cache()->GetSlotValue(*Cache()->GetSlot(k, i - 1)),
                          Cache()->GetSlotValue(*slot))
                    << "class " << k << ", slot " << i;
            }
            if (slot->m_pOccupant)
            {
                EXPECT_EQ(slot->m_pOccupant->GetSizeClass(), int32_t(k));
                EXPECT_EQ(slot->m_pOccupant->GetSlotIndex(), int32_t(i));
            }
        }
}

TEST_F(TextureCache, TexturesAreUploadedOnlyWhenTheCacheCopiesLevels)
{
    UseSmallCache();
    platform::CGfxDevice* device = Device();
    Cache()->NewFrame(StampTime(1));
    device->ResetFrameCounters();
    DrawSquare(0, 64.0f);
    EXPECT_GT(device->GetFrameCounters().TextureUploads, 0u);

    // Drawn again, in this stamp and the next: nothing moves, nothing is sent.
    for (int32_t stamp : {1, 2})
    {
        Cache()->NewFrame(StampTime(stamp));
        Cached(0)->RequestSize(64.0f);
        device->ResetFrameCounters();
        DrawSquare(0, 64.0f);
        EXPECT_EQ(device->GetFrameCounters().TextureUploads, 0u) << stamp;
    }

    // A new texture is sent once, when it is placed.
    Cache()->NewFrame(StampTime(3));
    device->ResetFrameCounters();
    DrawSquare(1, 32.0f);
    EXPECT_EQ(ClassOf(1), 5);
    EXPECT_GT(device->GetFrameCounters().TextureUploads, 0u);
    device->ResetFrameCounters();
    DrawSquare(0, 64.0f);
    DrawSquare(1, 32.0f);
    EXPECT_EQ(device->GetFrameCounters().TextureUploads, 0u);

    // Slots made again after a flush are filled again.
    Cache()->FlushFromHardware();
    device->ResetFrameCounters();
    DrawSquare(0, 64.0f);
    EXPECT_GT(device->GetFrameCounters().TextureUploads, 0u);
}

TEST_F(TextureCache, ADrawnQuadShowsTheLevelOfItsSlotsSize)
{
    UseSmallCache();
    Cache()->NewFrame(StampTime(1));
    // Full size: level 0 (red).
    EXPECT_EQ(DrawSquare(0, 64.0f), 0xFF0000u);
    EXPECT_EQ(ClassOf(0), 6);

    // Reported at 16 texels and placed again: a 16 x 16 slot holding level 2
    // (blue).
    Cached(0)->RequestSize(16.0f);
    Cache()->FlushFromHardware();
    Cache()->NewFrame(StampTime(2));
    EXPECT_EQ(DrawSquare(0, 16.0f), 0x0000FFu);
    EXPECT_EQ(ClassOf(0), 4);

    // Reported at full size: it climbs back in the next stamp.
    Cached(0)->RequestSize(64.0f);
    Cache()->NewFrame(StampTime(3));
    EXPECT_EQ(DrawSquare(0, 64.0f), 0xFF0000u);
    EXPECT_EQ(ClassOf(0), 6);
}

// Class 2 (4 x 4) has one slot and no class below it to step down to. Three
// 4 x 4 textures drawn in one frame each show their own face: the class
// grows rather than lend a slot drawn in this frame to another texture. In
// a later frame a newcomer takes a slot not drawn in that frame, and the
// texture it displaced shows its own face again when next drawn.
TEST_F(TextureCache, EveryTextureDrawnInAFrameShowsItsOwnFaceWhenItsClassIsFull)
{
    UseSmallCache();
    for (int which = 0; which < 4; ++which)
        Material(which, 4, uint32_t(which));
    Cache()->NewFrame(StampTime(1));

    // The device texture each lookup hands out still holds that texture
    // when the frame's last lookup is done.
    std::vector<platform::CGfxTexture*> handedOut;
    for (int which = 0; which < 3; ++which)
        handedOut.push_back(Lookup(which));
    EXPECT_EQ(Cache()->GetSlotCount(2), 3u);
    for (int which = 0; which < 3; ++which)
    {
        ASSERT_EQ(ClassOf(which), 2) << which;
        const CFixedTextureCache::CSlot* slot =
            Cache()->GetSlot(2, uint32_t(Cached(which)->GetSlotIndex()));
        EXPECT_EQ(slot->m_pOccupant, Cached(which));
        EXPECT_EQ(slot->m_pTexture, handedOut[size_t(which)]) << which;
    }
    std::sort(handedOut.begin(), handedOut.end());
    EXPECT_EQ(std::unique(handedOut.begin(), handedOut.end()), handedOut.end());

    EXPECT_EQ(DrawRow({0, 1, 2}), (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0x0000FFu}));
    EXPECT_EQ(Cache()->GetSlotCount(2), 3u);

    // A newcomer with 0 drawn first: one of the slots 1 and 2 hold is taken.
    EXPECT_EQ(DrawRow({0, 3}), (std::vector<uint32_t>{0xFF0000u, 0xFFFFFFu}));
    EXPECT_EQ(Cache()->GetSlotCount(2), 3u);
    EXPECT_EQ(ClassOf(0), 2);
    EXPECT_EQ(ClassOf(3), 2);
    EXPECT_EQ(int(ClassOf(1) == 2) + int(ClassOf(2) == 2), 1);

    EXPECT_EQ(DrawRow({3, 2, 1, 0}),
              (std::vector<uint32_t>{0xFFFFFFu, 0x0000FFu, 0x00FF00u, 0xFF0000u}));
    EXPECT_EQ(Cache()->GetSlotCount(2), 4u);
}

// A class whose textures all sit in slots it grew by in a full frame is
// re-sorted at a new stamp as any other: a texture gone stale sinks below
// one still drawn.
TEST_F(TextureCache, SlotsAClassGrewByAreSortedAtTheNextStamp)
{
    UseSmallCache();
    for (int which = 0; which < 3; ++which)
        Material(which, 4, uint32_t(which));
    Cache()->NewFrame(StampTime(1));
    for (int which = 0; which < 3; ++which)
        ASSERT_NE(Lookup(which), nullptr);
    ASSERT_EQ(Cache()->GetSlotCount(2), 3u);
    // The first texture took the class's own slot: once it leaves, only the
    // grown slots hold textures.
    Cached(0)->Release();
    Cache()->NewFrame(StampTime(2));
    for (int which = 1; which < 3; ++which)
        ASSERT_NE(Lookup(which), nullptr);
    const int lower = Cached(1)->GetSlotIndex() < Cached(2)->GetSlotIndex() ? 1 : 2;
    const int upper = 3 - lower;
    Cache()->NewFrame(StampTime(5));
    ASSERT_NE(Lookup(lower), nullptr);
    Cache()->NewFrame(StampTime(7));
    EXPECT_LT(Cached(upper)->GetSlotIndex(), Cached(lower)->GetSlotIndex());
    for (uint32_t i = 1; i < Cache()->GetSlotCount(2); ++i)
        EXPECT_LE(Cache()->GetSlotValue(*Cache()->GetSlot(2, i - 1)),
                  Cache()->GetSlotValue(*Cache()->GetSlot(2, i)))
            << "slot " << i;
}

TEST_F(TextureCache, FlushesAndStartUpBudgets)
{
    ASSERT_NE(Lookup(0), nullptr);
    ASSERT_TRUE(Cache()->IsBuilt());
    // Dropping the slots keeps the system copies; the next lookup rebuilds.
    Cache()->FlushFromHardware();
    EXPECT_FALSE(Cache()->IsBuilt());
    EXPECT_EQ(Cached(0)->GetSizeClass(), -1);
    platform::CGfxTexture* rebuilt = Lookup(0);
    EXPECT_NE(rebuilt, nullptr);
    EXPECT_TRUE(Cache()->IsBuilt());
    ASSERT_GE(ClassOf(0), 0);
    EXPECT_EQ(
        rebuilt,
        Cache()->GetSlot(uint32_t(ClassOf(0)), uint32_t(Cached(0)->GetSlotIndex()))->m_pTexture)
        << "the new slot's texture";

    // The start-up table: nine classes, a tenth with enough memory; a new
    // table length flushes everything.
    m_Log.Clear();
    Cache()->ApplyStartUpBudgets(47999999);
    EXPECT_TRUE(
        m_Log.Contains("CFixedTextureCache: Changing Maximum Cache Size - Flushing All Textures!"));
    EXPECT_EQ(Cache()->GetCachedTextureCount(), 0u);
    EXPECT_EQ(Material(0).GetTextureBitmap()->GetTextureLink(), nullptr);
    EXPECT_EQ(Cache()->GetRatios(), (std::vector<float>{0, 0, 16, 16, 20, 24, 28, 30, 32}));
    Cache()->ApplyStartUpBudgets(48000000);
    EXPECT_EQ(Cache()->GetRatios().size(), 10u);
    EXPECT_EQ(Cache()->GetRatios().back(), 6.0f);
    Cache()->EnsureBuilt();
    EXPECT_EQ(Cache()->GetSlotCount(9), 6u);
    EXPECT_LE(Cache()->GetSlotCount(8), 64u);

    // A lookup of a bitmap that is no texture bitmap (a cube face set)
    // answers null and later flushes still work.
    struct CubeFaces : CBitmapBase
    {
    } cube;
    m_Log.Clear();
    EXPECT_EQ(Cache()->GetTextureForBitmap(&cube), nullptr);
    EXPECT_TRUE(m_Log.Contains(
        "CFixedTextureCache: Cubemap must be associated with a custom map before rendering!"));
    m_Log.Clear();
    Cache()->FlushFromHardware();
    EXPECT_FALSE(m_Log.Contains("critical op"));
    EXPECT_FALSE(Cache()->IsBuilt());

    EXPECT_EQ(ComputeDisplayBitDepth(platform::GfxFormat::X8R8G8B8), 32u);
    EXPECT_EQ(ComputeDisplayBitDepth(platform::GfxFormat::R5G6B5), 16u);
    EXPECT_EQ(ComputeDisplayBitDepth(platform::GfxFormat::X1R5G5B5), 15u);
    const uint32_t bits = StoreDisplayBitDepth(*m_Rasterizer);
    EXPECT_EQ(bits, GetDisplayBitDepth());
    EXPECT_GE(bits, 15u);
}
} // namespace
