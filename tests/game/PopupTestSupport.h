#pragma once

// The started game with a stand-in mini-game running, for the tests of the
// popups and transitions: they open on the real world, on generated data,
// and the player answers them through the input manager.

#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "platform/Audio.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"
#include "ui/3DUIElement.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace popup_test
{

// A mini-game that does nothing by itself; its host speaks a looping line
// between rounds, so that the host is still talking until someone stops it.
class CProbeLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kType = 1;
    void StartRound() override
    {
        m_Phase = 0;
        ++m_Starts;
    }
    void SetPhase(int32_t phase) override { m_Phase = phase; }
    void PlayBetweenRoundsLine() override { PlayHostLineByName("menu_music", false); }
    const char* GetName() override { return "CProbeLogic"; }
    int m_Starts = 0;
};

inline CFairpickLogic* MakeProbeLogic()
{
    return new CProbeLogic();
}

// The text of a field of the top layer's main group, its lines joined by
// line breaks; "<none>" without the field.
inline std::string FieldText(testing_support::CGameDriver& driver, const char* name,
                             CGameActionLayer* layer = nullptr)
{
    auto* field = dynamic_cast<C3DUITextField*>(driver.FindElement("ButG_Main", name, layer));
    if (!field)
        return "<none>";
    std::string text;
    for (uint32_t i = 0; i < field->GetLineCount(); ++i)
        text += (i ? "\n" : "") + field->GetLineText(i);
    return text;
}

inline int32_t StateOf(testing_support::CGameDriver& driver, const char* group, const char* name,
                       CGameActionLayer* layer = nullptr)
{
    C3DUIElement* element = driver.FindElement(group, name, layer);
    return element ? element->GetState() : -1;
}

// A stand-in that answers to its class name, so that the driver waits for
// it by that name.
class CNamedStandIn : public fairpick_test::CStandIn
{
public:
    using fairpick_test::CStandIn::CStandIn;
    const char* GetName() override { return m_ClassName.c_str(); }
};

// Stand-ins for the shell's screens the popups hand over to, while the
// object lives: they keep the class name and arguments they were made with.
class CScopedShellStandIns
{
public:
    CScopedShellStandIns()
    {
        m_Previous["CMainScreen"] = SetScreenMaker("CMainScreen", &MakeMainScreen);
        m_Previous["CBriefcaseSelect"] = SetScreenMaker("CBriefcaseSelect", &MakeCaseSelection);
        m_Previous["CHighScore"] = SetScreenMaker("CHighScore", &MakeHighScore);
    }
    ~CScopedShellStandIns()
    {
        for (const auto& [name, maker] : m_Previous)
            SetScreenMaker(name.c_str(), maker);
    }
    CScopedShellStandIns(const CScopedShellStandIns&) = delete;
    CScopedShellStandIns& operator=(const CScopedShellStandIns&) = delete;

private:
    static CGameActionLayer* MakeMainScreen(const CScreenArgs& args)
    {
        return new CNamedStandIn("CMainScreen", args);
    }
    static CGameActionLayer* MakeCaseSelection(const CScreenArgs& args)
    {
        return new CNamedStandIn("CBriefcaseSelect", args);
    }
    static CGameActionLayer* MakeHighScore(const CScreenArgs& args)
    {
        return new CNamedStandIn("CHighScore", args);
    }
    std::map<std::string, ScreenMaker> m_Previous;
};

// The stand-ins on the world's stack (not leaving), bottom first.
inline std::vector<fairpick_test::CStandIn*> StandInsOnStack(CGameWorld& world)
{
    std::vector<fairpick_test::CStandIn*> found;
    for (size_t i = 0; i < world.GetLayerCount(); ++i)
        if (auto* standIn = dynamic_cast<fairpick_test::CStandIn*>(world.GetLayer(i)))
            if (!standIn->IsMarkedForRemoval())
                found.push_back(standIn);
    return found;
}

// Whether a layer is on the world's stack and not leaving.
inline bool IsOnStack(CGameWorld& world, const CGameActionLayer* layer)
{
    for (size_t i = 0; i < world.GetLayerCount(); ++i)
        if (world.GetLayer(i) == layer)
            return !world.GetLayer(i)->IsMarkedForRemoval();
    return false;
}

// Runs the start-up until the splash has handed over to the main menu, and
// takes the shell's background away as the way into a game does: the popups
// then open where they open in play, over nothing but the game.
inline ::testing::AssertionResult SettleIntoShell(testing_support::CGameDriver& driver)
{
    if (!driver.WaitUntil([&] { return driver.GetTopLayerName() != "CSplash"; }, 200))
        return ::testing::AssertionFailure() << "the splash did not hand over";
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->RemoveBackground();
    driver.RunFrames(2);
    return ::testing::AssertionSuccess();
}

// The started game; a stand-in mini-game runs once StartGame is called.
class PopupGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousMaker = SetMiniGameMaker(CProbeLogic::kType, &MakeProbeLogic);
        ASSERT_TRUE(m_Driver.Start());
        m_pWorld = CFairpickWorld::GetInstance();
        ASSERT_NE(m_pWorld, nullptr);
        ASSERT_TRUE(SettleIntoShell(m_Driver));
    }
    void TearDown() override
    {
        m_Driver.Stop();
        SetMiniGameMaker(CProbeLogic::kType, m_PreviousMaker);
    }

    CProbeLogic* StartGame()
    {
        m_pWorld->CreateMiniGame(CProbeLogic::kType);
        return dynamic_cast<CProbeLogic*>(m_pWorld->GetCurrentLogic());
    }

    CScopedShellStandIns m_StandIns;
    testing_support::CGameDriver m_Driver;
    CFairpickWorld* m_pWorld = nullptr;
    MiniGameMaker m_PreviousMaker = nullptr;
};

} // namespace popup_test
