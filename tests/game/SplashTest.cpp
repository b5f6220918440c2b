// The splash on the started game: the start-up movies in their order, which
// of them a key skips, and the hand-over to the main menu when movies or
// the movie box are missing.
#include "game/screens/Splash.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/Background.h"
#include "game/screens/MainScreen.h"
#include "tests/game/ShellTestSupport.h"
#include "tests/support/MovieClips.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using shell_tests::FindLayer;
using testing_support::CGameDriver;

namespace
{
// A copy of the generated data with a short clip for each start-up movie;
// leaveOut drops files of the copy.
class SplashClips : public ::testing::Test
{
protected:
    bool MakeData(const std::vector<std::string>& leaveOut)
    {
        if (!CGameDriver::CopyDataSet(CGameDriver::GeneratedData(), m_Data.Path(), leaveOut))
            return false;
        // 1.5 s at 30 frames a second.
        const std::vector<uint8_t> clip = testing_support::WriteSolidClip(
            platform::MovieCodec::Ffv1, 16, 16, std::vector<uint32_t>(45, 0xFF406080u));
        if (clip.empty())
            return false;
        for (const CSplash::MovieEntry& entry : CSplash::kMovies)
        {
            if (!*entry.m_Path)
                continue;
            std::string path = entry.m_Path;
            for (char& c : path)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            const std::filesystem::path file = m_Data.Path() / path;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
            if (!out)
                return false;
        }
        return true;
    }

    testing_support::TempDir m_Data;
    CGameDriver m_Driver;
};
} // namespace

TEST_F(SplashClips, AKeySkipsOnlyTheSkippableMoviesInTheirOrder)
{
    ASSERT_TRUE(MakeData({}));
    ASSERT_TRUE(m_Driver.Start(m_Data.Path()));
    CSplash* splash = FindLayer<CSplash>();
    ASSERT_NE(splash, nullptr);

    // Entry 5 plays first, entry 1 last; the empty entry 6 went unplayed.
    struct Step
    {
        int m_Entry;
        bool m_bSkips;
    };
    const Step steps[] = {{5, false}, {4, false}, {3, true}, {2, true}, {1, true}};
    ASSERT_TRUE(m_Driver.WaitUntil([&] { return splash->GetQueueLength() == 5; }, 5));
    // The splash is deleted once it handed over.
    auto playing = []
    {
        CSplash* now = FindLayer<CSplash>();
        return now ? now->GetCurrentMovie() : std::string("<handed over>");
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.m_Entry);
        const std::string movie = CSplash::kMovies[step.m_Entry - 1].m_Path;
        ASSERT_EQ(playing(), movie);
        m_Driver.TypeText("x");
        m_Driver.RunFrames(2);
        if (!step.m_bSkips)
        {
            EXPECT_EQ(playing(), movie);
            // It ends on its own.
            ASSERT_TRUE(m_Driver.WaitUntil([&] { return playing() != movie; }, 120));
        }
        else
            EXPECT_NE(playing(), movie);
    }
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 5));
    EXPECT_EQ(FindLayer<CSplash>(), nullptr);
    // The shell background came with the menu, under it.
    EXPECT_NE(FindLayer<CBackground>(), nullptr);
}

TEST_F(SplashClips, WithoutMoviesOrMovieBoxTheFirstTickHandsOver)
{
    // Without any clip, and without the splash mesh (no movie box) but with
    // every clip: both hand over at once.
    const std::vector<std::vector<std::string>> cases = {
        {"data/ui/shell/splash/splash.mesh"},
        {},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::filesystem::path root = i == 0 ? m_Data.Path() : CGameDriver::GeneratedData();
        if (i == 0)
        {
            ASSERT_TRUE(MakeData(cases[i]));
        }
        ASSERT_TRUE(m_Driver.Start(root));
        ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 3));
        EXPECT_EQ(FindLayer<CSplash>(), nullptr);
        CMainScreen* menu = FindLayer<CMainScreen>();
        ASSERT_NE(menu, nullptr);
        m_Driver.Stop();
    }
}
