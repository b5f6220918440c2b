// The launcher on the art the data generator makes: its pictures and looks,
// and a click on Play through the window's own mouse events.

#include "platform/Process.h"
#include "platform/Window.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"
#include "tests/updater/UpdaterFixtures.h"
#include "tools/datagen/DataGen.h"
#include "updater/ArtSetFile.h"
#include "updater/LauncherApp.h"
#include "updater/UIElement.h"
#include "updater/UpdateJob.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <set>
#include <thread>

using namespace updater;
using namespace updater_tests;

namespace
{

// Runs the launcher's builder alone into root; the bytes of the art file.
std::string GenerateLauncherArt(const std::filesystem::path& root)
{
    // EXPECT rather than ASSERT, because ASSERT can only leave a function that returns nothing. A
    // failed run therefore still reaches the read, and callers test the returned text for being
    // empty.
    std::string error;
    EXPECT_TRUE(datagen::GenerateOne(root.string(), "Launcher", error)) << error;
    return ReadFile(root / "data" / "updater.bin");
}

// All four edges are inclusive pixel positions, so a box from 10 to 15 is six pixels wide though
// right - left is 5.
struct HitBox
{
    // The box starts inside out, so the first hit sets all four edges. With no hit at all it stays
    // that way, and right < left is how a caller recognises an empty box.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    // The middle is rounded down: edges 10 and 15 give 12. It means nothing for an empty box.
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

// The box of every point a sprite's current frame is hit at.
HitBox FindHitBox(const CArtSetSprite& sprite)
{
    // The scan asks the sprite about each whole pixel of the launcher's area. A part of the sprite
    // outside that area is not seen, and the result holds only for the frame set at the time of
    // the call.
    HitBox box;
    for (int y = 0; y < CLauncherApp::kHeight; ++y)
        for (int x = 0; x < CLauncherApp::kWidth; ++x)
            if (sprite.HitTest(float(x), float(y)))
            {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// These are the names the sprites are looked up by in the generated file, so a button renamed in
// the generator has to be renamed here too.
const char* const kButtonNames[] = {"Play", "Publisher", "Ombrel", "Update", "Readme", "Exit"};

} // namespace

TEST(LauncherArt, GeneratedArtHasTheBackgroundAndSixLooksPerButton)
{
    // The two runs write to separate folders, so the second cannot pass merely by finding the
    // first one's file.
    testing_support::TempDir dir;
    const std::string bytes = GenerateLauncherArt(dir.Path() / "a");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(GenerateLauncherArt(dir.Path() / "b"), bytes) << "two runs give the same bytes";

    // The sprites below come from this file object, which is why it is released only after the
    // last of them has been used.
    CArtSetFile* file = CArtSetFile::Create();
    ASSERT_TRUE(file->LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    CArtSetSprite* background = file->CreateSprite("background");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetWidth(), CLauncherApp::kWidth);
    EXPECT_EQ(background->GetHeight(), CLauncherApp::kHeight);

    std::vector<HitBox> boxes;
    for (const char* name : kButtonNames)
    {
        SCOPED_TRACE(name);
        CArtSetSprite* button = file->CreateSprite(name);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button->GetFrameCount(), 6);
        // Every look differs from every other one.
        std::set<std::vector<uint16_t>> looks;
        // Each look is drawn on a fresh back buffer, so nothing of the previous frame shows
        // through its clear pixels. The set keeps equal pictures once: two identical looks among
        // the six would leave a size of 5.
        for (int frame = 0; frame < 6; ++frame)
        {
            CBackBuffer target(CLauncherApp::kWidth, CLauncherApp::kHeight);
            button->SetFrame(frame);
            button->Draw(&target, 0, 0);
            looks.insert(target.pixels);
        }
        EXPECT_EQ(looks.size(), 6u);

        // The loop above leaves the sprite on frame 5, and the hit test looks at the current
        // frame, so the normal look is put back before measuring.
        button->SetFrame(0);
        const HitBox box = FindHitBox(*button);
        // Stops here when the sprite was hit nowhere, since the corner and centre checks below
        // would then use meaningless points.
        ASSERT_GE(box.right, box.left);
        // The edges are inclusive, so more than 40 means at least 42 pixels across, and more than
        // 20 below means at least 22 down.
        EXPECT_GT(box.right - box.left, 40);
        EXPECT_GT(box.bottom - box.top, 20);
        // Hit by pixel: the clear corners inside the rectangle miss, the
        // rim's middle and the face hit.
        EXPECT_FALSE(button->HitTest(float(box.left), float(box.top)));
        EXPECT_FALSE(button->HitTest(float(box.right), float(box.bottom)));
        EXPECT_TRUE(button->HitTest(float(box.left), float(box.CentreY())));
        EXPECT_TRUE(button->HitTest(float(box.CentreX()), float(box.CentreY())));
        // Each button is compared with those before it, which covers each pair once. Two boxes are
        // apart when one ends before the other begins on either axis. The comparisons are strict
        // because edges are inclusive: a right edge of 99 beside a left edge of 100 passes, while
        // two edges at 100 share a column and fail.
        for (const HitBox& other : boxes)
            EXPECT_TRUE(box.top > other.bottom || box.bottom < other.top ||
                        box.left > other.right || box.right < other.left)
                << "buttons do not overlap";
        boxes.push_back(box);
    }
    CArtSetFile::Release(file);
}

namespace
{

// The launcher in a real (headless) window, fed by the window's own events.
class LauncherWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseBuiltInTexts();
        // The clock is replaced before a test builds its launcher, so that the launcher's steps
        // depend only on how far the test advances m_Clock.
        platform::SetClock(&m_Clock);
        m_Folder = m_Dir.Path() / "program";
        ASSERT_FALSE(GenerateLauncherArt(m_Folder).empty());
        platform::WindowDesc desc;
        desc.title = "launcher";
        desc.width = 400;
        desc.height = 300;
        ASSERT_TRUE(
            m_Window.Create(desc,
                            [this](platform::Window& self, const platform::WindowMessage& message)
                            {
                                // The window exists before a test makes its launcher and outlives
                                // it in TearDown, so messages can arrive while there is none. The
                                // default procedure runs in either case.
                                if (m_pApp)
                                    m_pApp->HandleWindowMessage(message);
                                return platform::DefaultWindowProcedure(self, message);
                            }));
        m_Window.Show();
    }
    void TearDown() override
    {
        // The launcher was given a pointer to the window, so it goes first. The clock is taken out
        // last, before the fixture's m_Clock is destroyed.
        m_pApp.reset();
        m_Window.Destroy();
        platform::SetClock(nullptr);
    }

    uint32_t WindowId()
    {
        // SDL events name their window by id, so the made-up mouse events need this one to be
        // matched to the launcher's window.
        return SDL_GetWindowID(static_cast<SDL_Window*>(m_Window.GetNativeHandle()));
    }

    // Only queues the event; the launcher learns of it in the next Step. Any type other than
    // motion is filled in as a left button event.
    void PushMouse(uint32_t type, int x, int y)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION)
        {
            // SDL_Event is a union, so only the member that belongs to the type is filled in.
            e.motion.windowID = WindowId();
            e.motion.x = x;
            e.motion.y = y;
        }
        else
        {
            e.button.windowID = WindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }

    // Dispatches what waits, then runs one 33 ms step.
    void Step()
    {
        // SDL's events are first turned into window messages, and then the queue is emptied, so
        // the launcher has heard the input before its frame runs. A test must have created m_pApp
        // by now.
        platform::PumpEvents();
        platform::WindowMessage message;
        while (platform::PeekMessage(message, nullptr))
            platform::DispatchMessage(message);
        // 34 ms is just over one 33 ms step and well short of two.
        m_Clock.Advance(34);
        m_pApp->Frame();
    }

    // The pointer is moved first, as a real mouse would be. Press and release fall in different
    // steps so that the pressed state is seen, and the third step gives the launcher a frame after
    // the release.
    void ClickAt(int x, int y)
    {
        PushMouse(SDL_MOUSEMOTION, x, y);
        PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
        Step();
        PushMouse(SDL_MOUSEBUTTONUP, x, y);
        Step();
        Step();
    }

    testing_support::TempDir m_Dir;
    testing_support::ManualClock m_Clock;
    std::filesystem::path m_Folder;
    platform::Window m_Window;
    std::unique_ptr<CLauncherApp> m_pApp;
};

} // namespace

// The window opens at 400 x 300 and takes the background's size once the
// art is read: placed where only the smaller one fits, it is moved back
// onto the display whole.
TEST_F(LauncherWindowTest, TheWindowGrownToItsBackgroundStaysOnTheDisplay)
{
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    // The 400 x 300 window fits here with 50 pixels to spare on both axes. On a 1024 x 768 display
    // at the origin it stands at (574, 418) and ends at (974, 718).
    m_Window.SetPosition(display.x + display.w - 450, display.y + display.h - 350);
    m_pApp = std::make_unique<CLauncherApp>(m_Folder.string());
    m_pApp->SetWindow(&m_Window);
    ASSERT_TRUE(m_pApp->Initialize());
    int x = 0, y = 0, width = 0, height = 0;
    // The position is asked of SDL itself, so the check rests on where the window really is and
    // not on what was requested.
    SDL_GetWindowPosition(static_cast<SDL_Window*>(m_Window.GetNativeHandle()), &x, &y);
    m_Window.GetClientSize(width, height);
    EXPECT_EQ(width, CLauncherApp::kWidth);
    EXPECT_EQ(height, CLauncherApp::kHeight);
    EXPECT_GE(x, display.x);
    EXPECT_GE(y, display.y);
    EXPECT_LE(x + width, display.x + display.w);
    EXPECT_LE(y + height, display.y + display.h);
}

TEST_F(LauncherWindowTest, ClickingPlayOnTheGeneratedArtStartsTheGame)
{
    const std::filesystem::path marker = m_Dir.Path() / "started";
    // A shell script stands in for the game. Its only effect is the marker file, whose existence
    // proves that it was run; the quotes keep a path with spaces in one piece.
    WriteFile(m_Folder / "Tessaro", "#!/bin/sh\necho started > '" + marker.string() + "'\n");
    chmod((m_Folder / "Tessaro").c_str(), 0755);

    m_pApp = std::make_unique<CLauncherApp>(m_Folder.string());
    m_pApp->SetWindow(&m_Window);
    ASSERT_TRUE(m_pApp->Initialize());
    int width = 0, height = 0;
    m_pApp->GetWindowSize(width, height);
    EXPECT_EQ(width, CLauncherApp::kWidth) << "the window takes the background's size";
    EXPECT_EQ(height, CLauncherApp::kHeight);

    // The automatic update ends at once without "Updater.ini"; its status
    // window is dismissed, and the launcher takes input again.
    Step();
    ASSERT_NE(m_pApp->GetUpdateJob(), nullptr);
    // Waiting for the job first makes the result certain to be there when the dialog is pumped,
    // and the button can only be pressed after that.
    m_pApp->GetUpdateJob()->Join();
    m_pApp->GetUpdateJob()->PumpDialog();
    m_pApp->GetUpdateJob()->PressDialogButton();
    // The activation is reported by hand, so the clicks below do not depend on the focus coming
    // back by itself.
    m_pApp->SetActive(true);
    ASSERT_FALSE(m_pApp->IsInputBlocked());

    CUIElement* play = m_pApp->GetManager().FindElementById(kCommandPlay);
    ASSERT_NE(play, nullptr);
    // The test reads its own copy of the art to learn where the button lies. The box is plain
    // numbers, so it stays usable after the file is released.
    CArtSetFile* art = CArtSetFile::Create();
    ASSERT_TRUE(art->Load((m_Folder / "data" / "updater.bin").string()));
    const HitBox box = FindHitBox(*art->CreateSprite("Play"));
    CArtSetFile::Release(art);

    // A click on a clear corner of the button misses it.
    ClickAt(box.left, box.top);
    EXPECT_FALSE(m_pApp->IsQuitRequested());
    EXPECT_EQ(play->GetState(), kStateNormal);

    // Pointing at it highlights it, and the picture shows another look.
    PushMouse(SDL_MOUSEMOTION, box.CentreX(), box.CentreY());
    // The motion is only queued at this point, so the back buffer still holds the normal look for
    // the comparison after the step.
    const uint16_t normal = m_pApp->GetBackBuffer().At(box.CentreX(), box.top + 1);
    Step();
    EXPECT_EQ(play->GetState(), kStateHighlighted);
    EXPECT_NE(m_pApp->GetBackBuffer().At(box.CentreX(), box.top + 1), normal);

    ClickAt(box.CentreX(), box.CentreY());
    EXPECT_TRUE(m_pApp->IsQuitRequested());
    // The game is a separate process and may write its marker after the launcher has asked to
    // quit. The wait uses the real clock, because the manual one does not move by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
}
