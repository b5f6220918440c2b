#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxVertexShader.h"
#include "render/DynamicShader.h"
#include "render/ShaderLinker.h"
#include "render/ShaderTable.h"
#include "tests/support/GfxTestContext.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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
}
