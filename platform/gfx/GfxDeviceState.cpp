/*
 * Builds the record of state that a fresh or reset device starts from. Render states are zeroed
 * and then the non-zero ones are set, each stage gets its sampler and texture settings, and the
 * viewport and scissor are sized to the back buffer. Nothing here calls GL; the result is a plain
 * value for the caller to assign.
 */
#include "platform/gfx/GfxDeviceState.h"

namespace platform
{

GfxDeviceState GfxDeviceState::Defaults(uint32_t width, uint32_t height, bool depthBuffer)
{
    using RS = GfxRenderState;
    // Members not assigned below keep their initialisers from the header: no resources bound, no
    // lights, software processing off.
    GfxDeviceState state;
    auto& rs = state.RenderStates;
    // A render state not named below stays 0. ScissorTestEnable is one, so the scissor set at the
    // end has no effect until it is enabled.
    rs.fill(0);
    rs[size_t(RS::ZEnable)] = depthBuffer ? 1 : 0;
    rs[size_t(RS::FillMode)] = uint32_t(GfxFill::Solid);
    rs[size_t(RS::ShadeMode)] = uint32_t(GfxShade::Gouraud);
    rs[size_t(RS::ZWriteEnable)] = 1;
    // One and Zero with Add give the source colour unchanged, so turning blending on alone alters
    // nothing.
    rs[size_t(RS::SrcBlend)] = uint32_t(GfxBlend::One);
    rs[size_t(RS::DestBlend)] = uint32_t(GfxBlend::Zero);
    rs[size_t(RS::CullMode)] = uint32_t(GfxCull::CCW);
    rs[size_t(RS::ZFunc)] = uint32_t(GfxCompare::LessEqual);
    rs[size_t(RS::AlphaFunc)] = uint32_t(GfxCompare::Always);
    // Float states are kept as their bit patterns in the 32-bit slots: 1.0f is stored as
    // 0x3F800000, not as 1.
    rs[size_t(RS::FogEnd)] = GfxFloatBits(1.0f);
    rs[size_t(RS::FogDensity)] = GfxFloatBits(1.0f);
    rs[size_t(RS::StencilFail)] = uint32_t(GfxStencilOp::Keep);
    rs[size_t(RS::StencilZFail)] = uint32_t(GfxStencilOp::Keep);
    rs[size_t(RS::StencilPass)] = uint32_t(GfxStencilOp::Keep);
    rs[size_t(RS::StencilFunc)] = uint32_t(GfxCompare::Always);
    rs[size_t(RS::StencilMask)] = 0xFFFFFFFFu;
    rs[size_t(RS::StencilWriteMask)] = 0xFFFFFFFFu;
    rs[size_t(RS::TextureFactor)] = 0xFFFFFFFFu;
    rs[size_t(RS::Lighting)] = 1;
    rs[size_t(RS::ColorVertex)] = 1;
    rs[size_t(RS::LocalViewer)] = 1;
    rs[size_t(RS::DiffuseMaterialSource)] = uint32_t(GfxMaterialSource::Color1);
    rs[size_t(RS::SpecularMaterialSource)] = uint32_t(GfxMaterialSource::Color2);
    rs[size_t(RS::ColorWriteEnable)] = 0xF;
    rs[size_t(RS::BlendOp)] = uint32_t(GfxBlendOp::Add);
    for (uint32_t stage = 0; stage < kGfxMaxStages; ++stage)
    {
        uint32_t* s = state.SamplerStates[stage];
        s[size_t(GfxSamplerState::AddressU)] = uint32_t(GfxTextureAddress::Wrap);
        s[size_t(GfxSamplerState::AddressV)] = uint32_t(GfxTextureAddress::Wrap);
        s[size_t(GfxSamplerState::AddressW)] = uint32_t(GfxTextureAddress::Wrap);
        s[size_t(GfxSamplerState::BorderColor)] = 0;
        s[size_t(GfxSamplerState::MagFilter)] = uint32_t(GfxTextureFilter::Point);
        s[size_t(GfxSamplerState::MinFilter)] = uint32_t(GfxTextureFilter::Point);
        s[size_t(GfxSamplerState::MipFilter)] = uint32_t(GfxTextureFilter::None);
        s[size_t(GfxSamplerState::MipMapLodBias)] = 0;
        s[size_t(GfxSamplerState::MaxMipLevel)] = 0;
        s[size_t(GfxSamplerState::MaxAnisotropy)] = 1;
        uint32_t* t = state.StageStates[stage];
        // Only stage 0 starts active; the others are disabled until they are given an operation.
        t[size_t(GfxStageState::ColorOp)] =
            uint32_t(stage == 0 ? GfxTextureOp::Modulate : GfxTextureOp::Disable);
        t[size_t(GfxStageState::ColorArg1)] = kGfxArgTexture;
        t[size_t(GfxStageState::ColorArg2)] = kGfxArgCurrent;
        t[size_t(GfxStageState::AlphaOp)] =
            uint32_t(stage == 0 ? GfxTextureOp::SelectArg1 : GfxTextureOp::Disable);
        t[size_t(GfxStageState::AlphaArg1)] = kGfxArgTexture;
        t[size_t(GfxStageState::AlphaArg2)] = kGfxArgCurrent;
        // Each stage starts with the coordinate set of its own number, so stage 3 reads set 3.
        t[size_t(GfxStageState::TexCoordIndex)] = stage;
        t[size_t(GfxStageState::TextureTransformFlags)] = kGfxTexTransformDisable;
        t[size_t(GfxStageState::ColorArg0)] = kGfxArgCurrent;
        t[size_t(GfxStageState::AlphaArg0)] = kGfxArgCurrent;
        t[size_t(GfxStageState::ResultArg)] = kGfxArgCurrent;
    }
    state.Viewport = GfxViewport{0, 0, width, height, 0.0f, 1.0f};
    // The viewport holds a size but the scissor holds edges. Both start at 0,0, so the same two
    // numbers serve here.
    state.Scissor = GfxRect{0, 0, int32_t(width), int32_t(height)};
    return state;
}

} // namespace platform
