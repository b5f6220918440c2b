// The rasterizer on a real device: an offscreen window with Mesa's software
// GL. The device's counters tell which state calls reached it.
#include "render/D3DRasterizer.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "core/math/Matrix4.h"
#include "platform/DebugPrint.h"
#include "platform/Window.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "render/BufferInterface.h"
#include "render/D3DDevice.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "render/ShaderInterface.h"
#include "render/VertexBufferManager.h"
#include "render/VertexShaderManager.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/DisplayModeList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using platform::GfxBlend;
using platform::GfxRenderState;
using platform::GfxSamplerState;
using platform::GfxTextureAddress;
using platform::GfxTextureFilter;
using RS = platform::GfxRenderState;

namespace
{
// A shader that counts what the rasterizer asks of it.
class CCountingShader final : public CShaderInterface
{
public:
    // The format is what GetDeclarationIndex hands back. Tests that bind vertices pass 2 or 4, an
    // index into the buffer manager's format table, so that the rasterizer can find a declaration.
    // The instance test passes -1, since it supplies no buffers of its own.
    explicit CCountingShader(int32_t format) : m_Format(format) { m_bHardware = 1; }
    uint32_t GetShaderId() override { return 3; }
    int32_t GetDeclarationIndex() override { return m_Format; }
    void Create() override { m_bValid = 1; }
    void ApplyStates() override { ++m_Applied; }
    void SetInstanceConstants(CRenderableInstance*) override { ++m_InstanceConstants; }
    void SetSectionConstants(CRenderableInstance*, int32_t, CMaterial*) override { ++m_Sections; }

    int32_t m_Format;
    // The three counters only ever grow, so a test either compares them with a running total or
    // takes the value before a call and checks the difference.
    int m_Applied = 0;
    int m_InstanceConstants = 0;
    int m_Sections = 0;
};

// A shader whose states the device may keep: it sets a vertex state and the
// colour of stage 0, and counts whether it was applied or kept.
class CKeyedShader final : public CShaderInterface
{
public:
    CKeyedShader()
    {
        m_bHardware = 1;
        // Bit 0 stands for stage 0, the one stage whose colour ApplyStates sets. That is why a
        // change to the colour of stage 2 may leave this shader's states kept, while the same
        // change on stage 0 must have it applied again.
        m_ColorStages = 0x1;
    }
    uint32_t GetShaderId() override { return 4; }
    void Create() override { m_bValid = 1; }
    void ApplyStates() override
    {
        ++m_Applied;
        // Records the inputs the states are being set for. The rasterizer can later compare them
        // with what GetStateInputs returns: 5 recorded and 5 returned is a match, but once a test
        // raises m_Inputs to 6 the recorded value is stale and the shader has to be applied again.
        RecordStateInputs(m_Inputs);
        platform::CGfxDevice* device = GetD3DRasterizer()->GetGfxDevice();
        device->SetRenderState(RS::Lighting, 0);
        // A coordinate index counts as a vertex state, not as a stage's colour. It is set on stage
        // 1, which m_ColorStages leaves out, and changing it must still cause a new ApplyStates.
        device->SetTextureStageState(1, platform::GfxStageState::TexCoordIndex, 1);
        device->SetTextureStageState(0, platform::GfxStageState::ColorArg1,
                                     platform::kGfxArgTexture);
    }
    // Returning true offers the rasterizer a key for the states, which is what makes keeping them
    // possible. The value is the live m_Inputs, not the one recorded at the last ApplyStates, so a
    // difference between the two shows up here.
    bool GetStateInputs(uint64_t& inputs) override
    {
        inputs = m_Inputs;
        return true;
    }
    // The counterpart of ApplyStates: when this shader is made current again after a clear,
    // exactly one of the two counters is expected to move.
    void KeepStates() override { ++m_Kept; }

    uint64_t m_Inputs = 5;
    int m_Applied = 0;
    int m_Kept = 0;
};

class Rasterizer : public testing_support::RasterizerFixture
{
protected:
    // A writable reference into the live device, so a test can pretend to have other hardware. The
    // device hangs off the rasterizer, so this and the helpers below need a started rasterizer. A
    // changed value shows once the rasterizer reads the capabilities again, for example in
    // SetDefaultRenderStates.
    platform::GfxCaps& Caps() { return m_Rasterizer->GetDevice()->m_Caps; }
    // Reads what the device holds, not what the rasterizer remembers. Comparing the two is how the
    // tests catch a cache that has drifted from the device.
    uint32_t State(RS state) { return Device()->GetRenderState(state); }
    uint32_t Sampler(uint32_t stage, GfxSamplerState state)
    {
        return Device()->GetSamplerState(stage, state);
    }
    void ResetCounters() { Device()->ResetFrameCounters(); }
    // State calls that reached the device since the last reset, sent or repeated.
    uint32_t StateCalls()
    {
        const platform::GfxFrameCounters& c = Device()->GetFrameCounters();
        // Skipped calls are added because the device itself drops a state that repeats its current
        // value. A sum of zero therefore proves that the rasterizer made no call at all, where
        // StatesSent alone would also be zero for needless repeats.
        return c.StatesSent + c.StatesSkipped;
    }
    // Four vertices of format 2 of the table (position, normal and one
    // texture set, 32 bytes each) and six 16-bit indices; the caller
    // releases them.
    platform::CGfxBuffer* MakeVertices()
    {
        // 32 bytes a vertex is 12 for the position, 12 for the normal and 8 for one pair of
        // texture coordinates, so four vertices take 128 bytes.
        return Device()->CreateVertexBuffer(32 * 4, platform::kGfxUsageWriteOnly, 0x112,
                                            platform::GfxPool::Managed);
    }
    platform::CGfxBuffer* MakeIndices()
    {
        // Six indices of 2 bytes each make the 12 bytes.
        return Device()->CreateIndexBuffer(12, platform::kGfxUsageWriteOnly,
                                           platform::GfxFormat::Index16,
                                           platform::GfxPool::Managed);
    }
};
} // namespace

TEST_F(Rasterizer, WindowedDeviceCoversTheClientAreaWithTheFixedStates)
{
    StartWindowed();
    EXPECT_EQ(GetD3DRasterizer(), m_Rasterizer.get());
    EXPECT_EQ(GetD3DDevice(), Device());
    EXPECT_TRUE(m_Rasterizer->IsWindowed());
    EXPECT_FALSE(m_Rasterizer->IsLetterboxed());
    EXPECT_TRUE(m_Log.Contains("CD3DRasterizer: windowed device 320 x 200")) << m_Log.Text();

    const CLockedSurfaceInfo* info = m_Rasterizer->GetLockedSurfaceInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_Width, 320u);
    EXPECT_EQ(info->m_Height, 200u);
    // No bits, because the surface is described here without being locked.
    EXPECT_EQ(info->m_Bits, nullptr);
    EXPECT_EQ(info->m_BytesPerPixel, 4u);
    // 24 bits of colour in 4 bytes per pixel: the X byte of X8R8G8B8 takes up room but is not
    // counted in the depth.
    EXPECT_EQ(info->m_BitCount, 24u);
    EXPECT_EQ(info->m_Format, uint32_t(platform::GfxFormat::X8R8G8B8));
    // 320 / 200 = 1.6.
    EXPECT_FLOAT_EQ(m_Rasterizer->GetScreenAspect(), 1.6f);
    EXPECT_EQ(m_Rasterizer->GetPresentCount(), 4u); // the start-up clears, after the resources

    // The fixed states of every device creation.
    EXPECT_EQ(State(RS::AlphaBlendEnable), 1u);
    EXPECT_EQ(State(RS::SrcBlend), uint32_t(GfxBlend::SrcAlpha));
    EXPECT_EQ(State(RS::DestBlend), uint32_t(GfxBlend::InvSrcAlpha));
    EXPECT_EQ(State(RS::AlphaTestEnable), 1u);
    EXPECT_EQ(State(RS::AlphaFunc), uint32_t(platform::GfxCompare::GreaterEqual));
    EXPECT_EQ(State(RS::AlphaRef), 0u);
    EXPECT_EQ(State(RS::Lighting), 0u);
    EXPECT_EQ(State(RS::FogEnable), 1u);
    EXPECT_EQ(State(RS::RangeFogEnable), 1u);
    EXPECT_EQ(State(RS::ZEnable), 1u);
    EXPECT_EQ(State(RS::ZWriteEnable), 1u);
    EXPECT_EQ(State(RS::ZFunc), uint32_t(platform::GfxCompare::LessEqual));
    EXPECT_EQ(State(RS::CullMode), uint32_t(platform::GfxCull::CCW));
    EXPECT_EQ(State(RS::FillMode), uint32_t(platform::GfxFill::Solid));
    // Stages 1 to 3 clamp while stage 0, checked after the loop, wraps. The loop must not start at
    // 0.
    for (uint32_t stage = 1; stage <= 3; ++stage)
    {
        EXPECT_EQ(Sampler(stage, GfxSamplerState::AddressU), uint32_t(GfxTextureAddress::Clamp));
        EXPECT_EQ(Sampler(stage, GfxSamplerState::AddressV), uint32_t(GfxTextureAddress::Clamp));
    }
    EXPECT_EQ(Sampler(0, GfxSamplerState::AddressU), uint32_t(GfxTextureAddress::Wrap));
    const platform::GfxMaterial& material = Device()->GetMaterial();
    EXPECT_EQ(material.Diffuse.a, 1.0f);
    EXPECT_EQ(material.Specular.r, 0.0f);
    EXPECT_EQ(material.Specular.a, 1.0f);
    // The rasterizer's own record of the depth function. It has to agree with the LessEqual read
    // from the device above, or a later SetZCompareFunction could be skipped wrongly.
    EXPECT_EQ(m_Rasterizer->GetZCompareFunction(), 4u);
    EXPECT_TRUE(m_Rasterizer->GetCullMode());
}

TEST_F(Rasterizer, FullScreenShowsTheSmallerPictureCentredInTheLargerMode)
{
    testing_support::CDisplayModeList modes;
    // Neither mode is 800 x 600, and the larger one comes first. Taking the first mode that fits
    // would give 1280 x 1024, so the 1024 x 768 expected below shows that the closest fit is
    // chosen whatever the order of the list.
    modes.AddAdapter("Offscreen",
                     {testing_support::Mode32(1280, 1024), testing_support::Mode32(1024, 768)});
    m_Settings.m_RenderOptions.m_bFullScreen = 1;
    m_Settings.m_RenderOptions.m_Width = 800;
    m_Settings.m_RenderOptions.m_Height = 600;
    m_Settings.m_RenderOptions.m_ColorDepth = 32;
    // Built by hand instead of through StartWindowed, because the full-screen options have to be
    // in place before Init and Init has to be asked for full screen.
    m_Rasterizer = std::make_unique<CD3DRasterizer>();
    ASSERT_TRUE(m_Rasterizer->Init(&m_Window, &m_Settings.m_RenderOptions, false, true, nullptr));
    ASSERT_NE(Device(), nullptr);

    EXPECT_FALSE(m_Rasterizer->IsWindowed());
    EXPECT_TRUE(m_Rasterizer->IsLetterboxed());
    EXPECT_EQ(Device()->GetPresentParams().BackBufferWidth, 1024u);
    EXPECT_EQ(Device()->GetPresentParams().BackBufferHeight, 768u);
    // The depth format is not spelled out but taken from ChooseDepthFormat for the same colour
    // format, so the test follows that function if its choice changes.
    EXPECT_EQ(Device()->GetPresentParams().AutoDepthStencilFormat,
              ChooseDepthFormat(platform::GfxFormat::X8R8G8B8));
    const CLockedSurfaceInfo* info = m_Rasterizer->GetLockedSurfaceInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_Width, 800u); // the picture, not the display
    EXPECT_EQ(info->m_Height, 600u);

    // The picture is centred, so its borders are (1024 - 800) / 2 = 112 pixels at each side and
    // (768 - 600) / 2 = 84 above and below. The display's centre (512, 384) becomes (512 - 112,
    // 384 - 84) = (400, 300) in the picture.
    const int32_t centre[2] = {512, 384};
    int32_t content[2] = {};
    m_Rasterizer->ScreenToViewport(content, centre, true);
    EXPECT_EQ(content[0], 400);
    EXPECT_EQ(content[1], 300);
    int32_t back[2] = {};
    // With false the borders are added instead of taken away: (400 + 112, 300 + 84) gives the
    // starting point again, so the two directions undo each other.
    m_Rasterizer->ScreenToViewport(back, content, false);
    EXPECT_EQ(back[0], 512);
    EXPECT_EQ(back[1], 384);
}

TEST_F(Rasterizer, ABadAdapterFallsBackToTheFirst)
{
    testing_support::CDisplayModeList modes;
    modes.AddAdapter("Only", {testing_support::Mode32(800, 600)});
    // The list holds one adapter, so index 3 is past its end. Start-up must still produce a device
    // instead of failing.
    m_Settings.m_RenderOptions.m_Adapter = 3;
    StartWindowed();
    EXPECT_NE(Device(), nullptr);
}

TEST_F(Rasterizer, SetShadersTwiceSendsNothingTheSecondTime)
{
    StartWindowed();
    CCountingShader shader(2);
    platform::CGfxBuffer* vertices = MakeVertices();
    platform::CGfxBuffer* indices = MakeIndices();
    ASSERT_TRUE(vertices && indices);

    ResetCounters();
    // The first call has everything to do: it binds the buffers, selects the declaration and
    // applies the shader. It sets the baseline that the repeat below is measured against.
    m_Rasterizer->SetShaders(&shader, vertices, indices);
    EXPECT_GT(StateCalls(), 0u);
    // The format's declaration (the layout of code 0x112) replaces the code.
    platform::CGfxVertexDeclaration* declaration =
        m_Rasterizer->GetBufferManager()->GetFormat(2)->GetDeclaration();
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(Device()->GetVertexDeclaration(), declaration);
    // The declaration is compared element by element with one worked out from code 0x112, so the
    // table's format must describe the same layout as the code the vertex buffer was made with.
    // The sizes are asserted first because the loop indexes both lists.
    std::vector<platform::GfxVertexElement> plain;
    ASSERT_TRUE(platform::CGfxVertexDeclaration::ElementsFromFvf(0x112, plain));
    ASSERT_EQ(declaration->GetElements().size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
    {
        EXPECT_EQ(declaration->GetElements()[i].Offset, plain[i].Offset);
        EXPECT_EQ(declaration->GetElements()[i].Type, plain[i].Type);
        EXPECT_EQ(declaration->GetElements()[i].Usage, plain[i].Usage);
    }
    EXPECT_EQ(shader.m_Applied, 1);
    EXPECT_EQ(m_Rasterizer->GetCurrentShader(), &shader);

    ResetCounters();
    m_Rasterizer->SetShaders(&shader, vertices, indices);
    EXPECT_EQ(StateCalls(), 0u);
    // Still 1: a shader that is already current is not asked for its states again.
    EXPECT_EQ(shader.m_Applied, 1);

    // A new index buffer alone is the only call.
    platform::CGfxBuffer* other = MakeIndices();
    // The counters are reset after the new buffer has been made, so that the single call counted
    // below can come only from SetShaders.
    ResetCounters();
    m_Rasterizer->SetShaders(&shader, vertices, other);
    EXPECT_EQ(StateCalls(), 1u);

    // Clears before the buffers are released, so that neither the device nor the rasterizer is
    // left pointing at them. The rasterizer belongs to the fixture and outlives this test's
    // locals, the shader among them.
    m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
    EXPECT_EQ(m_Rasterizer->GetCurrentShader(), nullptr);
    EXPECT_EQ(Device()->GetFVF(), CD3DRasterizer::kNoFVFShader);
    vertices->Release();
    indices->Release();
    other->Release();
}

// A clear leaves the device with no program, buffers or streams and the
// clear's vertex code, whatever it held before, through the rasterizer or
// behind its back; a clear of a clear finds it so.
TEST_F(Rasterizer, AClearLeavesTheDeviceUnboundWhateverItHeld)
{
    StartWindowed();
    CCountingShader shader(2);
    platform::CGfxBuffer* vertices = MakeVertices();
    platform::CGfxBuffer* indices = MakeIndices();
    ASSERT_TRUE(vertices && indices);
    struct Case
    {
        const char* what;
        std::function<void()> bind;
    };
    // The first three cases go through the rasterizer, or do nothing, so its records match the
    // device. The other four change the device directly, and a clear that trusted its own records
    // would miss them. The stride case leaves a null buffer with a stride of 32, which a check of
    // the buffer pointer alone would not notice.
    const Case cases[] = {
        {"nothing", [] {}},
        {"a shader's buffers", [&] { m_Rasterizer->SetShaders(&shader, vertices, indices); }},
        {"indices", [&] { m_Rasterizer->BindIndexBuffer(indices); }},
        {"a stream", [&] { Device()->SetStreamSource(0, vertices, 0, 32); }},
        {"a stream's stride", [&] { Device()->SetStreamSource(0, nullptr, 0, 32); }},
        {"another code", [&] { Device()->SetFVF(0x142); }},
        {"no declaration", [&] { Device()->SetVertexDeclaration(nullptr); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Gives every case the same cleared start, so that nothing bound by the case before can
        // help or spoil this one.
        m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
        c.bind();
        m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
        const platform::GfxDeviceState& held = Device()->GetState();
        EXPECT_EQ(held.VertexShader, nullptr);
        EXPECT_EQ(held.Indices, nullptr);
        EXPECT_EQ(held.Streams[0].Buffer, nullptr);
        EXPECT_EQ(held.Streams[0].Stride, 0u);
        EXPECT_EQ(Device()->GetFVF(), CD3DRasterizer::kNoFVFShader);
        // The rasterizer's own record must be empty too. If it still named the old index buffer,
        // binding that buffer again could be skipped while the device has none.
        EXPECT_EQ(m_Rasterizer->GetCurrentIndexBuffer(), nullptr);
    }
    vertices->Release();
    indices->Release();
}

// A world matrix set between draws clears the shaders but leaves the
// device's bindings: whatever comes next finds the device and the
// rasterizer as after a clear, and the same shader and buffers again cost
// no binding at all.
TEST_F(Rasterizer, AWorldMatrixsClearEndsAsAClearDoes)
{
    StartWindowed();
    ASSERT_TRUE(m_Rasterizer->HasHardwareTransform());
    // The two shaders differ in vertex format as well as in identity, so moving from one to the
    // other also has to change the declaration.
    CCountingShader shader(2), other(4);
    platform::CGfxBuffer* vertices = MakeVertices();
    // Two index buffers with the same size and format: the only thing that tells them apart is
    // their address, which is what the rasterizer has to compare.
    platform::CGfxBuffer* indices[2] = {MakeIndices(), MakeIndices()};
    ASSERT_TRUE(vertices && indices[0] && indices[1]);
    struct Case
    {
        const char* what;
        std::function<void()> next;
        bool bindsNothing;
    };
    // Each entry is a possible next step after the world matrix. Only the first asks for exactly
    // what is still bound, so only it may cost nothing. The stream case removes a binding behind
    // the rasterizer's back, and the last one announces that a buffer is going away, after which
    // it must not stay bound.
    const Case cases[] = {
        {"the same shader and buffers",
         [&] { m_Rasterizer->SetShaders(&shader, vertices, indices[0]); }, true},
        {"other indices", [&] { m_Rasterizer->SetShaders(&shader, vertices, indices[1]); }, false},
        {"no vertices", [&] { m_Rasterizer->SetShaders(&shader, nullptr, indices[0]); }, false},
        {"another shader", [&] { m_Rasterizer->SetShaders(&other, vertices, indices[0]); }, false},
        {"a stream unset between",
         [&]
         {
             Device()->SetStreamSource(0, nullptr, 0, 0);
             m_Rasterizer->SetShaders(&shader, vertices, indices[0]);
         },
         false},
        {"indices bound", [&] { m_Rasterizer->BindIndexBuffer(indices[1]); }, false},
        {"a clear", [&] { m_Rasterizer->SetShaders(nullptr, nullptr, nullptr); }, false},
        {"a buffer going", [&] { m_Rasterizer->ForgetBuffers(vertices, nullptr); }, false},
    };
    using Bindings = std::tuple<platform::CGfxVertexShader*, platform::CGfxVertexDeclaration*,
                                platform::CGfxBuffer*, uint32_t, uint32_t, platform::CGfxBuffer*,
                                CShaderInterface*, platform::CGfxBuffer*>;
    // Collects what the device holds and what the rasterizer believes in one tuple, so that a
    // single comparison covers both. Pointers are compared by identity, not by what they point to.
    auto bindings = [&]
    {
        const platform::GfxDeviceState& held = Device()->GetState();
        return Bindings{held.VertexShader,
                        held.Declaration,
                        held.Streams[0].Buffer,
                        held.Streams[0].Offset,
                        held.Streams[0].Stride,
                        held.Indices,
                        m_Rasterizer->GetCurrentShader(),
                        m_Rasterizer->GetCurrentIndexBuffer()};
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bindings after[2];
        uint32_t calls[2] = {};
        // Runs the same step twice from the same bindings: first after a plain clear, which is the
        // reference, then after SetWorldMatrix. Whatever the step is, both runs must end with
        // equal bindings.
        for (int kept = 0; kept < 2; ++kept)
        {
            m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
            m_Rasterizer->SetShaders(&shader, vertices, indices[0]);
            if (kept)
                m_Rasterizer->SetWorldMatrix(nullptr);
            else
                m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
            // Reset after the clear, so that only the calls of the next step are counted and the
            // cost of clearing does not hide the difference between the two runs.
            ResetCounters();
            c.next();
            calls[kept] = StateCalls();
            after[kept] = bindings();
        }
        EXPECT_TRUE(after[1] == after[0]);
        if (c.bindsNothing)
        {
            // Shows that the step does cost calls after a plain clear. Without this, the zero for
            // the second run would prove nothing.
            EXPECT_GT(calls[0], 0u);
            EXPECT_EQ(calls[1], 0u);
        }
    }
    m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
    vertices->Release();
    for (platform::CGfxBuffer* buffer : indices)
        buffer->Release();
}

// A shader made current again after a clear keeps the states it set while
// the device still holds them, and is applied again after any change that
// may have undone one: of a vertex state, of its stages' colour, of what the
// states are worked out from, or a device reset.
TEST_F(Rasterizer, AShaderIsAppliedAgainOnlyWhenItsStatesMayHaveChanged)
{
    StartWindowed();
    CKeyedShader shader;
    shader.Create();
    // No buffers here or below, so the cases are about the shader's states and not about bindings.
    m_Rasterizer->SetShaders(&shader, nullptr, nullptr);
    ASSERT_EQ(shader.m_Applied, 1);
    platform::CGfxDevice* device = Device();
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool applied;
    };
    // The cases with false touch things this shader does not set: the depth function, the colour
    // of a stage outside m_ColorStages, a transform. Those with true may have undone one of its
    // states. The light is turned on and then off, so that both directions count as a change. The
    // order also means every case starts from the states the one before left applied or kept.
    const Case cases[] = {
        {"a still device", [] {}, false},
        {"the depth test", [&] { device->SetRenderState(RS::ZFunc, 2); }, false},
        {"another stage's colour",
         [&] { device->SetTextureStageState(2, platform::GfxStageState::ColorArg1, 0); }, false},
        {"a transform",
         [&]
         {
             platform::GfxMatrix moved;
             moved.m[13] = 3.0f;
             device->SetTransform(platform::GfxTransform::World, moved);
         },
         false},
        {"lighting", [&] { device->SetRenderState(RS::Lighting, 1); }, true},
        {"a coordinate index",
         [&] { device->SetTextureStageState(1, platform::GfxStageState::TexCoordIndex, 0); }, true},
        {"a light's enable", [&] { device->LightEnable(0, true); }, true},
        {"a light's enable again", [&] { device->LightEnable(0, false); }, true},
        {"its stage's colour",
         [&] { device->SetTextureStageState(0, platform::GfxStageState::ColorArg1, 0); }, true},
        {"its inputs", [&] { ++shader.m_Inputs; }, true},
        {"a device reset",
         [&]
         {
             // Lost, then restorable, is what lets ClearAndPresent reset the device. The device
             // object survives the reset, so the pointer taken at the start stays good for the
             // checks below.
             device->MarkLost();
             device->MarkRestorable();
             m_Rasterizer->ClearAndPresent();
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The clear makes the shader no longer current. Without it, SetShaders would see the same
        // shader again and neither apply nor keep anything.
        m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
        c.change();
        // The counters run on through all cases, so their values just before the call are
        // remembered and the differences checked.
        const int applied = shader.m_Applied, kept = shader.m_Kept;
        m_Rasterizer->SetShaders(&shader, nullptr, nullptr);
        EXPECT_EQ(shader.m_Applied - applied, c.applied ? 1 : 0);
        // Kept is the exact opposite of applied: the states are taken over in one way or the
        // other, not both and not neither.
        EXPECT_EQ(shader.m_Kept - kept, c.applied ? 0 : 1);
        // Whichever way was taken, the device must now hold the three states ApplyStates sets.
        // This catches a shader that was kept although one of them had been changed.
        EXPECT_EQ(State(RS::Lighting), 0u);
        EXPECT_EQ(device->GetTextureStageState(1, platform::GfxStageState::TexCoordIndex), 1u);
        EXPECT_EQ(device->GetTextureStageState(0, platform::GfxStageState::ColorArg1),
                  platform::kGfxArgTexture);
    }
    m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
}

// Each built-in shader, made current again after every state was changed
// behind its back, leaves the device as its own ApplyStates does; with
// nothing changed it sets none of its states again.
TEST_F(Rasterizer, BuiltInShadersSetTheirStatesAgainAfterAChange)
{
    StartWindowed();
    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    platform::CGfxDevice* device = Device();
    using Stage = platform::GfxStageState;
    // A copy, not a reference, so it stays as it was while the device's states are changed below.
    const platform::GfxDeviceState start = device->GetState();
    // Every render and stage state off by one bit from the start, and four
    // lights on.
    auto scramble = [&]
    {
        // The new value comes from the start and not from the current one: a depth test of 1
        // becomes 0, a depth function of 4 becomes 5. Running scramble twice therefore gives the
        // same states again instead of flipping them back, which lets the runs below be compared.
        for (uint32_t state = 0; state < uint32_t(RS::Count); ++state)
            device->SetRenderState(RS(state), start.RenderStates[state] ^ 1u);
        for (uint32_t stage = 0; stage < 4; ++stage)
            for (uint32_t state = 0; state < uint32_t(Stage::Count); ++state)
                device->SetTextureStageState(stage, Stage(state),
                                             start.StageStates[stage][state] ^ 1u);
        for (uint32_t light = 0; light < 4; ++light)
            device->LightEnable(light, true);
    };
    auto same = [](const platform::GfxDeviceState& a, const platform::GfxDeviceState& b)
    {
        // Compares just the states that scramble changes. Bindings, transforms and samplers are
        // left out, so differences there do not count.
        return a.RenderStates == b.RenderStates &&
               std::memcmp(a.StageStates, b.StageStates, sizeof(a.StageStates)) == 0 &&
               a.LightEnabled == b.LightEnabled;
    };
    for (uint32_t id = 0; id < 7; ++id)
    {
        SCOPED_TRACE(id);
        CShaderInterface* shader = m_Rasterizer->GetShaderManager()->GetShader(id);
        ASSERT_NE(shader, nullptr);
        scramble();
        // Calls the shader directly to get the reference. What it does not set keeps its scrambled
        // value, so the wanted result also shows which states the shader must leave alone.
        shader->ApplyStates();
        const platform::GfxDeviceState wanted = device->GetState();
        // If the scramble had left no trace, the comparisons below would hold even for a shader
        // that set nothing.
        ASSERT_FALSE(same(wanted, start));

        // Cleared first so that the shader has to be made current again, then scrambled a second
        // time to undo what ApplyStates set just before.
        m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
        scramble();
        m_Rasterizer->SetShaders(shader, nullptr, nullptr);
        EXPECT_TRUE(same(device->GetState(), wanted));

        m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
        // Measures the cost of making the shader current again with nothing changed. It is not
        // expected to be zero, because other calls may remain; it only has to be less than the
        // cost after a scramble.
        ResetCounters();
        m_Rasterizer->SetShaders(shader, nullptr, nullptr);
        const uint32_t still = StateCalls();
        m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
        scramble();
        // Reset after the scramble, which itself makes a great many state calls.
        ResetCounters();
        m_Rasterizer->SetShaders(shader, nullptr, nullptr);
        EXPECT_LT(still, StateCalls());
        EXPECT_TRUE(same(device->GetState(), wanted));
        if (id == 6) // quads are not lit
        {
            // The scramble turned on lights 0 to 3, so the shader must have turned these off
            // again. All eight are checked.
            for (uint32_t light = 0; light < 8; ++light)
                EXPECT_FALSE(device->GetLightEnable(light)) << light;
        }
    }
    m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
    m_Rasterizer->EndFrame();
}

// The view matrix and the camera's handedness (which turns the cull
// winding) are made from whatever camera was set last: set again unchanged,
// moved, turned, mirrored, and back.
TEST_F(Rasterizer, TheViewMatrixFollowsEveryCameraSet)
{
    StartWindowed();
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    CCameraView moved = camera;
    moved.m_XForm.position = {4.0f, -1.0f, 2.5f};
    CCameraView turned = moved;
    // A quarter turn: the two rows are swapped and one is negated, which leaves the determinant at
    // +1. The handedness stays the same, so this camera must not turn the winding.
    turned.m_XForm.orientation.row[0] = {0.0f, 1.0f, 0.0f};
    turned.m_XForm.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    CCameraView mirrored = moved;
    // Negating a single row makes the determinant -1, a mirror image. This is the one camera for
    // which clockwise culling is expected.
    mirrored.m_XForm.orientation.row[1] = {0.0f, -1.0f, 0.0f};
    // Repeated entries check that setting the same camera again keeps the right result. The
    // mirrored one is entered and left several times, so a handedness that was remembered from an
    // earlier camera would show.
    for (const CCameraView* set :
         {&camera, &camera, &moved, &mirrored, &mirrored, &turned, &mirrored, &moved, &camera})
    {
        m_Rasterizer->SetCamera(set, nullptr);
        CMatrix4 view;
        set->m_XForm.GetViewMatrix4(view);
        // Compared byte for byte, with no tolerance: the rasterizer's matrix must be the very
        // result of GetViewMatrix4 for this camera, not a nearly equal one.
        EXPECT_EQ(std::memcmp(&m_Rasterizer->GetViewMatrix(), &view, sizeof(CMatrix4)), 0);
        // The winding is decided when the cull mode is set, so it is asked for again after each
        // camera before the device is read.
        m_Rasterizer->SetCullMode(true);
        EXPECT_EQ(State(RS::CullMode),
                  uint32_t(set == &mirrored ? platform::GfxCull::CW : platform::GfxCull::CCW));
    }
}

TEST_F(Rasterizer, InstancesAreBoundByTheInstanceAndItsCounterTogether)
{
    StartWindowed();
    CCountingShader shader(-1);
    CRenderableSource source;
    // Both instances share this source and its single shader, so moving from one to the other
    // changes the instance constants but not the shader.
    source.m_ShaderList.push_back({&shader, 1000.0f, 0});
    // Two instances side by side in memory, so their addresses share their
    // high bits.
    std::unique_ptr<CRenderableInstance[]> pair(new CRenderableInstance[2]);
    CRenderableInstance& a = pair[0];
    CRenderableInstance& b = pair[1];
    a.m_pSource = b.m_pSource = &source;

    m_Rasterizer->SetInstance(&a);
    EXPECT_EQ(shader.m_Applied, 1);
    EXPECT_EQ(shader.m_InstanceConstants, 1);
    m_Rasterizer->SetInstance(&a); // same instance, same counter: nothing
    EXPECT_EQ(shader.m_InstanceConstants, 1);
    ++a.m_ChangeCounter; // its state moved: bound again
    m_Rasterizer->SetInstance(&a);
    EXPECT_EQ(shader.m_InstanceConstants, 2);
    m_Rasterizer->SetInstance(&b); // another instance of the same source
    EXPECT_EQ(shader.m_InstanceConstants, 3);
    EXPECT_EQ(shader.m_Applied, 1); // the shader itself stayed current

    // Counters chosen so that address XOR counter is equal for both: still
    // two different instances, and the second is bound.
    const auto addressA = reinterpret_cast<uintptr_t>(&a);
    const auto addressB = reinterpret_cast<uintptr_t>(&b);
    // The counter has 32 bits and can only alter the low half of the address. The trick below
    // works only if the high halves are already equal.
    ASSERT_EQ(addressA >> 32, addressB >> 32);
    a.m_ChangeCounter = 7;
    // With low halves 0x1000 for a and 0x1100 for b, the counter becomes 0x1000 ^ 7 ^ 0x1100 =
    // 0x107. Then 0x1000 ^ 7 and 0x1100 ^ 0x107 are both 0x1007, so a cache keyed on the combined
    // value alone would take b for a.
    b.m_ChangeCounter = static_cast<uint32_t>(addressA ^ 7u ^ addressB);
    ASSERT_EQ(addressA ^ a.m_ChangeCounter, addressB ^ b.m_ChangeCounter);
    // Makes a current with its new counter, so that the count is taken just before the switch to
    // b.
    m_Rasterizer->SetInstance(&a);
    const int before = shader.m_InstanceConstants;
    m_Rasterizer->SetInstance(&b);
    EXPECT_EQ(shader.m_InstanceConstants, before + 1);

    // Sections: each new section once.
    m_Rasterizer->SetSectionConstants(nullptr, 0);
    m_Rasterizer->SetSectionConstants(nullptr, 0);
    m_Rasterizer->SetSectionConstants(nullptr, 1);
    // Three calls with sections 0, 0 and 1: the repeated 0 is dropped, which leaves two.
    EXPECT_EQ(shader.m_Sections, 2);

    // Besides checking that no instance means no shader, this lets go of the shader, the source
    // and the instances before these locals are destroyed.
    m_Rasterizer->SetInstance(nullptr);
    EXPECT_EQ(m_Rasterizer->GetCurrentShader(), nullptr);
}

TEST_F(Rasterizer, BlendModesSetFogWithTheBlend)
{
    StartWindowed();
    struct Case
    {
        uint32_t mode;
        uint32_t fog;
        GfxBlend source;
        GfxBlend destination;
    };
    // Neighbouring entries differ in fog or in a blend factor, so a mode that failed to set one of
    // them would be seen. The last entry is a value with no setting of its own and gets the same
    // result as mode 0.
    const Case cases[] = {
        {0x300000, 0, GfxBlend::One, GfxBlend::One}, // additive: never fogged
        {0x000000, 1, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha},
        {0x000001, 0, GfxBlend::Zero, GfxBlend::InvSrcColor},
        {0x100000, 0, GfxBlend::SrcAlpha, GfxBlend::One},
        {0x100001, 1, GfxBlend::Zero, GfxBlend::InvSrcColor},
        {0x200000, 0, GfxBlend::Zero, GfxBlend::SrcColor},
        {0x200001, 0, GfxBlend::Zero, GfxBlend::InvSrcAlpha},
        {0x300001, 1, GfxBlend::One, GfxBlend::InvSrcAlpha},
        {0x000002, 1, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha}, // any other mode
    };
    for (const Case& c : cases)
    {
        m_Rasterizer->SetBlendMode(c.mode);
        EXPECT_EQ(State(RS::FogEnable), c.fog) << std::hex << c.mode;
        EXPECT_EQ(State(RS::SrcBlend), uint32_t(c.source)) << std::hex << c.mode;
        EXPECT_EQ(State(RS::DestBlend), uint32_t(c.destination)) << std::hex << c.mode;
    }
    ResetCounters();
    // This is the mode the table ended with, so it is already current and neither the fog nor the
    // blend may be sent again.
    m_Rasterizer->SetBlendMode(0x000002);
    EXPECT_EQ(StateCalls(), 0u);

    m_Rasterizer->SetBlendModeOverride(0x300000);
    EXPECT_EQ(m_Rasterizer->GetBlendModeOverride(), 0x300000);
}

TEST_F(Rasterizer, DepthWritesNeedTheWishAndTheMaterial)
{
    // Writes start out on from the fixed states, so the zero after the next call shows that the
    // material's flag alone can turn them off.
    StartWindowed();
    m_Rasterizer->SetMaterialDepthWrite(false);
    EXPECT_EQ(State(RS::ZWriteEnable), 0u);
    m_Rasterizer->EnableBufferWrites(true); // does not turn writes on by itself
    EXPECT_EQ(State(RS::ZWriteEnable), 0u);
    m_Rasterizer->SetMaterialDepthWrite(true);
    EXPECT_EQ(State(RS::ZWriteEnable), 1u);

    // Withdrawing the wish turns writes off at once, and the material's true that follows must not
    // bring them back.
    m_Rasterizer->EnableBufferWrites(false);
    EXPECT_EQ(State(RS::ZWriteEnable), 0u);
    m_Rasterizer->SetMaterialDepthWrite(true);
    EXPECT_EQ(State(RS::ZWriteEnable), 0u);

    // A device reset puts writes back on, and the cache follows.
    m_Rasterizer->EnableBufferWrites(true);
    m_Rasterizer->SetMaterialDepthWrite(false);
    // Sets the fixed states as a device creation does, which turns writes on although the material
    // had just turned them off.
    m_Rasterizer->SetDefaultRenderStates();
    EXPECT_EQ(State(RS::ZWriteEnable), 1u);
    // Has to reach the device. If the cache still held the false from before the fixed states were
    // set, this call would look like a repeat and writes would stay on.
    m_Rasterizer->SetMaterialDepthWrite(false);
    EXPECT_EQ(State(RS::ZWriteEnable), 0u);

    m_Rasterizer->EnableZBuffer(false, 0);
    // The call logs a warning but is still carried out.
    EXPECT_EQ(State(RS::ZEnable), 0u);
    EXPECT_TRUE(m_Log.Contains("CD3DRasterizer: warning set EnableZBuffer to false -- use "
                               "SetZCompareFunction() and EnableBufferWrites() instead!\n"));
}

TEST_F(Rasterizer, GammaRampFollowsThePowerLaw)
{
    StartWindowed();
    platform::GfxGammaRamp ramp;
    m_Rasterizer->SetGamma(1.0f);
    Device()->GetGammaRamp(ramp);
    EXPECT_EQ(ramp.Red[0], 0);
    // 65535 / 255 = 257, so with a gamma of 1 entry i is 257 x i and the last entry reaches the
    // full 16-bit range.
    EXPECT_EQ(ramp.Red[255], 65535);
    for (int i = 0; i < 256; ++i)
    {
        // 257 x i, or one less where i / 255 rounds below its exact value.
        EXPECT_TRUE(ramp.Red[i] == 257 * i || ramp.Red[i] == 257 * i - 1)
            << i << ": " << ramp.Red[i];
        EXPECT_EQ(ramp.Green[i], ramp.Red[i]);
        EXPECT_EQ(ramp.Blue[i], ramp.Red[i]);
    }

    m_Rasterizer->SetGamma(2.0f);
    Device()->GetGammaRamp(ramp);
    // The exponent is 1 / gamma, here a square root: 64 / 255 is about 0.251, its root about
    // 0.501, and the entry about 32832, against 16448 on the straight ramp. The tolerance of 2
    // leaves room for rounding.
    EXPECT_NEAR(ramp.Red[64], 65535.0 * std::sqrt(64.0 / 255.0), 2.0);
    EXPECT_GT(ramp.Red[64], 64 * 257); // brighter in the dark
    // Zero and negative values have no usable exponent, so the call must leave the ramp of gamma 2
    // in place.
    for (float ignored : {0.0f, -1.0f})
    {
        m_Rasterizer->SetGamma(ignored);
        platform::GfxGammaRamp after;
        Device()->GetGammaRamp(after);
        EXPECT_EQ(after.Red[64], ramp.Red[64]);
    }
}

TEST_F(Rasterizer, TextureFilterModesAndAnisotropyFromTheDetail)
{
    StartWindowed();
    struct Case
    {
        float detail;
        uint32_t maxAnisotropy;
        bool minAnisotropic;
        bool magAnisotropic;
        uint32_t level;
        GfxTextureFilter mip;
    };
    // The level grows with the detail, from 1 at 0.2 to 2 at 0.3 and 0.5 and 4 at 1.0, and is cut
    // to what the device allows: detail 1.0 on a device with a maximum of 2 gives 2. The second
    // case can filter anisotropically only when minifying, so its magnification has to stay
    // linear.
    const Case cases[] = {
        {0.5f, 16, true, true, 2, GfxTextureFilter::Linear},
        {1.0f, 16, true, false, 4, GfxTextureFilter::Linear},
        {1.0f, 2, true, true, 2, GfxTextureFilter::Linear}, // limited by the device
        {0.2f, 16, true, true, 1, GfxTextureFilter::Point},
        {0.3f, 16, true, true, 2, GfxTextureFilter::Point}, // linear mips only above 0.3
    };
    for (const Case& c : cases)
    {
        // The detail and the capabilities have to be changed before SetDefaultRenderStates, which
        // works out the level and the filters from them.
        m_Settings.m_RenderOptions.m_DetailScalar = c.detail;
        Caps().MaxAnisotropy = c.maxAnisotropy;
        Caps().MinAnisotropic = c.minAnisotropic;
        Caps().MagAnisotropic = c.magAnisotropic;
        m_Rasterizer->SetDefaultRenderStates(); // filters stages 0-3 with mode 0 again
        EXPECT_EQ(m_Rasterizer->GetAnisotropy(), c.level) << c.detail;
        // A level of 1 is the same as no anisotropy, so both filters are then expected to be
        // linear even though the device could do more.
        const bool anisotropic = c.level > 1;
        EXPECT_EQ(Sampler(0, GfxSamplerState::MinFilter),
                  uint32_t(anisotropic && c.minAnisotropic ? GfxTextureFilter::Anisotropic
                                                           : GfxTextureFilter::Linear))
            << c.detail;
        EXPECT_EQ(Sampler(0, GfxSamplerState::MagFilter),
                  uint32_t(anisotropic && c.magAnisotropic ? GfxTextureFilter::Anisotropic
                                                           : GfxTextureFilter::Linear))
            << c.detail;
        EXPECT_EQ(Sampler(3, GfxSamplerState::MipFilter), uint32_t(c.mip)) << c.detail;
        if (anisotropic)
        {
            EXPECT_EQ(Sampler(2, GfxSamplerState::MaxAnisotropy), c.level);
        }
    }

    // Mode 2 on stage 1: point magnification there only.
    m_Rasterizer->SetTextureFilter(2, 1);
    EXPECT_EQ(Sampler(1, GfxSamplerState::MagFilter), uint32_t(GfxTextureFilter::Point));
    EXPECT_EQ(Sampler(1, GfxSamplerState::MinFilter), uint32_t(GfxTextureFilter::Linear));
    EXPECT_EQ(Sampler(1, GfxSamplerState::MipFilter), uint32_t(GfxTextureFilter::Point));
    // Stage 0 still has the anisotropic filter of the last table case, which shows that the mode
    // was changed for stage 1 alone.
    EXPECT_NE(Sampler(0, GfxSamplerState::MagFilter), uint32_t(GfxTextureFilter::Point));

    // Setting a stage's own mode again, and modes 1 and 3, change nothing.
    ResetCounters();
    m_Rasterizer->SetTextureFilter(2, 1);
    m_Rasterizer->SetTextureFilter(1, 0);
    m_Rasterizer->SetTextureFilter(3, 2);
    m_Rasterizer->SetTextureFilter(0, 9); // no such stage
    EXPECT_EQ(StateCalls(), 0u);
}

TEST_F(Rasterizer, UnchangedStatesAreNotSent)
{
    StartWindowed();
    // One value carries both axes: clamping across U and mirroring along V.
    m_Rasterizer->SetTextureAddressing(0x10000 | 0x80000);
    EXPECT_EQ(Sampler(0, GfxSamplerState::AddressU), uint32_t(GfxTextureAddress::Clamp));
    EXPECT_EQ(Sampler(0, GfxSamplerState::AddressV), uint32_t(GfxTextureAddress::Mirror));
    m_Rasterizer->SetMipLodBias(0.5f);
    m_Rasterizer->SetLodBiasOffset(-0.25f);
    // The bias and its offset are added, 0.5 - 0.25 = 0.25, and sent as one value. Sampler states
    // are 32-bit integers, so the float travels as its bit pattern.
    EXPECT_EQ(Sampler(0, GfxSamplerState::MipMapLodBias), platform::GfxFloatBits(0.25f));
    m_Rasterizer->SetBlendMode(0x100000);
    m_Rasterizer->SetZCompareFunction(CD3DRasterizer::kCompareAlways);
    m_Rasterizer->SetTextureFilter(2, 0);

    ResetCounters();
    m_Rasterizer->SetTextureAddressing(0x10000 | 0x80000);
    m_Rasterizer->SetMipLodBias(0.5f);
    m_Rasterizer->SetBlendMode(0x100000);
    m_Rasterizer->SetZCompareFunction(CD3DRasterizer::kCompareAlways);
    m_Rasterizer->SetTextureFilter(2, 0);
    // Not set earlier in this test: depth writes are already on from the fixed states, so this too
    // is a repeat.
    m_Rasterizer->SetMaterialDepthWrite(true);
    EXPECT_EQ(StateCalls(), 0u);

    // Culling is always sent: its value depends on more than the flag.
    m_Rasterizer->SetCullMode(true);
    // The counters have not been reset since the calls above, which sent nothing, so the one
    // skipped state is this call. It reached the device, which found the value unchanged.
    EXPECT_EQ(Device()->GetFrameCounters().StatesSkipped, 1u);
}

TEST_F(Rasterizer, CullWindingFollowsMirroringAndInversion)
{
    StartWindowed();
    // The source has no shaders; the instance is needed only for its mirrored flag.
    CRenderableSource source;
    CRenderableInstance mirrored;
    mirrored.m_pSource = &source;
    mirrored.m_Flags = CRenderableInstance::kFlagMirrored;
    using platform::GfxCull;
    m_Rasterizer->SetCullMode(true);
    EXPECT_EQ(State(RS::CullMode), uint32_t(GfxCull::CCW));
    m_Rasterizer->SetInstance(&mirrored);
    // Binding the instance notes that it is mirrored, and this call turns that into the winding.
    m_Rasterizer->SetCullMode(true);
    EXPECT_EQ(State(RS::CullMode), uint32_t(GfxCull::CW));
    m_Rasterizer->SetMirroredCulling(true); // takes effect at the next decision
    EXPECT_EQ(State(RS::CullMode), uint32_t(GfxCull::CW));
    m_Rasterizer->SetCullMode(true);
    // The instance's mirroring and the inverted culling cancel out, so the winding is back where
    // it started.
    EXPECT_EQ(State(RS::CullMode), uint32_t(GfxCull::CCW));
    m_Rasterizer->SetCullMode(false);
    EXPECT_EQ(State(RS::CullMode), uint32_t(GfxCull::None));
    EXPECT_FALSE(m_Rasterizer->GetCullMode());

    m_Rasterizer->SetMirroredCulling(false);
    CMatrix4 flip;
    flip.SetIdentity();
    // A single negated axis gives a determinant of -1, which is what marks the matrix as
    // mirroring.
    flip.m[1][1] = -1.0f;
    m_Rasterizer->UpdateMirrorFromMatrix(flip);
    m_Rasterizer->SetCullMode(true);
    // The mirrored instance is still current. Clockwise shows that the matrix replaces the mirror
    // state: had it toggled it, the two would have cancelled out to counter-clockwise.
    EXPECT_EQ(State(RS::CullMode), uint32_t(GfxCull::CW));
}

TEST_F(Rasterizer, SwitchingBackToTheBackBufferKeepsTheDepthCacheTrue)
{
    StartWindowed();
    m_Rasterizer->SetZCompareFunction(CD3DRasterizer::kCompareAlways);
    EXPECT_EQ(State(RS::ZFunc), CD3DRasterizer::kCompareAlways);
    // A null target means the back buffer. The switch also puts the depth function back to
    // less-or-equal on the device, and the rasterizer's record has to change with it.
    EXPECT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, -1, 0, false, nullptr));
    EXPECT_EQ(State(RS::ZFunc), CD3DRasterizer::kCompareLessEqual);
    EXPECT_EQ(m_Rasterizer->GetZCompareFunction(), CD3DRasterizer::kCompareLessEqual);
    // The function asked for before the switch is sent again, not skipped.
    m_Rasterizer->SetZCompareFunction(CD3DRasterizer::kCompareAlways);
    EXPECT_EQ(State(RS::ZFunc), CD3DRasterizer::kCompareAlways);

    // A cube has faces 0 to 5, so 6 names none of them and the call is treated as a switch to the
    // back buffer. Face 1 in the next call is a real face, and without a cube map to take it from
    // the switch must fail.
    EXPECT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, 2, 6, false, nullptr));  // face 6
    EXPECT_FALSE(m_Rasterizer->SwitchRenderTarget(nullptr, 2, 1, false, nullptr)); // no cube map
    // The failed switch has not disturbed the description of the current target, which is still
    // the window's.
    EXPECT_EQ(m_Rasterizer->GetLockedSurfaceInfo()->m_Width, 320u);
}

TEST_F(Rasterizer, CapabilitiesFollowTheDeviceAndTheSoftwareSwitch)
{
    StartWindowed();
    // Set by hand so that the answers do not depend on what the software GL reports.
    Caps().HardwareTransformAndLight = true;
    Caps().VertexShaderVersion = 0x0101;
    EXPECT_TRUE(m_Rasterizer->GetCapability(0));
    EXPECT_TRUE(m_Rasterizer->GetCapability(3));
    EXPECT_EQ(m_Rasterizer->GetCapability(12), m_Rasterizer->GetCapability(3));
    EXPECT_TRUE(m_Rasterizer->GetCapability(8));
    EXPECT_TRUE(m_Rasterizer->GetCapability(10));
    // -1 lies outside the range of indices and is answered with false like the unsupported ones.
    for (int index : {7, 9, 11, 13, 14, -1})
        EXPECT_FALSE(m_Rasterizer->GetCapability(index)) << index;
    EXPECT_EQ(m_Rasterizer->GetCapsValue(), Caps().MaxSimultaneousTextures);

    m_Rasterizer->ForceSoftwareVertexProcessing(true);
    // The capabilities written above are unchanged, so it is the software switch alone that now
    // hides hardware transform and vertex shaders.
    for (int index : {0, 3, 12})
        EXPECT_FALSE(m_Rasterizer->GetCapability(index)) << index;
}

TEST_F(Rasterizer, FramesPresentAndALostDeviceComesBack)
{
    StartWindowed();
    // The clears at start-up have already been counted, so the checks below are relative to this
    // number.
    const uint32_t presents = m_Rasterizer->GetPresentCount();
    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    EXPECT_TRUE(m_Rasterizer->IsInFrame());
    m_Rasterizer->Clear(true, true, 0xFF202020);
    m_Rasterizer->EndFrame();
    EXPECT_FALSE(m_Rasterizer->IsInFrame());
    EXPECT_TRUE(m_Rasterizer->Present());
    EXPECT_EQ(m_Rasterizer->GetPresentCount(), presents + 1);

    m_Rasterizer->ClearAndPresent(); // a healthy device: nothing to do
    EXPECT_EQ(m_Rasterizer->GetPresentCount(), presents + 1);

    Device()->MarkLost();
    // Both calls report the loss by returning false, and the failed Present must not be counted:
    // the total checked after the reset is still just one more than at the start.
    EXPECT_FALSE(m_Rasterizer->BeginFrame());
    EXPECT_FALSE(m_Rasterizer->Present());
    Device()->MarkRestorable();
    // Leaves "always" in the rasterizer's record just before the reset puts the device back to its
    // fixed function. The last check of this test would fail if the reset forgot to bring the
    // record along.
    m_Rasterizer->SetZCompareFunction(CD3DRasterizer::kCompareAlways);
    // The check resets the device at once, so there is no lost frame to
    // cover with an empty one.
    m_Rasterizer->ClearAndPresent();
    EXPECT_EQ(m_Rasterizer->GetPresentCount(), presents + 1);
    EXPECT_TRUE(m_Rasterizer->BeginFrame());
    m_Rasterizer->EndFrame();
    // The reset restored the fixed states, and the caches describe them.
    EXPECT_EQ(State(RS::AlphaTestEnable), 1u);
    EXPECT_EQ(State(RS::ZFunc), m_Rasterizer->GetZCompareFunction());
}
