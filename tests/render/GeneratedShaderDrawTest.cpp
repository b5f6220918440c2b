#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxVertexShader.h"
#include "render/BufferInterface.h"
#include "render/DynamicShader.h"
#include "render/ShaderFeatures.h"
#include "render/ShaderLinker.h"
#include "render/ShaderTable.h"
#include "render/VertexBufferManager.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/GfxTestContext.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace platform;

namespace
{
struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// A lit, textured triangle moved by a world transform, drawn once through
// the fixed-function pipeline and once through the generated shader of a
// record with one directional light; the two pictures agree.
std::vector<uint32_t> Draw(testing_support::CGfxTestContext& context, CGfxVertexShader* shader,
                           CGfxTexture* texture)
{
    const Vertex triangle[3] = {
        {{-0.8f, -0.8f, 0.5f}, {0, 0, -1}, {0, 0}},
        {{0.8f, -0.8f, 0.5f}, {0.6f, 0, -0.8f}, {1, 0}},
        {{0.0f, 0.8f, 0.5f}, {0, 0.6f, -0.8f}, {0.5f, 1}},
    };
    context->BeginScene();
    context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    context->SetFVF(0x112);
    context->SetVertexShader(shader);
    context->SetTexture(0, texture);
    context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Modulate));
    context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
    EXPECT_TRUE(
        context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 1, triangle, sizeof(Vertex)));
    context->EndScene();
    std::vector<uint32_t> pixels = context.ReadBackBuffer();
    context->SetVertexShader(nullptr);
    context->SetTexture(0, nullptr);
    return pixels;
}
} // namespace

TEST(GeneratedShaderDraw, MatchesTheFixedFunctionPipeline)
{
    testing_support::TempDir dir;
    CDynamicShader::SetDataRoot(dir.Path().c_str());
    CDynamicShader::SetCacheFolder(dir.Path().c_str());
    LoadShaderLinker();
    testing_support::CGfxTestContext context(64, 64);
    ASSERT_NE(context.Device(), nullptr);

    const uint32_t texels[4] = {0xFFFFFFFF, 0xFFFF8040, 0xFF40FF80, 0xFF8040FF};
    CGfxTexture* texture =
        context->CreateTexture(2, 2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
    GfxLockedRect locked;
    ASSERT_TRUE(texture->LockRect(0, locked, nullptr, 0));
    std::memcpy(locked.Bits, texels, 8);
    std::memcpy(static_cast<uint8_t*>(locked.Bits) + locked.Pitch, texels + 2, 8);
    texture->UnlockRect(0);

    GfxMatrix world; // a move, row vectors
    world.m[12] = 0.1f;
    world.m[13] = 0.05f;
    const float diffuse[4] = {0.8f, 0.6f, 0.4f, 1.0f};
    const float ambient[4] = {0.125f, 0.125f, 0.125f, 1.0f};

    // Fixed function.
    context->SetTransform(GfxTransform::World, world);
    context->SetTransform(GfxTransform::View, GfxMatrix());
    context->SetTransform(GfxTransform::Projection, GfxMatrix());
    context->SetRenderState(GfxRenderState::Lighting, 1);
    context->SetRenderState(GfxRenderState::Ambient, 0xFF202020);
    GfxLight light;
    light.Type = GfxLightType::Directional;
    light.Diffuse = {diffuse[0], diffuse[1], diffuse[2], 1.0f};
    light.Direction[0] = 0, light.Direction[1] = 0, light.Direction[2] = 1;
    context->SetLight(0, light);
    context->LightEnable(0, true);
    GfxMaterial material;
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    context->SetMaterial(material);
    const std::vector<uint32_t> fixed = Draw(context, nullptr, texture);

    // Generated: the same light, ambient and transform in its registers.
    CShaderFeatures f;
    f.Clear();
    f[CShaderFeatures::kDirLights] = 1;
    f[CShaderFeatures::kFog] = 1;
    f[CShaderFeatures::kVertexKind] = 0;
    CDynamicShader generated(f);
    generated.Create(); // no rasterizer: the program is read, not made on a device
    ASSERT_TRUE(generated.IsValid());
    CGfxVertexShader* program =
        context->CreateVertexShader(generated.GetCode().data(), generated.GetCode().size());
    ASSERT_NE(program, nullptr);
    auto set = [&](int32_t reg, const float* values, uint32_t rows)
    {
        ASSERT_GE(reg, 0);
        context->SetVertexShaderConstantF(uint32_t(reg), values, rows);
    };
    float rows[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = world.m[c * 4 + r];
    const int32_t* map = generated.GetConstantMap();
    set(map[2], rows, 4); // c_worldviewprojection_0
    set(map[ShaderTable::c_ambient_light], ambient, 1);
    const float towardsLight[4] = {0, 0, -1, 0};
    set(generated.GetDirLightRegister(0, 0), towardsLight, 1);
    set(generated.GetDirLightRegister(0, 1), diffuse, 1);
    const float eye[4] = {0, 0, -10, 0};
    set(map[42], eye, 1); // c_objectspace_eyeposition
    const float noFog[4] = {0, 1000000.0f, 0.000001f, 0};
    set(map[41], noFog, 1); // c_fogconst
    const std::vector<uint32_t> shaded = Draw(context, program, texture);

    ASSERT_EQ(fixed.size(), shaded.size());
    int worst = 0;
    size_t lit = 0;
    for (size_t i = 0; i < fixed.size(); ++i)
    {
        worst = std::max(worst, testing_support::ColorDistance(fixed[i], shaded[i]));
        lit += (fixed[i] & 0xFFFFFF) != 0;
    }
    EXPECT_LE(worst, 3);
    EXPECT_GT(lit, 500u); // the triangle covers a good part of the picture

    program->Release();
    texture->Release();
    UnloadShaderLinker();
    CDynamicShader::SetDataRoot(nullptr);
    CDynamicShader::SetCacheFolder(nullptr);
}

namespace
{
// A vertex as the facing layout feeds the generated program: position,
// normal, texture, colour, facing offset and warp (bend) word.
struct BillboardVertex
{
    float position[3];
    uint8_t normal[4];
    uint8_t uv[4];
    uint8_t colour[4];
    uint8_t offset[4]; // B, G, R, A: the program reads x from R
    uint8_t bend[4];
};

uint8_t PackOffset(float value, float size)
{
    return uint8_t(std::clamp(int(value / size * 128.0f + 128.0f), 0, 255));
}

// A view straight along a horizontal axis (x when alongX, else y) from
// five units back, orthographic: screen x across, screen y up.
void ViewAlong(bool alongX, float rows[16], float eye[4])
{
    std::fill(rows, rows + 16, 0.0f);
    const float k = 0.5f;
    // clip = rows . (x, y, z, 1), each row a 4-vector.
    if (alongX)
        rows[1] = -k, rows[8] = 0.1f, rows[11] = 0.5f;
    else
        rows[0] = k, rows[9] = 0.1f, rows[11] = 0.5f;
    rows[6] = k, rows[7] = -0.5f * k;
    rows[15] = 1.0f;
    eye[0] = alongX ? -5.0f : 0.0f;
    eye[1] = alongX ? 0.0f : -5.0f;
    eye[2] = 0.5f;
    eye[3] = 0.0f;
}

struct RedSpan
{
    int count = 0;
    float meanColumn = 0.0f;
};

// Red pixels of one picture row.
RedSpan RedIn(const std::vector<uint32_t>& pixels, int width, int row)
{
    RedSpan span;
    for (int x = 0; x < width; ++x)
        if ((pixels[size_t(row * width + x)] & 0xFFFFFF) == 0xFF0000)
            ++span.count, span.meanColumn += float(x);
    if (span.count)
        span.meanColumn /= float(span.count);
    return span;
}
} // namespace

// The generated program takes its input declarations from the rasterizer's
// buffer format for its vertex kind, so the billboard program is made and
// drawn on a running rasterizer with that format's own device declaration.
class GroundBillboardDraw : public testing_support::RasterizerFixture
{
protected:
    void SetUp() override
    {
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        LoadShaderLinker();
        RasterizerFixture::SetUp();
        StartWindowed();
    }
    void TearDown() override
    {
        RasterizerFixture::TearDown();
        UnloadShaderLinker();
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
    }
    testing_support::TempDir m_Dir;
};

TEST_F(GroundBillboardDraw, QuadsFaceTheCameraAndBendInTheWind)
{
    constexpr int kWidth = int(kWindowWidth);
    constexpr int kHeight = int(kWindowHeight);
    CShaderFeatures f;
    f.Clear();
    f[CShaderFeatures::kFog] = 1;
    f[CShaderFeatures::kGroundBillboard] = 1;
    f[CShaderFeatures::kWaveWarp] = 1;
    f[CShaderFeatures::kVertexKind] = uint8_t(ComputeVertexKind(f));
    EXPECT_EQ(f[CShaderFeatures::kVertexKind], 5);
    CDynamicShader generated(f);
    generated.Create();
    ASSERT_TRUE(generated.IsValid());
    CBufferInterface* format = m_Rasterizer->GetBufferManager()->GetFormat(
        GetBufferFormatForVertexKind(f[CShaderFeatures::kVertexKind]));
    ASSERT_NE(format, nullptr);
    ASSERT_NE(format->GetDeclaration(), nullptr);
    platform::CGfxDevice* device = Device();
    CGfxVertexShader* program =
        device->CreateVertexShader(generated.GetCode().data(), generated.GetCode().size());
    ASSERT_NE(program, nullptr);
    // One quad of size 2 on the ground point at the origin: corners
    // across -0.5..0.5 and up 0..1, the top bent fully, the bottom not.
    const float size = 2.0f;
    BillboardVertex quad[4] = {};
    const float across[4] = {0.5f, 0.5f, -0.5f, -0.5f}, up[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    for (int a = 0; a < 4; ++a)
    {
        BillboardVertex& v = quad[a];
        v.normal[0] = v.normal[1] = 128, v.normal[2] = 255;
        v.offset[0] = PackOffset(up[a], size);
        v.offset[1] = PackOffset(across[a], size);
        v.offset[2] = PackOffset(0.0f, size);
        v.offset[3] = 128;
        v.bend[2] = v.bend[1] = up[a] > 0.0f ? 255 : 0;
    }
    const BillboardVertex triangles[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};

    const int32_t* map = generated.GetConstantMap();
    auto set = [&](int32_t reg, const float* values, uint32_t rows)
    {
        if (reg >= 0)
            device->SetVertexShaderConstantF(uint32_t(reg), values, rows);
    };
    auto draw = [&](bool alongX, float wind)
    {
        float rows[16], eye[4];
        ViewAlong(alongX, rows, eye);
        set(map[2], rows, 4); // c_worldviewprojection_0
        set(map[42], eye, 1); // c_objectspace_eyeposition
        const float red[4] = {1, 0, 0, 1};
        set(map[ShaderTable::c_ambient_light], red, 1);
        const float noFog[4] = {0, 1000000.0f, 0.000001f, 0};
        set(map[41], noFog, 1); // c_fogconst
        const float facingUp[4] = {0, 0, 1, size};
        set(map[64], facingUp, 1); // c_facing_up_vector
        // The first wave at its crest: weight 2 x (0.5 - 0.25) = 0.5 for a
        // full bend, pushing along the wind's amount.
        const float zero[4] = {0, 0, 0, 0};
        const float crest[4] = {0, 0.5f, 0, 0};
        const float amount[4] = {wind, wind, 0, 0};
        set(map[53], crest, 1);  // c_wavewarp_ref1
        set(map[54], amount, 1); // c_wavewarp_amt1
        set(map[55], zero, 1);   // c_wavewarp_dir1
        set(map[56], zero, 1);
        set(map[57], zero, 1);
        set(map[58], zero, 1);
        if (!m_Rasterizer->BeginFrame())
            return std::vector<uint32_t>();
        m_Rasterizer->SetViewport(nullptr);
        m_Rasterizer->Clear(true, true, 0xFF000000);
        device->SetVertexShader(program);
        device->SetVertexDeclaration(format->GetDeclaration());
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
        device->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
        device->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
        EXPECT_TRUE(device->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, triangles,
                                            sizeof(BillboardVertex)));
        m_Rasterizer->EndFrame();
        std::vector<uint32_t> pixels = ReadBackBuffer();
        device->SetVertexShader(nullptr);
        return pixels;
    };

    // Seen along x and along y, the quad turns to face the eye each time:
    // a full square a quarter of the picture wide and tall.
    for (bool alongX : {true, false})
    {
        const std::vector<uint32_t> pixels = draw(alongX, 0.0f);
        size_t red = 0;
        for (uint32_t p : pixels)
            red += (p & 0xFFFFFF) == 0xFF0000;
        EXPECT_GT(red, size_t(kWidth * kHeight / 16 * 3 / 4)) << alongX;
        EXPECT_LT(red, size_t(kWidth * kHeight / 16 * 5 / 4)) << alongX;
    }

    // Wind bends the top sideways and leaves the foot where it grows.
    const std::vector<uint32_t> calm = draw(false, 0.0f);
    const std::vector<uint32_t> windy = draw(false, 0.8f);
    // The quad spans clip y -0.25 (foot) to 0.25 (top); the bend weight
    // runs linearly up it, so the foot row is its lowest.
    const int top = int((1.0f - 0.2f) * 0.5f * float(kHeight));
    const int foot = int((1.0f + 0.24f) * 0.5f * float(kHeight));
    const RedSpan calmTop = RedIn(calm, kWidth, top), windyTop = RedIn(windy, kWidth, top);
    const RedSpan calmFoot = RedIn(calm, kWidth, foot), windyFoot = RedIn(windy, kWidth, foot);
    ASSERT_GT(calmTop.count, 0);
    ASSERT_GT(windyTop.count, 0);
    ASSERT_GT(windyFoot.count, 0);
    EXPECT_GT(windyTop.meanColumn - calmTop.meanColumn, 2.0f);
    EXPECT_NEAR(windyFoot.meanColumn, calmFoot.meanColumn, 1.0f);

    device->SetVertexDeclaration(nullptr);
    program->Release();
}
