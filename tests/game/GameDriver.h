#pragma once

// Plays the real game headless, as a player would: the program's start-up on
// the generated data set, one frame of the manual clock at a time, and input
// only as SDL events through the game window and the input manager. Screens
// are found on the world's layer stack by name, elements of their 3D UI by
// name within a named group, and clicked where the picture shows them.

#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedDataHome.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class C3DUIElement;
class C3DUIManager;
class CGameActionLayer;
class CWinGameApp;

namespace testing_support
{

// The in-game screen class of a game type 1-20; empty for other values.
std::string GameScreenClass(int32_t type);

// The demangled class of a layer ("CSplash"), without an anonymous
// namespace's prefix.
std::string LayerClassName(CGameActionLayer& layer);

// A captured frame: the picture the game drew, by game-screen pixel.
struct CFramePicture
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb; // rows top-down, the image's own size
    // Where the game screen's origin lies in the image (letterboxing).
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    bool IsEmpty() const { return argb.empty(); }
    // The colour (0xRRGGBB) at a game-screen point; 0 outside the image.
    // Inline: the picture checks ask it of every pixel.
    uint32_t At(int32_t x, int32_t y) const
    {
        const int64_t ix = int64_t(x) + offsetX;
        const int64_t iy = int64_t(y) + offsetY;
        if (ix < 0 || iy < 0 || ix >= int64_t(width) || iy >= int64_t(height))
            return 0;
        return argb[size_t(iy) * width + size_t(ix)] & 0x00FFFFFFu;
    }
};

// A piece as the picture shows it: the rectangle round the pixels it draws
// and their middle, in game-screen pixels.
struct CDrawnPiece
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;
    int32_t x = 0;
    int32_t y = 0;
    int64_t pixels = 0;
};

class CGameDriver
{
public:
    // One world tick per frame.
    static constexpr int kFrameMs = 32;
    static constexpr int kDefaultBudget = 600;
    static constexpr uint32_t kDefaultSeed = 20240607u;

    // The data set the generator makes, written once per test program into
    // a temporary folder that lives until the program ends. Empty when the
    // generator failed (the test then fails with its reason).
    static const std::filesystem::path& GeneratedData();
    static const std::string& GeneratedDataError();
    // The set the build generated (the root holding its data folder), to
    // read only; empty without one. Its stamp file (kBuiltDataStamp, in the
    // data folder) is the build's, not the generator's, and no copy holds it.
    static std::filesystem::path BuiltDataSet();
    static constexpr const char* kBuiltDataStamp = "datagen.stamp";
    // A copy of a data set, for tests that break one, each file with its
    // last write time. Paths in leaveOut are relative to root and compare
    // without case.
    static bool CopyDataSet(const std::filesystem::path& from, const std::filesystem::path& to,
                            const std::vector<std::string>& leaveOut);

    CGameDriver();
    ~CGameDriver(); // stops a running game
    CGameDriver(const CGameDriver&) = delete;
    CGameDriver& operator=(const CGameDriver&) = delete;

    // Starts the game as the program does, with the working folder at the
    // data set's root (the generated one by default) and the save folder in
    // this driver's own temporary folder, which a later Start keeps.
    ::testing::AssertionResult Start(const std::filesystem::path& dataRoot = {},
                                     uint32_t seed = kDefaultSeed);
    // Quits the application and puts the working folder back.
    void Stop();
    bool IsRunning() const { return m_pApp != nullptr; }

    // One frame: the window's messages to the input manager, then the clock
    // one frame on and the application's frame. False once the game ended.
    // The frame's picture is not rasterized: only the frames a check reads
    // are (DrawFrame, CaptureFrame, SaveFrame, a screen's arrival in
    // WaitForLayer), since rasterizing in software is most of a frame's
    // cost. The game's drawing code still runs every frame.
    bool Frame();
    bool RunFrames(int count);
    // One frame drawn and presented as the player sees it; a check that
    // reads the picture (or what drawing leaves behind) asks for it.
    bool DrawFrame();
    // Draws every frame from now on (or again only those asked for). The
    // environment variable TESSARO_TEST_DRAW_EVERY_FRAME=1 turns it on for
    // every driver, to tell a fault of the undrawn frames from the game's.
    void SetDrawEveryFrame(bool draw) { m_bDrawEveryFrame = draw; }
    bool GetDrawEveryFrame() const { return m_bDrawEveryFrame; }
    int GetFrameCount() const { return m_Frames; }
    int GetDrawnFrameCount() const { return m_DrawnFrames; }

    // The top layer of the stack that is not leaving; null without one.
    CGameActionLayer* GetTopLayer() const;
    // Its class (or "<empty stack>").
    std::string GetTopLayerName() const;
    // Whether a layer answers to the name: its class or its GetName, without case.
    static bool LayerIsNamed(CGameActionLayer& layer, const std::string& name);
    // Runs frames until a layer of that name is on top, within the budget;
    // then one drawn frame more, so that it has drawn. On a time-out the message
    // names the screen waited for, the one before it and what is on top,
    // and the frame is saved as a BMP (SavedFramePath).
    ::testing::AssertionResult WaitForLayer(const std::string& name,
                                            int frameBudget = kDefaultBudget);
    // Runs frames until the predicate holds; false on a time-out.
    template <typename F>
    bool WaitUntil(F&& predicate, int frameBudget = kDefaultBudget)
    {
        for (int i = 0; i < frameBudget; ++i)
        {
            if (predicate())
                return true;
            if (!Frame())
                return predicate();
        }
        return predicate();
    }
    const std::string& GetLastScreen() const { return m_LastScreen; }
    const std::filesystem::path& GetSavedFramePath() const { return m_SavedFrame; }

    // The 3D UI of a layer (the top one by default); null for a layer without one.
    C3DUIManager* GetUIManager(CGameActionLayer* layer = nullptr) const;
    // Every 3D UI the layer shows: its own and, on an in-game screen, the
    // common elements over the board.
    std::vector<C3DUIManager*> GetUIManagers(CGameActionLayer* layer = nullptr) const;
    // An element by name (without case) inside the named group (any depth;
    // an empty group searches the whole UI) of the layer's 3D UIs.
    C3DUIElement* FindElement(const std::string& group, const std::string& name,
                              CGameActionLayer* layer = nullptr) const;
    // The centre of the points of the game screen over which the element
    // answers IsPointOverYou, scanned on a pixel grid; false when none.
    // Only the grid points whose pick ray passes near the element's
    // geometry are asked (the pick tests every face of its node).
    static bool FindElementCentre(C3DUIElement& element, int32_t& x, int32_t& y);
    // The same search; with everyPoint every grid point is asked.
    static bool ScanElementCentre(C3DUIElement& element, int32_t& x, int32_t& y, bool everyPoint);
    // Clicks an element where it shows. Fails when the group, the element
    // or any point over it is missing.
    ::testing::AssertionResult Click(const std::string& group, const std::string& name,
                                     CGameActionLayer* layer = nullptr);
    // Where an element is drawn, found on the pictures alone, as a player
    // finds it: the pixels that change when its node is left out of one
    // frame and that the frames just before and just after show alike
    // (what moves by itself does not count). Its pick is not asked. False
    // when leaving it out changes nothing: it does not show. The pointer
    // is moved to a corner first, so that no hover look is taken for it.
    bool FindDrawnPiece(C3DUIElement& element, CDrawnPiece& piece);
    // Clicks an element in the middle of what it draws (FindDrawnPiece),
    // not where its pick answers: a click a player would make. Fails when
    // the element is missing or does not show.
    ::testing::AssertionResult ClickDrawn(const std::string& group, const std::string& name,
                                          CGameActionLayer* layer = nullptr);
    // A left click at a game-screen point: move there, press, a frame,
    // release, a frame.
    void ClickPoint(int32_t x, int32_t y);
    void MoveMouse(int32_t x, int32_t y);
    // The left button pressed (or released) at a game-screen point, without
    // moving there first, and a frame: drags are a press, moves and a
    // release.
    void MouseButton(int32_t x, int32_t y, bool down);
    // Presses the left button at one point, moves to the other in steps
    // (a frame each) with the button held, and releases it there.
    void DragPoint(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int steps = 4);
    // A key pressed and released, with a frame after.
    void PressKey(SDL_Scancode key);
    // Each character as a keyboard gives it (key down, its text, key up),
    // a frame after each.
    void TypeText(const std::string& text);

    // The picture of the next frame (the game runs one frame for it).
    CFramePicture CaptureFrame();
    // Saves the next frame as a BMP under the output folder; its path, or
    // empty when it could not be written.
    std::filesystem::path SaveFrame(const std::string& name);
    // Where saved frames go: $TESSARO_TEST_OUTPUT_DIR, else the folder the
    // test program started in.
    static std::filesystem::path GetOutputFolder();

    // Log lines since Start that report a missing element, a cue not found
    // or a file not found, without those that mention one of the allowed
    // texts (clips the game may go without).
    std::vector<std::string> GetProblemLines(const std::vector<std::string>& allowed = {}) const;
    // The log since the last Start (kept after Stop).
    std::vector<std::string> GetLogLines() const;

    CWinGameApp* GetApp() const { return m_pApp; }
    const std::filesystem::path& GetSaveFolder() const { return m_Home.Path(); }
    ManualClock& GetClock() { return m_Clock; }

private:
    bool RunFrame(bool draw);
    void PumpWindow();
    uint32_t GetWindowId() const;
    void GameToClient(int32_t x, int32_t y, int32_t& cx, int32_t& cy) const;

    ScopedDataHome m_Home;
    ManualClock m_Clock;
    CWinGameApp* m_pApp = nullptr;
    // Lives from Start to Stop only: captures must end in the reverse order
    // of their starts.
    std::unique_ptr<LogCapture> m_pLog;
    std::vector<std::string> m_StoppedLog;
    std::filesystem::path m_PreviousFolder;
    std::filesystem::path m_SavedFrame;
    std::string m_LastScreen = "the start";
    int m_Frames = 0;
    int m_DrawnFrames = 0;
    bool m_bDrawEveryFrame = false;
};

} // namespace testing_support
