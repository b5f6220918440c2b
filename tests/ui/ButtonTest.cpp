// Buttons and button groups of a UI mesh, driven by SDL mouse events through
// a window and the input manager.

#include "assets/SourceDataSet.h"
#include "core/FileIOStream.h"
#include "core/InputMan.h"
#include "core/Win32MouseSampler.h"
#include "mesh/AnimationInfo.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/Audio.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "render/RenderContext.h"
#include "sound/SoundManDX8.h"
#include "tests/support/InputTestLayers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/ButtonSoundFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <strings.h>
#include <vector>

using namespace testing_support;
using mesh_tool::UIAnimation;
using mesh_tool::UIMeshDesc;
using mesh_tool::UIPanel;

namespace
{
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
// With the 90-degree root camera five units away on 320 x 240, a unit is 32
// pixels: a panel at y hangs 32 * y pixels left of the centre.
constexpr int kCentreX = kScreenWidth / 2;
constexpr int kCentreY = kScreenHeight / 2;
// 32 * 3 = 96 pixels right of the centre, so x is 256.
constexpr int kRightX = kCentreX + 96; // y = -3
// This point is 140 pixels left of the centre and 100 above it. The tests use it as the place
// where the pointer is over no button.
constexpr int kEmptyX = 20;
constexpr int kEmptyY = 20;
// In seconds. The looks are built with it and the steps of the transition tests are measured
// against it, so both change together.
constexpr float kTransition = 0.2f;

// The cues the sound manager knows (any case), and the one that loops.
struct CueName
{
    const char* name;
    int32_t id;
};
constexpr CueName kCues[] = {{"Click", 1}, {"Hover", 2}, {"Leave", 3}, {"Unclick", 4}, {"Hum", 5}};
constexpr int32_t kLoopingCue = 5;

// A sound manager without a device that writes down what is played and
// stopped.
class CCueRecorder : public CSoundManDX8
{
public:
    CCueRecorder() : CSoundManDX8(nullptr, std::unique_ptr<platform::AudioDevice>()) {}
    // The null check has to come before strcasecmp, which may not be given a null pointer. An
    // unknown name gives -1, the value the tests expect of a button without a cue.
    int32_t FindCue(const char* name) override
    {
        for (const CueName& cue : kCues)
            if (name && strcasecmp(cue.name, name) == 0)
                return cue.id;
        return -1;
    }
    const char* GetCueName(int32_t id) override
    {
        for (const CueName& cue : kCues)
            if (cue.id == id)
                return cue.name;
        return nullptr;
    }
    bool IsCueLooping(int32_t id) override { return id == kLoopingCue; }
    int32_t PlayCue(int32_t id, uint32_t, int32_t, int32_t, int32_t) override
    {
        // A button without a cue asks for -1. That is not written down, so m_Played holds real
        // cues only and tests can compare it exactly.
        if (id < 0)
            return -1;
        m_Played.push_back(id);
        // Handles count up from 101, well clear of the cue ids 1 to 5, so a test that finds a
        // handle in m_Stopped cannot mistake a cue id for it.
        return ++m_LastHandle;
    }
    void StopSound(int32_t handle) override { m_Stopped.push_back(handle); }

    std::vector<int32_t> m_Played;
    std::vector<int32_t> m_Stopped;
    int32_t m_LastHandle = 100;
};

// The window procedure of the game as far as the mouse goes.
intptr_t MouseWindowProcedure(platform::Window& window, const platform::WindowMessage& message)
{
    // Moves and the left button go to the sampler, which is how they reach the input manager.
    // Other messages get the platform's default handling.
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

// The looks of a button: idles and the transitions between normal and
// selected, and with hide those of the hidden look; the selected look raises
// the panel half a unit.
std::vector<UIAnimation> Looks(bool selectedOver, bool hide)
{
    // The idles loop and the transitions run once. The last numbers are the raise at the start and
    // at the end: Normal_Selected goes from 0 to 0.5 and Selected_Normal back, so each ends where
    // the following idle holds the panel.
    std::vector<UIAnimation> looks = {
        {"Normal_idle", 0.5f, 1},
        {"Over_idle", 0.5f, 1},
        {"Selected_idle", 0.5f, 1, 0, 0.5f, 0, 0.5f},
        {"Normal_Selected", kTransition, 0, 0, 0, 0, 0.5f},
        {"Selected_Normal", kTransition, 0, 0, 0.5f, 0, 0},
        {"Unhide", kTransition, 0},
    };
    // This look has an idle but no transitions of its own. Without it a button that is both
    // selected and under the pointer falls back to Selected_idle.
    if (selectedOver)
        looks.push_back({"SelectedOver_idle", 0.5f, 1, 0, 0.5f, 0, 0.5f});
    // Leaving these out gives a button that can only vanish by hiding its node.
    if (hide)
    {
        looks.push_back({"Hide", kTransition, 0});
        looks.push_back({"Hidden_idle", 0.5f, 1});
    }
    return looks;
}

// The text in more is glued on right behind the ID, so it must begin with a line break:
// "\nstate=hidden" becomes a property line of its own. The parent is an index into the
// description's panels, with -1 for none.
UIPanel ButtonPanel(const char* id, float y, std::vector<UIAnimation> looks, int parent = -1,
                    const std::string& more = "")
{
    UIPanel panel{id, {std::string("type=button\nID=") + id + more}, y, 0, 2};
    panel.parent = parent;
    panel.animations = std::move(looks);
    return panel;
}

// Mouse input takes the whole way here: the helpers queue SDL events, and Step carries them
// through the window procedure, the sampler and the input manager to the UI. Nothing queued has an
// effect before the next Step. Load replaces the manager, so element pointers taken from an
// earlier load are no longer valid.
class Buttons : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::WindowDesc desc;
        desc.title = "buttons";
        desc.width = kScreenWidth;
        desc.height = kScreenHeight;
        ASSERT_TRUE(m_Window.Create(desc, MouseWindowProcedure));
        // SDL mouse events name their window by this id, so the pushed events must carry it to
        // belong to this window.
        m_WindowId = SDL_GetWindowID(static_cast<SDL_Window*>(m_Window.GetNativeHandle()));
        m_Host.m_Width = kScreenWidth;
        m_Host.m_Height = kScreenHeight;
        m_Input.SetHost(&m_Host);
        auto* mouse = new CWin32MouseSampler(&m_Input);
        // The same sampler serves as the device of the mouse slot and as the source of the cursor
        // position, so clicks and pointer agree.
        m_Input.SetDevice(CInputMan::kMouseSlot, mouse);
        m_Input.SetCursorDevice(0, mouse);
        m_Input.AddBinding(CInputMan::kMouseSlot, CWin32MouseSampler::kCodeLeftButton, 1);
        m_Input.AddBinding(CInputMan::kMouseSlot, CWin32MouseSampler::kCodeMove, 4);
        SetWorldDataSet(&m_DataSet);
        // Creating the window can queue events of its own. They are dropped so that the first Step
        // sees only what the test pushed.
        DrainSdlEvents();
    }
    void TearDown() override
    {
        // The elements go first, while the data set, the input manager and the window they were
        // used with still exist. The world's pointer to m_DataSet is cleared before that member is
        // destroyed.
        m_Manager.reset();
        SetWorldDataSet(nullptr);
        m_Input.SetDevice(CInputMan::kMouseSlot, nullptr);
        m_Window.Destroy();
        DrainSdlEvents();
    }

    // Writes the mesh (and its sound file when given) and loads it.
    void Load(const UIMeshDesc& desc, const std::vector<CButtonSoundEntry>* sounds = nullptr)
    {
        // Each load its own file: the data set keeps what it loaded by name.
        const std::string path =
            (m_Dir.Path() / ("buttons" + std::to_string(++m_Loads) + ".mesh")).string();
        ASSERT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
        // The manager is told the mesh path only, so the companion must lie beside the mesh,
        // complete and closed, before LoadUIMesh runs.
        if (sounds)
        {
            CFileIOStream stream;
            const std::string companion = ButtonSoundFile::GetCompanionPath(path);
            ASSERT_TRUE(stream.OpenFile(companion.c_str(), true));
            ASSERT_TRUE(ButtonSoundFile::Write(stream, *sounds));
            stream.CloseFile();
        }
        // The new manager is constructed before the assignment destroys the old one, and with it
        // the elements of the previous load.
        m_Manager = std::make_unique<C3DUIManager>();
        m_Manager->LoadUIMesh(path.c_str(), true);
        // The viewport covers the whole window, so a mouse position in window pixels is also the
        // position on the UI's screen.
        const CBox screen = {{0.0f, 0.0f, 0.0f}, {float(kScreenWidth), float(kScreenHeight), 1.0f}};
        m_Manager->SetViewport(&screen);
    }
    void LoadOne(bool selectedOver = false, bool hide = false)
    {
        UIMeshDesc desc;
        desc.rootCamera = true;
        desc.panels = {ButtonPanel("ok", 0, Looks(selectedOver, hide))};
        // An ASSERT inside Load only leaves Load. The wrapper makes its failure end this function
        // too, before m_pOk is looked up in a half-loaded manager. Tests wrap LoadOne for the same
        // reason.
        ASSERT_NO_FATAL_FAILURE(Load(desc));
        m_pOk = Button("ok");
        ASSERT_NE(m_pOk, nullptr);
    }
    C3DUIButton* Button(const char* name)
    {
        // Gives null for a missing name and for an element that is no button. The search goes to
        // any depth, so it also finds buttons inside an opaque group, which FindElementByName does
        // not.
        return dynamic_cast<C3DUIButton*>(m_Manager->FindElementByNameAnyDepth(name));
    }

    // A world tick's share: the window hands SDL's events to the input
    // manager, whose events go to the UI, which then ticks.
    void Step(float dt = 0.02f)
    {
        platform::PumpEvents();
        platform::WindowMessage message;
        while (platform::PeekMessage(message, nullptr))
            platform::DispatchMessage(message);
        // The events are fetched before they are cleared, and cleared before the next step, so
        // each one reaches the UI once. Ticking comes last, so input takes effect before time
        // moves on.
        std::vector<CInputEvent> events;
        m_Input.GetEvents(events);
        for (CInputEvent& event : events)
            m_Manager->ProcessSingleCommand(event);
        m_Input.ClearEvents();
        m_Manager->Tick(dt);
    }
    // A frame drawn, through a pass without a rasterizer (no texture
    // outlives one of the test's): the player has seen the buttons.
    void Draw()
    {
        // Tests call this because a hide is animated only after the button was drawn once.
        CRenderContext context;
        context.Init(nullptr, nullptr);
        m_Manager->Render(context);
    }
    // Runs ticks until the running transitions are over.
    void Settle()
    {
        // Twenty ticks of 0.05 make one second, room for several transitions of 0.2 in a row. The
        // count is fixed and nothing is checked, so a much longer kTransition would need more
        // ticks.
        for (int i = 0; i < 20; ++i)
            Step(0.05f);
    }
    void Move(int x, int y, bool held = false)
    {
        // Only queued: the caller decides when to step, so a move can share a tick with a press.
        // With held set, the event says that the left button is down, as in a drag.
        PushMouseMotion(x, y, 0, 0, held ? SDL_BUTTON_LMASK : 0, m_WindowId);
    }
    void Press(int x, int y)
    {
        // The button event brings its own position, so a press needs no Move before it.
        PushMouseButton(SDL_BUTTON_LEFT, true, x, y, m_WindowId);
        Step();
    }
    void Release(int x, int y)
    {
        PushMouseButton(SDL_BUTTON_LEFT, false, x, y, m_WindowId);
        Step();
    }
    void Click(int x, int y)
    {
        // Press and Release each step once, so a click takes two ticks, 0.04 seconds in all. That
        // is less than a transition, which is therefore still running when Click returns.
        Press(x, y);
        Release(x, y);
    }
    static std::string CurrentSequence(const C3DUIElement& element)
    {
        // An element without a mesh instance and an instance without a sequence both give the
        // empty string, so a test fails on the comparison instead of a null pointer.
        const CAnimationSequence* sequence =
            element.GetMeshInstance() ? element.GetMeshInstance()->GetCurrentSequence() : nullptr;
        return sequence ? sequence->m_Name : "";
    }

    TempDir m_Dir;
    LogCapture m_Log;
    CSourceDataSet m_DataSet;
    CCueRecorder m_Sounds;
    platform::Window m_Window;
    Uint32 m_WindowId = 0;
    TestInputHost m_Host;
    CInputMan m_Input;
    std::unique_ptr<C3DUIManager> m_Manager;
    // Belongs to m_Manager and is set by LoadOne. After a plain Load it must not be used.
    C3DUIButton* m_pOk = nullptr;
    int m_Loads = 0;
};
} // namespace

TEST_F(Buttons, PressAndReleaseOverSelectsMovingOffCancels)
{
    ASSERT_NO_FATAL_FAILURE(LoadOne());
    EXPECT_STREQ(m_pOk->GetTypeName(), "Button");
    EXPECT_EQ(m_pOk->GetState(), UIState::kNormal);
    EXPECT_EQ(CurrentSequence(*m_pOk), "Normal_idle");
    m_pOk->SetRolloverSoundByName("hover", false);
    m_pOk->SetSelectSoundByName("CLICK", false);
    m_pOk->SetRollOffSoundByName("Leave");

    // Over it, then pressed and released over it: selected and over.
    Move(kCentreX, kCentreY);
    Step();
    EXPECT_EQ(m_pOk->GetState(), UIState::kOver);
    Press(kCentreX, kCentreY);
    EXPECT_EQ(m_pOk->GetState(), UIState::kPressed);
    Release(kCentreX, kCentreY);
    EXPECT_EQ(m_pOk->GetState(), UIState::kSelectedOver);
    // Hover is 2 and Click is 1: the rollover sounds on entering, the select cue once by the time
    // of the release. Leave, 3, stays out because the pointer never left.
    EXPECT_EQ(m_Sounds.m_Played, (std::vector<int32_t>{2, 1}));
    // The click is a command of the tick that heard it, and of that one only.
    EXPECT_EQ(m_Manager->GetCommands(), (std::vector<std::string>{m_pOk->GetName()}));
    Step();
    EXPECT_TRUE(m_Manager->GetCommands().empty());
    Settle();
    // The state is kSelectedOver, but LoadOne without arguments builds no SelectedOver_idle, so
    // the plain selected idle shows.
    EXPECT_EQ(CurrentSequence(*m_pOk), "Selected_idle");

    // Pressed, then moved off with the button held and released there: back
    // to normal.
    m_pOk->ChangeState(UIState::kNormal, false);
    // Lets any running transition end first, because a press during one may not be taken.
    Settle();
    Press(kCentreX, kCentreY);
    ASSERT_EQ(m_pOk->GetState(), UIState::kPressed);
    // The held flag matters: this is a drag off the button, not a move with the button already up.
    Move(kEmptyX, kEmptyY, true);
    Step();
    Release(kEmptyX, kEmptyY);
    EXPECT_EQ(m_pOk->GetState(), UIState::kNormal);
    Settle();
    EXPECT_EQ(CurrentSequence(*m_pOk), "Normal_idle");
}

TEST_F(Buttons, AClickThatArrivesWithThePointersMoveIsTaken)
{
    // A fast hand: the pointer comes from elsewhere and presses in the same
    // tick, with no tick of hovering first; then the same with the release
    // in that tick too.
    for (bool releaseInSameTick : {false, true})
    {
        SCOPED_TRACE(releaseInSameTick ? "move, press and release" : "move and press");
        ASSERT_NO_FATAL_FAILURE(LoadOne());
        // Loading again does not move the pointer. Without this step the second round would start
        // with it still at the centre from the first.
        Move(kEmptyX, kEmptyY);
        Settle();
        ASSERT_EQ(m_pOk->GetState(), UIState::kNormal);
        Move(kCentreX, kCentreY);
        // Pushed directly, because Press would run a Step of its own and split the move and the
        // press into two ticks.
        PushMouseButton(SDL_BUTTON_LEFT, true, kCentreX, kCentreY, m_WindowId);
        if (releaseInSameTick)
            PushMouseButton(SDL_BUTTON_LEFT, false, kCentreX, kCentreY, m_WindowId);
        Step();
        if (!releaseInSameTick)
        {
            EXPECT_EQ(m_pOk->GetState(), UIState::kPressed);
            Release(kCentreX, kCentreY);
        }
        EXPECT_EQ(m_pOk->GetState(), UIState::kSelectedOver);
    }
}

TEST_F(Buttons, ClickingASelectedButtonDeselectsItWithTheDeselectCue)
{
    ASSERT_NO_FATAL_FAILURE(LoadOne());
    // The select cue is set so that its absence means something: with both cues present, the click
    // must play 4 and not 1.
    m_pOk->SetSelectSoundByName("Click", false);
    m_pOk->SetDeselectSoundByName("Unclick");
    m_pOk->SetRollOffSoundByName("Leave");
    // A change without animation is silent.
    m_pOk->ChangeState(UIState::kSelected, false);
    EXPECT_TRUE(m_Sounds.m_Played.empty());
    EXPECT_EQ(CurrentSequence(*m_pOk), "Selected_idle");
    Click(kCentreX, kCentreY);
    // The pointer is still on the button, so deselecting ends in kOver and not in kNormal.
    EXPECT_EQ(m_pOk->GetState(), UIState::kOver);
    EXPECT_EQ(m_Sounds.m_Played, (std::vector<int32_t>{4}));
    EXPECT_TRUE(m_Manager->GetCommands().empty()) << "deselecting is no command";
    // Off it again: the roll-off cue.
    Move(kEmptyX, kEmptyY);
    Step();
    EXPECT_EQ(m_pOk->GetState(), UIState::kNormal);
    EXPECT_EQ(m_Sounds.m_Played, (std::vector<int32_t>{4, 3}));
}

TEST_F(Buttons, LooksFollowTheAnimationsTheNodeHas)
{
    struct Case
    {
        bool selectedOver;
        const char* clickedIdle;
    };
    for (const Case& c : {Case{false, "Selected_idle"}, Case{true, "SelectedOver_idle"}})
    {
        ASSERT_NO_FATAL_FAILURE(LoadOne(c.selectedOver));
        // A pressed button already wears the look it will have once selected: SelectedOver if the
        // node has that animation, Selected otherwise.
        const int32_t look =
            c.selectedOver ? C3DUIButton::kLookSelectedOver : C3DUIButton::kLookSelected;
        EXPECT_EQ(m_pOk->HasSelectedOverLook(), c.selectedOver);
        EXPECT_EQ(m_pOk->GetLookOfState(UIState::kPressed), look);
        EXPECT_EQ(m_pOk->GetLookOfState(UIState::kSelectedOver), look);
        EXPECT_EQ(m_pOk->GetLookOfState(UIState::kDisabledOver), C3DUIButton::kLookDisabled);
        Click(kCentreX, kCentreY);
        Settle();
        EXPECT_EQ(m_pOk->GetState(), UIState::kSelectedOver);
        EXPECT_EQ(CurrentSequence(*m_pOk), c.clickedIdle);
    }

    // Hidden in sight: through "Hide" the node stays shown; without it the
    // node goes.
    for (bool hide : {true, false})
    {
        ASSERT_NO_FATAL_FAILURE(LoadOne(false, hide));
        // Needed for the "Hide" round: a button never drawn would go straight to Hidden_idle.
        Draw();
        m_pOk->SetState(UIState::kHidden);
        // With "Hide" the node must stay visible or the transition could not be seen. Without it
        // the node is switched off and its sequence stays at Normal_idle.
        EXPECT_EQ(m_pOk->GetMeshInstance()->IsVisible(), hide) << hide;
        EXPECT_EQ(CurrentSequence(*m_pOk), hide ? "Hide" : "Normal_idle");
        Settle();
        EXPECT_EQ(CurrentSequence(*m_pOk), hide ? "Hidden_idle" : "Normal_idle");
        // Hidden, it takes no input.
        Click(kCentreX, kCentreY);
        EXPECT_EQ(m_pOk->GetState(), UIState::kHidden);
        m_pOk->SetState(UIState::kNormal);
        EXPECT_TRUE(m_pOk->GetMeshInstance()->IsVisible());
    }
}

TEST_F(Buttons, AHideBeforeTheFirstDrawIsAtOnceAndAHideInSightPlaysItsTransition)
{
    for (bool drawn : {false, true})
    {
        SCOPED_TRACE(drawn ? "drawn" : "never drawn");
        ASSERT_NO_FATAL_FAILURE(LoadOne(false, true));
        if (drawn)
            Draw();
        m_pOk->SetState(UIState::kHidden);
        if (!drawn)
        {
            // Checked with no Step in between, so the hidden look is reached inside SetState
            // itself.
            EXPECT_EQ(CurrentSequence(*m_pOk), "Hidden_idle");
            EXPECT_FALSE(m_pOk->IsTransitionPending());
            continue;
        }
        EXPECT_EQ(CurrentSequence(*m_pOk), "Hide");
        // Half of the transition, 0.1 of 0.2 seconds. The phase is only required to lie strictly
        // between the ends, so rounding in the tick does not matter.
        Step(kTransition / 2.0f);
        EXPECT_EQ(CurrentSequence(*m_pOk), "Hide");
        const float phase = m_pOk->GetMeshInstance()->GetCurrentAnimPhase();
        EXPECT_GT(phase, 0.0f);
        EXPECT_LT(phase, 1.0f);
        Settle();
        EXPECT_EQ(CurrentSequence(*m_pOk), "Hidden_idle");
    }
}

TEST_F(Buttons, AChangeDuringATransitionIsAnimatedWhenItEnds)
{
    ASSERT_NO_FATAL_FAILURE(LoadOne());
    m_pOk->SetState(UIState::kSelected);
    EXPECT_TRUE(m_pOk->IsTransitionPending());
    EXPECT_EQ(CurrentSequence(*m_pOk), "Normal_Selected");
    // The state changes at once but the animation does not: the last animated state stays
    // kSelected until the running transition is over.
    m_pOk->SetState(UIState::kNormal);
    EXPECT_EQ(CurrentSequence(*m_pOk), "Normal_Selected");
    EXPECT_EQ(m_pOk->GetLastAnimatedState(), UIState::kSelected);
    // The first transition ends, the way back starts, then its idle.
    Step(kTransition + 0.05f);
    // Each step is 0.25 seconds. The two together outlast both transitions, 0.4 seconds, yet the
    // way back is still the current sequence, so passing from one to the next takes ticks as well
    // as time.
    Step(kTransition + 0.05f);
    EXPECT_EQ(CurrentSequence(*m_pOk), "Selected_Normal");
    Settle();
    EXPECT_EQ(CurrentSequence(*m_pOk), "Normal_idle");
    EXPECT_FALSE(m_pOk->IsTransitionPending());

    // While the click's transition to the selected look runs, a second click
    // is not taken.
    Click(kCentreX, kCentreY);
    ASSERT_EQ(m_pOk->GetState(), UIState::kSelectedOver);
    ASSERT_TRUE(m_pOk->IsTransitionPending());
    PushMouseButton(SDL_BUTTON_LEFT, true, kCentreX, kCentreY, m_WindowId);
    PushMouseButton(SDL_BUTTON_LEFT, false, kCentreX, kCentreY, m_WindowId);
    // A step of no time: the click is delivered, but the transition cannot finish in the same tick
    // and let it through.
    Step(0.0f);
    EXPECT_EQ(m_pOk->GetState(), UIState::kSelectedOver);
    Settle();
    Click(kCentreX, kCentreY);
    EXPECT_EQ(m_pOk->GetState(), UIState::kOver);
}

TEST_F(Buttons, RadioAndSingleGroupsKeepTheirSelection)
{
    struct Case
    {
        const char* style;
        // After clicking A, then B, then B again.
        int32_t aAfterB;
        int32_t bAfterSecondClick;
        bool radio;
    };
    // Both styles drop A when B is clicked. They differ on the second click on B: a radio group
    // keeps it selected, a single group lets it go, which leaves kOver because the pointer is on
    // it.
    const Case cases[] = {
        {"radio", UIState::kNormal, UIState::kSelectedOver, true},
        {"single", UIState::kNormal, UIState::kOver, false},
    };
    for (const Case& c : cases)
    {
        UIMeshDesc desc;
        desc.rootCamera = true;
        // The group is panel 0, and the last argument of each button names that index as its
        // parent. Button a lies at the centre and b at kRightX.
        desc.panels = {
            {"grp", {std::string("type=button group\nID=Grp\nstyle=") + c.style}, 0, 0, 0},
            ButtonPanel("a", 0, Looks(false, false), 0),
            ButtonPanel("b", -3, Looks(false, false), 0)};
        ASSERT_NO_FATAL_FAILURE(Load(desc));
        auto* group = dynamic_cast<C3DUIButtonGroup*>(m_Manager->FindElementByName("Grp"));
        ASSERT_NE(group, nullptr) << c.style;
        EXPECT_STREQ(group->GetTypeName(), "Button Group");
        EXPECT_EQ(group->IsRadio(), c.radio);
        // Holds in both rounds: a radio group counts as single too.
        EXPECT_TRUE(group->IsSingle());
        // Transparent: its buttons are found from above.
        C3DUIButton* a = dynamic_cast<C3DUIButton*>(m_Manager->FindElementByName("a"));
        C3DUIButton* b = dynamic_cast<C3DUIButton*>(m_Manager->FindElementByName("b"));
        ASSERT_TRUE(a && b) << c.style;

        Click(kCentreX, kCentreY);
        Settle();
        EXPECT_EQ(a->GetState(), UIState::kSelectedOver) << c.style;
        Click(kRightX, kCentreY);
        Settle();
        EXPECT_EQ(b->GetState(), UIState::kSelectedOver) << c.style;
        EXPECT_EQ(a->GetState(), c.aAfterB) << c.style;
        EXPECT_EQ(group->GetSelectedName(), "b") << c.style;
        Click(kRightX, kCentreY);
        Settle();
        EXPECT_EQ(b->GetState(), c.bAfterSecondClick) << c.style;
        EXPECT_EQ(a->GetState(), UIState::kNormal) << c.style;
    }

    // Selecting by name, and an opaque group hides its buttons from above.
    UIMeshDesc desc;
    desc.rootCamera = true;
    // The type is also accepted with an underscore, and without a style the group is not single.
    desc.panels = {{"grp", {"type=button_group\nID=Grp\nopaque"}, 0, 0, 0},
                   ButtonPanel("a", 0, Looks(false, false), 0),
                   ButtonPanel("b", -3, Looks(false, false), 0)};
    ASSERT_NO_FATAL_FAILURE(Load(desc));
    auto* group = dynamic_cast<C3DUIButtonGroup*>(m_Manager->FindElementByName("Grp"));
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->IsSingle());
    EXPECT_EQ(m_Manager->FindElementByName("a"), nullptr);
    // Nothing is selected yet.
    EXPECT_EQ(group->UpdateSelection(), 0);
    // The name matches in any case. The button ends in kSelected, not kSelectedOver, as no pointer
    // is involved.
    group->SelectByName("B", false);
    EXPECT_EQ(Button("a")->GetState(), UIState::kNormal);
    EXPECT_EQ(Button("b")->GetState(), UIState::kSelected);
    // A null name selects nothing, which clears the selection b had.
    group->SelectByName(nullptr, false);
    EXPECT_EQ(Button("b")->GetState(), UIState::kNormal);
}

TEST_F(Buttons, PropertiesSetTheFirstStateAndTheParentsLooks)
{
    UIMeshDesc desc;
    desc.rootCamera = true;
    UIPanel frame{"frame", {"type=button\nID=Frame"}, 3, 0, 1};
    frame.animations = {{"Glow", 0.5f, 1}, {"Normal_idle", 0.5f, 1}};
    // The buttons are not nested: "ok" has no parent panel and is tied to the frame by its
    // ParentID property alone.
    desc.panels = {frame,
                   ButtonPanel("ok", 0, Looks(false, false), -1,
                               "\nParentID=Frame\nParentSelected=Glow\nstate=selected"),
                   ButtonPanel("gone", -3, {}, -1, "\nstate=hidden")};
    ASSERT_NO_FATAL_FAILURE(Load(desc));
    C3DUIButton* ok = Button("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetState(), UIState::kSelected);
    EXPECT_EQ(CurrentSequence(*ok), "Selected_idle");
    EXPECT_EQ(ok->GetParentAnimation(C3DUIButton::kLookSelected), "Glow");
    EXPECT_EQ(ok->GetParentAnimation(C3DUIButton::kLookNormal), "");
    // The parent mirrors the looks it has an animation for.
    EXPECT_EQ(CurrentSequence(*Button("frame")), "Normal_idle");
    // Right after loading the frame shows Normal_idle although ok starts selected. Leaving the
    // state and entering it again is what brings up Glow.
    ok->ChangeState(UIState::kNormal, false);
    ok->ChangeState(UIState::kSelected, false);
    EXPECT_EQ(CurrentSequence(*Button("frame")), "Glow");
    // Without animations a hidden button hides its node.
    C3DUIButton* gone = Button("gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->GetState(), UIState::kHidden);
    EXPECT_FALSE(gone->GetMeshInstance()->IsVisible());
}

TEST_F(Buttons, TheSoundFileSetsTheCuesByName)
{
    UIMeshDesc desc;
    desc.rootCamera = true;
    desc.panels = {{"grp", {"type=button group\nID=Grp\nopaque"}, 0, 0, 0},
                   ButtonPanel("inner", 0, {}, 0),
                   ButtonPanel("outer", -3, {})};
    // outer and inner keep the default kind and are read as buttons. Only the group sets its kind,
    // to 0.
    CButtonSoundEntry outer;
    outer.m_Name = "Outer";
    outer.m_Sounds.m_SelectCue = "CLICK";
    outer.m_Sounds.m_RolloverCue = "hum";
    outer.m_Sounds.m_RolloverLoops = 1;
    outer.m_Sounds.m_RolloffCue = "Leave";
    outer.m_Sounds.m_DeselectCue = "Missing";
    CButtonSoundEntry inner;
    inner.m_Name = "inner";
    inner.m_Sounds.m_DeselectCue = "Unclick";
    CButtonSoundEntry group;
    group.m_Kind = 0;
    group.m_Name = "grp";
    group.m_Children = {inner};
    // The order differs from the panels', where the group comes first, so entries have to be
    // matched by name and not by position.
    const std::vector<CButtonSoundEntry> entries = {outer, group};
    ASSERT_NO_FATAL_FAILURE(Load(desc, &entries));

    C3DUIButton* first = Button("outer");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSelectCue(), 1);
    // The button keeps the file's spelling, not the "Click" of the sound manager. "Missing" below
    // likewise keeps its name while its id is -1.
    EXPECT_EQ(first->GetSelectCueName(), "CLICK");
    EXPECT_EQ(first->GetRolloverCue(), kLoopingCue);
    EXPECT_EQ(first->GetRollOffCue(), 3);
    EXPECT_EQ(first->GetDeselectCue(), -1);
    EXPECT_EQ(first->GetDeselectCueName(), "Missing");
    C3DUIButton* second = Button("inner");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetDeselectCue(), 4);
    // Empty cues in the file leave the button's own.
    EXPECT_EQ(second->GetSelectCue(), -1);

    // The looping rollover plays while over it and stops when it leaves.
    Move(kRightX, kCentreY);
    Step();
    ASSERT_EQ(first->GetState(), UIState::kOver);
    ASSERT_EQ(m_Sounds.m_Played, (std::vector<int32_t>{kLoopingCue}));
    // Read before the pointer leaves: the looping cue got handle 101, and the roll-off cue then
    // takes 102. The stopped handle must be the first one.
    const int32_t rollover = m_Sounds.m_LastHandle;
    Move(kEmptyX, kEmptyY);
    Step();
    EXPECT_EQ(m_Sounds.m_Stopped, (std::vector<int32_t>{rollover}));
    EXPECT_EQ(m_Sounds.m_Played, (std::vector<int32_t>{kLoopingCue, 3}));

    // By id, the name comes from the sound manager.
    first->SetSelectSoundById(4, false);
    EXPECT_EQ(first->GetSelectCueName(), "Unclick");
    // A failed lookup does not keep the earlier cue: the looping 5 from the file is replaced by
    // -1.
    EXPECT_FALSE(first->SetRolloverSoundByName("nothing", false));
    EXPECT_EQ(first->GetRolloverCue(), -1);
}

TEST_F(Buttons, KeysControlsAndSetSelectedToggleTheButton)
{
    ASSERT_NO_FATAL_FAILURE(LoadOne());
    m_pOk->AddKey(13);
    m_pOk->AddControl(77);
    struct Case
    {
        int32_t control;
        float code;
        int32_t before;
        int32_t after;
    };
    // With control 0 the code in m_X is the key, and 13 matches. A key keeps "over", so kOver
    // becomes kSelectedOver, while control 77 drops it and takes kSelectedOver to kNormal. Key 14
    // and control 78 were not added and change nothing.
    const Case cases[] = {
        {0, 13.0f, UIState::kNormal, UIState::kSelected},
        {0, 13.0f, UIState::kSelected, UIState::kNormal},
        {0, 13.0f, UIState::kOver, UIState::kSelectedOver},
        {0, 13.0f, UIState::kSelectedOver, UIState::kOver},
        {0, 14.0f, UIState::kNormal, UIState::kNormal},
        {77, 0.0f, UIState::kNormal, UIState::kSelected},
        {77, 0.0f, UIState::kSelectedOver, UIState::kNormal},
        {78, 0.0f, UIState::kNormal, UIState::kNormal},
    };
    for (const Case& c : cases)
    {
        m_pOk->ChangeState(c.before, false);
        // No mouse event is queued, so the ticks only end what is running and leave the state set
        // above in place for the input.
        Settle();
        CInputEvent event;
        event.m_Control = c.control;
        event.m_X = c.code;
        // Given to the button directly, past the input manager and the UI manager, so only its own
        // handling is tested.
        m_pOk->HandleInput(event);
        EXPECT_EQ(m_pOk->GetState(), c.after) << c.control << " " << c.before;
    }

    // SetSelected keeps "over" from the state it leaves.
    m_pOk->ChangeState(UIState::kOver, false);
    m_pOk->SetSelected(true);
    EXPECT_EQ(m_pOk->GetState(), UIState::kSelectedOver);
    m_pOk->SetSelected(false);
    EXPECT_EQ(m_pOk->GetState(), UIState::kOver);
    m_pOk->ChangeState(UIState::kSelected, false);
    m_pOk->SetSelected(false);
    EXPECT_EQ(m_pOk->GetState(), UIState::kNormal);
}
