// The high-score entry and the score tables on the started game: what a
// total does to the table, the initials typed through the keyboard, the
// host's comments and the tabs.
#include "game/rules/FairpickWorld.h"
#include "game/rules/ScoreCard.h"
#include "game/screens/HighScore.h"
#include "game/screens/MainScreen.h"
#include "game/screens/PopupElements.h"
#include "game/screens/TabbedScores.h"
#include "mesh/MeshInstance.h"
#include "tests/game/ShellTestSupport.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TempDir.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"
#include "ui/UINode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using shell_tests::FindLayer;
using testing_support::CGameDriver;

namespace
{
class HighScores : public ::testing::Test
{
protected:
    void StartGame(int32_t tournamentLength)
    {
        ASSERT_TRUE(m_Driver.Start());
        ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
        m_pWorld = CFairpickWorld::GetInstance();
        ASSERT_NE(m_pWorld, nullptr);
        m_pCard = m_pWorld->GetScoreCard();
        ASSERT_NE(m_pCard, nullptr);
        m_pWorld->m_TournamentLength = uint8_t(tournamentLength);
    }

    // The entry opened the way the tournament's end opens it.
    void OpenEntry(float total)
    {
        ASSERT_TRUE(m_pWorld->ShowHighScore(total, false));
        ASSERT_TRUE(m_Driver.WaitForLayer("CHighScore", 3));
        m_pEntry = FindLayer<CHighScore>();
        ASSERT_NE(m_pEntry, nullptr);
    }

    // The first line of a text field of the entry, "<none>" without it.
    std::string ShownText(const char* group, const char* name)
    {
        auto* field = dynamic_cast<C3DUITextField*>(m_Driver.FindElement(group, name, m_pEntry));
        if (!field)
            return "<none>";
        return field->GetLineCount() > 0 ? field->GetLineText(0) : std::string();
    }

    C3DUITextField* EntryField()
    {
        return dynamic_cast<C3DUITextField*>(
            m_Driver.FindElement("butg_initials", "textfield_initials", m_pEntry));
    }
    C3DUIButton* EntryOkay()
    {
        return dynamic_cast<C3DUIButton*>(
            m_Driver.FindElement("butg_initials", "BUT_OKAY", m_pEntry));
    }

    // The score that takes a place (1-10) of a table.
    double ScoreForRank(int table, int rank)
    {
        const auto& entries = m_pCard->GetTable(table);
        return rank == 1
                   ? entries[0].m_Score + 1000.0
                   : (entries[size_t(rank) - 2].m_Score + entries[size_t(rank) - 1].m_Score) / 2.0;
    }

    // What a reader makes of the band of the screen from x 160 to 640
    // between y top and bottom, where a table's name stands.
    std::string ReadBand(int32_t top, int32_t bottom)
    {
        m_Driver.MoveMouse(2, 2);
        m_Driver.RunFrames(10);
        const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
        constexpr int32_t kLeft = 160;
        constexpr int32_t kRight = 640;
        std::vector<uint32_t> rgb;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = kLeft; x < kRight; ++x)
                rgb.push_back(picture.At(x, y) & 0xFFFFFFu);
        testing_support::TempDir scratch;
        const testing_support::CScreenText read = testing_support::ReadScreenText(
            uint32_t(kRight - kLeft), uint32_t(bottom - top), rgb, 3, scratch.Path());
        return read.ok ? read.text : "(unread: " + read.error + ")";
    }

    CGameDriver m_Driver;
    CFairpickWorld* m_pWorld = nullptr;
    CScoreCard* m_pCard = nullptr;
    CHighScore* m_pEntry = nullptr;
};
} // namespace

TEST_F(HighScores, ATotalThatDoesNotRankChangesNothingAndTheHostSaysWhy)
{
    const struct
    {
        bool m_bBust;
        const char* m_Cue;
    } rows[] = {{false, "h_score_low"}, {true, "h_score_bust"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Cue);
        ASSERT_NO_FATAL_FAILURE(StartGame(8));
        const auto before = m_pCard->GetTable(1);
        ASSERT_EQ(before.size(), size_t(CScoreCard::kTableSize));
        const float total = row.m_bBust ? 0.0f : float(before.back().m_Score) - 1.0f;
        ASSERT_NO_FATAL_FAILURE(OpenEntry(total));
        // The table tells that the tournament is over and names its total,
        // which the table itself need not hold.
        EXPECT_EQ(ShownText("", "textfield_title"), "Tournament Over");
        char amount[32];
        FormatWholeDollars(amount, int32_t(sizeof(amount)), total);
        EXPECT_EQ(ShownText("ButG_Main", "textfield_total"), amount);
        EXPECT_EQ(m_pEntry->GetRank(), -1);
        EXPECT_FALSE(m_pEntry->IsEntryMode());
        EXPECT_EQ(shell_tests::CueOfHandle(m_pEntry->GetVoiceHandle()), row.m_Cue);
        const auto after = m_pCard->GetTable(1);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].m_Score, before[i].m_Score);
        // Only the main OK is there, and it closes.
        EXPECT_EQ(EntryOkay()->GetState(), UIState::kHidden);
        auto* okay = dynamic_cast<C3DUIButton*>(
            m_Driver.FindElement("butg_fullscreen", "BUT_OKAY", m_pEntry));
        ASSERT_NE(okay, nullptr);
        ASSERT_TRUE(m_Driver.WaitUntil([&] { return !okay->IsTransitionPending(); }, 100));
        ASSERT_TRUE(m_Driver.Click("butg_fullscreen", "BUT_OKAY"));
        m_Driver.RunFrames(1);
        EXPECT_EQ(FindLayer<CHighScore>(), nullptr);
        m_Driver.Stop();
    }
}

TEST_F(HighScores, TypedInitialsKeepThreeUpperCaseLettersAndEnterCommitsThem)
{
    ASSERT_NO_FATAL_FAILURE(StartGame(5));
    ASSERT_NO_FATAL_FAILURE(OpenEntry(float(ScoreForRank(0, 1))));
    ASSERT_EQ(m_pEntry->GetRank(), 1);
    ASSERT_TRUE(m_pEntry->IsEntryMode());
    EXPECT_EQ(shell_tests::CueOfHandle(m_pEntry->GetVoiceHandle()), "h_score_initials");
    // Nothing typed: OK stays disabled, and Enter commits nothing.
    m_Driver.RunFrames(2);
    EXPECT_EQ(EntryOkay()->GetState(), UIState::kDisabled);
    m_Driver.PressKey(SDL_SCANCODE_RETURN);
    m_Driver.RunFrames(1);
    EXPECT_TRUE(m_pEntry->IsEntryMode());
    // The back key does not close the popup during the entry.
    m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
    m_Driver.RunFrames(1);
    EXPECT_EQ(FindLayer<CHighScore>(), m_pEntry);

    m_Driver.TypeText("abcd");
    m_Driver.RunFrames(1);
    ASSERT_NE(EntryField(), nullptr);
    EXPECT_EQ(EntryField()->GetLineText(0), "ABC");
    EXPECT_NE(EntryOkay()->GetState(), UIState::kDisabled);

    m_Driver.PressKey(SDL_SCANCODE_RETURN);
    m_Driver.RunFrames(1);
    EXPECT_FALSE(m_pEntry->IsEntryMode());
    EXPECT_EQ(m_pCard->GetTable(0)[0].m_Initials, "ABC");
    // Out of the entry, Enter does nothing more.
    m_Driver.PressKey(SDL_SCANCODE_RETURN);
    m_Driver.RunFrames(1);
    EXPECT_EQ(FindLayer<CHighScore>(), m_pEntry);
    EXPECT_EQ(m_pCard->GetTable(0)[0].m_Initials, "ABC");
}

TEST_F(HighScores, TheEntryCoversTheMenuWithOneOkAndABoxForTheInitials)
{
    ASSERT_NO_FATAL_FAILURE(StartGame(5));
    CMainScreen* menu = FindLayer<CMainScreen>();
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenEntry(float(ScoreForRank(0, 1))));
    ASSERT_TRUE(m_pEntry->IsEntryMode());
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(20);

    // Pixels that differ between two pictures of the same moment.
    const auto differing =
        [](const testing_support::CFramePicture& a, const testing_support::CFramePicture& b)
    {
        int count = 0;
        for (int32_t y = 0; y < 600; y += 2)
            for (int32_t x = 0; x < 800; x += 2)
                for (int shift : {0, 8, 16})
                    if (std::abs(int((a.At(x, y) >> shift) & 0xFF) -
                                 int((b.At(x, y) >> shift) & 0xFF)) > 3)
                    {
                        ++count;
                        break;
                    }
        return count;
    };

    // Nothing of the menu shows through the entry.
    const testing_support::CFramePicture over = m_Driver.CaptureFrame();
    ASSERT_FALSE(over.IsEmpty());
    menu->m_bVisible = 0;
    const testing_support::CFramePicture alone = m_Driver.CaptureFrame();
    menu->m_bVisible = 1;
    EXPECT_EQ(differing(over, alone), 0) << "pixels of the menu under the entry";

    // One OK: the table's own, disabled while the initials are typed, lies
    // wholly under the entry's panel.
    auto* tableOkay =
        dynamic_cast<C3DUIButton*>(m_Driver.FindElement("butg_fullscreen", "BUT_OKAY", m_pEntry));
    ASSERT_NE(tableOkay, nullptr);
    EXPECT_EQ(tableOkay->GetState(), UIState::kDisabled);
    tableOkay->GetMeshInstance()->SetVisible(false);
    const testing_support::CFramePicture withoutTableOkay = m_Driver.CaptureFrame();
    tableOkay->GetMeshInstance()->SetVisible(true);
    EXPECT_EQ(differing(alone, withoutTableOkay), 0) << "pixels of the table's OK";

    // The initials go into a box a player can see: a light frame around a
    // dark inside, both under the entry field.
    C3DUIElement* field = EntryField();
    ASSERT_NE(field, nullptr);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*field, x, y));
    const auto luma = [&](int32_t px)
    {
        const uint32_t p = alone.At(px, y);
        return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
    };
    int brightest = 0;
    for (int32_t px = x - 90; px < x - 40; ++px)
        brightest = std::max(brightest, luma(px));
    EXPECT_LT(luma(x - 30), 150) << "the box's inside";
    EXPECT_GT(brightest, 600) << "the box's frame";

    // Once the initials are in, the entry goes and the table's OK shows.
    m_Driver.TypeText("abc");
    m_Driver.PressKey(SDL_SCANCODE_RETURN);
    m_Driver.RunFrames(20);
    ASSERT_FALSE(m_pEntry->IsEntryMode());
    const testing_support::CFramePicture after = m_Driver.CaptureFrame();
    tableOkay->GetMeshInstance()->SetVisible(false);
    const testing_support::CFramePicture afterWithout = m_Driver.CaptureFrame();
    tableOkay->GetMeshInstance()->SetVisible(true);
    EXPECT_GT(differing(after, afterWithout), 100) << "the table's OK shows";
}

TEST_F(HighScores, TheHostNamesTheRankOfCommittedInitials)
{
    const struct
    {
        int m_Rank;
        const char* m_Cue;
    } rows[] = {{1, "h_score_new_high"}, {4, "h_score_4"}, {10, "h_score_10"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Rank);
        ASSERT_NO_FATAL_FAILURE(StartGame(13));
        ASSERT_NO_FATAL_FAILURE(OpenEntry(float(ScoreForRank(2, row.m_Rank))));
        ASSERT_EQ(m_pEntry->GetRank(), row.m_Rank);
        // The greeting is over before the initials come.
        GetSoundMan()->StopAllSounds();
        m_Driver.RunFrames(1);
        EXPECT_EQ(m_pEntry->GetVoiceHandle(), -1);
        ASSERT_TRUE(m_pEntry->CommitInitials(row.m_Rank, "XYZ"));
        EXPECT_EQ(shell_tests::CueOfHandle(m_pEntry->GetVoiceHandle()), row.m_Cue);
        EXPECT_EQ(m_pCard->GetTable(2)[size_t(row.m_Rank) - 1].m_Initials, "XYZ");
        m_Driver.Stop();
    }
}

TEST_F(HighScores, InitialsOutsideTheRulesAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartGame(5));
    ASSERT_NO_FATAL_FAILURE(OpenEntry(float(ScoreForRank(0, 2))));
    const struct
    {
        int32_t m_Rank;
        const char* m_Initials;
    } refused[] = {{0, "AB"}, {11, "AB"}, {-1, "AB"}, {2, nullptr}, {2, ""}, {2, "ABCD"}};
    for (const auto& row : refused)
        EXPECT_FALSE(m_pEntry->CommitInitials(row.m_Rank, row.m_Initials))
            << row.m_Rank << " " << (row.m_Initials ? row.m_Initials : "null");
    EXPECT_TRUE(m_pEntry->IsEntryMode());
    EXPECT_EQ(m_pCard->GetTable(0)[1].m_Initials, "");
}

TEST_F(HighScores, TheTablesFromTheMenuOpenOnTheFirstTabAndTheRadioButtonsSwitch)
{
    ASSERT_NO_FATAL_FAILURE(StartGame(0));
    m_pCard->InsertScore(2, ScoreForRank(2, 1), "TOP");
    auto* tables = new CTabbedScores(2);
    m_pWorld->PushLayer(tables);
    m_Driver.RunFrames(1);
    EXPECT_EQ(tables->GetShownTab(), 0);
    auto* initials = dynamic_cast<C3DUITextField*>(
        m_Driver.FindElement("ButG_Main", "textfield_initials", tables));
    ASSERT_NE(initials, nullptr);
    ASSERT_GE(initials->GetLineCount(), 1u);
    EXPECT_EQ(initials->GetLineText(0), m_pCard->GetTable(0)[0].m_Initials);

    ASSERT_TRUE(m_Driver.Click("butg_radio", "BUT_bankersdozen"));
    m_Driver.RunFrames(1);
    EXPECT_EQ(tables->GetShownTab(), 2);
    EXPECT_EQ(initials->GetLineText(0), "TOP");
    auto* scores = dynamic_cast<C3DUITextField*>(
        m_Driver.FindElement("ButG_Main", "textfield_scores", tables));
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->GetLineCount(), uint32_t(CScoreCard::kTableSize));

    // The menu's button opens them the same way, on the first tab.
    tables->Destroy();
    m_Driver.RunFrames(1);
    ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_HIGHSCORES"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CTabbedScores", 3));
    auto* fromMenu = FindLayer<CTabbedScores>();
    ASSERT_NE(fromMenu, nullptr);
    EXPECT_EQ(fromMenu->GetShownTab(), 0);
    // Between the table's last row and OK the panel is plain: no plates of
    // its own show under the rows.
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(20);
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    C3DUIElement* okay = m_Driver.FindElement("ButG_Main", "but_okay", fromMenu);
    ASSERT_NE(okay, nullptr);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*okay, x, y));
    const uint32_t panel = picture.At(x - 270, y - 35);
    for (int32_t px = x - 270; px <= x - 110; px += 5)
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((picture.At(px, y - 35) >> shift) & 0xFF), int((panel >> shift) & 0xFF),
                        6)
                << "at (" << px << ", " << y - 35 << ")";
    m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
    m_Driver.RunFrames(1);
    EXPECT_EQ(FindLayer<CTabbedScores>(), nullptr);
}

TEST_F(HighScores, EachTableShownIsNamedByItsTournamentLength)
{
    // The tables from the menu: the tab's own look hardly changes, so the
    // panel names the table under the tabs.
    ASSERT_NO_FATAL_FAILURE(StartGame(0));
    ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_HIGHSCORES"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CTabbedScores", 3));
    const struct
    {
        const char* m_Tab;
        const char* m_Name;
    } tabs[] = {{nullptr, "Short tournament: 5 games"},
                {"BUT_bankersdozen", "Long tournament: 13 games"},
                {"BUT_tovrinschoice", "Medium tournament: 8 games"}};
    for (const auto& tab : tabs)
    {
        SCOPED_TRACE(tab.m_Name);
        if (tab.m_Tab)
            ASSERT_TRUE(m_Driver.Click("butg_radio", tab.m_Tab));
        const std::string read = ReadBand(112, 154);
        EXPECT_TRUE(testing_support::ShowsWords(read, {tab.m_Name})) << read;
    }
    m_Driver.Stop();

    // The entry at a tournament's end names the table of its length.
    ASSERT_NO_FATAL_FAILURE(StartGame(13));
    ASSERT_NO_FATAL_FAILURE(OpenEntry(1.0f));
    const std::string read = ReadBand(122, 158);
    EXPECT_TRUE(testing_support::ShowsWords(read, {"High Scores: Long - 13 games"})) << read;
}
