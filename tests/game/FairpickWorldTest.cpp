#include "game/rules/FairpickWorld.h"
#include "ai/Cameras.h"
#include "core/Random.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/GameTables.h"
#include "level/GameLevel.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "ui/UIMovie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using fairpick_test::CCueLog;
using fairpick_test::CScopedStandIns;
using fairpick_test::CScopedWorkingFolder;
using fairpick_test::StandInName;
using fairpick_test::WriteTextFile;

namespace
{

// Counts over all the logics made in this program, so a test that reads it sets it to 0 first.
int g_WorldTestStarts = 0;

// A mini-game whose rules only count their rounds.
class CCountingLogic : public CFairpickLogic
{
public:
    // Makes no screen, so in the stack a running game is the logic's layer alone.
    void StartRound() override { ++g_WorldTestStarts; }
    void SetPhase(int32_t phase) override { m_Phase = phase; }
};

CFairpickLogic* MakeCountingLogic()
{
    return new CCountingLogic();
}

// The layer that starts a game from its tick, as the instructions' OK does.
class CGameStarter : public CGameActionLayer
{
public:
    explicit CGameStarter(int32_t type) : m_Type(type) {}
    void Tick(float) override
    {
        // The game is created while the world is in the middle of ticking its layers, so the
        // insertion below this layer is tested during that walk. Type 0 stands for nothing to
        // start.
        if (m_Type != 0)
            CFairpickWorld::GetInstance()->CreateMiniGame(m_Type);
        // Cleared after use, or the next tick would start the game again.
        m_Type = 0;
    }
    int32_t m_Type;
};

class FairpickWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_World = std::make_unique<CFairpickWorld>();
        // The world owns the sound manager once it is set; the raw pointer is kept only to read
        // the log and is invalid after TearDown.
        m_Sound = new CCueLog();
        m_World->SetSoundMan(m_Sound);
    }
    void TearDown() override { m_World.reset(); }

    // The stand-in class names of the layer stack, from the bottom; layers
    // flagged for removal are left out.
    std::vector<std::string> Stack()
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < m_World->GetLayerCount(); ++i)
        {
            CGameActionLayer* layer = m_World->GetLayer(i);
            if (!layer->IsMarkedForRemoval())
                names.push_back(StandInName(layer));
        }
        return names;
    }
    std::string Visible() { return StandInName(m_World->GetVisiblePopup()); }
    int32_t VisibleKind()
    {
        auto* popup = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
        return popup ? popup->m_Args.m_Kind : -1;
    }

    // The order of these members matters: the working folder needs the directory's path when it is
    // built, and destruction in reverse order leaves the folder before the directory object goes.
    testing_support::TempDir m_Dir;
    CScopedWorkingFolder m_Folder{m_Dir.Path()};
    CScopedStandIns m_StandIns;
    std::unique_ptr<CFairpickWorld> m_World;
    CCueLog* m_Sound = nullptr; // owned by the world
};

TEST_F(FairpickWorldTest, FactoryInsertsTheLogicBelowTheAskingLayerAndStartsItsFirstRound)
{
    // Types outside 1-20, and a type whose maker row is emptied, start nothing.
    const MiniGameMaker unbuilt = SetMiniGameMaker(3, nullptr);
    // 0 and 21 lie just outside the valid range, and 3 is valid but has no maker at the moment.
    for (int32_t type : {0, 21, 3})
    {
        SCOPED_TRACE(type);
        m_World->CreateMiniGame(type);
        EXPECT_EQ(m_World->GetCurrentLogic(), nullptr);
        EXPECT_EQ(m_World->GetCurrentGameType(), 0);
        EXPECT_EQ(m_World->GetLayerCount(), 0u);
    }
    SetMiniGameMaker(3, unbuilt);

    const MiniGameMaker previous = SetMiniGameMaker(11, MakeCountingLogic);
    g_WorldTestStarts = 0;
    // An open score table, to show that starting a game closes the popups.
    m_World->ShowPopup(CFairpickWorld::kPopupScores0, false);
    auto* asker = new CGameStarter(11);
    // An idle starter at the bottom tells the two possible places apart: the logic must go
    // directly below the asking layer, not to the bottom of the stack.
    m_World->PushLayer(new CGameStarter(0));
    m_World->PushLayer(asker);
    m_World->Tick(0.033f);

    ASSERT_NE(m_World->GetCurrentLogic(), nullptr);
    EXPECT_EQ(m_World->GetCurrentGameType(), 11);
    // The first round starts within the creation itself, during this one tick.
    EXPECT_EQ(g_WorldTestStarts, 1);
    EXPECT_EQ(m_World->GetPopupCount(), 0);
    EXPECT_EQ(m_World->GetVisiblePopup(), nullptr);
    // The closed score table leaves the stack in this tick. The asking layer has reset its type,
    // so no second game appears.
    m_World->Tick(0.033f);
    // Bottom starter, the logic, then the asking layer (the score table went).
    ASSERT_EQ(m_World->GetLayerCount(), 3u);
    EXPECT_EQ(m_World->GetLayer(1), m_World->GetCurrentLogic());
    EXPECT_EQ(m_World->GetLayer(2), asker);

    // A type with no rules while a game runs leaves that game alone.
    m_World->CreateMiniGame(21);
    EXPECT_EQ(m_World->GetLayerCount(), 3u);
    SetMiniGameMaker(11, previous);
}

TEST_F(FairpickWorldTest, DeletedLogicIsForgottenByTheWorld)
{
    const MiniGameMaker previous = SetMiniGameMaker(4, MakeCountingLogic);
    m_World->CreateMiniGame(4);
    ASSERT_NE(m_World->GetCurrentLogic(), nullptr);
    m_World->GetCurrentLogic()->Destroy();
    // The pointer is checked after a tick, when the destroyed logic has left the stack; a pointer
    // kept any longer would lead to a deleted object.
    m_World->Tick(0.033f);
    EXPECT_EQ(m_World->GetCurrentLogic(), nullptr);
    SetMiniGameMaker(4, previous);
}

TEST_F(FairpickWorldTest, ShowPopupOpensEachKindOnceWithItsClassAndMode)
{
    struct Case
    {
        int32_t kind;
        const char* className;
        int32_t argument;
    };
    // Several kinds share a class and differ only in the argument: 2, 8 and 9 open the
    // confirmation in modes 0, 1 and 2, while 5, 6 and 7 open the score table at kind - 5, so 6
    // gives tab 1.
    const Case cases[] = {
        {2, "CAreYouSure", 0},   {8, "CAreYouSure", 1},   {9, "CAreYouSure", 2},   {3, "COffer", 0},
        {5, "CTabbedScores", 0}, {6, "CTabbedScores", 1}, {7, "CTabbedScores", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Without this the popup of the row before would still be open and could affect what the
        // next kind does.
        m_World->ClearPopups();
        m_World->ShowPopup(c.kind, false);
        CGameActionLayer* first = m_World->GetVisiblePopup();
        EXPECT_EQ(Visible(), c.className);
        EXPECT_EQ(VisibleKind(), c.argument);
        // The same kind again opens nothing more.
        m_World->ShowPopup(c.kind, true);
        // The same pointer shows that the open popup was not rebuilt, and the count that no second
        // entry was added, although the flag differs from the first call.
        EXPECT_EQ(m_World->GetVisiblePopup(), first);
        EXPECT_EQ(m_World->GetPopupCount(), 1);
    }
    // Kinds that carry texts, and kind 0, are not made by kind.
    for (int32_t kind : {0, 1, 4})
    {
        m_World->ClearPopups();
        m_World->ShowPopup(kind, false);
        EXPECT_EQ(m_World->GetVisiblePopup(), nullptr) << kind;
        EXPECT_EQ(m_World->GetPopupCount(), 0) << kind;
    }
    m_World->Tick(0.033f);
    EXPECT_EQ(Stack(), std::vector<std::string>());
}

TEST_F(FairpickWorldTest, ClosingAConfirmationBringsBackThePopupKindBelowIt)
{
    struct Case
    {
        const char* name;
        int32_t below;
        const char* reopened; // "" when nothing comes back
        int32_t stackAfter;
    };
    // What comes back depends on the kind below: a score table can be rebuilt from its kind alone,
    // an in-game offer returns without its contents, and an offer to stop or a message is dropped
    // along with the confirmation.
    const Case cases[] = {
        {"score table comes back", CFairpickWorld::kPopupScores0 + 1, "CTabbedScores", 1},
        {"in-game offer comes back empty", CFairpickWorld::kPopupInGameOffer, "COffer", 1},
        {"offer to stop is dropped", CFairpickWorld::kPopupOffer, "", 0},
        {"message is dropped", CFairpickWorld::kPopupMessage, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_World->ClearPopups();
        // The kinds with texts have calls of their own; ShowPopup does not make a message or an
        // offer to stop from the kind.
        if (c.below == CFairpickWorld::kPopupOffer)
            ASSERT_TRUE(m_World->ShowOffer(1, "text", false, 5.0f, "msg", false));
        else if (c.below == CFairpickWorld::kPopupMessage)
            ASSERT_TRUE(m_World->ShowMessage("hello", true, 0, nullptr, false, -1, false));
        else if (c.below == CFairpickWorld::kPopupInGameOffer)
            ASSERT_TRUE(m_World->ShowOffer(2, "deal?", false, 10.0f, nullptr, true));
        else
            m_World->ShowPopup(c.below, false);
        m_World->ShowPopup(CFairpickWorld::kPopupQuitGame, true);
        EXPECT_EQ(Visible(), "CAreYouSure");
        // The count covers the kinds waiting as well as the visible one, so it is 2 here although
        // only the confirmation has a live layer.
        EXPECT_EQ(m_World->GetPopupCount(), 2);

        // Closing removes the confirmation and settles the kind below it in the same call, so the
        // result can be read without a tick.
        m_World->ClosePopup();
        EXPECT_EQ(Visible(), c.reopened);
        EXPECT_EQ(m_World->GetPopupCount(), c.stackAfter);
        if (c.below == CFairpickWorld::kPopupInGameOffer)
        {
            auto* offer = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
            ASSERT_NE(offer, nullptr);
            // The text "deal?" and the amount 10 are gone, since the offer is made anew and not
            // kept while covered.
            EXPECT_EQ(offer->m_Args.m_Text, "");
            EXPECT_EQ(offer->m_Args.m_Amount, 0.0f);
        }
        m_World->Tick(0.033f);
        // Only the visible popup is in the stack: never two popup layers.
        EXPECT_EQ(Stack().size(), c.reopened[0] ? 1u : 0u);
    }
    // Nothing visible and nothing pending: closing does nothing.
    m_World->ClearPopups();
    // With an empty list the count has to stay at 0 and not fall below it.
    m_World->ClosePopup();
    EXPECT_EQ(m_World->GetPopupCount(), 0);
}

TEST_F(FairpickWorldTest, TextPopupsOpenNothingWhileAMessageKindIsPending)
{
    ASSERT_TRUE(m_World->ShowInstructions(11, false, true));
    EXPECT_EQ(Visible(), "CInstructions");
    auto* instructions = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
    ASSERT_NE(instructions, nullptr);
    EXPECT_EQ(instructions->m_Args.m_Kind, 11);
    // The world adds the name of game type 11, the same one GetGameName returns.
    EXPECT_EQ(instructions->m_Args.m_Text, "HighLow");
    EXPECT_FALSE(instructions->m_Args.m_bFlag);

    // A refusal is reported by returning false. The count of 1 below shows that the refused popups
    // are not queued for later either.
    EXPECT_FALSE(m_World->ShowResults("msg", "text", true));
    EXPECT_FALSE(m_World->ShowMessage("m", false, 0, nullptr, false, -1, true));
    EXPECT_FALSE(m_World->ShowHighScore(5.0f, true));
    EXPECT_FALSE(m_World->ShowOffer(2, "t", true, 1.0f, "m", false));
    EXPECT_EQ(m_World->GetVisiblePopup(), instructions);
    EXPECT_EQ(m_World->GetPopupCount(), 1);

    // A confirmation may still open over it.
    m_World->ShowPopup(CFairpickWorld::kPopupQuitGame, true);
    EXPECT_EQ(m_World->PeekPopupKind(), CFairpickWorld::kPopupQuitGame);

    // Once it is gone the results open, with their texts.
    m_World->ClearPopups();
    ASSERT_TRUE(m_World->ShowResults("msg", "text", true));
    auto* results = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->m_Args.m_Text, "msg");
    EXPECT_EQ(results->m_Args.m_Text2, "text");

    // A class that is not built opens nothing and changes nothing.
    m_World->ClearPopups();
    m_StandIns.Remove("CHighScore");
    EXPECT_FALSE(m_World->ShowHighScore(10.0f, false));
    // A popup that could not be made must not be entered in the list, or the world would count one
    // that has no layer.
    EXPECT_EQ(m_World->GetPopupCount(), 0);
}

TEST_F(FairpickWorldTest, OffersOutsideAndInsideAGameCarryTheirArguments)
{
    // The last argument chooses the popup: false opens CQDRScreen under the offer kind, true opens
    // COffer under the in-game kind. The number, amount and two texts reach the layer unchanged.
    ASSERT_TRUE(m_World->ShowOffer(1, "first", true, 25.0f, "second", false));
    auto* qdr = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
    ASSERT_NE(qdr, nullptr);
    EXPECT_EQ(qdr->m_ClassName, "CQDRScreen");
    EXPECT_EQ(qdr->m_Args.m_Kind, 1);
    EXPECT_EQ(qdr->m_Args.m_Amount, 25.0f);
    EXPECT_EQ(qdr->m_Args.m_Text, "first");
    EXPECT_EQ(qdr->m_Args.m_Text2, "second");
    EXPECT_EQ(m_World->PeekPopupKind(), CFairpickWorld::kPopupOffer);

    ASSERT_TRUE(m_World->ShowOffer(3, "deal", false, 7.0f, "ignored", true));
    EXPECT_EQ(Visible(), "COffer");
    EXPECT_EQ(m_World->PeekPopupKind(), CFairpickWorld::kPopupInGameOffer);
    // The in-game offer takes the place of the first one instead of covering it, so the count
    // stays at 1 and one layer is left after the tick.
    EXPECT_EQ(m_World->GetPopupCount(), 1);
    m_World->Tick(0.033f);
    EXPECT_EQ(Stack(), std::vector<std::string>({"COffer"}));
}

TEST_F(FairpickWorldTest, GameNamesAndIniTexts)
{
    // Numbers outside 1 to 20, negative ones included, give an empty name instead of reading past
    // the table.
    const std::pair<int32_t, const char*> names[] = {
        {0, ""},      {1, "Pie"},          {5, "Key"}, {11, "HighLow"}, {12, "AToZ"},
        {14, "Dice"}, {20, "MoneyMarket"}, {21, ""},   {-3, ""},
    };
    for (const auto& [type, name] : names)
        EXPECT_EQ(CFairpickWorld::GetGameName(type), name) << type;

    // After the C++ escapes, the file holds a\nb with a real backslash and n, which the reader
    // turns into a line break. In the last entry the backslashes stand before b and at the end of
    // the line, so they are kept as they are.
    WriteTextFile(m_Dir.Path(), "data/ui/texts.ini",
                  "[Texts]\nbreak=a\\nb\nplain=one line\nslash=a\\b\\\n");
    EXPECT_EQ(CFairpickWorld::ReadIniText("Texts", "break", "data/ui/texts.ini"), "a\nb");
    EXPECT_EQ(CFairpickWorld::ReadIniText("Texts", "plain", "data/ui/texts.ini"), "one line");
    EXPECT_EQ(CFairpickWorld::ReadIniText("Texts", "slash", "data/ui/texts.ini"), "a\\b\\");
    // A missing key and a missing file both give an empty text, so a caller cannot tell them
    // apart.
    EXPECT_EQ(CFairpickWorld::ReadIniText("Texts", "none", "data/ui/texts.ini"), "");
    EXPECT_EQ(CFairpickWorld::ReadIniText("Texts", "break", "data/ui/missing.ini"), "");
}

TEST_F(FairpickWorldTest, GameMusicComesFromTheTuneList)
{
    // The key is made of gameTune and the game type, so type 7 reads gameTune7.
    WriteTextFile(m_Dir.Path(), "data/sounds/gametunes.ini",
                  "[TuneList]\ngameTune7=music_shuffle\n");
    m_World->SetCurrentGameType(7);
    m_World->SelectMusic(false, nullptr);
    EXPECT_EQ(m_Sound->PlayedNames(), std::vector<std::string>({"music_shuffle"}));
    EXPECT_EQ(m_World->m_bMenuMusic, 0);

    m_World->SetCurrentGameType(8);
    m_World->SelectMusic(false, nullptr);
    // The list has no gameTune8, so the default text itself is looked up as a cue. The log of
    // names asked for shows this whatever the lookup returns.
    EXPECT_EQ(m_Sound->m_Asked.back(), "Tune Name");

    // Menu music plays the named cue; without a name nothing.
    m_Sound->m_Played.clear();
    m_World->SelectMusic(true, nullptr);
    EXPECT_TRUE(m_Sound->m_Played.empty());
    m_World->SelectMusic(true, "menu_theme");
    EXPECT_EQ(m_Sound->PlayedNames(), std::vector<std::string>({"menu_theme"}));
    EXPECT_EQ(m_World->m_bMenuMusic, 1);

    const std::pair<int32_t, const char*> clicks[] = {
        {0, "shell_ui_rollover"},
        {1, "shell_ui_downclick"},
        {2, "shell_ui_rollover"},
        {3, "shell_ui_downclick"},
        {4, nullptr},
    };
    // The log gives a name the same number each time it is asked for, so the test can look the cue
    // up again and compare. Kind 4 has no cue and gives -1.
    for (const auto& [kind, name] : clicks)
        EXPECT_EQ(m_World->GetClickSoundCue(kind), name ? m_Sound->FindCue(name) : -1) << kind;
}

TEST_F(FairpickWorldTest, LeavingWithATransitionHandsTheGameAndTheNextLayerToIt)
{
    const MiniGameMaker previous = SetMiniGameMaker(2, MakeCountingLogic);
    m_World->CreateMiniGame(2);
    CFairpickLogic* logic = m_World->GetCurrentLogic();
    m_World->ReturnToMainMenu(nullptr, true);
    // The curtain must be the topmost layer, so the last index is read.
    auto* curtain =
        dynamic_cast<fairpick_test::CStandIn*>(m_World->GetLayer(m_World->GetLayerCount() - 1));
    ASSERT_NE(curtain, nullptr);
    EXPECT_EQ(curtain->m_ClassName, "CTransition");
    // The game is handed over still running, and the menu is made but not yet pushed; what happens
    // to both is up to the curtain.
    EXPECT_EQ(curtain->m_Args.m_pFrom, logic);
    EXPECT_EQ(StandInName(curtain->m_Args.m_pNext), "CMainScreen");
    EXPECT_EQ(dynamic_cast<fairpick_test::CStandIn*>(curtain->m_Args.m_pNext)->m_Args.m_Kind, 0);
    delete curtain->m_Args.m_pNext; // the stand-in curtain does not take it

    // Without a curtain to make, the game is left at once.
    m_StandIns.Remove("CTransition");
    m_World->ReturnToMainMenu(nullptr, true);
    EXPECT_EQ(m_World->GetCurrentLogic(), nullptr);
    m_World->Tick(0.033f);
    EXPECT_EQ(Stack(), std::vector<std::string>({"CBackground", "CMainScreen"}));
    SetMiniGameMaker(2, previous);
}

TEST_F(FairpickWorldTest, LeavingWithoutTransitionEmptiesTheStackAndRestartsTheShell)
{
    const MiniGameMaker previous = SetMiniGameMaker(2, MakeCountingLogic);
    // Puts up an old background first, so that leaving the game has one to replace.
    m_World->ShowBackground(false);
    m_World->CreateMiniGame(2);
    m_World->ShowPopup(CFairpickWorld::kPopupQuitGame, true);
    m_World->SetCurrentGameType(2);

    m_World->ReturnToMainMenu(nullptr, false);
    // The logic, popups and game type are cleared within the call, before any tick; the stack is
    // read after one.
    EXPECT_EQ(m_World->GetCurrentLogic(), nullptr);
    EXPECT_EQ(m_World->GetPopupCount(), 0);
    EXPECT_EQ(m_World->GetCurrentGameType(), 0);
    // At least one stop is asked for, so the test does not depend on how many steps of leaving
    // silence the sound.
    EXPECT_GE(m_Sound->m_StopAllCount, 1);
    m_World->Tick(0.033f);
    // A fresh background (the old one went with every other layer) and the
    // menu on top.
    EXPECT_EQ(Stack(), std::vector<std::string>({"CBackground", "CMainScreen"}));
    ASSERT_NE(m_World->GetBackground(), nullptr);
    // The background has to be the bottom layer, below the menu.
    EXPECT_EQ(m_World->GetBackground(), m_World->GetLayer(0));

    // The background is made once; removing it lets a new one come.
    m_World->ShowBackground(true);
    m_World->Tick(0.033f);
    EXPECT_EQ(Stack().size(), 2u);
    m_World->RemoveBackground();
    // The world forgets the background at once, while the tick below lets its layer go.
    EXPECT_EQ(m_World->GetBackground(), nullptr);
    m_World->Tick(0.033f);
    EXPECT_EQ(Stack(), std::vector<std::string>({"CMainScreen"}));
    SetMiniGameMaker(2, previous);
}

TEST_F(FairpickWorldTest, TournamentDrawsEachTierInTurnWithoutRepeats)
{
    // Each type from 1 to 20 stands in exactly one tier (5 + 8 + 7 = 20), so a drawn type tells
    // which tier it came from.
    const std::set<int32_t> tiers[3] = {
        {2, 6, 15, 17, 19}, {3, 7, 9, 11, 12, 14, 16, 18}, {1, 4, 13, 5, 8, 10, 20}};
    struct Case
    {
        int32_t length;
        std::vector<int32_t> expectedTiers;
    };
    // The tiers by turn: 5 games take 2, 2 and 1 from the three tiers, 8 take 3, 3 and 2, and 13
    // take 5, 5 and 3.
    const Case cases[] = {
        {5, {0, 0, 1, 1, 2}},
        {8, {0, 0, 0, 1, 1, 1, 2, 2}},
        {13, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2}},
    };
    // Several seeds keep the result from resting on one lucky sequence, while each run stays
    // repeatable.
    for (uint32_t seed : {1u, 77u, 4242u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " length " << c.length);
            EngineSrand(seed);
            // The world is shared by all the rows, so the pools emptied and the games counted in
            // the row before must be set back here, or the first turn would not be in tier 0.
            m_World->ResetTournamentResults();
            m_World->StartTournament(c.length);
            std::set<int32_t> drawn;
            for (int32_t expected : c.expectedTiers)
            {
                const int32_t tier = m_World->GetCurrentTier();
                EXPECT_EQ(tier, expected);
                const int32_t type = m_World->DrawNextGame();
                EXPECT_TRUE(tiers[expected].count(type)) << type;
                // Inserting into the set fails for a type drawn before, which exposes a repeat.
                EXPECT_TRUE(drawn.insert(type).second) << "repeat " << type;
                // The tier is the one read before the draw. Taking the type out keeps it from
                // being drawn again, and counting the game moves the tournament to its next turn.
                m_World->RemoveFromTier(tier, type);
                ++m_World->m_GamesPlayed;
            }
            if (c.length == 13)
            {
                // The first five games are the whole of tier A.
                EXPECT_TRUE(m_World->m_Tiers[0].empty());
            }
        }
    }
    // Another length draws from tier C.
    m_World->StartTournament(4);
    EXPECT_EQ(m_World->GetCurrentTier(), 2);

    // Refills the pools after the draws, so that the removals below start from full tiers.
    m_World->FillTiers();
    const std::vector<uint8_t> tierB = m_World->m_Tiers[1];
    // Type 2 belongs to the first tier and 0 to none; removing a type the tier does not hold
    // leaves it as it was.
    m_World->RemoveFromTier(1, 2);
    m_World->RemoveFromTier(1, 0);
    EXPECT_EQ(m_World->m_Tiers[1], tierB);
    m_World->RemoveFromTier(7, 20); // any other tier number is C
    // Only 20 is gone, and the others keep their order.
    EXPECT_EQ(m_World->m_Tiers[2], std::vector<uint8_t>({1, 4, 13, 5, 8, 10}));

    m_World->ResetTournamentResults();
    // With nothing recorded the type is 21, one past the last game, and the total is -1, so
    // neither can be mistaken for a real entry.
    EXPECT_EQ(m_World->GetPlayedGameType(0), 21);
    EXPECT_EQ(m_World->GetGameTotal(0), -1.0f);
    m_World->m_PlayedGameTypes.push_back(9);
    m_World->m_GameTotals.push_back(1500.0f);
    EXPECT_EQ(m_World->GetPlayedGameType(0), 9);
    EXPECT_EQ(m_World->GetGameTotal(0), 1500.0f);
    // One game is recorded, so index 1 is already past the end and gives the empty value again.
    EXPECT_EQ(m_World->GetPlayedGameType(1), 21);

    m_World->RecordOpenedCase(4);
    m_World->RecordOpenedCase(17);
    EXPECT_EQ(m_World->GetOpenedCases(), std::vector<uint8_t>({4, 17}));
    // A new tournament begins without the cases recorded in the one before.
    m_World->StartTournament(5);
    EXPECT_TRUE(m_World->GetOpenedCases().empty());
}

TEST_F(FairpickWorldTest, MissingClipsAndMissingElementsCountAsFinished)
{
    CUIMovie box;
    // Failure to play is a return value, with a null box as well as with a missing file, so
    // callers need no check of their own.
    EXPECT_FALSE(PlayBoxMovie(nullptr, "data/ui/bink/bust.bik", false, 3));
    EXPECT_FALSE(PlayBoxMovie(&box, "data/ui/bink/missing.bik", false, 3));
    EXPECT_EQ(box.GetMovie(), nullptr);
    // A box without a movie counts as finished; otherwise a game waiting for an absent clip would
    // wait forever.
    EXPECT_TRUE(IsBoxMovieFinished(&box));
    EXPECT_TRUE(IsBoxMovieFinished(nullptr));
    StopBoxMovie(nullptr);
    StopBoxMovie(&box);
    EXPECT_EQ(box.GetState(), 0);

    // Must exist before the calls below, so that it catches their log lines.
    testing_support::LogCapture log;
    C3DUIElement bare;
    bare.SetName("lid_missing_node");
    EXPECT_TRUE(IsElementAnimationDone(nullptr));
    EXPECT_TRUE(IsElementAnimationDone(&bare));
    // Asked twice on purpose: such checks are polled, and the missing node may be logged once
    // only, not at each poll.
    EXPECT_TRUE(IsElementAnimationDone(&bare));
    const std::vector<std::string> lines = log.Lines();
    // Looks for the element's name, so other lines in the log do not affect the count.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("lid_missing_node") != std::string::npos; }),
              1);
}

// Keeps the listener of every sound tick (null: none).
class CListeningCueLog : public CCueLog
{
public:
    void Tick(const CCameraView* listeners, int count, double gameTime) override
    {
        // The count decides, not the pointer: with no listeners null is recorded, whatever address
        // was passed.
        m_Listeners.push_back(count > 0 ? listeners : nullptr);
        CCueLog::Tick(listeners, count, gameTime);
    }
    // Addresses only, not copies, so a test compares which view was used, not its contents.
    std::vector<const CCameraView*> m_Listeners;
};

// The game's world with a level of a test's own as the current one.
class CLevelFairpickWorld : public CFairpickWorld
{
public:
    // Sets the level without loading one; the test keeps the ownership.
    void SetLevel(IGameLevel* level) { m_pLevel = level; }
};

TEST(FairpickWorldSound, TheLevelsCameraListensWhileALevelIsLoaded)
{
    test_support::StandInLevel level;
    CObserverCam camera;
    // AddCamera returns the camera's index, which then selects it as the active one.
    level.SetActiveCameraIndex(level.AddCamera(&camera));
    CLevelFairpickWorld world;
    auto* sound = new CListeningCueLog();
    world.SetSoundMan(sound);

    // No level is set yet, so this tick must pass no listener; it gives the null at the start of
    // the expected list.
    world.TickSound(0.033f);
    world.SetLevel(&level);
    world.TickSound(0.033f);
    // The level is a local of this test, so the world lets go of it before either is destroyed.
    world.SetLevel(nullptr);
    EXPECT_EQ(sound->m_Listeners, (std::vector<const CCameraView*>{nullptr, &camera.GetView()}));
}

// The game's world makes its level through the object factory: the engine's
// level, whose camera then listens for the sound manager.
TEST(FairpickWorldSound, TheGamesWorldLoadsTheEnginesLevelAndListensFromItsCamera)
{
    testing_support::TempDir dir;
    // A level file with a single key, a mesh count of zero, so loading needs no other data.
    WriteTextFile(dir.Path(), "arena.ini", "NumTerrainMeshes = 0\r\n");
    // Declared after the directory and before the world, so the world is destroyed first and the
    // old working folder returns before the directory object goes.
    CScopedWorkingFolder folder(dir.Path());
    CFairpickWorld world;
    auto* sound = new CListeningCueLog();
    world.SetSoundMan(sound);
    ASSERT_TRUE(world.LoadLevel("arena.ini", 0, false));
    // The cast shows that the factory made the engine's own level class and not just some level.
    auto* level = dynamic_cast<CGameLevel*>(world.GetCurrentLevelObject());
    ASSERT_NE(level, nullptr);
    auto* camera = dynamic_cast<CGenericCam*>(level->GetActiveCamera());
    ASSERT_NE(camera, nullptr);
    world.TickSound(0.033f);
    world.UnloadLevel(false);
    // After the unloading the sound is ticked once more, to show that the old camera is no longer
    // passed on.
    world.TickSound(0.033f);
    EXPECT_EQ(sound->m_Listeners, (std::vector<const CCameraView*>{&camera->GetView(), nullptr}));
}

} // namespace
