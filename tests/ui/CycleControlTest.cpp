// The cycle control of a UI mesh: states stepped by clicks, with the mesh's
// transition and rest animations.

#include "assets/SourceDataSet.h"
#include "mesh/AnimationInfo.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DCycleControl.h"
#include "ui/3DUIManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;
using mesh_tool::UIAnimation;
using mesh_tool::UIMeshDesc;
using mesh_tool::UIPanel;

namespace
{
constexpr int kCycleScreenWidth = 320;
constexpr int kCycleScreenHeight = 240;

class CycleControl : public testing::Test
{
protected:
    void SetUp() override { SetWorldDataSet(&m_DataSet); }
    void TearDown() override
    {
        // The manager and its meshes go while the data set is still the world's; left to the
        // member destructors, they would go after it had been unset.
        m_Manager.reset();
        SetWorldDataSet(nullptr);
    }

    // One cycle control filling the middle of the screen, with the given
    // property lines and animations.
    C3DCycleControl* Load(const std::string& properties, std::vector<UIAnimation> animations)
    {
        UIMeshDesc desc;
        desc.rootCamera = true;
        UIPanel panel{"cycle", {"type=cycle control\nID=cycle\n" + properties}, 0, 0, 2};
        panel.animations = std::move(animations);
        desc.panels = {panel};
        // The counter gives each load its own file name, so a test that loads several meshes never
        // reads back an earlier one.
        const std::string path =
            (m_Dir.Path() / ("cycle" + std::to_string(++m_Loads) + ".mesh")).string();
        EXPECT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
        // Replaces the manager of the previous load, so a control returned by an earlier Load must
        // not be used after this.
        m_Manager = std::make_unique<C3DUIManager>();
        m_Manager->LoadUIMesh(path.c_str(), true);
        const CBox screen = {{0.0f, 0.0f, 0.0f},
                             {float(kCycleScreenWidth), float(kCycleScreenHeight), 1.0f}};
        m_Manager->SetViewport(&screen);
        // Null when no element has the name or when it is of another type, so callers assert the
        // result before using it.
        return dynamic_cast<C3DCycleControl*>(m_Manager->FindElementByNameAnyDepth("cycle"));
    }
    // An empty string stands for no current sequence, which keeps the comparisons in the tests
    // free of null checks.
    static std::string Playing(const C3DCycleControl& control)
    {
        const CAnimationSequence* sequence = control.GetMeshInstance()->GetCurrentSequence();
        return sequence ? sequence->m_Name : "";
    }
    static void Click(C3DCycleControl& control, int32_t button, int x = kCycleScreenWidth / 2,
                      int y = kCycleScreenHeight / 2)
    {
        CInputEvent press;
        press.m_Control = button;
        press.m_X = float(x);
        press.m_Y = float(y);
        control.HandleInput(press);
        CInputEvent release = press;
        // A release is the negated button number, sent at the same point as the press.
        release.m_Control = -button;
        control.HandleInput(release);
    }
    // Ticks until the running transition has handed over to its rest pose.
    void Settle(C3DCycleControl& control)
    {
        // Ends once no rest pose is queued. The limit of ten ticks keeps a transition that never
        // finishes from hanging the test; the name check that follows then fails instead.
        for (int i = 0; i < 10 && !control.GetQueuedIdle().empty(); ++i)
            m_Manager->Tick(0.1f);
    }

    TempDir m_Dir;
    LogCapture m_Log;
    CSourceDataSet m_DataSet;
    std::unique_ptr<C3DUIManager> m_Manager;
    int m_Loads = 0;
};

// Transitions are named after the state they lead to, not the one they leave: FwdTo02 is played on
// stepping forward into state 2, BackTo02 on stepping back into it.
std::vector<UIAnimation> ThreeStates()
{
    std::vector<UIAnimation> animations;
    for (const char* prefix : {"FwdTo", "BackTo"})
        for (int n = 0; n < 3; ++n)
            animations.push_back(
                {prefix + std::string("0") + std::to_string(n), 0.2f, 0, 0, 0, 0, 0.1f * float(n)});
    for (int n = 0; n < 3; ++n)
        animations.push_back(
            {"Idle0" + std::to_string(n), 0.5f, 1, 0, 0.1f * float(n), 0, 0.1f * float(n)});
    return animations;
}
} // namespace

TEST_F(CycleControl, ClicksStepThroughTheStatesWithTheirAnimations)
{
    C3DCycleControl* control = Load("num_states=3\nrclickback", ThreeStates());
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->GetTypeName(), "Cycle Control");
    EXPECT_EQ(control->GetStateCount(), 3);
    EXPECT_EQ(Playing(*control), "Idle00") << "posed at rest when bound to its node";

    const struct
    {
        // Button 1 steps forward and button 3 back. Both wrap: forward from 2 gives 0, and back
        // from 0 gives 2. Each row starts from the state the row before it left.
        int32_t button;
        int32_t state;
        const char* transition;
        const char* idle;
    } steps[] = {
        {1, 1, "FwdTo01", "Idle01"},  {1, 2, "FwdTo02", "Idle02"},  {1, 0, "FwdTo00", "Idle00"},
        {3, 2, "BackTo02", "Idle02"}, {3, 1, "BackTo01", "Idle01"},
    };
    for (const auto& step : steps)
    {
        Click(*control, step.button);
        EXPECT_EQ(control->GetStateIndex(), step.state) << step.transition;
        EXPECT_EQ(Playing(*control), step.transition);
        // A click while the transition runs is ignored.
        Click(*control, 1);
        EXPECT_EQ(control->GetStateIndex(), step.state) << step.transition;
        // Needed before the next row, whose click would otherwise be ignored like the one above.
        Settle(*control);
        EXPECT_EQ(Playing(*control), step.idle);
    }

    // Clicks away from the control, and disabled or hidden states, do nothing.
    Click(*control, 1, 5, 5);
    EXPECT_EQ(control->GetStateIndex(), 1);
    for (int32_t state : {UIState::kHidden, UIState::kDisabled, UIState::kDisabledOver})
    {
        control->SetState(state);
        Click(*control, 1);
        EXPECT_EQ(control->GetStateIndex(), 1) << state;
    }
}

TEST_F(CycleControl, PropertiesAndMissingAnimations)
{
    const struct
    {
        // The count is at least 1, and the default state is brought into 0..count - 1: 7 of 3
        // becomes 2, and -2 becomes 0. Numbers too large for 32 bits become INT32_MAX before that,
        // so the last case starts at INT32_MAX - 1.
        const char* properties;
        int32_t count;
        int32_t state;
        bool rightClickBack;
    } cases[] = {
        {"num_states=3\ndefault_state=7", 3, 2, false},
        {"num_states=3\ndefault_state=-2", 3, 0, false},
        {"num_states=0\ndefault_state=1", 1, 0, false},
        {"num_states=-5", 1, 0, false},
        {"rclickback", 1, 0, true},
        {"num_states=99999999999\ndefault_state=99999999999", INT32_MAX, INT32_MAX - 1, false},
    };
    for (const auto& item : cases)
    {
        C3DCycleControl* control = Load(item.properties, {});
        ASSERT_NE(control, nullptr) << item.properties;
        EXPECT_EQ(control->GetStateCount(), item.count) << item.properties;
        EXPECT_EQ(control->GetStateIndex(), item.state) << item.properties;
        EXPECT_EQ(control->IsRightClickBack(), item.rightClickBack) << item.properties;
        // Stepping round either way stays in range, however many states.
        control->Advance();
        EXPECT_EQ(control->GetStateIndex(), item.count == 1 ? 0 : (item.state + 1) % item.count);
        control->Back();
        control->Back();
        // One step forward and two back end one before the start: from 2 of 3 the states are 0, 2,
        // 1, and (2 + 3 - 1) % 3 = 1. The sum is taken in 64 bits because state plus count
        // overflows 32 bits in the last case.
        EXPECT_EQ(control->GetStateIndex(), (int64_t(item.state) + item.count - 1) % item.count)
            << item.properties;
    }

    // Without "rclickback" a right click does nothing; a state without its
    // transition goes straight to its rest pose, and one without a rest pose
    // shows the end of its transition.
    C3DCycleControl* control =
        Load("num_states=3", {{"Idle01", 0.5f, 1}, {"FwdTo02", 0.2f, 0, 0, 0, 0, 0.5f}});
    ASSERT_NE(control, nullptr);
    // State 0 is kept; with the property set, this click would have wrapped back to state 2.
    Click(*control, 3);
    EXPECT_EQ(control->GetStateIndex(), 0);
    Click(*control, 1);
    EXPECT_EQ(control->GetStateIndex(), 1);
    EXPECT_EQ(Playing(*control), "Idle01");
    // With no transition to wait for, the rest pose starts at once and nothing stays queued.
    EXPECT_TRUE(control->GetQueuedIdle().empty());
    // A direct jump plays the forward transition too. There is no Idle02, so FwdTo02 remains the
    // current sequence.
    control->ShowState(2);
    EXPECT_EQ(control->GetStateIndex(), 2);
    EXPECT_EQ(Playing(*control), "FwdTo02");
    // The valid states are 0 to 2. An index past them is ignored, not brought into range as
    // default_state is.
    control->ShowState(3);
    EXPECT_EQ(control->GetStateIndex(), 2) << "out of range";
}
