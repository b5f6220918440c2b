// What Present puts in the window. A back buffer that holds one cleared
// colour is shown by clearing the window instead of copying; these tests
// compare that against the copy (forced by a draw that covers no pixel) and
// check that anything written after the clear is shown.
#include "platform/gfx/GfxGl.h"

#include <SDL.h>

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

namespace
{
class GfxPresentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(m_Context.Device(), nullptr);
        m_Context->SetRenderState(GfxRenderState::ZEnable, 0);
        m_Context.SelectStage0(GfxTextureOp::SelectArg2);
    }

    // The window's pixels after a present, as 0xAARRGGBB words, bottom row
    // first; the device's read binding is put back.
    std::vector<uint32_t> ReadWindow()
    {
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        std::vector<uint32_t> pixels(size_t(m_Context.Width()) * m_Context.Height());
        glReadPixels(0, 0, GLsizei(m_Context.Width()), GLsizei(m_Context.Height()), GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
        return pixels;
    }

    void Clear(uint32_t color)
    {
        ASSERT_TRUE(m_Context->Clear(0, nullptr, kGfxClearTarget, color, 1.0f, 0));
    }

    // A frame of one clear, presented; `copied` draws a quad off the screen
    // first, which leaves every pixel as it was but makes Present copy.
    std::vector<uint32_t> PresentCleared(uint32_t color, bool copied)
    {
        m_Context->BeginScene();
        Clear(color);
        if (copied)
        {
            EXPECT_TRUE(m_Context.DrawQuad(-20.0f, -20.0f, -10.0f, -10.0f, 0xFFFFFFFF));
        }
        m_Context->EndScene();
        EXPECT_TRUE(m_Context->Present());
        return ReadWindow();
    }

    CGfxTestContext m_Context;
};

// A ramp that lifts the darker values: Present corrects through a shader.
GfxGammaRamp BrighterRamp()
{
    GfxGammaRamp brighter;
    for (uint32_t i = 0; i < 256; ++i)
    {
        const float value = 65535.0f * std::pow(float(i) / 255.0f, 1.0f / 1.6f);
        brighter.Red[i] = brighter.Green[i] = brighter.Blue[i] = uint16_t(std::lround(value));
    }
    return brighter;
}

// The texture's minifying filter, read with GL's binding put back as it was.
GLint MinFilter(GLuint texture)
{
    GLint bound = 0;
    GLint filter = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return filter;
}

TEST_F(GfxPresentTest, ClearedFrameShowsWhatTheCopyShows)
{
    const GfxGammaRamp brighter = BrighterRamp();
    const struct
    {
        uint32_t color;
        bool gamma;
    } cases[] = {
        {0xFF000000, false}, {0xFF183060, false}, {0x80FF8001, false},
        {0xFF183060, true},  {0x00C0A020, true},  {0xFFFFFFFF, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.color << (c.gamma ? " gamma" : ""));
        if (c.gamma)
        {
            ASSERT_TRUE(m_Context->SetGammaRamp(brighter));
        }
        const std::vector<uint32_t> copied = PresentCleared(c.color, true);
        const std::vector<uint32_t> cleared = PresentCleared(c.color, false);
        EXPECT_EQ(cleared, copied);
        // Without a ramp the window shows the colour itself.
        EXPECT_EQ((cleared.front() & 0xFFFFFF) == (c.color & 0xFFFFFF),
                  !c.gamma || c.color == 0xFFFFFFFF);
    }
}

TEST_F(GfxPresentTest, WhatFollowsTheClearIsShown)
{
    constexpr uint32_t kBlue = 0xFF0000FF;
    constexpr uint32_t kRed = 0xFFFF0000;
    const uint32_t w = m_Context.Width();
    const uint32_t h = m_Context.Height();
    // Bottom row first: the window's lower-left pixel is the picture's
    // bottom-left one.
    const auto at = [&](const std::vector<uint32_t>& pixels, uint32_t x, uint32_t top)
    { return pixels[size_t(h - 1 - top) * w + x] & 0xFFFFFF; };

    // A quad drawn after the clear.
    m_Context->BeginScene();
    Clear(kBlue);
    ASSERT_TRUE(m_Context.DrawQuad(0.0f, 0.0f, 8.0f, 8.0f, kRed));
    m_Context->EndScene();
    ASSERT_TRUE(m_Context->Present());
    std::vector<uint32_t> window = ReadWindow();
    EXPECT_EQ(at(window, 2, 2), kRed & 0xFFFFFF);
    EXPECT_EQ(at(window, w - 2, h - 2), kBlue & 0xFFFFFF);

    // Pixels written from memory after the clear.
    Clear(kBlue);
    CGfxSurface* back = m_Context->GetBackBuffer();
    ASSERT_NE(back, nullptr);
    const std::vector<uint32_t> red(16, kRed);
    ASSERT_TRUE(
        back->WritePixels(GfxRect{0, 0, 4, 4}, reinterpret_cast<const uint8_t*>(red.data()), 16));
    ASSERT_TRUE(m_Context->Present());
    window = ReadWindow();
    EXPECT_EQ(at(window, 1, 1), kRed & 0xFFFFFF);
    EXPECT_EQ(at(window, w - 2, h - 2), kBlue & 0xFFFFFF);

    // A copy into the back buffer after the clear.
    Clear(kBlue);
    CGfxSurface* target = m_Context->CreateRenderTarget(w, h, GfxFormat::A8R8G8B8);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(m_Context->ColorFill(target, nullptr, kRed));
    const GfxRect corner{0, 0, 4, 4};
    ASSERT_TRUE(m_Context->StretchRect(target, &corner, back, &corner, GfxTextureFilter::Point));
    ASSERT_TRUE(m_Context->Present());
    window = ReadWindow();
    EXPECT_EQ(at(window, 1, 1), kRed & 0xFFFFFF);
    EXPECT_EQ(at(window, w - 2, h - 2), kBlue & 0xFFFFFF);
    target->Release();

    // A clear of part of the picture after a full one.
    Clear(kBlue);
    GfxViewport part{0, 0, 8, 8, 0.0f, 1.0f};
    ASSERT_TRUE(m_Context->SetViewport(part));
    Clear(kRed);
    ASSERT_TRUE(m_Context->Present());
    window = ReadWindow();
    EXPECT_EQ(at(window, 2, 2), kRed & 0xFFFFFF);
    EXPECT_EQ(at(window, w - 2, h - 2), kBlue & 0xFFFFFF);
    back->Release();
}

TEST_F(GfxPresentTest, AGammaPresentLeavesTheStagesTexturesAlone)
{
    ASSERT_TRUE(m_Context->SetGammaRamp(BrighterRamp()));
    CGfxTexture* textures[2] = {};
    for (CGfxTexture*& texture : textures)
    {
        texture = m_Context->CreateTexture(2, 2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
        ASSERT_NE(texture, nullptr);
        GfxLockedRect locked;
        ASSERT_TRUE(texture->LockRect(0, locked, nullptr, 0));
        for (int row = 0; row < 2; ++row)
            std::memset(static_cast<uint8_t*>(locked.Bits) + row * locked.Pitch, 0x80, 8);
        texture->UnlockRect(0);
    }
    m_Context.SelectStage0(GfxTextureOp::SelectArg1);
    // Each frame binds the two textures in turn on stage 0, which leaves
    // its unit the active one with the second bound; from the second frame
    // on, the present finds its own two textures already bound.
    GLint filter = 0;
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        m_Context->BeginScene();
        Clear(0xFF000000);
        for (CGfxTexture* texture : textures)
        {
            ASSERT_TRUE(m_Context->SetTexture(0, texture));
            ASSERT_TRUE(m_Context.DrawQuad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF));
        }
        m_Context->EndScene();
        // Made on its first draw.
        const GLuint last = textures[1]->GetGlTexture();
        ASSERT_NE(last, 0u);
        if (frame == 0)
            filter = MinFilter(last);
        ASSERT_TRUE(m_Context->Present());
        EXPECT_EQ(MinFilter(last), filter);
    }
    m_Context->SetTexture(0, nullptr);
    for (CGfxTexture* texture : textures)
        texture->Release();
}
} // namespace

namespace
{
// Under a ramp the window shows the picture the right way up, whether the
// device turns its rows with clip control or in its own programs.
TEST(GfxGammaPresent, ShowsThePictureTheRightWayUp)
{
    constexpr uint32_t kBlue = 0xFF0000FF;
    constexpr uint32_t kRed = 0xFFFF0000;
    for (const bool clipControl : {true, false})
    {
        SCOPED_TRACE(clipControl ? "clip control" : "flipped in the programs");
        GfxDeviceOptions options;
        options.DisableClipControl = !clipControl;
        CGfxTestContext context(64, 64, options);
        ASSERT_NE(context.Device(), nullptr);
        context->SetRenderState(GfxRenderState::ZEnable, 0);
        context.SelectStage0(GfxTextureOp::SelectArg2);
        // Full red and blue come through the ramp unchanged.
        ASSERT_TRUE(context->SetGammaRamp(BrighterRamp()));
        context->BeginScene();
        ASSERT_TRUE(context->Clear(0, nullptr, kGfxClearTarget, kBlue, 1.0f, 0));
        ASSERT_TRUE(context.DrawQuad(0.0f, 0.0f, 8.0f, 8.0f, kRed));
        context->EndScene();
        ASSERT_TRUE(context->Present());
        std::vector<uint32_t> window(size_t(context.Width()) * context.Height());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, GLsizei(context.Width()), GLsizei(context.Height()), GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, window.data());
        // Bottom row first: the quad is in the window's top-left corner.
        const auto at = [&](uint32_t x, uint32_t top)
        { return window[size_t(context.Height() - 1 - top) * context.Width() + x] & 0xFFFFFF; };
        EXPECT_EQ(at(2, 2), kRed & 0xFFFFFF);
        EXPECT_EQ(at(2, context.Height() - 3), kBlue & 0xFFFFFF);
        EXPECT_EQ(at(context.Width() - 3, 2), kBlue & 0xFFFFFF);
    }
}

// A point of the window lands where the picture shows under it: a window
// wider than the picture puts bars left and right, a larger one scales the
// picture up.
TEST(GfxPresentPlacement, WindowPointsMapToThePictureAndBack)
{
    CGfxTestContext context(64, 64);
    ASSERT_NE(context.Device(), nullptr);
    struct Case
    {
        int WindowWidth, WindowHeight;
        float WindowX, WindowY;
        float PictureX, PictureY;
    };
    const Case cases[] = {
        {64, 64, 10.0f, 20.0f, 10.0f, 20.0f},
        {128, 64, 32.0f, 0.0f, 0.0f, 0.0f},
        {128, 64, 64.0f, 48.0f, 32.0f, 48.0f},
        {128, 128, 64.0f, 32.0f, 32.0f, 16.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.WindowWidth << " x " << c.WindowHeight);
        SDL_SetWindowSize(context.Window(), c.WindowWidth, c.WindowHeight);
        float x = c.WindowX, y = c.WindowY;
        context->WindowToBackBuffer(x, y);
        EXPECT_FLOAT_EQ(x, c.PictureX);
        EXPECT_FLOAT_EQ(y, c.PictureY);
        context->BackBufferToWindow(x, y);
        EXPECT_FLOAT_EQ(x, c.WindowX);
        EXPECT_FLOAT_EQ(y, c.WindowY);
    }
}
} // namespace
