/*
 * Draws small scenes with the device and compares the pixels read back with colours worked out by
 * hand, or checks its counters, version numbers and reference counts. The fixture opens a scene
 * before each test and keeps one read-back of the target: At fills it on first use, so a test that
 * draws again after looking must call Refresh. The declaration tests make smaller contexts of
 * their own. Textures, buffers and declarations a test creates are its own to release, after
 * unbinding them where they were bound.
 */
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "tests/support/GfxTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::ColorDistance;
using testing_support::kTlFvf;
using testing_support::TlVertex;

namespace
{
// The test parameter lands here unchanged, so true is the run in which the vertex programs do the
// mapping.
GfxDeviceOptions ClipOptions(bool ownClipSpace)
{
    GfxDeviceOptions options;
    options.DisableClipControl = ownClipSpace;
    return options;
}

// Every pixel test runs twice: with GL's clip control, and with the vertex
// programs doing the y flip and depth mapping themselves.
class GfxDeviceTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(m_Context.Device(), nullptr);
        // Test bodies start inside an open scene; one that resets the device has to end the scene
        // first.
        ASSERT_TRUE(m_Context->BeginScene());
    }

    void Quad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0, float v0 = 0,
              float u1 = 1, float v1 = 1, float z = 0.5f)
    {
        // In a helper, a failed ASSERT leaves only the helper: the test is marked as failed but
        // its body goes on.
        ASSERT_TRUE(m_Context.DrawQuad(x0, y0, x1, y1, color, u0, v0, u1, v1, z));
    }

    // A managed texture filled with 0xAARRGGBB words.
    CGfxTexture* Texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
    {
        // One mip level. The caller owns the returned reference and gives it up with Release once
        // no stage uses the texture.
        CGfxTexture* texture =
            m_Context->CreateTexture(width, height, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
        EXPECT_NE(texture, nullptr);
        GfxLockedRect locked;
        // Rows are copied one at a time because the locked rows are Pitch bytes apart, which may
        // be more than width * 4.
        EXPECT_TRUE(texture->LockRect(0, locked, nullptr, 0));
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.Bits) + y * locked.Pitch, &argb[y * width],
                        width * 4);
        EXPECT_TRUE(texture->UnlockRect(0));
        return texture;
    }

    uint32_t At(uint32_t x, uint32_t y)
    {
        // Reads the whole target once and answers later calls from that copy. Anything drawn after
        // the first call stays unseen until Refresh empties it.
        if (m_Pixels.empty())
            m_Pixels = m_Context.ReadBackBuffer();
        return m_Pixels[y * m_Context.Width() + x];
    }

    void Refresh() { m_Pixels.clear(); }

    // Built with the test object. The parameter is already set by then, so GetParam can be used in
    // the initialiser.
    CGfxTestContext m_Context{64, 64, ClipOptions(GetParam())};
    std::vector<uint32_t> m_Pixels;
};

TEST_P(GfxDeviceTest, ClearFillsTheBackBufferWithTheColour)
{
    ASSERT_TRUE(
        m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF336699, 1.0f, 0));
    const std::vector<uint32_t> pixels = m_Context.ReadBackBuffer();
    // Checked before the loop, which would pass on an empty read-back without comparing anything.
    ASSERT_EQ(pixels.size(), 64u * 64u);
    for (uint32_t p : pixels)
        ASSERT_EQ(p, 0xFF336699u);
}

TEST_P(GfxDeviceTest, ClearKeepsToTheViewportAndRectangles)
{
    m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    // Covers columns 8 to 23 and rows 4 to 11. So 8, 4 is the first white pixel, while column 7
    // and row 12 stay black.
    m_Context->SetViewport(GfxViewport{8, 4, 16, 8, 0.0f, 1.0f});
    m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFFFFFFFF, 1.0f, 0);
    const GfxRect rect{20, 0, 40, 40}; // only its part inside the viewport is cleared
    // Cuts the rectangle to columns 20 to 31 and rows 0 to 31. The green also covers the white in
    // columns 20 to 23, which is why the far side of the white area is checked at column 19.
    m_Context->SetViewport(GfxViewport{0, 0, 32, 32, 0.0f, 1.0f});
    m_Context->Clear(1, &rect, kGfxClearTarget, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(At(8, 4), 0xFFFFFFFFu);
    EXPECT_EQ(At(19, 11), 0xFFFFFFFFu);
    EXPECT_EQ(At(7, 4), 0xFF000000u);
    EXPECT_EQ(At(8, 12), 0xFF000000u);
    EXPECT_EQ(At(20, 0), 0xFF00FF00u);
    EXPECT_EQ(At(31, 31), 0xFF00FF00u);
    EXPECT_EQ(At(32, 31), 0xFF000000u);
    EXPECT_EQ(At(31, 32), 0xFF000000u);
}

TEST_P(GfxDeviceTest, PreTransformedTriangleCoversPixelCentresOnIntegerCoordinates)
{
    m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    m_Context->SetRenderState(GfxRenderState::Lighting, 0);
    // Picks the second argument, which at stage 0 is the vertex colour here, so the pixels show
    // the quad's colour with no texture bound.
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
    // Pixel centres sit on integers: 10.25 .. 20.25 covers columns 11..20
    // (GL's own centres would give 10..19).
    Quad(10.25f, 4.25f, 20.25f, 9.25f, 0xFFFF0000);
    // Rows follow the same rule as columns: 4.25 to 9.25 covers rows 5 to 9, so rows 4 and 10 stay
    // black.
    EXPECT_EQ(At(11, 5), 0xFFFF0000u);
    EXPECT_EQ(At(20, 9), 0xFFFF0000u);
    EXPECT_EQ(At(10, 5), 0xFF000000u);
    EXPECT_EQ(At(21, 5), 0xFF000000u);
    EXPECT_EQ(At(11, 4), 0xFF000000u);
    EXPECT_EQ(At(11, 10), 0xFF000000u);

    // A single triangle with a colour per corner: the corner pixels take
    // their vertex colours.
    Refresh();
    // The corners run clockwise on screen, so the default culling keeps the triangle.
    const TlVertex triangle[3] = {{32, 32, 0.5f, 1, 0xFFFF0000, 0, 0},
                                  {62, 32, 0.5f, 1, 0xFF00FF00, 0, 0},
                                  {32, 62, 0.5f, 1, 0xFF0000FF, 0, 0}};
    // No format is set in this test, so this draw relies on the one that Quad left bound.
    m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 1, triangle, sizeof(TlVertex));
    EXPECT_EQ(At(32, 32), 0xFFFF0000u);
    // One pixel short of the green corner on an edge 30 pixels long: red is still about 255 / 30 =
    // 8.5 and green as much below full, hence the tolerance of 10.
    EXPECT_LE(ColorDistance(At(61, 32), 0xFF00FF00), 10);
    EXPECT_LE(ColorDistance(At(32, 61), 0xFF0000FF), 10);
    EXPECT_EQ(At(31, 32), 0xFF000000u);
    // The long edge runs where the distances from column 32 and row 32 add up to 30; here they add
    // up to 32.
    EXPECT_EQ(At(48, 48), 0xFF000000u); // beyond the hypotenuse
}

TEST_P(GfxDeviceTest, CullingFollowsScreenWinding)
{
    m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    // DrawPrimitiveUP takes bare vertices, so their layout has to be set first; nothing has gone
    // through Quad in this test.
    m_Context->SetFVF(kTlFvf);
    // Clockwise on screen (y down): kept by the default counter-clockwise culling.
    const TlVertex clockwise[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                   {20, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                   {0, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // The same shape 40 columns to the right with its last two corners swapped, which turns the
    // winding round.
    const TlVertex counter[3] = {{40, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {40, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {60, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 1, clockwise, sizeof(TlVertex));
    m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 1, counter, sizeof(TlVertex));
    EXPECT_EQ(At(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(At(42, 2), 0xFF000000u);
    // The pixel was read as black just above, so the old copy would hide the next draw.
    Refresh();
    // Now clockwise triangles are dropped and this one is kept. The target is not cleared in
    // between, so white can only come from the second draw.
    m_Context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::CW));
    m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 1, counter, sizeof(TlVertex));
    EXPECT_EQ(At(42, 2), 0xFFFFFFFFu);
}

TEST_P(GfxDeviceTest, TexturedQuadWithModulateAndModulate2x)
{
    // Texel rows are stored top first and stay so on screen.
    CGfxTexture* texture = Texture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    m_Context->SetTexture(0, texture);
    m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    // 0x80 is 128 of 255: modulating a full channel gives 128, and doubling that gives 256, held
    // at 255. So the second quad shows the texels at full strength.
    const uint32_t grey = 0xFF808080;
    // Edges at half positions fall midway between pixel centres, so -0.5 to 15.5 covers exactly
    // columns 0 to 15 and each of the four texels takes 8 by 8 pixels.
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, grey); // default stage 0: MODULATE texture by diffuse
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Modulate2x));
    Quad(15.5f, -0.5f, 31.5f, 15.5f, grey);
    EXPECT_LE(ColorDistance(At(4, 4), 0xFF800000), 2);
    EXPECT_LE(ColorDistance(At(12, 4), 0xFF008000), 2);
    // The lower left shows the third texel, blue, so the second stored row is the lower one on
    // screen.
    EXPECT_LE(ColorDistance(At(4, 12), 0xFF000080), 2);
    EXPECT_LE(ColorDistance(At(12, 12), 0xFF808080), 2);
    EXPECT_LE(ColorDistance(At(20, 4), 0xFFFF0000), 2);
    EXPECT_LE(ColorDistance(At(28, 12), 0xFFFFFFFF), 2);
    // The stage lets go of the texture before the test gives up its own reference.
    m_Context->SetTexture(0, nullptr);
    texture->Release();
}

TEST_P(GfxDeviceTest, AlphaBlendingMixesWithTheTarget)
{
    m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF0000FF, 1.0f, 0);
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    m_Context->SetRenderState(GfxRenderState::SrcBlend, uint32_t(GfxBlend::SrcAlpha));
    m_Context->SetRenderState(GfxRenderState::DestBlend, uint32_t(GfxBlend::InvSrcAlpha));
    // Alpha 0x80 keeps 128 of 255 of the red and leaves 127 of 255 of the blue target, which gives
    // 0x80 red and 0x7F blue.
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0x80FF0000);
    // The alpha bits are forced to full, so only the mixed colour is compared and not what
    // blending left in the target's alpha.
    EXPECT_LE(ColorDistance(At(3, 3) | 0xFF000000, 0xFF80007F), 1);
    // Additive: green on the blue target.
    m_Context->SetRenderState(GfxRenderState::SrcBlend, uint32_t(GfxBlend::One));
    m_Context->SetRenderState(GfxRenderState::DestBlend, uint32_t(GfxBlend::One));
    Quad(7.5f, -0.5f, 15.5f, 7.5f, 0xFF00FF00);
    // The look at 3, 3 already filled the copy, before the green quad was drawn.
    Refresh();
    EXPECT_EQ(At(10, 3) & 0xFFFFFF, 0x0000FFFFu);
}

TEST_P(GfxDeviceTest, AlphaTestComparesWithTheReferenceInBytes)
{
    struct Case
    {
        GfxCompare func;
        // 0x7F and 0x81 are one byte step either side of the reference, so an error of a single
        // step in the comparison would change a result.
        bool drawn[4]; // for alphas 0x7F, 0x80, 0x81, 0xFF
    };
    const Case cases[] = {
        {GfxCompare::GreaterEqual, {false, true, true, true}},
        {GfxCompare::Greater, {false, false, true, true}},
        {GfxCompare::Equal, {false, true, false, false}},
        {GfxCompare::Less, {true, false, false, false}},
        {GfxCompare::NotEqual, {true, false, true, true}},
        {GfxCompare::Never, {false, false, false, false}},
    };
    const uint32_t alphas[4] = {0x7F, 0x80, 0x81, 0xFF};
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetRenderState(GfxRenderState::AlphaTestEnable, 1);
    m_Context->SetRenderState(GfxRenderState::AlphaRef, 0x80);
    for (const Case& c : cases)
    {
        // Back to black for each compare function, since a rejected quad would otherwise leave the
        // previous case's white in place.
        m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
        m_Context->SetRenderState(GfxRenderState::AlphaFunc, uint32_t(c.func));
        for (int i = 0; i < 4; ++i)
            Quad(-0.5f + 8 * i, -0.5f, 7.5f + 8 * i, 7.5f, (alphas[i] << 24) | 0xFFFFFF);
        // Each case reads the target again; the copy still holds the case before.
        Refresh();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(At(3 + 8 * i, 3) & 0xFFFFFF, c.drawn[i] ? 0xFFFFFFu : 0u)
                << "compare " << uint32_t(c.func) << " alpha " << alphas[i];
    }
}

TEST_P(GfxDeviceTest, AlphaTestThatCannotFailIsLeftOutOfTheProgram)
{
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
    // Builds the program without a test before the counter is read, so cases that are expected to
    // share that program add nothing.
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    const uint32_t misses = m_Context->GetFrameCounters().ProgramCacheMisses;
    struct Case
    {
        // Alpha is in 0 to 255, so >= 0 and <= 0xFF pass whatever is drawn, while >= 1 rejects
        // alpha 0 and <= 0xFE rejects 0xFF.
        GfxCompare func;
        uint32_t ref;
        uint32_t alpha;
        bool drawn;
        bool ownProgram; // a program with the test in it
    };
    // In order: the reference alone decides whether the test is in the
    // program, so changing only it must change the program.
    const Case cases[] = {
        {GfxCompare::GreaterEqual, 0x00, 0x00, true, false},
        {GfxCompare::GreaterEqual, 0x01, 0x00, false, true},
        {GfxCompare::GreaterEqual, 0x00, 0x00, true, false},
        {GfxCompare::LessEqual, 0xFF, 0xFF, true, false},
        {GfxCompare::LessEqual, 0xFE, 0xFF, false, true},
        {GfxCompare::Always, 0x80, 0x00, true, false},
    };
    m_Context->SetRenderState(GfxRenderState::AlphaTestEnable, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "compare " << uint32_t(c.func) << " ref " << c.ref);
        m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
        m_Context->SetRenderState(GfxRenderState::AlphaFunc, uint32_t(c.func));
        m_Context->SetRenderState(GfxRenderState::AlphaRef, c.ref);
        // Read after the states are set and before the draw, so a difference belongs to this quad
        // alone.
        const uint32_t before = m_Context->GetFrameCounters().ProgramCacheMisses;
        Quad(-0.5f, -0.5f, 7.5f, 7.5f, (c.alpha << 24) | 0xFFFFFF);
        Refresh();
        EXPECT_EQ(At(3, 3) & 0xFFFFFF, c.drawn ? 0xFFFFFFu : 0u);
        // The two cases with a test of their own are left out here. They account for the misses +
        // 2 checked after the loop, one new program each.
        if (!c.ownProgram)
        {
            EXPECT_EQ(m_Context->GetFrameCounters().ProgramCacheMisses, before);
        }
    }
    // The tests that cannot fail all drew with the program of no test.
    EXPECT_EQ(m_Context->GetFrameCounters().ProgramCacheMisses, misses + 2);
}

TEST_P(GfxDeviceTest, UnchangedStatesSendNothingToGl)
{
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    // Draws once so that the states and the vertex format used below are already in place before
    // the counters start from zero.
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    m_Context->ResetFrameCounters();
    for (int i = 0; i < 10; ++i)
    {
        // Writes back the value just read, whatever it is, so it must count as a repeat.
        m_Context->SetRenderState(GfxRenderState::ZEnable,
                                  m_Context->GetRenderState(GfxRenderState::ZEnable));
        m_Context->SetRenderState(GfxRenderState::AlphaBlendEnable, 0);
        m_Context->SetTextureStageState(0, GfxStageState::ColorOp,
                                        uint32_t(GfxTextureOp::SelectArg2));
        m_Context->SetSamplerState(0, GfxSamplerState::MagFilter,
                                   uint32_t(GfxTextureFilter::Point));
        m_Context->SetTexture(0, nullptr);
        m_Context->SetFVF(kTlFvf);
    }
    const GfxFrameCounters& counters = m_Context->GetFrameCounters();
    // Ten rounds of six calls, each matching what the device holds: 60 skipped, and not one sent.
    EXPECT_EQ(counters.StatesSent, 0u);
    EXPECT_EQ(counters.StatesSkipped, 60u);
    EXPECT_EQ(counters.GlStateCalls, 0u);
    // Drawing again with nothing changed: no program, texture or state work.
    const TlVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                           {8, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                           {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // A buffer is used instead of DrawPrimitiveUP so that two draws can share the same bound
    // vertices, with nothing to upload in between.
    CGfxBuffer* buffer = m_Context->CreateVertexBuffer(sizeof(v), 0, kTlFvf, GfxPool::Managed);
    void* data = nullptr;
    ASSERT_TRUE(buffer->Lock(0, 0, &data, 0));
    std::memcpy(data, v, sizeof(v));
    buffer->Unlock();
    m_Context->SetStreamSource(0, buffer, 0, sizeof(TlVertex));
    // The first draw may still have the new stream to set up. The counters are cleared after it,
    // so only the second one is measured.
    m_Context->DrawPrimitive(GfxPrimitiveType::TriangleList, 0, 1);
    m_Context->ResetFrameCounters();
    m_Context->DrawPrimitive(GfxPrimitiveType::TriangleList, 0, 1);
    EXPECT_EQ(m_Context->GetFrameCounters().GlStateCalls, 0u);
    EXPECT_EQ(m_Context->GetFrameCounters().ProgramBinds, 0u);
    EXPECT_EQ(m_Context->GetFrameCounters().DrawCalls, 1u);
    // A changed state is sent once.
    m_Context->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    // The counters go on from the draw above, which made no state calls, so the single one now
    // counted comes from turning blending on.
    m_Context->DrawPrimitive(GfxPrimitiveType::TriangleList, 0, 1);
    EXPECT_EQ(m_Context->GetFrameCounters().StatesSent, 1u);
    EXPECT_EQ(m_Context->GetFrameCounters().GlStateCalls, 1u);
    // Takes the buffer off the stream before the test gives up its reference.
    m_Context->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

// A stage's version moves with every change of what the stage holds (its
// texture, stage and sampler states) and of the render states its colour
// passes through, and with nothing else: a repeat, another stage's states,
// a transform, a material or a render state of another concern.
TEST_P(GfxDeviceTest, AStageVersionMovesWithWhatTheStageHolds)
{
    CGfxTexture* texture = Texture(1, 1, {0xFF0000FFu});
    struct Case
    {
        const char* what;
        std::function<void()> change;
        // Each change runs twice, first as a real change and then as a repeat, so it has to set
        // fixed values and not toggle.
        bool stage0, stage1;
    };
    GfxMatrix moved;
    // The transform and the material are expected to move nothing, so they must differ from what
    // is held; otherwise the check could pass just because the call was a repeat.
    moved.m[12] = 2.0f;
    GfxMaterial material;
    material.Power = 3.0f;
    const Case cases[] = {
        {"stage state",
         [&] { m_Context->SetTextureStageState(1, GfxStageState::ColorOp, kGfxArgTexture); }, false,
         true},
        {"sampler state", [&] { m_Context->SetSamplerState(0, GfxSamplerState::AddressU, 3); },
         true, false},
        {"texture", [&] { m_Context->SetTexture(1, texture); }, false, true},
        {"alpha reference", [&] { m_Context->SetRenderState(GfxRenderState::AlphaRef, 9); }, true,
         true},
        {"texture factor",
         [&] { m_Context->SetRenderState(GfxRenderState::TextureFactor, 0x80808080u); }, true,
         true},
        {"cull mode", [&] { m_Context->SetRenderState(GfxRenderState::CullMode, 1); }, true, true},
        {"ambient", [&] { m_Context->SetRenderState(GfxRenderState::Ambient, 0xFF102030u); }, false,
         false},
        {"world transform", [&] { m_Context->SetTransform(GfxTransform::World, moved); }, false,
         false},
        {"material", [&] { m_Context->SetMaterial(material); }, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both stages are noted, so a change on one stage that also moved the other would be
        // caught.
        const uint64_t before[2] = {m_Context->GetStageVersion(0), m_Context->GetStageVersion(1)};
        c.change();
        // Only a difference counts. How far or which way a version moves is left open.
        EXPECT_EQ(m_Context->GetStageVersion(0) != before[0], c.stage0);
        EXPECT_EQ(m_Context->GetStageVersion(1) != before[1], c.stage1);
        const uint64_t after[2] = {m_Context->GetStageVersion(0), m_Context->GetStageVersion(1)};
        // The same values again: they are already held, so neither stage's version may move.
        c.change();
        EXPECT_EQ(m_Context->GetStageVersion(0), after[0]) << "a repeat";
        EXPECT_EQ(m_Context->GetStageVersion(1), after[1]) << "a repeat";
    }
    // Stage 1 still holds the texture from its case.
    m_Context->SetTexture(1, nullptr);
    texture->Release();
}

// The vertex state version moves with every change of how vertices are lit,
// coloured, fogged and given texture coordinates, and with a reset; not with
// a repeat, nor with the stages' colour, blending, the per-draw lights,
// material and transforms, nor a texture.
TEST_P(GfxDeviceTest, TheVertexStateVersionMovesWithTheVertexStagesStates)
{
    CGfxTexture* texture = Texture(1, 1, {0xFF0000FFu});
    struct Case
    {
        const char* what;
        std::function<void()> change;
        // Whether the first run of the change must move the version; the second run must not in
        // any case.
        bool moves;
    };
    GfxMatrix moved;
    // As with the light and the material below, the values are changed so that a version standing
    // still means the state does not count, and not that nothing was set.
    moved.m[12] = 2.0f;
    GfxMaterial material;
    material.Power = 3.0f;
    GfxLight light;
    light.Range = 7.0f;
    const Case cases[] = {
        {"lighting", [&] { m_Context->SetRenderState(GfxRenderState::Lighting, 0); }, true},
        {"material source",
         [&] { m_Context->SetRenderState(GfxRenderState::DiffuseMaterialSource, 2); }, true},
        {"vertex fog", [&] { m_Context->SetRenderState(GfxRenderState::FogVertexMode, 3); }, true},
        {"fog end", [&] { m_Context->SetRenderState(GfxRenderState::FogEnd, 0x43000000u); }, true},
        {"coordinate index",
         [&] { m_Context->SetTextureStageState(3, GfxStageState::TexCoordIndex, 1); }, true},
        {"coordinate transform",
         [&] { m_Context->SetTextureStageState(0, GfxStageState::TextureTransformFlags, 2); },
         true},
        {"light enable", [&] { m_Context->LightEnable(2, true); }, true},
        {"blending", [&] { m_Context->SetRenderState(GfxRenderState::AlphaBlendEnable, 1); },
         false},
        {"depth writes", [&] { m_Context->SetRenderState(GfxRenderState::ZWriteEnable, 0); },
         false},
        {"stage colour",
         [&] { m_Context->SetTextureStageState(0, GfxStageState::ColorArg1, kGfxArgCurrent); },
         false},
        {"sampler state", [&] { m_Context->SetSamplerState(0, GfxSamplerState::AddressU, 3); },
         false},
        {"texture", [&] { m_Context->SetTexture(0, texture); }, false},
        {"light", [&] { m_Context->SetLight(2, light); }, false},
        {"material", [&] { m_Context->SetMaterial(material); }, false},
        {"world transform", [&] { m_Context->SetTransform(GfxTransform::World, moved); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, since the states of earlier cases stay set and the version has
        // moved on with them.
        const uint64_t before = m_Context->GetVertexStateVersion();
        c.change();
        EXPECT_EQ(m_Context->GetVertexStateVersion() != before, c.moves);
        const uint64_t after = m_Context->GetVertexStateVersion();
        c.change();
        EXPECT_EQ(m_Context->GetVertexStateVersion(), after) << "a repeat";
    }
    // The texture case left it on stage 0.
    m_Context->SetTexture(0, nullptr);
    texture->Release();

    // A reset puts every state back; another device counts apart.
    const uint64_t held = m_Context->GetVertexStateVersion();
    // SetUp opened the scene; it is ended before the reset.
    ASSERT_TRUE(m_Context->EndScene());
    // The same present parameters, so what changes is the states going back to their defaults.
    ASSERT_TRUE(m_Context->Reset(m_Context->GetPresentParams()));
    // The version must not return to an earlier number, or something remembered under that number
    // would be taken for current.
    EXPECT_NE(m_Context->GetVertexStateVersion(), held);
    {
        // Made with the same options, so its states start out alike; its version still has to
        // differ from both the version before the reset and the present one.
        CGfxTestContext other{16, 16, ClipOptions(GetParam())};
        ASSERT_NE(other.Device(), nullptr);
        EXPECT_NE(other->GetVertexStateVersion(), m_Context->GetVertexStateVersion());
        EXPECT_NE(other->GetVertexStateVersion(), held);
    }
    // The other context has been made and destroyed since, so the fixture's own has to be made
    // current again.
    EXPECT_TRUE(m_Context->MakeCurrent());
}

// Constant registers compare by their bytes, whichever register of a run
// differs: a run equal to what is held is skipped, any other is taken whole.
TEST_P(GfxDeviceTest, ConstantRegistersCompareByTheirBytes)
{
    // Row r is meant for register 3 + r. The values 0.5, 1.5 and so on all differ, so a word taken
    // from the wrong place shows up.
    float held[6][4];
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            held[r][c] = float(r * 4 + c) + 0.5f;
    // Positive zero, which a negative zero equals as a float but not in bytes.
    held[3][1] = 0.0f;
    ASSERT_TRUE(m_Context->SetVertexShaderConstantF(3, &held[0][0], 6));
    const struct Case
    {
        const char* what;
        uint32_t first; // of the run sent, in the six held from register 3
        uint32_t count;
        int changedRegister; // in the run; -1: the run is sent as held
        uint32_t changedWord;
        uint32_t bits; // the changed word's new bits
    } cases[] = {
        {"as held", 0, 6, -1, 0, 0},
        {"one held register", 2, 1, -1, 0, 0},
        {"the first word", 0, 6, 0, 0, 0x3F000001u},
        {"the last word", 0, 6, 5, 3, 0x41C00001u},
        {"a middle register alone", 3, 1, 0, 2, 0x7FC00000u},
        {"zero to negative zero", 1, 4, 2, 1, 0x80000000u},
        // Runs are compared two registers a step: either of a pair, and
        // the one left over by an odd run.
        {"the second of a pair", 0, 6, 1, 1, 0x40C00001u},
        {"the last of an odd run", 0, 5, 4, 0, 0x41800001u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Puts the held values back, since the case before may have changed a register. This
        // happens ahead of the counter reset and so is not counted.
        ASSERT_TRUE(m_Context->SetVertexShaderConstantF(3, &held[0][0], 6));
        float run[6][4];
        std::memcpy(run, held[c.first], c.count * sizeof(run[0]));
        // Writes raw bits, so that a NaN or a negative zero arrives exactly. In "zero to negative
        // zero" the run starts at held row 1, its register 2 is held row 3, and word 1 there is
        // the zero whose sign bit is set.
        if (c.changedRegister >= 0)
            std::memcpy(&run[c.changedRegister][c.changedWord], &c.bits, sizeof(c.bits));
        m_Context->ResetFrameCounters();
        ASSERT_TRUE(m_Context->SetVertexShaderConstantF(3 + c.first, &run[0][0], c.count));
        const GfxFrameCounters& counters = m_Context->GetFrameCounters();
        // A run counts as one state whatever its length: sent once or skipped once.
        EXPECT_EQ(counters.StatesSent, c.changedRegister >= 0 ? 1u : 0u);
        EXPECT_EQ(counters.StatesSkipped, c.changedRegister >= 0 ? 0u : 1u);
        // What is held afterwards: the run where it was sent, the rest as before.
        float expected[6][4];
        std::memcpy(expected, held, sizeof(expected));
        // The run has to land at its own registers only; the rows before and after it must still
        // read as held.
        std::memcpy(expected[c.first], run, c.count * sizeof(run[0]));
        float now[6][4];
        ASSERT_TRUE(m_Context->GetVertexShaderConstantF(3, &now[0][0], 6));
        // Compared as bytes, because as floats a negative zero would equal zero and a NaN would
        // not equal itself.
        EXPECT_EQ(std::memcmp(now, expected, sizeof(now)), 0);
    }
}

TEST_P(GfxDeviceTest, ProgramsAreCachedByTheirStates)
{
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    // This draw and the next build the programs without and with the alpha test, so both exist
    // before the count is taken.
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    m_Context->SetRenderState(GfxRenderState::AlphaTestEnable, 1);
    m_Context->SetRenderState(GfxRenderState::AlphaFunc, uint32_t(GfxCompare::Greater));
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    const uint32_t misses = m_Context->GetFrameCounters().ProgramCacheMisses;
    // Six draws that switch between the two programs: each must be found again, not built anew.
    for (int i = 0; i < 3; ++i)
    {
        m_Context->SetRenderState(GfxRenderState::AlphaTestEnable, 0);
        Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
        m_Context->SetRenderState(GfxRenderState::AlphaTestEnable, 1);
        Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    }
    EXPECT_EQ(m_Context->GetFrameCounters().ProgramCacheMisses, misses);
    // The reference value is data, not program: changing it builds nothing.
    m_Context->SetRenderState(GfxRenderState::AlphaRef, 0x40);
    // With Greater the test stays in the program at any reference, since alpha 0 is never greater.
    // Only the value passed to it changes.
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    EXPECT_EQ(m_Context->GetFrameCounters().ProgramCacheMisses, misses);
}

// Transformed vertices: position and colour.
struct XyzVertex
{
    // The fields follow the order that kXyzFvf describes: three floats, then the colour word.
    float x, y, z;
    uint32_t diffuse;
};
constexpr uint32_t kXyzFvf = kGfxFvfXYZ | kGfxFvfDiffuse;

// A left-handed perspective with a 90-degree field of view.
GfxMatrix Perspective(float zn, float zf)
{
    GfxMatrix m;
    // Chosen so that the depth after division, (z - zn) * q / z, is 0 at the near plane and 1 at
    // the far one. With planes at 1 and 100, z 25 gives about 0.970.
    const float q = zf / (zf - zn);
    // Laid out for row vectors: the 1 at the end of the third row copies z into w, and the fourth
    // row holds the shift by the near plane.
    const float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0};
    std::memcpy(m.m, values, sizeof(values));
    return m;
}

// Draws a quad square to the view at depth z. Half the view's width equals z at 90 degrees, so
// corners at 1.2 * z reach a fifth past each edge at any depth.
void DepthQuad(CGfxDevice* device, float z, uint32_t color)
{
    // Wider than the view at that depth: covers the whole target.
    const float e = z * 1.2f;
    const XyzVertex v[6] = {{-e, e, z, color}, {e, e, z, color},  {e, -e, z, color},
                            {-e, e, z, color}, {e, -e, z, color}, {-e, -e, z, color}};
    // Replaces the bound vertex format, so a caller that goes on with other vertices has to set
    // its own again.
    device->SetFVF(kXyzFvf);
    device->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, v, sizeof(XyzVertex));
}

TEST_P(GfxDeviceTest, TransformedGeometryIsDepthTested)
{
    m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    m_Context->SetTransform(GfxTransform::Projection, Perspective(1.0f, 100.0f));
    m_Context->SetRenderState(GfxRenderState::Lighting, 0);
    // Turned off so that only depth decides which quad is seen.
    m_Context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    // The nearer quad comes first: without a depth test the later red one would cover it. Their
    // depths are about 0.970 and 0.990.
    DepthQuad(m_Context.Device(), 25.0f, 0xFF00FF00);
    DepthQuad(m_Context.Device(), 50.0f, 0xFFFF0000); // behind: hidden
    EXPECT_EQ(At(32, 32), 0xFF00FF00u);
    // Depth 0..1: a quad beyond the far plane is clipped away.
    m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    DepthQuad(m_Context.Device(), 150.0f, 0xFFFF0000);
    // Just inside the far plane, at a depth of about 0.9999, so it still passes against the
    // cleared 1.0.
    DepthQuad(m_Context.Device(), 99.0f, 0xFF0000FF);
    Refresh();
    EXPECT_EQ(At(32, 32), 0xFF0000FFu);
}

TEST_P(GfxDeviceTest, LinearAndExponentialFog)
{
    m_Context->SetTransform(GfxTransform::Projection, Perspective(1.0f, 100.0f));
    m_Context->SetRenderState(GfxRenderState::Lighting, 0);
    m_Context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetRenderState(GfxRenderState::FogEnable, 1);
    m_Context->SetRenderState(GfxRenderState::FogColor, 0xFFFFFFFF);
    // Render states are 32-bit words, so float settings are passed as their bit patterns.
    m_Context->SetRenderState(GfxRenderState::FogStart, GfxFloatBits(0.0f));
    m_Context->SetRenderState(GfxRenderState::FogEnd, GfxFloatBits(100.0f));
    m_Context->SetRenderState(GfxRenderState::FogDensity, GfxFloatBits(0.01f));
    struct Case
    {
        GfxFogMode vertex;
        GfxFogMode table;
        float z;
        uint32_t expected;
    };
    // The fog is white and the quad red, so red stays full while green and blue show the share of
    // fog. Linear at z 25 of 100 gives a quarter, 64 or 0x40. Exponential at z 50 keeps exp(-0.01
    // * 50) = 0.607 of the quad, so the fog adds 0.393 * 255, about 100 or 0x64.
    const Case cases[] = {
        {GfxFogMode::Linear, GfxFogMode::None, 50.0f, 0xFFFF8080}, // half fogged, per vertex
        {GfxFogMode::None, GfxFogMode::Linear, 50.0f, 0xFFFF8080}, // per pixel
        {GfxFogMode::Linear, GfxFogMode::None, 25.0f, 0xFFFF4040},
        {GfxFogMode::None, GfxFogMode::Exp, 50.0f, 0xFFFF6464}, // exp(-0.5) of the colour
    };
    for (const Case& c : cases)
    {
        m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
        // Both modes are set in each case, so the one used by the case before does not stay on as
        // well.
        m_Context->SetRenderState(GfxRenderState::FogVertexMode, uint32_t(c.vertex));
        m_Context->SetRenderState(GfxRenderState::FogTableMode, uint32_t(c.table));
        DepthQuad(m_Context.Device(), c.z, 0xFFFF0000);
        Refresh();
        EXPECT_LE(ColorDistance(At(32, 32), c.expected), 2)
            << std::hex << At(32, 32) << " for vertex mode " << uint32_t(c.vertex) << " table mode "
            << uint32_t(c.table) << " at z " << c.z;
    }
    // Pre-transformed vertices carry their fog factor in the specular alpha.
    struct FogVertex
    {
        float x, y, z, rhw;
        uint32_t diffuse, specular;
    };
    // With both modes off and fog still enabled, the factor has to come from the vertices.
    m_Context->SetRenderState(GfxRenderState::FogTableMode, uint32_t(GfxFogMode::None));
    m_Context->SetRenderState(GfxRenderState::FogVertexMode, uint32_t(GfxFogMode::None));
    // The specular alpha 0x80 is the share of the vertex's own colour that is kept, 128 of 255.
    // The white fog supplies the other 127, which is 0x7F in green and blue.
    const FogVertex v[3] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFF0000, 0x80000000},
                            {64, -0.5f, 0.5f, 1, 0xFFFF0000, 0x80000000},
                            {-0.5f, 64, 0.5f, 1, 0xFFFF0000, 0x80000000}};
    m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    // The flags match the order of the fields in FogVertex; the quads above left another format
    // bound.
    m_Context->SetFVF(kGfxFvfXYZRHW | kGfxFvfDiffuse | kGfxFvfSpecular);
    m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 1, v, sizeof(FogVertex));
    Refresh();
    EXPECT_LE(ColorDistance(At(4, 4), 0xFFFF7F7F), 2);
}

// Whatever the list holds (repeated usages, usage indices past the
// usual, more elements than a byte counts), a declaration answers the
// first element of each usage and index, and nothing for the others.
TEST(GfxVertexDeclaration, FindsTheFirstElementOfEachUsageAndIndex)
{
    CGfxTestContext context(16, 16);
    ASSERT_NE(context.Device(), nullptr);
    // The third element repeats Position 0 at another offset, so returning the last match instead
    // of the first would show. The gaps between indexes, such as 16 and 200, must answer nothing.
    std::vector<GfxVertexElement> repeated = {
        {0, 0, GfxDeclType::Float3, 0, GfxDeclUsage::Position, 0},
        {1, 0, GfxDeclType::Color, 0, GfxDeclUsage::Color, 0},
        {0, 12, GfxDeclType::Float4, 0, GfxDeclUsage::Position, 0},
        {2, 0, GfxDeclType::Float2, 0, GfxDeclUsage::TexCoord, 15},
        {2, 8, GfxDeclType::Float2, 0, GfxDeclUsage::TexCoord, 16},
        {3, 0, GfxDeclType::Float1, 0, GfxDeclUsage::Sample, 200},
    };
    // 300 texture sets: the later ones reach past element 255, the first
    // ones again as repeats there.
    std::vector<GfxVertexElement> many;
    // The index is cut to a byte: elements 0 to 255 take indexes 0 to 255, 256 to 259 wrap to 0 to
    // 3, and 260 to 269 repeat 0 to 9. The normals start at element 270, so their first matches
    // lie beyond what a byte can number.
    for (uint32_t i = 0; i < 300; ++i)
        many.push_back({0, uint16_t(i * 4), GfxDeclType::Float1, 0,
                        i < 270 ? GfxDeclUsage::TexCoord : GfxDeclUsage::Normal,
                        uint8_t(i < 270 ? i % 260 : i % 3)});
    // Taken by value, because the end marker is added to the list.
    for (std::vector<GfxVertexElement> elements : {repeated, many})
    {
        elements.push_back(GfxDeclEnd());
        CGfxVertexDeclaration* declaration = context->CreateVertexDeclaration(elements.data());
        ASSERT_NE(declaration, nullptr);
        // Relies on Sample being the last usage, as the loop stops there.
        for (uint32_t usage = 0; usage <= uint32_t(GfxDeclUsage::Sample); ++usage)
        {
            for (uint32_t index = 0; index < 256; ++index)
            {
                // The expected answer comes from a plain search in list order and stays null when
                // nothing matches.
                const GfxVertexElement* first = nullptr;
                for (const GfxVertexElement& e : declaration->GetElements())
                {
                    if (uint32_t(e.Usage) == usage && e.UsageIndex == index)
                    {
                        first = &e;
                        break;
                    }
                }
                // Compares pointers and not contents: the answer has to be the element inside the
                // declaration's own list, so a repeat with equal fields would still be told apart.
                EXPECT_EQ(declaration->Find(GfxDeclUsage(usage), uint8_t(index)), first)
                    << "usage " << usage << " index " << index;
            }
        }
        declaration->Release();
    }
}

// Formats set in turn, more of them than the device remembers: each
// binds a declaration of its own elements, the same one each time.
TEST(GfxVertexDeclaration, EachFormatSetBindsItsOwnDeclaration)
{
    CGfxTestContext context(16, 16);
    ASSERT_NE(context.Device(), nullptr);
    const uint32_t formats[] = {kTlFvf,
                                kGfxFvfXYZ | kGfxFvfDiffuse,
                                kGfxFvfXYZ | kGfxFvfNormal,
                                kGfxFvfXYZRHW | kGfxFvfDiffuse,
                                kGfxFvfXYZ | kGfxFvfNormal | GfxFvfTexCount(1),
                                kGfxFvfXYZ | kGfxFvfDiffuse | kGfxFvfSpecular | GfxFvfTexCount(2)};
    // Filled in the first round and compared in every round. From the second round on, each format
    // is set again after the five others.
    CGfxVertexDeclaration* first[std::size(formats)] = {};
    for (int round = 0; round < 3; ++round)
    {
        for (size_t i = 0; i < std::size(formats); ++i)
        {
            ASSERT_TRUE(context->SetFVF(formats[i]));
            // Borrowed from the device: the test never releases it.
            CGfxVertexDeclaration* bound = context->GetVertexDeclaration();
            ASSERT_NE(bound, nullptr);
            EXPECT_EQ(context->GetFVF(), formats[i]);
            std::vector<GfxVertexElement> elements;
            // Worked out from the format apart from the device, so a declaration remembered for
            // some other format would not match.
            ASSERT_TRUE(CGfxVertexDeclaration::ElementsFromFvf(formats[i], elements));
            ASSERT_EQ(bound->GetElements().size(), elements.size());
            EXPECT_EQ(std::memcmp(bound->GetElements().data(), elements.data(),
                                  elements.size() * sizeof(GfxVertexElement)),
                      0);
            if (round == 0)
                first[i] = bound;
            EXPECT_EQ(bound, first[i]) << "format " << i;
        }
    }
}

// Declarations made and let go in turn (a new one may take the place of
// the one before), with and without vertex colours: each draw follows its
// own declaration's elements.
TEST(GfxVertexDeclaration, DeclarationsMadeInTurnEachDrawByTheirOwnElements)
{
    CGfxTestContext context(16, 16);
    ASSERT_NE(context.Device(), nullptr);
    ASSERT_TRUE(context->BeginScene());
    // Shows the diffuse colour alone, so the pixel tells whether the vertex colour was read.
    context.SelectStage0(GfxTextureOp::SelectArg2);
    // The colour starts at byte 16, after the four floats of the position.
    const GfxVertexElement coloured[] = {{0, 0, GfxDeclType::Float4, 0, GfxDeclUsage::PositionT, 0},
                                         {0, 16, GfxDeclType::Color, 0, GfxDeclUsage::Color, 0},
                                         GfxDeclEnd()};
    const GfxVertexElement plain[] = {{0, 0, GfxDeclType::Float4, 0, GfxDeclUsage::PositionT, 0},
                                      GfxDeclEnd()};
    // The same red vertices serve both declarations, with the same stride, so only the bound
    // declaration can make the result differ.
    const TlVertex quad[6] = {
        {0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},   {16, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
        {16, 16, 0.5f, 1, 0xFFFF0000, 0, 0}, {0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
        {16, 16, 0.5f, 1, 0xFFFF0000, 0, 0}, {0, 16, 0.5f, 1, 0xFFFF0000, 0, 0}};
    for (int round = 0; round < 12; ++round)
    {
        // Two rounds with colours, then one without. That puts equal declarations next to each
        // other as well as different ones, in both directions.
        const bool withColour = round % 3 != 2;
        SCOPED_TRACE(round);
        CGfxVertexDeclaration* declaration =
            context->CreateVertexDeclaration(withColour ? coloured : plain);
        ASSERT_NE(declaration, nullptr);
        ASSERT_TRUE(context->SetVertexDeclaration(declaration));
        ASSERT_TRUE(
            context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0));
        ASSERT_TRUE(
            context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, quad, sizeof(TlVertex)));
        // Without vertex colours the diffuse colour is white.
        EXPECT_EQ(context.ReadBackBuffer()[8 * 16 + 8], withColour ? 0xFFFF0000u : 0xFFFFFFFFu);
        // Unbinding first drops the device's hold, so the release can end the declaration and the
        // next one may be given the same address. Anything remembered by address alone would then
        // draw with the wrong elements.
        ASSERT_TRUE(context->SetVertexDeclaration(nullptr));
        declaration->Release();
    }
}

// Formats set in turn, with and without vertex colours, and a declaration
// of the caller's between them: each draw follows the elements of what was
// set last.
TEST(GfxVertexDeclaration, FormatsSetInTurnEachDrawByTheirOwnElements)
{
    CGfxTestContext context(16, 16);
    ASSERT_NE(context.Device(), nullptr);
    ASSERT_TRUE(context->BeginScene());
    context.SelectStage0(GfxTextureOp::SelectArg2);
    const GfxVertexElement plain[] = {{0, 0, GfxDeclType::Float4, 0, GfxDeclUsage::PositionT, 0},
                                      GfxDeclEnd()};
    // Describes the position only, like the format kGfxFvfXYZRHW in the list below, but is bound
    // as the caller's own object. It is kept for the whole loop and bound twice.
    CGfxVertexDeclaration* own = context->CreateVertexDeclaration(plain);
    ASSERT_NE(own, nullptr);
    // Drawn with the full vertex stride even when only the position is read, so the colour bytes
    // are stepped over.
    const TlVertex quad[6] = {
        {0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},   {16, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
        {16, 16, 0.5f, 1, 0xFFFF0000, 0, 0}, {0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
        {16, 16, 0.5f, 1, 0xFFFF0000, 0, 0}, {0, 16, 0.5f, 1, 0xFFFF0000, 0, 0}};
    // 0: the caller's declaration, without colours.
    const uint32_t formats[] = {kTlFvf, kGfxFvfXYZRHW, kTlFvf, 0, kTlFvf, 0, kGfxFvfXYZRHW, kTlFvf};
    // The order makes the caller's declaration follow the coloured format and be followed by both
    // the coloured and the plain one, so each kind of switch must take effect.
    for (size_t i = 0; i < std::size(formats); ++i)
    {
        SCOPED_TRACE(i);
        if (formats[i])
            ASSERT_TRUE(context->SetFVF(formats[i]));
        else
            ASSERT_TRUE(context->SetVertexDeclaration(own));
        // Black is neither expected result, so a draw that leaves the pixel untouched fails too.
        ASSERT_TRUE(
            context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0));
        ASSERT_TRUE(
            context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, quad, sizeof(TlVertex)));
        // Without vertex colours the diffuse colour is white.
        EXPECT_EQ(context.ReadBackBuffer()[8 * 16 + 8],
                  formats[i] == kTlFvf ? 0xFFFF0000u : 0xFFFFFFFFu);
    }
    // The loop ends on a format, but the device is left with nothing bound before the declaration
    // is released.
    ASSERT_TRUE(context->SetVertexDeclaration(nullptr));
    own->Release();
}

// A declaration given to SetVertexDeclaration is held while bound and let
// go by whatever replaces it: another declaration, a format, nothing or a
// reset. That holds for the device's own declaration of a format given
// back to it too, which stays whole however often it is bound and unbound.
TEST(GfxVertexDeclaration, ABoundDeclarationIsHeldUntilReplaced)
{
    CGfxTestContext context(16, 16);
    ASSERT_NE(context.Device(), nullptr);
    const GfxVertexElement elements[] = {{0, 0, GfxDeclType::Float4, 0, GfxDeclUsage::PositionT, 0},
                                         GfxDeclEnd()};
    CGfxVertexDeclaration* own = context->CreateVertexDeclaration(elements);
    ASSERT_NE(own, nullptr);
    const uint32_t otherFvf = kGfxFvfXYZ | kGfxFvfDiffuse;
    ASSERT_TRUE(context->SetFVF(kTlFvf));
    // Borrowed from the device, as the object it uses for this format. The steps below hand it
    // back by pointer.
    CGfxVertexDeclaration* formats = context->GetVertexDeclaration();
    ASSERT_NE(formats, nullptr);
    // Replaces the declaration just fetched, so the counts read next are those of two unbound
    // objects.
    ASSERT_TRUE(context->SetFVF(otherFvf));
    // The counts are used as a baseline and only differences are checked, so the references the
    // device keeps for itself do not matter.
    const uint32_t ownFree = own->GetRefCount();
    const uint32_t formatsFree = formats->GetRefCount();
    enum class Bind
    {
        Own,
        Formats, // the format's declaration, given back by pointer
        Format,  // the same by its format
        OtherFormat,
        Nothing,
        Reset,
    };
    // The references each holds beyond its unbound count after the step;
    // -1: not asked (the format's declaration bound by its format, whose
    // binding is the device's own affair).
    struct Step
    {
        Bind What;
        int Own;
        int Formats;
    };
    // The steps bind each declaration after different predecessors. Step 4 sets the format while
    // its declaration is already bound by pointer: that is the same declaration, so the reference
    // taken at step 3 is expected to remain, and step 5 lets it go.
    const Step steps[] = {
        {Bind::Own, 1, 0},     {Bind::Format, 0, -1}, {Bind::Own, 1, 0},
        {Bind::Formats, 0, 1}, {Bind::Format, 0, 1},  {Bind::OtherFormat, 0, 0},
        {Bind::Formats, 0, 1}, {Bind::Own, 1, 0},     {Bind::Formats, 0, 1},
        {Bind::Nothing, 0, 0}, {Bind::Format, 0, -1}, {Bind::Own, 1, 0},
        {Bind::Format, 0, -1}, {Bind::Nothing, 0, 0}, {Bind::Own, 1, 0},
        {Bind::Reset, 0, 0},   {Bind::Formats, 0, 1}, {Bind::Reset, 0, 0},
        {Bind::Format, 0, -1}, {Bind::Reset, 0, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        switch (step.What)
        {
        case Bind::Own:
            ASSERT_TRUE(context->SetVertexDeclaration(own));
            break;
        case Bind::Formats:
            ASSERT_TRUE(context->SetVertexDeclaration(formats));
            break;
        case Bind::Format:
            ASSERT_TRUE(context->SetFVF(kTlFvf));
            // Setting the format finds the very object fetched at the start, even after it was
            // bound by pointer and let go.
            EXPECT_EQ(context->GetVertexDeclaration(), formats);
            break;
        case Bind::OtherFormat:
            ASSERT_TRUE(context->SetFVF(otherFvf));
            break;
        case Bind::Nothing:
            ASSERT_TRUE(context->SetVertexDeclaration(nullptr));
            break;
        case Bind::Reset:
            // No scene was begun in this test, so the reset needs no EndScene before it.
            ASSERT_TRUE(context->Reset(context->GetPresentParams()));
            EXPECT_EQ(context->GetVertexDeclaration(), nullptr);
            break;
        }
        // One reference while bound and none after: a missed release would add up from step to
        // step, and one too many would fall below the baseline.
        EXPECT_EQ(own->GetRefCount(), ownFree + uint32_t(step.Own));
        if (step.Formats >= 0)
        {
            EXPECT_EQ(formats->GetRefCount(), formatsFree + uint32_t(step.Formats));
        }
        // Asked at each step, bound or not, since the device's own declaration has to go on
        // describing its format.
        EXPECT_EQ(formats->GetFvf(), kTlFvf);
    }
    // The format's declaration still reads as its format.
    std::vector<GfxVertexElement> expected;
    ASSERT_TRUE(CGfxVertexDeclaration::ElementsFromFvf(kTlFvf, expected));
    // Binds the format once more after all the steps, which also leaves the caller's declaration
    // unbound for the release below.
    ASSERT_TRUE(context->SetFVF(kTlFvf));
    ASSERT_EQ(context->GetVertexDeclaration()->GetElements().size(), expected.size());
    own->Release();
}

// The names follow ClipOptions: true turns clip control off, so a failing test's name tells which
// of the two mappings it ran with.
INSTANTIATE_TEST_SUITE_P(ClipSpace, GfxDeviceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& clipSpace)
                         { return clipSpace.param ? "OwnClipSpace" : "ClipControl"; });

} // namespace
