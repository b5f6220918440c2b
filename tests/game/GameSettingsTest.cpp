#include "game/rules/GameSettings.h"
#include "tests/support/ScopedDataHome.h"

#include <gtest/gtest.h>

TEST(GameSettings, GameDefaultsAndItsTwoKeys)
{
    testing_support::ScopedDataHome dataHome; // the defaults are saved
    CGameSettings settings;
    EXPECT_EQ(settings.GetVersion(), 11u);
    EXPECT_EQ(settings.GetControlCount(), 126);
    EXPECT_EQ(settings.m_GameFolderName, "Tessaro Games");
    settings.ResetToDefaults();
    EXPECT_EQ(settings.m_Version, 11u);
    EXPECT_EQ(settings.m_ControlCount, 126);
    EXPECT_EQ(settings.GetBinding(1, 124), 27u); // Escape: back
    EXPECT_EQ(settings.GetBinding(1, 125), 13u); // Enter: accept
    EXPECT_EQ(settings.m_RenderOptions.m_Width, 800);
    EXPECT_EQ(settings.m_RenderOptions.m_Height, 600);
    EXPECT_EQ(settings.m_RenderOptions.m_ColorDepth, 32);
    EXPECT_EQ(settings.m_RenderOptions.m_RenderFlags & 0x7u, 0x1u);
    EXPECT_EQ(settings.m_RenderOptions.m_bFullScreen, 1);

    // Full detail after a low machine default: the low-detail flag follows.
    settings.m_RenderOptions.SetDetailScalar(0.0f);
    settings.ApplyGameDefaults();
    EXPECT_EQ(settings.m_RenderOptions.m_DetailScalar, 1.0f);
    EXPECT_FALSE(CRenderOptions::s_bLowDetail);
}

TEST(GameSettings, UniqueBindingSwapsWithTheControlThatHadTheCode)
{
    testing_support::ScopedDataHome dataHome;
    CGameSettings settings;
    settings.ResetToDefaults();
    settings.SetBinding(1, 5, 32, false);
    settings.SetBinding(1, 8, 9, false);
    settings.SetBinding(1, 5, 9, true);
    EXPECT_EQ(settings.GetBinding(1, 5), 9u);
    EXPECT_EQ(settings.GetBinding(1, 8), 32u);
    // Out of range cells are neither read nor written.
    settings.SetBinding(8, 5, 1, false);
    settings.SetBinding(1, 126, 1, false);
    EXPECT_EQ(settings.GetBinding(8, 5), 0u);
    EXPECT_EQ(settings.GetBinding(1, 126), 0u);
}

TEST(GameSettings, DetailScalarIsClampedAndDrivesLowDetail)
{
    CRenderOptions options;
    options.SetDetailScalar(1.5f);
    EXPECT_EQ(options.m_DetailScalar, 1.0f);
    EXPECT_FALSE(CRenderOptions::s_bLowDetail);
    options.SetDetailScalar(0.5f);
    EXPECT_TRUE(CRenderOptions::s_bLowDetail);
    options.SetDetailScalar(1.0f);
}
