#pragma once

#include "platform/gfx/GfxFixedFunction.h"
#include "platform/gfx/GfxTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform
{

class CGfxBuffer;
class CGfxTexture;
class CGfxVertexDeclaration;
class CGfxVertexShader;

// What the device sends to GL again when a part of its state changed, one bit
// per concern. The device keeps one word of these; "everything" is all bits.
enum GfxDirty : uint32_t
{
    // GL state groups that render states and the viewport feed.
    kGfxDirtyBlend = 1u << 0,
    kGfxDirtyDepth = 1u << 1,
    kGfxDirtyCull = 1u << 2,
    kGfxDirtyColorMask = 1u << 3,
    kGfxDirtyFill = 1u << 4,
    kGfxDirtyScissor = 1u << 5,
    kGfxDirtyStencil = 1u << 6,
    kGfxDirtyBias = 1u << 7,
    kGfxDirtyViewport = 1u << 8,
    kGfxDirtyGlStates = (1u << 9) - 1,
    // Uniform data: per-draw (world, normal matrix, material), per-frame
    // (projection, texture matrices, viewport; lights and ambient) and the
    // pixel block (texture factor, fog, alpha reference).
    kGfxDirtyDrawBlock = 1u << 9,
    kGfxDirtyFrameBlock = 1u << 10,
    kGfxDirtyLightBlock = 1u << 11,
    kGfxDirtyPixelBlock = 1u << 12,
    // The generated programs' keys.
    kGfxDirtyVertexKey = 1u << 13,
    kGfxDirtyPixelKey = 1u << 14,
    // Vertex inputs, framebuffer binding.
    kGfxDirtyInput = 1u << 15,
    kGfxDirtyFramebuffer = 1u << 16,
    // Sampler objects, one bit per stage from here.
    kGfxDirtySampler0 = 1u << 17,
    kGfxDirtySamplers = 0xFFu << 17,
    // The vs.1.1 constant registers.
    kGfxDirtyConstants = 1u << 25,
    kGfxDirtyAll = (1u << 26) - 1,
};

// One stream source.
struct GfxStreamSource
{
    CGfxBuffer* Buffer = nullptr;
    uint32_t Offset = 0;
    uint32_t Stride = 0;
};

// Everything the renderer can set on the device, in one copyable record: the
// defaults, a reset and a saved state block are each one assignment. The
// bound resources are plain pointers; whoever keeps a copy that outlives the
// bindings takes its own references.
struct GfxDeviceState
{
    std::array<uint32_t, size_t(GfxRenderState::Count)> RenderStates{};
    uint32_t SamplerStates[kGfxMaxStages][size_t(GfxSamplerState::Count)] = {};
    uint32_t StageStates[kGfxMaxStages][size_t(GfxStageState::Count)] = {};
    GfxMatrix Transforms[size_t(GfxTransform::Count)];
    GfxMaterial Material;
    std::vector<GfxLight> Lights;
    std::vector<uint8_t> LightEnabled;
    GfxViewport Viewport;
    GfxRect Scissor;
    bool SoftwareProcessing = false;
    // Each register on a 16-byte boundary, as the registers a caller stages.
    alignas(16) float Constants[kGfxMaxShaderConstants][4] = {};
    uint32_t CurrentPalette = 0;

    // Bound resources.
    CGfxTexture* Textures[kGfxMaxStages] = {};
    CGfxVertexDeclaration* Declaration = nullptr;
    GfxStreamSource Streams[kGfxMaxStreams];
    CGfxBuffer* Indices = nullptr;
    CGfxVertexShader* VertexShader = nullptr;

    // The state of a fresh device (or one just reset) with a back buffer of
    // this size; nothing bound.
    static GfxDeviceState Defaults(uint32_t width, uint32_t height, bool depthBuffer);
};

} // namespace platform
