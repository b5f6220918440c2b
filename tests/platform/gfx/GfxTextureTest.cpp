/*
 * Checks that textures come out of the device with the colours their bytes stand for. The fixture
 * opens a scene on a small off-screen context, and each test fills a texture through a lock, draws
 * it one texel per pixel at the top-left corner and compares the back buffer with values worked
 * out by hand or by the CPU decoder. Data flows from LockRect through the upload and the quad to
 * the read-back, so a failure may come from any of these steps. Every test runs twice, once for
 * each way of handling DXT.
 */
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxSurface.h"
#include "tests/support/GfxTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::ColorDistance;

namespace
{
// The two flags are set opposite to each other: false leaves native compression on and also asks
// for it on software renderers, true turns it off so the CPU decodes.
GfxDeviceOptions CompressionOptions(bool cpuDecode)
{
    GfxDeviceOptions options;
    options.DisableNativeCompression = cpuDecode;
    options.NativeCompressionOnSoftware = !cpuDecode;
    return options;
}

// Draws textures texel for texel and reads them back. Runs with DXT sent to
// GL as S3TC and with DXT decoded by our own code before upload.
class GfxTextureTest : public ::testing::TestWithParam<bool>
{
protected:
    // The device is checked first because the calls after it go through that pointer; a fatal
    // failure here makes gtest skip the test body. SelectArg1 passes one argument through
    // unblended, so drawn pixels can be compared directly with texel values, alpha included.
    void SetUp() override
    {
        ASSERT_NE(m_Context.Device(), nullptr);
        m_Context->BeginScene();
        m_Context->SetRenderState(GfxRenderState::ZEnable, 0);
        m_Context.SelectStage0(GfxTextureOp::SelectArg1);
    }

    // Texture from bytes of its own format, drawn at the top-left, one texel
    // per pixel; answers the drawn pixels row by row.
    std::vector<uint32_t> Draw(GfxFormat format, uint32_t width, uint32_t height,
                               const std::vector<uint8_t>& data)
    {
        CGfxTexture* texture =
            m_Context->CreateTexture(width, height, 1, 0, format, GfxPool::Managed);
        EXPECT_NE(texture, nullptr);
        // The empty result is what callers catch with their size check before they index into it.
        if (!texture)
            return {};
        GfxLockedRect locked;
        EXPECT_TRUE(texture->LockRect(0, locked, nullptr, 0));
        // The source rows are packed tightly while the locked rows are locked.Pitch bytes apart,
        // so each is copied on its own. For DXT a row is a row of blocks: a 4x4 DXT1 texture is a
        // single row of 8 bytes.
        const uint32_t pitch = GfxRowPitch(format, width);
        for (uint32_t row = 0; row < GfxRowCount(format, height); ++row)
            std::memcpy(static_cast<uint8_t*>(locked.Bits) + row * locked.Pitch, &data[row * pitch],
                        pitch);
        texture->UnlockRect(0);
        DrawTexture(texture, width, height);
        texture->Release();
        return Read(width, height);
    }

    // Writes 32-bit texels to level 0 only, so it suits four-byte formats such as A8R8G8B8. A
    // failed assertion leaves just this helper, not the calling test.
    static void Fill(CGfxTexture* texture, uint32_t color)
    {
        GfxLockedRect locked;
        ASSERT_TRUE(texture->LockRect(0, locked, nullptr, 0));
        for (uint32_t y = 0; y < texture->GetHeight(); ++y)
            for (uint32_t x = 0; x < texture->GetWidth(); ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.Bits) +
                                            y * uint32_t(locked.Pitch))[x] = color;
        texture->UnlockRect(0);
    }

    void DrawTexture(CGfxTexture* texture, uint32_t width, uint32_t height)
    {
        // Clearing first keeps pixels of an earlier draw from passing for this one's.
        m_Context->Clear(0, nullptr, kGfxClearTarget, 0x00000000, 1.0f, 0);
        m_Context->SetTexture(0, texture);
        // The quad is moved by half a pixel so that texel centres fall on pixel centres; without
        // this, filtering or rounding could pick a neighbouring texel.
        m_Context.DrawQuad(-0.5f, -0.5f, float(width) - 0.5f, float(height) - 0.5f, ~0u);
        m_Context->SetTexture(0, nullptr);
    }

    std::vector<uint32_t> Read(uint32_t width, uint32_t height)
    {
        // The index steps by the width of the whole back buffer, not of the area asked for:
        // Read(2, 2) on the 64-pixel-wide target picks elements 0, 1, 64 and 65.
        const std::vector<uint32_t> all = m_Context.ReadBackBuffer();
        std::vector<uint32_t> result;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                result.push_back(all[y * m_Context.Width() + x]);
        return result;
    }

    // Built anew for each test. GetParam() can be used here because gtest sets the parameter
    // before it constructs the fixture.
    CGfxTestContext m_Context{64, 64, CompressionOptions(GetParam())};
};

// Low byte first, as DXT stores its end points: 0xF800 becomes 00 F8.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Packs sixteen 2-bit indices with texel 0 in the lowest bits. The first row of kIndices, 0 1 2 3,
// gives 0 + 4 + 32 + 192 = 0xE4, and the second, 3 2 1 0, gives 0x1B. An index above 3 would spill
// into its neighbour.
void PutIndices(std::vector<uint8_t>& out, const int indices[16])
{
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint32_t(indices[i]) << (2 * i);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(bits >> (8 * i)));
}

// Uses each index four times, and the rows differ from each other and from their own mirror
// images, so a flipped or transposed block would show.
const int kIndices[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};

TEST_P(GfxTextureTest, DxtBlocksDecodeToTheExpectedTexels)
{
    const uint32_t red = 0xFFFF0000;
    const uint32_t blue = 0xFF0000FF;
    // Four colours: the end points and the thirds between them.
    std::vector<uint8_t> dxt1;
    Put16(dxt1, 0xF800);
    Put16(dxt1, 0x001F);
    PutIndices(dxt1, kIndices);
    // Index 2 is two thirds red and one third blue (170 and 85, or AA and 55); index 3 is the
    // reverse.
    const uint32_t four[4] = {red, blue, 0xFFAA0055, 0xFF5500AA};
    // Three colours and transparent black when the first end point is smaller.
    std::vector<uint8_t> dxt1Alpha;
    Put16(dxt1Alpha, 0x001F);
    Put16(dxt1Alpha, 0xF800);
    PutIndices(dxt1Alpha, kIndices);
    const uint32_t three[4] = {blue, red, 0xFF7F007F, 0x00000000};
    // Explicit alpha: texel i has alpha i * 17.
    std::vector<uint8_t> dxt3;
    // Each byte holds two 4-bit alphas, the earlier texel in the low half. Multiplying by 17
    // widens 4 bits to 8, so 15 becomes 255.
    for (int i = 0; i < 8; ++i)
        dxt3.push_back(uint8_t((2 * i) | ((2 * i + 1) << 4)));
    // The colour half follows the 8 alpha bytes and is the four-colour block again, so the same
    // table serves DXT3 and DXT5.
    dxt3.insert(dxt3.end(), dxt1.begin(), dxt1.end());
    // Interpolated alpha: eight steps from 255 to 0, texel i uses step i % 8.
    std::vector<uint8_t> dxt5 = {255, 0};
    // Sixteen 3-bit indices fill 48 bits, written as six bytes with the lowest first.
    uint64_t alphaBits = 0;
    for (int i = 0; i < 16; ++i)
        alphaBits |= uint64_t(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i)
        dxt5.push_back(uint8_t(alphaBits >> (8 * i)));
    dxt5.insert(dxt5.end(), dxt1.begin(), dxt1.end());
    // Indices 0 and 1 are the end points themselves; the others divide the range by sevenths,
    // rounded down: index 2 is 6 * 255 / 7 = 218.
    const uint32_t steps[8] = {255, 0, 218, 182, 145, 109, 72, 36};

    struct Case
    {
        GfxFormat format;
        const std::vector<uint8_t>* block;
    };
    const Case cases[] = {{GfxFormat::DXT1, &dxt1},
                          {GfxFormat::DXT1, &dxt1Alpha},
                          {GfxFormat::DXT3, &dxt3},
                          {GfxFormat::DXT5, &dxt5}};
    for (const Case& c : cases)
    {
        uint32_t expected[16];
        for (int i = 0; i < 16; ++i)
        {
            const int index = kIndices[i];
            // Both DXT1 cases share a format, so the block's address tells them apart. For texel
            // 5, colour index 2, DXT3 expects 0x55AA0055 (alpha 5 * 17) and DXT5 0x6DAA0055 (alpha
            // 109).
            if (c.block == &dxt1)
                expected[i] = four[index];
            else if (c.block == &dxt1Alpha)
                expected[i] = three[index];
            else if (c.format == GfxFormat::DXT3)
                expected[i] = (four[index] & 0xFFFFFF) | (uint32_t(i * 17) << 24);
            else
                expected[i] = (four[index] & 0xFFFFFF) | (steps[i % 8] << 24);
        }
        uint32_t decoded[16];
        GfxDecodeDxtBlock(c.format, c.block->data(), decoded);
        const std::vector<uint32_t> drawn = Draw(c.format, 4, 4, *c.block);
        ASSERT_EQ(drawn.size(), 16u);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_LE(ColorDistance(decoded[i], expected[i]), 1)
                << GfxFormatName(c.format) << " texel " << i << " decoded " << std::hex
                << decoded[i];
            // One more step of tolerance than for our own decoder, since GL drivers may round the
            // blended colours differently.
            EXPECT_LE(ColorDistance(drawn[size_t(i)], expected[i]), 2)
                << GfxFormatName(c.format) << " texel " << i << " drawn " << std::hex
                << drawn[size_t(i)];
        }
    }
}

TEST_P(GfxTextureTest, EveryFormatDrawsAsOurDecoderReadsIt)
{
    // A 4x4 image with varied colours and alphas, stored in each format; GL's
    // reading of the stored bytes must agree with our decoder's.
    std::vector<uint32_t> image(16);
    // Each channel changes by its own step, so swapped channels do not go unnoticed: texel 5 gets
    // 175, 85, 200 and 9.
    for (uint32_t i = 0; i < 16; ++i)
        image[i] = GfxColorArgb(255 - i * 16, i * 17, 255 - i * 11, (i * 53) & 0xFF);
    GfxPaletteEntry palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = GfxPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i | 1)};
    // The device must hold the same palette that is passed to the encoder and decoder below, or P8
    // would draw other colours than it decodes to.
    m_Context->SetPaletteEntries(0, palette);
    m_Context->SetCurrentTexturePalette(0);
    const GfxFormat formats[] = {
        GfxFormat::A8R8G8B8,      GfxFormat::X8R8G8B8, GfxFormat::R8G8B8,
        GfxFormat::R5G6B5,        GfxFormat::X1R5G5B5, GfxFormat::A1R5G5B5,
        GfxFormat::A4R4G4B4,      GfxFormat::X4R4G4B4, GfxFormat::R3G3B2,
        GfxFormat::A8R3G3B2,      GfxFormat::A8,       GfxFormat::L8,
        GfxFormat::A8L8,          GfxFormat::P8,       GfxFormat::YUY2,
        GfxFormat::UYVY,          GfxFormat::DXT1,     GfxFormat::DXT3,
        GfxFormat::DXT5,          GfxFormat::R16F,     GfxFormat::G16R16F,
        GfxFormat::A16B16G16R16F, GfxFormat::R32F,     GfxFormat::A32B32G32R32F};
    for (GfxFormat format : formats)
    {
        const uint32_t pitch = GfxRowPitch(format, 4);
        std::vector<uint8_t> data(pitch * GfxRowCount(format, 4));
        ASSERT_TRUE(GfxEncodePixels(format, image.data(), 4, 4, 4, palette, data.data(), pitch))
            << GfxFormatName(format);
        // The drawing is compared with the decoded bytes, not with the image, because narrow
        // formats such as R3G3B2 lose colour when encoded.
        std::vector<uint32_t> decoded(16);
        ASSERT_TRUE(GfxDecodePixels(format, data.data(), pitch, 4, 4, palette, decoded.data(), 4));
        const std::vector<uint32_t> drawn = Draw(format, 4, 4, data);
        ASSERT_EQ(drawn.size(), 16u);
        for (int i = 0; i < 16; ++i)
        {
            uint32_t want = decoded[size_t(i)];
            // Formats without colour read as black; R-only and RG-only formats
            // fill the missing channels with 1, as the device promises.
            if (format == GfxFormat::R16F || format == GfxFormat::R32F)
                want |= 0x0000FFFF;
            if (format == GfxFormat::G16R16F)
                want |= 0x000000FF;
            EXPECT_LE(ColorDistance(drawn[size_t(i)], want), 2)
                << GfxFormatName(format) << " texel " << i << std::hex << " drawn "
                << drawn[size_t(i)] << " decoded " << want;
        }
    }
}

TEST_P(GfxTextureTest, PalettizedTexturesFollowTheCurrentPalette)
{
    GfxPaletteEntry first[256] = {};
    first[0] = {255, 0, 0, 255};
    first[1] = {0, 255, 0, 255};
    first[2] = {0, 0, 255, 255};
    first[3] = {255, 255, 255, 128};
    GfxPaletteEntry second[256] = {};
    second[0] = {10, 20, 30, 255};
    m_Context->SetPaletteEntries(0, first);
    m_Context->SetPaletteEntries(1, second);
    ASSERT_TRUE(m_Context->SetCurrentTexturePalette(0));
    CGfxTexture* texture = m_Context->CreateTexture(2, 2, 1, 0, GfxFormat::P8, GfxPool::Managed);
    GfxLockedRect locked;
    ASSERT_TRUE(texture->LockRect(0, locked, nullptr, 0));
    const uint8_t indices[4] = {0, 1, 2, 3};
    // Each row takes two index bytes, and the second row starts a whole pitch further on.
    std::memcpy(locked.Bits, indices, 2);
    std::memcpy(static_cast<uint8_t*>(locked.Bits) + locked.Pitch, indices + 2, 2);
    texture->UnlockRect(0);
    DrawTexture(texture, 2, 2);
    EXPECT_EQ(Read(2, 2), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF}));
    // Another current palette, and a change to a palette's entries.
    m_Context->SetCurrentTexturePalette(1);
    // The texture is not locked again, so the new colour can come only from the palette: entry 0
    // of the second is 10, 20, 30, or 0A141E.
    DrawTexture(texture, 2, 2);
    EXPECT_EQ(Read(2, 2)[0], 0xFF0A141Eu);
    first[0] = {1, 2, 3, 255};
    m_Context->SetPaletteEntries(0, first);
    m_Context->SetCurrentTexturePalette(0);
    DrawTexture(texture, 2, 2);
    EXPECT_EQ(Read(2, 2)[0], 0xFF010203u);
    EXPECT_FALSE(m_Context->SetCurrentTexturePalette(7)); // never given entries
    texture->Release();
}

TEST_P(GfxTextureTest, LocksOfRectanglesAndLevels)
{
    CGfxTexture* texture =
        m_Context->CreateTexture(8, 8, 0, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
    ASSERT_NE(texture, nullptr);
    // Zero levels asks for the full chain: 8, 4, 2 and 1 texels wide. Level 2 is therefore 2 wide.
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    GfxSurfaceDesc desc;
    ASSERT_TRUE(texture->GetLevelDesc(2, desc));
    EXPECT_EQ(desc.Width, 2u);
    GfxLockedRect locked;
    ASSERT_TRUE(texture->LockRect(0, locked, nullptr, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.Bits) + y * locked.Pitch)[x] =
                0xFF000000;
    texture->UnlockRect(0);
    // This draw comes before the partial lock so that the rectangle has to reach a texture already
    // in use.
    DrawTexture(texture, 8, 8);
    // A rectangle lock changes only its texels once drawn again.
    const GfxRect rect{2, 3, 4, 5};
    ASSERT_TRUE(texture->LockRect(0, locked, &rect, 0));
    // The loop below still writes through the same structure, so a refused lock must leave its
    // Bits and Pitch usable.
    EXPECT_FALSE(texture->LockRect(0, locked, &rect, 0)); // already locked
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.Bits) + y * locked.Pitch)[x] =
                0xFFFFFFFF;
    texture->UnlockRect(0);
    DrawTexture(texture, 8, 8);
    const std::vector<uint32_t> drawn = Read(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(drawn[size_t(y * 8 + x)],
                      (x >= 2 && x < 4 && y >= 3 && y < 5) ? 0xFFFFFFFFu : 0xFF000000u)
                << x << "," << y;
    // Rectangles outside the level, or off the block grid of DXT, are refused.
    const GfxRect outside{6, 6, 9, 8};
    EXPECT_FALSE(texture->LockRect(0, locked, &outside, 0));
    texture->Release();
    CGfxTexture* dxt = m_Context->CreateTexture(8, 8, 1, 0, GfxFormat::DXT1, GfxPool::Managed);
    // It is a whole block in size, but its left edge, 2, is not a multiple of 4.
    const GfxRect offGrid{2, 0, 6, 4};
    EXPECT_FALSE(dxt->LockRect(0, locked, &offGrid, 0));
    const GfxRect onGrid{4, 4, 8, 8};
    ASSERT_TRUE(dxt->LockRect(0, locked, &onGrid, 0));
    // The pitch is that of the whole level, though the rectangle is one block wide.
    EXPECT_EQ(locked.Pitch, 16); // two blocks of 8 bytes per block row
    dxt->UnlockRect(0);
    dxt->Release();
    // Default-pool textures are filled through UpdateSurface, not locked.
    CGfxTexture* device =
        m_Context->CreateTexture(4, 4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Default);
    EXPECT_FALSE(device->LockRect(0, locked, nullptr, 0));
    device->Release();
}

// A texture changed while another is bound for drawing, and uploaded a
// second time (its upload binding already in place), changes only itself.
TEST_P(GfxTextureTest, AnUpdateReachesOnlyItsOwnTexture)
{
    auto make = [&](uint32_t color)
    {
        CGfxTexture* texture =
            m_Context->CreateTexture(4, 4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
        Fill(texture, color);
        return texture;
    };
    CGfxTexture* kept = make(0xFF0000FF);
    CGfxTexture* changed = make(0xFF00FF00);
    DrawTexture(kept, 4, 4);
    DrawTexture(changed, 4, 4); // uploaded last
    // Drawing the kept texture again makes it the last one used when the other is changed. An
    // upload sent to the wrong binding would turn it red, which the final read would catch.
    DrawTexture(kept, 4, 4);
    Fill(changed, 0xFFFF0000);
    DrawTexture(changed, 4, 4);
    EXPECT_EQ(Read(4, 4)[0], 0xFFFF0000u);
    DrawTexture(kept, 4, 4);
    EXPECT_EQ(Read(4, 4)[0], 0xFF0000FFu);
    kept->Release();
    changed->Release();
}

// Runs each test under both settings; the names end in S3tc for false and DecodedByUs for true.
INSTANTIATE_TEST_SUITE_P(Compression, GfxTextureTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& compression)
                         { return compression.param ? "DecodedByUs" : "S3tc"; });

} // namespace
