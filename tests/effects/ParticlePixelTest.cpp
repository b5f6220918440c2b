#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "effects/ParticleGenerator.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/effects/ParticleFixture.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"

#include <numbers>
#include <string>

using PSD = CParticleSystemParamDef;

namespace
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 200;

// Particles drawn by the real renderer on Mesa's software GL in an
// offscreen window.
class ParticlePixels : public particle_testing::ParticleFixture
{
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        CSettings::SetActive(&m_Settings);
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "particles", kWidth, kHeight, m_Window, m_Settings, m_Rasterizer));
    }
    void TearDown() override
    {
        m_Rasterizer.reset();
        m_Window.Destroy();
        CSettings::SetActive(nullptr);
        ParticleFixture::TearDown();
    }
    // A primed red system of tiny particles that stay where they are born,
    // in front of a camera along x, drawn on black.
    void DrawPrimedRedSystem(void* definition)
    {
        Store(m_pDef->MaterialField(definition, PSD::kColorRange1), 0xFFFF0000u);
        Store(m_pDef->MaterialField(definition, PSD::kColorRange2), 0xFFFF0000u);
        Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.5f);
        Store(m_pDef->SpawnField(definition, PSD::kLifeSpan), 2.0f);
        Store(m_pDef->SpawnField(definition, PSD::kKeepEmitterPrimed), 1);
        auto* generatorDef = ConstantsDef("VolumeGenerator");
        void* constants = Constants(definition, "VolumeGenerator");
        using namespace ParticleGeneratorMembers;
        Store(ParamOffset(constants, generatorDef->Offset(kEmitBox)),
              CBox{{-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}});
        // Particles stay where they are born.
        auto* velocityDef = dynamic_cast<CParticleConstantsParamDef*>(
            generatorDef->GetMemberDef(nullptr, kVelocityEnvelope));
        Store(
            ParamOffset(constants, generatorDef->Offset(kVelocityEnvelope) +
                                       velocityDef->Offset(ParticleVelocityMembers::kBoundaryBox)),
            CBox{{0, 0, 0}, {0, 0, 0}});
        SetConstantFunction(ParamOffset(constants, generatorDef->Offset(kTiming)), 1.0f);

        CXForm emitter;
        emitter.SetIdentity();
        emitter.position = {10.0f, 0.0f, 0.0f};
        CParticleSystem system;
        system.Init(definition, nullptr, emitter, 1.0f, false);
        ASSERT_GT(system.GetLiveCount(), 20u);

        CRenderContext context;
        context.Init(m_Rasterizer.get(), nullptr);
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(float(kWidth) / float(kHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        context.SetCameraAndViewport(camera, nullptr);
        m_Rasterizer->SetCullMode(false);
        ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        system.Render(context);
        context.EndPass();

        context.DetachRasterizer();
    }
    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    testing_support::LogCapture m_Log;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
};
} // namespace

TEST_F(ParticlePixels, PrimedRedSystemShowsAroundItsEmitter)
{
    // Records with stretch or a 2D angle draw as quads in the view plane;
    // tag-rendered particles no owner stamped are not drawn.
    const struct
    {
        const char* what;
        const char* extraModule;
        bool tagRender;
        bool shown;
    } cases[] = {
        {"sprites", nullptr, false, true},
        {"stretched quads", "StretchAmount", false, true},
        {"rotated quads", "2DRotation", false, true},
        {"unstamped tags", nullptr, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        void* definition =
            c.extraModule ? MakeDefinition({"StandardRenderer", "VolumeGenerator", c.extraModule})
                          : MakeDefinition({"StandardRenderer", "VolumeGenerator"});
        Store(m_pDef->EmitterField(definition, PSD::kTagRender), c.tagRender ? 1 : 0);
        // The stretch module sets the stretch from its function: keep it 1.
        if (c.extraModule && std::string(c.extraModule) == "StretchAmount")
            SetConstantFunction(Constants(definition, "StretchAmount"), 1.0f);
        DrawPrimedRedSystem(definition);
        const uint32_t centre = Pixel(160, 100);
        if (c.shown)
        {
            EXPECT_GE(centre >> 16, 0xF0u) << std::hex << centre;
            EXPECT_LE(centre & 0xFFFFu, 0x1010u) << std::hex << centre;
        }
        else
        {
            EXPECT_EQ(centre, 0u) << std::hex << centre;
        }
        // The emitter is at the centre of the view; at depth 10 one unit is
        // 16 pixels, so the particles cover a few pixels around it only.
        for (const auto& [x, y] :
             {std::pair{20, 20}, std::pair{300, 180}, std::pair{160, 20}, std::pair{60, 100}})
            EXPECT_EQ(Pixel(x, y), 0x000000u) << x << "," << y;
    }
}
