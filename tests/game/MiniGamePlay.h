#pragma once

// A mini-game played headless on the generated data: the game started as
// the program starts it (with stand-ins for the shell's screens), the
// mini-game made through the world's table, and the player's moves only as
// input through the window.

#include "core/Localization.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "tests/game/GameDriver.h"
#include "tests/game/PopupTestSupport.h"
#include "ui/3DUIElement.h"
#include "ui/3DUITextField.h"

#include <gtest/gtest.h>

#include <string>

namespace minigame_test
{

class MiniGamePlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Driver.Start());
        m_pWorld = CFairpickWorld::GetInstance();
        ASSERT_NE(m_pWorld, nullptr);
        m_Driver.RunFrames(2);
    }
    void TearDown() override { m_Driver.Stop(); }

    // The start leaves the main menu up, which would take the board's
    // clicks; the case selection it would lead to takes it away before a
    // game starts.
    void CloseMainMenu()
    {
        for (size_t i = 0; i < m_pWorld->GetLayerCount(); ++i)
            if (testing_support::LayerClassName(*m_pWorld->GetLayer(i)) == "CMainScreen")
                m_pWorld->GetLayer(i)->Destroy();
        m_Driver.RunFrames(1);
    }

    // Shows the rules of a game of the type and, settleFrames after they
    // came, presses their OK, which starts the game; succeeds once its
    // screen is up.
    ::testing::AssertionResult PressInstructionsOk(int32_t type, const char* screen,
                                                   int settleFrames = 0)
    {
        if (!m_pWorld->ShowInstructions(type, true, false))
            return ::testing::AssertionFailure() << "no instructions for game " << type;
        if (::testing::AssertionResult shown = m_Driver.WaitForLayer("CInstructions"); !shown)
            return shown;
        m_Driver.RunFrames(settleFrames);
        if (::testing::AssertionResult clicked = m_Driver.Click("ButG_Main", "BUT_OKAY"); !clicked)
            return clicked;
        return m_Driver.WaitForLayer(screen);
    }

    // Starts a game of the type (practice or a tournament game) and waits
    // for its screen; null when either did not come.
    template <typename Logic>
    Logic* StartGame(int32_t type, const char* screen, bool practice)
    {
        CloseMainMenu();
        m_pWorld->m_bPractice = practice ? 1 : 0;
        m_pWorld->CreateMiniGame(type);
        auto* logic = dynamic_cast<Logic*>(m_pWorld->GetCurrentLogic());
        if (!logic || !m_Driver.WaitForLayer(screen, 60))
            return nullptr;
        return logic;
    }

    bool WaitForPhase(CFairpickLogic& logic, int32_t phase, int budget = 600)
    {
        return m_Driver.WaitUntil([&] { return logic.GetPhase() == phase; }, budget);
    }

    // The text of a field of the named group of the top layer, lines joined
    // by line breaks; "<none>" without the field.
    std::string FieldText(const char* group, const char* name)
    {
        auto* field = dynamic_cast<C3DUITextField*>(m_Driver.FindElement(group, name));
        if (!field)
            return "<none>";
        std::string text;
        for (uint32_t i = 0; i < field->GetLineCount(); ++i)
            text += (i ? "\n" : "") + field->GetLineText(i);
        return text;
    }

    static std::string Money(double amount)
    {
        char text[kMaxMoneyTextLength + 1];
        FormatMoney(text, amount, false, true, true, -1);
        return text;
    }

    // The shell's screens under the game take no clicks meant for its board.
    popup_test::CScopedShellStandIns m_StandIns;
    testing_support::CGameDriver m_Driver;
    CFairpickWorld* m_pWorld = nullptr;
};

} // namespace minigame_test
