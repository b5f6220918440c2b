/*
 * Applies materials, textures and palettes through the rasterizer and reads back what the graphics
 * device then holds and how many calls that took. SetMaterialStage compares a material with the
 * record of its stage and returns false when the stage already holds it; ClearStageRecords drops
 * the records, so the next application is a fresh one. The fade, the instance, mirrored culling
 * and the blend override stay set on the rasterizer between calls, so the tests set them before
 * applying a material and put them back afterwards. The palette tests at the end work on a store
 * or on plain arrays, without a device.
 */
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxTexture.h"
#include "render/D3DRasterizer.h"
#include "render/FixedTextureCache.h"
#include "render/PaletteStore.h"
#include "render/RenderableInstance.h"
#include "tests/render/RasterizerFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using platform::GfxRenderState;
using platform::GfxStageState;
using platform::GfxTextureOp;

namespace
{
class MaterialStages : public testing_support::RasterizerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the device is started, so each test begins with a
        // running device.
        RasterizerFixture::SetUp();
        StartWindowed();
    }
    // The fade travels as the alpha of the material colour. White keeps the colour itself neutral,
    // and 1 means unfaded.
    void SetFade(float alpha)
    {
        const float white[3] = {1.0f, 1.0f, 1.0f};
        m_Rasterizer->SetMaterialColor(white, alpha);
    }
    uint32_t State(GfxRenderState state) { return Device()->GetRenderState(state); }
    uint32_t Stage(uint32_t stage, GfxStageState state)
    {
        return Device()->GetTextureStageState(stage, state);
    }
    // Device calls made so far, changed or repeated.
    uint32_t Calls()
    {
        // Skipped states are added in, so an unchanged sum shows that the rasterizer did not even
        // ask the device. StatesSent alone would hide calls that repeat a value the device already
        // holds.
        const platform::GfxFrameCounters& counters = Device()->GetFrameCounters();
        return counters.StatesSent + counters.StatesSkipped + counters.TextureBinds;
    }
};

// A material with render flags (alpha reference and mode) and material flags.
void Configure(CMaterial& material, uint32_t renderFlags, uint32_t materialFlags = 0)
{
    // Both fields are overwritten whole, so flags set on the material earlier are lost. kOpaque
    // and kTextureHasAlpha belong to the render flags, kTwoSided and kClampU to the material
    // flags.
    material.m_RenderFlags = renderFlags;
    material.m_MaterialFlags = materialFlags;
}
} // namespace

// The instance colour reaches the device's material whenever the device
// holds other bytes anywhere in it, and nothing is sent while it holds these.
TEST_F(MaterialStages, TheMaterialColourIsSentWheneverTheDeviceHoldsOtherBytes)
{
    const float color[3] = {0.25f, 0.5f, 0.75f};
    m_Rasterizer->SetMaterialColor(color, 0.5f);
    // A copy of what the first call left on the device. It is both the starting point of every
    // case and the result expected after it.
    const platform::GfxMaterial set = Device()->GetMaterial();
    struct Case
    {
        const char* what;
        std::function<void(platform::GfxMaterial&)> change;
        // How far StatesSent must rise: 0 if the device already holds the right bytes, otherwise 1
        // for the whole material.
        uint32_t sends;
    };
    const Case cases[] = {
        {"nothing", [](platform::GfxMaterial&) {}, 0},
        {"diffuse", [](platform::GfxMaterial& m) { m.Diffuse.g = 0.0f; }, 1},
        {"diffuse alpha", [](platform::GfxMaterial& m) { m.Diffuse.a = 1.0f; }, 1},
        {"ambient", [](platform::GfxMaterial& m) { m.Ambient.r = 1.0f; }, 1},
        {"specular", [](platform::GfxMaterial& m) { m.Specular.b = 2.0f; }, 1},
        {"emissive", [](platform::GfxMaterial& m) { m.Emissive.a = 1.0f; }, 1},
        {"power", [](platform::GfxMaterial& m) { m.Power = 8.0f; }, 1},
        // Equal as a number, other bytes.
        {"negative zero", [](platform::GfxMaterial& m) { m.Emissive.g = -0.0f; }, 1},
    };
    for (const Case& c : cases)
    {
        // Starting from the copy again keeps one case's change from leaking into the next.
        platform::GfxMaterial held = set;
        c.change(held);
        // Set straight on the device, past the rasterizer. Comparing only with the colour the
        // rasterizer last sent would miss this change.
        Device()->SetMaterial(held);
        // Read after the direct call above, so that only the rasterizer's own sends are counted.
        const uint32_t sent = Device()->GetFrameCounters().StatesSent;
        m_Rasterizer->SetMaterialColor(color, 0.5f);
        EXPECT_EQ(Device()->GetFrameCounters().StatesSent - sent, c.sends) << c.what;
        // Compared as bytes because 0.0f == -0.0f holds, and a comparison of numbers would let the
        // negative zero pass.
        EXPECT_EQ(std::memcmp(&Device()->GetMaterial(), &set, sizeof(set)), 0) << c.what;
    }
}

// Applies one material per case under a global fade and checks the alpha reference, the arguments
// of the alpha stage and, where given, the texture factor.
TEST_F(MaterialStages, TheGlobalFadeRaisesTheAlphaReference)
{
    struct Case
    {
        float fade;
        uint32_t renderFlags;
        // The reference expected on the device; 0 where the material has no reference of its own
        // or its mode does without the test.
        uint32_t alphaRef;
        uint32_t alphaArg1;
        uint32_t alphaArg2;
        uint32_t factor; // 0: not checked
    };
    // Factors hold their alpha in the top byte above white: a fade of 0.5 gives trunc(127.5) = 127
    // = 0x7F, an opacity of 0.25 gives trunc(63.75) = 63 = 0x3F. A reference of 0 stays 0 under a
    // fade, although the formula would raise it to trunc(255 - 255 x 0.5) = 127.
    const Case cases[] = {
        // trunc(255 + (128 - 255) x 0.5) = 191, and the texture's alpha.
        {0.5f, 0x80, 191, platform::kGfxArgCurrent, platform::kGfxArgTexture, 0},
        {1.0f, 0x80, 0x80, platform::kGfxArgCurrent, platform::kGfxArgTexture, 0},
        {0.5f, 0x00, 0, platform::kGfxArgCurrent, platform::kGfxArgTexture, 0},
        // Mode 0x400 while faded: the fade as the texture factor, trunc(127.5).
        {0.5f, 0x480, 191, platform::kGfxArgCurrent, platform::kGfxArgTFactor, 0x7FFFFFFF},
        // Mode 0x400 unfaded: opacity x fade as the factor, no alpha test.
        {1.0f, 0x480, 0, platform::kGfxArgTFactor, platform::kGfxArgTexture, 0x3FFFFFFF},
        // Constant opacity without texture alpha.
        {1.0f, 0x1000080, 0, platform::kGfxArgCurrent, platform::kGfxArgTFactor, 0x3FFFFFFF},
    };
    for (const Case& c : cases)
    {
        // The fade has to be set before the material, because the stage works out its reference
        // and factor from it when applied.
        SetFade(c.fade);
        CMaterial material;
        Configure(material, c.renderFlags);
        // Unlike either fade, so the factor tells which values went into it: the faded 0x480 case
        // expects 0x7F from the fade alone, where opacity x fade would give trunc(31.875) = 31.
        material.m_Opacity = 0.25f;
        EXPECT_TRUE(m_Rasterizer->SetMaterialStage(0, &material));
        SCOPED_TRACE(testing::Message()
                     << "fade " << c.fade << " flags " << std::hex << c.renderFlags);
        EXPECT_EQ(State(GfxRenderState::AlphaRef), c.alphaRef);
        EXPECT_EQ(Stage(0, GfxStageState::AlphaArg1), c.alphaArg1);
        EXPECT_EQ(Stage(0, GfxStageState::AlphaArg2), c.alphaArg2);
        EXPECT_EQ(Stage(0, GfxStageState::AlphaOp), uint32_t(GfxTextureOp::Modulate));
        if (c.factor)
        {
            EXPECT_EQ(State(GfxRenderState::TextureFactor), c.factor);
        }
        // Drops the record of this case's material, which is a local of the loop body, and lets
        // the next case apply its own from scratch.
        m_Rasterizer->ClearStageRecords();
    }
}

// The instance's solid pass flag changes how a translucent material is drawn: the first half
// applies one without an instance, the second half one under a solid pass instance.
TEST_F(MaterialStages, TheSolidPassTestsAlphaAndWritesDepth)
{
    CRenderableInstance instance;
    instance.m_bSolidPass = 1;
    CMaterial translucent;
    // Without kOpaque among its render flags the material counts as translucent, so the stage
    // turns depth writes off even though buffer writes are enabled.
    Configure(translucent, 0x10);
    m_Rasterizer->EnableBufferWrites(true);
    m_Rasterizer->SetMaterialStage(0, &translucent);
    EXPECT_EQ(State(GfxRenderState::ZWriteEnable), 0u) << "not opaque, not the solid pass";
    // Enabling writes does not turn them on by itself.
    m_Rasterizer->EnableBufferWrites(true);
    EXPECT_EQ(State(GfxRenderState::ZWriteEnable), 0u);

    // Set before the material, since the stage takes the solid pass flag from the current instance
    // when it is applied.
    m_Rasterizer->SetInstance(&instance);
    CMaterial alphaTested;
    Configure(alphaTested, 0x210);
    SetFade(0.5f);
    m_Rasterizer->SetMaterialStage(0, &alphaTested);
    // The fade formula would give trunc(255 + (0x10 - 255) x 0.5) = 135 here. In the solid pass
    // this material gets the fixed reference 0x40 instead.
    EXPECT_EQ(State(GfxRenderState::AlphaRef), 0x40u);
    // Depth is written although the material is not opaque and is faded: the solid pass decides.
    EXPECT_EQ(State(GfxRenderState::ZWriteEnable), 1u);
    EXPECT_EQ(Stage(0, GfxStageState::AlphaArg2), platform::kGfxArgTexture);
    // The instance is a local, so it is taken off the rasterizer before it goes out of scope.
    m_Rasterizer->SetInstance(nullptr);
}

// Three materials' worth of states on stage 0: additive and two-sided, opaque and one-sided, then
// the opaque one again under mirrored culling and under a blend override.
TEST_F(MaterialStages, BlendingCullingAndAddressingFollowTheMaterial)
{
    CMaterial additive;
    Configure(additive, 0x200000, 0x300000 | CMaterial::kTwoSided | CMaterial::kClampU);
    m_Rasterizer->SetMaterialStage(0, &additive);
    EXPECT_EQ(State(GfxRenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(State(GfxRenderState::SrcBlend), uint32_t(platform::GfxBlend::One));
    EXPECT_EQ(State(GfxRenderState::DestBlend), uint32_t(platform::GfxBlend::One));
    // Fog is off for additive blending, where a fogged pixel would add the fog colour to what lies
    // behind it.
    EXPECT_EQ(State(GfxRenderState::FogEnable), 0u);
    EXPECT_EQ(State(GfxRenderState::CullMode), uint32_t(platform::GfxCull::None));
    EXPECT_EQ(Device()->GetSamplerState(0, platform::GfxSamplerState::AddressU),
              uint32_t(platform::GfxTextureAddress::Clamp));

    // Texture alpha, unfaded, not blended: blending off; one-sided culls.
    CMaterial opaque;
    Configure(opaque, CMaterial::kTextureHasAlpha | CMaterial::kOpaque);
    m_Rasterizer->SetMaterialStage(0, &opaque);
    EXPECT_EQ(State(GfxRenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(State(GfxRenderState::CullMode), uint32_t(platform::GfxCull::CCW));
    EXPECT_EQ(State(GfxRenderState::FogEnable), 1u);
    // Mirroring reverses the winding of the triangles, so the culled side must change from CCW to
    // CW for the same faces to stay visible.
    m_Rasterizer->SetMirroredCulling(true);
    m_Rasterizer->ClearStageRecords();
    m_Rasterizer->SetMaterialStage(0, &opaque);
    EXPECT_EQ(State(GfxRenderState::CullMode), uint32_t(platform::GfxCull::CW));
    m_Rasterizer->SetMirroredCulling(false);

    // The override wins over the material and forces blending on.
    m_Rasterizer->SetBlendModeOverride(0x300000);
    // The override is the same 0x300000 that the additive material carried in its flags, so the
    // opaque material must now show that material's One blend factor.
    m_Rasterizer->ClearStageRecords();
    m_Rasterizer->SetMaterialStage(0, &opaque);
    EXPECT_EQ(State(GfxRenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(State(GfxRenderState::SrcBlend), uint32_t(platform::GfxBlend::One));
    // A value of -1 switches the override off, and materials choose their own blending again.
    m_Rasterizer->SetBlendModeOverride(-1);
}

// Goes from a repeated material to a stage switched off, the combiner modes of higher stages and
// the effect of a new instance, counting device calls where silence is expected.
TEST_F(MaterialStages, ARepeatedMaterialSendsNothing)
{
    CMaterial second;
    Configure(second, 0, 0x200000);
    EXPECT_TRUE(m_Rasterizer->SetMaterialStage(2, &second));
    // Records run from stage 0 up to the highest stage used, so applying stage 2 alone makes three
    // of them.
    EXPECT_EQ(m_Rasterizer->GetStageRecordCount(), 3u);
    EXPECT_EQ(Stage(2, GfxStageState::AlphaOp), uint32_t(GfxTextureOp::Modulate));
    const uint32_t calls = Calls();
    const uint32_t textures = m_Rasterizer->GetFrameStats()[2];
    // The record of stage 2 already names this material, so the call returns false and neither the
    // device calls nor the frame's statistic move.
    EXPECT_FALSE(m_Rasterizer->SetMaterialStage(2, &second));
    EXPECT_EQ(Calls(), calls);
    EXPECT_EQ(m_Rasterizer->GetFrameStats()[2], textures);

    // Null disables the stage every time: nothing is sent while the device
    // holds it off, and what other code turned on there is turned off.
    EXPECT_TRUE(m_Rasterizer->SetMaterialStage(2, nullptr));
    // Taken after the stage was switched off once. Repeating that still returns true, but it must
    // not reach the device.
    const uint32_t off = Calls();
    EXPECT_TRUE(m_Rasterizer->SetMaterialStage(2, nullptr));
    EXPECT_EQ(Calls(), off);
    EXPECT_EQ(Stage(2, GfxStageState::ColorOp), uint32_t(GfxTextureOp::Disable));
    platform::CGfxTexture* texture = Device()->CreateTexture(
        4, 4, 1, 0, platform::GfxFormat::A8R8G8B8, platform::GfxPool::Managed);
    ASSERT_NE(texture, nullptr);
    // First only the colour operation is turned on behind the rasterizer's back, then a texture is
    // bound as well. Both must be undone by the one call.
    for (bool withTexture : {false, true})
    {
        Device()->SetTextureStageState(2, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Modulate));
        if (withTexture)
            Device()->SetTexture(2, texture);
        EXPECT_TRUE(m_Rasterizer->SetMaterialStage(2, nullptr));
        EXPECT_EQ(Stage(2, GfxStageState::ColorOp), uint32_t(GfxTextureOp::Disable));
        EXPECT_EQ(Device()->GetTexture(2), nullptr);
    }
    // The opposite case: the operation is already Disable but a texture is bound. Checking the
    // operation alone would leave the texture in place.
    Device()->SetTextureStageState(2, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Disable));
    Device()->SetTexture(2, texture);
    EXPECT_TRUE(m_Rasterizer->SetMaterialStage(2, nullptr));
    EXPECT_EQ(Device()->GetTexture(2), nullptr) << "a texture left on a disabled stage";
    // Released only once the stage no longer holds it.
    texture->Release();

    // Combiner modes of the higher stages.
    CMaterial decal;
    Configure(decal, 0, 0x100000);
    m_Rasterizer->SetMaterialStage(1, &decal);
    EXPECT_EQ(Stage(1, GfxStageState::ColorOp), uint32_t(GfxTextureOp::BlendTextureAlpha));
    EXPECT_EQ(Stage(1, GfxStageState::AlphaOp), uint32_t(GfxTextureOp::SelectArg1));
    CMaterial plain;
    m_Rasterizer->SetMaterialStage(1, &plain);
    // The expected operation is asked of the rasterizer because it follows the lighting multiplier
    // in use and is not the same for all of them.
    EXPECT_EQ(Stage(1, GfxStageState::ColorOp), uint32_t(CD3DRasterizer::GetLightingColorOp()));
    EXPECT_EQ(Stage(1, GfxStageState::AlphaOp), uint32_t(GfxTextureOp::SelectArg1));

    // A new instance makes stage 0 forget its material.
    CMaterial base;
    EXPECT_TRUE(m_Rasterizer->SetMaterialStage(0, &base));
    EXPECT_FALSE(m_Rasterizer->SetMaterialStage(0, &base));
    CRenderableInstance instance;
    m_Rasterizer->SetInstance(&instance);
    // The same material returns true again, although the call just before the new instance
    // returned false.
    EXPECT_TRUE(m_Rasterizer->SetMaterialStage(0, &base));
    m_Rasterizer->SetInstance(nullptr);
}

// The base stage keeps its material from instance to instance: it is sent
// again only when something it follows from changed (the fade, culling, the
// override, the solid pass, the material's flags, depth writes, a state set
// by other code), and then it holds what a fresh application gives.
TEST_F(MaterialStages, TheBaseStageIsSentAgainOnlyWhenWhatItFollowsChanged)
{
    CMaterial material;
    Configure(material, 0x80 | CMaterial::kOpaque);
    CRenderableInstance solid;
    solid.m_bSolidPass = 1;
    // Made only to be bound on stage 0 by the last case, as a texture the material does not own.
    platform::CGfxTexture* other = Device()->CreateTexture(
        4, 4, 1, 0, platform::GfxFormat::A8R8G8B8, platform::GfxPool::Managed);
    ASSERT_NE(other, nullptr);
    struct Case
    {
        const char* what;
        // A null undo marks a state set by another caller. The stage overwrites such a state
        // itself, so nothing is left to take back.
        std::function<void()> change, undo;
    };
    // The lambdas capture by reference, so the flags case edits the very material the stage holds.
    // Its address stays the same, and only comparing the fields can reveal the change.
    const Case cases[] = {
        {"fade", [&] { SetFade(0.5f); }, [&] { SetFade(1.0f); }},
        {"culling off", [&] { m_Rasterizer->SetCullMode(false); },
         [&] { m_Rasterizer->SetCullMode(true); }},
        {"mirrored culling", [&] { m_Rasterizer->SetMirroredCulling(true); },
         [&] { m_Rasterizer->SetMirroredCulling(false); }},
        {"blend override", [&] { m_Rasterizer->SetBlendModeOverride(0x300000); },
         [&] { m_Rasterizer->SetBlendModeOverride(-1); }},
        {"solid pass", [&] { m_Rasterizer->SetInstance(&solid); },
         [&] { m_Rasterizer->SetInstance(nullptr); }},
        {"material flags", [&] { material.m_MaterialFlags |= CMaterial::kTwoSided; },
         [&] { material.m_MaterialFlags &= ~uint32_t(CMaterial::kTwoSided); }},
        {"depth writes", [&] { m_Rasterizer->EnableBufferWrites(false); },
         [&] { m_Rasterizer->EnableBufferWrites(true); }},
        {"blending set elsewhere", [&] { m_Rasterizer->SetBlendMode(0x300000); }, nullptr},
        {"texture factor set elsewhere",
         [&] { Device()->SetRenderState(GfxRenderState::TextureFactor, 0x12345678); }, nullptr},
        // Set on the device around the rasterizer's own caches.
        {"stage state set elsewhere",
         [&]
         { Device()->SetTextureStageState(0, GfxStageState::ColorArg1, platform::kGfxArgTexture); },
         nullptr},
        {"texture bound elsewhere", [&] { Device()->SetTexture(0, other); }, nullptr},
    };
    // Collects the states the cases can disturb into one list, so that two applications can be
    // compared in a single check.
    const auto states = [&]
    {
        std::vector<uint32_t> out;
        for (GfxRenderState state :
             {GfxRenderState::AlphaRef, GfxRenderState::AlphaBlendEnable, GfxRenderState::SrcBlend,
              GfxRenderState::DestBlend, GfxRenderState::CullMode, GfxRenderState::ZWriteEnable})
            out.push_back(State(state));
        for (GfxStageState state :
             {GfxStageState::AlphaArg1, GfxStageState::AlphaArg2, GfxStageState::ColorOp,
              GfxStageState::ColorArg1, GfxStageState::ColorArg2})
            out.push_back(Stage(0, state));
        // Records only whether the foreign texture is still bound, which is all the last case
        // needs.
        out.push_back(Device()->GetTexture(0) == other ? 1u : 0u);
        return out;
    };
    // Applied once before the loop, because each case begins by expecting that the stage already
    // holds the material.
    m_Rasterizer->EnableBufferWrites(true);
    m_Rasterizer->SetMaterialStage(0, &material);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A repeat on stage 0 costs exactly one call, the texture's, where a repeat on stage 2
        // costs none.
        const uint32_t calls = Calls();
        EXPECT_FALSE(m_Rasterizer->SetMaterialStage(0, &material)) << "nothing changed";
        EXPECT_EQ(Calls(), calls + 1) << "only the texture is put back";
        c.change();
        EXPECT_TRUE(m_Rasterizer->SetMaterialStage(0, &material));
        // What the resend left on the device. The fresh application below runs under the same
        // change, so a state the resend forgot would show as a difference.
        const std::vector<uint32_t> sent = states();
        m_Rasterizer->ClearStageRecords();
        m_Rasterizer->SetMaterialStage(0, &material);
        EXPECT_EQ(states(), sent) << "as a fresh application";
        // Undone, it is sent again; a state another caller set was put
        // back by the stage itself.
        if (c.undo)
        {
            // Undoing the change also restores the start the next case relies on: everything back
            // to normal and the material applied.
            c.undo();
            EXPECT_TRUE(m_Rasterizer->SetMaterialStage(0, &material));
        }
    }
    // The stage is emptied while the material and the other texture still exist; only then is the
    // texture released.
    m_Rasterizer->ClearStageRecords();
    m_Rasterizer->SetMaterialStage(0, nullptr);
    other->Release();
}

// Another material on the base stage whose fields give the states the stage
// holds brings only its texture, also once the stage forgot its material (as
// a new shader makes it); one whose fields differ, or any material after a
// state of the stage was set elsewhere, sends the stage again, and then the
// stage holds what a fresh application gives.
TEST_F(MaterialStages, AnotherMaterialWithTheSameFieldsBringsOnlyItsTexture)
{
    // One case: `change` alters the second material, `elsewhere` touches the device between the
    // two materials and may be null, and `onlyTexture` tells whether a single call must do.
    struct Case
    {
        const char* what;
        std::function<void(CMaterial&)> change;
        std::function<void()> elsewhere;
        bool onlyTexture;
        // Set when the stage is to forget its material before the second one arrives, while the
        // states it sent remain on the device.
        bool forgotten = false;
    };
    const Case cases[] = {
        {"the same fields", [](CMaterial&) {}, nullptr, true},
        {"render flags", [](CMaterial& m) { m.m_RenderFlags = 0x200 | 0x40; }, nullptr, false},
        {"material flags", [](CMaterial& m) { m.m_MaterialFlags |= CMaterial::kClampU; }, nullptr,
         false},
        {"opacity", [](CMaterial& m) { m.m_Opacity = 0.5f; }, nullptr, false},
        {"bias", [](CMaterial& m) { m.m_Bias = -1.0f; }, nullptr, false},
        {"stage state set elsewhere", [](CMaterial&) {},
         [&]
         { Device()->SetTextureStageState(0, GfxStageState::AlphaArg1, platform::kGfxArgTexture); },
         false},
        {"render state set elsewhere", [](CMaterial&) {},
         [&] { Device()->SetRenderState(GfxRenderState::AlphaRef, 0x11); }, false},
        {"forgotten, the same fields", [](CMaterial&) {}, nullptr, true, true},
        {"forgotten, stage state set elsewhere", [](CMaterial&) {},
         [&]
         { Device()->SetTextureStageState(0, GfxStageState::ColorArg2, platform::kGfxArgCurrent); },
         false, true},
    };
    // Wider than a list of blend states: the texture factor shows the opacity, 0x3F for 0.25 and
    // 0x7F for 0.5 in its top byte, and the sampler states cover the clamping and bias cases.
    const auto states = [&]
    {
        std::vector<uint32_t> out;
        for (GfxRenderState state :
             {GfxRenderState::AlphaRef, GfxRenderState::AlphaBlendEnable, GfxRenderState::SrcBlend,
              GfxRenderState::DestBlend, GfxRenderState::CullMode, GfxRenderState::ZWriteEnable,
              GfxRenderState::TextureFactor})
            out.push_back(State(state));
        for (GfxStageState state :
             {GfxStageState::AlphaArg1, GfxStageState::AlphaArg2, GfxStageState::AlphaOp,
              GfxStageState::ColorOp, GfxStageState::ColorArg1, GfxStageState::ColorArg2})
            out.push_back(Stage(0, state));
        for (platform::GfxSamplerState state :
             {platform::GfxSamplerState::AddressU, platform::GfxSamplerState::MipMapLodBias})
            out.push_back(Device()->GetSamplerState(0, state));
        return out;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Alike but for their pictures, and the case's change.
        CMaterial first, second;
        // Raised by one for the second material, so the pictures differ (0xFF102030 and
        // 0xFF102031) and the bound texture tells which material is on the stage.
        uint32_t color = 0xFF102030;
        for (CMaterial* material : {&first, &second})
        {
            std::vector<uint32_t> texels(16, color++);
            material->InitFromPixels(texels.data(), 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0,
                                     "picture");
            // Filled in after the pixels, so both materials have the same flags and opacity
            // whatever InitFromPixels left in those fields.
            Configure(*material, 0x480);
            material->m_Opacity = 0.25f;
        }
        c.change(second);
        // Also drops the record of the previous case's material, which was a local of the loop
        // body and is gone by now.
        m_Rasterizer->ClearStageRecords();
        m_Rasterizer->SetMaterialStage(0, &first);
        if (c.forgotten)
            m_Rasterizer->ForgetStageMaterial(0);
        if (c.elsewhere)
            c.elsewhere();
        // Counted from after the foreign call, which would otherwise be added to the second
        // material's own.
        const uint32_t calls = Calls();
        EXPECT_TRUE(m_Rasterizer->SetMaterialStage(0, &second));
        // The record must name the second material even when only its texture was sent; otherwise
        // the next comparison would be made with the wrong one.
        EXPECT_EQ(m_Rasterizer->GetStageRecord(0).m_pMaterial, &second);
        platform::CGfxTexture* texture = Device()->GetTexture(0);
        EXPECT_NE(texture, nullptr);
        EXPECT_EQ(texture,
                  m_Rasterizer->GetTextureCache()->GetTextureForBitmap(second.GetTextureBitmap()));
        if (c.onlyTexture)
        {
            // The one call is the texture's. Every other state was found equal without asking the
            // device to set it.
            EXPECT_EQ(Calls(), calls + 1);
        }
        else
        {
            EXPECT_GT(Calls(), calls + 1);
        }
        // Kept to be compared with a fresh application of the same material, which shows whether
        // leaving states out was right.
        const std::vector<uint32_t> sent = states();
        m_Rasterizer->ClearStageRecords();
        m_Rasterizer->SetMaterialStage(0, &second);
        EXPECT_EQ(states(), sent) << "as a fresh application";
        // The stage holds the second material now: it repeats as such.
        EXPECT_FALSE(m_Rasterizer->SetMaterialStage(0, &second));
    }
    m_Rasterizer->ClearStageRecords();
    m_Rasterizer->SetMaterialStage(0, nullptr);
}

// SetTextures takes a base material, a second material and a reflection cube, and packs those
// present into the stages from 0 upwards.
TEST_F(MaterialStages, TexturesFillTheStagesInOrder)
{
    platform::CGfxTexture* cube = Device()->CreateCubeTexture(
        8, 1, 0, platform::GfxFormat::A8R8G8B8, platform::GfxPool::Managed);
    ASSERT_NE(cube, nullptr);
    CMaterial material;
    Configure(material, 0x400);
    m_Rasterizer->SetTextures(&material, nullptr, cube);
    EXPECT_EQ(m_Rasterizer->GetStageRecord(0).m_pMaterial, &material);
    EXPECT_EQ(m_Rasterizer->GetStageRecord(1).m_pTexture, cube);
    EXPECT_EQ(Device()->GetTexture(1), cube);
    EXPECT_EQ(Stage(1, GfxStageState::ColorOp), uint32_t(GfxTextureOp::ModulateAlphaAddColor));
    // The stage after the last one in use is disabled, which ends the chain of stages there.
    EXPECT_EQ(Stage(2, GfxStageState::ColorOp), uint32_t(GfxTextureOp::Disable));

    // With a second material the reflection moves up a stage.
    CMaterial lightMap;
    m_Rasterizer->ClearStageRecords();
    // Now the base is on stage 0, the second material on 1 and the cube on 2, so the end of the
    // chain moves to stage 3.
    m_Rasterizer->SetTextures(&material, &lightMap, cube);
    EXPECT_EQ(m_Rasterizer->GetStageRecord(1).m_pMaterial, &lightMap);
    EXPECT_EQ(m_Rasterizer->GetStageRecord(2).m_pTexture, cube);
    EXPECT_EQ(Stage(3, GfxStageState::ColorOp), uint32_t(GfxTextureOp::Disable));

    // Faded, the reflection is off.
    SetFade(0.5f);
    // Returns true although the result is a disabled stage: a fade below 1 switches the reflection
    // off even when a cube is given.
    EXPECT_TRUE(m_Rasterizer->SetReflectionStage(1, cube, &material));
    EXPECT_EQ(Stage(1, GfxStageState::ColorOp), uint32_t(GfxTextureOp::Disable));
    SetFade(1.0f);

    // Neither material: stage 0 untextured (no default texture without a
    // data set), stage 1 off.
    m_Rasterizer->SetTextures(nullptr, nullptr, cube);
    // Without any material the cube is dropped too, and stage 0 falls back to no culling and no
    // alpha reference.
    EXPECT_EQ(m_Rasterizer->GetStageRecord(0).m_pMaterial, nullptr);
    EXPECT_EQ(Device()->GetTexture(0), nullptr);
    EXPECT_EQ(Stage(1, GfxStageState::ColorOp), uint32_t(GfxTextureOp::Disable));
    EXPECT_EQ(State(GfxRenderState::CullMode), uint32_t(platform::GfxCull::None));
    EXPECT_EQ(State(GfxRenderState::AlphaRef), 0u);

    // Only a second material: it becomes the base.
    m_Rasterizer->SetTextures(nullptr, &lightMap, cube);
    EXPECT_EQ(m_Rasterizer->GetStageRecord(0).m_pMaterial, &lightMap);
    // Empties the stages, so that neither the local materials nor the cube are in use when the
    // cube is released.
    m_Rasterizer->SetTextures(nullptr, nullptr, nullptr);
    cube->Release();
}

TEST_F(MaterialStages, AStagePaletteIsSelectedOnlyWhenItChanges)
{
    std::vector<uint8_t> colours(256 * 4, 0x40);
    CPaletteStore& store = m_Rasterizer->GetPaletteStore();
    const int32_t slot = store.AddPalette(256, colours.data(), Device());
    // One changed byte is enough to make another palette, which therefore gets a slot of its own.
    colours[0] = 0x41;
    const int32_t other = store.AddPalette(256, colours.data(), Device());
    EXPECT_NE(slot, other);
    // The second palette is selected first and the first one after it, so both calls change the
    // selection and the device must follow each.
    m_Rasterizer->SetStagePalette(other, 1);
    EXPECT_EQ(Device()->GetCurrentTexturePalette(), uint32_t(other));
    m_Rasterizer->SetStagePalette(slot, 1);
    EXPECT_EQ(Device()->GetCurrentTexturePalette(), uint32_t(slot));
    platform::GfxPaletteEntry entries[256];
    ASSERT_TRUE(Device()->GetPaletteEntries(uint32_t(other), entries));
    // The source bytes start with blue, so the changed byte 0 turns up as the blue of entry 0. The
    // flags are 255, not the 0x40 of the fourth source byte.
    EXPECT_EQ(entries[0].Blue, 0x41);
    EXPECT_EQ(entries[0].Flags, 255);
    // A device loss deletes every palette.
    m_Rasterizer->RecreateDeviceResources();
    // Slot numbers handed out before this point no longer name a palette; the colours have to be
    // added again.
    EXPECT_EQ(store.GetSlotCount(), 0u);
}

// Follows the slots and their reference counts with a null device, so only the store's own
// bookkeeping is at work.
TEST(PaletteStore, EqualPalettesShareASlotAndFreedSlotsAreReused)
{
    testing_support::LogCapture log;
    CPaletteStore store;
    std::vector<uint8_t> grey(256 * 4);
    for (int i = 0; i < 256; ++i)
        grey[size_t(i) * 4] = grey[size_t(i) * 4 + 1] = grey[size_t(i) * 4 + 2] = uint8_t(i);
    // Only byte 2 of each entry is set, the red one in the source order of blue, green, red,
    // alpha.
    std::vector<uint8_t> red(256 * 4, 0);
    for (int i = 0; i < 256; ++i)
        red[size_t(i) * 4 + 2] = uint8_t(i);

    EXPECT_EQ(store.AddPalette(256, grey.data(), nullptr), 0);
    EXPECT_EQ(store.AddPalette(256, grey.data(), nullptr), 0);
    EXPECT_EQ(store.GetCount(0), 2);
    EXPECT_EQ(store.AddPalette(256, red.data(), nullptr), 1);
    // Two additions gave slot 0 a count of 2, so it takes two releases to free it.
    store.ReleasePalette(0);
    store.ReleasePalette(0);
    EXPECT_EQ(store.GetCount(0), 0);
    // A released slot keeps its colours: the same palette takes it back.
    EXPECT_EQ(store.AddPalette(256, grey.data(), nullptr), 0);
    store.ReleasePalette(0);
    std::vector<uint8_t> blue(256 * 4, 0);
    blue[0] = 0xFF;
    EXPECT_EQ(store.AddPalette(256, blue.data(), nullptr), 0) << "different colours reuse it";
    EXPECT_EQ(store.GetCount(0), 1);
    // Grey and blue have both used slot 0 and red holds slot 1, so three different palettes needed
    // only two slots.
    EXPECT_EQ(store.GetSlotCount(), 2u);

    uint8_t copy[1024];
    ASSERT_TRUE(store.CopyPalette(1, copy));
    // Entry 200 starts at byte 800. Its red was byte 2 in the source and comes out as byte 0,
    // because the copy is in the device's order.
    EXPECT_EQ(copy[200 * 4 + 0], 200); // red, green, blue, flags
    EXPECT_EQ(copy[200 * 4 + 2], 0);
    EXPECT_EQ(copy[200 * 4 + 3], 255);
    EXPECT_FALSE(store.CopyPalette(7, copy));

    // Slots outside the store: a message and nothing changes.
    for (const int32_t slot : {-1, 2, 100})
    {
        // Cleared for each slot, so the text must be exactly one message. Slot 2 is the first past
        // the end, as the store has slots 0 and 1.
        log.Clear();
        store.ReleasePalette(slot);
        EXPECT_EQ(log.Text(), "Removing an invalid Palette.\n") << slot;
    }
    // Both slots still have a count of 1 here; Clear drops them regardless of that.
    store.Clear();
    EXPECT_EQ(store.GetSlotCount(), 0u);
}

TEST(PaletteStore, ShortPalettesEndInBlack)
{
    // Holds just 16 entries, so the conversion must stop reading at the given count and fill the
    // rest of the 256 itself.
    std::vector<uint8_t> colours(16 * 4);
    for (int i = 0; i < 16; ++i)
    {
        colours[size_t(i) * 4 + 0] = uint8_t(i);       // blue
        // The offsets of 100 and 200 keep the channels apart, so swapped ones would show, and the
        // largest value, 215, still fits a byte.
        colours[size_t(i) * 4 + 1] = uint8_t(i + 100); // green
        colours[size_t(i) * 4 + 2] = uint8_t(i + 200); // red
        colours[size_t(i) * 4 + 3] = 7;                // alpha, not used
    }
    struct Case
    {
        int32_t count;
        // The number of entries that take their colours from the source; a negative count is
        // treated as 0.
        int32_t converted;
    };
    for (const Case c : {Case{16, 16}, Case{0, 0}, Case{-5, 0}})
    {
        platform::GfxPaletteEntry entries[256];
        ConvertPaletteEntries(entries, c.count, colours.data());
        for (int32_t i = 0; i < 256; ++i)
        {
            SCOPED_TRACE(testing::Message() << "count " << c.count << " entry " << i);
            const bool converted = i < c.converted;
            // With a count of 16, entry 15 becomes red 215, green 115, blue 15, and entry 16 is
            // the first black one.
            EXPECT_EQ(entries[i].Red, converted ? i + 200 : 0);
            EXPECT_EQ(entries[i].Green, converted ? i + 100 : 0);
            EXPECT_EQ(entries[i].Blue, converted ? i : 0);
            EXPECT_EQ(entries[i].Flags, 255);
        }
    }
    platform::GfxPaletteEntry a[256], b[256];
    ConvertPaletteEntries(a, 16, colours.data());
    ConvertPaletteEntries(b, 16, colours.data());
    EXPECT_TRUE(ComparePalettes(a, b));
    // The last entry lies in the black part beyond the 16 colours given, so the comparison has to
    // cover all 256 entries to notice it.
    b[255].Red = 1;
    EXPECT_FALSE(ComparePalettes(a, b));
}
