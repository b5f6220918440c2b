/*
 * Works out what a vertex program reads for a draw, such as matrices, lights, fog, wind and bones,
 * and loads it into the device's constant registers. Values are staged in m_Staged with a bit per
 * register in m_StagedBits, and FlushConstants sends them in runs; bone palettes go straight to
 * the device. MapLightRegisters has to run after the register maps change, since staging looks
 * registers up in the tables it fills. SetInstanceConstants comes before SetSectionConstants,
 * which compares light mode, palette and alpha with those cached and reloads them where they
 * differ.
 */
#include "core/DebugSwitches.h"
#include "core/GameClock.h"
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"
#include "lighting/ReflectionManager.h"
#include "mesh/Material.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "platform/gfx/GfxDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/EnvironmentContext.h"
#include "render/FogState.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "render/ShaderTable.h"
#include "render/WeatherManager.h"
#include "render/WindLayer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using F = CShaderFeatures;
using platform::GfxRenderState;
using platform::GfxStageState;

constexpr int32_t kModeUnlit = 512;
constexpr int32_t kModeFoldAll = 0x400;
// Cached in place of a palette index for a section without a palette. It differs from the -1 that
// SetInstanceConstants stores, which stands for nothing loaded yet.
constexpr int32_t kNoSkin = -2;
constexpr uint32_t kUnlitSource = 0x1000;
// Light types.
constexpr int32_t kAmbientLight = 1, kDirectionalLight = 2, kPointLight = 3, kSpotLight = 4;

// The constant's index in the shader table (and so in every register map).
uint32_t ConstantIndex(const char* name)
{
    for (uint32_t i = 0; i < kShaderConstantCount; ++i)
        if (std::strcmp(GetShaderTableName(i), name) == 0)
            return i;
    // A name the table lacks gives the count, one past the last index. LoadConstant and
    // MapLightRegisters check an index against kConstants before they look it up.
    return kShaderConstantCount;
}

// Table indices of the constants used here, found by name. Building one runs a string search for
// each member, which is why Ids keeps a single static copy, filled at its first call.
struct ConstantIds
{
    uint32_t constants = ConstantIndex("c_constants");
    uint32_t screen = ConstantIndex("c_screen_const");
    uint32_t worldViewProjection = ConstantIndex("c_worldviewprojection_0");
    uint32_t refraction = ConstantIndex("c_refraction_const");
    uint32_t alphaDistance = ConstantIndex("c_alpha_distance");
    uint32_t waveRef1 = ConstantIndex("c_wavewarp_ref1");
    uint32_t waveAmt1 = ConstantIndex("c_wavewarp_amt1");
    uint32_t waveDir1 = ConstantIndex("c_wavewarp_dir1");
    uint32_t waveRef2 = ConstantIndex("c_wavewarp_ref2");
    uint32_t waveAmt2 = ConstantIndex("c_wavewarp_amt2");
    uint32_t waveDir2 = ConstantIndex("c_wavewarp_dir2");
    uint32_t normalOffset = ConstantIndex("c_normaloffset");
    uint32_t decompress = ConstantIndex("c_decompress_object_scale");
    uint32_t offset = ConstantIndex("c_offset_const");
    uint32_t facingUp = ConstantIndex("c_facing_up_vector");
    uint32_t cubeMatrix = ConstantIndex("c_cubematrix_0");
    uint32_t uvGen = ConstantIndex("c_position_uv_gen_0");
    uint32_t eyePosition = ConstantIndex("c_objectspace_eyeposition");
    uint32_t eyeVector = ConstantIndex("c_objectspace_eyevector");
    uint32_t ambient = ConstantIndex("c_ambient_light");
    uint32_t fog = ConstantIndex("c_fogconst");
    uint32_t heightFogPlane = ConstantIndex("c_heightfogplane");
    uint32_t heightFogConst = ConstantIndex("c_heightfogconst");
    uint32_t uvTransform = ConstantIndex("c_uvxform_0");
};

// Asked for when a shader's register maps change and when its states apply.
const ConstantIds& Ids()
{
    static const ConstantIds ids;
    return ids;
}

// One register's four floats, built in a vector register and stored whole.
using Float4 = float __attribute__((vector_size(16)));

// Rows of the transposed matrix: row r holds column r of m.
void TransposedRows(const CMatrix4& m, uint32_t rows, float* out)
{
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            out[r * 4 + c] = m.m[c][r];
}

float Frac(float x)
{
    return x - std::trunc(x);
}

platform::CGfxDevice* Device()
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    return rasterizer ? rasterizer->GetGfxDevice() : nullptr;
}

// The lighting mode of an instance drawn with a material.
int32_t LightingMode(CRenderableInstance* instance, CMaterial* material)
{
    const CRenderableSource* source = instance->m_pSource;
    if (!instance->m_pLighting || (source && (source->m_RenderFlags & kUnlitSource)))
        return kModeUnlit;
    return material ? int32_t(material->m_MaterialFlags & 0x600u) : 0;
}
} // namespace

// Inline, as Stage: every register a draw loads passes here.
[[gnu::always_inline]] inline void
CDynamicShader::StageRegisters(int32_t first, const float* values, uint32_t count)
{
    // A negative register means that the program does not read the constant, so callers may pass a
    // map's entry on without a test.
    if (first < 0 || count == 0)
        return;
    // The test covers the end of the load as well as its start, since a copy that began inside
    // m_Staged could otherwise run past it.
    if (uint32_t(first) + count > kStagedRegisters)
    {
        // The device refuses it, with its log line.
        if (platform::CGfxDevice* device = Device())
            device->SetVertexShaderConstantF(uint32_t(first), values, count);
        return;
    }
    std::memcpy(m_Staged[first], values, size_t(count) * sizeof(m_Staged[0]));
    const uint32_t last = uint32_t(first) + count - 1;
    // For first 10 and count 4, last is 13: all ones shifted right by 60 leave four bits, which
    // move up by 10 to mark registers 10 to 13.
    if ((uint32_t(first) >> 6) == (last >> 6))
    {
        // The usual load, a few registers in one word of bits: one mask.
        m_StagedBits[last >> 6] |= (~uint64_t(0) >> (63 - (last - uint32_t(first))))
                                   << (uint32_t(first) & 63);
        return;
    }
    for (uint32_t r = uint32_t(first); r <= last; ++r)
        m_StagedBits[r >> 6] |= uint64_t(1) << (r & 63);
}

[[gnu::always_inline]] inline void CDynamicShader::Stage(EDrawConstant constant,
                                                         const float* values, uint32_t count)
{
    StageRegisters(m_DrawRegisters[constant], values, count);
}

// Calls make only when the program has a register for the constant, so the work of building the
// value is skipped for programs that lack it.
template <typename Make>
[[gnu::always_inline]] inline void CDynamicShader::StageVector(EDrawConstant constant, Make make)
{
    const int32_t first = m_DrawRegisters[constant];
    if (first < 0)
        return;
    const Float4 value = make();
    float values[4];
    std::memcpy(values, &value, sizeof(value));
    StageRegisters(first, values, 1);
}

// Takes an index of the shader table instead of an EDrawConstant. True means staged, not sent: the
// caller still has to flush.
bool CDynamicShader::LoadConstant(uint32_t constant, const float* values, uint32_t count)
{
    if (constant >= CShaderCacheRecord::kConstants || m_ConstantMap[constant] < 0)
        return false;
    StageRegisters(m_ConstantMap[constant], values, count);
    return true;
}

// Turns the pattern of staged bits into runs of first and end register, plus the bits of the gaps
// bridged between them. With 4 to 7, 10 and 20 staged, the gap of 8 and 9 is bridged, which gives
// the runs 4 to 11 and 20 to 21, ends not included. Values play no part, so a plan holds for as
// long as the pattern stays the same.
void CDynamicShader::PlanFlush()
{
    // A gap of one or two registers between runs is filled with what the
    // device holds there, so that the runs around it go in one call: the
    // device's registers end the same, and every call costs more than the
    // few bytes it compares.
    constexpr uint32_t kBridgedGap = 2;
    m_PlanBits[0] = m_StagedBits[0];
    m_PlanBits[1] = m_StagedBits[1];
    m_PlanGaps[0] = m_PlanGaps[1] = 0;
    m_PlanRunCount = 0;
    uint32_t end = 0; // of the run being gathered
    for (uint32_t word = 0; word < 2; ++word)
    {
        uint64_t bits = m_StagedBits[word];
        while (bits)
        {
            const uint32_t skip = uint32_t(std::countr_zero(bits));
            const uint32_t run = uint32_t(std::countr_one(bits >> skip));
            // A shift by 64 is undefined, so a run that reaches the top of the word ends the loop
            // with 0 instead.
            bits = skip + run >= 64 ? 0 : bits & (~uint64_t(0) << (skip + run));
            const uint32_t at = word * 64 + skip;
            // Before the first run, end means nothing and no gap is measured. A run that crosses
            // the words comes in two pieces, the second at 64 with end 64: the gap is 0 and the
            // pieces join.
            if (m_PlanRunCount && at - end <= kBridgedGap)
            {
                for (uint32_t r = end; r < at; ++r)
                    m_PlanGaps[r >> 6] |= uint64_t(1) << (r & 63);
            }
            else
            {
                m_PlanRuns[m_PlanRunCount++][0] = uint8_t(at);
            }
            end = at + run;
            m_PlanRuns[m_PlanRunCount - 1][1] = uint8_t(end);
        }
    }
}

void CDynamicShader::FlushConstants()
{
    if (m_StagedBits[0] | m_StagedBits[1])
        FlushConstants(Device());
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] void CDynamicShader::FlushConstants(platform::CGfxDevice* device)
{
    if (!(m_StagedBits[0] | m_StagedBits[1]))
        return;
    // Without a device the staged values are dropped, so that a later flush does not send them for
    // another draw.
    if (!device)
    {
        m_StagedBits[0] = m_StagedBits[1] = 0;
        return;
    }
    static_assert(kStagedRegisters <= platform::kGfxMaxShaderConstants);
    if (m_StagedBits[0] != m_PlanBits[0] || m_StagedBits[1] != m_PlanBits[1])
        PlanFlush();
    // Cleared before sending, as the plan now holds the pattern; the values themselves stay in
    // m_Staged.
    m_StagedBits[0] = m_StagedBits[1] = 0;
    // The bridged gaps first: no run sent changes a register inside another.
    const float(*held)[4] = device->GetState().Constants;
    // Refreshed at every flush, even when the plan is reused: m_Staged may hold an old value for a
    // gap register, and sending that would change a register nobody asked to load.
    for (uint32_t word = 0; word < 2; ++word)
        for (uint64_t bits = m_PlanGaps[word]; bits; bits &= bits - 1)
        {
            const uint32_t r = word * 64 + uint32_t(std::countr_zero(bits));
            std::memcpy(m_Staged[r], held[r], sizeof(m_Staged[r]));
        }
    for (uint32_t i = 0; i < m_PlanRunCount; ++i)
    {
        const uint32_t first = m_PlanRuns[i][0];
        device->SetVertexShaderConstantF(first, m_Staged[first], m_PlanRuns[i][1] - first);
    }
}

// Sets the fog, lighting, specular and vertex colour states to 0 and gives texture stages 0 to 3
// their own coordinate set untransformed, which leaves that work to the vertex program. Without a
// device nothing is set or staged.
void CDynamicShader::ApplyStates()
{
    platform::CGfxDevice* device = Device();
    if (!device)
        return;
    for (GfxRenderState state :
         {GfxRenderState::FogVertexMode, GfxRenderState::FogTableMode, GfxRenderState::Lighting,
          GfxRenderState::SpecularEnable, GfxRenderState::ColorVertex})
        device->SetRenderState(state, 0);
    for (uint32_t stage = 0; stage < 4; ++stage)
    {
        device->SetTextureStageState(stage, GfxStageState::TexCoordIndex, stage);
        device->SetTextureStageState(stage, GfxStageState::TextureTransformFlags, 0);
    }
    LoadScreenConstants();
}

// The states ApplyStates sets are the same at each call, so the inputs stay 0. The camera's aspect
// can change, but that goes into a register, which KeepStates reloads.
bool CDynamicShader::GetStateInputs(uint64_t& inputs)
{
    inputs = 0;
    return true;
}

void CDynamicShader::KeepStates()
{
    // LoadScreenConstants dereferences the rasterizer, so it is called only once Device has shown
    // that there is one.
    if (Device())
        LoadScreenConstants();
}

void CDynamicShader::LoadScreenConstants()
{
    const float constants[4] = {0.0f, 1.0f, 2.0f, 256.0f};
    LoadConstant(Ids().constants, constants, 1);
    const CCameraView* camera = GetD3DRasterizer()->GetCamera();
    // Without a camera, or with an aspect of 0, 1 is used so that the division below is defined.
    // An aspect of 1.25 gives -0.4 in the second component.
    const float aspect =
        camera && camera->GetAspectRatio() != 0.0f ? camera->GetAspectRatio() : 1.0f;
    const float screen[4] = {0.5f, -0.5f / aspect, 0.0038910506f, 1.0f};
    LoadConstant(Ids().screen, screen, 1);
    FlushConstants();
}

// Stages what holds for all sections of an instance and sends it in one flush. Defaults are loaded
// too where an instance has no value of its own, because a register keeps what the draw before
// left in it.
[[gnu::hot]] void CDynamicShader::SetInstanceConstants(CRenderableInstance* instance)
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    if (!instance || !rasterizer)
        return;
    const CXForm& world = instance->m_WorldXForm;
    float rows[16];
    rasterizer->SetMaterialColor(instance->m_Colour, instance->GetAlpha());
    // This runs for every instance drawn: a value the program does not read
    // is not worked out.

    if (Reads(kDrawWorldViewProjection))
    {
        // Most instances stand still under a still camera: the product is
        // kept with the instance, keyed by the world matrix's bytes and the
        // camera's stamp.
        CRenderableInstance::CProjectedRows& projected = instance->m_ProjectedRows;
        const uint64_t stamp = rasterizer->GetCameraStamp();
        // Comparing bytes is strict: a change from -0.0 to 0.0 counts as another matrix, which
        // only costs a new product.
        if (projected.m_CameraStamp != stamp ||
            std::memcmp(&projected.m_World, &instance->m_WorldMatrix, sizeof(CMatrix4)) != 0)
        {
            CMatrix4 worldView;
            CMatrix4 worldViewProjection;
            MultiplyMatrix4x4(instance->m_WorldMatrix, worldView, rasterizer->GetViewMatrix());
            MultiplyMatrix4x4(worldView, worldViewProjection, rasterizer->GetProjectionMatrix());
            // Kept transposed, in the layout of the registers, so that a hit goes to Stage without
            // further work.
            TransposedRows(worldViewProjection, 4, projected.m_Rows);
            projected.m_World = instance->m_WorldMatrix;
            projected.m_CameraStamp = stamp;
        }
        Stage(kDrawWorldViewProjection, projected.m_Rows, 4);
    }

    // Out of line: few programs read it, and this runs for every instance.
    if (Reads(kDrawRefraction))
        SetRefractionConstant(instance, rasterizer);

    // Read as x plus y times distance, this falls from 1 at the near distance to about 0 at the
    // far one. For 100 and 200, m is about 0.01 and the pair (2, -0.01), which gives 0.5 at 150.
    // The 0.0001 keeps the division defined when both distances are equal; without a range the
    // pair (1, 0) gives 1 at any distance.
    StageVector(kDrawAlphaDistance,
                [instance]
                {
                    float nearDistance = 0.0f, farDistance = 0.0f;
                    if (!instance->GetAlphaFadeRange(nearDistance, farDistance))
                        return Float4{1.0f, 0.0f, 0.0f, 0.0f};
                    const float m = 1.0f / ((farDistance - nearDistance) + 0.0001f);
                    return Float4{nearDistance * m + 1.0f, -m, 0.0f, 0.0f};
                });

    SetWaveWarpConstants(instance, rasterizer);

    StageVector(kDrawNormalOffset,
                [instance] {
                    return Float4{instance->m_NormalOffset, 0.0f, 0.0f, 0.0f};
                });
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Packed positions and texture coordinates span minus to plus the
    // source's ranges in 65535 steps; an instance may give scales of its own.
    const float* decompress = instance->GetDecompressScale();
    if (!decompress && instance->m_pSource)
    {
        const float r = instance->m_pSource->m_PositionRange;
        const float a = instance->m_pSource->m_AttributeRange;
        // The result is kept in the shader, keyed by the bits of both ranges, so that a following
        // instance with the same ranges reuses it. For a range of 655.35 the scale is 0.02 and the
        // offset -655.35: packed 0 unpacks to -655.35 and 65535 to 655.35.
        const uint32_t ranges[2] = {std::bit_cast<uint32_t>(r), std::bit_cast<uint32_t>(a)};
        if (ranges[0] != m_DecompressRanges[0] || ranges[1] != m_DecompressRanges[1])
        {
            m_DecompressRanges[0] = ranges[0];
            m_DecompressRanges[1] = ranges[1];
            m_DecompressScale[0] = 2.0f * r / 65535.0f;
            m_DecompressScale[1] = -r;
            m_DecompressScale[2] = 2.0f * a / 65535.0f;
            m_DecompressScale[3] = -a;
        }
        decompress = m_DecompressScale;
    }
    Stage(kDrawDecompress, decompress ? decompress : ones, 1);
    // (2k, k) with k the source's offset value; no source carries one.
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Stage(kDrawOffset, zero, 1);
    StageVector(kDrawFacingUp,
                [&world, instance]
                {
                    const CVector3 up = world.WorldToLocalVector({0.0f, 0.0f, 1.0f});
                    // w: the size facing offsets are packed over (ground
                    // billboards).
                    return Float4{up.x, up.y, up.z,
                                  instance->m_pSource ? instance->m_pSource->m_ExtraRange : 0.0f};
                });
    if (Reads(kDrawCubeMatrix))
    {
        TransposedRows(instance->m_WorldMatrix, 3, rows);
        Stage(kDrawCubeMatrix, rows, 3);
    }
    if (Reads(kDrawUvGen))
    {
        CMatrix4 generation;
        // An instance without such a matrix gets the identity, since the registers would otherwise
        // keep the matrix of an earlier draw.
        if (!instance->GetTextureGenMatrix(101, generation))
            generation.SetIdentity();
        TransposedRows(generation, 3, rows);
        Stage(kDrawUvGen, rows, 3);
    }

    const CCameraView* camera = rasterizer->GetCamera();
    if (camera && (Reads(kDrawEyePosition) || Reads(kDrawEyeVector)))
    {
        StageVector(kDrawEyePosition,
                    [&world, camera]
                    {
                        CVector3 eye = world.WorldToLocal(camera->m_XForm.position);
                        // The length of the first axis stands for the scale of all three, so
                        // scaling is taken to be uniform. A length of 0 is left alone to avoid
                        // dividing by it.
                        const float scale = world.Row(0).Length();
                        if (scale != 0.0f)
                            eye *= 1.0f / scale;
                        return Float4{eye.x, eye.y, eye.z, 0.0f};
                    });
        StageVector(kDrawEyeVector,
                    [&world, camera]
                    {
                        const CVector3 look = world.WorldToLocalVector(camera->m_XForm.Row(0));
                        return Float4{look.x, look.y, look.z, 0.0f};
                    });
    }

    // A program that does not read the ambient gets no light registers either; SetSectionConstants
    // makes the same test. The first material's mode is a starting point: a section whose material
    // gives another mode loads the lights again.
    if (Reads(kDrawAmbient))
    {
        CRenderableSource* source = instance->m_pSource;
        CMaterial* first =
            source && source->GetMaterialCount() > 0 ? source->GetMaterial(0) : nullptr;
        m_CachedLightMode = LightingMode(instance, first);
        StageLightConstants(instance, m_CachedLightMode);
    }
    SetFogConstants(instance, rasterizer);
    // Palette indices are compared within one instance, so the last instance's must be forgotten.
    // As -1 is not kNoSkin, a first section without a palette still loads its identity matrix.
    m_CachedPalette = -1;
    FlushConstants(rasterizer->GetGfxDevice());
}

namespace
{
// Engine debugging tunes a refraction box's factors live: M and N scale
// the edge by 1.2 and 0.9, B and V the eye, one step per press.
void TuneRefractionFactors(CReflectionManager::RefractionBox& box)
{
    DebugPrintf("edge: %f, eye: %f\n", double(box.m_EdgeFactor), double(box.m_EyeFactor));
    // The steps are not inverses: 1.2 followed by 0.9 leaves a factor at 1.08 of what it was. The
    // change is made in the box itself and so lasts for later draws.
    const struct
    {
        int key;
        float* factor;
        float scale;
    } steps[] = {{'M', &box.m_EdgeFactor, 1.2f},
                 {'N', &box.m_EdgeFactor, 0.9f},
                 {'B', &box.m_EyeFactor, 1.2f},
                 {'V', &box.m_EyeFactor, 0.9f}};
    for (const auto& step : steps)
        if (platform::QueryAsyncKey(step.key).pressedSinceLastQuery)
            *step.factor *= step.scale;
}
} // namespace

// (0.75, edge x p[4], eye, 1) for an instance in one of the reflection
// manager's refraction boxes whose source carries its parameter block;
// zero otherwise, so that a program without refraction reads nothing stale.
[[gnu::noinline]] void CDynamicShader::SetRefractionConstant(CRenderableInstance* instance,
                                                             CD3DRasterizer* rasterizer)
{
    const CRenderableSource* source = instance->m_pSource;
    const float* p = source ? source->m_pParams : nullptr;
    CEnvironmentContext* environment = rasterizer->GetEnvironmentContext();
    CReflectionManager* reflections = environment ? environment->m_ReflectionManager : nullptr;
    const int32_t index = instance->m_RefractorIndex;
    // GetRefractionBox is asked first, because the index is used below to reach into the box list,
    // where a negative one would turn into a huge size_t.
    if (!p || !reflections || !reflections->GetRefractionBox(index))
    {
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        Stage(kDrawRefraction, zero, 1);
        return;
    }
    CReflectionManager::RefractionBox& box = reflections->GetRefractionBoxes()[size_t(index)];
    if (GetDebugSwitches().m_bEngineDebugging)
        TuneRefractionFactors(box);
    const float value[4] = {0.75f, box.m_EdgeFactor * p[4], box.m_EyeFactor, 1.0f};
    Stage(kDrawRefraction, value, 1);
}

[[gnu::hot]] void CDynamicShader::SetWaveWarpConstants(CRenderableInstance* instance,
                                                       CD3DRasterizer* rasterizer)
{
    CEnvironmentContext* environment = rasterizer->GetEnvironmentContext();
    CWeatherManager* weather = environment ? environment->m_WeatherManager : nullptr;
    if (!weather)
        return;
    const EDrawConstant refs[2] = {kDrawWaveRef1, kDrawWaveRef2};
    const EDrawConstant amounts[2] = {kDrawWaveAmount1, kDrawWaveAmount2};
    const EDrawConstant directions[2] = {kDrawWaveDirection1, kDrawWaveDirection2};
    CRenderableSource* source = instance->m_pSource;
    // Billboards sway with their wind record, laid out as the warp values.
    float* p = source ? (source->m_pParams ? source->m_pParams : source->m_pWindRecord) : nullptr;
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Zeros are loaded instead of skipping the registers, so that a source without parameters does
    // not move with the waves of the one drawn before.
    if (!p)
    {
        for (int i = 0; i < 2; ++i)
        {
            Stage(refs[i], zero, 1);
            Stage(amounts[i], zero, 1);
            Stage(directions[i], zero, 1);
        }
        return;
    }
    const float t = float(GetCurrentGameTime());
    const CXForm& world = instance->m_WorldXForm;
    // p[5] holds the time of the last advance. The source's first instance drawn at a new time
    // moves the phases on, and others drawn at that time find t equal and leave them. A phase of
    // 0.9 that gains 0.2 is kept as 0.1, since Frac drops whole turns.
    const bool advance = t != p[5];
    for (uint32_t i = 0; i < 2; ++i)
    {
        const CWindLayer* layer = weather->GetWindLayer(i);
        if (!layer)
            continue;
        // The phase moves with time at the layer's speed; it is kept in the
        // source's parameters so that all its instances share it.
        if (advance)
            p[6 + i] = Frac(p[6 + i] + p[2] * p[0] * layer->m_InverseStrength * (t - p[5]));
        const CVector3 d = world.WorldToLocalVector(layer->m_Transform.Row(0));
        const float f = layer->m_InverseStrength * p[2];
        const float w = layer->m_Strength * p[1];
        const float direction[4] = {d.x, d.y, d.z, f};
        Stage(directions[i], direction, 1);
        // The instance's distance along the wind, in units of w, shifts its phase so that
        // instances apart from each other need not move in step. At 30 along the wind with w 20
        // this is 1.5, which Frac below cuts to half a turn.
        const float along =
            w != 0.0f ? Vec3Dot(layer->m_Transform.Row(0), world.position) / w : 0.0f;
        const float ref[4] = {f * d.x, f * d.y, f * d.z, Frac(p[6 + i] + along)};
        Stage(refs[i], ref, 1);
        // Layer 0 takes its vector from p[13] to p[15] and layer 1 from p[16] to p[18]. It is
        // turned by the instance, then by the layer, and brought back into local space.
        CVector3 a = world.RotateVector({p[13 + 3 * i], p[14 + 3 * i], p[15 + 3 * i]});
        a = world.WorldToLocalVector(layer->m_Transform.RotateVector(a));
        const float k = 2.5f * instance->m_Scale * layer->m_Weight * p[3] * w;
        const float amount[4] = {a.x * k, a.y * k, a.z * k, 0.0f};
        Stage(amounts[i], amount, 1);
    }
    // Written after the loop, because both layers need the old time for their step.
    if (advance)
        p[5] = t;
}

[[gnu::hot]] void CDynamicShader::SetFogConstants(CRenderableInstance* instance,
                                                  CD3DRasterizer* rasterizer)
{
    // Mode 0 loads no fog constants, mode 1 the single register of distance fog, and other modes
    // the plane and constants of height fog.
    const uint8_t mode = m_Features[F::kFog];
    if (!mode)
        return;
    CEnvironmentContext* environment = rasterizer ? rasterizer->GetEnvironmentContext() : nullptr;
    const CFogState* fog = environment ? environment->m_FogState : nullptr;
    // An override range: the generated programs fog linearly from the eye,
    // so the override fogs whole everything past its end.
    float overrideStart = 0.0f, overrideEnd = 0.0f;
    const bool overridden =
        rasterizer && rasterizer->GetFogRangeOverride(overrideStart, overrideEnd);
    // The override wins over the fog state. Below, fog is dereferenced only where overridden is
    // false and on is true, which means that it is not null.
    const bool on = overridden || (fog && fog->IsEnabled());
    const bool layered = !overridden && on && fog->GetParams().m_UseLayeredFog;
    // The floor keeps the reciprocal finite for an end of 0. An end of 500 gives e 500, inverseE
    // 0.002 and o 1.
    const float overrideRange = std::max(overrideEnd, 0.000001f);
    const float e = overridden ? overrideRange : on ? fog->GetFogRange() : 0.0f;
    const float inverseE = overridden ? 1.0f / overrideRange : on ? fog->GetInvFogRange() : 0.0f;
    const float o = overridden ? 1.0f : on ? fog->GetMinFog() : 0.0f;
    if (mode == 1)
    {
        Float4 values = {0.0f, 1000000.0f, 0.000001f, 0.0f};
        if (layered)
        {
            // One point stands for the whole instance: the middle of the box in x and y, a quarter
            // of the way up in z.
            const CBox box = instance->m_pSource ? instance->m_pSource->m_BoundingBox : CBox{};
            const CVector3 local = {box.min.x + (box.max.x - box.min.x) * 0.5f,
                                    box.min.y + (box.max.y - box.min.y) * 0.5f,
                                    box.min.z + (box.max.z - box.min.z) * 0.25f};
            const CVector3 point = instance->m_WorldXForm.TransformPoint(local);
            const CCameraView* camera = rasterizer->GetCamera();
            const float distance = camera ? (point - camera->m_XForm.position).Length() : 0.0f;
            const float f = fog->ComputeRawFogFactor(fog->GetLayeredFogFactor(point), distance);
            // Picks the range at which linear fog gives the layered factor at this distance: 1 -
            // distance / reach = f. For a distance of 100 and f 0.75 the reach is 400. The small
            // terms keep both divisions finite when f is 1 or the distance 0.
            const float reach = distance / ((1.0f - f) + 0.0000001f);
            values = Float4{o, reach, 1.0f / (reach + 0.0000001f), 0.0f};
        }
        else if (on)
        {
            values = Float4{o, e, inverseE, 0.0f};
        }
        StageVector(kDrawFog, [&values] { return values; });
        return;
    }
    Float4 plane = {0.0f, 0.0f, 0.0f, 0.0f};
    Float4 constants = {0.0f, 0.0f, 0.0f, 0.0f};
    if (layered)
    {
        // The plane gives 0 at the layer's top and 1 at its bottom.
        const CXForm& world = instance->m_WorldXForm;
        const CVector3 bottom = world.WorldToLocal({0.0f, 0.0f, fog->GetParams().m_LayerBottom});
        const CVector3 top = world.WorldToLocal({0.0f, 0.0f, fog->GetParams().m_LayerTop});
        const CVector3 n = bottom - top;
        // Dividing by the squared length scales the plane to the layer's height. In an unturned
        // space with top 30 and bottom 10, n is (0, 0, -20) and l 400, so the plane is (0, 0,
        // -0.05, 1.5): 0 at 30, 0.5 at 20 and 1 at 10.
        float l = Vec3Dot(n, n);
        // Written as a negated test so that a NaN is caught as well as a layer without height.
        if (!(l > 0.00001f))
            l = 0.00001f;
        plane = Float4{n.x / l, n.y / l, n.z / l, -Vec3Dot(n, top) / l};
        constants = Float4{inverseE, o, fog->GetInvLayerRange(), 0.0f};
    }
    else if (on)
    {
        // This plane gives 1 at any position, which takes height out of the result.
        plane = Float4{0.0f, 0.0f, 0.0f, 1.0f};
        constants = Float4{inverseE, o, 0.0f, 0.0f};
    }
    StageVector(kDrawHeightFogPlane, [&plane] { return plane; });
    StageVector(kDrawHeightFogConst, [&constants] { return constants; });
}

// Needs SetInstanceConstants to have run for the same instance, as it builds on the light mode,
// palette and ambient cached there. A section that changes these updates the caches, so the next
// one is compared with it.
[[gnu::hot]] void CDynamicShader::SetSectionConstants(CRenderableInstance* instance,
                                                      int32_t section, CMaterial* material)
{
    if (!instance)
        return;
    SetSectionTextures(instance, section, material);
    if (Reads(kDrawAmbient))
    {
        const int32_t mode = LightingMode(instance, material);
        if (mode != m_CachedLightMode)
        {
            m_CachedLightMode = mode;
            StageLightConstants(instance, mode);
        }
    }
    if (Reads(kDrawUvTransform))
    {
        CMatrix4 uv;
        // The identity is loaded for a section without a transform, so that the one before it does
        // not carry over. Two rows are enough for u and v.
        if (!instance->GetUVTransform(section, uv))
            uv.SetIdentity();
        float rows[8];
        TransposedRows(uv, 2, rows);
        Stage(kDrawUvTransform, rows, 2);
    }

    // A capacity of 0 is a program without bones, whose registers from 0 up may hold other
    // constants that a palette would overwrite.
    if (m_BoneCapacity > 0)
        LoadBonePalette(instance, section);

    // An additive material (blend mode 0x100) is drawn at full alpha.
    const float alpha = material && (material->m_RenderFlags & CMaterial::kBlendModeMask) == 0x100
                            ? 1.0f
                            : instance->GetAlpha();
    // The alpha travels in w of the ambient register, so a change sends the whole register again.
    // After an additive section has left 1 there, a next one with alpha 0.5 differs and is
    // restaged.
    if (alpha != m_AmbientLight[3] && Reads(kDrawAmbient))
    {
        m_AmbientLight[3] = alpha;
        Stage(kDrawAmbient, m_AmbientLight, 1);
    }
    FlushConstants();
}

[[gnu::hot]] void CDynamicShader::SetSectionTextures(CRenderableInstance* instance, int32_t section,
                                                     CMaterial* material)
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    if (!rasterizer)
        return;
    const bool projected = m_Features[F::kLocalSecondUV] && !m_Features[F::kSecondUV];
    // The projected pass draws the texture of set 101 in place of the
    // section's own, blended as that texture's material asks.
    rasterizer->SetMaterialStage(0, projected ? instance->GetPassMaterial(section, 101) : material);
    if (instance->IsUntextured())
        return;
    // Stages are filled without holes: with no second texture the reflection cube takes stage 1,
    // otherwise stage 2.
    int32_t next = 1;
    CMaterial* second = nullptr;
    if (projected)
        second = instance->GetPassMaterial(section, 102);
    else if (m_Features[F::kSecondUV])
        second = instance->GetBatchLightmapMaterial(section);
    else if (m_Features[F::kOutputMode] && instance->m_pSource)
        second = instance->m_pSource->m_pRampMaterial;
    if (second)
        rasterizer->SetMaterialStage(next++, second);
    if (m_Features[F::kReflection] && material)
        if (platform::CGfxTexture* cube = rasterizer->GetCubeTexture(material, instance))
            rasterizer->SetReflectionStage(next++, cube, material);
    // Null goes to the stage after the last one used, so that a texture from an earlier draw is
    // not left there.
    rasterizer->SetMaterialStage(next, nullptr);
}

void CDynamicShader::LoadBonePalette(CRenderableInstance* instance, int32_t section)
{
    platform::CGfxDevice* device = Device();
    // Returns before the cache is touched: recording an index without sending its matrices would
    // make a later call skip the load.
    if (!device)
        return;
    const CRenderableInstance::CBonePalette* palette = instance->GetSectionBonePalette(section);
    const int32_t index = palette ? palette->m_Index : kNoSkin;
    // The index is taken to identify the palette within an instance, so neighbouring sections that
    // share one send it once.
    if (index == m_CachedPalette)
        return;
    m_CachedPalette = index;
    CMatrix4 identity;
    identity.SetIdentity();
    float rows[12];
    if (!palette)
    {
        TransposedRows(identity, 3, rows);
        device->SetVertexShaderConstantF(0, rows, 3);
        return;
    }
    // Bones past the program's capacity are dropped, which keeps the load inside the registers
    // meant for them. A bone takes three registers, so a capacity of 32 fills registers 0 to 95.
    const size_t count = std::min<size_t>(palette->m_Bones.size(), m_BoneCapacity);
    std::vector<float> registers(count * 12);
    for (size_t i = 0; i < count; ++i)
    {
        CMatrix4 matrix;
        const int32_t bone = palette->m_Bones[i];
        // A negative bone, or one without a matrix, gets the identity, so that the bones after it
        // keep their registers.
        if (bone < 0 || !instance->GetBoneWorldMatrix(bone, matrix))
            matrix = identity;
        TransposedRows(matrix, 3, &registers[i * 12]);
    }
    if (count)
        device->SetVertexShaderConstantF(0, registers.data(), uint32_t(count * 3));
}

// Derives the lookup tables of the draw path from the register maps and the feature record:
// m_DrawRegisters and the masks of unused light slots. It must run again whenever the maps or
// light counts change.
void CDynamicShader::MapLightRegisters()
{
    const ConstantIds& ids = Ids();
    // The order has to be that of EDrawConstant, because entry k fills m_DrawRegisters[k] and
    // staging indexes that table with the enumerator.
    const uint32_t drawIds[kDrawConstants] = {ids.worldViewProjection,
                                              ids.refraction,
                                              ids.alphaDistance,
                                              ids.normalOffset,
                                              ids.decompress,
                                              ids.offset,
                                              ids.facingUp,
                                              ids.cubeMatrix,
                                              ids.uvGen,
                                              ids.eyePosition,
                                              ids.eyeVector,
                                              ids.ambient,
                                              ids.fog,
                                              ids.heightFogPlane,
                                              ids.heightFogConst,
                                              ids.waveRef1,
                                              ids.waveAmt1,
                                              ids.waveDir1,
                                              ids.waveRef2,
                                              ids.waveAmt2,
                                              ids.waveDir2,
                                              ids.uvTransform};
    for (uint32_t k = 0; k < kDrawConstants; ++k)
        m_DrawRegisters[k] =
            drawIds[k] < CShaderCacheRecord::kConstants ? m_ConstantMap[drawIds[k]] : -1;

    // Goes to 0 below as soon as a light register lies outside the staged ones;
    // StageLightConstants then zeroes unused slots one by one.
    m_bSlotBitsUsable = 1;
    const auto slotBits = [this](const int32_t* registers, uint64_t* bits)
    {
        // Entries 0 and 1: the direction or position, and the diffuse colour.
        for (uint32_t entry = 0; entry < 2; ++entry)
        {
            const int32_t reg = registers[entry];
            if (reg < 0)
                continue; // never loaded
            if (uint32_t(reg) >= kStagedRegisters)
                m_bSlotBitsUsable = 0;
            else
                bits[reg >> 6] |= uint64_t(1) << (reg & 63);
        }
    };
    const uint32_t dirCount = std::min<uint32_t>(m_Features[F::kDirLights], kMaxLights);
    const uint32_t pointCount = std::min<uint32_t>(m_Features[F::kPointLights], kMaxLights);
    // Runs from the last slot down, so that entry k gathers the registers of slot k and of those
    // after it; entry kMaxLights stays empty. With three slots and one light used, entry 1 gives
    // the registers of slots 1 and 2 in one lookup.
    for (uint32_t k = kMaxLights + 1; k-- > 0;)
    {
        for (uint32_t word = 0; word < 2; ++word)
        {
            m_DirSlotBits[k][word] = k < kMaxLights ? m_DirSlotBits[k + 1][word] : 0;
            m_PointSlotBits[k][word] = k < kMaxLights ? m_PointSlotBits[k + 1][word] : 0;
        }
        if (k < dirCount)
            slotBits(m_DirLightMap[k], m_DirSlotBits[k]);
        if (k < pointCount)
            slotBits(m_PointLightMap[k], m_PointSlotBits[k]);
    }
}

void CDynamicShader::SetLightConstants(CRenderableInstance* instance, int32_t mode)
{
    StageLightConstants(instance, mode);
    FlushConstants();
}

// Sorts the instance's lights into the program's directional and point slots, adds to the ambient
// what gets no slot, and zeroes the slots left over. The ambient is also kept in m_AmbientLight,
// where SetSectionConstants can change the alpha alone.
[[gnu::hot]] void CDynamicShader::StageLightConstants(CRenderableInstance* instance, int32_t mode)
{
    if (!instance)
        return;
    const float s = g_ColorLightScale;
    const float* color = instance->m_Colour;
    const uint32_t dirCount = std::min<uint32_t>(m_Features[F::kDirLights], kMaxLights);
    const uint32_t pointCount = std::min<uint32_t>(m_Features[F::kPointLights], kMaxLights);
    uint32_t dirUsed = 0, pointUsed = 0;
    CVector3 ambient = {0.0f, 0.0f, 0.0f};
    float ambientAlpha = 0.0f;
    const CXForm& world = instance->m_WorldXForm;
    auto load = [this](int32_t reg, const float* values) { StageRegisters(reg, values, 1); };
    // Built in a vector register and stored whole, as StageVector.
    auto loadVector = [this](int32_t reg, const Float4& value)
    {
        float values[4];
        std::memcpy(values, &value, sizeof(value));
        StageRegisters(reg, values, 1);
    };

    if (mode != kModeUnlit && instance->m_pLighting)
    {
        instance->m_pLighting->GatherLights(8, 64, m_Lights);
        for (CLight* light : m_Lights)
        {
            // A light that does not reach the instance takes no register
            // from one that does, as with the fixed-function lights.
            if (!light || light->m_Attenuation == 0.0f)
                continue;
            const CVector3 lit = light->GetColor() * (light->m_Attenuation * s);
            if (light->m_Type == kAmbientLight)
            {
                ambient += lit;
                continue;
            }
            const bool directional = light->m_Type == kDirectionalLight;
            const bool point = light->m_Type == kPointLight || light->m_Type == kSpotLight;
            if (!directional && !point)
                continue;
            // A light beyond the program's slots is not lost but adds its whole colour to the
            // ambient. With one directional slot, the first directional light that needs it takes
            // it and the second is folded in.
            const bool full = directional ? dirUsed >= dirCount : pointUsed >= pointCount;
            if ((light->m_Flags & CLight::kFlagAmbientOnly) || full)
                ambient += lit;
            else if (mode == kModeFoldAll)
                ambient += light->GetContributionAt(world.position) * s;
            else
            {
                // The instance's colour is multiplied in here for lights with a slot; the ambient
                // gets it once, after the lights are summed.
                const Float4 diffuse = {lit.x * color[0], lit.y * color[1], lit.z * color[2],
                                        color[3]};
                if (directional)
                {
                    const CVector3 d = -world.WorldToLocalVector(light->GetWorldXForm().Row(0));
                    loadVector(GetDirLightRegister(dirUsed, 1), diffuse);
                    loadVector(GetDirLightRegister(dirUsed, 0), Float4{d.x, d.y, d.z, 0.0f});
                    ++dirUsed;
                }
                else
                {
                    const CVector3 p = world.WorldToLocal(light->GetWorldXForm().position);
                    loadVector(GetPointLightRegister(pointUsed, 1), diffuse);
                    loadVector(GetPointLightRegister(pointUsed, 0), Float4{p.x, p.y, p.z, 0.0f});
                    ++pointUsed;
                }
            }
        }
        // The list is a member reused from draw to draw, emptied here so that it holds no light
        // pointers past this call.
        m_Lights.clear();
        const CVector3 own = instance->m_pLighting->m_AmbientColor * s;
        // The instance's own ambient is a floor, not an addition: gathered (0.2, 0.5, 0.1) and own
        // (0.3, 0.3, 0.3) give (0.3, 0.5, 0.3).
        ambient = {std::max(ambient.x, own.x), std::max(ambient.y, own.y),
                   std::max(ambient.z, own.z)};
        ambient = {ambient.x * color[0], ambient.y * color[1], ambient.z * color[2]};
        ambientAlpha = color[3];
    }
    else
    {
        // The plain colour goes out through the ambient, and as no light took a slot, all of the
        // program's slots are zeroed below.
        ambient = {s * color[0], s * color[1], s * color[2]};
        ambientAlpha = instance->GetAlpha();
    }
    // The slots no light took are zeroed, register by register when one of
    // them lies past the staged ones (those go to the device at once).
    if (m_bSlotBitsUsable)
    {
        for (uint32_t word = 0; word < 2; ++word)
        {
            // The entry at the number of lights used covers the slots after them, so one OR finds
            // the registers to clear for both kinds of light.
            const uint64_t none = m_DirSlotBits[dirUsed][word] | m_PointSlotBits[pointUsed][word];
            m_StagedBits[word] |= none;
            // Run by run of neighbouring registers (the slots' registers
            // mostly lie together), one 16-byte store each: a string store
            // over the few registers of a run costs more to start.
            for (uint64_t bits = none; bits;)
            {
                const uint32_t first = uint32_t(std::countr_zero(bits));
                const uint32_t end = first + uint32_t(std::countr_one(bits >> first));
                // As in PlanFlush, a run that reaches bit 63 must not lead to a shift by 64.
                bits = end >= 64 ? 0 : bits & (~uint64_t(0) << end);
                const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
                for (uint32_t r = word * 64 + first; r < word * 64 + end; ++r)
                    std::memcpy(m_Staged[r], &zero, sizeof(zero));
            }
        }
    }
    else
    {
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (; dirUsed < dirCount; ++dirUsed)
        {
            load(GetDirLightRegister(dirUsed, 1), none);
            load(GetDirLightRegister(dirUsed, 0), none);
        }
        for (; pointUsed < pointCount; ++pointUsed)
        {
            load(GetPointLightRegister(pointUsed, 1), none);
            load(GetPointLightRegister(pointUsed, 0), none);
        }
    }
    const Float4 ambientLight = {ambient.x, ambient.y, ambient.z, ambientAlpha};
    std::memcpy(m_AmbientLight, &ambientLight, sizeof(ambientLight));
    StageVector(kDrawAmbient, [&ambientLight] { return ambientLight; });
}
