// The update job against a loopback HTTP server that the test starts: what
// it fetches, what it installs, and that every failure leaves the installed
// files whole.
// ctest-labels: threads

#include "updater/UpdateJob.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TlsTestServer.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/StatusDialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <thread>

using namespace updater;
using namespace updater_tests;
using testing_support::LoopbackHttpServer;
using testing_support::TempDir;

namespace
{

// The version file is served one level above this path, at /updates/version.bin, while the listed
// files are served below it.
const char kPath[] = "updates/current";

// Gives the same letters for the same seed at each index, so a shorter pattern is a prefix of a
// longer one with that seed. Seed 1 starts d, k, r: offsets 3, 10 and 17. Seeds that differ by a
// multiple of 26 give the same text.
std::string Pattern(size_t size, int seed)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char('a' + (i * 7 + size_t(seed) * 3 + i / 13) % 26);
    return text;
}

// Each test gets its own folder and server. The game lies one level below the temporary folder, so
// a test can place files outside the game and see whether they were touched. Members are destroyed
// in reverse order, so the server goes before the folder does.
class UpdateJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The checks compare the log with texts looked up by field ID, so the table has to be
        // loaded before a job runs or Has is called.
        UseBuiltInTexts();
        ASSERT_NE(m_Server.Port(), 0);
        m_Game = m_Dir.Path() / "game";
        std::filesystem::create_directories(m_Game);
        WriteIni(m_Game, Server(), kPath);
    }

    // The port is chosen at run time, so the address is built on demand. The same string goes into
    // the settings and into the auth code, which must agree.
    std::string Server() const { return "127.0.0.1:" + std::to_string(m_Server.Port()); }

    // Lists entries and serves each file's content compressed (or plain).
    void Publish(const std::vector<std::pair<std::string, std::string>>& files,
                 bool compressed = true)
    {
        std::vector<CUpdateFileEntry> entries;
        for (const auto& [name, contents] : files)
        {
            entries.push_back(Entry(name, contents));
            std::string url = std::string("/") + kPath + "/" + name;
            // Listed names use backslashes, URLs use slashes: "data\\link.txt" is served at
            // /updates/current/data/link.txt, with ".bz2" added for the compressed form.
            for (char& c : url)
                if (c == '\\')
                    c = '/';
            if (compressed)
                m_Server.Serve(url + ".bz2", Bzip2(contents));
            else
                m_Server.Serve(url, contents);
        }
        PublishList(entries);
    }

    void PublishList(const std::vector<CUpdateFileEntry>& entries)
    {
        m_Server.Serve("/updates/version.bin", Text(WriteVersionFile(entries)));
    }

    // Runs a job to its end on its own thread and applies its events.
    std::string RunJob(CUpdateJob& job)
    {
        EXPECT_TRUE(job.Start());
        // Joining first means the job has queued its last event before the dialog is pumped, so a
        // single pump is enough to bring the dialog to its final state.
        job.Join();
        job.PumpDialog();
        return job.GetLogText();
    }

    std::string RunJob()
    {
        CUpdateJob job(m_Game.string());
        return RunJob(job);
    }

    // The text of the field ID up to its first "%s".
    static bool Has(const std::string& log, const char* fieldId)
    {
        // A text with a slot can't be searched whole, since the log holds the filled-in name:
        // "Downloading File: %s " is looked for as "Downloading File: ". Without a slot, find
        // returns npos and substr keeps the whole text. A match therefore doesn't tell which file
        // the line was about.
        const std::string text = GetString(fieldId);
        return log.find(text.substr(0, text.find("%s"))) != std::string::npos;
    }

    TempDir m_Dir;
    LoopbackHttpServer m_Server;
    std::filesystem::path m_Game;
};

} // namespace

TEST_F(UpdateJobTest, ReplacesOnlyWhatDiffersByCrc)
{
    const std::string fresh = Pattern(5000, 1);
    const std::string same = Pattern(3000, 2);
    const std::string sized = Pattern(100, 3);
    WriteFile(m_Game / "data" / "old.bin", "stale contents");
    WriteFile(m_Game / "data" / "same.bin", same);
    WriteFile(m_Game / "sized.bin", sized);
    std::vector<CUpdateFileEntry> entries = {
        Entry("data\\old.bin", fresh), Entry("data\\same.bin", same), Entry("sized.bin", sized),
        Entry("new\\add.bin", fresh)};
    entries[2].size = 999; // right CRC, another size: not fetched
    PublishList(entries);
    // Just the two files that should be fetched are served. A request for same.bin or sized.bin
    // would get no file, and the request list checked below would show it.
    m_Server.Serve("/updates/current/data/old.bin.bz2", Bzip2(fresh));
    m_Server.Serve("/updates/current/new/add.bin.bz2", Bzip2(fresh));
    // Rewriting the file with equal contents would pass a comparison of contents, so the time of
    // its last write is compared as well.
    const auto sameTime = std::filesystem::last_write_time(m_Game / "data" / "same.bin");

    const std::string log = RunJob();
    EXPECT_TRUE(Has(log, "UPDATE_COMPLETE")) << log;
    EXPECT_EQ(ReadFile(m_Game / "data" / "old.bin"), fresh);
    EXPECT_EQ(ReadFile(m_Game / "new" / "add.bin"), fresh);
    EXPECT_EQ(ReadFile(m_Game / "sized.bin"), sized);
    EXPECT_EQ(std::filesystem::last_write_time(m_Game / "data" / "same.bin"), sameTime);
    for (const std::string& request : m_Server.Requests())
    {
        EXPECT_EQ(request.find("same.bin"), std::string::npos) << request;
        EXPECT_EQ(request.find("sized.bin"), std::string::npos) << request;
    }
    EXPECT_TRUE(TemporaryFiles(m_Game).empty());
    EXPECT_EQ(m_Server.LastAgent(), "Ombrel Updater");
}

TEST_F(UpdateJobTest, ShowsTheUpdateNotesAfterFiveLineBreaks)
{
    Publish({{"a.bin", Pattern(10, 4)}});
    // The notes are neither listed nor served: the job reads them from the game folder once the
    // update is complete.
    WriteFile(m_Game / "update.txt", "Patch notes here");
    CUpdateJob job(m_Game.string());
    const std::string log = RunJob(job);
    const std::string expected =
        std::string(GetString("UPDATE_COMPLETE")) + "\r\n\r\n\r\n\r\n\r\nPatch notes here";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    ASSERT_NE(job.GetDialog(), nullptr);
    // This holds because RunJob has pumped the events into the dialog. Until a pump, the dialog's
    // log can lag behind the job's own.
    EXPECT_EQ(job.GetDialog()->GetLog(), log);
    EXPECT_EQ(job.GetDialog()->GetButtonText(), GetString("OK_BUTTON"));
    EXPECT_TRUE(job.GetDialog()->IsButtonEnabled());
    // The same button cancels while a job runs, as the cancel test shows. After the end it
    // dismisses the dialog, and GetDialog returns null from then on.
    job.PressDialogButton();
    EXPECT_EQ(job.GetDialog(), nullptr) << "OK after the end closes the dialog";
}

TEST_F(UpdateJobTest, FailuresLeaveEveryInstalledFileWhole)
{
    struct Case
    {
        const char* what;
        const char* fieldId; // the log line the failure shows
        std::function<void(LoopbackHttpServer&, const std::string& contents)> serve;
    };
    const std::string contents = Pattern(20000, 5);
    // The list names a file of 20000 bytes, and the cases differ in what is served for it. The
    // listed-size case inflates to 20004 bytes, four too many. The other-content case has exactly
    // 20000, so its CRC alone gives it away. The last case serves nothing, so both the ".bz2" name
    // and the plain one fail.
    const std::vector<Case> cases = {
        {"corrupt bzip2", "ERR_DECOMPRESS_FILE",
         [](LoopbackHttpServer& server, const std::string& body)
         {
             // The damage sits in the middle and keeps the length, so the download itself succeeds
             // and the stream starts properly. The failure has to come from decompressing.
             std::string broken = Bzip2(body);
             broken[broken.size() / 2] ^= 0x55;
             broken[broken.size() / 2 + 1] ^= 0x55;
             server.Serve("/updates/current/data/file.bin.bz2", broken);
         }},
        {"oversized download", "ERR_TOO_LARGE",
         [](LoopbackHttpServer& server, const std::string& body) {
             // For 20000 listed bytes this serves 48192. The body is plain letters and not a bzip2
             // stream, so the expected ERR_TOO_LARGE, rather than a decompression error, shows
             // that the amount is judged before the content.
             server.Serve("/updates/current/data/file.bin.bz2", Pattern(body.size() * 2 + 8192, 9));
         }},
        {"decompresses past its listed size", "ERR_TOO_LARGE",
         [](LoopbackHttpServer& server, const std::string& body)
         { server.Serve("/updates/current/data/file.bin.bz2", Bzip2(body + "more")); }},
        {"cut off mid-body", "ERR_INCOMPLETE_LOCAL",
         [](LoopbackHttpServer& server, const std::string& body)
         {
             LoopbackHttpServer::Response cut;
             cut.body = Bzip2(body);
             cut.cutAfter = int64_t(cut.body.size() / 2);
             server.Serve("/updates/current/data/file.bin.bz2", cut);
         }},
        {"decompresses to other content", "ERR_DECOMPRESS_FILE",
         [](LoopbackHttpServer& server, const std::string& body)
         { server.Serve("/updates/current/data/file.bin.bz2", Bzip2(Pattern(body.size(), 11))); }},
        {"missing under both names", "ERR_UPDATING",
         [](LoopbackHttpServer&, const std::string&) {}},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        const std::string installed = "installed version";
        WriteFile(m_Game / "data" / "file.bin", installed);
        // Mode 0640 differs from the 0644 that a new file gets in the link test below, so a file
        // deleted and made again during a failed update would be noticed by its mode.
        chmod((m_Game / "data" / "file.bin").c_str(), 0640);
        PublishList({Entry("data\\file.bin", contents)});
        // The server is shared by the cases. Without this, the last case, which serves nothing,
        // would still be answered with the body of the case before it.
        m_Server.Remove("/updates/current/data/file.bin.bz2");
        item.serve(m_Server, contents);
        const std::string log = RunJob();
        EXPECT_TRUE(Has(log, item.fieldId)) << log;
        // A file larger than listed is not told to run as Administrator.
        EXPECT_EQ(Has(log, "ERR_DECOMPRESSING"), std::string(item.fieldId) == "ERR_DECOMPRESS_FILE")
            << log;
        EXPECT_FALSE(log.ends_with(GetString("UPDATE_COMPLETE"))) << log;
        EXPECT_EQ(ReadFile(m_Game / "data" / "file.bin"), installed);
        struct stat info;
        ASSERT_EQ(stat((m_Game / "data" / "file.bin").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        EXPECT_TRUE(TemporaryFiles(m_Game).empty());
    }
}

// A file that inflates past its listed size is left as it was while the
// others are installed, and the update ends as failed, saying why.
TEST_F(UpdateJobTest, AFileLargerThanListedEndsTheUpdateAsFailed)
{
    const std::string old = "the installed keep.txt";
    const std::string good = Pattern(2000, 6);
    WriteFile(m_Game / "data" / "keep.txt", old);
    // The served keep.txt has 5000 bytes of the same pattern as the listed 1000, so its first 1000
    // bytes are exactly the listed contents. A job that cut the output at the listed size would
    // find the right CRC and install it; the expected result is a refusal.
    PublishList({Entry("data\\keep.txt", Pattern(1000, 7)), Entry("data\\good.bin", good)});
    m_Server.Serve("/updates/current/data/keep.txt.bz2", Bzip2(Pattern(5000, 7)));
    m_Server.Serve("/updates/current/data/good.bin.bz2", Bzip2(good));

    const std::string log = RunJob();
    EXPECT_EQ(ReadFile(m_Game / "data" / "keep.txt"), old);
    EXPECT_EQ(ReadFile(m_Game / "data" / "good.bin"), good);
    EXPECT_TRUE(TemporaryFiles(m_Game).empty());
    const std::string complete = GetString("UPDATE_COMPLETE");
    // The message carries the bare file name, without the data folder that the list gives.
    const std::string tooLarge = FormatText(GetString("ERR_TOO_LARGE"), "keep.txt");
    EXPECT_FALSE(log.ends_with(complete)) << log;
    // keep.txt is listed before good.bin, yet its failure has to be the last thing in the log, so
    // that the reader is not left with the impression of a finished update.
    EXPECT_TRUE(log.ends_with(tooLarge)) << log;
    EXPECT_FALSE(Has(log, "ERR_DECOMPRESSING")) << log;
}

TEST_F(UpdateJobTest, RefusesNamesThatLeaveTheGameFolder)
{
    const std::string outside = "outside";
    WriteFile(m_Dir.Path() / "victim.bin", outside);
    // The link leads from inside the game back to its parent, so "link\\victim.bin" reaches the
    // victim without a ".." or a leading slash. Checking the text of a name is not enough to catch
    // it.
    std::filesystem::create_directory_symlink(m_Dir.Path(), m_Game / "link");
    for (const char* name : {"..\\victim.bin", "data\\..\\..\\victim.bin", "/etc/victim.bin",
                             "\\victim.bin", "C:\\victim.bin", "link\\victim.bin", "../victim.bin"})
    {
        SCOPED_TRACE(name);
        // The harmless entry comes first and its file is served, so it could be installed. That it
        // is not shows one bad name makes the job refuse the whole list before it downloads
        // anything.
        PublishList({Entry("fine.bin", "fine"), Entry(name, "payload")});
        m_Server.Serve("/updates/current/fine.bin.bz2", Bzip2("fine"));
        // The server counts requests across the loop, so each case compares with the count from
        // just before its own run.
        const size_t before = m_Server.RequestCount();
        const std::string log = RunJob();
        EXPECT_TRUE(Has(log, "ERR_VER_COMPRESS")) << log;
        EXPECT_EQ(m_Server.RequestCount(), before + 1) << "only the version file is fetched";
        EXPECT_EQ(ReadFile(m_Dir.Path() / "victim.bin"), outside);
        EXPECT_FALSE(std::filesystem::exists(m_Game / "fine.bin"));
    }
}

TEST_F(UpdateJobTest, FallsBackToThePlainNameOnA404)
{
    const std::string contents = Pattern(3000, 6);
    Publish({{"plain.bin", contents}}, false);
    const std::string log = RunJob();
    EXPECT_TRUE(Has(log, "UPDATE_COMPLETE")) << log;
    EXPECT_EQ(ReadFile(m_Game / "plain.bin"), contents);
    const std::vector<std::string> requests = m_Server.Requests();
    // The indexes below need three requests, in this order: the version file, the ".bz2" name,
    // which is not served here, and then the plain name.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[1], "/updates/current/plain.bin.bz2");
    EXPECT_EQ(requests[2], "/updates/current/plain.bin");
}

TEST_F(UpdateJobTest, AWrongOrMissingSettingContactsNoServer)
{
    struct Case
    {
        const char* what;
        std::string ini;
    };
    // The code is computed from server and path together, which is why a code made for the path
    // "other" is wrong for this one.
    const std::string code = ComputeAuthCode(Server(), kPath);
    std::string otherCase = code;
    // Swaps the case of each letter and leaves digits alone. The job must compare codes exactly,
    // so the swapped one has to be refused. The cast matters because isupper is undefined for
    // negative char values.
    for (char& c : otherCase)
        c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                                                        : char(std::toupper(c));
    const std::vector<Case> cases = {
        {"wrong code", "UpdateServer=" + Server() + "\nUpdatePath=" + kPath +
                           "\nAuthCode=" + ComputeAuthCode(Server(), "other")},
        {"code in another case",
         "UpdateServer=" + Server() + "\nUpdatePath=" + kPath + "\nAuthCode=" + otherCase},
        {"missing path", "UpdateServer=" + Server() + "\nAuthCode=" + code},
        {"default in another case",
         "UpdateServer=" + Server() + "\nUpdatePath=*j*u*N*k*\nAuthCode=" + code},
    };
    // A working update is on offer, so the count of zero requests comes from the settings being
    // refused and not from an idle server. No case may make a request, so the count can stay
    // absolute across the loop.
    Publish({{"a.bin", "x"}});
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        WriteFile(m_Game / "Updater.ini", "[Updates]\n" + item.ini + "\n");
        const std::string log = RunJob();
        EXPECT_TRUE(Has(log, "ERR_CONNECT")) << log;
        EXPECT_EQ(m_Server.RequestCount(), 0u);
    }
}

TEST_F(UpdateJobTest, WithNoServerNamedTheJobSaysSoPlainlyAndItsButtonCloses)
{
    struct Case
    {
        const char* what;
        const char* ini; // null: no file at all
    };
    const std::string code = ComputeAuthCode(Server(), kPath);
    // Named because the case table keeps a bare pointer into this string; it has to outlive the
    // loop.
    const std::string noServer = std::string("UpdatePath=") + kPath + "\nAuthCode=" + code;
    const Case cases[] = {
        {"no settings file", nullptr},
        {"empty values, as the generator writes them", "UpdateServer=\r\nUpdatePath=\r\nAuthCode="},
        {"no server key", noServer.c_str()},
    };
    Publish({{"a.bin", "x"}});
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        // SetUp has already written valid settings. They must go first, or the case with no file
        // would run with a working server.
        std::filesystem::remove(m_Game / "Updater.ini");
        if (item.ini)
            WriteFile(m_Game / "Updater.ini", std::string("[Updates]\n") + item.ini + "\n");
        CUpdateJob job(m_Game.string());
        const std::string log = RunJob(job);
        // An unnamed server is told apart from refused settings: there the log shows ERR_CONNECT,
        // here it shows NO_SERVER and not even the line about connecting.
        EXPECT_TRUE(Has(log, "NO_SERVER")) << log;
        EXPECT_FALSE(Has(log, "ERR_CONNECT")) << log;
        EXPECT_FALSE(Has(log, "CONNECTING")) << log;
        EXPECT_EQ(m_Server.RequestCount(), 0u);
        // The button says OK and answers, so the launcher is free again.
        ASSERT_NE(job.GetDialog(), nullptr);
        EXPECT_TRUE(job.GetDialog()->IsButtonEnabled());
        EXPECT_EQ(job.GetDialog()->GetButtonText(), GetString("OK_BUTTON"));
    }
}

TEST_F(UpdateJobTest, ProgramsAreNotTakenOverPlainHttp)
{
    WriteFile(m_Game / "Tessaro", "old game");
    // Over plain HTTP the two programs are skipped, but a skip does not end the update: data.bin
    // from the same list must still be installed. One program exists beforehand and the other does
    // not, so both replacing and creating are covered.
    Publish({{"Tessaro", "new game"}, {"Updater", "new updater"}, {"data.bin", "data"}});
    const std::string log = RunJob();
    EXPECT_NE(log.find("Skipped Tessaro"), std::string::npos) << log;
    EXPECT_NE(log.find("Skipped Updater"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(m_Game / "Tessaro"), "old game");
    // A fetched updater program would be stored under this name and not as "Updater", so this is
    // the file to look for.
    EXPECT_FALSE(std::filesystem::exists(m_Game / "NewUpdater"));
    EXPECT_EQ(ReadFile(m_Game / "data.bin"), "data");
    for (const std::string& request : m_Server.Requests())
        EXPECT_EQ(request.find("Tessaro"), std::string::npos) << request;
}

TEST_F(UpdateJobTest, ABadVersionFileQueuesNothing)
{
    std::string bytes = Text(WriteVersionFile({Entry("a.bin", "x")}));
    // One flipped bit in the first byte is enough: the rest of the file is still a valid list, and
    // it must be refused all the same.
    bytes[0] ^= 1; // magic
    m_Server.Serve("/updates/version.bin", bytes);
    EXPECT_TRUE(Has(RunJob(), "ERR_VER_COMPRESS"));
    // Two entries for one local file (the updater's own program is fetched
    // under "New" + its name) would overwrite each other at every run.
    PublishList({Entry("Updater", "a"), Entry("newupdater", "b")});
    // LocalNameOf turns "Updater" into "NewUpdater", which matches "newupdater" only when letter
    // case is ignored. The clash is therefore looked for on the local names, without regard to
    // case.
    EXPECT_TRUE(Has(RunJob(), "ERR_VER_COMPRESS"));
    m_Server.Remove("/updates/version.bin");
    const std::string log = RunJob();
    // A version file that the server doesn't have counts as nothing to update, so both lines
    // appear. The next test covers the answers that must not be read this way, such as a redirect,
    // a server error or a cut-off body.
    EXPECT_TRUE(Has(log, "VERSION_NOT_FOUND"));
    EXPECT_TRUE(Has(log, "UP_TO_DATE"));
}

TEST_F(UpdateJobTest, AVersionFileThatDoesNotArriveWholeIsAFailure)
{
    struct Case
    {
        const char* what;
        const char* fieldId;
        LoopbackHttpServer::Response response;
    };
    const std::string listed = "new contents";
    const std::string version = Text(WriteVersionFile({Entry("data\\keep.txt", listed)}));
    // The listed file is available, so a job that wrongly accepted a version file would go on to
    // request and install it. The request count and the check for keep.txt would both show that.
    m_Server.Serve("/updates/current/data/keep.txt.bz2", Bzip2(listed));
    std::vector<Case> cases(4);
    // A redirect's own body looks like the version file: it is not taken.
    cases[0] = {"redirect", "ERR_CANT_OPEN", {}};
    cases[0].response.status = 302;
    cases[0].response.body = version;
    cases[1] = {"server error", "ERR_CANT_OPEN", {}};
    cases[1].response.status = 500;
    cases[2] = {"cut off", "ERR_INCOMPLETE_REMOTE", {}};
    cases[2].response.body = version;
    // Half of the body arrives. What matters is that the job reports the missing rest and does not
    // try to read a list from the part it has.
    cases[2].response.cutAfter = int64_t(version.size() / 2);
    // Its length is past the bound: refused as it starts, by that length.
    cases[3] = {"oversized", "ERR_VER_COMPRESS", {}};
    cases[3].response.body.assign(CUpdateJob::kMaxVersionFileBytes + 1, 'v');
    // Just 16 bytes follow the announced length. A job that waited for the body would end with
    // ERR_INCOMPLETE_REMOTE, as in the case above; ERR_VER_COMPRESS shows that the length decided.
    cases[3].response.cutAfter = 16;
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        m_Server.Serve("/updates/version.bin", item.response);
        const size_t before = m_Server.RequestCount();
        const std::string log = RunJob();
        EXPECT_TRUE(Has(log, item.fieldId)) << log;
        EXPECT_FALSE(Has(log, "UP_TO_DATE")) << log;
        EXPECT_FALSE(Has(log, "VERSION_NOT_FOUND")) << log;
        EXPECT_EQ(m_Server.RequestCount(), before + 1) << "only the version file is asked for";
        EXPECT_FALSE(std::filesystem::exists(m_Game / "data" / "keep.txt"));
    }
}

TEST_F(UpdateJobTest, LinksAndSpecialFilesInTheGameFolderAreReplacedNotFollowed)
{
    // The link's target holds the listed contents: read through the link it
    // would pass as up to date.
    const std::string listed = "new contents";
    const std::filesystem::path outside = m_Dir.Path() / "outside.txt";
    WriteFile(outside, listed);
    // The set-user-ID bit and the execute bits make the target's mode easy to recognise. If the
    // job took the mode through the link, the new file would carry them instead of 0644.
    ASSERT_EQ(chmod(outside.c_str(), 04755), 0);
    struct stat before;
    ASSERT_EQ(stat(outside.c_str(), &before), 0);
    std::filesystem::create_directories(m_Game / "data");
    std::filesystem::create_symlink(outside, m_Game / "data" / "link.txt");
    // A FIFO would hold a reader until a writer comes.
    ASSERT_EQ(mkfifo((m_Game / "data" / "pipe.txt").c_str(), 0644), 0);
    Publish({{"data\\link.txt", listed}, {"data\\pipe.txt", listed}});

    const std::string log = RunJob();
    EXPECT_TRUE(Has(log, "UPDATE_COMPLETE")) << log;
    for (const char* name : {"link.txt", "pipe.txt"})
    {
        SCOPED_TRACE(name);
        const std::filesystem::path path = m_Game / "data" / name;
        struct stat info;
        // lstat looks at the directory entry itself. With stat, a link left in place would pass as
        // the regular file it points to.
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // The mask is 07777 here, not 0777 as in the other tests, so that a copied set-user-ID bit
        // would be seen.
        EXPECT_EQ(info.st_mode & 07777, 0644u) << "the mode of a new regular file";
        EXPECT_EQ(ReadFile(path), listed);
    }
    struct stat after;
    ASSERT_EQ(stat(outside.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(ReadFile(outside), listed);
    EXPECT_TRUE(TemporaryFiles(m_Game).empty());
}

TEST_F(UpdateJobTest, ACancelStopsTheCheckOfALongList)
{
    // Folder entries: each one checked makes a folder, so what was done
    // after the cancel shows on the disk.
    constexpr int kCount = 20000;
    std::vector<CUpdateFileEntry> entries;
    for (int i = 0; i < kCount; ++i)
    {
        CUpdateFileEntry folder;
        // A trailing backslash and a size of -1 make the entry a folder. Nothing is downloaded for
        // it, so the job's time goes into the check that is to be interrupted.
        folder.name = "many\\" + std::to_string(i) + "\\";
        folder.size = -1;
        entries.push_back(folder);
    }
    PublishList(entries);
    CUpdateJob job(m_Game.string());
    ASSERT_TRUE(job.Start());
    // The check of the list shows its length as the bar's range: the cancel
    // comes once the version file is in and read.
    bool checking = false;
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop also ends when the job finishes or the deadline passes, so a job that never shows
    // the range fails at the check of the flag below and does not hang the test.
    while (!checking && !job.IsFinished() && std::chrono::steady_clock::now() < deadline)
    {
        for (const SStatusEvent& event : job.TakeStatusEvents())
            checking = checking ||
                       (event.type == SStatusEvent::Type::ProgressRange && event.value == kCount);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    job.RequestCancel();
    job.Join();
    EXPECT_TRUE(checking);
    // Events taken in the loop above are gone from the queue. The Close is sent in answer to the
    // cancel, so it is still there to be taken after the join.
    for (const SStatusEvent& event : job.TakeStatusEvents())
        closed = closed || event.type == SStatusEvent::Type::Close;
    EXPECT_TRUE(closed) << "a cancelled job closes its dialog";
    size_t made = 0;
    if (std::filesystem::exists(m_Game / "many"))
        made = size_t(std::distance(std::filesystem::directory_iterator(m_Game / "many"),
                                    std::filesystem::directory_iterator()));
    // How many folders exist by the time of the cancel depends on timing, so the test asks only
    // for fewer than 20000. Zero is fine too, which is why a missing "many" folder is not an
    // error.
    EXPECT_LT(made, size_t(kCount)) << "the check stopped at the cancel";
    EXPECT_FALSE(Has(job.GetLogText(), "UP_TO_DATE"));
}

TEST_F(UpdateJobTest, CancelStopsWithinOneBlockAndClosesTheDialog)
{
    const std::string contents = Pattern(200000, 7);
    WriteFile(m_Game / "big.bin", "installed");
    PublishList({Entry("big.bin", contents)});
    LoopbackHttpServer::Response slow;
    slow.body = contents; // served plain after the ".bz2" 404
    // The delay stretches the download so that the cancel lands in the middle of it. On a fast
    // loopback connection the file could otherwise be complete before the button is pressed.
    slow.delayPerBlockMs = 10;
    m_Server.Serve("/updates/current/big.bin", slow);

    CUpdateJob job(m_Game.string());
    ASSERT_TRUE(job.Start());
    // Wait until the download is under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int position = 0;
    // Progress past 3 proves that contents are arriving. A cancel sent sooner might hit the job
    // while it connects or checks the list, which is not the path tested here.
    while (position < 3 && std::chrono::steady_clock::now() < deadline)
    {
        for (const SStatusEvent& event : job.TakeStatusEvents())
            if (event.type == SStatusEvent::Type::ProgressPos)
                position = event.value;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(position, 3);
    job.PumpDialog();
    ASSERT_NE(job.GetDialog(), nullptr);
    job.PressDialogButton();
    // Pressing the button greys it at once, on this thread, while the job is still winding down.
    // The dialog itself stays until the closing event has been pumped.
    EXPECT_FALSE(job.GetDialog()->IsButtonEnabled());
    const auto cancelled = std::chrono::steady_clock::now();
    job.Join();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(2));
    int lastPosition = 0;
    for (const SStatusEvent& event : job.TakeStatusEvents())
        if (event.type == SStatusEvent::Type::ProgressPos)
            lastPosition = event.value;
    // The last position seen after the cancel may be somewhat higher, as the job goes on until it
    // notices the request. With no further event it stays 0, which also passes.
    EXPECT_LE(lastPosition, position + 40) << "stopped within a block of noticing";
    job.PumpDialog();
    EXPECT_EQ(ReadFile(m_Game / "big.bin"), "installed");
    EXPECT_TRUE(TemporaryFiles(m_Game).empty());
}

TEST_F(UpdateJobTest, DeletingARunningJobCancelsAndJoins)
{
    const std::string contents = Pattern(200000, 8);
    PublishList({Entry("big.bin", contents)});
    LoopbackHttpServer::Response slow;
    slow.body = contents; // plain after the ".bz2" 404
    slow.blockSize = 512;
    // 200000 bytes in blocks of 512 are 391 blocks, and at 20 ms each the whole file takes almost
    // 8 seconds. After the 100 ms wait below the job can't have finished it.
    slow.delayPerBlockMs = 20;
    m_Server.Serve("/updates/current/big.bin", slow);
    {
        // The inner scope ends the job's life while its thread still runs. Its destructor has to
        // cancel and join before it returns, or the checks after the scope would race with a
        // thread that is still writing.
        CUpdateJob job(m_Game.string());
        ASSERT_TRUE(job.Start());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(std::filesystem::exists(m_Game / "big.bin"));
    EXPECT_TRUE(TemporaryFiles(m_Game).empty());
}

TEST(UpdateJobNames, UrlsAndLocalNames)
{
    // A server without a scheme gets plain http, which means programs are skipped. A given scheme
    // is kept, and a trailing slash is dropped so that MakeUrl can add its own.
    EXPECT_EQ(CUpdateJob::MakeServerBase("updates.example"), "http://updates.example");
    EXPECT_EQ(CUpdateJob::MakeServerBase("https://h:8443/"), "https://h:8443");
    // Backslashes become slashes and stay unescaped, while a blank becomes %20 and a percent sign
    // %25. A name that holds "%" thus can't be taken for an escape by the server.
    EXPECT_EQ(CUpdateJob::MakeUrl("http://h", "a b\\c%/d.bin"), "http://h/a%20b/c%25/d.bin");
    EXPECT_EQ(CUpdateJob::LocalNameOf("Updater"), "NewUpdater");
    // The prefix goes on the last part of the path, and the name keeps its own letter case and
    // extension. The match ignores case and allows ".exe", but not ".dat", as the next line shows.
    EXPECT_EQ(CUpdateJob::LocalNameOf("bin\\updater.exe"), "bin\\Newupdater.exe");
    EXPECT_EQ(CUpdateJob::LocalNameOf("data\\Updater.dat"), "data\\Updater.dat");
    for (const char* program : {"Tessaro", "tessaro.EXE", "Updater", "x\\TXR_Fixer.exe"})
        EXPECT_TRUE(CUpdateJob::IsProgramName(program)) << program;
    EXPECT_FALSE(CUpdateJob::IsProgramName("Tessaro.dat"));
}

TEST(UpdateJobHttps, ProgramsArriveOverVerifiedHttpsOnly)
{
    // This test doesn't use the fixture, whose server speaks plain HTTP, so it loads the texts and
    // lays out its folders itself.
    UseBuiltInTexts();
    TempDir dir;
    const std::filesystem::path root = dir.Path() / "server";
    const std::filesystem::path game = dir.Path() / "game";
    const std::string newGame = "#!/bin/sh\necho new game\n";
    const std::string newUpdater = "new updater program";
    std::vector<CUpdateFileEntry> entries = {Entry("Tessaro", newGame),
                                             Entry("Updater", newUpdater)};
    WriteFile(root / "updates" / "version.bin", Text(WriteVersionFile(entries)));
    WriteFile(root / "updates" / "current" / "Tessaro.bz2", Bzip2(newGame));
    WriteFile(root / "updates" / "current" / "Updater.bz2", Bzip2(newUpdater));
    WriteFile(game / "Tessaro", "old game");
    chmod((game / "Tessaro").c_str(), 0755);
    WriteFile(game / "Updater", "running updater");

    testing_support::TlsTestServer server(root, dir.Path() / "ca", false);
    if (!server.IsRunning())
        GTEST_SKIP() << server.Problem();
    WriteIni(game, server.Address(), kPath);
    {
        CUpdateJob job(game.string());
        // The test server's certificate comes from an authority made for this run. Without this
        // file the job would have no reason to trust it, and the first half would fail like the
        // second.
        job.SetCaFile(server.CaFile());
        ASSERT_TRUE(job.Start());
        job.Join();
        EXPECT_NE(job.GetLogText().find(GetString("UPDATE_COMPLETE")), std::string::npos)
            << job.GetLogText();
    }
    EXPECT_EQ(ReadFile(game / "Tessaro"), newGame);
    EXPECT_EQ(ReadFile(game / "NewUpdater"), newUpdater);
    // The updater's own program is left alone and the new one is put beside it as NewUpdater, so a
    // program that may be running is not overwritten.
    EXPECT_EQ(ReadFile(game / "Updater"), "running updater");
    struct stat info;
    ASSERT_EQ(stat((game / "Tessaro").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "a replaced program stays executable";
    ASSERT_EQ(stat((game / "NewUpdater").c_str(), &info), 0);
    // NewUpdater did not exist before, so there was no mode to carry over: the job has to make it
    // executable itself.
    EXPECT_NE(info.st_mode & 0100, 0u);

    // A self-signed server is refused: nothing changes.
    testing_support::TlsTestServer self(root, dir.Path() / "self", true);
    ASSERT_TRUE(self.IsRunning()) << self.Problem();
    // The first run installed the listed program. Putting the old one back makes it differ from
    // the list again, so a job that accepted this server would visibly replace it.
    WriteFile(game / "Tessaro", "old game");
    WriteIni(game, self.Address(), kPath);
    CUpdateJob job(game.string());
    // The job trusts the first server's authority, which did not sign this certificate. The
    // connection therefore has to fail on verification, although the server is up and offers the
    // same files.
    job.SetCaFile(server.CaFile());
    ASSERT_TRUE(job.Start());
    job.Join();
    EXPECT_NE(job.GetLogText().find(GetString("ERR_CONNECT")), std::string::npos)
        << job.GetLogText();
    EXPECT_EQ(job.GetLogText().find(GetString("UP_TO_DATE")), std::string::npos)
        << "a refused certificate is a failure, not the latest version";
    EXPECT_EQ(ReadFile(game / "Tessaro"), "old game");
}
