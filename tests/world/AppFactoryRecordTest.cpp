/*
 * Checks which settings class an application creates: the engine's own while no factory record is
 * active, the program's once one is. A record is active for as long as its object lives, so each
 * block ends its application and records before the next check.
 */
#include "world/AppFactoryRecord.h"
#include "core/Settings.h"
#include "tests/support/ScopedDataHome.h"
#include "world/GameActionLayer.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

namespace
{
// Adds nothing but a distinct type, which the cast below can recognise.
class CProgramSettings : public CSettings
{
};

CSettings* CreateProgramSettings()
{
    return new CProgramSettings();
}

CGameWorld* CreateNoWorld(platform::Window*, void*, CSettings*)
{
    return nullptr;
}

CGameActionLayer* CreateNoLayer()
{
    return nullptr;
}
} // namespace

// The engine runs without a game linked in: its own settings, and the
// program's classes once a record names them.
TEST(AppFactoryRecord, TheApplicationMakesTheRegisteredProgramsSettings)
{
    testing_support::ScopedDataHome dataHome; // settings are saved on first load
    ASSERT_EQ(CAppFactoryRecord::GetActive(), nullptr) << "no game in the engine's tests";
    {
        CWinGameApp app;
        app.CreateSettings();
        ASSERT_NE(app.m_pSettings, nullptr);
        // Compares the exact type, since a cast to CSettings would accept a derived class as well.
        EXPECT_EQ(typeid(*app.m_pSettings), typeid(CSettings));
        EXPECT_EQ(CSettings::GetActive(), app.m_pSettings);
    }
    {
        const CAppFactoryRecord record(CreateProgramSettings, CreateNoWorld, CreateNoLayer);
        // Destroyed before the first record, as locals go in reverse order.
        const CAppFactoryRecord later(CreateProgramSettings, CreateNoWorld, CreateNoLayer);
        EXPECT_EQ(CAppFactoryRecord::GetActive(), &record) << "the first record stays in force";
        CWinGameApp app;
        app.CreateSettings();
        EXPECT_NE(dynamic_cast<CProgramSettings*>(app.m_pSettings), nullptr);
    }
    EXPECT_EQ(CAppFactoryRecord::GetActive(), nullptr) << "a record leaves with its object";
}
