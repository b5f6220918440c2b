/*
 * Checks the file functions against real files in a temporary folder: loading whole files and
 * ranges, the shared load buffer, saving, folder creation and scanning, time comparison and the
 * path string helpers. Tests that write files each make their own TempDir, so they do not see each
 * other's files. The shared buffer and the process's file size limit outlive a single call, so the
 * code that uses them checks or saves their state first and puts it back afterwards.
 */
#include "core/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace
{
// The stream is a temporary, so the file is flushed and closed before the function returns and can
// be loaded at once. Opening it truncates, so a second call replaces the old text.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes every write past `bytes` fail with EFBIG, as a full disk would,
// until the object goes away.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Old);
        // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
        // error, so this has to come before the limit is lowered.
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_Old;
        // Only the soft limit moves. Lowering the hard limit too would stop an unprivileged
        // process from raising it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        // The limit goes back before the handler, so no write can meet the low limit while the
        // signal has its default action.
        setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int);
};
} // namespace

TEST(Files, LoadFileRangesAndTerminator)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "ten.txt").string();
    WriteText(path, "0123456789");

    // Starts at a wrong value, so the check below shows that LoadFile sets it.
    uint32_t size = 99;
    uint8_t* all = LoadFile(path.c_str(), &size);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(size, 10u);
    // Comparing as a C string relies on a zero byte after the ten bytes that size counts.
    EXPECT_STREQ(reinterpret_cast<char*>(all), "0123456789");
    FreeFileBuffer(all);

    // Offset 3 and length 4 pick bytes 3 to 6. The terminator follows the range, although the file
    // goes on with "789".
    uint8_t* part = LoadFile(path.c_str(), &size, 3, 4);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(reinterpret_cast<char*>(part), "3456");
    FreeFileBuffer(part);

    // An offset equal to the file size is valid: it gives a block with nothing but the terminator,
    // which still has to be freed. One byte further gives null.
    uint8_t* atEnd = LoadFile(path.c_str(), &size, 10);
    ASSERT_NE(atEnd, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(atEnd[0], 0);
    FreeFileBuffer(atEnd);

    EXPECT_EQ(LoadFile(path.c_str(), &size, 11), nullptr) << "offset beyond the end";
    EXPECT_EQ(LoadFile((dir.Path() / "none").string().c_str(), &size), nullptr);
}

TEST(Files, SharedBufferIsNeverOverwrittenWhileInUse)
{
    testing_support::TempDir dir;
    const std::string a = (dir.Path() / "a.txt").string();
    const std::string b = (dir.Path() / "b.txt").string();
    WriteText(a, "first file");
    WriteText(b, "second");

    ASSERT_TRUE(IsSharedBufferFree());
    uint32_t size = 0;
    uint8_t* first = LoadFileShared(a.c_str(), &size);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(IsSharedBufferFree());

    // The same file again: the same block, without reading the file.
    WriteText(a, "changed!!!");
    // Offset 6 of the ten bytes leaves "file", so size is 4 and the result points into the block
    // that first holds.
    uint8_t* again = LoadFileShared(a.c_str(), &size, 6);
    EXPECT_EQ(again, first + 6);
    EXPECT_EQ(size, 4u);

    // Another file while the buffer is held gets its own block.
    uint8_t* other = LoadFileShared(b.c_str(), &size);
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(other), "second");
    EXPECT_STREQ(reinterpret_cast<char*>(first), "first file");
    FreeFileBuffer(other);

    // Each load of the same file counts as a holder, so two frees are needed, and a pointer into
    // the middle of the block is accepted for one of them.
    FreeFileBuffer(again);
    EXPECT_FALSE(IsSharedBufferFree()) << "the first caller still holds it";
    FreeFileBuffer(first);
    EXPECT_TRUE(IsSharedBufferFree());

    // Once freed, the file is read afresh.
    uint8_t* fresh = LoadFileShared(a.c_str(), &size);
    EXPECT_STREQ(reinterpret_cast<char*>(fresh), "changed!!!");
    FreeFileBuffer(fresh);
    ReleaseSharedFileBuffer();
}

TEST(Files, SaveFileReplacesWholeOrNotAtAll)
{
    testing_support::TempDir dir;
    const fs::path path = dir.Path() / "save.dat";
    ASSERT_TRUE(SaveFile(path.string().c_str(), "old contents", 12));
    EXPECT_EQ(ReadText(path), "old contents");

    // Patching in place keeps the rest.
    ASSERT_TRUE(SaveFile(path.string().c_str(), "NEW", 3, 4, false, false));
    EXPECT_EQ(ReadText(path), "old NEWtents");

    const std::string big(100000, 'x');
    {
        // 100000 bytes cannot fit under 4096, so the write fails part of the way through. The
        // scope lifts the limit before the checks that follow.
        CFileSizeLimit limit(4096);
        EXPECT_FALSE(
            SaveFile(path.string().c_str(), big.data(), static_cast<uint32_t>(big.size())));
    }
    EXPECT_EQ(ReadText(path), "old NEWtents") << "a failed save leaves the old file";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    EXPECT_FALSE(SaveFile(nullptr, "x", 1));
    EXPECT_FALSE(SaveFile(path.string().c_str(), nullptr, 1));
    // Neither "a" nor "a/b" exists, so this would need two new folders. The save below needs just
    // "a".
    EXPECT_FALSE(SaveFile((dir.Path() / "a" / "b" / "c.dat").string().c_str(), "x", 1, 0, true))
        << "only one folder level is created";
    EXPECT_TRUE(SaveFile((dir.Path() / "a" / "c.dat").string().c_str(), "x", 1, 0, true));
}

TEST(Files, FoldersScansAndTimes)
{
    testing_support::TempDir dir;
    const std::string root = dir.Path().string();
    // Without a trailing separator the last part is taken as a file name, so "c" is not created.
    // The later call ends in a separator, and folders that already exist do not make it fail.
    EXPECT_TRUE(CreateDirectoryPath((root + "/a/b/c").c_str()));
    EXPECT_TRUE(fs::is_directory(root + "/a/b"));
    EXPECT_FALSE(fs::exists(root + "/a/b/c"));
    EXPECT_TRUE(CreateDirectoryPath((root + "\\a\\b\\c\\").c_str()));
    EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));

    WriteText(dir.Path() / "beta.txt", "b");
    WriteText(dir.Path() / "Alpha.TXT", "a");
    WriteText(dir.Path() / "note.dat", "n");
    WriteText(dir.Path() / "a" / "deep.txt", "d");
    fs::create_directory(dir.Path() / ".hidden");
    WriteText(dir.Path() / ".hidden" / "h.txt", "h");

    std::vector<std::string> names;
    ListFilesSorted(root.c_str(), "*.txt", names, true);
    // Byte order would put "Alpha.TXT" first, as 'A' is below 'a'. The file in ".hidden" is left
    // out although its name matches.
    const std::vector<std::string> expected = {root + "/a/deep.txt", root + "/Alpha.TXT",
                                               root + "/beta.txt"};
    EXPECT_EQ(names, expected);

    EXPECT_TRUE(FileExists((root + "/NOTE.*").c_str())) << "wildcards ignore letter case";
    EXPECT_TRUE(FileExists((root + "/a").c_str()));
    EXPECT_FALSE(FileExists((root + "/*.none").c_str()));
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_EQ(GetFileSizeByName((root + "/note.dat").c_str()), 1u);
    EXPECT_EQ(GetFileSizeByName((root + "/none").c_str()), 0u);

    const std::string source = root + "/note.dat", target = root + "/note.bin";
    EXPECT_TRUE(IsFileOutOfDate(target.c_str(), source.c_str())) << "no target yet";
    WriteText(target, "t");
    // Times are set by hand, so the result does not depend on how fast the test runs or how finely
    // the file system stores times.
    fs::last_write_time(target, fs::last_write_time(source) + std::chrono::seconds(5));
    EXPECT_FALSE(IsFileOutOfDate(target.c_str(), source.c_str()));
    fs::last_write_time(target, fs::last_write_time(source));
    EXPECT_TRUE(IsFileOutOfDate(target.c_str(), source.c_str())) << "same time: rebuild";
    // A missing source cannot make an existing target out of date.
    EXPECT_FALSE(IsFileOutOfDate(target.c_str(), (root + "/none").c_str()));

    EXPECT_TRUE(DeleteFileByName(target.c_str()));
    EXPECT_FALSE(DeleteFileByName(target.c_str()));
    // A name from data finds its file with either slash and any case.
    WriteText(target, "t");
    EXPECT_TRUE(DeleteFileByName((root + "\\NOTE.Bin").c_str()));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(DeleteFileByName(""));
}

TEST(Files, PathHelpers)
{
    EXPECT_STREQ(GetFileExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(GetFileExtension("noext"), nullptr);

    std::string folder;
    GetDirectoryOfPath("data/ui\\shell/x.mesh", folder);
    EXPECT_EQ(folder, "data/ui\\shell/");
    // The string still holds the last result, so the empty value shows that the function clears
    // it.
    GetDirectoryOfPath("/x", folder);
    EXPECT_EQ(folder, "") << "a separator in the first character does not count";
    GetDirectoryOfPath("name", folder);
    EXPECT_EQ(folder, "");

    EXPECT_STREQ(GetFileNameFromPath("data\\ui/x.mesh"), "x.mesh");
    // Matches GetDirectoryOfPath: with the leading separator left in the name, folder plus name
    // still gives the path.
    EXPECT_STREQ(GetFileNameFromPath("/x"), "/x");
    EXPECT_STREQ(GetFileNameFromPath("x"), "x");

    EXPECT_TRUE(MatchesWildcard("Case.INI", "*.ini"));
    EXPECT_TRUE(MatchesWildcard("a1b", "a?b"));
    EXPECT_FALSE(MatchesWildcard("ab", "a?b"));
    // The first star can match nothing, and the second then takes "cb".
    EXPECT_TRUE(MatchesWildcard("abcbd", "a*b*d"));

    std::string resolved;
    EXPECT_FALSE(ResolveDataPath("data/x.ini", resolved));
    // On failure the output still receives the path as it was given.
    EXPECT_EQ(resolved, "data/x.ini");
}
