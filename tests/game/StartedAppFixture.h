#pragma once

#include "platform/Time.h"
#include "platform/Window.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedDataHome.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

namespace testing_support
{
// An application started the way the program starts it (settings, window
// class, main window) in a temporary save folder, with the manual clock
// installed. Initializing it is left to the test.
class StartedAppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A Quit left by an earlier test in this process would end the loop at once.
        platform::WindowMessage stale;
        while (platform::PeekMessage(stale, nullptr))
        {
        }
        platform::SetClock(&m_Clock);
        m_App = new CWinGameApp();
        SetWinGameApp(m_App);
        m_App->CreateSettings();
        ASSERT_TRUE(m_App->RegisterWindowClass());
        ASSERT_TRUE(m_App->CreateMainWindow(true));
    }

    void TearDown() override
    {
        m_App->Quit();
        SetWinGameApp(nullptr);
        delete m_App;
        platform::SetClock(nullptr);
    }

    void Advance(int ms) { m_Clock.Advance(ms); }

    ScopedDataHome m_Dir;
    ManualClock m_Clock;
    CWinGameApp* m_App = nullptr;
};
} // namespace testing_support
