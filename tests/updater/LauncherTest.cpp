// The launcher's 2D UI, art file and frame loop.

#include "assets/ArtSetWriter.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/ArtSetFile.h"
#include "updater/LauncherApp.h"
#include "updater/StatusDialog.h"
#include "updater/UIButton.h"
#include "updater/UIManager.h"
#include "updater/UpdateJob.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace updater;
using namespace updater_tests;

namespace
{

// Colours are 16-bit values with red in the five bits from bit 10 and blue in the lowest five.
// kRed is 31744, and adding a small number to it only adds a little blue.
constexpr uint16_t kRed = 31 << 10;
constexpr uint16_t kBlue = 31;

// A frame showing the whole of a new solid bitmap at (x, 0).
CArtSetWriter::Frame SolidLauncherFrame(CArtSetWriter& writer, int width, int height,
                                        uint16_t colour, int x = 0, bool perPixelHit = false)
{
    // The frame refers to its bitmap by the index the writer returns, so the bitmap has to be
    // added first. Setting noBounds makes hits depend on the picture's pixels.
    const int bitmap = writer.AddBitmap(CArtSetWriter::SolidPicture(width, height, colour));
    CArtSetWriter::Frame frame = CArtSetWriter::WholeBitmapFrame(bitmap, width, height, x, 0);
    frame.noBounds = perPixelHit;
    return frame;
}

// An art file with a background and buttons of four frames each, laid out
// side by side.
std::vector<uint8_t> LauncherArt(bool withReadme, bool withExit)
{
    CArtSetWriter writer;
    writer.AddSprite({"BackGround", {SolidLauncherFrame(writer, 320, 200, kBlue)}});
    // The order fixes the places: button i starts at x = 30 * i and is 20 wide and 10 high. Play
    // covers 0 to 19, Publisher 30 to 49 and Ombrel 60 to 79, which is where the clicks at 5, 35
    // and 65 land. Exit without Readme would move up to 120.
    std::vector<std::string> names = {"Play", "Publisher", "Ombrel", "Update"};
    if (withReadme)
        names.push_back("Readme");
    if (withExit)
        names.push_back("Exit");
    for (size_t i = 0; i < names.size(); ++i)
    {
        CArtSetWriter::Sprite button{names[i], {}};
        // The frame number goes into the colour, so the four looks are 31744 to 31747 and can be
        // told apart.
        for (int f = 0; f < 4; ++f)
            button.frames.push_back(
                SolidLauncherFrame(writer, 20, 10, uint16_t(kRed + f), int(i) * 30));
        writer.AddSprite(button);
    }
    return writer.Write();
}

// Press at a point and release at another, one 33 ms step each.
void Click(CLauncherApp& app, testing_support::ManualClock& clock, int x, int y, int releaseX,
           int releaseY)
{
    // Nothing is selected if the release misses the button. Tests that expect the command to be
    // carried out run one more frame after this.
    platform::WindowMessage message;
    message.type = platform::WindowMessageType::LButtonDown;
    message.x = x;
    message.y = y;
    app.HandleWindowMessage(message);
    // The press gets a step of its own before the release is sent, so the two are not handled
    // together.
    clock.Advance(34);
    app.Frame();
    message.type = platform::WindowMessageType::LButtonUp;
    message.x = releaseX;
    message.y = releaseY;
    app.HandleWindowMessage(message);
    clock.Advance(34);
    app.Frame();
}

class LauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseBuiltInTexts();
        // The manual clock has to be in place before a test creates its launcher, and TearDown
        // takes it out again before m_Clock is destroyed.
        platform::SetClock(&m_Clock);
        m_Folder = m_Dir.Path() / "program";
        // Spelled with a capital here, while the generated art goes into "data"; between them the
        // launcher's tests use both spellings.
        std::filesystem::create_directories(m_Folder / "Data");
    }
    void TearDown() override { platform::SetClock(nullptr); }

    // To be called before the launcher is initialised. A test that leaves it out gets a launcher
    // without art.
    void WriteArt(bool readme = true, bool exit = true)
    {
        WriteFile(m_Folder / "Data" / "updater.bin", Text(LauncherArt(readme, exit)));
    }

    // Starts the app and lets its automatic update end (there is no
    // "Updater.ini", so it ends at once) and closes its dialog.
    void StartAndDismissUpdate(CLauncherApp& app)
    {
        ASSERT_TRUE(app.Initialize());
        m_Clock.Advance(34);
        app.Frame();
        ASSERT_NE(app.GetUpdateJob(), nullptr) << "the first frame starts an update";
        // The job has to be over before its dialog is pumped, or there might be no result to show
        // yet. Input is blocked while the dialog is open, and pressing its button is what frees
        // it, so tests can click as soon as this returns.
        app.GetUpdateJob()->Join();
        app.GetUpdateJob()->PumpDialog();
        EXPECT_TRUE(app.IsInputBlocked());
        app.GetUpdateJob()->PressDialogButton();
        EXPECT_FALSE(app.IsInputBlocked());
    }

    testing_support::TempDir m_Dir;
    testing_support::ManualClock m_Clock;
    std::filesystem::path m_Folder;
};

// The message box handler is a plain function and cannot carry state of its own, so its answer and
// the last text it was given are kept in globals.
platform::MessageBoxAnswer g_LastBoxAnswer = platform::MessageBoxAnswer::Ok;
std::string g_LastBox;
platform::MessageBoxAnswer RecordBox(const char* caption, const char* text,
                                     platform::MessageBoxButtons)
{
    // Caption and text are joined by a bar so that one comparison checks both.
    g_LastBox = std::string(caption) + "|" + text;
    return g_LastBoxAnswer;
}

} // namespace

TEST(LauncherUI, PressAndReleaseSelectsAndReportsTheCommand)
{
    const std::vector<uint8_t> art = LauncherArt(false, false);
    CArtSetFile* file = CArtSetFile::Create();
    ASSERT_TRUE(file->LoadFromMemory(art.data(), art.size()));
    CUIManager manager;
    // The lower-case "play" finds the sprite stored as "Play", so the lookup ignores case.
    manager.AddElement(new CUIButton(file->CreateSprite("play"), kCommandPlay));
    manager.AddElement(new CUIButton(file->CreateSprite("Publisher"), kCommandPublisher));
    CUIElement* play = manager.GetElement(0);

    // The second value is 1 for a press and -1 for a release, and the two after it are the point.
    // (5, 5) lies inside Play only.
    SUIInputEvent press{nullptr, 1, 5, 5, 1, 0};
    SUIInputEvent release{nullptr, -1, 5, 5, 1, 0};
    manager.HandleInput(press);
    EXPECT_EQ(play->GetState(), kStatePressed);
    manager.HandleInput(release);
    EXPECT_EQ(play->GetState(), kStateSelected);
    // A button in the asked state yields its command, and -1 means that there is none.
    EXPECT_EQ(manager.GetActivatedCommand(kStateSelected), kCommandPlay);

    // Release outside: back to normal, nothing reported.
    play->SetState(kStateNormal);
    manager.HandleInput(press);
    // (200, 200) is far outside both buttons, which end at x = 19 and x = 49 and are 10 high.
    SUIInputEvent away{nullptr, -1, 200, 200, 1, 0};
    manager.HandleInput(away);
    EXPECT_EQ(play->GetState(), kStateNormal);
    EXPECT_EQ(manager.GetActivatedCommand(kStateSelected), -1);

    // Two selected buttons are reported in turn; state 6 counts as 5.
    play->SetState(kStateSelected);
    // Both buttons are selected directly, without clicks. The order in which they are reported is
    // left open; what counts is that two calls give two different commands and neither is lost.
    manager.GetElement(1)->SetState(kStateSelectedHighlighted);
    const int first = manager.GetActivatedCommand(kStateSelected);
    const int second = manager.GetActivatedCommand(kStateSelected);
    EXPECT_NE(first, second);
    EXPECT_TRUE((first == kCommandPlay && second == kCommandPublisher) ||
                (first == kCommandPublisher && second == kCommandPlay));
    CArtSetFile::Release(file);
}

TEST(LauncherUI, SpritesFramesHitsAndDrawing)
{
    CArtSetWriter writer;
    CArtSetWriter::Sprite four{"Four", {}};
    for (int f = 0; f < 4; ++f)
        four.frames.push_back(SolidLauncherFrame(writer, 4, 4, kRed));
    writer.AddSprite(four);
    // A per-pixel sprite: a 4x4 picture whose left half is transparent.
    CArtSetWriter::Picture holes = CArtSetWriter::SolidPicture(4, 4, kBlue);
    // Index 0 is the transparent one. Columns 0 and 1 of each row are cleared and columns 2 and 3
    // stay blue.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            holes.indices[size_t(y * 4 + x)] = 0;
    CArtSetWriter::Frame holesFrame =
        CArtSetWriter::WholeBitmapFrame(writer.AddBitmap(holes), 4, 4);
    holesFrame.noBounds = true;
    writer.AddSprite({"Holes", {holesFrame}});
    const std::vector<uint8_t> art = writer.Write();
    CArtSetFile* file = CArtSetFile::Create();
    ASSERT_TRUE(file->LoadFromMemory(art.data(), art.size()));

    CArtSetSprite* sprite = file->CreateSprite("FOUR");
    ASSERT_NE(sprite, nullptr);
    // The sprite has frames 0 to 3 and loops until told otherwise. Past the end, looping goes back
    // to frame 0 and not to the remainder, which would be 3 for 7. Without looping the number is
    // held at the last frame, and a negative one becomes 0.
    sprite->SetFrame(7);
    EXPECT_EQ(sprite->GetFrame(), 0);
    sprite->SetLooping(false);
    sprite->SetFrame(7);
    EXPECT_EQ(sprite->GetFrame(), 3);
    sprite->SetFrame(-1);
    EXPECT_EQ(sprite->GetFrame(), 0);
    EXPECT_EQ(sprite->GetWidth(), 4);
    // At x = 10 a 4-pixel sprite covers 10 to 13, so 13 is still a hit and 14 is not.
    sprite->SetPosition(10, 10);
    EXPECT_TRUE(sprite->HitTest(13, 13)) << "right and bottom edges count";
    EXPECT_FALSE(sprite->HitTest(14, 13));

    CArtSetSprite* perPixel = file->CreateSprite("Holes");
    EXPECT_FALSE(perPixel->HitTest(1, 1));
    EXPECT_TRUE(perPixel->HitTest(3, 1));

    CBackBuffer target(8, 8);
    // The picture's columns 0 to 3 fall on 5 to 8. Columns 5 and 6 are clear, 7 is blue, and 8
    // lies beyond the 8-pixel target, so this also draws across its right edge.
    perPixel->SetPosition(5, 0);
    perPixel->Draw(&target, 0, 0);
    EXPECT_EQ(target.At(5, 0), 0) << "transparent pixels leave the target";
    EXPECT_EQ(target.At(7, 0), kBlue);
    EXPECT_EQ(file->CreateSprite("Absent"), nullptr);
    CArtSetFile::Release(file);
}

TEST(LauncherUI, BrokenArtFilesAreRefused)
{
    const std::vector<uint8_t> good = LauncherArt(true, true);
    // Copies the good file and overwrites four bytes at one place, lowest byte first: 0x40000000
    // becomes 00 00 00 40. Each case made with it has a single wrong field, so no other damage can
    // explain the refusal.
    auto patched = [&](size_t at, uint32_t value)
    {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
        return bytes;
    };
    // Reads a 32-bit value in the same byte order as patched writes it, so that offsets can be
    // followed through the good file.
    auto word = [&](size_t at)
    { return size_t(good[at] | good[at + 1] << 8 | good[at + 2] << 16 | good[at + 3] << 24); };
    // The entry count is at 84 and a table of 4-byte offsets begins at 88, with the bitmap offsets
    // straight after the entries'. With 7 entries the first bitmap slot is at 88 + 28 = 116. An
    // entry keeps its frame count at 64 and its frame offset at 68.
    const size_t firstEntry = word(88);
    const size_t firstFrame = word(firstEntry + 68);
    const size_t firstBitmapSlot = 88 + 4 * word(84);
    const size_t firstPicture = word(firstBitmapSlot) + 64;
    // Several values are chosen to defeat careless arithmetic. 0x40000000 entries of 4 bytes come
    // to 2^32, which is 0 in 32 bits, and 0xFFFFFFF0 wraps round once 16 is added. Others sit
    // right at a limit: 87 bytes is one short of the offset table, and an offset equal to the
    // file's size is the first one outside it.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 87)},
        {"entry count", patched(84, 0x40000000)},
        {"entry offset", patched(88, uint32_t(good.size()))},
        {"frame count", patched(firstEntry + 64, 0x10000000)},
        {"frame offset", patched(firstEntry + 68, 0xFFFFFFF0u)},
        {"chunk count", patched(firstFrame + 20, 0x7FFFFFFF)},
        {"picture offset", patched(firstBitmapSlot, uint32_t(good.size() - 10))},
        {"picture size", patched(firstPicture + 6, 0xFFFFFFFF)},
        {"picture header", patched(firstPicture, 0)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const auto& item : cases)
    {
        // Each case gets a new file object, so nothing is left over from the one before. After a
        // refusal the object must still answer, with no sprite even for a name the good file has.
        CArtSetFile* file = CArtSetFile::Create();
        EXPECT_FALSE(file->LoadFromMemory(item.bytes.data(), item.bytes.size())) << item.what;
        EXPECT_EQ(file->CreateSprite("Play"), nullptr) << item.what;
        CArtSetFile::Release(file);
    }
}

TEST_F(LauncherTest, FirstFrameStartsAnUpdateAndLateFramesCatchUp)
{
    WriteArt();
    CLauncherApp app(m_Folder.string());
    StartAndDismissUpdate(app);
    int width = 0, height = 0;
    app.GetWindowSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(app.GetManager().GetElementCount(), 6u);

    const int before = app.GetStepCount();
    // 100 ms holds three 33 ms steps, 99 ms in all, and one call to Frame makes up for them
    // together. The 20 ms that follow are not enough for a fourth.
    m_Clock.Advance(100);
    app.Frame();
    EXPECT_EQ(app.GetStepCount() - before, 3);
    m_Clock.Advance(20);
    app.Frame();
    EXPECT_EQ(app.GetStepCount() - before, 3) << "an early frame waits";
    // Any of the four looks is accepted, since the button's state is not the point here. x = 25
    // lies in the gap between Play and Publisher, where the background shows.
    EXPECT_GE(app.GetBackBuffer().At(0, 0), kRed) << "the Play button over the background";
    EXPECT_LE(app.GetBackBuffer().At(0, 0), kRed + 3);
    EXPECT_EQ(app.GetBackBuffer().At(25, 0), kBlue);
}

TEST_F(LauncherTest, PlayStartsTheGameAndQuits)
{
    WriteArt();
    const std::filesystem::path marker = m_Dir.Path() / "started";
    WriteFile(m_Folder / "Tessaro", "#!/bin/sh\necho started > '" + marker.string() + "'\n");
    chmod((m_Folder / "Tessaro").c_str(), 0755);
    // A repair tool beside the launcher is never started.
    WriteFile(m_Folder / "TXR_Fixer", "#!/bin/sh\necho fixer > '" + marker.string() + ".fixer'\n");
    chmod((m_Folder / "TXR_Fixer").c_str(), 0755);

    CLauncherApp app(m_Folder.string());
    StartAndDismissUpdate(app);
    Click(app, m_Clock, 5, 5, 5, 5);
    // Click ends with the frame that handles the release; this further frame lets the launcher act
    // on the command.
    m_Clock.Advance(34);
    app.Frame();
    EXPECT_TRUE(app.IsQuitRequested());
    // The script runs on its own time, so the test polls for up to five real seconds and stops as
    // soon as the marker is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists(marker.string() + ".fixer"));
}

TEST_F(LauncherTest, WithoutTheGameTheLauncherSaysSoAndStays)
{
    WriteArt();
    auto previous = platform::SetMessageBoxHandler(&RecordBox);
    CLauncherApp app(m_Folder.string());
    StartAndDismissUpdate(app);
    // Drops whatever was recorded while starting, so the text checked below can only come from the
    // click.
    g_LastBox.clear();
    Click(app, m_Clock, 5, 5, 5, 5);
    m_Clock.Advance(34);
    app.Frame();
    // The previous handler is put back before the checks, so it is restored whether or not they
    // pass.
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(g_LastBox, "ERROR|Game not found.");
    EXPECT_FALSE(app.IsQuitRequested());
}

TEST_F(LauncherTest, WithoutAWindowManagerTheLauncherAnswersOnceTheStatusWindowCloses)
{
    // No window manager hands the focus back: the launcher hears it lose
    // the focus to the status window and never gain it again.
    WriteArt();
    // Declared before the launcher because the open function keeps a reference to it. Recording
    // the targets also means that no browser is started.
    std::vector<std::string> opened;
    CLauncherApp app(m_Folder.string());
    app.SetOpenFunction(
        [&](const std::string& target)
        {
            opened.push_back(target);
            return true;
        });
    // The shared start helper is not used here, since the loss of focus has to arrive between the
    // start of the update and its dialog.
    ASSERT_TRUE(app.Initialize());
    m_Clock.Advance(34);
    app.Frame();
    ASSERT_NE(app.GetUpdateJob(), nullptr);
    platform::WindowMessage lost;
    lost.type = platform::WindowMessageType::Activate;
    lost.active = false;
    app.HandleWindowMessage(lost);
    app.GetUpdateJob()->Join();
    // Goes through the launcher and not straight to the job, because the launcher itself has to
    // notice the dialog opening and, on the later call, closing.
    app.PumpUpdateStatus();
    ASSERT_NE(app.GetUpdateJob()->GetDialog(), nullptr);
    EXPECT_TRUE(app.IsInputBlocked());

    // The status window's OK closes it, and the launcher answers again.
    app.GetUpdateJob()->GetDialog()->PressButton();
    // Pressing the button is not enough for the launcher: this call is where the dialog goes away
    // and the launcher counts as active again, with no activation message sent.
    app.PumpUpdateStatus();
    EXPECT_EQ(app.GetUpdateJob()->GetDialog(), nullptr);
    EXPECT_TRUE(app.IsActive());
    Click(app, m_Clock, 35, 5, 35, 5);
    m_Clock.Advance(34);
    app.Frame();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], CLauncherApp::kPublisherUrl);

    // A click in the launcher's window is taken even when the focus was
    // lost to another program since.
    app.HandleWindowMessage(lost);
    EXPECT_FALSE(app.IsActive());
    // The click arrives while the launcher is inactive, and x = 65 is on Ombrel, so a second
    // address must be opened.
    Click(app, m_Clock, 65, 5, 65, 5);
    m_Clock.Advance(34);
    app.Frame();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], CLauncherApp::kOmbrelUrl);
}

TEST_F(LauncherTest, ButtonsFollowTheArtFile)
{
    WriteArt(false, false);
    std::vector<std::string> opened;
    CLauncherApp app(m_Folder.string());
    app.SetOpenFunction(
        [&](const std::string& target)
        {
            opened.push_back(target);
            return true;
        });
    StartAndDismissUpdate(app);
    EXPECT_EQ(app.GetManager().GetElementCount(), 4u) << "no Readme and no Exit button";
    EXPECT_EQ(app.GetManager().FindElementById(kCommandReadme), nullptr);
    EXPECT_EQ(app.GetManager().FindElementById(kCommandExit), nullptr);
    // Leaving out the last two buttons does not move the others, so x = 35 is still Publisher.
    Click(app, m_Clock, 35, 5, 35, 5);
    m_Clock.Advance(34);
    app.Frame();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], CLauncherApp::kPublisherUrl);
}

TEST_F(LauncherTest, NoArtFileLeavesButtonsThatCannotBeHit)
{
    CLauncherApp app(m_Folder.string());
    StartAndDismissUpdate(app);
    int width = 0, height = 0;
    app.GetWindowSize(width, height);
    // With no background to take a size from, the launcher reports 400 x 300.
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    // The four fixed buttons exist even without pictures, while Readme and Exit are added only
    // when the art has them.
    EXPECT_EQ(app.GetManager().GetElementCount(), 4u);
    Click(app, m_Clock, 5, 5, 5, 5);
    // The point would be on Play if there were art. Without a sprite nothing is hit, so no command
    // is waiting.
    EXPECT_EQ(app.GetManager().GetActivatedCommand(kStateSelected), -1);
}

TEST(LauncherCommandLine, LanguageAndMessage)
{
    // The language is "eng" unless given, and it is lowered. The code has to be joined to the
    // switch: as a separate argument it is not picked up and the language is empty. A code of 100
    // letters is cut to 63.
    EXPECT_EQ(ParseLauncherCommandLine({}).language, "eng");
    EXPECT_EQ(ParseLauncherCommandLine({"--langDEU"}).language, "deu");
    EXPECT_EQ(ParseLauncherCommandLine({"--lang", "deu"}).language, "");
    EXPECT_EQ(ParseLauncherCommandLine({"--lang" + std::string(100, 'x')}).language.size(), 63u);
    // The message as a shell passes it (quotes taken off), in one argument
    // with its quotes, and as a quoted argument of its own.
    const struct
    {
        std::vector<std::string> args;
        // The text expected after the quotes are taken off and the letters lowered. In the
        // single-argument case the closing quote ends the message, so "--langdeu" is not part of
        // it.
        const char* shown;
    } messages[] = {
        {{"--message", "Disk FULL"}, "disk full"},
        {{"--langDEU", "--message", "Disk FULL", "--other"}, "disk full"},
        {{"--message \"Disk FULL\" --langdeu"}, "disk full"},
        {{"--message", "\"Hello World\""}, "hello world"},
        {{"--message"}, ""},
    };
    for (const auto& item : messages)
    {
        const SLauncherOptions message = ParseLauncherCommandLine(item.args);
        // A switch with no text after it still counts as a message, an empty one, so hasMessage is
        // what tells that apart from no message at all.
        EXPECT_TRUE(message.hasMessage) << item.shown;
        EXPECT_EQ(message.message, item.shown);
    }
    EXPECT_FALSE(ParseLauncherCommandLine({"--langdeu"}).hasMessage);
    EXPECT_EQ(ParseLauncherCommandLine({"--langDEU", "--message", "x"}).language, "deu");
    // A code that could lead to another folder is refused, and so is an empty one.
    EXPECT_FALSE(IsSafeLanguageCode("../../etc/passwd"));
    EXPECT_FALSE(IsSafeLanguageCode(""));
    EXPECT_TRUE(IsSafeLanguageCode("eng"));
}
