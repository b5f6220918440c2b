#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxShaderAssembler.h"
#include "platform/gfx/GfxShaderTokens.h"
#include "platform/gfx/GfxShaderTranslator.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "platform/gfx/GfxVertexShader.h"
#include "tests/support/GfxTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::ColorDistance;

namespace
{
std::vector<uint32_t> Assemble(const std::string& text, std::string* errors = nullptr)
{
    std::vector<uint32_t> tokens;
    std::string ignored;
    if (!CGfxShaderAssembler::Assemble(text.c_str(), text.size(), tokens,
                                       errors ? errors : &ignored))
        tokens.clear();
    return tokens;
}

TEST(GfxShaderAssembler, WritesTheTokenFormat)
{
    const std::vector<uint32_t> tokens = Assemble("vs.1.1\r\n"
                                                  "dcl_texcoord1 v7 ; a comment\n"
                                                  "def c90, 1.0f, -2, 0.5, 3e1\n"
                                                  "m4x4 oPos, v0, c4\n"
                                                  "mov r1.xz, -c[a0.x + 5].wzyx // another\n"
                                                  "/* block\n comment */ mov oFog.x, r1.y\n"
                                                  "mov oD0, r11.bgra\n");
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.front(), kGfxShaderVersion11);
    EXPECT_EQ(tokens.back(), kGfxShaderEnd);
    // dcl_texcoord1 v7: opcode, usage 5 index 1, input register 7 with a full mask.
    EXPECT_EQ(tokens[1], uint32_t(GfxShaderOp::Dcl));
    EXPECT_EQ(tokens[2], 0x80010005u);
    EXPECT_EQ(tokens[3], GfxParamToken(GfxShaderRegister::Input, 7) | 0xF0000u);
    // def c90 with its four floats.
    EXPECT_EQ(tokens[4], uint32_t(GfxShaderOp::Def));
    EXPECT_EQ(GfxParamRegisterNumber(tokens[5]), 90u);
    float values[4];
    std::memcpy(values, &tokens[6], sizeof(values));
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], -2.0f);
    EXPECT_EQ(values[3], 30.0f);
    // m4x4 oPos, v0, c4.
    EXPECT_EQ(tokens[10], uint32_t(GfxShaderOp::M4x4));
    EXPECT_EQ(tokens[11], GfxParamToken(GfxShaderRegister::RasterOut, 0) | 0xF0000u);
    EXPECT_EQ(tokens[12], GfxParamToken(GfxShaderRegister::Input, 0) | (kGfxSwizzleIdentity << 16));
    // mov r1.xz, -c[a0.x + 5].wzyx: mask x|z, relative, negated, swizzle w z y x.
    EXPECT_EQ(tokens[14], uint32_t(GfxShaderOp::Mov));
    EXPECT_EQ(tokens[15], GfxParamToken(GfxShaderRegister::Temp, 1) | (0x5u << 16));
    EXPECT_EQ(tokens[16], GfxParamToken(GfxShaderRegister::Const, 5) | kGfxParamRelative |
                              (0x1Bu << 16) | (kGfxModifierNegate << 24));
    // oFog.x and a one-letter swizzle that repeats.
    EXPECT_EQ(tokens[18], GfxParamToken(GfxShaderRegister::RasterOut, 1) | (0x1u << 16));
    EXPECT_EQ(tokens[19], GfxParamToken(GfxShaderRegister::Temp, 1) | (0x55u << 16));
    EXPECT_EQ(tokens[22], GfxParamToken(GfxShaderRegister::Temp, 11) | (0xC6u << 16));
}

TEST(GfxShaderAssembler, ReportsTheLineOfAMistake)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"mov oPos, v0\n", "line 1: the program must start with its version"},
        {"vs.1.1\nfoo r0, r1\n", "line 2: unknown instruction foo"},
        {"vs.1.1\nmov r12, v0\n", "line 2: register r12 is beyond the vs.1.1 limit"},
        {"vs.1.1\nmov r0, c96\n", "line 2: register c96 is beyond the vs.1.1 limit"},
        {"vs.1.1\n\nadd r0, r1\n", "line 3: add takes 3 operands"},
        {"vs.1.1\nmov r0.zx, v0\n", "line 2: bad write mask .zx"},
        {"vs.1.1\nmov v0, r0\n", "line 2: cannot write to v0"},
        {"vs.1.1\nadd a0.x, r0, r1\n", "line 2: only mov writes a0"},
        {"vs.1.1\nmov r0, q3\n", "line 2: unknown register q3"},
        {"vs.1.1\ndcl_blurb v0\n", "line 2: unknown declaration dcl_blurb"},
        {"vs.1.1\nmov r0, -oPos\n", "line 2: cannot read oPos"},
        {"vs.1.1\nmov r0, v768\n", "line 2: register v768 is beyond the vs.1.1 limit"},
        // A matrix reads one register per row.
        {"vs.1.1\nm4x4 oPos, v0, v13\n", "line 2: m4x4 reads rows beyond the last register"},
        {"vs.1.1\nm3x3 r0, v0, r10\n", "line 2: m3x3 reads rows beyond the last register"},
        {"vs.1.1\nm4x3 r0, v0, c94\n", "line 2: m4x3 reads rows beyond the last register"},
    };
    for (const auto& c : cases)
    {
        std::string errors;
        EXPECT_TRUE(Assemble(c.text, &errors).empty()) << c.text;
        EXPECT_EQ(errors.rfind(c.error, 0), 0u) << errors;
    }
}

// Every register the GLSL names is one it declares, and constant reads stay
// inside the block it declares, of at most 96 constants.
void ExpectDeclared(const std::string& glsl)
{
    for (const char prefix : {'v', 'r'})
    {
        for (size_t at = 0; (at = glsl.find(prefix, at)) != std::string::npos; ++at)
        {
            if (at > 0 &&
                (std::isalnum(static_cast<unsigned char>(glsl[at - 1])) || glsl[at - 1] == '_'))
                continue;
            size_t end = at + 1;
            while (end < glsl.size() && std::isdigit(static_cast<unsigned char>(glsl[end])))
                ++end;
            if (end == at + 1 ||
                (end < glsl.size() && std::isalpha(static_cast<unsigned char>(glsl[end]))))
                continue;
            const std::string name = glsl.substr(at, end - at);
            const std::string declaration =
                prefix == 'v' ? "in vec4 " + name + ";" : "vec4 " + name + " = ";
            EXPECT_NE(glsl.find(declaration), std::string::npos) << name << " in\n" << glsl;
        }
    }
    // The constant block holds what the program declares, at most 96.
    const size_t block = glsl.find("vec4 c[");
    ASSERT_NE(block, std::string::npos) << glsl;
    const int registers = std::atoi(glsl.c_str() + block + 7);
    EXPECT_GE(registers, 1);
    EXPECT_LE(registers, 96);
    for (const char* array : {"k[", "c["})
    {
        const int bound = array[0] == 'c' ? registers : 96;
        for (size_t at = 0; (at = glsl.find(array, at)) != std::string::npos; ++at)
        {
            const char* digits = glsl.c_str() + at + 2;
            const bool declaration = at >= 5 && glsl.compare(at - 5, 5, "vec4 ") == 0;
            if (!declaration && std::isdigit(static_cast<unsigned char>(*digits)))
            {
                EXPECT_LT(std::atoi(digits), bound) << glsl.substr(at, 8);
            }
        }
    }
}

TEST(GfxShaderTranslator, MatrixRowsAndConstantsStayInsideTheProgram)
{
    // Programs the assembler accepts: matrix rows from inputs and temporaries
    // are declared, rows past c95 read zero.
    for (const char* program :
         {"vs.1.1\nm4x4 oPos, v0, v2\n", "vs.1.1\nmov r2, v0\nm3x3 r0.xyz, v1, r2\nmov oPos, r0\n",
          "vs.1.1\ndef c5, 1, 2, 3, 4\nmov a0.x, v0.x\n"
          "m4x4 oPos, v1, c[a0.x + 93]\nmov oD0, c[a0.x + 95]\n"
          "m4x3 r0.xyz, v0, c92\nmov oD1, r0\n"})
    {
        const std::vector<uint32_t> tokens = Assemble(program);
        ASSERT_FALSE(tokens.empty()) << program;
        std::string glsl, error;
        GfxShaderInput inputs[kGfxShaderInputs];
        ASSERT_TRUE(CGfxShaderTranslator::Translate(tokens.data(), tokens.size(), GfxGlslOptions(),
                                                    glsl, inputs, &error))
            << error;
        ExpectDeclared(glsl);
    }

    // Token streams (as the compiled-program cache hands them over) with
    // registers the assembler would refuse.
    auto translate = [](std::vector<uint32_t> body, std::string& glsl, std::string& error)
    {
        std::vector<uint32_t> tokens{kGfxShaderVersion11};
        tokens.insert(tokens.end(), body.begin(), body.end());
        tokens.push_back(kGfxShaderEnd);
        GfxShaderInput inputs[kGfxShaderInputs];
        return CGfxShaderTranslator::Translate(tokens.data(), tokens.size(), GfxGlslOptions(), glsl,
                                               inputs, &error);
    };
    const uint32_t oPos = GfxParamToken(GfxShaderRegister::RasterOut, 0) | 0xF0000u;
    const uint32_t xyzw = kGfxSwizzleIdentity << 16;
    auto input = [&](uint32_t n) { return GfxParamToken(GfxShaderRegister::Input, n) | xyzw; };
    auto temp = [&](uint32_t n) { return GfxParamToken(GfxShaderRegister::Temp, n) | xyzw; };
    auto constant = [&](uint32_t n) { return GfxParamToken(GfxShaderRegister::Const, n) | xyzw; };
    const uint32_t mov = uint32_t(GfxShaderOp::Mov), m4x4 = uint32_t(GfxShaderOp::M4x4);
    struct Case
    {
        std::vector<uint32_t> body;
        const char* error; // null: translated
    } cases[] = {
        {{mov, oPos, input(768)}, "input register beyond v15"},
        {{m4x4, oPos, input(0), input(13)}, "input register beyond v15"},
        {{m4x4, oPos, input(0), temp(29)}, "temporary register beyond r31"},
        {{m4x4, oPos, input(0), input(12)}, nullptr},
        // A definition past c95 and an absolute read of it, with relative reads about.
        {{uint32_t(GfxShaderOp::Def), GfxParamToken(GfxShaderRegister::Const, 1536) | 0xF0000u, 0,
          0, 0, 0, mov, GfxParamToken(GfxShaderRegister::Address, 0) | 0x10000u, input(0), mov,
          oPos, constant(5) | kGfxParamRelative, m4x4, oPos, input(0), constant(94), mov, oPos,
          constant(1536)},
         nullptr},
    };
    for (const Case& c : cases)
    {
        std::string glsl, error;
        const bool translated = translate(c.body, glsl, error);
        EXPECT_EQ(translated, c.error == nullptr) << error;
        if (c.error)
        {
            EXPECT_EQ(error.find(c.error), 0u) << error;
        }
        else
            ExpectDeclared(glsl);
    }
}

// A draw sends the constant registers its program can read: from the
// lowest it names to the highest (a matrix's rows included), all 96 when it
// reads relative to the address register; the program reads them from the
// start of its block.
TEST(GfxShaderTranslator, TheConstantBlockHoldsTheRegistersTheProgramReads)
{
    const struct
    {
        const char* program;
        uint32_t first, count;
        const char* read; // as the GLSL names the highest register read
    } cases[] = {
        {"vs.1.1\nmov oPos, v0\n", 0, 1, nullptr},
        {"vs.1.1\nmov oPos, v0\nmov oD0, c7\n", 7, 1, "c[0]"},
        {"vs.1.1\nm4x4 oPos, v0, c10\nmov oD0, c2\n", 2, 12, "c[11]"},
        {"vs.1.1\nm3x2 r0.xy, v0, c20\nmov oPos, r0\n", 20, 2, "c[1]"},
        {"vs.1.1\nmov oPos, v0\nmov oD0, c95\nmov oD1, c90\n", 90, 6, "c[5]"},
        {"vs.1.1\nmov a0.x, v0.x\nmov oPos, c[a0.x + 3]\nmov oD0, c40\n", 0, 96, "c[40]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        const std::vector<uint32_t> tokens = Assemble(c.program);
        ASSERT_FALSE(tokens.empty());
        std::string glsl, error;
        GfxShaderInput inputs[kGfxShaderInputs];
        uint32_t first = 99, count = 0;
        ASSERT_TRUE(CGfxShaderTranslator::Translate(tokens.data(), tokens.size(), GfxGlslOptions(),
                                                    glsl, inputs, &error, &first, &count))
            << error;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(count, c.count);
        EXPECT_NE(glsl.find("vec4 c[" + std::to_string(c.count) + "];"), std::string::npos);
        if (c.read)
        {
            EXPECT_NE(glsl.find(c.read), std::string::npos) << glsl;
        }
        ExpectDeclared(glsl);
    }
}

TEST(GfxShaderAssembler, HlslIsNotAvailable)
{
    std::vector<uint32_t> tokens = {1};
    std::string errors;
    EXPECT_FALSE(GfxCompileHlsl("float4 main() : POSITION { return 0; }", 38, "main", "vs_2_0",
                                tokens, &errors));
    EXPECT_TRUE(tokens.empty());
    EXPECT_FALSE(errors.empty());
}

// --- Programs on the device ----------------------------------------------------------

struct TexturedLitVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

const GfxVertexElement kLitElements[] = {
    {0, 0, GfxDeclType::Float3, 0, GfxDeclUsage::Position, 0},
    {0, 12, GfxDeclType::Float3, 0, GfxDeclUsage::Normal, 0},
    {0, 24, GfxDeclType::Float2, 0, GfxDeclUsage::TexCoord, 0},
    GfxDeclEnd(),
};

void MultiplyRows(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] +
                             a[r * 4 + 3] * b[12 + c];
}

class GfxShaderDrawTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(m_Context.Device(), nullptr);
        m_Context->BeginScene();
        m_Context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
        m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    }

    CGfxVertexShader* Program(const std::string& text)
    {
        const std::vector<uint32_t> tokens = Assemble(text);
        EXPECT_FALSE(tokens.empty());
        CGfxVertexShader* shader = m_Context->CreateVertexShader(tokens.data(), tokens.size());
        EXPECT_NE(shader, nullptr);
        return shader;
    }

    static GfxDeviceOptions Options(bool ownClipSpace)
    {
        GfxDeviceOptions options;
        options.DisableClipControl = ownClipSpace;
        return options;
    }

    CGfxTestContext m_Context{64, 64, Options(GetParam())};
};

// The same lit, textured draw through a vs.1.1 program on the device and on
// the CPU: transform, one directional light, texture coordinates.
TEST_P(GfxShaderDrawTest, LitTexturedProgramMatchesTheCpu)
{
    CGfxVertexShader* shader = Program("vs.1.1\n"
                                       "dcl_position v0\n"
                                       "dcl_normal v3\n"
                                       "dcl_texcoord v7\n"
                                       "m4x4 oPos, v0, c0\n"
                                       "dp3 r0.x, v3, -c4\n"
                                       "max r0.x, r0.x, c7.x\n"
                                       "mul r1, r0.x, c5\n"
                                       "add oD0, r1, c6\n"
                                       "mov oT0, v7\n");
    ASSERT_NE(shader, nullptr);
    CGfxVertexDeclaration* declaration = m_Context->CreateVertexDeclaration(kLitElements);
    ASSERT_NE(declaration, nullptr);

    // World-view-projection: the scene 10 units ahead of a 90-degree camera.
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    const float q = 100.0f / 99.0f;
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0};
    float wvp[16];
    MultiplyRows(view, projection, wvp);
    float constants[8][4];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            constants[row][col] = wvp[col * 4 + row]; // transposed: one column per register
    const float light[3] = {0.0f, -0.6f, 0.8f};       // shining down and away
    const float diffuse[4] = {0.9f, 0.8f, 0.7f, 1.0f};
    const float ambient[4] = {0.1f, 0.15f, 0.2f, 0.0f};
    std::memcpy(constants[4], light, sizeof(light));
    constants[4][3] = 0.0f;
    std::memcpy(constants[5], diffuse, sizeof(diffuse));
    std::memcpy(constants[6], ambient, sizeof(ambient));
    const float zero[4] = {0, 1, 0.5f, 255};
    std::memcpy(constants[7], zero, sizeof(zero));
    ASSERT_TRUE(m_Context->SetVertexShaderConstantF(0, &constants[0][0], 8));

    const uint32_t texels[4] = {0xFFFFFFFF, 0xFFFF8040, 0xFF40FF80, 0xFF8040FF};
    CGfxTexture* texture =
        m_Context->CreateTexture(2, 2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
    GfxLockedRect locked;
    ASSERT_TRUE(texture->LockRect(0, locked, nullptr, 0));
    std::memcpy(locked.Bits, texels, 8);
    std::memcpy(static_cast<uint8_t*>(locked.Bits) + locked.Pitch, texels + 2, 8);
    texture->UnlockRect(0);

    m_Context->SetVertexShader(shader);
    m_Context->SetVertexDeclaration(declaration);
    m_Context->SetTexture(0, texture);
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Modulate));

    struct Patch
    {
        float x, y;
        float normal[3];
        float u, v;
    };
    const Patch patches[] = {
        {-6, -4, {0, 0, -1}, 0.25f, 0.25f},      {-2, -4, {0, 1, 0}, 0.75f, 0.25f},
        {2, -4, {0, 0.6f, -0.8f}, 0.25f, 0.75f}, {6, -4, {1, 0, 0}, 0.75f, 0.75f},
        {-6, 4, {0, -1, 0}, 0.75f, 0.75f},       {-2, 4, {0.48f, 0.6f, -0.64f}, 0.25f, 0.75f},
        {2, 4, {0, 0.8f, 0.6f}, 0.75f, 0.25f},   {6, 4, {-0.6f, 0.8f, 0}, 0.25f, 0.25f},
    };
    std::vector<TexturedLitVertex> vertices;
    for (const Patch& p : patches)
    {
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
            vertices.push_back(TexturedLitVertex{
                {p.x + c[0], p.y + c[1], 0}, {p.normal[0], p.normal[1], p.normal[2]}, {p.u, p.v}});
    }
    ASSERT_TRUE(m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList,
                                           uint32_t(vertices.size() / 3), vertices.data(),
                                           sizeof(TexturedLitVertex)));
    const std::vector<uint32_t> pixels = m_Context.ReadBackBuffer();
    for (const Patch& p : patches)
    {
        // The CPU's turn: transform the patch centre, light it, texture it.
        const float in[4] = {p.x, p.y, 0, 1};
        float clip[4];
        for (int c = 0; c < 4; ++c)
            clip[c] =
                in[0] * wvp[c] + in[1] * wvp[4 + c] + in[2] * wvp[8 + c] + in[3] * wvp[12 + c];
        const float sx = (clip[0] / clip[3] + 1.0f) * 32.0f;
        const float sy = (1.0f - clip[1] / clip[3]) * 32.0f;
        const float lambert = std::max(
            0.0f, -(p.normal[0] * light[0] + p.normal[1] * light[1] + p.normal[2] * light[2]));
        const uint32_t texel = texels[(p.v > 0.5f ? 2 : 0) + (p.u > 0.5f ? 1 : 0)];
        uint32_t expected = 0xFF000000;
        for (int channel = 0; channel < 3; ++channel)
        {
            const float lit = std::min(1.0f, lambert * diffuse[channel] + ambient[channel]);
            const float t = float((texel >> (16 - 8 * channel)) & 0xFF) / 255.0f;
            expected |= uint32_t(std::lround(lit * t * 255.0f)) << (16 - 8 * channel);
        }
        const uint32_t got = pixels[size_t(std::lround(sy)) * 64 + size_t(std::lround(sx))];
        EXPECT_LE(ColorDistance(got, expected), 2) << "patch at " << p.x << "," << p.y << std::hex
                                                   << " got " << got << " expected " << expected;
    }
    EXPECT_EQ(pixels[0], 0xFF000000u); // the corner stays clear
    m_Context->SetVertexShader(nullptr);
    m_Context->SetVertexDeclaration(nullptr);
    m_Context->SetTexture(0, nullptr);
    declaration->Release();
    texture->Release();
    shader->Release();
}

// Relative addressing rounds to nearest, reads zero out of range, and sees
// the program's own definitions.
TEST_P(GfxShaderDrawTest, RelativeAddressingAndDefinitions)
{
    CGfxVertexShader* shader = Program("vs.1.1\n"
                                       "dcl_positiont v0\n"
                                       "dcl_texcoord v1\n"
                                       "def c11, 0, 0, 1, 1\n"
                                       "mov oPos, v0\n"
                                       "mov a0.x, v1.x\n"
                                       "mov oD0, c[a0.x + 8]\n");
    ASSERT_NE(shader, nullptr);
    const GfxVertexElement elements[] = {
        {0, 0, GfxDeclType::Float4, 0, GfxDeclUsage::PositionT, 0},
        {0, 16, GfxDeclType::Float1, 0, GfxDeclUsage::TexCoord, 0},
        GfxDeclEnd(),
    };
    CGfxVertexDeclaration* declaration = m_Context->CreateVertexDeclaration(elements);
    const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0.5f, 0.5f, 0.5f, 1}};
    m_Context->SetVertexShaderConstantF(8, &colors[0][0], 3);
    m_Context->SetVertexShader(shader);
    m_Context->SetVertexDeclaration(declaration);
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
    struct Vertex
    {
        float x, y, z, w;
        float index;
    };
    // Clip-space quads in four columns; the index picks c8 + index.
    const float indices[4] = {0.0f, 0.9999f, 3.0f, 500.0f};
    const uint32_t expected[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000};
    for (int column = 0; column < 4; ++column)
    {
        const float x0 = -1.0f + 0.5f * float(column);
        const float x1 = x0 + 0.5f;
        const float i = indices[column];
        const Vertex v[6] = {{x0, 1, 0.5f, 1, i}, {x1, 1, 0.5f, 1, i},  {x1, -1, 0.5f, 1, i},
                             {x0, 1, 0.5f, 1, i}, {x1, -1, 0.5f, 1, i}, {x0, -1, 0.5f, 1, i}};
        m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, v, sizeof(Vertex));
    }
    const std::vector<uint32_t> pixels = m_Context.ReadBackBuffer();
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(pixels[32 * 64 + size_t(column) * 16 + 8], expected[column])
            << "column " << column;
    m_Context->SetVertexShader(nullptr);
    m_Context->SetVertexDeclaration(nullptr);
    declaration->Release();
    shader->Release();
}

// A program whose registers lie elsewhere than those of the one before it
// reads its own, though no constant changed between the two draws.
TEST_P(GfxShaderDrawTest, EachProgramReadsItsOwnRegisters)
{
    CGfxVertexShader* low = Program("vs.1.1\ndcl_positiont v0\nmov oPos, v0\nmov oD0, c0\n");
    CGfxVertexShader* high = Program("vs.1.1\ndcl_positiont v0\nmov oPos, v0\nmov oD0, c40\n");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(low->GetFirstConstantRegister(), 0u);
    EXPECT_EQ(high->GetFirstConstantRegister(), 40u);
    const GfxVertexElement elements[] = {
        {0, 0, GfxDeclType::Float4, 0, GfxDeclUsage::PositionT, 0},
        GfxDeclEnd(),
    };
    CGfxVertexDeclaration* declaration = m_Context->CreateVertexDeclaration(elements);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    m_Context->SetVertexShaderConstantF(0, red, 1);
    m_Context->SetVertexShaderConstantF(40, green, 1);
    m_Context->SetVertexDeclaration(declaration);
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
    // The left half with the first program, the right half with the second.
    for (int half = 0; half < 2; ++half)
    {
        m_Context->SetVertexShader(half == 0 ? low : high);
        const float x0 = half == 0 ? -1.0f : 0.0f, x1 = x0 + 1.0f;
        const float v[6][4] = {{x0, 1, 0.5f, 1}, {x1, 1, 0.5f, 1},  {x1, -1, 0.5f, 1},
                               {x0, 1, 0.5f, 1}, {x1, -1, 0.5f, 1}, {x0, -1, 0.5f, 1}};
        m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, v, sizeof(v[0]));
    }
    const std::vector<uint32_t> pixels = m_Context.ReadBackBuffer();
    EXPECT_EQ(pixels[32 * 64 + 16], 0xFFFF0000u);
    EXPECT_EQ(pixels[32 * 64 + 48], 0xFF00FF00u);
    m_Context->SetVertexShader(nullptr);
    m_Context->SetVertexDeclaration(nullptr);
    declaration->Release();
    low->Release();
    high->Release();
}

// Programs made one after another, each released after its draw: each
// draw shows its own program's colour, though GL may give a new program
// the name of one gone and the device remembers the programs it used
// last.
TEST_P(GfxShaderDrawTest, AProgramMadeAfterOneReleasedDrawsItsOwn)
{
    const GfxVertexElement elements[] = {
        {0, 0, GfxDeclType::Float4, 0, GfxDeclUsage::PositionT, 0},
        GfxDeclEnd(),
    };
    CGfxVertexDeclaration* declaration = m_Context->CreateVertexDeclaration(elements);
    m_Context->SetVertexDeclaration(declaration);
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
    const char* outputs[] = {
        "def c0, 1, 0, 0, 1\nmov oD0, c0\n", "def c0, 0, 1, 0, 1\nmov oD0, c0\n",
        "def c0, 0, 0, 1, 1\nmov oD0, c0\n", "def c0, 1, 1, 0, 1\nmov oD0, c0\n"};
    const uint32_t expected[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    const float v[6][4] = {{-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1},  {1, -1, 0.5f, 1},
                           {-1, 1, 0.5f, 1}, {1, -1, 0.5f, 1}, {-1, -1, 0.5f, 1}};
    for (int round = 0; round < 8; ++round)
    {
        CGfxVertexShader* shader =
            Program(std::string("vs.1.1\ndcl_positiont v0\nmov oPos, v0\n") + outputs[round % 4]);
        ASSERT_NE(shader, nullptr);
        m_Context->SetVertexShader(shader);
        m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, v, sizeof(v[0]));
        EXPECT_EQ(m_Context.ReadBackBuffer()[32 * 64 + 32], expected[round % 4]) << round;
        m_Context->SetVertexShader(nullptr);
        shader->Release();
        // Every other round a draw with a generated program comes between.
        if (round % 2)
            m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, v, sizeof(v[0]));
    }
    m_Context->SetVertexDeclaration(nullptr);
    declaration->Release();
}

TEST_P(GfxShaderDrawTest, ProgramsThatAreNotVs11AreRefused)
{
    const uint32_t pixelProgram[] = {0xFFFF0101u, kGfxShaderEnd};
    EXPECT_EQ(m_Context->CreateVertexShader(pixelProgram, 2), nullptr);
    const uint32_t unknownOp[] = {kGfxShaderVersion11, 66, kGfxShaderEnd};
    EXPECT_EQ(m_Context->CreateVertexShader(unknownOp, 3), nullptr);
    const uint32_t cut[] = {kGfxShaderVersion11, uint32_t(GfxShaderOp::Mov)};
    EXPECT_EQ(m_Context->CreateVertexShader(cut, 2), nullptr);
}

// The packed vertex attributes reach a program as a vs.1.1 program on the
// original device reads them: a colour element's bytes B, G, R, A as x, y,
// z, w = R, G, B, A; unsigned and signed normalised bytes and shorts in
// 0..1 and -1..1; plain bytes as their numbers.
TEST_P(GfxShaderDrawTest, PackedAttributeTypesReadAsTheDeviceReadsThem)
{
    struct Case
    {
        const char* what;
        GfxDeclType type;
        uint8_t bytes[8];
        const char* program; // turns v1 into the output colour
        uint32_t expected;
    } cases[] = {
        {"colour", GfxDeclType::Color, {0x10, 0x20, 0x30, 0x40}, "mov oD0, v1\n", 0x40302010},
        {"colour's fourth byte",
         GfxDeclType::Color,
         {0x10, 0x20, 0x30, 0x40},
         "mov oD0, v1.w\n",
         0x40404040},
        {"normalised bytes",
         GfxDeclType::UByte4N,
         {0x10, 0x20, 0x30, 0x40},
         "mov oD0, v1\n",
         0x40102030},
        {"plain bytes", GfxDeclType::UByte4, {16, 32, 48, 255}, "mul oD0, v1, c8.x\n", 0xFF102030},
        // 16384 / 32767 and -32767 / 32767, moved into 0..1.
        {"normalised shorts",
         GfxDeclType::Short4N,
         {0x00, 0x40, 0x01, 0x80, 0xFF, 0x7F, 0, 0},
         "mad oD0, v1, c8.y, c8.y\n",
         0x80BF00FF},
        {"normalised short pair",
         GfxDeclType::Short2N,
         {0x00, 0x40, 0x01, 0x80},
         "mad oD0, v1, c8.y, c8.y\n",
         0xFFBF0080},
    };
    const float scale[4] = {1.0f / 255.0f, 0.5f, 0.0f, 0.0f};
    m_Context->SetVertexShaderConstantF(8, scale, 1);
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
    m_Context->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CGfxVertexShader* shader = Program(std::string("vs.1.1\ndcl_position v0\ndcl_color v1\n"
                                                       "mov oPos, v0\n") +
                                           c.program);
        ASSERT_NE(shader, nullptr);
        const GfxVertexElement elements[] = {
            {0, 0, GfxDeclType::Float4, 0, GfxDeclUsage::Position, 0},
            {0, 16, c.type, 0, GfxDeclUsage::Color, 0},
            GfxDeclEnd(),
        };
        CGfxVertexDeclaration* declaration = m_Context->CreateVertexDeclaration(elements);
        ASSERT_NE(declaration, nullptr);
        struct Vertex
        {
            float x, y, z, w;
            uint8_t bytes[8];
        };
        Vertex v[6] = {{-1, 1, 0.5f, 1, {}}, {1, 1, 0.5f, 1, {}},  {1, -1, 0.5f, 1, {}},
                       {-1, 1, 0.5f, 1, {}}, {1, -1, 0.5f, 1, {}}, {-1, -1, 0.5f, 1, {}}};
        for (Vertex& vertex : v)
            std::memcpy(vertex.bytes, c.bytes, sizeof(c.bytes));
        m_Context->SetVertexShader(shader);
        m_Context->SetVertexDeclaration(declaration);
        m_Context->SetRenderState(GfxRenderState::AlphaBlendEnable, 0);
        m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, v, sizeof(Vertex));
        const std::vector<uint32_t> pixels = m_Context.ReadBackBuffer();
        // Red, green and blue (the back buffer may keep no alpha).
        EXPECT_LE(ColorDistance(pixels[32 * 64 + 32] | 0xFF000000u, c.expected | 0xFF000000u), 1)
            << std::hex << pixels[32 * 64 + 32] << " is not " << c.expected;
        m_Context->SetVertexShader(nullptr);
        m_Context->SetVertexDeclaration(nullptr);
        declaration->Release();
        shader->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(ClipSpace, GfxShaderDrawTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& clipSpace)
                         { return clipSpace.param ? "OwnClipSpace" : "ClipControl"; });

} // namespace
