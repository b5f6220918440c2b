// Material texture stages: a material becomes stage, sampler and render
// state here whenever something is drawn with it. Stage 0 holds the base
// material with everything that follows from it (alpha test, blending,
// culling, depth writes, addressing, filtering, LOD bias); higher stages a
// second material or a cube-map reflection. Each stage remembers what it
// holds, so a repeated material sends nothing.
#include "assets/SourceDataSet.h"
#include "core/math/Color.h"
#include "lighting/ReflectionManager.h"
#include "mesh/Cubemap.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxDevice.h"
#include "render/CustomTextureEntry.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/FixedTextureCache.h"
#include "render/RenderableInstance.h"

#include <cmath>
#include <cstring>

using platform::GfxRenderState;
using platform::GfxStageState;
using platform::GfxTextureOp;
using platform::kGfxArgCurrent;
using platform::kGfxArgTexture;
using platform::kGfxArgTFactor;

namespace
{
constexpr const char* kDefaultMaterialName = "data/ombcore/textures/default.tga";

// The texture factor of an alpha: the low byte of trunc(x * 255) as alpha,
// white colour.
uint32_t AlphaFactor(float x)
{
    return ((uint32_t(int32_t(x * 255.0f)) & 0xFFu) << 24) | 0x00FFFFFFu;
}

// A colour's four words in one vector register: colours are compared by
// their bytes, four words at a time, and the differences of several folded
// together before the one reduction to a single word.
using ColorWords = uint32_t __attribute__((vector_size(16)));
ColorWords WordsOf(const platform::GfxColorValue& color)
{
    static_assert(sizeof(platform::GfxColorValue) == sizeof(ColorWords));
    ColorWords words;
    std::memcpy(&words, &color, sizeof(words));
    return words;
}
} // namespace

platform::GfxTextureOp CD3DRasterizer::GetLightingColorOp()
{
    // Vertex colours arrive scaled down by the light multiplier; the stage
    // scales them back.
    return g_ColorLightScale <= 0.25f  ? GfxTextureOp::Modulate4x
           : g_ColorLightScale <= 0.5f ? GfxTextureOp::Modulate2x
                                       : GfxTextureOp::Modulate;
}

// Once per stage after each frame's start: kept out of the stage calls, whose
// common answers then need no saved registers for the vector's growth.
[[gnu::cold, gnu::noinline]] CD3DRasterizer::CTextureStageRecord&
CD3DRasterizer::AddStageRecords(size_t index)
{
    m_StageRecords.resize(index + 1);
    return m_StageRecords[index];
}

void CD3DRasterizer::ClearStageRecords()
{
    m_StageRecords.clear();
    // The base stage's next material is sent whole.
    m_BaseStageKey = CBaseStageKey();
}

void CD3DRasterizer::ForgetStageMaterial(int32_t stage)
{
    if (stage >= 0 && size_t(stage) < m_StageRecords.size())
        m_StageRecords[size_t(stage)].m_pMaterial = nullptr;
}

void CD3DRasterizer::SetStageState(int32_t stage, platform::GfxStageState state, uint32_t value)
{
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->SetTextureStageState(uint32_t(stage), state, value);
}

CD3DRasterizer::CBaseStageKey CD3DRasterizer::BaseStageKey(CMaterial* material,
                                                           platform::CGfxTexture* texture) const
{
    CBaseStageKey key;
    key.m_pTexture = texture;
    const platform::CGfxDevice* device = GetGfxDevice();
    key.m_DeviceVersion = device ? device->GetStageVersion(0) : 0;
    key.m_MaterialFlags = material->m_MaterialFlags;
    key.m_RenderFlags = material->m_RenderFlags;
    key.m_Opacity = material->m_Opacity;
    key.m_Bias = material->m_Bias;
    key.m_Fade = m_Material.Diffuse.a;
    key.m_LightScale = g_ColorLightScale;
    key.m_BlendOverride = m_BlendModeOverride;
    key.m_Cull = ComputeCullValue();
    key.m_bSolid = m_pCurrentInstance && m_pCurrentInstance->m_bSolidPass ? 1 : 0;
    key.m_bCullingOn = m_bCullingOn;
    key.m_bDepthWritesWanted = m_bDepthWritesWanted;
    return key;
}

[[gnu::always_inline]] inline bool
CD3DRasterizer::BaseStageStatesHold(const CMaterial* material) const
{
    // Field by field as the key's own comparison, the likeliest changes
    // first; every instance drawn with the base stage's material asks.
    const CBaseStageKey& key = m_BaseStageKey;
    const platform::CGfxDevice* device = GetGfxDevice();
    return key.m_Fade == m_Material.Diffuse.a &&
           key.m_bSolid == (m_pCurrentInstance && m_pCurrentInstance->m_bSolidPass ? 1 : 0) &&
           key.m_DeviceVersion == (device ? device->GetStageVersion(0) : 0) &&
           key.m_MaterialFlags == material->m_MaterialFlags &&
           key.m_RenderFlags == material->m_RenderFlags && key.m_Opacity == material->m_Opacity &&
           key.m_Bias == material->m_Bias && key.m_LightScale == g_ColorLightScale &&
           key.m_BlendOverride == m_BlendModeOverride && key.m_Cull == ComputeCullValue() &&
           key.m_bCullingOn == m_bCullingOn && key.m_bDepthWritesWanted == m_bDepthWritesWanted;
}

// A higher stage turned off again, as after every section drawn with one
// stage (about half of all the stage calls). Kept apart from a material's
// road, which needs a frame and saved registers this common answer does
// without.
[[gnu::always_inline]] inline bool CD3DRasterizer::TurnOffStage(int32_t stage)
{
    CTextureStageRecord& record = GetStageRecord(stage);
    platform::CGfxDevice* device = GetGfxDevice();
    if (device && uint32_t(stage) < platform::kGfxMaxStages)
    {
        // When the device already holds no texture and a disabled stage
        // there, the record is reset as a send would and nothing is sent.
        const platform::GfxDeviceState& held = device->GetState();
        if (!held.Textures[stage] && held.StageStates[stage][size_t(GfxStageState::ColorOp)] ==
                                         uint32_t(GfxTextureOp::Disable))
        {
            record.m_pMaterial = nullptr;
            record.m_pTexture = nullptr;
            record.m_CachedOpacity = 0.0f;
            record.m_CachedAlphaMode = -1;
            record.m_CachedCombiner = -1;
            ++m_FrameStats[2];
            return true;
        }
    }
    return SendMaterialStage(stage, nullptr, nullptr);
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] bool CD3DRasterizer::SetMaterialStage(int32_t stage, CMaterial* material)
{
    if (!material && stage > 0)
        return TurnOffStage(stage);
    return PutMaterialStage(stage, material);
}

[[gnu::noinline]] bool CD3DRasterizer::PutMaterialStage(int32_t stage, CMaterial* material)
{
    platform::CGfxDevice* device = GetGfxDevice();
    CTextureStageRecord& record = GetStageRecord(stage);
    if (material && material == record.m_pMaterial && stage > 0)
        return false;
    platform::CGfxTexture* texture =
        material && m_pTextureCache
            ? m_pTextureCache->GetTextureForBitmap(material->GetTextureBitmap())
            : nullptr;
    if (stage == 0 && material && BaseStageStatesHold(material))
    {
        // The next instance of the same material, drawn alike, and nothing
        // of the stage changed on the device since: the texture is given
        // again (a repeat the device counts), the rest stands.
        if (material == record.m_pMaterial && m_BaseStageKey.m_pTexture == texture)
        {
            if (device)
                device->SetTexture(0, texture);
            return false;
        }
        // Another material whose fields give the states the stage holds,
        // or one put on again after the stage forgot it: only the texture
        // can be new.
        if (device)
            return SendBaseStageTexture(material, texture);
    }
    return SendMaterialStage(stage, material, texture);
}

// What SendMaterialStage does for the base stage when every state it would
// send is held already: the device drops each of them as a repeat.
bool CD3DRasterizer::SendBaseStageTexture(CMaterial* material, platform::CGfxTexture* texture)
{
    PutStageTexture(0, material, texture);
    m_BaseStageKey.m_pTexture = texture;
    m_BaseStageKey.m_DeviceVersion = GetGfxDevice()->GetStageVersion(0);
    return true;
}

CD3DRasterizer::CTextureStageRecord&
CD3DRasterizer::PutStageTexture(int32_t stage, CMaterial* material, platform::CGfxTexture* texture)
{
    CTextureStageRecord& record = GetStageRecord(stage);
    record.m_pMaterial = material;
    record.m_pTexture = nullptr;
    record.m_CachedOpacity = 0.0f;
    record.m_CachedAlphaMode = -1;
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->SetTexture(uint32_t(stage), texture);
    ++m_FrameStats[2];
    return record;
}

// Kept apart from the common answers above, which then need none of its
// set-up.
[[gnu::noinline]] bool CD3DRasterizer::SendMaterialStage(int32_t stage, CMaterial* material,
                                                         platform::CGfxTexture* texture)
{
    CTextureStageRecord& record = PutStageTexture(stage, material, texture);

    if (stage > 0)
    {
        if (!material)
        {
            SetStageState(stage, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Disable));
            record.m_CachedCombiner = -1;
            return true;
        }
        const uint32_t combiner = material->m_MaterialFlags & CMaterial::kBlendGroupMask;
        if (int64_t(combiner) != record.m_CachedCombiner)
        {
            record.m_CachedCombiner = combiner;
            if (combiner == 0x100000)
            {
                SetStageState(stage, GfxStageState::ColorArg1, kGfxArgTexture);
                SetStageState(stage, GfxStageState::ColorArg2, kGfxArgCurrent);
                SetStageState(stage, GfxStageState::ColorOp,
                              uint32_t(GfxTextureOp::BlendTextureAlpha));
                SetStageState(stage, GfxStageState::AlphaArg1, kGfxArgCurrent);
                SetStageState(stage, GfxStageState::AlphaArg2, kGfxArgTexture);
                SetStageState(stage, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg1));
            }
            else
            {
                SetStageState(stage, GfxStageState::ColorArg1, kGfxArgCurrent);
                SetStageState(stage, GfxStageState::ColorArg2, kGfxArgTexture);
                SetStageState(stage, GfxStageState::ColorOp, uint32_t(GetLightingColorOp()));
                SetStageState(stage, GfxStageState::AlphaArg1, kGfxArgCurrent);
                SetStageState(stage, GfxStageState::AlphaArg2, kGfxArgTexture);
                SetStageState(stage, GfxStageState::AlphaOp,
                              uint32_t(combiner == 0x200000 ? GfxTextureOp::Modulate
                                                            : GfxTextureOp::SelectArg1));
            }
        }
        SetTextureFilter(int32_t(material->m_MaterialFlags & 6), stage);
        return true;
    }

    SetStageState(0, GfxStageState::ColorArg1, kGfxArgCurrent);
    SetStageState(0, GfxStageState::ColorArg2, kGfxArgTexture);
    SetStageState(0, GfxStageState::ColorOp, uint32_t(GetLightingColorOp()));
    if (!material)
    {
        SetStageState(0, GfxStageState::AlphaArg1, kGfxArgCurrent);
        SetStageState(0, GfxStageState::AlphaArg2, kGfxArgTexture);
        SetStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::Modulate));
        SetBlendMode(m_BlendModeOverride != -1 ? uint32_t(m_BlendModeOverride) : 0);
        SendAlphaRef(0);
        SendAlphaBlending(m_BlendModeOverride != -1);
        if (m_bDepthWritesCurrent != m_bDepthWritesWanted)
        {
            m_bDepthWritesCurrent = m_bDepthWritesWanted;
            SendRenderState(GfxRenderState::ZWriteEnable, m_bDepthWritesCurrent);
        }
        SendCullValue(uint32_t(platform::GfxCull::None));
        SetMaterialStage(1, nullptr);
        return true;
    }

    const uint32_t flags = material->m_MaterialFlags;
    const uint32_t render = material->m_RenderFlags;
    const float a = m_Material.Diffuse.a;
    const bool fade = a != 1.0f;
    const bool solid = m_pCurrentInstance && m_pCurrentInstance->m_bSolidPass;
    const uint32_t mode = render & CMaterial::kBlendModeMask;
    const uint32_t ref0 = render & CMaterial::kAlphaRefMask;

    int32_t alphaRef;
    if (solid)
        alphaRef = (mode == 0x200 || mode == 0x300) ? 0x40 : int32_t(ref0);
    else if (!fade)
        alphaRef = int32_t(ref0);
    else
        // A cut-out material erodes as it fades out: the reference rises
        // towards 255 while the texels' alpha falls with the fade.
        alphaRef = ref0 == 0 ? 0 : int32_t(255.0f + (float(ref0) - 255.0f) * a);

    auto alphaStage = [&](uint32_t arg1, uint32_t arg2)
    {
        SetStageState(0, GfxStageState::AlphaArg1, arg1);
        SetStageState(0, GfxStageState::AlphaArg2, arg2);
        SetStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::Modulate));
    };
    if (mode == 0x400 && fade)
    {
        SendRenderState(GfxRenderState::TextureFactor, AlphaFactor(a));
        alphaStage(kGfxArgCurrent, kGfxArgTFactor);
    }
    else if (solid || (fade && mode != 0x200))
    {
        alphaStage(kGfxArgCurrent, kGfxArgTexture);
    }
    else if (mode == 0x400)
    {
        SendRenderState(GfxRenderState::TextureFactor, AlphaFactor(material->m_Opacity * a));
        alphaRef = 0;
        alphaStage(kGfxArgTFactor, kGfxArgTexture);
    }
    else if (!(render & CMaterial::kTextureHasAlpha) && (render & CMaterial::kConstantOpacity))
    {
        SendRenderState(GfxRenderState::TextureFactor, AlphaFactor(material->m_Opacity));
        alphaRef = 0;
        alphaStage(kGfxArgCurrent, kGfxArgTFactor);
    }
    else
    {
        alphaStage(kGfxArgCurrent, kGfxArgTexture);
    }

    SetTextureAddressing(flags & 0xF0000);
    SetMipLodBias(material->m_Bias);
    SetTextureFilter(int32_t(flags & 6), 0);
    SetBlendMode(m_BlendModeOverride != -1 ? uint32_t(m_BlendModeOverride)
                                           : flags & CMaterial::kBlendGroupMask);
    SendAlphaRef(alphaRef);
    SendAlphaBlending(m_BlendModeOverride != -1 || (render & CMaterial::kAlphaBlended) ||
                      (fade && ((render & 0x400) || !(render & CMaterial::kTextureHasAlpha))));
    SendCullValue((flags & CMaterial::kTwoSided) || !m_bCullingOn
                      ? uint32_t(platform::GfxCull::None)
                      : ComputeCullValue());
    SetMaterialDepthWrite(solid || (render & CMaterial::kOpaque));
    m_BaseStageKey = BaseStageKey(material, texture);
    return true;
}

void CD3DRasterizer::SendAlphaRef(int32_t value)
{
    if (int64_t(value) == m_AlphaRef)
        return;
    m_AlphaRef = value;
    SendRenderState(GfxRenderState::AlphaRef, uint32_t(value));
}

void CD3DRasterizer::SendAlphaBlending(bool on)
{
    if (uint8_t(on ? 1 : 0) == m_bAlphaBlending)
        return;
    m_bAlphaBlending = on ? 1 : 0;
    SendRenderState(GfxRenderState::AlphaBlendEnable, m_bAlphaBlending);
}

void CD3DRasterizer::SendCullValue(uint32_t value)
{
    if (value == m_CullValue)
        return;
    m_CullValue = value;
    SendRenderState(GfxRenderState::CullMode, value);
}

bool CD3DRasterizer::SetReflectionStage(int32_t stage, platform::CGfxTexture* cube,
                                        CMaterial* material)
{
    CTextureStageRecord& record = GetStageRecord(stage);
    if (!material || !cube || m_Material.Diffuse.a < 1.0f)
        return SetMaterialStage(stage, nullptr);
    if (cube != record.m_pTexture)
    {
        record.m_pTexture = cube;
        record.m_pMaterial = material;
        if (platform::CGfxDevice* device = GetGfxDevice())
            device->SetTexture(uint32_t(stage), cube);
        ++m_FrameStats[2];
    }
    const uint32_t mode = material->m_RenderFlags & CMaterial::kBlendModeMask;
    if (material->m_Opacity == record.m_CachedOpacity && int64_t(mode) == record.m_CachedAlphaMode)
        return true;
    record.m_CachedOpacity = material->m_Opacity;
    record.m_CachedAlphaMode = mode;

    GfxTextureOp op = GfxTextureOp::ModulateAlphaAddColor;
    if (mode == 0x500)
        op = GfxTextureOp::ModulateInvAlphaAddColor;
    else if (mode != 0x400 && (material->m_RenderFlags & CMaterial::kTextureHasAlpha))
        op = GfxTextureOp::BlendFactorAlpha;
    if (op == GfxTextureOp::BlendFactorAlpha)
    {
        SendRenderState(GfxRenderState::TextureFactor, AlphaFactor(material->m_Opacity));
        SetStageState(stage, GfxStageState::ColorArg1, kGfxArgTexture);
        SetStageState(stage, GfxStageState::ColorArg2, kGfxArgCurrent);
    }
    else
    {
        SetStageState(stage, GfxStageState::ColorArg1, kGfxArgCurrent);
        SetStageState(stage, GfxStageState::ColorArg2, kGfxArgTexture);
    }
    SetStageState(stage, GfxStageState::ColorOp, uint32_t(op));
    SetStageState(stage, GfxStageState::AlphaArg1, kGfxArgCurrent);
    SetStageState(stage, GfxStageState::AlphaArg2, kGfxArgTexture);
    SetStageState(stage, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg1));
    return true;
}

void CD3DRasterizer::SetBaseMaterial(CMaterial* material)
{
    if (material)
    {
        SetMaterialStage(0, material);
        return;
    }
    // The default texture is looked up at every call: the data set may
    // gain it at any time.
    CSourceDataSet* dataSet = GetWorldDataSet();
    CMaterial* fallback =
        dataSet ? dynamic_cast<CMaterial*>(dataSet->GetObjectByName(kDefaultMaterialName))
                : nullptr;
    SetMaterialStage(0, fallback);
    SetMaterialStage(1, nullptr);
}

void CD3DRasterizer::SetTextures(CMaterial* material, CMaterial* second,
                                 platform::CGfxTexture* cube)
{
    if (material)
    {
        SetBaseMaterial(material);
        int32_t next = 1;
        if (second)
            SetMaterialStage(next++, second);
        if (cube)
            SetReflectionStage(next++, cube, material);
        SetMaterialStage(next, nullptr);
    }
    else if (second)
    {
        SetBaseMaterial(second);
        SetMaterialStage(1, nullptr);
    }
    else
    {
        SetBaseMaterial(nullptr);
    }
}

namespace
{
// The material render flag that asks for a reflection.
constexpr uint32_t kEnvironmentMapped = 0x01000000u;
} // namespace

platform::CGfxTexture* CD3DRasterizer::GetCubeTexture(CMaterial* material,
                                                      CRenderableInstance* instance)
{
    if (!material || !m_pTextureCache)
        return nullptr;
    if (material->GetCubemap())
        return m_pTextureCache->GetTextureForBitmap(material->GetCubemap());
    // An environment-mapped material without a map of its own reflects what
    // the environment's reflections give the instance.
    auto* mesh = dynamic_cast<CMeshInstance*>(instance);
    CReflectionManager* reflections =
        m_pEnvironmentContext ? m_pEnvironmentContext->m_ReflectionManager : nullptr;
    if (!mesh || !reflections || !(material->m_RenderFlags & kEnvironmentMapped))
        return nullptr;
    CCustomTextureEntry* entry =
        m_pTextureCache->GetCustomEntry(reflections->GetMapForObject(mesh));
    return entry ? entry->GetTexture(m_pTextureCache) : nullptr;
}

void CD3DRasterizer::SetStagePalette(int32_t slot, int32_t stageIndex)
{
    CTextureStageRecord& record = GetStageRecord(stageIndex);
    if (record.m_PaletteSlot == slot)
        return;
    CPaletteStore::SelectPalette(GetGfxDevice(), slot);
    record.m_PaletteSlot = slot;
}

[[gnu::hot]] void CD3DRasterizer::SetMaterialColor(const float rgb[3], float alpha)
{
    const platform::GfxColorValue color = {rgb[0], rgb[1], rgb[2], alpha};
    m_Material.Diffuse = color;
    m_Material.Ambient = color;
    // Every instance drawn sets its colour, mostly the one it had: nothing
    // is sent while the device holds these very bytes. The two colours are
    // compared with the values in hand, not read back from the stores just
    // made, and the rest as held.
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const platform::GfxMaterial& held = device->GetState().Material;
    const ColorWords wanted = WordsOf(color);
    const ColorWords differ = (WordsOf(held.Diffuse) ^ wanted) | (WordsOf(held.Ambient) ^ wanted) |
                              (WordsOf(held.Specular) ^ WordsOf(m_Material.Specular)) |
                              (WordsOf(held.Emissive) ^ WordsOf(m_Material.Emissive));
    uint32_t powers[2];
    std::memcpy(&powers[0], &held.Power, sizeof(float));
    std::memcpy(&powers[1], &m_Material.Power, sizeof(float));
    if (differ[0] | differ[1] | differ[2] | differ[3] | (powers[0] ^ powers[1]))
        device->SetMaterial(m_Material);
}
