// The options on the started game, reached from the main menu and played
// through the input manager on generated data: the volume sliders and their
// samples, the cursor switch, the two ways back, resetting the scores and
// starting the updater.
#include "game/screens/Options.h"
#include "core/IniReader.h"
#include "core/InputMan.h"
#include "core/Settings.h"
#include "core/math/Vector2.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/ScoreCard.h"
#include "game/screens/MainScreen.h"
#include "mesh/MeshInstance.h"
#include "platform/Window.h"
#include "tests/game/PopupTestSupport.h"
#include "tests/game/ShellTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "ui/3DScrollBar.h"
#include "ui/3DUIButton.h"
#include "ui/MouseCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

using shell_tests::FindLayer;
using testing_support::CGameDriver;

namespace
{
std::vector<char> OptionsFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text without its spaces and line breaks (a field wraps it).
std::string OptionsWords(std::string text)
{
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }),
        text.end());
    return text;
}

// Live sounds of a cue.
int OptionsCueCount(const char* cue)
{
    const std::vector<std::string> playing = shell_tests::PlayingCues();
    return int(std::count(playing.begin(), playing.end(), cue));
}

int OptionsLuma(uint32_t pixel)
{
    return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
}

// Light letters with a dark rim across the middle band of a rectangle: the
// spread of its brightness, beyond that of its plain panel's gradient.
int OptionsInkSpread(const testing_support::CFramePicture& picture, int32_t x, int32_t y,
                     int32_t halfWidth, int32_t halfHeight)
{
    int least = 765, most = 0;
    for (int32_t dy = -halfHeight; dy <= halfHeight; ++dy)
        for (int32_t dx = -halfWidth; dx <= halfWidth; ++dx)
        {
            const int l = OptionsLuma(picture.At(x + dx, y + dy));
            least = std::min(least, l);
            most = std::max(most, l);
        }
    return most - least;
}

class Options : public ::testing::Test
{
protected:
    void TearDown() override { COptions::SetUpdaterPath(""); }

    void OpenOptions(CGameDriver& driver)
    {
        ASSERT_TRUE(driver.Start());
        ASSERT_TRUE(driver.WaitForLayer("CMainScreen", 10));
        ASSERT_TRUE(driver.Click("butg_general", "BUT_OPTIONS"));
        ASSERT_TRUE(driver.WaitForLayer("COptions", 120));
        m_pOptions = FindLayer<COptions>();
        ASSERT_NE(m_pOptions, nullptr);
        m_pSettings = CSettings::GetActive();
        ASSERT_NE(m_pSettings, nullptr);
        m_pWorld = CFairpickWorld::GetInstance();
        ASSERT_NE(m_pWorld, nullptr);
    }
    void OpenOptions() { OpenOptions(m_Driver); }

    C3DScrollBar* Bar(const char* name)
    {
        return dynamic_cast<C3DScrollBar*>(m_Driver.FindElement("ButG_Main", name, m_pOptions));
    }

    // The screen point of a slider's track at a value: the track's
    // projection measured along the thumb's row, at the two points farthest
    // apart that fall within the track's ends.
    ::testing::AssertionResult TrackPoint(const char* bar, float value, int32_t& x, int32_t& y)
    {
        C3DScrollBar* slider = Bar(bar);
        C3DUIElement* nub = m_Driver.FindElement(bar, "Nub", m_pOptions);
        if (!slider || !nub || !CGameDriver::FindElementCentre(*nub, x, y))
            return ::testing::AssertionFailure() << "no thumb on " << bar;
        float xa = -1.0f, a = 0.0f, xb = -1.0f, b = 0.0f;
        for (float px = 0.0f; px <= 800.0f; px += 10.0f)
        {
            const float t = slider->GetTrackFraction(CVector2{px, float(y)}, nullptr);
            if (t <= 0.0f || t >= 1.0f)
                continue;
            if (xa < 0.0f)
                xa = px, a = t;
            xb = px, b = t;
        }
        if (xa < 0.0f || b <= a)
            return ::testing::AssertionFailure() << bar << ": no track along row " << y;
        x = int32_t(std::lround(xa + (xb - xa) * (value - a) / (b - a)));
        return ::testing::AssertionSuccess();
    }

    // Takes the thumb from where it rests to a value and lets go.
    void DragTo(const char* bar, float value)
    {
        int32_t x0 = 0, y = 0, x1 = 0;
        ASSERT_TRUE(TrackPoint(bar, Bar(bar)->GetPosition(), x0, y));
        ASSERT_TRUE(TrackPoint(bar, value, x1, y));
        // The pixel lets go where the value is meant to be.
        ASSERT_NEAR(Bar(bar)->GetTrackFraction(CVector2{float(x1), float(y)}, nullptr), value,
                    0.002f);
        m_Driver.MoveMouse(x0, y);
        m_Driver.MouseButton(x0, y, true);
        ASSERT_TRUE(Bar(bar)->IsDragging());
        m_Driver.MoveMouse(x1, y);
        m_Driver.MouseButton(x1, y, false);
        m_Driver.RunFrames(1);
    }

    void Step(const char* bar, const char* button)
    {
        ASSERT_TRUE(m_Driver.Click(bar, button));
        m_Driver.RunFrames(1);
    }

    // Whether the game asked to end, within a few frames.
    bool QuitWithin(CGameDriver& driver, int frames)
    {
        for (int i = 0; i <= frames; ++i)
        {
            platform::WindowMessage message;
            while (platform::PeekMessage(message, nullptr))
                if (message.type == platform::WindowMessageType::Quit)
                    return true;
            if (i < frames && !driver.Frame())
                return true;
        }
        return false;
    }

    CGameDriver m_Driver;
    COptions* m_pOptions = nullptr;
    CSettings* m_pSettings = nullptr;
    CFairpickWorld* m_pWorld = nullptr;
};
} // namespace

TEST_F(Options, VoiceMovesOfAHundredthOrLessAreIgnoredALargerOnePlaysItsSampleOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    const float start = m_pSettings->m_VoiceVolume;
    ASSERT_NEAR(Bar("HSCROLLVOICE")->GetPosition(), start, 1e-6f);

    // A drag of a few pixels: the thumb moves, nothing is kept or heard.
    ASSERT_NO_FATAL_FAILURE(DragTo("HSCROLLVOICE", start - 0.007f));
    const float moved = Bar("HSCROLLVOICE")->GetPosition();
    EXPECT_LT(moved, start);
    EXPECT_GE(moved, start - 0.01f);
    EXPECT_EQ(m_pSettings->m_VoiceVolume, start);
    EXPECT_EQ(m_pOptions->GetSampleHandle(COptions::kVoice), -1);
    EXPECT_EQ(OptionsCueCount("bank_offer_intro"), 0);

    // A step is more: kept, and the host's sample plays.
    ASSERT_NO_FATAL_FAILURE(Step("HSCROLLVOICE", "DecButton"));
    EXPECT_NEAR(m_pSettings->m_VoiceVolume, moved - 0.1f, 1e-5f);
    const int32_t handle = m_pOptions->GetSampleHandle(COptions::kVoice);
    EXPECT_EQ(shell_tests::CueOfHandle(handle), "bank_offer_intro");
    EXPECT_EQ(OptionsCueCount("bank_offer_intro"), 1);

    // Another step while it plays: kept, but the sample is not started again.
    // The sample plays in real time: on a machine slow enough to let it end
    // during the step, only the volume is checked.
    ASSERT_NO_FATAL_FAILURE(Step("HSCROLLVOICE", "DecButton"));
    EXPECT_NEAR(m_pSettings->m_VoiceVolume, moved - 0.2f, 1e-5f);
    if (shell_tests::CueOfHandle(handle) == "bank_offer_intro")
    {
        EXPECT_EQ(m_pOptions->GetSampleHandle(COptions::kVoice), handle);
        EXPECT_EQ(OptionsCueCount("bank_offer_intro"), 1);
    }

    // Once it ended, the next move plays it again. The sample ends by the
    // test's clock, so undrawn frames reach its end as a player's would.
    ASSERT_TRUE(m_Driver.WaitUntil([] { return OptionsCueCount("bank_offer_intro") == 0; }, 3000));
    m_Driver.RunFrames(1);
    EXPECT_EQ(m_pOptions->GetSampleHandle(COptions::kVoice), -1);
    ASSERT_NO_FATAL_FAILURE(Step("HSCROLLVOICE", "IncButton"));
    EXPECT_EQ(OptionsCueCount("bank_offer_intro"), 1);
}

TEST_F(Options, ASliderBelowAHundredthIsSilenceAndTheMusicComesBackOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    const struct
    {
        const char* bar;
        float CSettings::*field;
    } rows[] = {
        {"HSCROLLVOICE", &CSettings::m_VoiceVolume},
        {"HSCROLLAUDIENCE", &CSettings::m_AmbientVolume},
        {"HSCROLLMUSIC", &CSettings::m_MusicVolume},
        {"HSCROLLEFFECTS", &CSettings::m_EffectsVolume},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.bar);
        ASSERT_NO_FATAL_FAILURE(DragTo(row.bar, 0.006f));
        EXPECT_EQ(Bar(row.bar)->GetPosition(), 0.0f);
        EXPECT_EQ(m_pSettings->*row.field, 0.0f);
    }

    // Coming up from silence, the sample is heard at the new volume (a
    // silent voice volume would refuse it).
    ASSERT_NO_FATAL_FAILURE(Step("HSCROLLVOICE", "IncButton"));
    EXPECT_NEAR(m_pSettings->m_VoiceVolume, 0.1f, 1e-5f);
    EXPECT_EQ(OptionsCueCount("bank_offer_intro"), 1);

    // The silent menu music starts again when its volume comes up, once.
    const int32_t music = FindSoundCue("menu_music");
    ASSERT_GE(music, 0);
    const int before = OptionsCueCount("menu_music");
    m_pWorld->m_CurrentMusicId = -1;
    ASSERT_NO_FATAL_FAILURE(Step("HSCROLLMUSIC", "IncButton"));
    EXPECT_NEAR(m_pSettings->m_MusicVolume, 0.1f, 1e-5f);
    EXPECT_EQ(m_pWorld->m_CurrentMusicId, music);
    EXPECT_EQ(OptionsCueCount("menu_music"), before + 1);
    ASSERT_NO_FATAL_FAILURE(Step("HSCROLLMUSIC", "IncButton"));
    m_Driver.RunFrames(2);
    EXPECT_NEAR(m_pSettings->m_MusicVolume, 0.2f, 1e-5f);
    EXPECT_LE(OptionsCueCount("menu_music"), before + 1);
}

TEST_F(Options, EachChangeOfTheCursorSwitchSaysARestartIsNeeded)
{
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    EXPECT_EQ(popup_test::FieldText(m_Driver, "textfield_Version", m_pOptions), "Version 1.0");
    const uint8_t start = m_pSettings->m_MouseMode;
    for (int change = 1; change <= 2; ++change)
    {
        SCOPED_TRACE(change);
        ASSERT_TRUE(m_Driver.Click("ButG_Main", "CheckBox", m_pOptions));
        ASSERT_TRUE(m_Driver.WaitForLayer("CMessage", 5));
        EXPECT_EQ(m_pSettings->m_MouseMode, change == 1 ? !start : start);
        EXPECT_EQ(OptionsWords(popup_test::FieldText(m_Driver, "textfield_message")),
                  OptionsWords(COptions::kRestartMessage));
        ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        ASSERT_TRUE(m_Driver.WaitForLayer("COptions", 10));
    }
    // Nothing changed since: no third message.
    m_Driver.RunFrames(3);
    EXPECT_EQ(m_Driver.GetTopLayerName(), "COptions");
    // The screen found every element, cue and file it looks for.
    const std::vector<std::string> problems = m_Driver.GetProblemLines({".bik"});
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(Options, EveryButtonShowsItsWordAndTheHelpLineSaysWhatIsUnderTheMouse)
{
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(20);
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    for (const char* name : {"but_reset", "but_UPDATE", "but_ACCEPT"})
    {
        C3DUIElement* button = m_Driver.FindElement("ButG_Main", name, m_pOptions);
        ASSERT_NE(button, nullptr) << name;
        int32_t x = 0, y = 0;
        ASSERT_TRUE(CGameDriver::FindElementCentre(*button, x, y)) << name;
        EXPECT_GT(OptionsInkSpread(picture, x, y, 40, 6), 200) << name;
    }
    // What the update shows while the game hands over is not shown before.
    C3DUIElement* handover = m_Driver.FindElement("ButG_Main", "Update", m_pOptions);
    ASSERT_NE(handover, nullptr);
    EXPECT_EQ(handover->GetState(), UIState::kHidden);

    const auto helpLine = [&]
    { return OptionsWords(popup_test::FieldText(m_Driver, "textfield_info", m_pOptions)); };
    const auto description = [](const char* key)
    {
        char value[256];
        GetIniString("desc", key, "", value, sizeof(value), COptions::kDescriptionFile);
        return OptionsWords(value);
    };
    EXPECT_EQ(m_pOptions->GetShownDescription(), COptions::kDescribedCount);
    EXPECT_NE(description("defaulttext"), "");
    EXPECT_EQ(helpLine(), description("defaulttext"));
    for (int i = 0; i < COptions::kDescribedCount; ++i)
    {
        const char* name = COptions::kDescribed[i];
        SCOPED_TRACE(name);
        C3DUIElement* element = m_Driver.FindElement("ButG_Main", name, m_pOptions);
        ASSERT_NE(element, nullptr);
        int32_t x = 0, y = 0;
        ASSERT_TRUE(CGameDriver::FindElementCentre(*element, x, y));
        m_Driver.MoveMouse(x, y);
        m_Driver.RunFrames(2);
        EXPECT_EQ(m_pOptions->GetShownDescription(), i);
        EXPECT_NE(description(name), "");
        EXPECT_EQ(helpLine(), description(name));
    }
    // A slider's step button speaks for its slider.
    C3DUIElement* step = m_Driver.FindElement("HSCROLLMUSIC", "IncButton", m_pOptions);
    ASSERT_NE(step, nullptr);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*step, x, y));
    m_Driver.MoveMouse(x, y);
    m_Driver.RunFrames(2);
    EXPECT_EQ(helpLine(), description("HSCROLLMUSIC"));
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(2);
    EXPECT_EQ(helpLine(), description("defaulttext"));
}

// Each slider's label ends well short of its minus button: the words and
// the button read apart.
TEST_F(Options, EachSliderLabelStandsClearOfItsMinusButton)
{
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(20);
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    for (const char* slider : {"HSCROLLVOICE", "HSCROLLAUDIENCE", "HSCROLLMUSIC", "HSCROLLEFFECTS"})
    {
        SCOPED_TRACE(slider);
        C3DUIElement* minus = m_Driver.FindElement(slider, "DecButton", m_pOptions);
        ASSERT_NE(minus, nullptr);
        int32_t x = 0, y = 0;
        ASSERT_TRUE(CGameDriver::FindElementCentre(*minus, x, y));
        int32_t left = x;
        while (left > 0 && minus->IsPointOverYou(left - 1, y))
            --left;
        // The nearest column of the label's white letters left of the button.
        int32_t ink = -1;
        for (int32_t column = left - 2; column >= 0 && ink < 0; --column)
            for (int32_t row = y - 8; row <= y + 8 && ink < 0; ++row)
            {
                const uint32_t p = picture.At(column, row);
                if (std::min({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}) > 200)
                    ink = column;
            }
        ASSERT_GE(ink, 0) << "no label left of the button";
        EXPECT_GE(left - ink, 12) << "the label ends at x " << ink << ", the button starts at x "
                                  << left;
    }
}

TEST_F(Options, TheCursorBoxShowsItsTickWhileTheCursorIsOn)
{
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    auto* box =
        dynamic_cast<C3DUIButton*>(m_Driver.FindElement("ButG_Main", "CheckBox", m_pOptions));
    ASSERT_NE(box, nullptr);
    C3DUIElement* tick = m_Driver.FindElement("", "node_checkmark", m_pOptions);
    ASSERT_NE(tick, nullptr);
    ASSERT_NE(tick->GetMeshInstance(), nullptr);
    m_Driver.RunFrames(10);
    for (int change = 0; change < 3; ++change)
    {
        SCOPED_TRACE(change);
        if (change > 0)
        {
            ASSERT_TRUE(m_Driver.Click("ButG_Main", "CheckBox", m_pOptions));
            ASSERT_TRUE(m_Driver.WaitForLayer("CMessage", 5));
            ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
            ASSERT_TRUE(m_Driver.WaitForLayer("COptions", 10));
            m_Driver.MoveMouse(2, 2);
            m_Driver.RunFrames(10);
        }
        EXPECT_EQ(box->IsSelected(), m_pSettings->m_MouseMode != 0);
        EXPECT_FLOAT_EQ(tick->GetMeshInstance()->GetOpacity(), box->IsSelected() ? 1.0f : 0.0f);
    }
}

// The animated cursor turned off, saved and the game started again: the
// system's cursor is the pointer and the game takes it where it is, so a
// click at a point of the window lands on the button drawn there, after
// the pointer has wandered over the screen as a tablet's or a remote
// desktop's jumps.
TEST_F(Options, WithTheAnimatedCursorOffAfterARestartAClickLandsWhereItPoints)
{
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    ASSERT_EQ(m_pSettings->m_MouseMode, 1);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "CheckBox", m_pOptions));
    ASSERT_TRUE(m_Driver.WaitForLayer("CMessage", 5));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
    ASSERT_TRUE(m_Driver.WaitForLayer("COptions", 10));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_ACCEPT", m_pOptions));
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));

    m_Driver.Stop();
    ASSERT_TRUE(m_Driver.Start());
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
    CSettings* settings = CSettings::GetActive();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->m_MouseMode, 0) << "the option was saved";
    CGameWorld* world = CFairpickWorld::GetInstance();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->GetMouseCursor(), nullptr);
    EXPECT_FALSE(world->GetMouseCursor()->IsDeviceCursorActive());
    // The pointer is taken where it is: a virtual cursor, moved by the
    // pointer's motion while the real one is held at the window's middle,
    // would part from it wherever the window has the focus.
    ASSERT_NE(world->GetInputMan(), nullptr);
    EXPECT_EQ(world->GetInputMan()->GetMouseMode(), 0);

    for (auto [x, y] : {std::pair{790, 590}, std::pair{3, 400}, std::pair{620, 12}})
        m_Driver.MoveMouse(x, y);
    m_Driver.RunFrames(3);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "the system cursor shows";
    EXPECT_FALSE(world->DrawMouseCursor(world->GetRenderContext(), nullptr))
        << "the game draws no cursor of its own";
    ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_OPTIONS"));
    ASSERT_TRUE(m_Driver.WaitForLayer("COptions", 120));
    m_pOptions = FindLayer<COptions>();
    ASSERT_NE(m_pOptions, nullptr);
    auto* box =
        dynamic_cast<C3DUIButton*>(m_Driver.FindElement("ButG_Main", "CheckBox", m_pOptions));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->IsSelected());
    m_Driver.MoveMouse(10, 590);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_ACCEPT", m_pOptions));
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
}

TEST_F(Options, TheResetConfirmationAsksItsQuestionInWords)
{
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_reset", m_pOptions));
    ASSERT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 10));
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(10);
    C3DUIElement* frame = m_Driver.FindElement("ButG_Main", "node_frame");
    C3DUIElement* yes = m_Driver.FindElement("ButG_Main", "BUT_YES");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(yes, nullptr);
    int32_t x = 0, y = 0, yesX = 0, yesY = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*frame, x, y));
    ASSERT_TRUE(CGameDriver::FindElementCentre(*yes, yesX, yesY));
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    // Above the buttons, the frame carries words.
    EXPECT_GT(OptionsInkSpread(picture, x, yesY - 100, 150, 8), 200);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_NO"));
    ASSERT_TRUE(m_Driver.WaitForLayer("COptions", 10));
}

TEST_F(Options, BackSavesTheSettingsJustAsAccept)
{
    std::vector<char> saved[2];
    const char* const ways[] = {"key", "but_ACCEPT"};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(ways[i]);
        CGameDriver driver;
        ASSERT_NO_FATAL_FAILURE(OpenOptions(driver));
        const std::string path = m_pSettings->GetSettingsPath();
        const std::vector<char> before = OptionsFileBytes(path);
        ASSERT_TRUE(driver.Click("HSCROLLEFFECTS", "DecButton"));
        driver.RunFrames(1);
        if (i == 0)
            driver.PressKey(SDL_SCANCODE_ESCAPE);
        else
            ASSERT_TRUE(driver.Click("ButG_Main", "but_ACCEPT"));
        EXPECT_EQ(FindLayer<COptions>(), nullptr);
        EXPECT_NE(FindLayer<CMainScreen>(), nullptr);
        saved[i] = OptionsFileBytes(path);
        EXPECT_FALSE(saved[i].empty());
        EXPECT_NE(saved[i], before) << "the lowered effects volume is saved";
    }
    EXPECT_EQ(saved[0], saved[1]);
}

TEST_F(Options, TheScoresAreResetOnlyWhenTheAnswerIsYes)
{
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    CScoreCard* card = m_pWorld->GetScoreCard();
    ASSERT_NE(card, nullptr);
    const auto holdsMark = [card]
    {
        for (const CScoreCard::Entry& entry : card->GetTable(0))
            if (entry.m_Initials == "ZZZ")
                return true;
        return false;
    };
    for (const char* answer : {"BUT_NO", "BUT_YES"})
    {
        SCOPED_TRACE(answer);
        card->InsertScore(0, 987654321.0, "ZZZ");
        ASSERT_TRUE(holdsMark());
        ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_reset", m_pOptions));
        ASSERT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 10));
        EXPECT_TRUE(m_pOptions->IsAwaitingResetAnswer());
        ASSERT_TRUE(m_Driver.Click("ButG_Main", answer));
        ASSERT_TRUE(m_Driver.WaitForLayer("COptions", 10));
        m_Driver.RunFrames(1);
        EXPECT_FALSE(m_pOptions->IsAwaitingResetAnswer());
        EXPECT_EQ(m_pWorld->m_ConfirmationAnswer, 0);
        EXPECT_EQ(holdsMark(), std::string(answer) == "BUT_NO");
        EXPECT_EQ(card->GetTable(0).size(), size_t(CScoreCard::kTableSize));
    }
}

TEST_F(Options, UpdateSavesStartsTheUpdaterAndQuitsEvenWhenItIsMissing)
{
    testing_support::TempDir dir;
    const std::string record = (dir.Path() / "started.txt").string();
    setenv("TESSARO_STANDIN_RECORD", record.c_str(), 1);
    const struct
    {
        std::string program;
        bool starts;
    } rows[] = {{TESSARO_UPDATER_STANDIN, true}, {(dir.Path() / "Updater").string(), false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.program);
        CGameDriver driver;
        ASSERT_NO_FATAL_FAILURE(OpenOptions(driver));
        COptions::SetUpdaterPath(row.program);
        const std::string path = m_pSettings->GetSettingsPath();
        const std::vector<char> before = OptionsFileBytes(path);
        ASSERT_TRUE(driver.Click("HSCROLLVOICE", "DecButton"));
        driver.RunFrames(1);
        ASSERT_TRUE(driver.Click("ButG_Main", "but_UPDATE"));
        EXPECT_TRUE(QuitWithin(driver, 3));
        EXPECT_NE(OptionsFileBytes(path), before) << "the settings are saved first";

        std::vector<std::string> failures;
        for (const std::string& line : driver.GetLogLines())
            if (line.rfind("COptions:", 0) == 0)
                failures.push_back(line);
        if (row.starts)
        {
            EXPECT_TRUE(failures.empty()) << failures.front();
            // The stand-in writes down its arguments: none.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream in(record);
            std::string count;
            std::getline(in, count);
            EXPECT_EQ(count, "0");
        }
        else
        {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_NE(failures[0].find("The specified file was not found."), std::string::npos)
                << failures[0];
        }
        driver.Stop();
    }
    unsetenv("TESSARO_STANDIN_RECORD");
}

TEST(OptionsLaunch, AProgramThatCannotStartLogsOneLineWithItsReason)
{
    testing_support::TempDir dir;
    const std::string plain = (dir.Path() / "plain").string();
    std::ofstream(plain) << "not a program\n";
    const struct
    {
        std::string program;
        const char* text;
    } rows[] = {
        {(dir.Path() / "Updater").string(), "The specified file was not found."},
        {plain, "The operating system denied access to the specified file."},
        {dir.Path().string(), "The operating system denied access to the specified file."},
        // Other reasons in the system's words.
        {plain + "/Updater", "Not a directory"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.program);
        testing_support::LogCapture log;
        EXPECT_FALSE(LaunchProgram(row.program));
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("COptions: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(row.text), std::string::npos) << lines[0];
    }
    testing_support::LogCapture log;
    EXPECT_FALSE(LaunchProgram(""));
    EXPECT_TRUE(log.Lines().empty());
}
