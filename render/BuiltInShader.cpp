/*
 * Drives the fixed-function pipeline for the built-in shaders with ids 0 to 6. Create settles from
 * the rasterizer's abilities whether an id is usable and in hardware, and ApplyStates sets its
 * render and texture-stage states. GetStateInputs works out the values those states depend on, in
 * the form ApplyStates records, so the two can be compared; KeepStates renews the one record that
 * draws change. For a draw, SetInstanceConstants comes first with lights, transform, colour and
 * fog, then SetSectionConstants with textures and, when m_LastLightingMode no longer fits, new
 * lights.
 */
#include "render/BuiltInShader.h"

#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "mesh/Material.h"
#include "platform/gfx/GfxDevice.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/FogState.h"
#include "render/RasterizerInterface.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"

#include <algorithm>
#include <vector>

namespace
{
using platform::GfxRenderState;
using platform::GfxStageState;
using platform::GfxTextureOp;

// Buffer formats, hardware then software.
constexpr int32_t kFormats[7][2] = {{0, 0}, {0, 0}, {1, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}};
// The same value as flag 0x200, which LightingMode can also take from a material, so a material
// with only that flag shares the unlit mode.
constexpr int32_t kModeUnlit = 512;
// Tested in a source's m_RenderFlags; when set, LightingMode answers unlit, except for id 4.
constexpr uint32_t kUnlitSource = 0x1000;
// Where a lighting term is read from: the current material, or the vertex's first or second
// colour.
constexpr uint32_t kMaterial = 0, kColor1 = 1, kColor2 = 2;

// Null without a rasterizer, in which case the callers set nothing.
platform::CGfxDevice* Device()
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    return rasterizer ? rasterizer->GetGfxDevice() : nullptr;
}

// Picks the factor that makes up for the light scale: 0.25 gets 4 and 0.5 gets 2, a product of 1
// each. Scales between the limits take the smaller factor, so 0.3 gets 2 and 0.6 gets 1.
uint32_t LightingColorOp()
{
    return uint32_t(g_ColorLightScale <= 0.25f  ? GfxTextureOp::Modulate4x
                    : g_ColorLightScale <= 0.5f ? GfxTextureOp::Modulate2x
                                                : GfxTextureOp::Modulate);
}

void MaterialSources(platform::CGfxDevice* device, uint32_t emissive, uint32_t ambient,
                     uint32_t diffuse, uint32_t specular)
{
    device->SetRenderState(GfxRenderState::EmissiveMaterialSource, emissive);
    device->SetRenderState(GfxRenderState::AmbientMaterialSource, ambient);
    device->SetRenderState(GfxRenderState::DiffuseMaterialSource, diffuse);
    device->SetRenderState(GfxRenderState::SpecularMaterialSource, specular);
}

// The index is a coordinate set, or a generation mode such as the camera-space reflection. Flags
// of 0 switch the stage's texture transform off.
void StageCoordinates(platform::CGfxDevice* device, uint32_t stage, uint32_t index,
                      uint32_t transformFlags)
{
    device->SetTextureStageState(stage, GfxStageState::TexCoordIndex, index);
    device->SetTextureStageState(stage, GfxStageState::TextureTransformFlags, transformFlags);
}

// The first stage of pre-transformed vertices: texture colour lit by the
// vertex colour, texture alpha times the current alpha.
void TransformedStageZero(platform::CGfxDevice* device)
{
    device->SetTextureStageState(0, GfxStageState::TexCoordIndex, 0);
    device->SetTextureStageState(0, GfxStageState::ColorArg1, platform::kGfxArgTexture);
    device->SetTextureStageState(0, GfxStageState::ColorOp, LightingColorOp());
    device->SetTextureStageState(0, GfxStageState::AlphaArg1, platform::kGfxArgTexture);
    device->SetTextureStageState(0, GfxStageState::AlphaArg2, platform::kGfxArgCurrent);
    device->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::Modulate));
}

bool ReflectionsWanted(CRasterizerInterface* rasterizer)
{
    // The device must be able and the user's options must ask for it; a missing rasterizer or
    // missing options count as no.
    const CRenderOptions* options = CSettings::GetRenderOptions();
    return rasterizer && rasterizer->GetCapability(1) && options &&
           (options->m_RenderFlags & 0x2u) != 0;
}

void SetFog(platform::CGfxDevice* device, float start, float end)
{
    // Render states are 32-bit words, so a float travels as its bit pattern: 1.0 as 0x3F800000.
    device->SetRenderState(GfxRenderState::FogStart, platform::GfxFloatBits(start));
    device->SetRenderState(GfxRenderState::FogEnd, platform::GfxFloatBits(end));
}

// What the states of the light-map shader and of quads are worked out from,
// packed for their keys.
uint64_t PackLightMapInputs(bool reflections, bool cubes)
{
    // Two separate bits, because cube support alone decides the coordinates of stage 2: support
    // with reflections switched off gives 2, both together 3.
    return (reflections ? 1u : 0u) | (cubes ? 2u : 0u);
}

uint64_t PackFogInputs(float start, float end)
{
    // Start fills the upper half and end the lower, so a change in either changes the key. A range
    // from 0 to 1000 packs to 0x00000000447A0000.
    return uint64_t(platform::GfxFloatBits(start)) << 32 | platform::GfxFloatBits(end);
}

// The fog range of quads: the rasterizer's override, else the environment's
// fog, else none.
void QuadFogRange(float& start, float& end)
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    CEnvironmentContext* environment = rasterizer ? rasterizer->GetEnvironmentContext() : nullptr;
    const CFogState* fog = environment ? environment->m_FogState : nullptr;
    if (rasterizer && rasterizer->GetFogRangeOverride(start, end))
        return;
    if (fog && fog->IsEnabled())
    {
        const float e = fog->GetFogRange();
        const float o = fog->GetMinFog();
        // Moves the start behind the camera so that the minimum fog is already reached at distance
        // 0. With a range of 1000 and a minimum of 0.2 the start is -250, and 250 / 1250 is 0.2. A
        // minimum of 1 would divide by zero, so values outside 0 to 1 start at 0.
        start = o > 0.0f && o < 1.0f ? -e * o / (1.0f - o) : 0.0f;
        end = e;
        return;
    }
    // Fog is not switched off but moved away: nothing nearer than 500000 units gets any.
    start = 500000.0f;
    end = 1000000.0f;
}
} // namespace

CBuiltInShader::CBuiltInShader(uint32_t id, CRasterizerInterface* rasterizer)
    : m_Id(id < 7 ? id : 0), m_pRasterizer(rasterizer)
{
    // Ids 0 and 1 are the ones whose stages use LightingColorOp.
    m_ColorStages = m_Id <= 1 ? 0x3 : 0;
}

// Depends on m_bHardware, so Create has to settle that first. Id 4 gives format 4 in hardware and
// 5 in software; ids 0 to 2 have the same format for both.
int32_t CBuiltInShader::GetDeclarationIndex()
{
    return kFormats[m_Id][m_bHardware ? 0 : 1];
}

void CBuiltInShader::Create()
{
    const bool transform = m_pRasterizer && m_pRasterizer->HasHardwareTransform();
    const bool twoStages = m_pRasterizer && m_pRasterizer->GetCapsValue() >= 2;
    switch (m_Id)
    {
    case 0:
        m_bValid = 1, m_bHardware = 0;
        break;
    case 1:
        m_bValid = twoStages, m_bHardware = 0;
        break;
    case 5:
    case 6:
        // Both flags are set together, so an id that lacks hardware transform is also marked as
        // not valid.
        m_bValid = m_bHardware = transform && twoStages;
        break;
    default:
        m_bValid = m_bHardware = transform;
        break;
    }
}

// Sets what stays the same from draw to draw. Ids whose states depend on something outside record
// it with RecordStateInputs; ids 2 and 4 have nothing to record.
void CBuiltInShader::ApplyStates()
{
    platform::CGfxDevice* device = Device();
    if (!device)
        return;
    const uint32_t disable = uint32_t(GfxTextureOp::Disable);
    switch (m_Id)
    {
    case 0: // transformed vertices
    case 1: // the same with a light map on stage 1
        // Must be the value GetStateInputs gives for these ids, or the comparison would never
        // match.
        RecordStateInputs(LightingColorOp());
        device->SetRenderState(GfxRenderState::DiffuseMaterialSource, kColor1);
        device->SetRenderState(GfxRenderState::SpecularMaterialSource, kColor2);
        // The vertices arrive already transformed and coloured, so the device must not light them.
        device->SetRenderState(GfxRenderState::Lighting, 0);
        TransformedStageZero(device);
        // Stage 1 has to be closed explicitly, or a light map stage left by another shader would
        // still take part.
        if (m_Id == 0)
            device->SetTextureStageState(1, GfxStageState::ColorOp, disable);
        else
        {
            // Multiplies the light map, read with the second coordinate set, onto the result of
            // stage 0.
            device->SetTextureStageState(1, GfxStageState::TexCoordIndex, 1);
            device->SetTextureStageState(1, GfxStageState::ColorArg1, platform::kGfxArgTexture);
            device->SetTextureStageState(1, GfxStageState::ColorArg2, platform::kGfxArgCurrent);
            device->SetTextureStageState(1, GfxStageState::ColorOp, LightingColorOp());
        }
        break;
    case 2: // lines
    {
        // The line drawer sets the identity world transform itself.
        MaterialSources(device, kMaterial, kColor1, kColor1, kColor2);
        device->SetRenderState(GfxRenderState::ColorVertex, 1);
        device->SetRenderState(GfxRenderState::Lighting, 1);
        device->SetRenderState(GfxRenderState::SpecularEnable, 0);
        m_LastLightingMode = kModeUnlit;
        StageCoordinates(device, 0, 0, 0);
        StageCoordinates(device, 1, 0, 0);
        break;
    }
    case 3: // source vertices
        MaterialSources(device, kMaterial, kMaterial, kMaterial, kMaterial);
        device->SetRenderState(GfxRenderState::ColorVertex, 0);
        device->SetRenderState(GfxRenderState::Lighting, 1);
        device->SetRenderState(GfxRenderState::SpecularEnable, 0);
        StageCoordinates(device, 0, 0, 0);
        // The coordinates of stage 1 are made from the reflected view direction, with three
        // components, as a cube map needs.
        StageCoordinates(device, 1, platform::kGfxTexGenCameraSpaceReflection,
                         platform::kGfxTexTransformCount3);
        // Kept for SetSectionConstants, which looks for a cube texture only when this is set.
        m_bReflections = ReflectionsWanted(m_pRasterizer) ? 1 : 0;
        RecordStateInputs(m_bReflections);
        break;
    case 4: // with vertex colours
        // The vertex colour feeds the emissive term, so it shows in full without any light;
        // ColorVertex must be on for that source to count.
        MaterialSources(device, kColor1, kMaterial, kMaterial, kMaterial);
        device->SetRenderState(GfxRenderState::ColorVertex, 1);
        device->SetRenderState(GfxRenderState::Lighting, 1);
        device->SetRenderState(GfxRenderState::SpecularEnable, 0);
        StageCoordinates(device, 0, 0, 0);
        StageCoordinates(device, 1, 0, 0);
        break;
    case 5: // with light maps
    {
        MaterialSources(device, kMaterial, kMaterial, kMaterial, kMaterial);
        device->SetRenderState(GfxRenderState::Lighting, 1);
        device->SetRenderState(GfxRenderState::SpecularEnable, 0);
        StageCoordinates(device, 0, 0, 0);
        StageCoordinates(device, 1, 1, 0);
        // Stage 2 takes reflection coordinates wherever cube maps are supported, even with
        // reflections switched off, and the third coordinate set otherwise.
        const bool cubes = m_pRasterizer && m_pRasterizer->GetCapability(1);
        if (cubes)
            StageCoordinates(device, 2, platform::kGfxTexGenCameraSpaceReflection,
                             platform::kGfxTexTransformCount3);
        else
            StageCoordinates(device, 2, 2, 0);
        m_bReflections = ReflectionsWanted(m_pRasterizer) ? 1 : 0;
        RecordStateInputs(PackLightMapInputs(m_bReflections != 0, cubes));
        break;
    }
    case 6: // quads, given in camera space
    {
        MaterialSources(device, kColor1, kMaterial, kMaterial, kMaterial);
        device->SetRenderState(GfxRenderState::ColorVertex, 1);
        device->SetRenderState(GfxRenderState::Lighting, 0);
        device->SetRenderState(GfxRenderState::SpecularEnable, 0);
        StageCoordinates(device, 0, 0, 0);
        StageCoordinates(device, 1, 1, 0);
        // Quads are not lit. Most find every light off already, which the
        // device's record tells without a call for each.
        const std::vector<uint8_t>& enabled = device->GetState().LightEnabled;
        // The record may hold fewer than eight lights; one beyond its end has no known state and
        // is switched off as well.
        for (uint32_t light = 0; light < 8; ++light)
            if (light >= enabled.size() || enabled[light])
                device->LightEnable(light, false);
        // Keeps the record in step with the lights just switched off.
        m_LastLightingMode = kModeUnlit;
        // The quad drawer gives the camera's matrix as the world transform
        // when it draws its batches.
        device->SetRenderState(GfxRenderState::FogVertexMode,
                               uint32_t(platform::GfxFogMode::Linear));
        // Measures fog by distance from the camera instead of depth, so it does not shift as the
        // view turns.
        device->SetRenderState(GfxRenderState::RangeFogEnable, 1);
        float start = 0.0f, end = 0.0f;
        QuadFogRange(start, end);
        SetFog(device, start, end);
        RecordStateInputs(PackFogInputs(start, end));
        break;
    }
    default:
        break;
    }
}

// Sets nothing on the device. It must use the same helpers as ApplyStates for each id; ids 2 and 4
// answer 0 because their states depend on nothing that varies.
bool CBuiltInShader::GetStateInputs(uint64_t& inputs)
{
    inputs = 0;
    switch (m_Id)
    {
    case 0:
    case 1:
        inputs = LightingColorOp();
        break;
    case 3:
        inputs = ReflectionsWanted(m_pRasterizer) ? 1 : 0;
        break;
    case 5:
        inputs = PackLightMapInputs(ReflectionsWanted(m_pRasterizer),
                                    m_pRasterizer && m_pRasterizer->GetCapability(1));
        break;
    case 6:
    {
        float start = 0.0f, end = 0.0f;
        QuadFogRange(start, end);
        inputs = PackFogInputs(start, end);
        break;
    }
    default:
        break;
    }
    return true;
}

// Ids 2 and 6 are the ones for which ApplyStates itself sets the lighting mode.
void CBuiltInShader::KeepStates()
{
    // The lighting mode is the one record ApplyStates keeps that the draws
    // change since (the reflections follow the inputs, which are the same).
    if (m_Id == 2 || m_Id == 6)
        m_LastLightingMode = kModeUnlit;
}

// Gives the mode the lights are set up for. Beyond the cases below, an instance without lighting
// or with an unlit source is unlit, and a lit one takes two bits of its material's flags: 0,
// 0x200, 0x400 or 0x600, with 0 for no material. The instance must not be null.
int32_t CBuiltInShader::LightingMode(CRenderableInstance* instance, CMaterial* material) const
{
    // Vertex colours carry their own light; light maps and quads are unlit.
    if (m_Id == 4)
        return -1;
    const CRenderableSource* source = instance->m_pSource;
    if (m_Id >= 5 || !instance->m_pLighting || (source && (source->m_RenderFlags & kUnlitSource)))
        return kModeUnlit;
    return material ? int32_t(material->m_MaterialFlags & 0x600u) : 0;
}

void CBuiltInShader::SetInstanceConstants(CRenderableInstance* instance)
{
    if (!IsSourceShader() || !instance)
        return;
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    if (!rasterizer)
        return;
    CRenderableSource* source = instance->m_pSource;
    CMaterial* first = source && source->GetMaterialCount() > 0 ? source->GetMaterial(0) : nullptr;
    // Guesses the mode from the first material, so a section that uses the same mode needs no
    // second light setup.
    m_LastLightingMode = LightingMode(instance, first);
    rasterizer->SetupFixedFunctionLights(instance, m_LastLightingMode);
    // Loaded without unbinding: the instance's shader and buffers are the
    // ones bound for this draw.
    if (m_Id != 6)
        rasterizer->LoadWorldTransform(&instance->m_WorldXForm);
    rasterizer->SetMaterialColor(instance->m_Colour, instance->GetAlpha());
    CEnvironmentContext* environment = rasterizer->GetEnvironmentContext();
    SetFixedFunctionFog(environment ? environment->m_FogState : nullptr, rasterizer->GetCamera(),
                        instance);
}

// Relies on SetInstanceConstants having run for the same instance, since lights are set again only
// when the section's mode differs from the recorded one.
void CBuiltInShader::SetSectionConstants(CRenderableInstance* instance, int32_t section,
                                         CMaterial* material)
{
    if (!IsSourceShader() || !instance)
        return;
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    if (!rasterizer)
        return;
    const int32_t mode = LightingMode(instance, material);
    if (mode != m_LastLightingMode)
    {
        m_LastLightingMode = mode;
        rasterizer->SetupFixedFunctionLights(instance, mode);
    }
    // Vertex-coloured sources get neither a light map nor a reflection.
    if (m_Id == 4)
    {
        rasterizer->SetTextures(material, nullptr, nullptr);
        return;
    }
    platform::CGfxTexture* cube = m_bReflections && !instance->IsUntextured()
                                      ? rasterizer->GetCubeTexture(material, instance)
                                      : nullptr;
    // The light map belongs to the section, not to its material, so it is asked for by section
    // number.
    CMaterial* second = m_Id >= 5 ? instance->GetBatchLightmapMaterial(section) : nullptr;
    rasterizer->SetTextures(material, second, cube);
}

// Tries the rasterizer's override first, then no fog, then the layered or plain range. Layered fog
// needs both an instance and a camera; without either the plain range is used.
void SetFixedFunctionFog(const CFogState* fogState, const CCameraView* camera,
                         CRenderableInstance* instance)
{
    platform::CGfxDevice* device = Device();
    if (!device)
        return;
    device->SetRenderState(GfxRenderState::FogVertexMode, uint32_t(platform::GfxFogMode::Linear));
    device->SetRenderState(GfxRenderState::RangeFogEnable, 1);
    float overrideStart = 0.0f, overrideEnd = 0.0f;
    if (CD3DRasterizer* rasterizer = GetD3DRasterizer();
        rasterizer && rasterizer->GetFogRangeOverride(overrideStart, overrideEnd))
    {
        SetFog(device, overrideStart, overrideEnd);
        return;
    }
    if (!fogState || !fogState->IsEnabled())
    {
        SetFog(device, 500000.0f, 1000000.0f);
        return;
    }
    float end = fogState->GetFogRange();
    if (fogState->GetParams().m_UseLayeredFog && instance && camera)
    {
        // The instance's point in the layer: the same point of its box the
        // generated shaders use.
        const CBox box = instance->m_pSource ? instance->m_pSource->m_BoundingBox : CBox{};
        // Centre of the box in x and y, but a quarter of the way up in z: a box from 0 to 8 gives
        // z = 2.
        const CVector3 local = {box.min.x + (box.max.x - box.min.x) * 0.5f,
                                box.min.y + (box.max.y - box.min.y) * 0.5f,
                                box.min.z + (box.max.z - box.min.z) * 0.25f};
        const CVector3 point = instance->m_WorldXForm.TransformPoint(local);
        const float distance = (point - camera->m_XForm.position).Length();
        const float f =
            fogState->ComputeRawFogFactor(fogState->GetLayeredFogFactor(point), distance);
        // Picks the end so that linear fog from 0 reaches 1 - f at this distance. With f = 0.75
        // and a distance of 500 the end is 500 / 0.251, about 1992. The 0.001 keeps the division
        // defined when f is 1, where the end lies a thousand times the distance away.
        end = distance / ((1.0f - f) + 0.001f);
    }
    // The cap keeps 1 - o at 0.001 or more. The start then follows the rule used for quads: an end
    // of 1000 and a minimum of 0.2 give -250.
    const float o = std::min(fogState->GetMinFog(), 0.999f);
    SetFog(device, o > 0.0f ? -o * end / (1.0f - o) : 0.0f, end);
}
