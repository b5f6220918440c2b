// Frames held until Present and drawn again only where they changed: every
// frame must come out as drawing it whole gives, pixel for pixel.
#include "platform/gfx/GfxRedraw.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "tests/support/GfxTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::kTlFvf;
using testing_support::TlVertex;

namespace
{
bool SameRect(const GfxRect& a, const GfxRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

TEST(GfxRedrawDamage, ChangedDrawsInTheirOldAndNewPlaces)
{
    const GfxDrawTrace back{1, {0, 0, 100, 100}};
    const GfxDrawTrace label{2, {10, 10, 30, 20}};
    const GfxDrawTrace cursorOld{3, {50, 50, 60, 60}};
    const GfxDrawTrace cursorNew{4, {70, 40, 80, 50}};
    const GfxDrawTrace popup{5, {20, 60, 40, 90}};
    const struct
    {
        const char* name;
        std::vector<GfxDrawTrace> previous;
        std::vector<GfxDrawTrace> current;
        GfxRect damage;
    } cases[] = {
        {"same frame", {back, label, cursorOld}, {back, label, cursorOld}, {}},
        {"cursor moved", {back, label, cursorOld}, {back, label, cursorNew}, {50, 40, 80, 60}},
        {"popup opened", {back, label}, {back, label, popup}, popup.Bounds},
        {"popup closed", {back, label, popup}, {back, label}, popup.Bounds},
        {"draw taken out of the middle",
         {back, label, cursorOld},
         {back, cursorOld},
         {10, 10, 60, 60}},
        {"same fingerprint in another place",
         {back, GfxDrawTrace{2, {0, 0, 5, 5}}},
         {back, GfxDrawTrace{2, {90, 90, 95, 95}}},
         {0, 0, 95, 95}},
        {"nothing before", {}, {back}, back.Bounds},
    };
    for (const auto& c : cases)
    {
        const GfxRect damage = GfxFrameDamage(c.previous, c.current);
        EXPECT_TRUE(SameRect(damage, c.damage) || (GfxRectEmpty(damage) && GfxRectEmpty(c.damage)))
            << c.name << ": " << damage.Left << "," << damage.Top << " " << damage.Right << ","
            << damage.Bottom;
    }
}

TEST(GfxRedrawDamage, BoundsOfPositions)
{
    const GfxViewport viewport{0, 0, 200, 100, 0.0f, 1.0f};
    const GfxRect area{0, 0, 200, 100};
    const GfxMatrix identity;
    // Pixels as given, with a margin for pixel centres and line widths.
    const float screen[] = {10.5f, 20.0f, 0.0f, 30.0f, 25.5f, 0.0f};
    GfxRect r = GfxBoundPositions(screen, 2, 3, true, identity, viewport, area);
    EXPECT_TRUE(SameRect(r, GfxRect{8, 18, 32, 28}));
    // Clipped to the area.
    const float off[] = {-50.0f, -50.0f, 0.0f, 5.0f, 5.0f, 0.0f};
    r = GfxBoundPositions(off, 2, 3, true, identity, viewport, area);
    EXPECT_TRUE(SameRect(r, GfxRect{0, 0, 7, 7}));
    // Clip space through the viewport: (-1, 1) is the top left corner.
    const float clip[] = {-1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.5f};
    r = GfxBoundPositions(clip, 2, 3, false, identity, viewport, area);
    EXPECT_TRUE(SameRect(r, GfxRect{0, 0, 102, 52}));
    // Behind the eye (w = 0) or not a number: the whole area.
    GfxMatrix flat;
    flat.m[15] = 0.0f;
    r = GfxBoundPositions(clip, 2, 3, false, flat, viewport, area);
    EXPECT_TRUE(SameRect(r, area));
    const float bad[] = {NAN, 1.0f, 0.0f};
    r = GfxBoundPositions(bad, 1, 3, true, identity, viewport, area);
    EXPECT_TRUE(SameRect(r, area));
}

// One screen drawn the way a menu draws it: a clear, a stretched
// background, a label whose texture changes, a popup that opens and closes,
// sparkles from a dynamic buffer, a transformed triangle, a scissored panel,
// and a cursor on top.
struct Screen
{
    explicit Screen(GfxRedrawChanges mode)
    {
        GfxDeviceOptions options;
        options.RedrawChanges = mode;
        context = std::make_unique<CGfxTestContext>(96, 72, options);
    }
    ~Screen()
    {
        if (context->Device())
            context->Device()->MakeCurrent();
        for (CGfxTexture* t : {background, label})
            if (t)
                t->Release();
        for (CGfxBuffer* b : {sparkles, sparkleIndices})
            if (b)
                b->Release();
    }

    CGfxTexture* MakeTexture(uint32_t seed)
    {
        CGfxTexture* texture =
            (*context)->CreateTexture(16, 16, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
        Fill(texture, seed);
        return texture;
    }

    static void Fill(CGfxTexture* texture, uint32_t seed)
    {
        GfxLockedRect locked;
        ASSERT_TRUE(texture->LockRect(0, locked, nullptr, 0));
        for (uint32_t y = 0; y < 16; ++y)
        {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.Bits) +
                                                    size_t(y) * size_t(locked.Pitch));
            for (uint32_t x = 0; x < 16; ++x)
                row[x] = 0xC0000000u | ((x * 37 + y * 11 + seed * 71) & 0xFF) << 16 |
                         ((x * y + seed * 13) & 0xFF) << 8 | ((x + y * seed) * 29 & 0xFF);
        }
        texture->UnlockRect(0);
    }

    void Setup()
    {
        ASSERT_NE(context->Device(), nullptr);
        CGfxDevice* d = context->Device();
        // Two devices live side by side: each makes its context current.
        ASSERT_TRUE(d->MakeCurrent());
        background = MakeTexture(1);
        label = MakeTexture(2);
        sparkles = d->CreateVertexBuffer(64 * sizeof(TlVertex), kGfxUsageDynamic, kTlFvf,
                                         GfxPool::Default);
        sparkleIndices = d->CreateIndexBuffer(64 * 2, 0, GfxFormat::Index16, GfxPool::Managed);
        uint16_t* indices = nullptr;
        ASSERT_TRUE(sparkleIndices->Lock(0, 0, reinterpret_cast<void**>(&indices), 0));
        for (uint16_t q = 0; q < 8; ++q)
        {
            const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i)
                indices[q * 6 + i] = uint16_t(q * 4 + quad[i]);
        }
        sparkleIndices->Unlock();
        d->SetRenderState(GfxRenderState::ZEnable, 0);
        d->SetRenderState(GfxRenderState::Lighting, 0);
        d->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
        for (auto s : {GfxSamplerState::MagFilter, GfxSamplerState::MinFilter})
            d->SetSamplerState(0, s, uint32_t(GfxTextureFilter::Linear));
        d->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Modulate));
        d->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::Modulate));
    }

    void Blend(bool on, GfxBlend destination = GfxBlend::InvSrcAlpha)
    {
        CGfxDevice* d = context->Device();
        d->SetRenderState(GfxRenderState::AlphaBlendEnable, on ? 1 : 0);
        d->SetRenderState(GfxRenderState::SrcBlend, uint32_t(GfxBlend::SrcAlpha));
        d->SetRenderState(GfxRenderState::DestBlend, uint32_t(destination));
    }

    // Frame `f` of the script.
    void Draw(int f)
    {
        CGfxDevice* d = context->Device();
        d->MakeCurrent();
        d->BeginScene();
        const uint32_t clearColor = f == 7 ? 0xFF203040 : 0xFF102030;
        d->Clear(0, nullptr, kGfxClearTarget, clearColor, 1.0f, 0);
        Blend(false);
        d->SetTexture(0, background);
        context->DrawQuad(0, 0, 96, 72, 0xFFFFFFFF, 0.0f, 0.0f, 1.0f, 1.0f);
        // The label's text changes between frames 3 and 4.
        if (f == 4)
            Fill(label, 9);
        Blend(true);
        d->SetTexture(0, label);
        context->DrawQuad(8.25f, 6.5f, 40.0f, 14.0f, 0xFFFFFFFF);
        if (f == 9)
        {
            // Written after a draw of this frame sampled it, then drawn again.
            Fill(label, 20);
            context->DrawQuad(50.0f, 6.0f, 70.0f, 12.0f, 0xFFFFFFFF);
        }
        if (f == 10)
        {
            // Read in the middle of a frame: what is drawn so far is there.
            (void)context->ReadBackBuffer();
        }
        // A popup opens at frame 3 and closes after frame 5.
        if (f >= 3 && f <= 5)
        {
            d->SetTexture(0, nullptr);
            context->DrawQuad(20.0f, 20.0f, 76.0f, 52.0f, 0xA0806040);
            d->SetTexture(0, label);
            context->DrawQuad(24.0f, 24.0f, 60.0f, 30.0f, 0xFFFFFFFF);
        }
        // Sparkles through a dynamic buffer filled with a discarding lock.
        TlVertex* v = nullptr;
        EXPECT_TRUE(sparkles->Lock(0, 0, reinterpret_cast<void**>(&v), kGfxLockDiscard));
        // They move on even frames, and rest from frame 11 on.
        const int phase = f >= 11 ? 11 : f / 2 * 2;
        for (int q = 0; q < 8; ++q)
        {
            const float x = 4.0f + float((q * 11 + phase * 3) % 80);
            const float y = 58.0f + float(q % 3);
            const uint32_t c = 0x80FFFFC0;
            v[q * 4 + 0] = {x, y, 0.5f, 1, c, 0, 0};
            v[q * 4 + 1] = {x + 3, y, 0.5f, 1, c, 1, 0};
            v[q * 4 + 2] = {x + 3, y + 3, 0.5f, 1, c, 1, 1};
            v[q * 4 + 3] = {x, y + 3, 0.5f, 1, c, 0, 1};
        }
        sparkles->Unlock();
        Blend(true, GfxBlend::One);
        d->SetTexture(0, nullptr);
        d->SetFVF(kTlFvf);
        d->SetStreamSource(0, sparkles, 0, sizeof(TlVertex));
        d->SetIndices(sparkleIndices);
        d->DrawIndexedPrimitive(GfxPrimitiveType::TriangleList, 0, 0, 32, 0, 16);
        // A transformed triangle (clip space straight through), turned at
        // frame 6.
        Blend(false);
        GfxMatrix world;
        if (f == 6)
        {
            world.m[0] = std::cos(0.3f);
            world.m[1] = std::sin(0.3f);
            world.m[4] = -std::sin(0.3f);
            world.m[5] = std::cos(0.3f);
        }
        d->SetTransform(GfxTransform::World, world);
        struct Lit
        {
            float x, y, z;
            uint32_t c;
        };
        const Lit triangle[3] = {{0.5f, 0.9f, 0.5f, 0xFF00FF00},
                                 {0.8f, 0.5f, 0.5f, 0xFF0000FF},
                                 {0.3f, 0.5f, 0.5f, 0xFFFF0000}};
        d->SetFVF(kGfxFvfXYZ | kGfxFvfDiffuse);
        d->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 1, triangle, sizeof(Lit));
        // A panel cut by the scissor.
        d->SetRenderState(GfxRenderState::ScissorTestEnable, 1);
        d->SetScissorRect(GfxRect{2, 30, 12, 40});
        context->DrawQuad(0.0f, 28.0f, 16.0f, 44.0f, f == 6 ? 0xFF00FFFF : 0xFFFFFF00);
        d->SetRenderState(GfxRenderState::ScissorTestEnable, 0);
        // A crowd of specks, more draws than a frame can hold.
        d->SetTexture(0, nullptr);
        for (int i = 0; i < crowd; ++i)
        {
            const float x = float(i % 40) * 2.0f;
            const float y = 46.0f + float(i / 40 % 8);
            context->DrawQuad(x, y, x + 1.5f, y + 1.0f, 0xFF000000u | uint32_t(i) * 0x010307u);
        }
        // The cursor jumps between two corners until frame 6 and then rests.
        const float cx = f < 6 && f % 2 ? 10.5f : 70.0f;
        const float cy = f < 6 && f % 2 ? 40.0f : 4.0f;
        d->SetTexture(0, label);
        Blend(true);
        context->DrawQuad(cx, cy, cx + 6.0f, cy + 8.0f, 0xFFFFFFFF);
        d->EndScene();
        EXPECT_TRUE(d->Present());
    }

    std::vector<uint32_t> Read()
    {
        context->Device()->MakeCurrent();
        return context->ReadBackBuffer();
    }

    std::unique_ptr<CGfxTestContext> context;
    CGfxTexture* background = nullptr;
    CGfxTexture* label = nullptr;
    CGfxBuffer* sparkles = nullptr;
    CGfxBuffer* sparkleIndices = nullptr;
    int crowd = 0;
};

TEST(GfxRedraw, EveryFrameAsDrawnWhole)
{
    Screen held(GfxRedrawChanges::On);
    Screen whole(GfxRedrawChanges::Off);
    held.Setup();
    whole.Setup();
    ASSERT_TRUE(held.context->Device()->IsRedrawingChangesOnly());
    ASSERT_FALSE(whole.context->Device()->IsRedrawingChangesOnly());
    const GfxRect everything{0, 0, 96, 72};
    bool partial = false;
    for (int f = 0; f < 13; ++f)
    {
        held.Draw(f);
        whole.Draw(f);
        const std::vector<uint32_t> a = held.Read();
        const std::vector<uint32_t> b = whole.Read();
        ASSERT_EQ(a.size(), b.size());
        size_t differ = 0;
        for (size_t i = 0; i < a.size(); ++i)
            differ += a[i] != b[i];
        EXPECT_EQ(differ, 0u) << "frame " << f;
        const GfxRect redrawn = held.context->Device()->GetLastRedrawnRect();
        // The counters count the calls made, held or not.
        EXPECT_EQ(held.context->Device()->GetLastFrameCounters().DrawCalls,
                  whole.context->Device()->GetLastFrameCounters().DrawCalls)
            << "frame " << f;
        if (f <= 1 || f == 7 || f == 8 || f == 9 || f == 10 || f == 11)
        {
            // The first frame and the one after its textures' first upload
            // (counted as a write), a new clear colour and the old one
            // again, a texture written under a held draw, a read in the
            // middle, and the frame after it.
            EXPECT_TRUE(SameRect(redrawn, everything)) << "frame " << f;
        }
        else if (f == 12)
        {
            EXPECT_TRUE(GfxRectEmpty(redrawn)) << "frame " << f;
        }
        else
        {
            EXPECT_FALSE(SameRect(redrawn, everything)) << "frame " << f;
            partial = partial || !GfxRectEmpty(redrawn);
        }
    }
    EXPECT_TRUE(partial);
}

// Frames with more draws than can be held are drawn as they come, and so
// is the frame after the last of them; then frames are held again, and a
// frame like the one before draws nothing.
TEST(GfxRedraw, FramesWithTooManyDrawsAndAfter)
{
    Screen held(GfxRedrawChanges::On);
    Screen whole(GfxRedrawChanges::Off);
    held.Setup();
    whole.Setup();
    const GfxRect everything{0, 0, 96, 72};
    for (int f = 0; f < 2; ++f)
    {
        held.Draw(f);
        whole.Draw(f);
    }
    for (int k = 0; k < 8; ++k)
    {
        held.crowd = whole.crowd = k == 2 || k == 3 ? 600 : 0;
        held.Draw(12);
        whole.Draw(12);
        EXPECT_EQ(held.Read(), whole.Read()) << "frame " << k;
        EXPECT_EQ(held.context->Device()->GetLastFrameCounters().DrawCalls,
                  whole.context->Device()->GetLastFrameCounters().DrawCalls)
            << "frame " << k;
        const GfxRect redrawn = held.context->Device()->GetLastRedrawnRect();
        if (k >= 2 && k <= 5)
        {
            EXPECT_TRUE(SameRect(redrawn, everything)) << "frame " << k;
        }
        else if (k != 0)
        {
            EXPECT_TRUE(GfxRectEmpty(redrawn)) << "frame " << k;
        }
    }
}

} // namespace
