// The curtains out of and into a game, on the started game: what has
// happened at each of their timed steps, and when they go.
#include "game/screens/Transition.h"
#include "game/rules/HighLowLogic.h"
#include "game/screens/HighLowScreen.h"
#include "game/screens/Instructions.h"
#include "game/screens/TourneyResults.h"
#include "game/screens/TransitionIn.h"
#include "tests/game/PopupTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using popup_test::IsOnStack;

namespace
{
// A layer that writes down when it is destroyed and when it is put in.
class CRecordingLayer : public CGameActionLayer
{
public:
    // The log is held by reference, so several layers can write into one list and the order of
    // their entries shows the order of events.
    CRecordingLayer(std::vector<std::string>& log, std::string name)
        : m_Log(log), m_Name(std::move(name))
    {
    }
    // A call with false leaves no entry, so the lists the tests compare hold arrivals and
    // destructions and nothing about layers being deactivated.
    void Activate(bool flag) override
    {
        if (flag)
            m_Log.push_back(m_Name + " in");
    }
    void Destroy() override
    {
        // Written before the base class does its part, so whatever that call sets off is logged
        // after this entry.
        m_Log.push_back(m_Name + " destroyed");
        CGameActionLayer::Destroy();
    }
    std::vector<std::string>& m_Log;
    std::string m_Name;
};
} // namespace

class TransitionGame : public popup_test::PopupGame
{
};

TEST_F(TransitionGame, LeavingAGameDestroysItAtSevenTenthsAndShowsTheResultsAtEight)
{
    m_pWorld->StartTournament(5);
    m_pWorld->CreateMiniGame(CHighLowLogic::kGameType);
    auto* logic = dynamic_cast<CHighLowLogic*>(m_pWorld->GetCurrentLogic());
    ASSERT_NE(logic, nullptr);
    CHighLowScreen* screen = logic->GetHighLowScreen();
    ASSERT_NE(screen, nullptr);
    m_Driver.RunFrames(3);

    auto* results = new CTourneyResults();
    m_pWorld->ReturnToMainMenu(results, true);
    ASSERT_TRUE(m_Driver.WaitForLayer("CTransition", 2));
    auto* curtain = dynamic_cast<CTransition*>(m_Driver.GetTopLayer());
    ASSERT_NE(curtain, nullptr);
    // Without this flag the test could pass with the inserted branch never entered, if the curtain
    // left before its insert time.
    bool sawResultsUnderCurtain = false;
    // The stack is asked before each pass, so the timer is read only while the curtain is still
    // there. The limit of 200 ends the loop if it never leaves.
    for (int frame = 0; frame < 200 && IsOnStack(*m_pWorld, curtain); ++frame)
    {
        const float timer = curtain->GetTimer();
        SCOPED_TRACE(testing::Message() << "at " << timer << " s");
        // The timer is read before the next frame runs, so it belongs to the state being checked.
        // With the times in the test's name, 0.75 expects the game gone but the results not yet
        // in: between the two steps neither is on the stack.
        const bool gone = timer >= CTransition::kDestroyTime;
        EXPECT_EQ(IsOnStack(*m_pWorld, logic), !gone);
        EXPECT_EQ(IsOnStack(*m_pWorld, screen), !gone);
        EXPECT_EQ(m_pWorld->GetCurrentLogic() == nullptr, gone);
        const bool inserted = timer >= CTransition::kInsertTime;
        EXPECT_EQ(IsOnStack(*m_pWorld, results), inserted);
        if (inserted)
        {
            // Under the curtain, which stays on top until its animation ends.
            EXPECT_EQ(m_Driver.GetTopLayer(), curtain);
            EXPECT_EQ(m_pWorld->GetCurrentGameType(), 0);
            sawResultsUnderCurtain = true;
        }
        m_Driver.Frame();
    }
    EXPECT_TRUE(sawResultsUnderCurtain);
    EXPECT_EQ(m_Driver.GetTopLayer(), results);
}

TEST_F(TransitionGame, OneLongTickRunsBothStepsDestructionFirst)
{
    std::vector<std::string> log;
    auto* from = new CRecordingLayer(log, "game");
    auto* next = new CRecordingLayer(log, "next");
    m_pWorld->PushLayer(from);
    // Pushing the layer may already have written an entry; from here on the log holds only what
    // the curtain causes.
    log.clear();
    // A type other than 0, so that the 0 expected below can only come from the curtain's work.
    m_pWorld->SetCurrentGameType(11);
    auto* curtain = new CTransition(from, next);
    m_pWorld->PushLayer(curtain);
    // One tick of 0.9 passes both timed steps at once. The log is compared in order, so inserting
    // the next layer before destroying the game would fail.
    curtain->Tick(0.9f);
    EXPECT_EQ(log, (std::vector<std::string>{"game destroyed", "next in"}));
    EXPECT_TRUE(curtain->HasDestroyed());
    EXPECT_TRUE(curtain->HasInsertedNext());
    EXPECT_EQ(m_pWorld->GetCurrentGameType(), 0);
    // The curtain still covers the change.
    EXPECT_TRUE(IsOnStack(*m_pWorld, curtain));
}

TEST(TransitionWithoutCurtain, EndsAfterItsLastTimedStepNotBefore)
{
    // A data set without the curtain's mesh.
    testing_support::TempDir folder;
    ASSERT_TRUE(testing_support::CGameDriver::CopyDataSet(
        testing_support::CGameDriver::GeneratedData(), folder.Path(),
        {"data/ui/shell/transition/transition.mesh"}));
    popup_test::CScopedShellStandIns standIns;
    testing_support::CGameDriver driver;
    ASSERT_TRUE(driver.Start(folder.Path()));
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(popup_test::SettleIntoShell(driver));

    std::vector<std::string> log;
    auto* from = new CRecordingLayer(log, "game");
    auto* next = new CRecordingLayer(log, "next");
    world->PushLayer(from);
    log.clear();
    auto* curtain = new CTransition(from, next);
    world->PushLayer(curtain);
    int frames = 0;
    // The limit turns a curtain that never leaves into a failed expectation below instead of an
    // endless loop.
    while (IsOnStack(*world, curtain) && frames < 100)
    {
        // It never leaves before the game is gone and the next layer is in.
        EXPECT_FALSE(curtain->IsMarkedForRemoval() && !curtain->HasInsertedNext());
        driver.Frame();
        ++frames;
    }
    EXPECT_FALSE(IsOnStack(*world, curtain)) << "the transition stayed: the game would freeze";
    EXPECT_EQ(log, (std::vector<std::string>{"game destroyed", "next in"}));
    // Tighter than the loop's limit of 100: the curtain has to go soon after its last step, not
    // merely at some time.
    EXPECT_LE(frames, 30);
    driver.Stop();
}

TEST_F(TransitionGame, EnteringOpensTheInstructionsUnderTheCurtain)
{
    CScreenArgs cases;
    auto* caseSelection = new popup_test::CNamedStandIn("CBriefcaseSelect", cases);
    m_pWorld->PushLayer(caseSelection);
    CScreenArgs args;
    // The curtain is told which layer to take away and which game type to open; both are checked
    // once it reports that it is done.
    args.m_pFrom = caseSelection;
    args.m_Kind = popup_test::CProbeLogic::kType;
    auto* curtain = dynamic_cast<CTransitionIn*>(MakeScreen("CTransitionIn", args));
    ASSERT_NE(curtain, nullptr);
    m_pWorld->PushLayer(curtain);
    // Done does not mean gone: the curtain can still be on the stack here, which the frames below
    // allow for.
    ASSERT_TRUE(m_Driver.WaitUntil([&] { return curtain->IsDone(); }, 60));
    EXPECT_FALSE(IsOnStack(*m_pWorld, caseSelection));
    auto* instructions = dynamic_cast<CInstructions*>(m_pWorld->GetVisiblePopup());
    ASSERT_NE(instructions, nullptr);
    EXPECT_TRUE(instructions->StartsGame());
    EXPECT_EQ(m_pWorld->GetCurrentGameType(), popup_test::CProbeLogic::kType);
    // The curtain stays on top of the instructions pushed after it.
    for (int i = 0; i < 5; ++i)
    {
        m_Driver.Frame();
        // The curtain may leave during any of these frames, so its place on top is checked only
        // while it is still on the stack.
        if (!IsOnStack(*m_pWorld, curtain))
            break;
        EXPECT_EQ(m_Driver.GetTopLayer(), curtain);
    }

    // Once the curtain is gone, OK starts the game.
    ASSERT_TRUE(m_Driver.WaitForLayer("CInstructions", 100));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
    m_Driver.RunFrames(2);
    auto* logic = dynamic_cast<popup_test::CProbeLogic*>(m_pWorld->GetCurrentLogic());
    ASSERT_NE(logic, nullptr);
    // Exactly one start: a curtain that started the game itself, before OK did, would make it two.
    EXPECT_EQ(logic->m_Starts, 1);
    EXPECT_EQ(m_pWorld->GetVisiblePopup(), nullptr);
}
