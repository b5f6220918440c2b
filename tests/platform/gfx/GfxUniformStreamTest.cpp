#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxShaderAssembler.h"
#include "platform/gfx/GfxVertexShader.h"
#include "tests/support/GfxTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::ColorDistance;

namespace
{
struct StreamVertex
{
    float x, y, z;
    float nx, ny, nz;
};
constexpr uint32_t kStreamFvf = kGfxFvfXYZ | kGfxFvfNormal;

// A unit square; each draw scales and places it with its world matrix (or
// its constant registers).
const StreamVertex kUnitSquare[6] = {{0, 0, 0.5f, 0, 0, -1}, {1, 0, 0.5f, 0, 0, -1},
                                     {1, 1, 0.5f, 0, 0, -1}, {0, 0, 0.5f, 0, 0, -1},
                                     {1, 1, 0.5f, 0, 0, -1}, {0, 1, 0.5f, 0, 0, -1}};

constexpr uint32_t kSize = 64;
constexpr uint32_t kCell = 8;
constexpr uint32_t kCells = (kSize / kCell) * (kSize / kCell);

// Row-vector matrices: pixels to clip space, and a cell's place.
GfxMatrix PixelProjection()
{
    GfxMatrix m;
    m.m[0] = 2.0f / float(kSize);
    m.m[5] = -2.0f / float(kSize);
    m.m[12] = -1.0f;
    m.m[13] = 1.0f;
    return m;
}

GfxMatrix CellWorld(uint32_t cell)
{
    GfxMatrix m;
    m.m[0] = m.m[5] = float(kCell);
    m.m[12] = float(cell % (kSize / kCell) * kCell);
    m.m[13] = float(cell / (kSize / kCell) * kCell);
    return m;
}

uint32_t CellColor(uint32_t cell)
{
    return 0xFF000000u | ((cell * 4) & 0xFF) << 16 | ((255 - cell * 3) & 0xFF) << 8 |
           ((cell * 37) & 0xFF);
}

GfxColorValue ColorValue(uint32_t argb)
{
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
            float(argb & 0xFF) / 255.0f, 1.0f};
}

uint32_t CellPixel(const std::vector<uint32_t>& pixels, uint32_t cell)
{
    const uint32_t x = cell % (kSize / kCell) * kCell + kCell / 2;
    const uint32_t y = cell / (kSize / kCell) * kCell + kCell / 2;
    return pixels[y * kSize + x];
}

GfxDeviceOptions Streaming(GfxUniformStreaming mode)
{
    GfxDeviceOptions options;
    options.UniformStreaming = mode;
    // Small enough that one frame below wraps the ring many times.
    options.UniformRingBytes = 4096;
    return options;
}

class GfxUniformStreamTest : public ::testing::TestWithParam<GfxUniformStreaming>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(m_Context.Device(), nullptr);
        m_Context->BeginScene();
        m_Context->SetRenderState(GfxRenderState::ZEnable, 0);
        m_Context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
        m_Context->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
        m_Context->SetFVF(kStreamFvf);
    }

    // Lit by nothing but the material's emissive colour.
    void EmissiveOnly()
    {
        m_Context->SetRenderState(GfxRenderState::Lighting, 1);
        m_Context->SetRenderState(GfxRenderState::Ambient, 0);
        m_Context->SetTransform(GfxTransform::Projection, PixelProjection());
        m_Context->SetTextureStageState(0, GfxStageState::ColorOp,
                                        uint32_t(GfxTextureOp::SelectArg2));
    }

    bool DrawCell(uint32_t cell, uint32_t color)
    {
        GfxMaterial material;
        material.Emissive = ColorValue(color);
        m_Context->SetTransform(GfxTransform::World, CellWorld(cell));
        m_Context->SetMaterial(material);
        return m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, kUnitSquare,
                                          sizeof(StreamVertex));
    }

    CGfxTestContext m_Context{kSize, kSize, Streaming(GetParam())};
};

// Every draw changes the per-draw data: generated programs their world matrix
// and material, a vs.1.1 program its constant registers (as a skinned mesh
// sets a palette per section). Each square must show its own colour in its
// own place, however often the ring wrapped on the way.
TEST_P(GfxUniformStreamTest, EveryDrawSeesItsOwnData)
{
    std::vector<uint32_t> tokens;
    std::string errors;
    const std::string text = "vs.1.1\n"
                             "dcl_position v0\n"
                             "m4x4 oPos, v0, c0\n"
                             "mov oD0, c4\n";
    ASSERT_TRUE(CGfxShaderAssembler::Assemble(text.c_str(), text.size(), tokens, &errors))
        << errors;
    CGfxVertexShader* program = m_Context->CreateVertexShader(tokens.data(), tokens.size());
    ASSERT_NE(program, nullptr);
    EmissiveOnly();

    const GfxMatrix projection = PixelProjection();
    for (uint32_t cell = 0; cell < kCells; ++cell)
    {
        if (cell % 3 == 2)
        {
            // World times projection, one column per register, and the colour.
            GfxMatrix world = CellWorld(cell);
            float wvp[16];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    wvp[r * 4 + c] = world.m[r * 4 + 0] * projection.m[0 * 4 + c] +
                                     world.m[r * 4 + 1] * projection.m[1 * 4 + c] +
                                     world.m[r * 4 + 2] * projection.m[2 * 4 + c] +
                                     world.m[r * 4 + 3] * projection.m[3 * 4 + c];
            float constants[5][4];
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 4; ++col)
                    constants[row][col] = wvp[col * 4 + row];
            const GfxColorValue color = ColorValue(CellColor(cell));
            std::memcpy(constants[4], &color, sizeof(constants[4]));
            m_Context->SetVertexShader(program);
            ASSERT_TRUE(m_Context->SetVertexShaderConstantF(0, &constants[0][0], 5));
            ASSERT_TRUE(m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, kUnitSquare,
                                                   sizeof(StreamVertex)));
            m_Context->SetVertexShader(nullptr);
            m_Context->SetFVF(kStreamFvf);
        }
        else
        {
            ASSERT_TRUE(DrawCell(cell, CellColor(cell)));
        }
    }
    const std::vector<uint32_t> pixels = m_Context.ReadBackBuffer();
    for (uint32_t cell = 0; cell < kCells; ++cell)
        EXPECT_LE(ColorDistance(CellPixel(pixels, cell), CellColor(cell)), 1) << "cell " << cell;
    program->Release();
}

// Streamed data set once (here the texture factor) must still be what draws
// read after the ring wrapped under later per-draw data.
TEST_P(GfxUniformStreamTest, DataSetOnceOutlivesTheRingWrapping)
{
    EmissiveOnly();
    m_Context->SetRenderState(GfxRenderState::TextureFactor, 0xFFFFFF00);
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Modulate));
    m_Context->SetTextureStageState(0, GfxStageState::ColorArg1, kGfxArgTFactor);
    m_Context->SetTextureStageState(0, GfxStageState::ColorArg2, kGfxArgDiffuse);
    // Each cell several times over: many laps of the small ring.
    for (uint32_t pass = 0; pass < 4; ++pass)
        for (uint32_t cell = 0; cell < kCells; ++cell)
            ASSERT_TRUE(DrawCell(cell, CellColor(cell)));
    const std::vector<uint32_t> pixels = m_Context.ReadBackBuffer();
    for (uint32_t cell = 0; cell < kCells; ++cell)
        EXPECT_LE(ColorDistance(CellPixel(pixels, cell), CellColor(cell) & 0xFFFFFF00), 1)
            << "cell " << cell;
}

// A reset returns every state to its default and forgets what GL holds:
// state set again to the value it had before the reset still reaches GL.
TEST_P(GfxUniformStreamTest, ResetSendsEveryStateAgain)
{
    EmissiveOnly();
    m_Context->SetRenderState(GfxRenderState::TextureFactor, 0xFF2040C0);
    ASSERT_TRUE(DrawCell(0, 0xFF30A050));
    m_Context->EndScene();
    ASSERT_TRUE(m_Context->Reset(m_Context->GetPresentParams()));

    m_Context->BeginScene();
    m_Context->SetRenderState(GfxRenderState::ZEnable, 0);
    m_Context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
    m_Context->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
    m_Context->SetFVF(kStreamFvf);
    // Projection, world and material set to the very values they had before
    // the reset: the reset made them defaults, so they are sent again.
    EmissiveOnly();
    ASSERT_TRUE(DrawCell(0, 0xFF30A050));
    ASSERT_TRUE(DrawCell(1, 0xFF30A050));
    // The texture factor, set to what it was before the reset, colours a
    // square drawn from it.
    m_Context->SetRenderState(GfxRenderState::TextureFactor, 0xFF2040C0);
    m_Context->SetTextureStageState(0, GfxStageState::ColorArg2, kGfxArgTFactor);
    ASSERT_TRUE(DrawCell(2, 0xFF000000));
    const std::vector<uint32_t> pixels = m_Context.ReadBackBuffer();
    EXPECT_LE(ColorDistance(CellPixel(pixels, 0), 0xFF30A050), 1);
    EXPECT_LE(ColorDistance(CellPixel(pixels, 1), 0xFF30A050), 1);
    EXPECT_LE(ColorDistance(CellPixel(pixels, 2), 0xFF2040C0), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, GfxUniformStreamTest,
                         ::testing::Values(GfxUniformStreaming::Ranges,
                                           GfxUniformStreaming::MappedRanges,
                                           GfxUniformStreaming::Renamed),
                         [](const ::testing::TestParamInfo<GfxUniformStreaming>& modeInfo)
                         {
                             switch (modeInfo.param)
                             {
                             case GfxUniformStreaming::Ranges:
                                 return std::string("Ranges");
                             case GfxUniformStreaming::MappedRanges:
                                 return std::string("MappedRanges");
                             default:
                                 return std::string("Renamed");
                             }
                         });

} // namespace
