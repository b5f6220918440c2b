// The 3D UI's scroll bar on a small mesh of its own: a bar with a thumb
// whose "SlideMe" carries it across, and step buttons, driven by SDL mouse
// events through a window and the input manager.

#include "assets/SourceDataSet.h"
#include "core/InputMan.h"
#include "core/Win32MouseSampler.h"
#include "core/math/Vector2.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "tests/support/InputTestLayers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DScrollBar.h"
#include "ui/3DUIManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace testing_support;
using mesh_tool::UIAnimation;
using mesh_tool::UIMeshDesc;
using mesh_tool::UIPanel;

namespace
{
constexpr int kBarWidth = 320;
constexpr int kBarHeight = 240;
// The root camera five units away with a 90-degree view on 320 x 240: a
// unit is 32 pixels, and a panel at y hangs 32 * y pixels left of the
// centre. The thumb's one-second slide runs from y = 2.5 towards y = -2.5,
// screen x 80 towards 240; its last pose is its last frame, a thirtieth of a
// second before the end.
constexpr int kBarCentreY = kBarHeight / 2;
constexpr float kTrackLeftX = 80.0f;
constexpr float kSlidePixels = 160.0f;
constexpr float kTrackPixels = kSlidePixels * 29.0f / 30.0f;
constexpr int kIncX = kBarWidth / 2 + 128; // y = -4
constexpr int kDecX = kBarWidth / 2 - 128; // y = 4
// 0.02 of the track is about three pixels, which covers the fraction of a pixel that TrackX cuts
// off, under 0.007 of the track.
constexpr float kPositionTolerance = 0.02f;

// The screen x at which the pointer stands for a given value. It scales by the reachable track,
// not the full slide: 0.75 gives about 80 + 116 = 196, and 1 gives 234, where the thumb's last
// pose is.
int TrackX(float fraction)
{
    return int(kTrackLeftX + kTrackPixels * fraction);
}

// Passes the three mouse messages these tests use to the sampler, which feeds the input manager;
// everything else gets the default handling.
intptr_t ScrollBarWindowProcedure(platform::Window& window, const platform::WindowMessage& message)
{
    switch (message.type)
    {
    case platform::WindowMessageType::MouseMove:
    case platform::WindowMessageType::LButtonDown:
    case platform::WindowMessageType::LButtonUp:
        return CWin32MouseSampler::HandleMouseMessage(window, message);
    default:
        return platform::DefaultWindowProcedure(window, message);
    }
}

// A bar of the given extra property text: a square of side 6 picked by a
// collision square of its own, the thumb "Nub" and, with buttons, the step
// buttons beside it.
UIMeshDesc ScrollBarMesh(const std::string& more, bool thumb = true, bool buttons = true)
{
    // The extra text is appended straight after the ID line, so each property in it must begin
    // with its own newline.
    UIMeshDesc desc;
    desc.rootCamera = true;
    UIPanel bar{"bar", {"type=scroll bar\nID=HScroll" + more}, 0, 0, 6};
    bar.collision = true;
    // The bar has to be pushed first: the other panels name it as their parent by index 0.
    desc.panels.push_back(bar);
    if (thumb)
    {
        // The thumb is 0.5 units wide, 16 pixels, so a press within about 8 pixels of its centre
        // lands on it and anything further along the track does not.
        UIPanel nub{"nub", {"type=node\nID=Nub"}, 0, 0, 0.5f};
        nub.parent = 0;
        nub.animations = {UIAnimation{"SlideMe", 1.0f, 0, 2.5f, 0, -2.5f, 0}};
        desc.panels.push_back(nub);
    }
    if (buttons)
    {
        // The bar reaches 3 units, 96 pixels, either side of the centre. At 4 units out and 1
        // wide, the buttons lie clear of it, so a press hits one or the other.
        UIPanel inc{"inc", {"type=button\nID=IncButton"}, -4, 0, 1};
        inc.parent = 0;
        UIPanel dec{"dec", {"type=button\nID=DecButton"}, 4, 0, 1};
        dec.parent = 0;
        desc.panels.push_back(inc);
        desc.panels.push_back(dec);
    }
    return desc;
}

// Sends real SDL events down the whole path: window, mouse sampler, input manager, UI manager,
// scroll bar. A test calls Load first, which sets m_pBar, then moves time and the mouse with Step,
// Move, Press and Release.
class ScrollBars : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::WindowDesc desc;
        desc.title = "scroll bars";
        desc.width = kBarWidth;
        desc.height = kBarHeight;
        ASSERT_TRUE(m_Window.Create(desc, ScrollBarWindowProcedure));
        // Pushed mouse events carry this id, which ties them to the test's window.
        m_WindowId = SDL_GetWindowID(static_cast<SDL_Window*>(m_Window.GetNativeHandle()));
        m_Host.m_Width = kBarWidth;
        m_Host.m_Height = kBarHeight;
        m_Input.SetHost(&m_Host);
        auto* mouse = new CWin32MouseSampler(&m_Input);
        // The same sampler serves as the mouse device and as the cursor's source, so clicks and
        // pointer position come from one place.
        m_Input.SetDevice(CInputMan::kMouseSlot, mouse);
        m_Input.SetCursorDevice(0, mouse);
        m_Input.AddBinding(CInputMan::kMouseSlot, CWin32MouseSampler::kCodeLeftButton, 1);
        m_Input.AddBinding(CInputMan::kMouseSlot, CWin32MouseSampler::kCodeMove, 4);
        SetWorldDataSet(&m_DataSet);
        // Creating the window can queue events of its own; they are dropped so that the first Step
        // sees only what the test pushed.
        DrainSdlEvents();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the manager goes first, while the data set, input device and
        // window it worked with are still there.
        m_Manager.reset();
        SetWorldDataSet(nullptr);
        m_Input.SetDevice(CInputMan::kMouseSlot, nullptr);
        m_Window.Destroy();
        DrainSdlEvents();
    }

    // Writes the mesh to disk and loads it back through a new manager. A failed assertion here
    // only leaves Load, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    // Loading again destroys the previous manager, and pointers to its elements must not be used
    // afterwards.
    void Load(const UIMeshDesc& desc)
    {
        // The counter gives each load its own file name, as one test may load many meshes.
        const std::string path =
            (m_Dir.Path() / ("bar" + std::to_string(++m_Loads) + ".mesh")).string();
        ASSERT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
        m_Manager = std::make_unique<C3DUIManager>();
        m_Manager->LoadUIMesh(path.c_str(), true);
        const CBox screen = {{0.0f, 0.0f, 0.0f}, {float(kBarWidth), float(kBarHeight), 1.0f}};
        m_Manager->SetViewport(&screen);
        // The cast yields null if the name is missing or the element is not a scroll bar, so the
        // assertion below covers both.
        m_pBar = dynamic_cast<C3DScrollBar*>(m_Manager->FindElementByNameAnyDepth("HScroll"));
        ASSERT_NE(m_pBar, nullptr);
    }
    // One frame: SDL events become window messages, dispatching them fills the input manager, its
    // events go to the UI, and only then does time advance. The tick therefore acts on this
    // frame's input.
    void Step(float dt)
    {
        platform::PumpEvents();
        platform::WindowMessage message;
        while (platform::PeekMessage(message, nullptr))
            platform::DispatchMessage(message);
        std::vector<CInputEvent> events;
        m_Input.GetEvents(events);
        for (CInputEvent& event : events)
            m_Manager->ProcessSingleCommand(event);
        // Without this the same events would be there for the next Step to deliver again.
        m_Input.ClearEvents();
        m_Manager->Tick(dt);
    }
    // The held flag puts the left button into the motion event's button mask, so a drag must pass
    // true. With the default dt the pointer moves but no time passes.
    void Move(int x, int y, bool held, float dt = 0.0f)
    {
        PushMouseMotion(x, y, 0, 0, held ? SDL_BUTTON_LMASK : 0, m_WindowId);
        Step(dt);
    }
    void Press(int x, int y)
    {
        PushMouseButton(SDL_BUTTON_LEFT, true, x, y, m_WindowId);
        // No time passes here, so a check after Press sees the immediate reaction and none of the
        // timed repeats.
        Step(0.0f);
    }
    void Release(int x, int y)
    {
        PushMouseButton(SDL_BUTTON_LEFT, false, x, y, m_WindowId);
        Step(0.0f);
    }
    // Where the thumb is drawn, in screen pixels across.
    float ThumbScreenX()
    {
        C3DUIElement* nub = m_pBar->FindElementByName("Nub");
        CMeshInstance* node = nub ? nub->GetMeshInstance() : nullptr;
        // -1 lies off the screen, so a missing thumb cannot pass for a real position.
        if (!node)
            return -1.0f;
        // Invalidating first makes the update recompute the matrices, so the position read is that
        // of the pose just set.
        node->InvalidateSubtree();
        node->UpdateWorldMatrix();
        // y to the left, 32 pixels a unit.
        return float(kBarWidth) / 2.0f - 32.0f * node->GetWorldXForm().position.y;
    }

    TempDir m_Dir;
    LogCapture m_Log;
    CSourceDataSet m_DataSet;
    platform::Window m_Window;
    Uint32 m_WindowId = 0;
    TestInputHost m_Host;
    CInputMan m_Input;
    std::unique_ptr<C3DUIManager> m_Manager;
    // Points into the element tree of m_Manager and is replaced by each Load.
    C3DScrollBar* m_pBar = nullptr;
    int m_Loads = 0;
};
} // namespace

TEST_F(ScrollBars, ValuesClampSnapToStopsAndPoseTheThumb)
{
    ASSERT_NO_FATAL_FAILURE(Load(ScrollBarMesh("\nstop_points=5")));
    EXPECT_STREQ(m_pBar->GetTypeName(), "Scroll Bar");
    EXPECT_EQ(m_pBar->GetStopCount(), 5);
    // Five stops leave four gaps, hence a step of 1 / 4.
    EXPECT_FLOAT_EQ(m_pBar->GetStep(), 0.25f);
    EXPECT_FALSE(m_pBar->IsDragging());
    EXPECT_TRUE(m_pBar->IsPagingDisabled());

    struct Case
    {
        float value;
        float stored;
        int32_t index;
    };
    // Values are clamped, then rounded to the nearest stop: 0.6 / 0.25 = 2.4 gives index 2 and
    // 0.5, while 0.9 / 0.25 = 3.6 gives index 4 and 1.
    const Case cases[] = {{1.7f, 1.0f, 4},  {-0.2f, 0.0f, 0}, {0.6f, 0.5f, 2},
                          {0.3f, 0.25f, 1}, {0.9f, 1.0f, 4},  {0.7f, 0.75f, 3}};
    for (const Case& c : cases)
    {
        m_pBar->SetPosition(c.value);
        EXPECT_FLOAT_EQ(m_pBar->GetPosition(), c.stored) << c.value;
        EXPECT_EQ(m_pBar->GetStopIndex(), c.index) << c.value;
        // The thumb rests where the value says along the track.
        EXPECT_NEAR(ThumbScreenX(), kTrackLeftX + std::min(kSlidePixels * c.stored, kTrackPixels),
                    0.5f)
            << c.value;
    }
    for (int32_t index = 0; index < 5; ++index)
    {
        m_pBar->SetStopIndex(index);
        EXPECT_FLOAT_EQ(m_pBar->GetPosition(), 0.25f * float(index));
    }

    // One stop or none: continuous again with the default step, and values
    // are kept as given (clamped).
    m_pBar->SetStopCount(1);
    EXPECT_EQ(m_pBar->GetStopCount(), -1);
    EXPECT_FLOAT_EQ(m_pBar->GetStep(), 0.1f);
    m_pBar->SetPosition(0.6f);
    EXPECT_FLOAT_EQ(m_pBar->GetPosition(), 0.6f);
    m_pBar->SetPosition(1.7f);
    EXPECT_FLOAT_EQ(m_pBar->GetPosition(), 1.0f);
    EXPECT_NEAR(ThumbScreenX(), kTrackLeftX + kTrackPixels, 0.5f);
}

TEST_F(ScrollBars, NodePropertiesSetStepStopsAndPaging)
{
    struct Case
    {
        const char* text;
        float step;
        int32_t stops;
        bool pagingDisabled;
        int32_t pageLines;
    };
    // Steps that are zero or negative fall back to 0.1, and a single stop counts as none. Three
    // stops give 1 / 2. Naming page_down_lines at all turns paging on, even when it is 0 or empty;
    // the page is then one line.
    const Case cases[] = {
        {"", 0.1f, -1, true, 1},
        {"\nstep_size=0.05", 0.05f, -1, true, 1},
        {"\nstep_size=0", 0.1f, -1, true, 1},
        {"\nstep_size=-2", 0.1f, -1, true, 1},
        {"\nstop_points=1", 0.1f, -1, true, 1},
        {"\nstop_points=3", 0.5f, 3, true, 1},
        {"\npage_down_lines=3", 0.1f, -1, false, 3},
        {"\npage_down_lines=0", 0.1f, -1, false, 1},
        {"\npage_down_lines=", 0.1f, -1, false, 1},
    };
    for (const Case& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE(Load(ScrollBarMesh(c.text, true, false)));
        EXPECT_FLOAT_EQ(m_pBar->GetStep(), c.step) << c.text;
        EXPECT_EQ(m_pBar->GetStopCount(), c.stops) << c.text;
        EXPECT_EQ(m_pBar->IsPagingDisabled(), c.pagingDisabled) << c.text;
        EXPECT_EQ(m_pBar->GetPageLines(), c.pageLines) << c.text;
    }
}

TEST_F(ScrollBars, ATrackClickWithoutPagingJumpsToThePointerAndFollowsIt)
{
    ASSERT_NO_FATAL_FAILURE(Load(ScrollBarMesh("")));
    // The pointer is measured against the reachable track, so the last pose, not the slide's
    // nominal end, is 1.
    EXPECT_NEAR(m_pBar->GetTrackFraction({float(TrackX(0.75f)), float(kBarCentreY)}, nullptr),
                0.75f, kPositionTolerance);
    Press(TrackX(0.75f), kBarCentreY);
    EXPECT_TRUE(m_pBar->IsDragging());
    // The position is read only after a tick with time in it; Press itself ticks with zero.
    Step(0.02f);
    EXPECT_NEAR(m_pBar->GetPosition(), 0.75f, kPositionTolerance);
    // Ten pixels off the centre line is still close enough for the drag to follow.
    Move(TrackX(0.25f), kBarCentreY + 10, true, 0.02f);
    EXPECT_NEAR(m_pBar->GetPosition(), 0.25f, kPositionTolerance);
    Release(TrackX(0.25f), kBarCentreY);
    EXPECT_FALSE(m_pBar->IsDragging());
    EXPECT_NEAR(m_pBar->GetPosition(), 0.25f, kPositionTolerance);
    EXPECT_NEAR(ThumbScreenX(), kTrackLeftX + kSlidePixels * m_pBar->GetPosition(), 0.5f);

    // Beyond the ends the thumb stops at them.
    Press(TrackX(0.5f), kBarCentreY);
    // x = 254 is past the thumb's last pose at about 234.7, yet still inside the bar, whose edge
    // is at 256.
    Move(kBarWidth / 2 + 94, kBarCentreY, true, 0.02f);
    EXPECT_FLOAT_EQ(m_pBar->GetPosition(), 1.0f);
    Release(kBarWidth / 2 + 94, kBarCentreY);
}

TEST_F(ScrollBars, PagingMovesByPagesAtOnceThenRepeatsUntilThePointer)
{
    ASSERT_NO_FATAL_FAILURE(Load(ScrollBarMesh("\npage_down_lines=3")));
    ASSERT_FLOAT_EQ(m_pBar->GetStep(), 0.1f);
    // A press beyond the thumb pages at once.
    Press(TrackX(0.8f), kBarCentreY);
    EXPECT_TRUE(m_pBar->IsDragging());
    // A page is three lines of 0.1. The thumb goes from 0 to 0.3, not to the pointer at 0.8.
    EXPECT_NEAR(m_pBar->GetPosition(), 0.3f, 1e-5f);
    // Held: nothing for the first 0.3 s, then a page every 0.06 s, until the
    // thumb has passed the pointer.
    struct Tick
    {
        float seconds;
        float position;
    };
    // Held time runs 0.2, 0.4, 0.45, 0.5 s. The second tick passes 0.3 s and pages to 0.6; the
    // third adds 0.05 s, too little for a repeat; the fourth makes it 0.1 s and pages to 0.9. That
    // is beyond 0.8, so the rest change nothing.
    const Tick ticks[] = {{0.2f, 0.3f},  {0.2f, 0.6f}, {0.05f, 0.6f},
                          {0.05f, 0.9f}, {0.2f, 0.9f}, {0.2f, 0.9f}};
    for (const Tick& tick : ticks)
    {
        Step(tick.seconds);
        EXPECT_NEAR(m_pBar->GetPosition(), tick.position, 1e-5f);
    }
    Release(TrackX(0.8f), kBarCentreY);
    EXPECT_FALSE(m_pBar->IsDragging());

    // Backwards from 0.9 with the pointer moved off the bar: one page, then
    // none while the pointer is away.
    Press(TrackX(0.1f), kBarCentreY);
    EXPECT_NEAR(m_pBar->GetPosition(), 0.6f, 1e-5f);
    // The bar's top edge is at y = 120 - 96 = 24, so y = 10 is off it. A whole second passes there
    // without a page.
    Move(TrackX(0.1f), 10, true, 0.5f);
    Step(0.5f);
    EXPECT_NEAR(m_pBar->GetPosition(), 0.6f, 1e-5f);
    // The button was never released, so paging resumes once the pointer is back: one page, 0.6 to
    // 0.3.
    Move(TrackX(0.1f), kBarCentreY, true, 0.1f);
    EXPECT_NEAR(m_pBar->GetPosition(), 0.3f, 1e-5f);
    Release(TrackX(0.1f), kBarCentreY);
}

TEST_F(ScrollBars, ADragFarFromTheTrackReturnsTheThumbUntilThePointerComesBack)
{
    ASSERT_NO_FATAL_FAILURE(Load(ScrollBarMesh("\npage_down_lines=3")));
    // This puts the thumb at x = 120, and the press at 118 falls on it. A page would have moved
    // the value by 0.3.
    m_pBar->SetPosition(0.25f);
    // On the thumb: a drag, not a page.
    Press(TrackX(0.25f), kBarCentreY);
    EXPECT_TRUE(m_pBar->IsDragging());
    EXPECT_NEAR(m_pBar->GetPosition(), 0.25f, kPositionTolerance);
    Move(TrackX(0.5f), kBarCentreY, true, 0.02f);
    EXPECT_NEAR(m_pBar->GetPosition(), 0.5f, kPositionTolerance);
    // A sixth of 320 is 53 pixels: 60 below the track is too far.
    Move(TrackX(0.75f), kBarCentreY + 60, true, 0.02f);
    // The value goes back to the one held when the drag began, not to the last one dragged to,
    // 0.5.
    EXPECT_FLOAT_EQ(m_pBar->GetPosition(), 0.25f);
    // The drag itself was not ended by straying: at 40 pixels, within the limit of 53, the thumb
    // follows the pointer again.
    Move(TrackX(0.75f), kBarCentreY + 40, true, 0.02f);
    EXPECT_NEAR(m_pBar->GetPosition(), 0.75f, kPositionTolerance);
    Release(TrackX(0.75f), kBarCentreY + 40);
    EXPECT_FALSE(m_pBar->IsDragging());
    EXPECT_NEAR(m_pBar->GetPosition(), 0.75f, kPositionTolerance);
}

TEST_F(ScrollBars, StepButtonsMoveOneStepPerClick)
{
    ASSERT_NO_FATAL_FAILURE(Load(ScrollBarMesh("\nstep_size=0.2")));
    const float expected[] = {0.2f, 0.4f, 0.6f};
    for (float position : expected)
    {
        Press(kIncX, kBarCentreY);
        // A press on a step button belongs to the button and starts no drag on the bar.
        EXPECT_FALSE(m_pBar->IsDragging());
        Release(kIncX, kBarCentreY);
        // The extra ticks show that a finished click adds one step and does not repeat.
        Step(0.02f);
        Step(0.02f);
        EXPECT_NEAR(m_pBar->GetPosition(), position, 1e-5f);
    }
    Press(kDecX, kBarCentreY);
    Release(kDecX, kBarCentreY);
    Step(0.02f);
    EXPECT_NEAR(m_pBar->GetPosition(), 0.4f, 1e-5f);

    // A disabled bar takes no presses on its track.
    m_pBar->SetState(UIState::kDisabled);
    // Paging is off for this mesh, so an enabled bar would have jumped towards 0.9.
    Press(TrackX(0.9f), kBarCentreY);
    EXPECT_FALSE(m_pBar->IsDragging());
    Release(TrackX(0.9f), kBarCentreY);
    EXPECT_NEAR(m_pBar->GetPosition(), 0.4f, 1e-5f);
}

TEST_F(ScrollBars, WithoutAThumbTheValueIsKeptAndPressesAreIgnored)
{
    ASSERT_NO_FATAL_FAILURE(Load(ScrollBarMesh("\npage_down_lines=3", false, false)));
    m_pBar->SetPosition(0.4f);
    EXPECT_FLOAT_EQ(m_pBar->GetPosition(), 0.4f);
    // With no thumb there is no track to measure, and -1, outside the range 0 to 1, says so even
    // for a point in the middle of the bar.
    EXPECT_FLOAT_EQ(m_pBar->GetTrackFraction({160.0f, 120.0f}, nullptr), -1.0f);
    Press(TrackX(0.9f), kBarCentreY);
    EXPECT_FALSE(m_pBar->IsDragging());
    Release(TrackX(0.9f), kBarCentreY);
    EXPECT_FLOAT_EQ(m_pBar->GetPosition(), 0.4f);
}

TEST_F(ScrollBars, HidingTheBarHidesItsChildrenAndShowingBringsThemBack)
{
    ASSERT_NO_FATAL_FAILURE(Load(ScrollBarMesh("")));
    C3DUIElement* inc = m_pBar->FindElementByName("IncButton");
    ASSERT_NE(inc, nullptr);
    m_pBar->SetState(UIState::kHidden);
    EXPECT_EQ(inc->GetState(), UIState::kHidden);
    EXPECT_FALSE(m_pBar->GetMeshInstance()->IsVisible());
    // Leaving the hidden state for any visible one is enough to bring the children back. They
    // return as normal and do not take on the bar's disabled state.
    m_pBar->SetState(UIState::kDisabled);
    EXPECT_EQ(m_pBar->GetState(), UIState::kDisabled);
    EXPECT_EQ(inc->GetState(), UIState::kNormal);
    EXPECT_TRUE(m_pBar->GetMeshInstance()->IsVisible());
}
