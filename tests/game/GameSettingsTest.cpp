/*
 * Checks how CGameSettings stores itself in settings.dat: the defaults a first Load writes, values
 * saved and read back, and files that are foreign, cut short, too long or hold unusable numbers.
 * Most file tests let Load or Save make a complete file, change its bytes on disk and let a fresh
 * CGameSettings load the result. They compare the values in memory and often the file too, because
 * Load replaces a file it rejects. The byte offsets are written by hand, so a change of the stored
 * layout must move them and the expected size of 4133 bytes along with it.
 */
#include "game/rules/GameSettings.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "tests/support/ScopedDataHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A file that cannot be opened gives an empty vector rather than an error, so a missing file shows
// up as a mismatch in the caller's comparison.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // Opening truncates, so shorter contents leave no tail of the old file; the stream closes on
    // return, before a following Load reads the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads little-endian, whatever the host's byte order: 0B 00 00 00 gives 11. The index is not
// checked, so at + 3 must lie inside the vector.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The inverse of U32At, overwriting four bytes in place: 0xFFFFFFF0 is stored as F0 FF FF FF. It
// never grows the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Offset of the control count: version, 6 floats, flags, 4 bytes, 5 ints,
// 5 floats, 5 bytes, float, int, byte, float.
constexpr size_t kControlCountAt = 94;
// The fifth of the six floats: 4 bytes of version and four floats of 4 bytes come before it.
constexpr size_t kDetailScalarAt = 20;

// GoogleTest builds a new fixture for each test, so each one gets its own m_DataHome and no test
// relies on a file another one left.
class SettingsFiles : public testing::Test
{
protected:
    static fs::path PathFor(const char* gameFolderName)
    {
        std::string folder;
        GetSaveFolderFor(gameFolderName, folder);
        return fs::path(folder) / "settings.dat";
    }
    // The folder name must be the one CGameSettings uses itself, or the tests would look at a file
    // that Load and Save never touch.
    fs::path GamePath() const { return PathFor("Tessaro Games"); }

    testing_support::ScopedDataHome m_DataHome;
};
} // namespace

TEST_F(SettingsFiles, FirstLoadWritesTheDefaults)
{
    CGameSettings game;
    game.Load();
    const std::vector<uint8_t> bytes = ReadBytes(GamePath());
    // The size adds up as 94 bytes of fields, 4 of control count, 126 controls times 8 slots times
    // 4 bytes (4032), and 3 game bytes.
    ASSERT_EQ(bytes.size(), 4133u);
    EXPECT_EQ(U32At(bytes, 0), 11u);
    EXPECT_EQ(U32At(bytes, kControlCountAt), 126u);

    // Engine and game defaults together.
    EXPECT_EQ(game.GetBinding(1, 5), 32u);   // Space
    // The first argument is the device slot, the second the control; the result is the bound code,
    // and 0 means nothing is bound.
    EXPECT_EQ(game.GetBinding(2, 59), 65u);  // A on the second keyboard
    EXPECT_EQ(game.GetBinding(3, 98), 33u);  // left mouse button
    EXPECT_EQ(game.GetBinding(4, 97), 5u);   // joystick button
    EXPECT_EQ(game.GetBinding(1, 124), 27u); // Escape
    EXPECT_EQ(game.GetBinding(1, 125), 13u); // Enter
    EXPECT_EQ(game.GetBinding(1, 24), 0u);
    EXPECT_EQ(game.m_RenderOptions.m_Width, 800);
    EXPECT_EQ(game.m_RenderOptions.m_Height, 600);
    EXPECT_EQ(game.m_RenderOptions.m_ColorDepth, 32);
    EXPECT_EQ(game.m_RenderOptions.m_DetailScalar, 1.0f);
    EXPECT_EQ(game.m_RenderOptions.m_RenderFlags & 0x7u, 0x1u);
    EXPECT_EQ(game.m_RenderOptions.m_bFullScreen, 1);
    EXPECT_EQ(game.m_MusicVolume, 0.5f);
}

TEST_F(SettingsFiles, SavedValuesComeBack)
{
    {
        // The inner scope ends this object before the file is read, so the values checked below
        // can only come from disk.
        CGameSettings game;
        game.Load();
        game.m_MusicVolume = 0.25f;
        game.m_RenderOptions.m_Gamma = 1.5f;
        game.m_bInvertLook = 1;
        game.m_GameBytes[0] = 9; // never stored
        game.m_GameBytes[1] = 2;
        game.m_GameBytes[2] = 3;
        game.m_GameBytes[3] = 4;
        game.SetBinding(1, 7, 0x41, false);
        ASSERT_TRUE(game.Save());
    }
    const std::vector<uint8_t> bytes = ReadBytes(GamePath());
    ASSERT_EQ(bytes.size(), 4133u);
    // The stored order is not the array's: m_GameBytes[3] comes first, then [1] and [2]. Index 0
    // is left out, so it reads back as 0.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 3, bytes.end()), (std::vector<uint8_t>{4, 2, 3}));

    CGameSettings game;
    game.Load();
    EXPECT_EQ(game.m_MusicVolume, 0.25f);
    EXPECT_EQ(game.m_RenderOptions.m_Gamma, 1.5f);
    EXPECT_EQ(game.m_bInvertLook, 1);
    EXPECT_EQ(game.GetBinding(1, 7), 0x41u);
    EXPECT_EQ(game.m_GameBytes[0], 0);
    EXPECT_EQ(game.m_GameBytes[1], 2);
    EXPECT_EQ(game.m_GameBytes[2], 3);
    EXPECT_EQ(game.m_GameBytes[3], 4);
    EXPECT_EQ(fs::file_size(GamePath()), 4133u);
}

TEST_F(SettingsFiles, OtherVersionOrCountIsReplacedByDefaults)
{
    // An engine file (version 42) where the game expects version 11.
    {
        CSettings engine;
        // Pointing the engine's settings at the game's folder makes both classes use one path,
        // which puts a valid file of the wrong kind there.
        engine.m_GameFolderName = "Tessaro Games";
        engine.Load();
        engine.m_MusicVolume = 0.1f;
        ASSERT_TRUE(engine.Save());
    }
    ASSERT_EQ(fs::file_size(GamePath()), 3362u);
    {
        CGameSettings game;
        game.Load();
        // The engine file held 0.1, so 0.5 shows that nothing was taken from it.
        EXPECT_EQ(game.m_MusicVolume, 0.5f);
        EXPECT_EQ(game.GetBinding(1, 124), 27u);
    }
    std::vector<uint8_t> bytes = ReadBytes(GamePath());
    ASSERT_EQ(bytes.size(), 4133u);
    EXPECT_EQ(U32At(bytes, 0), 11u);

    // A control count that is not ours, however large, allocates nothing.
    PutU32(bytes, kControlCountAt, 0xFFFFFFF0u);
    WriteBytes(GamePath(), bytes);
    CGameSettings game;
    game.Load();
    EXPECT_EQ(game.m_ControlCount, 126);
    // Load has also rewritten the file, so the next start finds a good count.
    EXPECT_EQ(U32At(ReadBytes(GamePath()), kControlCountAt), 126u);
}

TEST_F(SettingsFiles, DamagedFileGivesDefaultsAndALogLine)
{
    {
        CGameSettings game;
        game.Load();
        game.m_MusicVolume = 0.25f;
        ASSERT_TRUE(game.Save());
    }
    const std::vector<uint8_t> saved = ReadBytes(GamePath());
    for (const size_t size : {2u, 50u, 2000u})
    {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes = saved;
        // With 2000 bytes the music volume is still in the file, complete, as 0.25. Getting 0.5
        // back shows that fields read before the cut are dropped too.
        bytes.resize(size); // cut inside the version, the fields, the table
        WriteBytes(GamePath(), bytes);

        testing::internal::CaptureStderr();
        CGameSettings game;
        game.Load();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("CSettings:"), std::string::npos) << log;
        EXPECT_NE(log.find("damaged"), std::string::npos) << log;
        EXPECT_EQ(game.m_MusicVolume, 0.5f) << "defaults, not half a file";
        EXPECT_EQ(game.GetBinding(1, 124), 27u);
        EXPECT_EQ(fs::file_size(GamePath()), 4133u) << "replaced by a complete file";
        // The player's file is kept beside it (one copy, the latest).
        EXPECT_EQ(ReadBytes(fs::path(GamePath().string() + ".bad")), bytes);
    }
}

TEST_F(SettingsFiles, CutShortFileGivesTheDefaultsWhole)
{
    std::vector<uint8_t> defaults;
    {
        CGameSettings game;
        game.Load();
        // Taken before any change, these bytes are what each replaced file must equal in full.
        defaults = ReadBytes(GamePath());
        game.m_RenderOptions.m_Gamma = std::numeric_limits<float>::quiet_NaN();
        game.m_RenderOptions.m_bSafeMode = 1;
        game.m_RenderOptions.m_bForceHardAlpha = 1;
        game.m_GameBytes[3] = 7;
        ASSERT_TRUE(game.Save());
    }
    // Cut right after the gamma (version and six floats), and inside the
    // game's own bytes at the end.
    const std::vector<uint8_t> changed = ReadBytes(GamePath());
    // The first cut keeps the NaN gamma but none of the flags. The second keeps 4131 bytes, so
    // m_GameBytes[3] with its 7 is still there and only the last two bytes are gone; it must come
    // back as 0 all the same.
    for (const size_t size : {size_t(28), changed.size() - 2})
    {
        SCOPED_TRACE(size);
        WriteBytes(GamePath(), std::vector<uint8_t>(changed.begin(), changed.begin() + size));
        testing::internal::CaptureStderr();
        CGameSettings game;
        game.Load();
        // The log text is dropped here, but the capture must still be ended before the next round
        // starts another.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(game.m_RenderOptions.m_Gamma, 1.0f);
        EXPECT_EQ(game.m_RenderOptions.m_bSafeMode, 0);
        EXPECT_EQ(game.m_RenderOptions.m_bForceHardAlpha, 0);
        EXPECT_EQ(game.m_GameBytes[3], 0);
        EXPECT_EQ(ReadBytes(GamePath()), defaults) << "the defaults saved, nothing of the file";
    }
}

TEST_F(SettingsFiles, ExtraBytesAtTheEndAreIgnored)
{
    {
        CGameSettings game;
        game.Load();
        game.m_MusicVolume = 0.25f;
        game.SetBinding(1, 7, 0x41, false);
        ASSERT_TRUE(game.Save());
    }
    std::vector<uint8_t> bytes = ReadBytes(GamePath());
    bytes.insert(bytes.end(), {1, 2, 3});
    WriteBytes(GamePath(), bytes);

    testing::internal::CaptureStderr();
    CGameSettings game;
    game.Load();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CSettings: "), std::string::npos);
    EXPECT_NE(log.find("has 3 unexpected bytes at its end; ignoring them"), std::string::npos)
        << log;
    EXPECT_EQ(game.m_MusicVolume, 0.25f);
    EXPECT_EQ(game.GetBinding(1, 7), 0x41u);
    // A surplus tail does not count as damage, so no copy is set aside and the stored values stay
    // in use.
    EXPECT_FALSE(fs::exists(GamePath().string() + ".bad"));
}

TEST_F(SettingsFiles, NonFiniteNumbersTakeTheirDefaults)
{
    CGameSettings game;
    game.Load();
    // The five floats start at 56, which puts the music volume, the second, at 60; they end at 76,
    // and five single bytes then lead to 81.
    constexpr size_t kMusicVolumeAt = 60, kMouseSensitivityAt = 81;
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    for (const float stored : {kNaN, kInf, -kInf})
    {
        std::vector<uint8_t> bytes = ReadBytes(GamePath());
        uint32_t bits;
        // Copies the float's bit pattern unchanged; a numeric conversion of NaN or infinity to an
        // integer would be undefined.
        std::memcpy(&bits, &stored, 4);
        for (size_t at : {kDetailScalarAt, kMusicVolumeAt, kMouseSensitivityAt})
            PutU32(bytes, at, bits);
        WriteBytes(GamePath(), bytes);
        CGameSettings reread;
        reread.Load();
        EXPECT_EQ(reread.m_RenderOptions.m_DetailScalar, 1.0f) << stored;
        // The low-detail flag is static, shared by all instances, so it has to be checked right
        // after the Load that set it.
        EXPECT_FALSE(CRenderOptions::s_bLowDetail);
        EXPECT_EQ(reread.m_MusicVolume, CSettings::kDefaultMusicVolume) << stored;
        EXPECT_EQ(reread.m_MouseSensitivity, CSettings::kDefaultMouseSensitivity) << stored;
    }
}

TEST_F(SettingsFiles, FailedSaveLeavesTheOldFile)
{
    CGameSettings game;
    game.Load();
    const std::vector<uint8_t> before = ReadBytes(GamePath());
    game.m_MusicVolume = 0.75f;

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that Save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    limit.rlim_cur = 1000; // the write stops a quarter of the way through
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = game.Save();
    // Limit and handler are put back before the first check, so that a failing check does not
    // report under the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(GamePath()), before);
    // One entry in the folder means the failed save left no partial or temporary file beside
    // settings.dat.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(GamePath().parent_path()), fs::directory_iterator()),
        1);
}

TEST_F(SettingsFiles, DetailScalarIsClampedOnRead)
{
    CGameSettings game;
    game.Load();
    // 1.5 is brought down to 1.0 and counts as full detail; 0.5 is in range, stays as it is and
    // turns low detail on.
    for (const auto& [stored, expected, low] :
         {std::tuple{1.5f, 1.0f, false}, std::tuple{0.5f, 0.5f, true}})
    {
        std::vector<uint8_t> bytes = ReadBytes(GamePath());
        uint32_t bits;
        std::memcpy(&bits, &stored, 4);
        PutU32(bytes, kDetailScalarAt, bits);
        WriteBytes(GamePath(), bytes);
        CGameSettings reread;
        reread.Load();
        EXPECT_EQ(reread.m_RenderOptions.m_DetailScalar, expected);
        EXPECT_EQ(CRenderOptions::s_bLowDetail, low);
    }
}

// Works on the bindings in memory only, without Load or Save, so it needs no data folder.
TEST(GameSettings, UniqueBindingSwapsCodes)
{
    CGameSettings game;
    game.SetDefaultBindings();
    // Puts control 8 on code 9, which control 23 already has; without the unique flag, both keep
    // it.
    game.SetBinding(1, 8, 9, false);
    // Control 5 moves from 32 to 9, and the controls of slot 1 that held 9 get 32 in exchange.
    game.SetBinding(1, 5, 9, true);
    EXPECT_EQ(game.GetBinding(1, 5), 9u);
    EXPECT_EQ(game.GetBinding(1, 8), 32u) << "control 8 takes control 5's old code";
    EXPECT_EQ(game.GetBinding(1, 23), 32u) << "so does every other control on Tab";
    EXPECT_EQ(game.GetBinding(4, 8), 20u) << "other slots are left alone";
    // Cells out of range are neither read nor written.
    game.SetBinding(8, 5, 1, false);
    game.SetBinding(1, 126, 1, false);
    EXPECT_EQ(game.GetBinding(8, 5), 0u);
    EXPECT_EQ(game.GetBinding(1, 126), 0u);
}

TEST_F(SettingsFiles, GameDefaultsRestoreFullDetailAfterALowMachineDefault)
{
    CGameSettings game;
    // Sets the shared flag as well as this object's scalar, so the defaults have to reset both.
    game.m_RenderOptions.SetDetailScalar(0.0f);
    ASSERT_TRUE(CRenderOptions::s_bLowDetail);
    game.ApplyGameDefaults();
    EXPECT_EQ(game.m_RenderOptions.m_DetailScalar, 1.0f);
    EXPECT_FALSE(CRenderOptions::s_bLowDetail);
}
