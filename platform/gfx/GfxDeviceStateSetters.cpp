// The device: render, sampler and stage states, transforms, lights, vertex
// input and palettes, stored in the state record with what they make stale.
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
// What else a render state change makes stale.
constexpr uint8_t kVertexKey = 1;
constexpr uint8_t kPixelKey = 2;
constexpr uint8_t kPixelBlock = 4;
constexpr uint8_t kLightingBlock = 8;

struct StateEffect
{
    uint32_t Gl;
    uint8_t Other;
};

constexpr StateEffect EffectOf(GfxRenderState state)
{
    switch (state)
    {
    case GfxRenderState::ZEnable:
    case GfxRenderState::ZWriteEnable:
    case GfxRenderState::ZFunc:
        return {kGfxDirtyDepth, 0};
    case GfxRenderState::FillMode:
        return {kGfxDirtyFill, 0};
    case GfxRenderState::AlphaTestEnable:
    case GfxRenderState::AlphaFunc:
        return {0, kPixelKey};
    case GfxRenderState::SrcBlend:
    case GfxRenderState::DestBlend:
    case GfxRenderState::AlphaBlendEnable:
    case GfxRenderState::BlendOp:
        return {kGfxDirtyBlend, 0};
    case GfxRenderState::CullMode:
        return {kGfxDirtyCull, 0};
    case GfxRenderState::AlphaRef:
        // The reference also decides whether the test can fail at all.
        return {0, uint8_t(kPixelKey | kPixelBlock)};
    case GfxRenderState::FogColor:
    case GfxRenderState::FogStart:
    case GfxRenderState::FogEnd:
    case GfxRenderState::FogDensity:
    case GfxRenderState::TextureFactor:
        return {0, kPixelBlock};
    case GfxRenderState::FogEnable:
    case GfxRenderState::FogTableMode:
    case GfxRenderState::SpecularEnable:
        return {0, uint8_t(kPixelKey | kVertexKey)};
    case GfxRenderState::RangeFogEnable:
    case GfxRenderState::Lighting:
    case GfxRenderState::FogVertexMode:
    case GfxRenderState::ColorVertex:
    case GfxRenderState::LocalViewer:
    case GfxRenderState::NormalizeNormals:
    case GfxRenderState::DiffuseMaterialSource:
    case GfxRenderState::SpecularMaterialSource:
    case GfxRenderState::AmbientMaterialSource:
    case GfxRenderState::EmissiveMaterialSource:
        return {0, kVertexKey};
    case GfxRenderState::Ambient:
        return {0, kLightingBlock};
    case GfxRenderState::StencilEnable:
    case GfxRenderState::StencilFail:
    case GfxRenderState::StencilZFail:
    case GfxRenderState::StencilPass:
    case GfxRenderState::StencilFunc:
    case GfxRenderState::StencilRef:
    case GfxRenderState::StencilMask:
    case GfxRenderState::StencilWriteMask:
        return {kGfxDirtyStencil, 0};
    case GfxRenderState::ColorWriteEnable:
        return {kGfxDirtyColorMask, 0};
    case GfxRenderState::ScissorTestEnable:
        return {kGfxDirtyScissor, 0};
    case GfxRenderState::SlopeScaleDepthBias:
    case GfxRenderState::DepthBias:
        return {kGfxDirtyBias, 0};
    default:
        return {0, 0};
    }
}

// The render states that decide what becomes of the stages' colour, whose
// changes every stage's version counts.
constexpr bool DecidesStageOutput(GfxRenderState state)
{
    switch (state)
    {
    case GfxRenderState::TextureFactor:
    case GfxRenderState::AlphaRef:
    case GfxRenderState::AlphaTestEnable:
    case GfxRenderState::AlphaFunc:
    case GfxRenderState::AlphaBlendEnable:
    case GfxRenderState::SrcBlend:
    case GfxRenderState::DestBlend:
    case GfxRenderState::BlendOp:
    case GfxRenderState::FogEnable:
    case GfxRenderState::CullMode:
    case GfxRenderState::ZWriteEnable:
        return true;
    default:
        return false;
    }
}

// The render states the vertex state version counts: those of the vertex
// program's key, and the range the vertex fog is worked out over.
constexpr bool DecidesVertexStage(GfxRenderState state)
{
    switch (state)
    {
    case GfxRenderState::FogStart:
    case GfxRenderState::FogEnd:
    case GfxRenderState::FogDensity:
        return true;
    default:
        return (EffectOf(state).Other & kVertexKey) != 0;
    }
}

// What a change of each render state marks, looked up rather than worked
// out on every change.
struct RenderStateDirtyTable
{
    uint32_t Bits[size_t(GfxRenderState::Count)];
    uint8_t StageOutput[size_t(GfxRenderState::Count)];
    uint8_t VertexStage[size_t(GfxRenderState::Count)];
    constexpr RenderStateDirtyTable() : Bits(), StageOutput(), VertexStage()
    {
        for (size_t i = 0; i < size_t(GfxRenderState::Count); ++i)
        {
            StageOutput[i] = DecidesStageOutput(GfxRenderState(i)) ? 1 : 0;
            VertexStage[i] = DecidesVertexStage(GfxRenderState(i)) ? 1 : 0;
            const StateEffect effect = EffectOf(GfxRenderState(i));
            uint32_t bits = effect.Gl;
            if (effect.Other & kVertexKey)
                bits |= kGfxDirtyVertexKey;
            if (effect.Other & kPixelKey)
                bits |= kGfxDirtyPixelKey;
            if (effect.Other & kPixelBlock)
                bits |= kGfxDirtyPixelBlock;
            if (effect.Other & kLightingBlock)
                bits |= kGfxDirtyLightBlock;
            Bits[i] = bits;
        }
    }
};
constexpr RenderStateDirtyTable kRenderStateDirty;
} // namespace

// --- States ---------------------------------------------------------------------------

uint64_t CGfxDevice::FirstStageVersion()
{
    // Each device counts from a start of its own, far enough from the next
    // one's that no count reaches it.
    static std::atomic<uint64_t> devices{0};
    return (devices.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
}

void CGfxDevice::ChangeEveryStage()
{
    ++m_StageOutputVersion;
}

template <typename T>
bool CGfxDevice::StoreState(T& slot, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (std::memcmp(&slot, &value, sizeof(T)) == 0)
    {
        ++m_Counters.StatesSkipped;
        return false;
    }
    ++m_Counters.StatesSent;
    slot = value;
    return true;
}

template <typename T>
bool CGfxDevice::StoreReference(T*& slot, T* object)
{
    if (slot == object)
    {
        ++m_Counters.StatesSkipped;
        return false;
    }
    ++m_Counters.StatesSent;
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
    return true;
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] bool CGfxDevice::ChangeRenderState(GfxRenderState state, uint32_t value)
{
    const size_t index = size_t(state);
    if (index >= m_State.RenderStates.size())
        return false;
    if (StoreState(m_State.RenderStates[index], value))
    {
        m_Dirty |= kRenderStateDirty.Bits[index];
        m_StageOutputVersion += kRenderStateDirty.StageOutput[index];
        m_VertexStateVersion += kRenderStateDirty.VertexStage[index];
    }
    return true;
}

[[gnu::hot]] bool CGfxDevice::SetSamplerState(uint32_t stage, GfxSamplerState state, uint32_t value)
{
    if (stage >= kGfxMaxStages || size_t(state) >= size_t(GfxSamplerState::Count))
        return false;
    if (StoreState(m_State.SamplerStates[stage][size_t(state)], value))
    {
        m_Dirty |= kGfxDirtySampler0 << stage;
        ++m_StageVersions[stage];
    }
    return true;
}

uint32_t CGfxDevice::GetSamplerState(uint32_t stage, GfxSamplerState state) const
{
    if (stage >= kGfxMaxStages || size_t(state) >= size_t(GfxSamplerState::Count))
        return 0;
    return m_State.SamplerStates[stage][size_t(state)];
}

[[gnu::hot]] bool CGfxDevice::ChangeTextureStageState(uint32_t stage, GfxStageState state,
                                                      uint32_t value)
{
    if (stage >= kGfxMaxStages || size_t(state) >= size_t(GfxStageState::Count))
        return false;
    if (!StoreState(m_State.StageStates[stage][size_t(state)], value))
        return true;
    ++m_StageVersions[stage];
    if (state == GfxStageState::TexCoordIndex || state == GfxStageState::TextureTransformFlags)
    {
        m_Dirty |= kGfxDirtyVertexKey;
        ++m_VertexStateVersion;
    }
    if (state != GfxStageState::TexCoordIndex)
        m_Dirty |= kGfxDirtyPixelKey;
    return true;
}

uint32_t CGfxDevice::GetTextureStageState(uint32_t stage, GfxStageState state) const
{
    if (stage >= kGfxMaxStages || size_t(state) >= size_t(GfxStageState::Count))
        return 0;
    return m_State.StageStates[stage][size_t(state)];
}

[[gnu::hot]] bool CGfxDevice::SetTexture(uint32_t stage, CGfxTexture* texture)
{
    if (stage >= kGfxMaxStages)
        return false;
    CGfxTexture*& slot = m_State.Textures[stage];
    if (slot == texture)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    if (texture &&
        (texture->GetPool() == GfxPool::SystemMem || texture->GetPool() == GfxPool::Scratch))
    {
        DebugPrintf("CGfxDevice: a system-memory texture cannot be drawn with\n");
        return false;
    }
    ++m_Counters.StatesSent;
    ++m_StageVersions[stage];
    auto kind = [](CGfxTexture* t) { return t ? (t->IsCube() ? 2 : 1) : 0; };
    if (kind(slot) != kind(texture))
        m_Dirty |= kGfxDirtyPixelKey;
    if (texture)
        texture->AddRef();
    if (slot)
        slot->Release();
    slot = texture;
    return true;
}

CGfxTexture* CGfxDevice::GetTexture(uint32_t stage) const
{
    return stage < kGfxMaxStages ? m_State.Textures[stage] : nullptr;
}

[[gnu::hot]] bool CGfxDevice::SetTransform(GfxTransform which, const GfxMatrix& matrix)
{
    const size_t index = size_t(which);
    if (index >= size_t(GfxTransform::Count))
        return false;
    if (!StoreState(m_State.Transforms[index], matrix))
        return true;
    // World and view meet in the per-draw world-view matrix; lights are
    // kept in eye space.
    if (which == GfxTransform::World)
        m_Dirty |= kGfxDirtyDrawBlock;
    else if (which == GfxTransform::View)
        m_Dirty |= kGfxDirtyDrawBlock | kGfxDirtyLightBlock;
    else
        m_Dirty |= kGfxDirtyFrameBlock;
    return true;
}

const GfxMatrix& CGfxDevice::GetTransform(GfxTransform which) const
{
    static const GfxMatrix kIdentity;
    const size_t index = size_t(which);
    return index < size_t(GfxTransform::Count) ? m_State.Transforms[index] : kIdentity;
}

[[gnu::hot]] bool CGfxDevice::SetMaterial(const GfxMaterial& material)
{
    if (StoreState(m_State.Material, material))
        m_Dirty |= kGfxDirtyDrawBlock;
    return true;
}

bool CGfxDevice::SetLight(uint32_t index, const GfxLight& light)
{
    if (index >= 4096)
        return false;
    if (index >= m_State.Lights.size())
    {
        m_State.Lights.resize(index + 1);
        m_State.LightEnabled.resize(index + 1, 0);
    }
    const auto previousType = m_State.Lights[index].Type;
    if (!StoreState(m_State.Lights[index], light) || !m_State.LightEnabled[index])
        return true;
    if (previousType != light.Type)
        m_Dirty |= kGfxDirtyVertexKey;
    m_Dirty |= kGfxDirtyLightBlock;
    return true;
}

bool CGfxDevice::GetLight(uint32_t index, GfxLight& light) const
{
    if (index >= m_State.Lights.size())
        return false;
    light = m_State.Lights[index];
    return true;
}

bool CGfxDevice::LightEnable(uint32_t index, bool enable)
{
    if (index >= 4096)
        return false;
    if (index >= m_State.Lights.size())
    {
        // Enabling a light never set gives it the default light.
        m_State.Lights.resize(index + 1);
        m_State.LightEnabled.resize(index + 1, 0);
    }
    if (bool(m_State.LightEnabled[index]) == enable)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    if (enable)
    {
        uint32_t active = 0;
        for (uint8_t on : m_State.LightEnabled)
            active += on;
        if (active >= kGfxMaxActiveLights)
        {
            DebugPrintf("CGfxDevice: at most %u lights can be enabled at once\n",
                        kGfxMaxActiveLights);
            return false;
        }
    }
    ++m_Counters.StatesSent;
    m_State.LightEnabled[index] = enable ? 1 : 0;
    m_Dirty |= kGfxDirtyVertexKey | kGfxDirtyLightBlock;
    ++m_VertexStateVersion;
    return true;
}

bool CGfxDevice::GetLightEnable(uint32_t index) const
{
    return index < m_State.LightEnabled.size() && m_State.LightEnabled[index];
}

bool CGfxDevice::SetViewport(const GfxViewport& viewport)
{
    if (std::memcmp(&m_State.Viewport, &viewport, sizeof(viewport)) == 0)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    if (viewport.Width == 0 || viewport.Height == 0)
        return false;
    ++m_Counters.StatesSent;
    m_State.Viewport = viewport;
    m_Dirty |= kGfxDirtyViewport | kGfxDirtyFrameBlock;
    return true;
}

bool CGfxDevice::SetScissorRect(const GfxRect& rect)
{
    if (StoreState(m_State.Scissor, rect))
        m_Dirty |= kGfxDirtyScissor;
    return true;
}

bool CGfxDevice::SetSoftwareVertexProcessing(bool software)
{
    m_State.SoftwareProcessing = software;
    return true;
}

// --- Vertex input -----------------------------------------------------------------------

[[gnu::hot]] CGfxVertexDeclaration* CGfxDevice::DeclarationForFvf(uint32_t fvf)
{
    // A frame sets a few formats again and again; the map keeps each
    // declaration until the device goes.
    CGfxVertexDeclaration* declaration = nullptr;
    if (m_RecentFvfs.Find(fvf, declaration))
        return declaration;
    auto found = m_FvfDeclarations.find(fvf);
    if (found != m_FvfDeclarations.end())
    {
        declaration = found->second;
    }
    else
    {
        std::vector<GfxVertexElement> elements;
        if (!CGfxVertexDeclaration::ElementsFromFvf(fvf, elements))
            return nullptr;
        declaration = new CGfxVertexDeclaration(this, nullptr, fvf);
        m_FvfDeclarations.emplace(fvf, declaration);
    }
    m_RecentFvfs.Keep(fvf, declaration);
    return declaration;
}

[[gnu::hot]] bool CGfxDevice::SetFVF(uint32_t fvf)
{
    CGfxVertexDeclaration* declaration = DeclarationForFvf(fvf);
    if (!declaration)
    {
        DebugPrintf("CGfxDevice: vertex format 0x%X has no position\n", fvf);
        return false;
    }
    if (m_State.Declaration == declaration)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    ++m_Counters.StatesSent;
    // The device's own declarations live as long as it does (its map holds
    // them): binding one takes no reference, which spares the two atomic
    // counts and a look at the declaration that a frame's changes of format
    // would cost.
    ReleaseBoundDeclaration();
    m_State.Declaration = declaration;
    m_DeclarationId = FvfDeclarationId(fvf);
    m_Dirty |= kGfxDirtyVertexKey;
    m_Dirty |= kGfxDirtyInput;
    return true;
}

[[gnu::hot]] void CGfxDevice::ReleaseBoundDeclaration()
{
    if (m_State.Declaration && m_DeclarationReferenced)
        m_State.Declaration->Release();
    m_State.Declaration = nullptr;
    m_DeclarationId = 0;
    m_DeclarationReferenced = false;
}

uint32_t CGfxDevice::GetFVF() const
{
    return m_State.Declaration ? m_State.Declaration->GetFvf() : 0;
}

[[gnu::hot]] bool CGfxDevice::SetVertexDeclaration(CGfxVertexDeclaration* declaration)
{
    if (m_State.Declaration == declaration)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    ++m_Counters.StatesSent;
    // The caller's declaration (or the device's, given back) is referenced
    // while bound, as any bound object is.
    if (declaration)
        declaration->AddRef();
    ReleaseBoundDeclaration();
    m_State.Declaration = declaration;
    m_DeclarationId = declaration ? declaration->GetId() : 0;
    m_DeclarationReferenced = declaration != nullptr;
    m_Dirty |= kGfxDirtyVertexKey;
    m_Dirty |= kGfxDirtyInput;
    return true;
}

[[gnu::hot]] bool CGfxDevice::SetStreamSource(uint32_t stream, CGfxBuffer* buffer, uint32_t offset,
                                              uint32_t stride)
{
    if (stream >= kGfxMaxStreams || (buffer && buffer->IsIndexBuffer()))
        return false;
    GfxStreamSource& slot = m_State.Streams[stream];
    if (slot.Buffer == buffer && slot.Offset == offset && slot.Stride == stride)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    ++m_Counters.StatesSent;
    if (buffer)
        buffer->AddRef();
    if (slot.Buffer)
        slot.Buffer->Release();
    slot = GfxStreamSource{buffer, offset, stride};
    m_Dirty |= kGfxDirtyInput;
    return true;
}

[[gnu::hot]] bool CGfxDevice::SetIndices(CGfxBuffer* buffer)
{
    if (buffer && !buffer->IsIndexBuffer())
        return false;
    StoreReference(m_State.Indices, buffer);
    return true;
}

[[gnu::hot]] bool CGfxDevice::SetVertexShader(CGfxVertexShader* shader)
{
    if (!StoreReference(m_State.VertexShader, shader))
        return true;
    m_Dirty |= kGfxDirtyVertexKey;
    m_Dirty |= kGfxDirtyInput;
    // The block last sent may start elsewhere or stop short of what this
    // program reads.
    if (shader && (shader->GetFirstConstantRegister() != m_PushedFirstConstant ||
                   shader->GetConstantRegisterCount() > m_PushedConstants))
        m_Dirty |= kGfxDirtyConstants;
    return true;
}

[[gnu::hot]] bool CGfxDevice::SetVertexShaderConstantF(uint32_t firstRegister, const float* values,
                                                       uint32_t registerCount)
{
    if (!values || firstRegister >= kGfxMaxShaderConstants ||
        registerCount > kGfxMaxShaderConstants - firstRegister)
    {
        DebugPrintf("CGfxDevice: constant registers %u..%u are outside 0..%u\n", firstRegister,
                    firstRegister + registerCount, kGfxMaxShaderConstants - 1);
        return false;
    }
    // Compared and stored in one pass, a register at a time (storing equal
    // bytes changes nothing): a draw sends a run of registers that its
    // caller has just written, and loads of a register's size are served
    // by those stores, where a byte compare's wider loads wait for them to
    // reach the cache, and a copy of unknown length costs more to start
    // than the run costs to move.
    // A register's words, read and written in place whatever their
    // alignment and type: each register wanted is loaded once, and stored
    // from the value it was compared in.
    using Register = uint32_t __attribute__((vector_size(16), aligned(4), may_alias));
    const Register* wanted = reinterpret_cast<const Register*>(values);
    Register* slot = reinterpret_cast<Register*>(m_State.Constants + firstRegister);
    // Two registers a step, in two independent differences: a draw's run
    // is a dozen registers or more.
    Register differs = {};
    Register differsToo = {};
    uint32_t r = 0;
    for (; r + 2 <= registerCount; r += 2)
    {
        const Register first = wanted[r];
        const Register second = wanted[r + 1];
        differs |= first ^ slot[r];
        differsToo |= second ^ slot[r + 1];
        slot[r] = first;
        slot[r + 1] = second;
    }
    if (r < registerCount)
    {
        const Register last = wanted[r];
        differs |= last ^ slot[r];
        slot[r] = last;
    }
    differs |= differsToo;
    if (!(differs[0] | differs[1] | differs[2] | differs[3]))
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    ++m_Counters.StatesSent;
    m_Dirty |= kGfxDirtyConstants;
    return true;
}

bool CGfxDevice::GetVertexShaderConstantF(uint32_t firstRegister, float* values,
                                          uint32_t registerCount) const
{
    if (!values || firstRegister >= kGfxMaxShaderConstants ||
        registerCount > kGfxMaxShaderConstants - firstRegister)
        return false;
    std::memcpy(values, m_State.Constants[firstRegister], registerCount * 16);
    return true;
}

// --- Palettes -----------------------------------------------------------------------------

bool CGfxDevice::SetPaletteEntries(uint32_t slot, const GfxPaletteEntry entries[256])
{
    if (!entries || slot >= 65536)
        return false;
    // Held draws of paletted textures read the palette they were made with.
    DamageBarrier();
    if (slot >= m_Palettes.size())
    {
        m_Palettes.resize(slot + 1);
        m_PaletteVersions.resize(slot + 1, 0);
    }
    std::copy(entries, entries + 256, m_Palettes[slot].begin());
    ++m_PaletteVersions[slot];
    return true;
}

bool CGfxDevice::GetPaletteEntries(uint32_t slot, GfxPaletteEntry entries[256]) const
{
    if (!entries || slot >= m_Palettes.size())
        return false;
    std::copy(m_Palettes[slot].begin(), m_Palettes[slot].end(), entries);
    return true;
}

bool CGfxDevice::SetCurrentTexturePalette(uint32_t slot)
{
    if (slot >= m_Palettes.size())
    {
        DebugPrintf("CGfxDevice: palette %u has no entries\n", slot);
        return false;
    }
    m_State.CurrentPalette = slot;
    return true;
}

} // namespace platform
