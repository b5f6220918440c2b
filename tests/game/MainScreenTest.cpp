// The main menu on the started game, driven through the input manager: the
// back key, the tournament buttons, the help line and the leave.
#include "game/screens/MainScreen.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/BriefcaseSelect.h"
#include "mesh/MeshInstance.h"
#include "platform/Window.h"
#include "tests/game/ShellTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MovieClips.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/UIMesh.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUITextField.h"
#include "ui/UITextField.h"
#include "world/MessageManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

using shell_tests::FindLayer;
using testing_support::CGameDriver;

namespace
{
class MainMenu : public ::testing::Test
{
protected:
    // The game started on data (the generated set by default), past the
    // splash.
    void StartAtMenu(const std::filesystem::path& data = {})
    {
        ASSERT_TRUE(m_Driver.Start(data));
        ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
        m_pMenu = FindLayer<CMainScreen>();
        ASSERT_NE(m_pMenu, nullptr);
        m_pWorld = CFairpickWorld::GetInstance();
        ASSERT_NE(m_pWorld, nullptr);
    }

    C3DUIElement* Element(const char* group, const char* name)
    {
        return m_Driver.FindElement(group, name, m_pMenu);
    }

    std::string HelpLine()
    {
        auto* field = dynamic_cast<C3DUITextField*>(Element("ButG_Main", "textfield_info"));
        std::string text;
        for (uint32_t i = 0; field && i < field->GetLineCount(); ++i)
            text += (i ? " " : "") + field->GetLineText(i);
        return text;
    }

    void HoverOver(const char* group, const char* name)
    {
        C3DUIElement* element = Element(group, name);
        ASSERT_NE(element, nullptr) << name;
        int32_t x = 0, y = 0;
        ASSERT_TRUE(CGameDriver::FindElementCentre(*element, x, y)) << name;
        m_Driver.MoveMouse(x, y);
        m_Driver.RunFrames(2);
    }

    // Clicks on a group just shown wait until its buttons' looks settled
    // (a button takes no click while its look changes from hidden).
    void WaitForLooks(const char* group, const std::vector<const char*>& names)
    {
        for (const char* name : names)
        {
            auto* button = dynamic_cast<C3DUIButton*>(Element(group, name));
            ASSERT_NE(button, nullptr) << name;
            ASSERT_TRUE(m_Driver.WaitUntil([&] { return !button->IsTransitionPending(); }, 100))
                << name;
        }
    }

    CGameDriver m_Driver;
    CMainScreen* m_pMenu = nullptr;
    CFairpickWorld* m_pWorld = nullptr;
};
} // namespace

TEST_F(MainMenu, TheFramePaintsTheButtonsPanelAndTheHelpLineReadsLeftToRight)
{
    StartAtMenu();
    m_Driver.RunFrames(20); // past the buttons' entrance
    C3DUIElement* practice = Element("butg_general", "BUT_PRACTICE");
    ASSERT_NE(practice, nullptr);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*practice, x, y));
    m_Driver.MoveMouse(2, 2);
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());

    // Beside its label, the button shows its own panel: near the gradient
    // between its two colours (the glow over the buttons tints it a little),
    // and unlike the background beside it.
    x -= 90;
    const uint32_t top = datagen::ColourFor("BUT_PRACTICE", 0);
    const uint32_t bottom = datagen::ColourFor("BUT_PRACTICE", 1);
    const uint32_t seen = picture.At(x, y);
    const uint32_t beside = picture.At(x - 200, y);
    int apart = 0;
    for (int shift : {0, 8, 16})
    {
        const int a = int((top >> shift) & 0xFF), b = int((bottom >> shift) & 0xFF);
        const int c = int((seen >> shift) & 0xFF);
        EXPECT_TRUE(c >= std::min(a, b) - 64 && c <= std::max(a, b) + 64)
            << std::hex << seen << " at (" << std::dec << x << ", " << y << ") between " << std::hex
            << top << " and " << bottom;
        apart = std::max(apart, std::abs(c - int((beside >> shift) & 0xFF)));
    }
    EXPECT_GT(apart, 48) << std::hex << seen << " beside " << beside;

    // The help line's words, as runs of ink along its row, come in the
    // order of its text: mirrored, the last word would come first.
    auto* field = dynamic_cast<C3DUITextField*>(Element("ButG_Main", "textfield_info"));
    ASSERT_NE(field, nullptr);
    ASSERT_GE(field->GetLineCount(), 1u);
    std::vector<size_t> letters;
    std::istringstream words(field->GetLineText(0));
    for (std::string word; words >> word;)
        letters.push_back(word.size());
    ASSERT_GE(letters.size(), 2u);
    int32_t fx = 0, fy = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*field, fx, fy));
    std::vector<bool> ink(800, false);
    for (int32_t row = fy - 25; row <= fy + 25; ++row)
        for (int32_t column = 0; column < 800; ++column)
        {
            const uint32_t p = picture.At(column, row);
            if (((p >> 16) & 0xFF) > 120 && ((p >> 8) & 0xFF) > 120 && (p & 0xFF) > 120)
                ink[size_t(column)] = true;
        }
    // The line's spaces are its widest gaps between ink: as many as it has
    // spaces split it into runs, one a word.
    std::vector<int> columns;
    for (int column = 0; column < 800; ++column)
        if (ink[size_t(column)])
            columns.push_back(column);
    ASSERT_FALSE(columns.empty());
    std::vector<std::pair<int, int>> gaps; // width, column after it
    for (size_t i = 1; i < columns.size(); ++i)
        if (columns[i] - columns[i - 1] > 1)
            gaps.emplace_back(columns[i] - columns[i - 1], columns[i]);
    ASSERT_GE(gaps.size(), letters.size() - 1);
    std::stable_sort(gaps.begin(), gaps.end(),
                     [](const auto& l, const auto& r) { return l.first > r.first; });
    std::vector<int> splits;
    for (size_t i = 0; i + 1 < letters.size(); ++i)
        splits.push_back(gaps[i].second);
    std::sort(splits.begin(), splits.end());
    std::vector<int> runs;
    int first = columns.front();
    for (int split : splits)
    {
        const int end = *(std::lower_bound(columns.begin(), columns.end(), split) - 1);
        runs.push_back(end - first + 1);
        first = split;
    }
    runs.push_back(columns.back() - first + 1);
    std::string widths;
    for (int run : runs)
        widths += " " + std::to_string(run);
    ASSERT_EQ(runs.size(), letters.size()) << field->GetLineText(0) << ":" << widths;
    // Each neighbouring pair of runs against its pair of words, read forwards
    // and read mirrored: the forward reading must match better.
    const auto agreement = [&](bool mirrored)
    {
        int agree = 0;
        for (size_t i = 0; i + 1 < runs.size(); ++i)
        {
            const size_t a = mirrored ? letters.size() - 1 - i : i;
            const size_t b = mirrored ? a - 1 : a + 1;
            if (letters[a] != letters[b] && (runs[i] < runs[i + 1]) == (letters[a] < letters[b]))
                ++agree;
        }
        return agree;
    };
    EXPECT_GT(agreement(false), agreement(true)) << field->GetLineText(0);
}

TEST_F(MainMenu, TheBackKeyQuitsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    // The frame after the key posts the quit message.
    m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
    bool quit = false;
    platform::WindowMessage message;
    while (platform::PeekMessage(message, nullptr))
        quit = quit || message.type == platform::WindowMessageType::Quit;
    EXPECT_TRUE(quit);
}

TEST_F(MainMenu, PlayShowsTheLengthsOnceAndBackBringsTheMainButtons)
{
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    C3DUIElement* general = Element("ButG_Main", "butg_general");
    C3DUIElement* lengths = Element("ButG_Main", "butg_tournament");
    ASSERT_NE(general, nullptr);
    ASSERT_NE(lengths, nullptr);
    EXPECT_EQ(lengths->GetState(), UIState::kHidden);

    ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PLAY"));
    m_Driver.RunFrames(1);
    EXPECT_TRUE(m_pMenu->AreTournamentButtonsShown());
    EXPECT_EQ(general->GetState(), UIState::kHidden);
    EXPECT_NE(lengths->GetState(), UIState::kHidden);

    // Play again while the lengths show changes nothing but its own look.
    auto* play = dynamic_cast<C3DUIButton*>(Element("butg_general", "BUT_PLAY"));
    ASSERT_NE(play, nullptr);
    play->SetState(UIState::kSelected);
    m_Driver.RunFrames(1);
    EXPECT_TRUE(m_pMenu->AreTournamentButtonsShown());
    EXPECT_EQ(general->GetState(), UIState::kHidden);
    EXPECT_NE(lengths->GetState(), UIState::kHidden);
    EXPECT_FALSE(m_pMenu->IsLeaving());

    ASSERT_NO_FATAL_FAILURE(WaitForLooks("butg_tournament", {"BUT_BACK"}));
    ASSERT_TRUE(m_Driver.Click("butg_tournament", "BUT_BACK"));
    m_Driver.RunFrames(1);
    EXPECT_FALSE(m_pMenu->AreTournamentButtonsShown());
    EXPECT_NE(general->GetState(), UIState::kHidden);
    EXPECT_EQ(lengths->GetState(), UIState::kHidden);
}

TEST_F(MainMenu, ATournamentStartsAfterTheLastResultsAreCleared)
{
    const struct
    {
        const char* m_Button;
        int m_Length;
    } rows[] = {{"BUT_SHORT", 5}, {"BUT_MEDIUM", 8}, {"BUT_LONG", 13}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Button);
        ASSERT_NO_FATAL_FAILURE(StartAtMenu());
        // What a finished tournament left.
        m_pWorld->m_bPractice = 1;
        m_pWorld->m_TournamentTotal = 12345.0f;
        m_pWorld->m_PlayedGameTypes = {3, 7};
        m_pWorld->m_GameTotals = {100.0f, 200.0f};
        ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PLAY"));
        ASSERT_NO_FATAL_FAILURE(WaitForLooks("butg_tournament", {row.m_Button}));
        ASSERT_TRUE(m_Driver.Click("butg_tournament", row.m_Button));
        m_Driver.RunFrames(1);
        EXPECT_EQ(m_pWorld->m_bPractice, 0);
        EXPECT_EQ(m_pWorld->m_TournamentTotal, 0.0f);
        EXPECT_TRUE(m_pWorld->m_PlayedGameTypes.empty());
        EXPECT_TRUE(m_pWorld->m_GameTotals.empty());
        EXPECT_EQ(m_pWorld->m_TournamentLength, row.m_Length);
        ASSERT_TRUE(m_Driver.WaitForLayer("CBriefcaseSelect", 10));
        CBriefcaseSelect* cases = FindLayer<CBriefcaseSelect>();
        ASSERT_NE(cases, nullptr);
        EXPECT_FALSE(cases->IsPractice());
        m_Driver.Stop();
    }
}

TEST_F(MainMenu, TheHelpLineIsWrittenOnlyWhenTheHoveredButtonChanges)
{
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(2);
    const std::string defaultText = m_pMenu->GetDescription(CMainScreen::kDefaultDescription);
    ASSERT_FALSE(defaultText.empty());
    EXPECT_EQ(HelpLine(), defaultText);

    ASSERT_NO_FATAL_FAILURE(HoverOver("butg_general", "BUT_PRACTICE"));
    EXPECT_EQ(HelpLine(), m_pMenu->GetDescription(1));

    // While the same button stays hovered the line is left alone.
    auto* field = dynamic_cast<C3DUITextField*>(Element("ButG_Main", "textfield_info"));
    ASSERT_NE(field, nullptr);
    field->ClearText(field->GetMaxLines());
    field->AppendText("left alone", true);
    m_Driver.RunFrames(3);
    EXPECT_EQ(HelpLine(), "left alone");

    ASSERT_NO_FATAL_FAILURE(HoverOver("butg_general", "BUT_EXIT"));
    EXPECT_EQ(HelpLine(), m_pMenu->GetDescription(4));
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(2);
    EXPECT_EQ(HelpLine(), defaultText);
}

TEST_F(MainMenu, ALeaveEndsWithTheOutMovieOrAfterTwoAndAHalfSeconds)
{
    // A title out-movie of 5 s, and none (the time includes the click's
    // two frames).
    testing_support::TempDir longOut;
    ASSERT_TRUE(CGameDriver::CopyDataSet(CGameDriver::GeneratedData(), longOut.Path(), {}));
    const std::vector<uint8_t> clip = testing_support::WriteSolidClip(
        platform::MovieCodec::Ffv1, 16, 16, std::vector<uint32_t>(150, 0xFF802020u));
    ASSERT_FALSE(clip.empty());
    const std::filesystem::path out = longOut.Path() / "data/ui/shell/mainscreen/bink";
    std::filesystem::create_directories(out);
    std::ofstream(out / "logoanim_out.bik", std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));

    const struct
    {
        std::filesystem::path m_Data;
        double m_MinSeconds;
        double m_MaxSeconds;
    } rows[] = {{longOut.Path(), 2.5, 2.7}, {{}, 0.0, 0.15}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Data.string());
        ASSERT_NO_FATAL_FAILURE(StartAtMenu(row.m_Data));
        const double start = m_pWorld->GetGameTime();
        ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PRACTICE"));
        ASSERT_TRUE(
            m_Driver.WaitUntil([&] { return FindLayer<CBriefcaseSelect>() != nullptr; }, 200));
        const double took = m_pWorld->GetGameTime() - start;
        EXPECT_GE(took, row.m_MinSeconds);
        EXPECT_LE(took, row.m_MaxSeconds);
        m_Driver.Stop();
    }
}

TEST_F(MainMenu, AtStartOnlyTheSixMainButtonsAreDrawnAndEachShowsItsLabel)
{
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    m_Driver.RunFrames(20); // past the buttons' entrance
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(1);
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());

    // The length buttons sit over the main ones: taking them out of the
    // picture altogether changes nothing there.
    C3DUIElement* play = Element("butg_general", "BUT_PLAY");
    C3DUIElement* exit = Element("butg_general", "BUT_EXIT");
    ASSERT_NE(play, nullptr);
    ASSERT_NE(exit, nullptr);
    int32_t cx = 0, top = 0, bottom = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*play, cx, top));
    ASSERT_TRUE(CGameDriver::FindElementCentre(*exit, cx, bottom));
    for (const char* name : {"BUT_SHORT", "BUT_MEDIUM", "BUT_LONG", "BUT_BACK"})
    {
        auto* button = dynamic_cast<C3DUIButton*>(Element("butg_tournament", name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FLOAT_EQ(button->GetMeshInstance()->GetOpacity(), 0.0f) << name;
        button->GetMeshInstance()->SetVisible(false);
    }
    m_Driver.RunFrames(1);
    const testing_support::CFramePicture without = m_Driver.CaptureFrame();
    int differ = 0;
    for (int32_t y = top - 25; y <= bottom + 25; ++y)
        for (int32_t x = cx - 120; x <= cx + 120; ++x)
            for (int shift : {0, 8, 16})
                if (std::abs(int((picture.At(x, y) >> shift) & 0xFF) -
                             int((without.At(x, y) >> shift) & 0xFF)) > 3)
                {
                    ++differ;
                    break;
                }
    EXPECT_EQ(differ, 0) << "pixels the hidden length buttons change";

    // Each main button carries light letters with a dark rim on its face.
    for (const char* name :
         {"BUT_PLAY", "BUT_PRACTICE", "BUT_OPTIONS", "BUT_CREDITS", "BUT_HIGHSCORES", "BUT_EXIT"})
    {
        C3DUIElement* button = Element("butg_general", name);
        ASSERT_NE(button, nullptr) << name;
        int32_t x = 0, y = 0;
        ASSERT_TRUE(CGameDriver::FindElementCentre(*button, x, y)) << name;
        // A plain panel is a gentle gradient; letters with their rims span
        // from dark to light across the middle band.
        const auto luma = [](uint32_t p)
        { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); };
        int least = 765, most = 0;
        for (int32_t dy = -6; dy <= 6; ++dy)
            for (int32_t dx = -50; dx <= 50; ++dx)
            {
                const int l = luma(picture.At(x + dx, y + dy));
                least = std::min(least, l);
                most = std::max(most, l);
            }
        const int plain =
            std::abs(luma(picture.At(x - 90, y - 6)) - luma(picture.At(x - 90, y + 6)));
        EXPECT_GT(most - least, plain + 120) << name;
    }
}

TEST_F(MainMenu, EachButtonKeepsItsOwnWordAfterOtherScreensWereShown)
{
    // The faces of the main buttons, as blocks of pixels around each
    // button's middle.
    const char* const names[] = {"BUT_PLAY",    "BUT_PRACTICE",   "BUT_OPTIONS",
                                 "BUT_CREDITS", "BUT_HIGHSCORES", "BUT_EXIT"};
    const auto faces = [&]
    {
        m_Driver.MoveMouse(2, 2);
        m_Driver.RunFrames(30);
        const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
        std::vector<std::vector<uint32_t>> blocks;
        for (const char* name : names)
        {
            std::vector<uint32_t> block;
            C3DUIElement* button = Element("butg_general", name);
            int32_t x = 0, y = 0;
            if (button && CGameDriver::FindElementCentre(*button, x, y))
                for (int32_t dy = -8; dy <= 8; ++dy)
                    for (int32_t dx = -60; dx <= 60; ++dx)
                        block.push_back(picture.At(x + dx, y + dy));
            blocks.push_back(block);
        }
        return blocks;
    };
    // The share of pixels of two blocks that differ by more than a shade.
    const auto apart = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        size_t differ = 0;
        for (size_t k = 0; k < a.size() && k < b.size(); ++k)
            for (int shift : {0, 8, 16})
                if (std::abs(int((a[k] >> shift) & 0xFF) - int((b[k] >> shift) & 0xFF)) > 24)
                {
                    ++differ;
                    break;
                }
        return double(differ) / double(std::max<size_t>(1, a.size()));
    };
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    const auto first = faces();
    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_FALSE(first[i].empty()) << names[i];
        for (size_t j = 0; j < i; ++j)
            EXPECT_GT(apart(first[i], first[j]), 0.1) << names[i] << " looks like " << names[j];
    }
    // Through the options and the credits and back: every button shows
    // what it showed before.
    for (const auto& [button, screen, back] : {std::tuple{"BUT_OPTIONS", "COptions", "but_ACCEPT"},
                                               std::tuple{"BUT_CREDITS", "CCredits", "but_back"}})
    {
        SCOPED_TRACE(screen);
        ASSERT_TRUE(m_Driver.Click("butg_general", button));
        ASSERT_TRUE(m_Driver.WaitForLayer(screen, 120));
        m_Driver.RunFrames(10);
        ASSERT_TRUE(m_Driver.Click("", back));
        ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 120));
        m_pMenu = FindLayer<CMainScreen>();
        ASSERT_NE(m_pMenu, nullptr);
        const auto again = faces();
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_LT(apart(again[i], first[i]), 0.02) << names[i];
    }
}

TEST_F(MainMenu, PlayGoesOutOfSightWithItsGroupAndComesBackWithIt)
{
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    m_Driver.RunFrames(20);
    auto* play = dynamic_cast<C3DUIButton*>(Element("butg_general", "BUT_PLAY"));
    ASSERT_NE(play, nullptr);
    // Clicked, Play is on its way to its selected look when the screen
    // hides its group: it does not stay in that look behind the lengths.
    ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PLAY"));
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(20);
    ASSERT_TRUE(m_pMenu->AreTournamentButtonsShown());
    EXPECT_EQ(play->GetState(), UIState::kHidden);
    EXPECT_FLOAT_EQ(play->GetMeshInstance()->GetOpacity(), 0.0f);
    const testing_support::CFramePicture shown = m_Driver.CaptureFrame();
    play->GetMeshInstance()->SetVisible(false);
    const testing_support::CFramePicture without = m_Driver.CaptureFrame();
    play->GetMeshInstance()->SetVisible(true);
    int32_t cx = 0, cy = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*Element("butg_tournament", "BUT_SHORT"), cx, cy));
    int differ = 0;
    for (int32_t y = cy - 40; y <= cy + 40; ++y)
        for (int32_t x = cx - 130; x <= cx + 130; ++x)
            differ += shown.At(x, y) != without.At(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0) << "pixels of the hidden Play";

    // Back brings it into sight again.
    ASSERT_NO_FATAL_FAILURE(WaitForLooks("butg_tournament", {"BUT_BACK"}));
    ASSERT_TRUE(m_Driver.Click("butg_tournament", "BUT_BACK"));
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(20);
    EXPECT_NE(play->GetState(), UIState::kHidden);
    EXPECT_FLOAT_EQ(play->GetMeshInstance()->GetOpacity(), 1.0f);
}

TEST_F(MainMenu, TheBitmapEditorsWordSaysInOneLineThatItNeedsALoadedLevel)
{
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    ASSERT_EQ(m_pWorld->GetCurrentLevelObject(), nullptr);
    const size_t layers = m_pWorld->GetLayerCount();
    testing_support::LogCapture log;
    m_Driver.TypeText("QTune");
    m_Driver.RunFrames(2);
    CMessageManager* messages = GetMessageManager();
    ASSERT_NE(messages, nullptr);
    const std::string said = "Bitmap editor: no level is loaded, and it edits a level's terrain";
    EXPECT_EQ(messages->GetLineText(0), said);
    ASSERT_NE(messages->GetLine(0), nullptr);
    EXPECT_EQ(messages->GetLine(0)->GetLineCount(), 1);
    EXPECT_TRUE(log.Contains(said));
    EXPECT_EQ(m_pWorld->GetLayerCount(), layers);
}
