// The test driver itself, on the started game and a screen of the generated
// data set: layers waited for by name, elements clicked by name within their
// group, typed text reaching the layers as the input manager's events, and
// the time-out's message and saved frame.
#include "tests/game/GameDriver.h"
#include "core/InputEvent.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/FairpickScreen.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "tests/support/TempDir.h"
#include "ui/3DUIElement.h"
#include "ui/3DUIManager.h"
#include "world/3DUIActionLayer.h"
#include "world/GameWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using testing_support::CGameDriver;

namespace
{
constexpr const char* kCasesMesh = "data/ui/shell/briefcaseselect/briefcaseselect.mesh";
constexpr uint32_t kProbeClear = 0xFF204060u;
constexpr uint32_t kCoverClear = 0x603010u;

// A screen of the generated set that loads its UI as screens do, when the
// world pushes it, and writes down the typed characters that reach it.
class CDriverProbeScreen : public C3DUIActionLayer
{
public:
    // Without its UI, it only clears the screen.
    explicit CDriverProbeScreen(bool withUI = true) : m_bWithUI(withUI)
    {
        SetModal(true);
        SetClearBeforeDrawing(true);
        SetClearColour(kProbeClear);
    }
    void Activate(bool flag) override
    {
        C3DUIActionLayer::Activate(flag);
        if (flag && m_bWithUI && !Get3DUIManager())
            LoadUI(kCasesMesh, true);
    }
    void HandleInputEvent(CInputEvent* event) override
    {
        if (event->m_Control == kTypedKeyControl && event->m_Y > 0.0f)
            m_Typed += char(event->m_Y);
        C3DUIActionLayer::HandleInputEvent(event);
    }
    void Render(CRenderContext* context, CLockedSurfaceInfo** backBufferLock) override
    {
        ++m_Renders;
        C3DUIActionLayer::Render(context, backBufferLock);
    }
    std::string m_Typed;
    int m_Renders = 0;
    bool m_bWithUI = true;
};

// An in-game screen over the same board, with the common elements.
class CDriverGameScreen : public CFairpickScreen
{
public:
    void Activate(bool flag) override
    {
        CFairpickScreen::Activate(flag);
        if (flag && !Get3DUIManager())
            LoadCommonElements(nullptr, kCasesMesh);
    }
};

// Saved frames go to this test's own folder.
class ScopedOutputFolder
{
public:
    ScopedOutputFolder()
    {
        if (const char* old = std::getenv("TESSARO_TEST_OUTPUT_DIR"))
        {
            m_bHadOld = true;
            m_Old = old;
        }
        setenv("TESSARO_TEST_OUTPUT_DIR", m_Dir.Path().c_str(), 1);
    }
    ~ScopedOutputFolder()
    {
        if (m_bHadOld)
            setenv("TESSARO_TEST_OUTPUT_DIR", m_Old.c_str(), 1);
        else
            unsetenv("TESSARO_TEST_OUTPUT_DIR");
    }
    const std::filesystem::path& Path() const { return m_Dir.Path(); }

private:
    testing_support::TempDir m_Dir;
    bool m_bHadOld = false;
    std::string m_Old;
};

class GameDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Driver.Start());
        // The splash hands over to the menu over its background; the probes
        // run alone, so that nothing of the shell takes their clicks.
        ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 300));
        CFairpickWorld* world = CFairpickWorld::GetInstance();
        world->ClearPopups();
        world->RemoveBackground();
        world->RemoveAllLayers(false);
        m_Driver.RunFrames(1);
    }

    CDriverProbeScreen* PushProbe()
    {
        auto* probe = new CDriverProbeScreen();
        GetGameWorld()->PushLayer(probe);
        return probe;
    }

    CGameDriver m_Driver;
};

TEST_F(GameDriver, FindsElementsByNameWithinTheirGroupAndClicksWhereTheyShow)
{
    CDriverProbeScreen* probe = PushProbe();
    ASSERT_TRUE(m_Driver.WaitForLayer("CDriverProbeScreen", 10));
    ASSERT_EQ(m_Driver.GetTopLayer(), probe);

    // The same name in two groups: each group gives its own; names compare
    // without case.
    C3DUIElement* tournament = m_Driver.FindElement("BUTG_TOURNAMENT", "BUT_03");
    C3DUIElement* practice = m_Driver.FindElement("ButG_Practice", "but_03");
    C3DUIElement* group = m_Driver.FindElement("", "ButG_Practice");
    ASSERT_NE(tournament, nullptr);
    ASSERT_NE(practice, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_NE(tournament, practice);
    EXPECT_EQ(m_Driver.FindElement("ButG_Tournament", "but_20"), nullptr);
    EXPECT_EQ(m_Driver.FindElement("ButG_Nowhere", "but_03"), nullptr);

    // The cases lie on a board of five columns: case 3 is right of centre
    // on the top row.
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*tournament, x, y));
    EXPECT_NEAR(x, 500, 6);
    EXPECT_NEAR(y, 170, 6);

    // As the case selection does in a tournament: the practice cases hide.
    group->SetState(UIState::kHidden);
    m_Driver.Frame();
    ASSERT_TRUE(m_Driver.Click("ButG_Tournament", "but_03"));
    EXPECT_TRUE(tournament->IsSelected()) << tournament->GetState();
    EXPECT_FALSE(practice->IsSelected());
    EXPECT_FALSE(m_Driver.FindElement("ButG_Tournament", "but_04")->IsSelected());

    // What a click cannot find is named.
    const ::testing::AssertionResult missing = m_Driver.Click("ButG_Tournament", "but_99");
    EXPECT_FALSE(missing);
    EXPECT_STREQ(missing.message(),
                 "element but_99 of ButG_Tournament is missing from screen CDriverProbeScreen");
    const ::testing::AssertionResult noGroup = m_Driver.Click("ButG_Lost", "but_03");
    EXPECT_STREQ(noGroup.message(), "group ButG_Lost is missing from screen CDriverProbeScreen");
}

TEST_F(GameDriver, ClicksTheCommonElementsOverAnInGameScreensBoard)
{
    auto* screen = new CDriverGameScreen();
    GetGameWorld()->PushLayer(screen);
    ASSERT_TRUE(m_Driver.WaitForLayer("CDriverGameScreen", 10));
    EXPECT_EQ(m_Driver.GetUIManagers().size(), 2u);
    EXPECT_NE(m_Driver.FindElement("ButG_Tournament", "but_03"), nullptr); // the board
    ASSERT_FALSE(screen->IsPanelExpanded());
    ASSERT_TRUE(m_Driver.Click("", "but_expand"));
    EXPECT_TRUE(screen->IsPanelExpanded());
    m_Driver.RunFrames(20); // the panel slides out
    ASSERT_TRUE(m_Driver.Click("", "but_quit"));
    EXPECT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 10));
}

// The search asks only the grid points near an element's geometry, and
// finds the centre that asking every point finds: the board's cases and
// their marks, the side panel's common elements, a case hidden with its
// group and an element without a pick node.
TEST_F(GameDriver, TheCentreSearchFindsWhatAskingEveryPointFinds)
{
    auto* screen = new CDriverGameScreen();
    GetGameWorld()->PushLayer(screen);
    ASSERT_TRUE(m_Driver.WaitForLayer("CDriverGameScreen", 10));
    ASSERT_TRUE(m_Driver.Click("", "but_expand"));
    m_Driver.RunFrames(20);
    m_Driver.FindElement("", "ButG_Practice")->SetState(UIState::kHidden);
    m_Driver.Frame();

    // Asking every point of a group is seconds: the cases stand for it.
    const std::pair<const char*, const char*> kElements[] = {{"ButG_Tournament", "but_07"},
                                                             {"ButG_Tournament", "but_19"},
                                                             {"", "node_question_12"},
                                                             {"ButG_Practice", "but_03"},
                                                             {"", "but_quit"},
                                                             {"", "but_scores"},
                                                             {"", "camera"}};
    int found = 0;
    for (const auto& [group, name] : kElements)
    {
        C3DUIElement* element = m_Driver.FindElement(group, name);
        ASSERT_NE(element, nullptr) << name;
        int32_t x = -1, y = -1, everyX = -1, everyY = -1;
        const bool near = CGameDriver::ScanElementCentre(*element, x, y, false);
        const bool every = CGameDriver::ScanElementCentre(*element, everyX, everyY, true);
        EXPECT_EQ(near, every) << name;
        EXPECT_EQ(x, everyX) << name;
        EXPECT_EQ(y, everyY) << name;
        found += every ? 1 : 0;
    }
    EXPECT_EQ(found, 6); // all but the camera
}

TEST_F(GameDriver, CapturedFrameShowsTheScreenWhereItsElementsAre)
{
    PushProbe();
    ASSERT_TRUE(m_Driver.WaitForLayer("CDriverProbeScreen", 10));
    C3DUIElement* button = m_Driver.FindElement("ButG_Tournament", "but_07");
    ASSERT_NE(button, nullptr);
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*button, x, y));
    m_Driver.MoveMouse(5, 595); // the cursor away from what is read

    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_EQ(picture.width, 800u);
    EXPECT_EQ(picture.height, 600u);
    EXPECT_NE(picture.At(x, y), kProbeClear & 0xFFFFFFu);
    EXPECT_EQ(picture.At(-1, 0), 0u);
}

// The colour at a point of the back buffer as it stands, without a frame.
uint32_t BackBufferPixel(uint32_t x, uint32_t y)
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    CLockedSurfaceInfo* locked = rasterizer ? rasterizer->LockBackBuffer() : nullptr;
    if (!locked || !locked->m_Bits)
        return 0xDEADu;
    const auto* row = static_cast<const uint8_t*>(locked->m_Bits) + size_t(y) * locked->m_Pitch;
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
    rasterizer->UnlockBackBuffer();
    return pixel;
}

TEST_F(GameDriver, OnlyTheFramesAskedForReachThePicture)
{
    PushProbe();
    m_Driver.SetDrawEveryFrame(false);
    ASSERT_TRUE(m_Driver.DrawFrame());
    const uint32_t probe = BackBufferPixel(1, 1);
    ASSERT_NE(probe, kCoverClear);
    // Frames in between run the game's drawing code, but the picture stays
    // as the last drawn frame left it: a layer that clears the whole screen
    // shows only once a frame is drawn.
    auto* cover = new CDriverProbeScreen(false);
    cover->SetClearColour(0xFF000000u | kCoverClear);
    GetGameWorld()->PushLayer(cover);
    const int drawn = m_Driver.GetDrawnFrameCount();
    const uint32_t ticks = GetGameWorld()->GetTickCount();
    ASSERT_TRUE(m_Driver.RunFrames(5));
    EXPECT_GT(GetGameWorld()->GetTickCount(), ticks);
    EXPECT_EQ(m_Driver.GetDrawnFrameCount(), drawn);
    EXPECT_GE(cover->m_Renders, 5);
    EXPECT_EQ(BackBufferPixel(1, 1), probe);
    const platform::CGfxDevice* device = GetD3DRasterizer()->GetGfxDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->AreDrawsDiscarded()) << "left on after the frame";
    EXPECT_EQ(m_Driver.CaptureFrame().At(1, 1), kCoverClear);
    EXPECT_EQ(BackBufferPixel(1, 1), kCoverClear);
    EXPECT_EQ(m_Driver.GetDrawnFrameCount(), drawn + 1);
    m_Driver.SetDrawEveryFrame(true);
    ASSERT_TRUE(m_Driver.RunFrames(3));
    EXPECT_EQ(m_Driver.GetDrawnFrameCount(), drawn + 4);
}

TEST_F(GameDriver, TypedTextAndKeysReachTheTopLayerThroughTheInputManager)
{
    CDriverProbeScreen* probe = PushProbe();
    ASSERT_TRUE(m_Driver.WaitForLayer("CDriverProbeScreen", 10));
    m_Driver.TypeText("QUILTER ab1");
    EXPECT_EQ(probe->m_Typed, "QUILTER ab1");
}

TEST_F(GameDriver, ATimeOutNamesTheScreensAndSavesTheFrame)
{
    ScopedOutputFolder output;
    PushProbe();
    ASSERT_TRUE(m_Driver.WaitForLayer("cdriverprobescreen", 10)); // without case
    EXPECT_EQ(m_Driver.GetLastScreen(), "cdriverprobescreen");

    const ::testing::AssertionResult result = m_Driver.WaitForLayer("CMainScreen", 7);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_EQ(message.rfind("screen CMainScreen did not appear after cdriverprobescreen; top of "
                            "stack: CDriverProbeScreen, 7 frames",
                            0),
              0u)
        << message;

    // The frame beside the log: a picture of the game's size.
    const std::filesystem::path saved = m_Driver.GetSavedFramePath();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.parent_path(), output.Path());
    EXPECT_EQ(saved.extension(), ".bmp");
    EXPECT_NE(message.find(saved.string()), std::string::npos);
    std::ifstream in(saved, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(platform::GfxDecodeImageFile(bytes.data(), bytes.size(), width, height, argb));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
}

TEST_F(GameDriver, AGameThatEndsStopsTheWaitAndARestartKeepsTheSaveFolder)
{
    const std::filesystem::path saves = m_Driver.GetSaveFolder();
    GetGameWorld()->RemoveAllLayers(true);
    const ::testing::AssertionResult result = m_Driver.WaitForLayer("CSplash", 50);
    EXPECT_FALSE(result);
    EXPECT_LT(m_Driver.GetFrameCount(), 5); // the empty stack ended the program
    EXPECT_FALSE(m_Driver.Frame());

    m_Driver.Stop();
    ASSERT_TRUE(m_Driver.Start());
    EXPECT_EQ(m_Driver.GetSaveFolder(), saves);
    EXPECT_TRUE(m_Driver.WaitForLayer("CSplash", 5));
}
} // namespace
