#include "core/math/CameraView.h"
#include "effects/ParticleSystem.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "render/RenderContext.h"
#include "tests/effects/ParticleFixture.h"
#include "tests/support/StandInLevel.h"

#include <gtest/gtest.h>

using particle_testing::ParticleFixture;
using test_support::StandInLevelHost;
using PSD = CParticleSystemParamDef;

namespace
{
constexpr uint32_t kGrey = 0xFF808080u;

CXForm At(const CVector3& position)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = position;
    return xform;
}

class ParticleLighting : public ParticleFixture
{
protected:
    // A grey particle system, lit at creation when asked.
    void Start(CParticleSystem& system, bool lightOnCreation)
    {
        void* definition = MakeDefinition({"StandardRenderer"});
        Store(m_pDef->MaterialField(definition, PSD::kColorRange1), kGrey);
        Store(m_pDef->MaterialField(definition, PSD::kColorRange2), kGrey);
        Store(m_pDef->MaterialField(definition, PSD::kLightOnCreation), int32_t(lightOnCreation));
        system.Init(definition, nullptr, At({0, 0, 0}), 0.0f, false);
    }
    static CColor SpawnColour(CParticleSystem& system, const CVector3& at = {0, 0, 0})
    {
        const int32_t index =
            system.SpawnParticle(At(at), {0, 0, 0}, 1.0f, nullptr, kColorOpaqueWhite);
        EXPECT_GE(index, 0);
        return index >= 0 ? system.GetParticle(index)->m_Color : CColor{};
    }
};
} // namespace

TEST_F(ParticleLighting, TheLevelsLightsColourANewParticleOnlyWhenAsked)
{
    CLightManager lights;
    lights.AddLight(new CAmbientLight({0.5f, 1.0f, 0.25f}, {{-10, -10, -10}, {10, 10, 10}},
                                      CLight::kFlagEnabled, 0.0f));
    CParticleSystem lit, plain;
    Start(lit, true);
    Start(plain, false);

    // No world at all.
    EXPECT_EQ(SpawnColour(lit).GetWord(), kGrey);
    {
        StandInLevelHost world(&lights);
        // Red, green and blue scale by the light's colour; alpha stays.
        EXPECT_EQ(SpawnColour(lit).GetWord(), 0xFF408020u);
        EXPECT_EQ(SpawnColour(plain).GetWord(), kGrey);
        // Outside the light's box the light gives nothing.
        EXPECT_EQ(SpawnColour(lit, {50, 0, 0}).GetWord(), 0xFF000000u);

        // A level without a light manager, and a world without a level.
        world.m_Level.m_pLights = nullptr;
        EXPECT_EQ(SpawnColour(lit).GetWord(), kGrey);
        world.m_Level.m_pLights = &lights;
        world.m_bHasLevel = false;
        EXPECT_EQ(SpawnColour(lit).GetWord(), kGrey);
    }
}

TEST_F(ParticleLighting, ANewParticleIsLitAsASurfaceFacingTheCamera)
{
    CLightManager lights;
    // Straight above the particles.
    lights.AddLight(new CPointLight(
        {1, 1, 1}, {0, 0, 2}, CLight::kFlagEnabled | CLight::kFlagExplicitRanges, 10.0f, 0.0f, 2));
    StandInLevelHost world(&lights);
    CParticleSystem system;
    Start(system, true);

    // Without a render context the particle faces up, toward the light.
    EXPECT_GT(SpawnColour(system).r, 0);

    CRenderContext context;
    SetCurrentRenderContext(&context);
    const CBox viewport = {{0, 0, 0}, {64, 64, 1}};
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    // Looking up from below, the particle faces down, away from the light.
    camera.m_XForm.orientation.row[0] = {0, 0, 1};
    camera.m_XForm.orientation.row[2] = {-1, 0, 0};
    context.SetCameraAndViewport(camera, &viewport);
    const CColor fromBelow = SpawnColour(system);
    // Looking down at it, the particle faces the light.
    camera.m_XForm.orientation.row[0] = {0, 0, -1};
    camera.m_XForm.orientation.row[2] = {1, 0, 0};
    context.SetCameraAndViewport(camera, &viewport);
    const CColor fromAbove = SpawnColour(system);
    SetCurrentRenderContext(nullptr);

    EXPECT_EQ(fromBelow.GetWord(), 0xFF000000u);
    EXPECT_GT(fromAbove.r, 0);
    EXPECT_EQ(fromAbove.r, fromAbove.g);
}
