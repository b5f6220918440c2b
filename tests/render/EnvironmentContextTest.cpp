#include "render/EnvironmentContext.h"

#include "assets/SourceDataSet.h"
#include "lighting/LightManager.h"
#include "lighting/ReflectionManager.h"
#include "lighting/ShadowManager.h"
#include "render/FogState.h"
#include "render/RenderContext.h"
#include "render/WeatherManager.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* kResetMessage =
    "Context being reset on layer destruction - probably not what we want.\n";

class EnvironmentContextTest : public ::testing::Test
{
protected:
    // The render context and data set current, as a running world makes them.
    void SetUp() override
    {
        SetCurrentRenderContext(&m_Context);
        SetWorldDataSet(&m_DataSet);
        m_Log.Clear();
    }
    void TearDown() override
    {
        SetCurrentRenderContext(nullptr);
        SetWorldDataSet(nullptr);
    }

    CRenderContext& Context() { return m_Context; }

    // An empty folder, so that the data set finds none of the generated
    // data set's files beside the test programs.
    testing_support::ScopedWorkingDir m_Dir;
    CSourceDataSet m_DataSet;
    CRenderContext m_Context;
    testing_support::LogCapture m_Log;
};
} // namespace

TEST_F(EnvironmentContextTest, CreateBuildsFogLightsAndWeatherAfresh)
{
    CEnvironmentContext context;
    EXPECT_EQ(context.m_FogState, nullptr);
    context.CreateEnvironment(false);
    ASSERT_NE(context.m_FogState, nullptr);
    EXPECT_FALSE(context.m_FogState->IsEnabled()); // default fog, not yet set
    EXPECT_NE(context.m_LightManager, nullptr);
    EXPECT_NE(context.m_WeatherManager, nullptr);
    EXPECT_EQ(context.m_ReflectionManager, nullptr);

    // Again: the first set goes, one set stays (the sanitizer finds leaks).
    context.m_FogState->SetParams(CFogParams{});
    testing_support::CRecordingRasterizer rasterizer;
    CFogParams layered;
    layered.SetDefaults();
    layered.m_UseLayeredFog = 1;
    context.m_FogState->SetParams(layered);
    context.m_FogState->PrepareRamp(&rasterizer);
    context.CreateEnvironment(false);
    EXPECT_FALSE(context.m_FogState->IsEnabled());
    EXPECT_EQ(context.m_FogState->GetRampMaterial(), nullptr);
    EXPECT_EQ(context.m_ReflectionManager, nullptr);
}

TEST_F(EnvironmentContextTest, ReflectionsAreMadeOnlyWhenAskedAndShadowsGo)
{
    CEnvironmentContext context;
    context.m_ShadowManager = new CShadowManager();
    context.CreateEnvironment(true);
    EXPECT_EQ(context.m_ShadowManager, nullptr);
    ASSERT_NE(context.m_ReflectionManager, nullptr);
    EXPECT_EQ(context.m_ReflectionManager->GetRenderContext(), &Context());
    EXPECT_EQ(context.m_ReflectionManager->GetGlowMaterial(), nullptr); // not in the data set
    EXPECT_EQ(context.m_ReflectionManager->GetSkyFactor(), 0.0f);
    EXPECT_EQ(context.m_ReflectionManager->GetLightFactor(), 1.0f);
    EXPECT_TRUE(context.m_ReflectionManager->GetMapSlots().empty());
    EXPECT_TRUE(context.m_ReflectionManager->GetCachePath().empty());

    // The spatial index is its owner's: neither made nor deleted here.
    auto* index = reinterpret_cast<CSpacialHeirarchy*>(&context);
    context.m_SpatialHierarchy = index;
    context.ReleaseMembers();
    EXPECT_EQ(context.m_SpatialHierarchy, index);
    EXPECT_EQ(context.m_ReflectionManager, nullptr);
    context.m_SpatialHierarchy = nullptr;
}

TEST_F(EnvironmentContextTest, DestroyingTheCurrentEnvironmentResetsTheRenderContext)
{
    {
        CEnvironmentContext unused; // never set up, never current
    }
    EXPECT_TRUE(m_Log.Text().empty());

    auto* other = new CEnvironmentContext();
    Context().SetEnvironmentContext(other);
    {
        CEnvironmentContext notCurrent;
        notCurrent.CreateEnvironment(false);
    }
    EXPECT_TRUE(m_Log.Text().empty());
    EXPECT_EQ(Context().GetEnvironmentContext(), other);

    delete other;
    EXPECT_EQ(m_Log.Text(), kResetMessage);
    EXPECT_EQ(Context().GetEnvironmentContext(), nullptr);
}
