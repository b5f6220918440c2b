/*
 * Checks that paths written in other letter cases or with backslashes are resolved to the spelling
 * found on disk, and that the save folder follows the environment. The path tests build a small
 * tree in a temporary folder with Touch, so the expected spelling is known exactly. Environment
 * variables and the working folder belong to the whole process, so the tests that change them put
 * them back, the variables through EnvVar.
 */
#include "platform/Files.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace
{
// The parent folders are made first, because an ofstream does not create them and would fail
// without a word. The stream is a temporary, so the file is closed on disk when this returns.
void Touch(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Changes one variable for a scope, a null value meaning unset, and restores the earlier state on
// leaving. Only the name's pointer is kept, so the name must outlive the object, as a literal
// does.
class EnvVar
{
public:
    EnvVar(const char* name, const char* value) : m_Name(name)
    {
        // The old value is copied before setenv, which may invalidate getenv's pointer. m_bHad
        // tells a variable that was set to nothing from one that was not set.
        if (const char* old = std::getenv(name))
            m_Old = old, m_bHad = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (m_bHad)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::string m_Old;
    bool m_bHad = false;
};
} // namespace

TEST(PlatformFiles, ResolvesMixedCaseAndEitherSlash)
{
    testing_support::TempDir dir;
    const std::string root = dir.Path().string();
    Touch(dir.Path() / "Data/ui/Shell/Splash.mesh");

    // The fourth path also doubles a slash, which comes out single; the fifth names a folder and
    // keeps its closing slash.
    struct Case
    {
        std::string given;
        std::string expected;
    } cases[] = {
        {root + "/Data/ui/Shell/Splash.mesh", root + "/Data/ui/Shell/Splash.mesh"},
        {root + "/DATA/UI/shell/splash.MESH", root + "/Data/ui/Shell/Splash.mesh"},
        {root + "\\data\\Ui\\SHELL\\Splash.mesh", root + "/Data/ui/Shell/Splash.mesh"},
        {root + "/data\\ui//shell/splash.mesh", root + "/Data/ui/Shell/Splash.mesh"},
        {root + "/DATA/UI/", root + "/Data/ui/"},
    };
    for (const Case& c : cases)
    {
        std::string out;
        EXPECT_TRUE(platform::ResolvePath(c.given.c_str(), out)) << c.given;
        EXPECT_EQ(out, c.expected) << c.given;
    }
}

TEST(PlatformFiles, RelativePathsResolveAgainstTheWorkingFolder)
{
    testing_support::TempDir dir;
    Touch(dir.Path() / "data/Rez.ini");
    std::string old;
    ASSERT_TRUE(platform::GetCurrentFolder(old));
    ASSERT_TRUE(platform::SetCurrentFolder(dir.Path().c_str()));
    std::string out;
    const bool found = platform::ResolvePath("DATA\\rez.INI", out);
    // The result is held in found and the folder put back before the checks, so the process does
    // not stay in a temporary folder.
    platform::SetCurrentFolder(old.c_str());
    EXPECT_TRUE(found);
    EXPECT_EQ(out, "data/Rez.ini");
}

TEST(PlatformFiles, MissingFilesKeepTheResolvedFolders)
{
    testing_support::TempDir dir;
    const std::string root = dir.Path().string();
    Touch(dir.Path() / "Data/ui/readme.txt");
    std::string out;
    EXPECT_FALSE(platform::ResolvePath((root + "/DATA/UI/New/File.txt").c_str(), out));
    // The call fails but still fills the output: DATA/UI takes the spelling on disk, while
    // New/File.txt matches nothing and stays as given.
    EXPECT_EQ(out, root + "/Data/ui/New/File.txt");
    EXPECT_FALSE(platform::ResolvePath((root + "/nothing\\here").c_str(), out));
    EXPECT_EQ(out, root + "/nothing/here");
    // A file in place of a folder ends the lookup.
    EXPECT_FALSE(platform::ResolvePath((root + "/data/UI/readme.txt/x").c_str(), out));
    EXPECT_FALSE(platform::ResolvePath("", out));
    EXPECT_FALSE(platform::ResolvePath(nullptr, out));
}

TEST(PlatformFiles, SeveralCaseMatchesPickTheSameEntryEveryTime)
{
    testing_support::TempDir dir;
    Touch(dir.Path() / "data/b.txt");
    Touch(dir.Path() / "Data/a.txt");
    std::string out;
    // Neither folder is spelled DATA, so both match only by ignoring case, and creating "data"
    // first must not decide.
    EXPECT_TRUE(platform::ResolvePath((dir.Path().string() + "/DATA/a.txt").c_str(), out));
    EXPECT_EQ(out, dir.Path().string() + "/Data/a.txt");
    // "Data" sorts before "data"; its folder holds no b.txt.
    EXPECT_FALSE(platform::ResolvePath((dir.Path().string() + "/DATA/b.txt").c_str(), out));
}

TEST(PlatformFiles, SaveFolderLiesUnderXdgDataHome)
{
    testing_support::TempDir dir;
    EnvVar data("XDG_DATA_HOME", dir.Path().c_str());
    std::string out;
    EXPECT_TRUE(platform::GetSaveFolder("Tessaro Games", out));
    EXPECT_EQ(out, dir.Path().string() + "/Ombrel Games/Tessaro Games/");
    EXPECT_TRUE(platform::CreateFolders(out));
    EXPECT_TRUE(std::filesystem::is_directory(out));
}

TEST(PlatformFiles, SaveFolderFallsBackToHomeWhenXdgDataHomeIsUnsetOrRelative)
{
    testing_support::TempDir dir;
    EnvVar home("HOME", dir.Path().c_str());
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile.
    for (const char* value : {static_cast<const char*>(nullptr), "relative/path", ""})
    {
        EnvVar data("XDG_DATA_HOME", value);
        std::string out;
        EXPECT_TRUE(platform::GetMyGamesFolder(out));
        EXPECT_EQ(out, dir.Path().string() + "/.local/share");
    }
}

TEST(PlatformFiles, ProgramFolderHoldsTheTestProgram)
{
    std::string folder;
    ASSERT_TRUE(platform::GetProgramFolder(folder));
    EXPECT_TRUE(std::filesystem::exists(folder + "/platform_tests"));
}
