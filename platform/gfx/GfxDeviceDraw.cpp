// The device: what a draw sends to GL (states, programs, uniform blocks,
// textures, vertex inputs) and the draws themselves.
#include "platform/gfx/GfxDevice.h"

#include "platform/gfx/GfxGl.h"

#include <SDL.h>

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDeviceInternal.h"
#include "platform/gfx/GfxDisplayModeSource.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxGlState.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxProgramCache.h"
#include "platform/gfx/GfxShaderTranslator.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "platform/gfx/GfxVertexShader.h"

#include <cstddef>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace platform
{
namespace
{
void Multiply(const float* a, const float* b, float* out)
{
    float result[16];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            result[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] +
                                a[r * 4 + 2] * b[2 * 4 + c] + a[r * 4 + 3] * b[3 * 4 + c];
        }
    }
    std::memcpy(out, result, sizeof(result));
}

// The matrix that carries normals for row vectors: the inverse transpose of
// the upper 3x3, laid out in a 4x4.
void NormalMatrix(const float* m, float* out)
{
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[4], e = m[5], f = m[6];
    const float g = m[8], h = m[9], i = m[10];
    const float c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
    const float c10 = -(b * i - c * h), c11 = a * i - c * g, c12 = -(a * h - b * g);
    const float c20 = b * f - c * e, c21 = -(a * f - c * d), c22 = a * e - b * d;
    const float det = a * c00 + b * c01 + c * c02;
    const float s = std::fabs(det) > 1e-30f ? 1.0f / det : 0.0f;
    // inverse = adjugate / det, and its transpose is the cofactor matrix / det.
    const float result[16] = {c00 * s, c01 * s, c02 * s, 0, c10 * s, c11 * s, c12 * s, 0,
                              c20 * s, c21 * s, c22 * s, 0, 0,       0,       0,       1};
    std::memcpy(out, result, sizeof(result));
}

void CopyColor(const GfxColorValue& c, float* out)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

GLenum GlPrimitive(GfxPrimitiveType type)
{
    switch (type)
    {
    case GfxPrimitiveType::PointList:
        return GL_POINTS;
    case GfxPrimitiveType::LineList:
        return GL_LINES;
    case GfxPrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    case GfxPrimitiveType::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case GfxPrimitiveType::TriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

struct GlAttribType
{
    GLint Size;
    GLenum Type;
    GLboolean Normalized;
};

bool AttribType(GfxDeclType type, GlAttribType& out)
{
    switch (type)
    {
    case GfxDeclType::Float1:
        out = {1, GL_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Float2:
        out = {2, GL_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Float3:
        out = {3, GL_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Float4:
        out = {4, GL_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Color:
        out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
        return true;
    case GfxDeclType::UByte4:
        out = {4, GL_UNSIGNED_BYTE, GL_FALSE};
        return true;
    case GfxDeclType::Short2:
        out = {2, GL_SHORT, GL_FALSE};
        return true;
    case GfxDeclType::Short4:
        out = {4, GL_SHORT, GL_FALSE};
        return true;
    case GfxDeclType::UByte4N:
        out = {4, GL_UNSIGNED_BYTE, GL_TRUE};
        return true;
    case GfxDeclType::Short2N:
        out = {2, GL_SHORT, GL_TRUE};
        return true;
    case GfxDeclType::Short4N:
        out = {4, GL_SHORT, GL_TRUE};
        return true;
    case GfxDeclType::UShort2N:
        out = {2, GL_UNSIGNED_SHORT, GL_TRUE};
        return true;
    case GfxDeclType::UShort4N:
        out = {4, GL_UNSIGNED_SHORT, GL_TRUE};
        return true;
    case GfxDeclType::UDec3:
        out = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
        return true;
    case GfxDeclType::Dec3N:
        out = {4, GL_INT_2_10_10_10_REV, GL_TRUE};
        return true;
    case GfxDeclType::Float16x2:
        out = {2, GL_HALF_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Float16x4:
        out = {4, GL_HALF_FLOAT, GL_FALSE};
        return true;
    default:
        return false;
    }
}

// Inputs of the generated fixed-function vertex programs, by location.
const GfxShaderInput* FixedFunctionInputs()
{
    static GfxShaderInput inputs[kGfxShaderInputs];
    static bool made = false;
    if (!made)
    {
        made = true;
        inputs[kGfxAttribPosition] = {true, GfxDeclUsage::Position, 0};
        inputs[kGfxAttribBlendWeight] = {true, GfxDeclUsage::BlendWeight, 0};
        inputs[kGfxAttribBlendIndices] = {true, GfxDeclUsage::BlendIndices, 0};
        inputs[kGfxAttribNormal] = {true, GfxDeclUsage::Normal, 0};
        inputs[kGfxAttribPSize] = {true, GfxDeclUsage::PSize, 0};
        inputs[kGfxAttribDiffuse] = {true, GfxDeclUsage::Color, 0};
        inputs[kGfxAttribSpecular] = {true, GfxDeclUsage::Color, 1};
        for (uint8_t set = 0; set < 8; ++set)
            inputs[kGfxAttribTexCoord0 + set] = {true, GfxDeclUsage::TexCoord, set};
    }
    return inputs;
}

constexpr uint32_t kInitialUserBytes = 1u << 20;
} // namespace

// --- Drawing ------------------------------------------------------------------------------

uint32_t CGfxDevice::GetFramebuffer(CGfxSurface* color, CGfxSurface* depth)
{
    const uint64_t colorId = color ? color->GetId() : 0;
    const uint64_t depthId = depth ? depth->GetId() : 0;
    if (color && color->HasPendingUpload())
        color->UploadPending(nullptr, false);
    if (depth && depth->HasPendingUpload())
        depth->UploadPending(nullptr, false);
    for (const Framebuffer& framebuffer : m_Framebuffers)
    {
        if (framebuffer.Color == colorId && framebuffer.Depth == depthId)
            return framebuffer.Name;
    }
    if ((color && !color->EnsureGl()) || (depth && !depth->EnsureGl()))
    {
        DebugPrintf("CGfxDevice: render target has no GL texture\n");
        return 0;
    }
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    m_Gl->BindDrawFramebuffer(name);
    m_Gl->BindReadFramebuffer(name);
    if (color)
    {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->GetGlTarget(),
                               color->GetGlTexture(), GLint(color->GetLevel()));
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    else
    {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (depth)
    {
        const GLenum attachment = GfxDescribeFormat(depth->GetFormat()).Stencil
                                      ? GL_DEPTH_STENCIL_ATTACHMENT
                                      : GL_DEPTH_ATTACHMENT;
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, depth->GetGlTarget(),
                               depth->GetGlTexture(), GLint(depth->GetLevel()));
    }
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    m_Dirty |= kGfxDirtyFramebuffer;
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        DebugPrintf("CGfxDevice: framebuffer incomplete (0x%X) for %s colour and %s depth\n",
                    status, color ? GfxFormatName(color->GetFormat()) : "no",
                    depth ? GfxFormatName(depth->GetFormat()) : "no");
        m_Gl->ForgetFramebuffer(name);
        glDeleteFramebuffers(1, &name);
        return 0;
    }
    m_Framebuffers.push_back(Framebuffer{colorId, depthId, name});
    return name;
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] bool CGfxDevice::BindFramebufferForDrawing()
{
    if (!(m_Dirty & (kGfxDirtyFramebuffer)))
        return true;
    if (!m_RenderTarget)
        return false;
    const GLuint framebuffer = GetFramebuffer(m_RenderTarget, m_DepthStencil);
    if (!framebuffer)
        return false;
    m_Gl->BindDrawFramebuffer(framebuffer);
    m_Dirty &= ~uint32_t(kGfxDirtyFramebuffer);
    m_Dirty |= kGfxDirtyDepth | kGfxDirtyStencil;
    return true;
}

[[gnu::hot]] void CGfxDevice::ApplyRenderStates()
{
    using RS = GfxRenderState;
    const auto& rs = m_State.RenderStates;
    if (m_Dirty & kGfxDirtyBlend)
    {
        m_Gl->Enable(GL_BLEND, rs[size_t(RS::AlphaBlendEnable)] != 0);
        m_Gl->BlendFunc(GfxGlBlend(rs[size_t(RS::SrcBlend)]),
                        GfxGlBlend(rs[size_t(RS::DestBlend)]));
        m_Gl->BlendEquation(GfxGlBlendOp(rs[size_t(RS::BlendOp)]));
    }
    if (m_Dirty & kGfxDirtyDepth)
    {
        const bool test = rs[size_t(RS::ZEnable)] != 0 && m_DepthStencil;
        m_Gl->Enable(GL_DEPTH_TEST, test);
        m_Gl->DepthFunc(GfxGlCompare(rs[size_t(RS::ZFunc)]));
        m_Gl->DepthMask(rs[size_t(RS::ZWriteEnable)] != 0);
    }
    if (m_Dirty & kGfxDirtyCull)
    {
        const auto cull = GfxCull(rs[size_t(RS::CullMode)]);
        m_Gl->Enable(GL_CULL_FACE, cull == GfxCull::CW || cull == GfxCull::CCW);
        if (cull == GfxCull::CW || cull == GfxCull::CCW)
        {
            // What is not culled faces the viewer.
            const GLenum clockwise = m_ClockwiseFront;
            const GLenum counter = clockwise == GL_CCW ? GL_CW : GL_CCW;
            m_Gl->FrontFace(cull == GfxCull::CCW ? clockwise : counter);
            m_Gl->CullFace(GL_BACK);
        }
    }
    if (m_Dirty & kGfxDirtyColorMask)
        m_Gl->ColorMask(rs[size_t(RS::ColorWriteEnable)]);
    if (m_Dirty & kGfxDirtyFill)
    {
        const auto fill = GfxFill(rs[size_t(RS::FillMode)]);
        m_Gl->PolygonMode(fill == GfxFill::Point       ? GL_POINT
                          : fill == GfxFill::Wireframe ? GL_LINE
                                                       : GL_FILL);
    }
    if (m_Dirty & kGfxDirtyScissor)
    {
        const bool on = rs[size_t(RS::ScissorTestEnable)] != 0;
        m_Gl->Enable(GL_SCISSOR_TEST, on);
        if (on)
            m_Gl->Scissor(m_State.Scissor.Left, m_State.Scissor.Top,
                          std::max(0, m_State.Scissor.Right - m_State.Scissor.Left),
                          std::max(0, m_State.Scissor.Bottom - m_State.Scissor.Top));
    }
    if (m_Dirty & kGfxDirtyStencil)
    {
        const bool on = rs[size_t(RS::StencilEnable)] != 0 && m_DepthStencil &&
                        GfxDescribeFormat(m_DepthStencil->GetFormat()).Stencil;
        m_Gl->Enable(GL_STENCIL_TEST, on);
        if (on)
        {
            m_Gl->StencilFunc(GfxGlCompare(rs[size_t(RS::StencilFunc)]),
                              GLint(rs[size_t(RS::StencilRef)]), rs[size_t(RS::StencilMask)]);
            m_Gl->StencilOp(GfxGlStencilOp(rs[size_t(RS::StencilFail)]),
                            GfxGlStencilOp(rs[size_t(RS::StencilZFail)]),
                            GfxGlStencilOp(rs[size_t(RS::StencilPass)]));
            m_Gl->StencilMask(rs[size_t(RS::StencilWriteMask)]);
        }
    }
    if (m_Dirty & kGfxDirtyBias)
    {
        const float bias = GfxBitsFloat(rs[size_t(RS::DepthBias)]);
        const float slope = GfxBitsFloat(rs[size_t(RS::SlopeScaleDepthBias)]);
        const bool on = bias != 0.0f || slope != 0.0f;
        m_Gl->Enable(GL_POLYGON_OFFSET_FILL, on);
        m_Gl->Enable(GL_POLYGON_OFFSET_LINE, on);
        if (on)
        {
            // A bias is given in depth units; GL counts units of depth resolution.
            const uint32_t bits =
                m_DepthStencil && GfxDescribeFormat(m_DepthStencil->GetFormat()).BytesPerPixel == 2
                    ? 16
                    : 24;
            m_Gl->PolygonOffset(slope, bias * float(1u << bits));
        }
    }
    if (m_Dirty & kGfxDirtyViewport)
    {
        m_Gl->Viewport(GLint(m_State.Viewport.X), GLint(m_State.Viewport.Y),
                       GLsizei(m_State.Viewport.Width), GLsizei(m_State.Viewport.Height));
        m_Gl->DepthRange(m_State.Viewport.MinZ, m_State.Viewport.MaxZ);
    }
    m_Dirty &= ~uint32_t(kGfxDirtyGlStates);
}

[[gnu::hot]] void CGfxDevice::ApplySamplers(uint32_t stage)
{
    const uint32_t* wanted = m_State.SamplerStates[stage];
    uint32_t* applied = m_SamplerApplied[stage];
    const GLuint sampler = m_Samplers[stage];
    auto changed = [&](GfxSamplerState state)
    { return applied[size_t(state)] != wanted[size_t(state)]; };
    const bool filterChanged =
        changed(GfxSamplerState::MinFilter) || changed(GfxSamplerState::MipFilter) ||
        changed(GfxSamplerState::MagFilter) || changed(GfxSamplerState::MaxAnisotropy);
    if (filterChanged)
    {
        const auto minFilter = GfxTextureFilter(wanted[size_t(GfxSamplerState::MinFilter)]);
        const auto mipFilter = GfxTextureFilter(wanted[size_t(GfxSamplerState::MipFilter)]);
        const auto magFilter = GfxTextureFilter(wanted[size_t(GfxSamplerState::MagFilter)]);
        const bool linear =
            minFilter == GfxTextureFilter::Linear || minFilter == GfxTextureFilter::Anisotropic;
        GLenum minGl;
        if (mipFilter == GfxTextureFilter::None)
            minGl = linear ? GL_LINEAR : GL_NEAREST;
        else if (mipFilter == GfxTextureFilter::Point)
            minGl = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else
            minGl = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        const GLenum magGl =
            magFilter == GfxTextureFilter::Point || magFilter == GfxTextureFilter::None ? GL_NEAREST
                                                                                        : GL_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minGl));
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(magGl));
        m_Counters.GlStateCalls += 2;
        if (m_Caps.MaxAnisotropy > 1)
        {
            const bool anisotropic = minFilter == GfxTextureFilter::Anisotropic ||
                                     magFilter == GfxTextureFilter::Anisotropic;
            const uint32_t level = anisotropic
                                       ? std::clamp(wanted[size_t(GfxSamplerState::MaxAnisotropy)],
                                                    1u, m_Caps.MaxAnisotropy)
                                       : 1u;
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(level));
            ++m_Counters.GlStateCalls;
        }
    }
    const GfxSamplerState addresses[3] = {GfxSamplerState::AddressU, GfxSamplerState::AddressV,
                                          GfxSamplerState::AddressW};
    const GLenum wraps[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    for (int i = 0; i < 3; ++i)
    {
        if (!changed(addresses[i]))
            continue;
        GLenum mode = GfxGlAddress(wanted[size_t(addresses[i])]);
        if (mode == GL_MIRROR_CLAMP_TO_EDGE && !m_MirrorClampToEdge)
            mode = GL_CLAMP_TO_EDGE;
        glSamplerParameteri(sampler, wraps[i], GLint(mode));
        ++m_Counters.GlStateCalls;
    }
    if (changed(GfxSamplerState::BorderColor))
    {
        float rgba[4];
        GfxColorToFloats(wanted[size_t(GfxSamplerState::BorderColor)], rgba);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, rgba);
        ++m_Counters.GlStateCalls;
    }
    if (changed(GfxSamplerState::MipMapLodBias))
    {
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS,
                            GfxBitsFloat(wanted[size_t(GfxSamplerState::MipMapLodBias)]));
        ++m_Counters.GlStateCalls;
    }
    if (changed(GfxSamplerState::MaxMipLevel))
    {
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD,
                            float(wanted[size_t(GfxSamplerState::MaxMipLevel)]));
        ++m_Counters.GlStateCalls;
    }
    std::memcpy(applied, wanted, sizeof(m_SamplerApplied[0]));
}

[[gnu::hot]] void CGfxDevice::BuildPixelKey()
{
    GfxFfPixelKey key{};
    using SS = GfxStageState;
    uint32_t count = 0;
    for (; count < kGfxMaxStages; ++count)
    {
        const uint32_t* t = m_State.StageStates[count];
        if (t[size_t(SS::ColorOp)] == uint32_t(GfxTextureOp::Disable))
            break;
        GfxFfPixelStage& s = key.Stages[count];
        s.ColorOp = uint8_t(t[size_t(SS::ColorOp)]);
        s.ColorArg0 = uint8_t(t[size_t(SS::ColorArg0)]);
        s.ColorArg1 = uint8_t(t[size_t(SS::ColorArg1)]);
        s.ColorArg2 = uint8_t(t[size_t(SS::ColorArg2)]);
        s.AlphaOp = uint8_t(t[size_t(SS::AlphaOp)]);
        s.AlphaArg0 = uint8_t(t[size_t(SS::AlphaArg0)]);
        s.AlphaArg1 = uint8_t(t[size_t(SS::AlphaArg1)]);
        s.AlphaArg2 = uint8_t(t[size_t(SS::AlphaArg2)]);
        s.ResultTemp = (t[size_t(SS::ResultArg)] & kGfxArgSelectMask) == kGfxArgTemp ? 1 : 0;
        CGfxTexture* texture = m_State.Textures[count];
        s.TextureKind = texture ? (texture->IsCube() ? 2 : 1) : 0;
        const uint32_t flags = t[size_t(SS::TextureTransformFlags)];
        s.Projected =
            (flags & kGfxTexTransformProjected) ? uint8_t(std::clamp(flags & 7, 2u, 4u)) : 0;
    }
    key.StageCount = uint8_t(count);
    using RS = GfxRenderState;
    if (m_State.RenderStates[size_t(RS::AlphaTestEnable)])
    {
        // A test that no alpha can fail (the usual "at least 0") costs a
        // discard in the pixel program, which keeps a software rasterizer
        // from testing depth before shading: it is left out.
        const uint32_t func = m_State.RenderStates[size_t(RS::AlphaFunc)];
        const uint32_t ref = m_State.RenderStates[size_t(RS::AlphaRef)] & 0xFF;
        const bool passesAll = func == uint32_t(GfxCompare::Always) ||
                               (func == uint32_t(GfxCompare::GreaterEqual) && ref == 0) ||
                               (func == uint32_t(GfxCompare::LessEqual) && ref == 0xFF);
        key.AlphaFunc = passesAll ? 0 : uint8_t(func);
    }
    if (m_State.RenderStates[size_t(RS::FogEnable)])
    {
        const auto table = GfxFogMode(m_State.RenderStates[size_t(RS::FogTableMode)]);
        key.Fog = table == GfxFogMode::None ? 1 : uint8_t(1 + uint32_t(table));
    }
    key.SpecularAdd = m_State.RenderStates[size_t(RS::SpecularEnable)] ? 1 : 0;
    if (key.StageCount != m_PixelKey.StageCount)
        m_Dirty |= kGfxDirtyVertexKey;
    if (!m_PixelGlShader || std::memcmp(&key, &m_PixelKey, sizeof(key)) != 0)
    {
        m_PixelKey = key;
        m_PixelGlShader = m_Programs->GetPixelShader(key);
    }
    m_Dirty &= ~uint32_t(kGfxDirtyPixelKey);
}

[[gnu::hot]] void CGfxDevice::BuildVertexKey()
{
    GfxFfVertexKey key{};
    using RS = GfxRenderState;
    const CGfxVertexDeclaration* declaration = m_State.Declaration;
    if (declaration)
    {
        DeclarationShape shape;
        if (!m_RecentShapes.Find(m_DeclarationId, shape))
        {
            shape.PositionT = declaration->Find(GfxDeclUsage::PositionT, 0) ? 1 : 0;
            shape.HasNormal = declaration->Find(GfxDeclUsage::Normal, 0) ? 1 : 0;
            shape.HasDiffuse = declaration->Find(GfxDeclUsage::Color, 0) ? 1 : 0;
            shape.HasSpecular = declaration->Find(GfxDeclUsage::Color, 1) ? 1 : 0;
            for (uint8_t set = 0; set < 8; ++set)
            {
                const GfxVertexElement* e = declaration->Find(GfxDeclUsage::TexCoord, set);
                if (!e)
                    continue;
                switch (e->Type)
                {
                case GfxDeclType::Float1:
                    shape.TexSetSize[set] = 1;
                    break;
                case GfxDeclType::Float2:
                case GfxDeclType::Short2:
                case GfxDeclType::Short2N:
                case GfxDeclType::UShort2N:
                case GfxDeclType::Float16x2:
                    shape.TexSetSize[set] = 2;
                    break;
                case GfxDeclType::Float3:
                    shape.TexSetSize[set] = 3;
                    break;
                default:
                    shape.TexSetSize[set] = 4;
                    break;
                }
            }
            m_RecentShapes.Keep(m_DeclarationId, shape);
        }
        key.PositionT = shape.PositionT;
        key.HasNormal = shape.HasNormal;
        key.HasDiffuse = shape.HasDiffuse;
        key.HasSpecular = shape.HasSpecular;
        std::memcpy(key.TexSetSize, shape.TexSetSize, sizeof(key.TexSetSize));
    }
    if (!key.PositionT)
    {
        key.Lighting = m_State.RenderStates[size_t(RS::Lighting)] ? 1 : 0;
        if (key.Lighting)
        {
            uint32_t slot = 0;
            for (size_t i = 0; i < m_State.LightEnabled.size() && slot < kGfxMaxActiveLights; ++i)
            {
                if (m_State.LightEnabled[i])
                    key.LightTypes[slot++] = uint8_t(m_State.Lights[i].Type);
            }
            key.ColorVertex = m_State.RenderStates[size_t(RS::ColorVertex)] ? 1 : 0;
            key.DiffuseSource = uint8_t(m_State.RenderStates[size_t(RS::DiffuseMaterialSource)]);
            key.AmbientSource = uint8_t(m_State.RenderStates[size_t(RS::AmbientMaterialSource)]);
            key.SpecularSource = uint8_t(m_State.RenderStates[size_t(RS::SpecularMaterialSource)]);
            key.EmissiveSource = uint8_t(m_State.RenderStates[size_t(RS::EmissiveMaterialSource)]);
            key.SpecularEnable = m_State.RenderStates[size_t(RS::SpecularEnable)] ? 1 : 0;
        }
        key.LocalViewer = m_State.RenderStates[size_t(RS::LocalViewer)] ? 1 : 0;
        key.NormalizeNormals = m_State.RenderStates[size_t(RS::NormalizeNormals)] ? 1 : 0;
        if (m_State.RenderStates[size_t(RS::FogEnable)] &&
            m_State.RenderStates[size_t(RS::FogTableMode)] == uint32_t(GfxFogMode::None))
        {
            key.FogVertexMode = uint8_t(m_State.RenderStates[size_t(RS::FogVertexMode)]);
            if (key.FogVertexMode)
                key.RangeFog = m_State.RenderStates[size_t(RS::RangeFogEnable)] ? 1 : 0;
        }
    }
    key.StageCount = m_PixelKey.StageCount;
    for (uint32_t stage = 0; stage < key.StageCount; ++stage)
    {
        const uint32_t index = m_State.StageStates[stage][size_t(GfxStageState::TexCoordIndex)];
        const uint32_t flags =
            m_State.StageStates[stage][size_t(GfxStageState::TextureTransformFlags)];
        key.TexCoordIndex[stage] = uint8_t((index & 7) | (((index >> 16) & 0xF) << 4));
        key.TexTransform[stage] =
            uint8_t((flags & 7) | ((flags & kGfxTexTransformProjected) ? 0x80 : 0));
    }
    if (!m_VertexGlShader || std::memcmp(&key, &m_VertexKey, sizeof(key)) != 0)
    {
        m_VertexKey = key;
        m_VertexGlShader = m_Programs->GetVertexShader(key);
    }
    m_Dirty &= ~uint32_t(kGfxDirtyVertexKey);
}

void CGfxDevice::FillTransformBlock()
{
    const GfxViewport& viewport = m_State.Viewport;
    GfxTransformBlock block;
    std::memcpy(block.Projection, m_State.Transforms[size_t(GfxTransform::Projection)].m,
                sizeof(block.Projection));
    for (uint32_t i = 0; i < 8; ++i)
        std::memcpy(block.TexMatrix[i], m_State.Transforms[size_t(GfxTransform::Texture0) + i].m,
                    sizeof(block.TexMatrix[i]));
    block.Viewport[0] = float(viewport.X);
    block.Viewport[1] = float(viewport.Y);
    block.Viewport[2] = float(viewport.Width);
    block.Viewport[3] = float(viewport.Height);
    block.DepthRange[0] = viewport.MinZ;
    block.DepthRange[1] = viewport.MaxZ;
    block.DepthRange[2] =
        viewport.MaxZ > viewport.MinZ ? 1.0f / (viewport.MaxZ - viewport.MinZ) : 0.0f;
    block.DepthRange[3] = 0.0f;
    // Direct3D puts pixel centres on integer coordinates, GL half a pixel
    // further: every vertex moves half a pixel right and down. It stops 1/64
    // pixel short so that an edge lying exactly on a pixel centre covers it
    // when it is a top or left edge and not otherwise, as Direct3D's fill
    // rule says, whatever rule the GL driver applies to our flipped rows.
    constexpr float kHalfPixel = 1.0f - 1.0f / 32.0f;
    block.PixelOffset[0] = kHalfPixel / float(viewport.Width);
    block.PixelOffset[1] = -kHalfPixel / float(viewport.Height);
    block.PixelOffset[2] = block.PixelOffset[3] = 0.0f;
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Blocks[kGfxBlockTransform]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(block), &block);
}

void CGfxDevice::FillLightingBlock()
{
    GfxLightingBlock block{};
    GfxColorToFloats(m_State.RenderStates[size_t(GfxRenderState::Ambient)], block.GlobalAmbient);
    const float* view = m_State.Transforms[size_t(GfxTransform::View)].m;
    uint32_t slot = 0;
    for (size_t i = 0; i < m_State.LightEnabled.size() && slot < kGfxMaxActiveLights; ++i)
    {
        if (!m_State.LightEnabled[i])
            continue;
        const GfxLight& light = m_State.Lights[i];
        GfxLightBlockEntry& e = block.Lights[slot++];
        CopyColor(light.Diffuse, e.Diffuse);
        CopyColor(light.Specular, e.Specular);
        CopyColor(light.Ambient, e.Ambient);
        const float* p = light.Position;
        for (int c = 0; c < 3; ++c)
            e.Position[c] = p[0] * view[c] + p[1] * view[4 + c] + p[2] * view[8 + c] + view[12 + c];
        e.Position[3] = 1.0f;
        const float* d = light.Direction;
        float dir[3];
        for (int c = 0; c < 3; ++c)
            dir[c] = d[0] * view[c] + d[1] * view[4 + c] + d[2] * view[8 + c];
        const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (int c = 0; c < 3; ++c)
            e.Direction[c] = length > 0.0f ? dir[c] / length : 0.0f;
        e.Params0[0] = light.Range > 0.0f ? light.Range : 3.0e38f;
        e.Params0[1] = light.Falloff;
        e.Params0[2] = light.Attenuation0;
        e.Params0[3] = light.Attenuation1;
        e.Params1[0] = light.Attenuation2;
        e.Params1[1] = std::cos(light.Theta * 0.5f);
        e.Params1[2] = std::cos(light.Phi * 0.5f);
    }
    // Only the lights in use are sent.
    const size_t bytes = offsetof(GfxLightingBlock, Lights) + slot * sizeof(GfxLightBlockEntry);
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Blocks[kGfxBlockLighting]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes), &block);
}

[[gnu::hot]] void CGfxDevice::PushDrawBlock()
{
    GfxDrawBlock block;
    Multiply(m_State.Transforms[size_t(GfxTransform::World)].m,
             m_State.Transforms[size_t(GfxTransform::View)].m, block.WorldView);
    NormalMatrix(block.WorldView, block.NormalMatrix);
    const GfxMaterial& material = m_State.Material;
    CopyColor(material.Diffuse, block.MatDiffuse);
    CopyColor(material.Ambient, block.MatAmbient);
    CopyColor(material.Specular, block.MatSpecular);
    CopyColor(material.Emissive, block.MatEmissive);
    block.MatPower[0] = material.Power;
    block.MatPower[1] = block.MatPower[2] = block.MatPower[3] = 0.0f;
    m_Ring.Push(kGfxBlockDraw, &block, sizeof(block));
}

[[gnu::hot]] void CGfxDevice::PushPixelBlock()
{
    using RS = GfxRenderState;
    const auto& rs = m_State.RenderStates;
    GfxPixelBlock block{};
    GfxColorToFloats(rs[size_t(RS::TextureFactor)], block.TextureFactor);
    GfxColorToFloats(rs[size_t(RS::FogColor)], block.FogColor);
    const float start = GfxBitsFloat(rs[size_t(RS::FogStart)]);
    const float end = GfxBitsFloat(rs[size_t(RS::FogEnd)]);
    block.FogParams[0] = start;
    block.FogParams[1] = end;
    block.FogParams[2] = GfxBitsFloat(rs[size_t(RS::FogDensity)]);
    block.FogParams[3] = end != start ? 1.0f / (end - start) : 1.0e30f;
    block.AlphaRef[0] = float(rs[size_t(RS::AlphaRef)] & 0xFF);
    m_Ring.Push(kGfxBlockPixel, &block, sizeof(block));
}

[[gnu::hot]] void CGfxDevice::UpdateBlocks()
{
    if (m_Dirty & kGfxDirtyFrameBlock)
    {
        FillTransformBlock();
        m_Dirty &= ~uint32_t(kGfxDirtyFrameBlock);
    }
    if (m_Dirty & kGfxDirtyLightBlock)
    {
        FillLightingBlock();
        m_Dirty &= ~uint32_t(kGfxDirtyLightBlock);
    }
    // The streamed blocks. A vs.1.1 program reads the constant registers, a
    // generated one the draw block; each waits until a program reads it.
    const uint32_t streamed =
        kGfxDirtyPixelBlock | (m_State.VertexShader ? kGfxDirtyConstants : kGfxDirtyDrawBlock);
    for (int pass = 0; pass < 2 && (m_Dirty & streamed); ++pass)
    {
        const uint64_t wraps = m_Ring.GetWraps();
        if (m_Dirty & kGfxDirtyPixelBlock)
            PushPixelBlock();
        if (m_Dirty & streamed & kGfxDirtyDrawBlock)
            PushDrawBlock();
        if (m_Dirty & streamed & kGfxDirtyConstants)
        {
            // Only the registers the program reads; a program whose block
            // starts elsewhere or reaches further sends it again
            // (SetVertexShader).
            m_PushedFirstConstant = m_State.VertexShader->GetFirstConstantRegister();
            m_PushedConstants = m_State.VertexShader->GetConstantRegisterCount();
            m_Ring.Push(kGfxBlockConstants, m_State.Constants[m_PushedFirstConstant],
                        m_PushedConstants * uint32_t(sizeof(m_State.Constants[0])));
        }
        m_Dirty &= ~streamed;
        if (m_Ring.GetWraps() != wraps)
        {
            // The ring started again on a fresh store: ranges bound before
            // that now read the new one, so every streamed block goes again.
            m_Dirty |= kGfxDirtyPixelBlock | kGfxDirtyDrawBlock | kGfxDirtyConstants;
        }
    }
}

[[gnu::hot]] bool CGfxDevice::PrepareDraw()
{
    NoteTargetWrite(m_RenderTarget);
    if (m_HasPendingDeletes.load(std::memory_order_acquire))
        Tidy();
    if (!BindFramebufferForDrawing())
        return false;
    if (m_Dirty & kGfxDirtyGlStates)
        ApplyRenderStates();
    if (m_Dirty & (kGfxDirtyPixelKey))
        BuildPixelKey();
    uint32_t vertexShader;
    if (m_State.VertexShader)
    {
        vertexShader = m_State.VertexShader->GetGlShaderObject();
    }
    else
    {
        if (m_Dirty & (kGfxDirtyVertexKey))
            BuildVertexKey();
        vertexShader = m_VertexGlShader;
    }
    if (!vertexShader || !m_PixelGlShader)
        return false;
    if (vertexShader != m_ProgramVertexShader || m_PixelGlShader != m_ProgramPixelShader ||
        !m_Program)
    {
        m_Program = m_Programs->GetProgram(vertexShader, m_PixelGlShader);
        m_ProgramVertexShader = vertexShader;
        m_ProgramPixelShader = m_PixelGlShader;
    }
    if (!m_Program)
        return false;
    if (m_Gl->GetProgram() != m_Program)
    {
        ++m_Counters.ProgramBinds;
        m_Gl->UseProgram(m_Program);
    }
    UpdateBlocks();
    const GfxPaletteEntry* palette = m_State.CurrentPalette < m_Palettes.size()
                                         ? m_Palettes[m_State.CurrentPalette].data()
                                         : nullptr;
    const uint64_t paletteStamp = PaletteStamp();
    for (uint32_t stage = 0; stage < m_PixelKey.StageCount; ++stage)
    {
        const GfxFfPixelStage& s = m_PixelKey.Stages[stage];
        if (!s.TextureKind)
            continue;
        CGfxTexture* texture = m_State.Textures[stage];
        const uint32_t name = texture->PrepareForDraw(palette, paletteStamp);
        if (m_BoundTextures[stage] != name)
        {
            m_BoundTextures[stage] = name;
            ++m_Counters.TextureBinds;
        }
        m_Gl->BindTexture(stage, s.TextureKind == 2 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name);
        if (m_Dirty & (kGfxDirtySampler0 << stage))
        {
            ApplySamplers(stage);
            m_Dirty &= ~(kGfxDirtySampler0 << stage);
        }
        m_Gl->BindSampler(stage, m_Samplers[stage]);
    }
    return true;
}

[[gnu::hot]] bool CGfxDevice::SetupInputs(const StreamBinding* streams, uint32_t elements)
{
    if (!m_State.Declaration)
    {
        DebugPrintf("CGfxDevice: draw without a vertex format\n");
        return false;
    }
    InputSignature signature;
    if (!(m_Dirty & kGfxDirtyInput) && m_BoundArray != kNoVertexArray)
    {
        // Neither the format nor the program changed since the bound array
        // was chosen (each marks the inputs): their ids are the array's.
        signature.Declaration = m_Inputs.Declaration;
        signature.Program = m_Inputs.Program;
    }
    else
    {
        signature.Declaration = m_DeclarationId;
        signature.Program = m_State.VertexShader ? m_State.VertexShader->GetId() : 0;
    }
    for (uint32_t i = 0; i < kGfxMaxStreams; ++i)
    {
        signature.Buffers[i] = streams[i].Name;
        signature.Offsets[i] = streams[i].Offset;
        signature.Strides[i] = streams[i].Stride;
    }
    m_Dirty &= ~uint32_t(kGfxDirtyInput);
    // The bound array serves whatever element buffer the draw binds next.
    if (m_BoundArray != kNoVertexArray &&
        std::memcmp(&signature, &m_Inputs, sizeof(signature)) == 0)
        return true;
    BindVertexArrayFor(signature, streams, elements);
    return true;
}

void CGfxDevice::BindVertexArrayFor(const InputSignature& signature, const StreamBinding* streams,
                                    uint32_t elements)
{
    // The array of this signature that holds the element buffer wanted,
    // else any of this signature (the draw then binds its element buffer
    // into it), else a new one.
    size_t found = kNoVertexArray;
    for (size_t i = 0; i < m_VertexArrays.size(); ++i)
    {
        const VertexArray& array = m_VertexArrays[i];
        if (std::memcmp(&array.Inputs, &signature, sizeof(signature)) != 0)
            continue;
        if (found == kNoVertexArray || array.Elements == elements)
            found = i;
        if (array.Elements == elements)
            break;
    }
    if (found == kNoVertexArray)
    {
        if (m_VertexArrays.size() < kGfxMaxVertexArrays)
        {
            found = m_VertexArrays.size();
            m_VertexArrays.emplace_back();
        }
        else
        {
            // In the place of the one used longest ago, which is not the
            // bound one: that was used last.
            found = 0;
            for (size_t i = 1; i < m_VertexArrays.size(); ++i)
            {
                if (m_VertexArrays[i].LastUse < m_VertexArrays[found].LastUse)
                    found = i;
            }
            DropVertexArray(found);
            found = m_VertexArrays.size();
            m_VertexArrays.emplace_back();
        }
        m_VertexArrays[found].Inputs = signature;
        MakeVertexArray(m_VertexArrays[found], streams);
    }
    VertexArray& array = m_VertexArrays[found];
    m_Gl->BindVertexArray(array.Name, array.Elements);
    array.LastUse = ++m_VertexArrayUses;
    m_BoundArray = found;
    m_Inputs = signature;
}

void CGfxDevice::MakeVertexArray(VertexArray& array, const StreamBinding* streams)
{
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    array.Name = name;
    array.Elements = 0;
    // Bound here to be specified; a new array has every attribute off and
    // no element buffer.
    m_Gl->BindVertexArray(name, 0);
    const GfxShaderInput* inputs =
        m_State.VertexShader ? m_State.VertexShader->GetInputs() : FixedFunctionInputs();
    for (uint32_t location = 0; location < kGfxShaderInputs; ++location)
    {
        if (!inputs[location].Used)
            continue;
        const GfxVertexElement* e =
            m_State.Declaration->Find(inputs[location].Usage, inputs[location].UsageIndex);
        if (!e && inputs[location].Usage == GfxDeclUsage::Position &&
            inputs[location].UsageIndex == 0)
            e = m_State.Declaration->Find(GfxDeclUsage::PositionT, 0);
        GlAttribType type;
        if (!e || e->Stream >= kGfxMaxStreams || !streams[e->Stream].Name ||
            !AttribType(e->Type, type))
            continue;
        const StreamBinding& stream = streams[e->Stream];
        m_Gl->BindBuffer(GL_ARRAY_BUFFER, stream.Name);
        glVertexAttribPointer(location, type.Size, type.Type, type.Normalized,
                              GLsizei(stream.Stride),
                              reinterpret_cast<const void*>(uintptr_t(stream.Offset + e->Offset)));
        glEnableVertexAttribArray(location);
        m_Counters.GlStateCalls += 2;
    }
}

void CGfxDevice::DropVertexArray(size_t index)
{
    GLuint name = m_VertexArrays[index].Name;
    if (index == m_BoundArray)
    {
        // Deleting the bound array would leave none bound.
        m_Gl->BindVertexArray(m_Vao, CGfxGlState::kUnknownName);
        m_BoundArray = kNoVertexArray;
        m_Inputs = InputSignature{};
        m_Dirty |= kGfxDirtyInput;
    }
    glDeleteVertexArrays(1, &name);
    const size_t last = m_VertexArrays.size() - 1;
    if (index != last)
    {
        m_VertexArrays[index] = m_VertexArrays[last];
        if (m_BoundArray == last)
            m_BoundArray = index;
    }
    m_VertexArrays.pop_back();
}

[[gnu::hot]] bool CGfxDevice::IssueDraw(GfxPrimitiveType type, uint32_t primitiveCount,
                                        bool indexed, uint32_t indexSize, size_t indexOffset,
                                        int32_t baseVertex, uint32_t firstVertex)
{
    const GLenum mode = GlPrimitive(type);
    const GLsizei count = GLsizei(GfxVertexCount(type, primitiveCount));
    // A discarded draw is still counted: it was made, and reached no pixel.
    if (!m_DrawsDiscarded)
    {
        if (indexed)
            glDrawElementsBaseVertex(mode, count,
                                     indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(indexOffset), baseVertex);
        else
            glDrawArrays(mode, GLint(firstVertex), count);
    }
    ++m_Counters.DrawCalls;
    m_Counters.Primitives += primitiveCount;
    if (m_RenderTarget->GetContainer())
        m_RenderTarget->GetContainer()->OnLevelWritten(m_RenderTarget->GetLevel());
    return true;
}

[[gnu::hot]] bool CGfxDevice::SetupBoundStreams(uint32_t elements)
{
    // With no stream, declaration or program changed since the inputs were
    // last set, only a buffer's GL name can differ (a buffer made again):
    // the names alone are compared, and the bindings gathered only when
    // the inputs are set again.
    uint32_t names[kGfxMaxStreams];
    bool same = !(m_Dirty & kGfxDirtyInput);
    for (uint32_t i = 0; i < kGfxMaxStreams; ++i)
    {
        CGfxBuffer* buffer = m_State.Streams[i].Buffer;
        names[i] = buffer ? buffer->PrepareForDraw() : 0;
        same &= names[i] == m_Inputs.Buffers[i];
    }
    if (same)
        return true;
    StreamBinding streams[kGfxMaxStreams];
    for (uint32_t i = 0; i < kGfxMaxStreams; ++i)
    {
        if (m_State.Streams[i].Buffer)
            streams[i] = {names[i], m_State.Streams[i].Offset, m_State.Streams[i].Stride};
    }
    return SetupInputs(streams, elements);
}

[[gnu::hot]] bool CGfxDevice::DrawPrimitive(GfxPrimitiveType type, uint32_t startVertex,
                                            uint32_t primitiveCount)
{
    if (!CheckThread("DrawPrimitive"))
        return false;
    if (primitiveCount == 0 || m_Status != GfxDeviceStatus::Ok)
        return true;
    if (IsHolding() && RecordDraw(type, primitiveCount, nullptr, 0, nullptr, GfxFormat::Unknown, 0,
                                  startVertex, 0))
        return true;
    if (!PrepareDraw())
        return false;
    if (!SetupBoundStreams(0))
        return false;
    return IssueDraw(type, primitiveCount, false, 0, 0, 0, startVertex);
}

[[gnu::hot]] bool CGfxDevice::DrawIndexedPrimitive(GfxPrimitiveType type, int32_t baseVertex,
                                                   uint32_t /*minIndex*/, uint32_t /*vertexCount*/,
                                                   uint32_t startIndex, uint32_t primitiveCount)
{
    if (!CheckThread("DrawIndexedPrimitive"))
        return false;
    if (primitiveCount == 0 || m_Status != GfxDeviceStatus::Ok)
        return true;
    if (!m_State.Indices)
    {
        DebugPrintf("CGfxDevice: indexed draw without an index buffer\n");
        return false;
    }
    if (IsHolding() && RecordDraw(type, primitiveCount, nullptr, 0, nullptr, GfxFormat::Index16,
                                  baseVertex, 0, startIndex))
        return true;
    if (!PrepareDraw())
        return false;
    const uint32_t elements = m_State.Indices->PrepareForDraw();
    if (!SetupBoundStreams(elements))
        return false;
    // Mostly bound already: in the array, or by its upload.
    if (m_Gl->GetElementBuffer() != elements)
        BindGlBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    const uint32_t indexSize = m_State.Indices->GetIndexFormat() == GfxFormat::Index32 ? 4 : 2;
    return IssueDraw(type, primitiveCount, true, indexSize, size_t(startIndex) * indexSize,
                     baseVertex, 0);
}

[[gnu::hot]] bool CGfxDevice::StreamUserData(uint32_t& buffer, uint32_t& used, uint32_t& size,
                                             uint32_t target, const void* data, uint32_t bytes,
                                             uint32_t alignment, uint32_t& offset)
{
    if (!buffer)
        glGenBuffers(1, &buffer);
    BindGlBuffer(target, buffer);
    if (bytes > size || size == 0)
    {
        size = std::max(kInitialUserBytes, bytes * 2);
        glBufferData(target, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
        used = 0;
    }
    used = (used + alignment - 1) / alignment * alignment;
    if (used + bytes > size)
    {
        // A fresh store: draws still reading the old one keep it.
        glBufferData(target, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
        used = 0;
    }
    glBufferSubData(target, GLintptr(used), GLsizeiptr(bytes), data);
    CountBufferUpload(bytes);
    offset = used;
    used += bytes;
    return true;
}

[[gnu::hot]] bool CGfxDevice::DrawPrimitiveUP(GfxPrimitiveType type, uint32_t primitiveCount,
                                              const void* vertices, uint32_t stride)
{
    if (!CheckThread("DrawPrimitiveUP"))
        return false;
    if (primitiveCount == 0 || m_Status != GfxDeviceStatus::Ok)
        return true;
    if (!vertices || stride == 0)
        return false;
    if (IsHolding() &&
        RecordDraw(type, primitiveCount, vertices, stride, nullptr, GfxFormat::Unknown, 0, 0, 0))
    {
        SetStreamSource(0, nullptr, 0, 0);
        return true;
    }
    if (!PrepareDraw())
        return false;
    const uint32_t bytes = GfxVertexCount(type, primitiveCount) * stride;
    // The vertices start on a whole vertex of the stream, which is bound
    // from its start: the draw names its first vertex, and the inputs of
    // one draw of this stride serve the next unchanged.
    uint32_t offset = 0;
    StreamUserData(m_UserVertices, m_UserVertexUsed, m_UserVertexSize, GL_ARRAY_BUFFER, vertices,
                   bytes, stride, offset);
    StreamBinding streams[kGfxMaxStreams];
    streams[0].Name = m_UserVertices;
    streams[0].Stride = stride;
    bool drawn =
        SetupInputs(streams, 0) && IssueDraw(type, primitiveCount, false, 0, 0, 0, offset / stride);
    SetStreamSource(0, nullptr, 0, 0);
    return drawn;
}

[[gnu::hot]] bool CGfxDevice::DrawIndexedPrimitiveUP(GfxPrimitiveType type, uint32_t minIndex,
                                                     uint32_t vertexCount, uint32_t primitiveCount,
                                                     const void* indices, GfxFormat indexFormat,
                                                     const void* vertices, uint32_t stride)
{
    if (!CheckThread("DrawIndexedPrimitiveUP"))
        return false;
    if (primitiveCount == 0 || m_Status != GfxDeviceStatus::Ok)
        return true;
    if (!vertices || !indices || stride == 0 || vertexCount == 0)
        return false;
    if (IsHolding() &&
        RecordDraw(type, primitiveCount, vertices, stride, indices, indexFormat, 0, 0, 0))
    {
        SetStreamSource(0, nullptr, 0, 0);
        SetIndices(nullptr);
        return true;
    }
    if (!PrepareDraw())
        return false;
    const uint32_t indexSize = indexFormat == GfxFormat::Index32 ? 4 : 2;
    // As in DrawPrimitiveUP: the stream is bound from its start, and the
    // base vertex finds the draw's vertices.
    uint32_t offset = 0;
    StreamUserData(m_UserVertices, m_UserVertexUsed, m_UserVertexSize, GL_ARRAY_BUFFER,
                   static_cast<const uint8_t*>(vertices) + size_t(minIndex) * stride,
                   vertexCount * stride, stride, offset);
    StreamBinding streams[kGfxMaxStreams];
    streams[0].Name = m_UserVertices;
    streams[0].Stride = stride;
    bool drawn = SetupInputs(streams, m_UserIndices);
    uint32_t indexOffset = 0;
    if (drawn)
    {
        StreamUserData(m_UserIndices, m_UserIndexUsed, m_UserIndexSize, GL_ELEMENT_ARRAY_BUFFER,
                       indices, GfxVertexCount(type, primitiveCount) * indexSize, indexSize,
                       indexOffset);
        drawn = IssueDraw(type, primitiveCount, true, indexSize, indexOffset,
                          int32_t(offset / stride) - int32_t(minIndex), 0);
    }
    SetStreamSource(0, nullptr, 0, 0);
    SetIndices(nullptr);
    return drawn;
}

} // namespace platform
