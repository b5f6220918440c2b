// The rasterizer's state cache: render states, the shaders, instance and
// section constants in use, culling, blending, depth, fog, texture
// addressing and filtering, and the gamma ramp. Each setter sends the device
// only what it does not hold already.
#include "render/D3DRasterizer.h"

#include "core/Settings.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "render/BufferInterface.h"
#include "render/RenderableInstance.h"
#include "render/ShaderInterface.h"
#include "render/VertexBufferManager.h"
#include "render/VertexShaderManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using platform::GfxBlend;
using platform::GfxCull;
using platform::GfxRenderState;
using platform::GfxSamplerState;
using platform::GfxTextureAddress;
using platform::GfxTextureFilter;

namespace
{
// Without options the scalar is 1.0, which puts SetTextureFilter on its highest settings: linear
// mips and an anisotropy of 4, as far as the device's caps allow.
float DetailScalar()
{
    const CRenderOptions* options = CSettings::GetRenderOptions();
    return options ? options->m_DetailScalar : 1.0f;
}

// What one blend mode sends. The fog member is the FogEnable value itself, 0 or 1, so choosing a
// blend mode also switches fog.
struct BlendStates
{
    uint32_t fog;
    GfxBlend source;
    GfxBlend destination;
};

// The mode is matched as a whole value, not bit by bit, so a combination not listed falls to the
// default of ordinary alpha blending with fog. For example 0x200000 gives Zero and SrcColor, which
// multiplies what is on the target by the source colour, while 0x100000 adds the source scaled by
// its alpha.
BlendStates BlendStatesFor(uint32_t mode)
{
    switch (mode)
    {
    case 0x000001:
        return {0, GfxBlend::Zero, GfxBlend::InvSrcColor};
    case 0x100000:
        return {0, GfxBlend::SrcAlpha, GfxBlend::One};
    case 0x100001:
        return {1, GfxBlend::Zero, GfxBlend::InvSrcColor};
    case 0x200000:
        return {0, GfxBlend::Zero, GfxBlend::SrcColor};
    case 0x200001:
        return {0, GfxBlend::Zero, GfxBlend::InvSrcAlpha};
    case 0x300000:
        return {0, GfxBlend::One, GfxBlend::One}; // additive light is not fogged
    case 0x300001:
        return {1, GfxBlend::One, GfxBlend::InvSrcAlpha};
    default:
        return {1, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha};
    }
}
} // namespace

// Sends without comparing; callers that keep a cache compare first. With no device the value is
// dropped, though a caller's cache may already hold it, which is why SetDefaultRenderStates has to
// run once a device exists.
void CD3DRasterizer::SendRenderState(GfxRenderState state, uint32_t value)
{
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->SetRenderState(state, value);
}

// Skips the comparison that SetZCompareFunction makes, so that SetDefaultRenderStates can send the
// remembered function again to a device that has lost it.
void CD3DRasterizer::SendZCompareFunction(uint32_t function)
{
    SendRenderState(GfxRenderState::ZFunc, function);
    m_ZCompareFunction = function;
}

// Brings the device and the caches to one known state. Each cache is either set to the value sent
// here or to -1, which matches no real setting, so the next setter call goes through. The depth
// compare function, the LOD bias offset and the mirror and inversion flags keep their values and
// are sent again from memory.
void CD3DRasterizer::SetDefaultRenderStates()
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    // What the device holds after a creation or reset is not what the caches
    // remember: forget them, and send every state below.
    for (int32_t& mode : m_StageFilterMode)
        mode = -1;
    // Both flags are raised before EnableBufferWrites(true) below, because that method combines
    // its argument with the current flag: had a material left writes off, they would stay off.
    m_bDepthWritesWanted = 1;
    m_bDepthWritesCurrent = 1;

    EnableDrawing(true);
    EnableFog(true);
    // The modes were set to -1 above; otherwise SetTextureFilter would find mode 0 already
    // recorded and send nothing to the new device state.
    for (int32_t stage = 0; stage < kFilterStages; ++stage)
        SetTextureFilter(0, stage);
    SetCullMode(true);
    EnableZBuffer(true, 0);
    EnableBufferWrites(true);
    SendRenderState(GfxRenderState::AlphaBlendEnable, 1);
    SendRenderState(GfxRenderState::SrcBlend, uint32_t(GfxBlend::SrcAlpha));
    SendRenderState(GfxRenderState::DestBlend, uint32_t(GfxBlend::InvSrcAlpha));
    SendRenderState(GfxRenderState::DitherEnable, 1);
    SendRenderState(GfxRenderState::SpecularEnable, 0);
    SendRenderState(GfxRenderState::RangeFogEnable, 1);
    SendRenderState(GfxRenderState::NormalizeNormals, 1);
    SendRenderState(GfxRenderState::Lighting, 0);
    SendRenderState(GfxRenderState::ShadeMode, uint32_t(platform::GfxShade::Gouraud));
    // Only a device with mixed processing can change between hardware and software vertices, so
    // the call is kept from the others.
    if (m_pDevice->IsMixedVertexProcessing())
        device->SetSoftwareVertexProcessing(false);
    SendRenderState(GfxRenderState::FillMode, uint32_t(platform::GfxFill::Solid));
    // With a reference of 0 and GreaterEqual the alpha test passes every pixel, so it can stay
    // enabled and takes effect only once a higher reference is set.
    SendRenderState(GfxRenderState::AlphaRef, 0);
    SendRenderState(GfxRenderState::AlphaFunc, uint32_t(platform::GfxCompare::GreaterEqual));
    SendRenderState(GfxRenderState::AlphaTestEnable, 1);
    SendRenderState(GfxRenderState::ColorVertex, 1);
    SendRenderState(GfxRenderState::FogEnable, 1);
    SendRenderState(GfxRenderState::ZWriteEnable, 1);
    // Stage 0 is left out because SetTextureAddressing looks after it; its cache is set to -1
    // below so that the next call sends.
    for (uint32_t stage = 1; stage <= 3; ++stage)
    {
        device->SetSamplerState(stage, GfxSamplerState::AddressU,
                                uint32_t(GfxTextureAddress::Clamp));
        device->SetSamplerState(stage, GfxSamplerState::AddressV,
                                uint32_t(GfxTextureAddress::Clamp));
    }
    m_Material = platform::GfxMaterial();
    m_Material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m_Material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    m_Material.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    device->SetMaterial(m_Material);
    // A bias of 0 makes the sum of bias and offset equal to the offset alone, which is the value
    // sent to the sampler below.
    m_MipLodBias = 0.0f;
    // The setters widen their 32-bit argument to 64 bits before comparing, so -1 can't equal any
    // flags or mode, not even 0xFFFFFFFF.
    m_TextureAddressFlags = -1;
    m_BlendMode = -1;
    m_AlphaRef = -1;
    // Agrees with the AlphaBlendEnable of 1 sent above.
    m_bAlphaBlending = 1;
    device->SetSamplerState(0, GfxSamplerState::MipMapLodBias,
                            platform::GfxFloatBits(m_LodBiasOffset));
    // Sends the function last chosen rather than a fixed default, so a depth convention set
    // earlier survives a device reset.
    SendZCompareFunction(m_ZCompareFunction);
}

// Makes a shader and its buffers current, comparing the shader, the vertex buffer and the index
// buffer separately and sending only those that differ. A null shader unbinds everything, whatever
// buffers come with it. The comparisons hold only while the cached pointers agree with the device,
// so code that binds directly must go through UnbindDevice and ForgetShaders, or through
// ClearShadersKeepingBindings.
void CD3DRasterizer::SetShaders(CShaderInterface* shader, platform::CGfxBuffer* vertexBuffer,
                                platform::CGfxBuffer* indexBuffer)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    if (!shader)
    {
        UnbindDevice(device);
        ForgetShaders();
        return;
    }

    // The shader's buffer format, looked up only when something is bound:
    // a repeated shader with the same buffers sends nothing.
    CBufferInterface* format = nullptr;
    if (shader != m_pCurrentShader || vertexBuffer != m_pCurrentVertexBuffer)
        format = m_pBufferManager->GetFormat(shader->GetDeclarationIndex());
    if (m_bDeviceBindingsKept)
    {
        // After a clear that kept the device's bindings: the ones this
        // shader and these buffers are bound with from a clear are taken as
        // they stand, and any others are unbound first, as the clear would
        // have.
        m_bDeviceBindingsKept = 0;
        if (HoldsBindings(device, shader, vertexBuffer, indexBuffer, format))
        {
            // Filling the caches makes the program, format code and buffer comparisons below find
            // nothing to send. m_pCurrentShader is left null on purpose, so the shader block still
            // runs and its states are checked. The counter goes up here because the skipped
            // SetVertexShader would have raised it.
            m_pCurrentVertexShader = shader->GetVertexShader();
            m_CurrentFVF = m_pCurrentVertexShader ? 0 : (format ? format->GetFVF() : 0);
            m_pCurrentVertexBuffer = vertexBuffer;
            m_pCurrentIndexBuffer = indexBuffer;
            if (m_pCurrentVertexShader)
                ++m_FrameStats[4];
        }
        else
        {
            // Unbinding leaves the device as ForgetShaders left the caches, with null pointers and
            // kNoFVFShader, so the comparisons below are true again.
            UnbindDevice(device);
        }
    }
    if (shader != m_pCurrentShader)
    {
        m_pCurrentShader = shader;
        // Constants belong to the shader that received them. Forgetting the instance, source and
        // section makes SetInstance and SetSectionConstants send theirs again to the new shader.
        m_pCurrentInstance = nullptr;
        m_bInstanceKeyValid = 0;
        m_pCurrentSource = nullptr;
        m_CurrentSection = -1;
        platform::CGfxVertexShader* vertexShader = shader->GetVertexShader();
        if (vertexShader != m_pCurrentVertexShader)
        {
            device->SetVertexShader(vertexShader);
            m_pCurrentVertexShader = vertexShader;
            ++m_FrameStats[4];
        }
        // The device has no pixel programs: every shader's pixel stage is
        // the fixed-function one.
        const uint32_t fvf = vertexShader ? 0 : (format ? format->GetFVF() : 0);
        if (fvf != m_CurrentFVF)
        {
            // A vertex program reads its format's declaration, or for a
            // format without one the layout of its code; code 0 names no
            // layout.
            if (fvf)
                device->SetFVF(fvf);
            else if (format && format->GetDeclaration())
                device->SetVertexDeclaration(format->GetDeclaration());
            else if (format && format->GetFVF())
                device->SetFVF(format->GetFVF());
            m_CurrentFVF = fvf;
        }
        // On a mixed device each shader change also picks the processing: a shader that is not
        // marked as hardware gets software vertices.
        if (m_pDevice->IsMixedVertexProcessing())
            device->SetSoftwareVertexProcessing(!shader->IsHardware());
        ApplyShaderStates(device, shader);
        // A shader may set the base stage's states of its own.
        ForgetStageMaterial(0);
    }
    if (vertexBuffer != m_pCurrentVertexBuffer)
    {
        m_pCurrentVertexBuffer = vertexBuffer;
        // The stride comes from the shader's format, and is 0 when there is none. The declaration
        // follows because, with vertices bound, it takes precedence over the code the shader block
        // may have set; HoldsBindings tests for the same precedence.
        device->SetStreamSource(0, vertexBuffer, 0, format ? format->GetStride() : 0);
        if (format && format->GetDeclaration())
            device->SetVertexDeclaration(format->GetDeclaration());
    }
    if (indexBuffer != m_pCurrentIndexBuffer)
    {
        m_pCurrentIndexBuffer = indexBuffer;
        device->SetIndices(indexBuffer);
    }
}

// Forgets the caches but leaves the device as it is, and raises the flag that makes the next
// SetShaders compare with the device itself. This saves unbinding and rebinding when the next pass
// starts with the same shader and buffers. A null shader next still unbinds, and drops the flag.
void CD3DRasterizer::ClearShadersKeepingBindings()
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    ForgetShaders();
    m_bDeviceBindingsKept = 1;
}

// Touches only the caches, never the device, so a caller must also unbind the device or raise
// m_bDeviceBindingsKept. The mirror flag goes too, so culling starts from an unmirrored world
// until an instance or matrix sets it.
void CD3DRasterizer::ForgetShaders()
{
    m_pCurrentShader = nullptr;
    m_pCurrentVertexShader = nullptr;
    m_CurrentFVF = kNoFVFShader;
    m_pCurrentIndexBuffer = nullptr;
    m_pCurrentVertexBuffer = nullptr;
    m_pCurrentInstance = nullptr;
    m_bInstanceKeyValid = 0;
    m_pCurrentSource = nullptr;
    m_CurrentSection = -1;
    m_bWorldMirrored = 0;
    ForgetStageMaterial(0);
}

// Puts the device in the state that the values left by ForgetShaders describe. The two belong
// together: changing what one resets means changing the other.
void CD3DRasterizer::UnbindDevice(platform::CGfxDevice* device)
{
    m_bDeviceBindingsKept = 0;
    // Every pass of a frame starts with a clear, mostly of a clear: the
    // device is asked only when it holds a binding (its declaration for the
    // code is the only one with that code).
    const platform::GfxDeviceState& held = device->GetState();
    const platform::GfxStreamSource& stream = held.Streams[0];
    if (held.VertexShader || held.Indices || stream.Buffer || stream.Offset || stream.Stride ||
        device->GetFVF() != kNoFVFShader)
    {
        device->SetVertexShader(nullptr);
        device->SetFVF(kNoFVFShader);
        device->SetIndices(nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
    }
}

bool CD3DRasterizer::HoldsBindings(platform::CGfxDevice* device, CShaderInterface* shader,
                                   platform::CGfxBuffer* vertexBuffer,
                                   platform::CGfxBuffer* indexBuffer, CBufferInterface* format)
{
    // What SetShaders leaves on a device a clear unbound: the shader's
    // program, the buffers (the vertices with their format's stride), and
    // the declaration of its format when vertices are bound, else of its
    // code (none for a program), else the clear's. A code's declaration is
    // the only one with that code.
    const platform::GfxDeviceState& held = device->GetState();
    platform::CGfxVertexShader* vertexShader = shader->GetVertexShader();
    const platform::GfxStreamSource& stream = held.Streams[0];
    // Without vertices the expected stride is 0, as the null stream set by UnbindDevice leaves it.
    const uint32_t stride = vertexBuffer && format ? format->GetStride() : 0;
    if (held.VertexShader != vertexShader || held.Indices != indexBuffer ||
        stream.Buffer != vertexBuffer || stream.Offset != 0 || stream.Stride != stride)
        return false;
    platform::CGfxVertexDeclaration* declaration = format ? format->GetDeclaration() : nullptr;
    const uint32_t code = format ? format->GetFVF() : 0;
    const uint32_t fvf = vertexShader ? 0 : code;
    // These tests follow the order in which SetShaders would have sent things. Take a program with
    // no vertices and a format that has a code but no declaration: fvf is 0, both middle tests are
    // passed over, and the last line expects the format's code, which SetShaders would have sent
    // for the program. If that code is 0 as well, nothing was sent and the clear's kNoFVFShader
    // must still be there.
    if (vertexBuffer && declaration)
        return held.Declaration == declaration;
    if (fvf)
        return device->GetFVF() == fvf;
    if (declaration)
        return held.Declaration == declaration;
    return device->GetFVF() == (code ? code : kNoFVFShader);
}

void CD3DRasterizer::ApplyShaderStates(platform::CGfxDevice* device, CShaderInterface* shader)
{
    // A shader becomes current again after every clear (each frame's
    // passes, each world matrix set), often with the device still holding
    // what it set the last time: its states are kept while the device's
    // versions of them and the values they come from are as they were.
    auto stageVersions = [device, stages = shader->GetColorStages()]
    {
        uint64_t sum = 0; // of counts that only grow: any change moves it
        // Visits the set bits from the lowest up, clearing one each time: stages 0b101 adds the
        // version of stage 0, then that of stage 2.
        for (uint32_t bits = stages; bits; bits &= bits - 1)
            sum += device->GetStageVersion(uint32_t(std::countr_zero(bits)));
        return sum;
    };
    CShaderInterface::CAppliedStates& applied = shader->GetAppliedStates();
    uint64_t inputs = 0;
    // All four conditions must hold to keep the states. A shader whose GetStateInputs returns
    // false can't vouch for its inputs and is applied in full each time.
    if (applied.m_VertexVersion == device->GetVertexStateVersion() &&
        applied.m_StageVersions == stageVersions() && shader->GetStateInputs(inputs) &&
        inputs == applied.m_Inputs)
    {
        shader->KeepStates();
        return;
    }
    shader->ApplyStates();
    // The versions are read after ApplyStates so that they include the changes it made itself;
    // read before, they would seem out of date at the next check and the states would never be
    // kept.
    applied.m_VertexVersion = device->GetVertexStateVersion();
    applied.m_StageVersions = stageVersions();
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] void CD3DRasterizer::SetInstance(CRenderableInstance* instance)
{
    const uint32_t counter = instance ? instance->m_ChangeCounter : 0;
    if (m_bInstanceKeyValid && instance == m_pCurrentInstance &&
        counter == m_CurrentInstanceCounter)
        return;
    if (instance)
    {
        CRenderableSource* source = instance->m_pSource;
        const CGeometryBuffer* geometry = source ? source->m_pGeometry : nullptr;
        // The buffers found last time are used again while the whole key matches. The geometry's
        // handles and the manager's generation are part of it, so buffers that were remade for the
        // same source are looked up again instead of being taken from stale pointers.
        const CSourceBuffersKey key{source,
                                    geometry,
                                    source ? source->GetShader() : nullptr,
                                    geometry ? geometry->m_VertexBufferHandle : -3,
                                    geometry ? geometry->m_IndexBufferHandle : -3,
                                    m_pBufferManager->GetGeneration()};
        if (!(key == m_SourceBuffersKey))
        {
            m_pBufferManager->GetSourceBuffers(source, m_pSourceVertexBuffer, m_pSourceIndexBuffer);
            m_SourceBuffersKey = key;
        }
        // The shader depends on the pass kind as well as the source, so it is asked for even when
        // the buffers are unchanged. Without a source it is null, and SetShaders then unbinds.
        CShaderInterface* shader =
            source ? source->GetShaderForPass(instance->GetShaderPassKind()) : nullptr;
        // The next instance of a source mostly keeps the shader and buffers
        // bound, with which SetShaders would do nothing.
        if (!shader || shader != m_pCurrentShader ||
            m_pSourceVertexBuffer != m_pCurrentVertexBuffer ||
            m_pSourceIndexBuffer != m_pCurrentIndexBuffer)
            SetShaders(shader, m_pSourceVertexBuffer, m_pSourceIndexBuffer);
        m_pCurrentSource = source;
    }
    else
    {
        SetShaders(nullptr, nullptr, nullptr);
    }
    // Recorded after SetShaders, which clears these same fields on a shader change. The section
    // goes to -1 so that the new instance's first section is sent even if its number equals the
    // last one.
    m_pCurrentInstance = instance;
    m_CurrentInstanceCounter = counter;
    m_bInstanceKeyValid = 1;
    m_CurrentSection = -1;
    UpdateMirrorFromInstance(instance);
    // The base stage follows the instance too (its fade, solid pass and
    // handedness): SetMaterialStage compares them and sends it again only
    // when one changed.
    if (m_pCurrentShader && instance)
        m_pCurrentShader->SetInstanceConstants(instance);
}

// Only the section number is compared, not the texture. Within one instance a section must
// therefore keep its texture; a change of instance or shader resets the number and lets the
// constants through again.
[[gnu::hot]] void CD3DRasterizer::SetSectionConstants(CMaterial* texture, int32_t section)
{
    if (!m_pCurrentShader || section == m_CurrentSection)
        return;
    m_CurrentSection = section;
    m_pCurrentShader->SetSectionConstants(m_pCurrentInstance, section, texture);
}

// Records the flag without sending anything. It reaches the device when a cull value is next
// computed and sent. No instance counts as unmirrored.
void CD3DRasterizer::UpdateMirrorFromInstance(CRenderableInstance* instance)
{
    m_bWorldMirrored =
        (instance && (instance->m_Flags & CRenderableInstance::kFlagMirrored)) ? 1 : 0;
}

// Takes the determinant of the upper-left 3 x 3 part, which is negative when an odd number of axes
// is flipped. A scale of (-1, 1, 1) gives -1 and counts as mirrored, while (-1, -1, 1) gives 1, a
// mere rotation, and does not. Translation plays no part, and a flattened matrix with determinant
// 0 counts as unmirrored.
void CD3DRasterizer::UpdateMirrorFromMatrix(const CMatrix4& matrix)
{
    const float(&m)[4][4] = matrix.m;
    const float determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                              m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                              m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    m_bWorldMirrored = determinant < 0.0f ? 1 : 0;
}

// A mirror reverses the winding of triangles on screen, and two mirrors cancel out, so only
// whether camera and world agree matters. With an unmirrored camera, a mirrored world and no
// inversion, sameHandedness is false and the result is CW; turning the inversion on makes it CCW.
[[gnu::hot]] uint32_t CD3DRasterizer::ComputeCullValue() const
{
    if (!m_bCullingOn)
        return uint32_t(GfxCull::None);
    const bool sameHandedness = m_bCameraMirrored == m_bWorldMirrored;
    const bool counterClockwise = sameHandedness != (m_bCullInversion != 0);
    return uint32_t(counterClockwise ? GfxCull::CCW : GfxCull::CW);
}

// Sent without a comparison, so calling it again after a mirror or inversion flag has changed
// brings the device up to date. m_CullValue keeps what was sent.
void CD3DRasterizer::SetCullMode(bool on)
{
    m_bCullingOn = on ? 1 : 0;
    m_CullValue = ComputeCullValue();
    SendRenderState(GfxRenderState::CullMode, m_CullValue);
}

// Sends fog together with the two blend factors, so a change of mode overrides what EnableFog set
// before.
void CD3DRasterizer::SetBlendMode(uint32_t mode)
{
    if (int64_t(mode) == m_BlendMode)
        return;
    m_BlendMode = mode;
    const BlendStates states = BlendStatesFor(mode);
    SendRenderState(GfxRenderState::FogEnable, states.fog);
    SendRenderState(GfxRenderState::SrcBlend, uint32_t(states.source));
    SendRenderState(GfxRenderState::DestBlend, uint32_t(states.destination));
}

// Keeps two flags: what the caller wants and what the device has. Turning writes off acts at once,
// but turning them on does not lift a block: if a material has them off, current stays 0 here and
// SetMaterialDepthWrite(true) brings them back.
void CD3DRasterizer::EnableBufferWrites(bool on)
{
    m_bDepthWritesWanted = on ? 1 : 0;
    m_bDepthWritesCurrent = (m_bDepthWritesCurrent && on) ? 1 : 0;
    SendRenderState(GfxRenderState::ZWriteEnable, m_bDepthWritesCurrent);
}

// A material can hold writes back but can't force them: they are on only when it allows them and
// EnableBufferWrites wants them. The device is told only when the outcome changes.
void CD3DRasterizer::SetMaterialDepthWrite(bool allow)
{
    const uint8_t writes = (allow && m_bDepthWritesWanted) ? 1 : 0;
    if (writes == m_bDepthWritesCurrent)
        return;
    m_bDepthWritesCurrent = writes;
    SendRenderState(GfxRenderState::ZWriteEnable, writes);
}

// Turning the test off prints a warning but is still carried out.
void CD3DRasterizer::EnableZBuffer(bool on, uint32_t /*word*/)
{
    if (!on)
        DebugPrintf("CD3DRasterizer: warning set EnableZBuffer to false -- use "
                    "SetZCompareFunction() and EnableBufferWrites() instead!\n");
    SendRenderState(GfxRenderState::ZEnable, on ? 1 : 0);
}

void CD3DRasterizer::SetZCompareFunction(uint32_t function)
{
    if (function == m_ZCompareFunction)
        return;
    SendZCompareFunction(function);
}

// Goes past the blend cache. Setting the current blend mode again afterwards does nothing to fog,
// since SetBlendMode returns early; a different mode does replace it.
void CD3DRasterizer::EnableFog(bool on)
{
    SendRenderState(GfxRenderState::FogEnable, on ? 1 : 0);
}

void CD3DRasterizer::SetFogColor(uint32_t color)
{
    SendRenderState(GfxRenderState::FogColor, color);
}

void CD3DRasterizer::SetWireframe(bool on)
{
    SendRenderState(GfxRenderState::FillMode,
                    uint32_t(on ? platform::GfxFill::Wireframe : platform::GfxFill::Solid));
}

void CD3DRasterizer::SetColorWriteMask(uint32_t mask)
{
    SendRenderState(GfxRenderState::ColorWriteEnable, mask);
}

// Bits 0x10000 and 0x40000 clamp or mirror u, and 0x20000 and 0x80000 do so for v; clamping wins
// when both are set, and neither means wrapping. For example 0x90000 clamps u and mirrors v. The
// whole word is compared, so a change in other bits only sends the same addressing again.
void CD3DRasterizer::SetTextureAddressing(uint32_t flags)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || int64_t(flags) == m_TextureAddressFlags)
        return;
    m_TextureAddressFlags = flags;
    const GfxTextureAddress u = (flags & 0x10000)   ? GfxTextureAddress::Clamp
                                : (flags & 0x40000) ? GfxTextureAddress::Mirror
                                                    : GfxTextureAddress::Wrap;
    const GfxTextureAddress v = (flags & 0x20000)   ? GfxTextureAddress::Clamp
                                : (flags & 0x80000) ? GfxTextureAddress::Mirror
                                                    : GfxTextureAddress::Wrap;
    device->SetSamplerState(0, GfxSamplerState::AddressU, uint32_t(u));
    device->SetSamplerState(0, GfxSamplerState::AddressV, uint32_t(v));
}

// m_MipLodBias keeps the bias without the offset, so either part can change alone and the sum be
// formed again. A bias of -0.5 with an offset of 0.25 sends -0.25, passed as the float's bits
// because sampler values are integers.
void CD3DRasterizer::SetMipLodBias(float bias)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || bias == m_MipLodBias)
        return;
    m_MipLodBias = bias;
    device->SetSamplerState(0, GfxSamplerState::MipMapLodBias,
                            platform::GfxFloatBits(bias + m_LodBiasOffset));
}

// The offset is stored even without a device; SetDefaultRenderStates sends it once there is one.
void CD3DRasterizer::SetLodBiasOffset(float offset)
{
    m_LodBiasOffset = offset;
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->SetSamplerState(0, GfxSamplerState::MipMapLodBias,
                                platform::GfxFloatBits(m_MipLodBias + m_LodBiasOffset));
}

// Modes 0 and 4 filter according to the detail setting, and mode 2 is linear when shrinking but
// point-sampled when enlarging and between mips. Other modes are recorded and send nothing. The
// detail setting is read only when a stage's mode changes, so a new setting shows after the cached
// mode differs or has been reset.
void CD3DRasterizer::SetTextureFilter(int32_t mode, int32_t stage)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || stage < 0 || stage >= kFilterStages || m_StageFilterMode[stage] == mode)
        return;
    m_StageFilterMode[stage] = mode;
    const platform::GfxCaps& caps = m_pDevice->m_Caps;
    const uint32_t s = uint32_t(stage);
    if (mode == 0 || mode == 4)
    {
        const float detail = DetailScalar();
        // Linear filters go first as the fallback; the anisotropic ones below replace them only
        // where the caps allow.
        device->SetSamplerState(s, GfxSamplerState::MinFilter, uint32_t(GfxTextureFilter::Linear));
        device->SetSamplerState(s, GfxSamplerState::MagFilter, uint32_t(GfxTextureFilter::Linear));
        const bool linearMips = detail > 0.3f && caps.MipLinearFilter;
        device->SetSamplerState(
            s, GfxSamplerState::MipFilter,
            uint32_t(linearMips ? GfxTextureFilter::Linear : GfxTextureFilter::Point));
        // Detail 0.2 gives 1, 0.5 gives 2, and 0.75 or more gives 4. The device's limit then caps
        // it, a reported limit of 0 counting as 1 so that the result never falls below 1.
        uint32_t anisotropy = detail < 0.25f ? 1 : detail < 0.75f ? 2 : 4;
        anisotropy = std::min(anisotropy, std::max<uint32_t>(caps.MaxAnisotropy, 1));
        m_Anisotropy = anisotropy;
        if (anisotropy > 1)
        {
            if (caps.MinAnisotropic)
            {
                device->SetSamplerState(s, GfxSamplerState::MinFilter,
                                        uint32_t(GfxTextureFilter::Anisotropic));
                device->SetSamplerState(s, GfxSamplerState::MaxAnisotropy, anisotropy);
            }
            if (caps.MagAnisotropic)
            {
                device->SetSamplerState(s, GfxSamplerState::MagFilter,
                                        uint32_t(GfxTextureFilter::Anisotropic));
                device->SetSamplerState(s, GfxSamplerState::MaxAnisotropy, anisotropy);
            }
        }
    }
    else if (mode == 2)
    {
        device->SetSamplerState(s, GfxSamplerState::MinFilter, uint32_t(GfxTextureFilter::Linear));
        device->SetSamplerState(s, GfxSamplerState::MagFilter, uint32_t(GfxTextureFilter::Point));
        device->SetSamplerState(s, GfxSamplerState::MipFilter, uint32_t(GfxTextureFilter::Point));
    }
}

// Builds one curve for all three channels by raising each level to 1 / gamma. The ends stay at 0
// and 65535 whatever the gamma; with gamma 2, entry 64 becomes about 32831, half brightness from a
// quarter level. The negated test also turns away a gamma that is not a number.
void CD3DRasterizer::SetGamma(float gamma)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || !(gamma > 0.0f))
        return;
    platform::GfxGammaRamp ramp;
    const float exponent = 1.0f / gamma;
    for (int i = 0; i < 256; ++i)
    {
        const float value = 65535.0f * std::pow(float(i) / 255.0f, exponent);
        // The bound keeps the value within 16 bits, since converting a float beyond the range is
        // undefined.
        const auto entry = static_cast<uint16_t>(std::min(value, 65535.0f));
        ramp.Red[i] = ramp.Green[i] = ramp.Blue[i] = entry;
    }
    device->SetGammaRamp(ramp);
}
