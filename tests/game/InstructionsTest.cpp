// The rules popup: its movies, what it says, and where its OK leads.
#include "game/screens/Instructions.h"
#include "tests/game/PopupTestSupport.h"
#include "tests/support/MovieClips.h"
#include "tests/support/TempDir.h"
#include "ui/3DUITextField.h"
#include "ui/MovieFileCache.h"
#include "ui/OMCachedBinkMovie.h"
#include "ui/TextLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Checks the rules popup at three depths: the movie path chosen for a game type, the popup opened
// over a running game, and the movies found in a data folder on disk. The fixture tests open the
// popup through the world's ShowInstructions, wait for its layer, read its text fields and leave
// with BUT_OKAY, after which no popup may be visible. The last test builds its own data folder and
// driver instead of using the fixture, because its clips have to be on disk before the driver
// starts.
TEST(Instructions, EachGameTypeNamesItsInstructionMovie)
{
    // Types 0, 21 and -3 have no movie of their own and fall back to the one of type 1, so an
    // unknown type still gives a complete path.
    const struct
    {
        int32_t type;
        const char* name;
    } cases[] = {
        {1, "pieceofthepie_instruction_movie"},  {9, "stuckwithbill_instruction"},
        {11, "highlow_instruction_movie"},       {12, "AtoZ_instruction_movie"},
        {14, "rollquist_instru_frames"},         {20, "moneymarket_instruction_movie"},
        {0, "pieceofthepie_instruction_movie"},  {21, "pieceofthepie_instruction_movie"},
        {-3, "pieceofthepie_instruction_movie"},
    };
    for (const auto& c : cases)
    {
        std::string path;
        GetInstructionMovieName(c.type, path);
        EXPECT_EQ(path, std::string("Data/ui/popups/instructions/bink/") + c.name + ".bik")
            << c.type;
    }
}

class InstructionsGame : public popup_test::PopupGame
{
};

TEST_F(InstructionsGame, FromHelpTheHostStopsAndOkReturnsToTheSameGame)
{
    popup_test::CProbeLogic* logic = StartGame();
    ASSERT_NE(logic, nullptr);
    // The first line is sounding and the second waits behind it, so the popup has both a playing
    // and a queued line to stop. The two asserts below confirm that state first; without them a
    // silent host would pass.
    logic->PlayBetweenRoundsLine();
    logic->PlayHostLineByName("h_generic_idle", false);
    ASSERT_FALSE(IsSoundFinished(logic->GetHostLineHandle()));
    ASSERT_EQ(logic->GetQueuedHostLines(), 1u);

    ASSERT_TRUE(m_pWorld->ShowInstructions(popup_test::CProbeLogic::kType, false, true));
    ASSERT_TRUE(m_Driver.WaitForLayer("CInstructions", 5));
    EXPECT_TRUE(IsSoundFinished(logic->GetHostLineHandle()));
    EXPECT_EQ(logic->GetQueuedHostLines(), 0u);
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with these words.
    EXPECT_EQ(popup_test::FieldText(m_Driver, "textfield_instructions").rfind("Click Spin", 0), 0u);
    EXPECT_EQ(popup_test::FieldText(m_Driver, "textfield_bulletpoints").rfind("- Spin:", 0), 0u);

    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
    m_Driver.RunFrames(2);
    EXPECT_EQ(m_pWorld->GetVisiblePopup(), nullptr);
    // The same logic object with one start proves a return to the running game; a restarted game
    // would show a second start or another object.
    EXPECT_EQ(m_pWorld->GetCurrentLogic(), logic);
    EXPECT_EQ(logic->m_Starts, 1);
}

// Every game's rules and bullets, as the generator writes them, show whole:
// a wrapped text longer than its field loses its first lines, and a bullet
// wider than the field is cut at its edge.
TEST_F(InstructionsGame, EveryGamesTextsShowWholeInTheirFields)
{
    // Wrapping turns spaces into line breaks, so both texts are compared without white space. The
    // cast is needed because isspace is undefined for negative char values.
    const auto squeezed = [](std::string text)
    {
        std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        return text;
    };
    for (int32_t type = 1; type <= 20; ++type)
    {
        SCOPED_TRACE(type);
        ASSERT_TRUE(m_pWorld->ShowInstructions(type, false, true));
        ASSERT_TRUE(m_Driver.WaitForLayer("CInstructions", 5));
        const std::string key = CFairpickWorld::GetGameName(type);
        for (const auto& [name, file] :
             {std::pair{"textfield_instructions", "data/ui/gamerules.ini"},
              std::pair{"textfield_bulletpoints", "data/ui/bulletpoints.ini"}})
        {
            SCOPED_TRACE(name);
            auto* field = dynamic_cast<C3DUITextField*>(m_Driver.FindElement("ButG_Main", name));
            ASSERT_NE(field, nullptr);
            ASSERT_NE(field->GetTemplate(), nullptr);
            const std::string text = CFairpickWorld::ReadIniText("GameRules", key.c_str(), file);
            // Without a minimum length, a missing entry would pass the next check by comparing two
            // empty strings.
            EXPECT_GE(text.size(), 60u);
            EXPECT_EQ(squeezed(popup_test::FieldText(m_Driver, name)), squeezed(text));
            EXPECT_LE(field->GetLineCount(), field->GetVisibleLines());
            const CTextLine& measure = *field->GetTemplate();
            // The screen's horizontal axis is y, so the box's y extent is the field's width.
            const float width = field->GetBox().max.y - field->GetBox().min.y;
            for (uint32_t i = 0; i < field->GetLineCount(); ++i)
            {
                const std::string& line = field->GetLineText(i);
                // The unscaled width counts in line heights: 10 at a line height of 12 is 120
                // units, which must fit the box.
                EXPECT_LE(measure.GetUnscaledWidth(line.c_str(), int(line.size()), false, false) *
                              measure.GetLineHeight(),
                          width)
                    << line;
            }
        }
        ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        m_Driver.RunFrames(2);
        ASSERT_EQ(m_pWorld->GetVisiblePopup(), nullptr);
    }
}

TEST(InstructionsMovies, TheGamesMovieAndItsFolderFindTheirFilesWhateverTheirCase)
{
    // The data with the clips the generator leaves out, in lower case as
    // the generator writes its folders.
    testing_support::TempDir folder;
    ASSERT_TRUE(testing_support::CGameDriver::CopyDataSet(
        testing_support::CGameDriver::GeneratedData(), folder.Path(), {}));
    // One small clip serves all three files, since the test looks at names and counts, not at
    // pictures.
    const std::vector<uint8_t> clip = testing_support::WriteSolidClip(
        platform::MovieCodec::Ffv1, 16, 16, {0xFF102030u, 0xFF203040u, 0xFF304050u});
    ASSERT_FALSE(clip.empty());
    for (const char* path : {"data/ui/popups/instructions/bink/rollquist_instru_frames.bik",
                             "data/ui/ingame/highlow/bink/background1.bik",
                             "data/ui/ingame/highlow/bink/case01_open.bik"})
    {
        const std::filesystem::path file = folder.Path() / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
    }
    popup_test::CScopedShellStandIns standIns;
    testing_support::CGameDriver driver;
    ASSERT_TRUE(driver.Start(folder.Path()));
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(popup_test::SettleIntoShell(driver));

    // The game's folder ("DATA/UI/INGAME/HighLow/") goes into the movie cache.
    const size_t cached = world->GetFileCache()->GetEntryCount();
    PreloadGameAssets(11);
    // The two entries are background1 and case01_open, the clips written into the highlow folder;
    // the rollquist clip lies in another folder.
    EXPECT_EQ(world->GetFileCache()->GetEntryCount(), cached + 2);

    ASSERT_TRUE(world->ShowInstructions(14, false, true));
    ASSERT_TRUE(driver.WaitForLayer("CInstructions", 5));
    auto* box = dynamic_cast<CUIMovie*>(driver.FindElement("", "moviebox"));
    ASSERT_NE(box, nullptr);
    // The box may have no movie yet, so the pointer is tested first on each try.
    EXPECT_TRUE(driver.WaitUntil(
        [&]
        {
            return box->GetMovie() &&
                   box->GetMovie()->GetName().find("rollquist_instru_frames") != std::string::npos;
        },
        60));
    driver.Stop();
}
