/*
 * Checks how CWinGameApp::ReadDisplaySize changes a size the caller has already filled in. Each
 * case writes its own file in a temporary folder and makes that folder current for the call.
 */
#include "platform/Files.h"
#include "tests/support/TempDir.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
// Reads the display size file from a fresh folder holding `contents` (no
// file when null), starting from the settings' 800 x 600.
std::pair<int32_t, int32_t> ReadWith(const char* contents)
{
    testing_support::TempDir dir;
    if (contents)
    {
        std::filesystem::create_directories(dir.Path() / "data");
        // The stream is a temporary, so the file is flushed and closed before it is read.
        std::ofstream(dir.Path() / "data/rez.INI") << contents; // any letter case
    }
    std::string old;
    EXPECT_TRUE(platform::GetCurrentFolder(old));
    EXPECT_TRUE(platform::SetCurrentFolder(dir.Path().c_str()));
    int32_t size[2] = {800, 600};
    CWinGameApp::ReadDisplaySize(size);
    // The current folder belongs to the whole process, so it is put back while the temporary one
    // still exists.
    platform::SetCurrentFolder(old.c_str());
    return {size[0], size[1]};
}
} // namespace

TEST(DisplaySizeFile, KeysGiveTheSizeAndMissingOnesTheirDefaults)
{
    using Size = std::pair<int32_t, int32_t>;
    EXPECT_EQ(ReadWith(nullptr), Size(800, 600));
    EXPECT_EQ(ReadWith("Width = 1024\nHeight = 768\n"), Size(1024, 768));
    EXPECT_EQ(ReadWith("Width = 1024\n"), Size(1024, 600));
    EXPECT_EQ(ReadWith("height = 1050.9\nwidth = 1680.7\n"), Size(1680, 1050)); // truncated
    EXPECT_EQ(ReadWith(""), Size(800, 600));
}

TEST(DisplaySizeFile, ADamagedSizeKeepsTheSettings)
{
    using Size = std::pair<int32_t, int32_t>;
    // One bad value rejects the pair: the valid 768 is not taken either.
    EXPECT_EQ(ReadWith("Width = -5\nHeight = 768\n"), Size(800, 600));
    EXPECT_EQ(ReadWith("Width = 1e30\nHeight = 768\n"), Size(800, 600));
    EXPECT_EQ(ReadWith("Width = 0\nHeight = 0\n"), Size(800, 600));
}
