#pragma once

// The parameter editor on a started application: the generated interface,
// the fixture that clicks through it with SDL events and the input manager,
// and the record kinds the suites edit.
#include "ai/3DPath.h"
#include "ai/AIMan.h"
#include "ai/Cameras.h"
#include "assets/FunctionCurveParamDef.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/PathParamDef.h"
#include "assets/PolyParamDef.h"
#include "assets/SourceDataSet.h"
#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"
#include "core/CursorDeviceSampler.h"
#include "core/DebugSwitches.h"
#include "core/GameObjectFactory.h"
#include "core/InputHost.h"
#include "core/InputMan.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector4.h"
#include "core/math/XForm.h"
#include "editors/EditNavigator.h"
#include "editors/ParamEditPanels.h"
#include "editors/ParamEditWidgets.h"
#include "editors/ParamEditor.h"
#include "level/GameLevel.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/CollisionBody.h"
#include "physics/objects/Body.h"
#include "platform/Audio.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "sound/SoundManDX8.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ElementPicker.h"
#include "tests/world/StartedApp.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/SampleLevel.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIManager.h"
#include "ui/3DUIScrollTreeControl.h"
#include "ui/3DUITextField.h"
#include "ui/3DUITreeControl.h"
#include "ui/MouseCursor.h"
#include "ui/TextLine.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/MessageManager.h"
#include "world/Player.h"
#include "world/SessionManager.h"
#include "world/Team.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <memory>
#include <string>
#include <vector>

namespace param_editor_test
{
constexpr const char* kParamEditMesh = "data/ombcore/ui/paramedit/paramedit.mesh";

// Writes the editor's interface (and its plain texture) into the working
// folder.
inline void GenerateParamEditData()
{
    std::string error;
    ASSERT_TRUE(datagen::GenerateOne(".", "ParamEdit", error)) << error;
}

// A record of one member of each kind the panels edit.
struct EditedMember
{
    const char* type;
    const char* name;
};
const EditedMember kEditedMembers[] = {{"Boolean", "On"},   {"Integer", "Count"},
                                       {"Number", "Scale"}, {"String", "Name"},
                                       {"Color", "Tint"},   {"NumberVector", "Values"}};
// The tree's rows with the record expanded: the record, then its members.
enum EditedRow
{
    kRowRecord = 0,
    kRowOn,
    kRowCount,
    kRowScale,
    kRowName,
    kRowTint,
    kRowValues,
};

// The application started with the engine's own world in a folder holding
// the generated editor interface, on the manual clock, with the editor
// installed and showing a fresh record.
class ParamEditorOnScreen : public testing_support::StartedAppFixture
{
protected:
    virtual const char* RecordName() const { return "EditRecord"; }
    // What the world holds before the editor opens.
    virtual void PrepareWorld() {}
    // Files the application finds at its start, beside the editor's.
    virtual void GenerateMoreData() {}
    virtual std::vector<EditedMember> Members() const
    {
        return {std::begin(kEditedMembers), std::end(kEditedMembers)};
    }

    void WriteData() override
    {
        GenerateParamEditData();
        GenerateMoreData();
    }
    void SetUp() override
    {
        StartedAppFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_pWorld->PushLayer(new CGameActionLayer());
        PrepareWorld();
        if (HasFatalFailure())
            return;
        m_pManager = m_pWorld->GetParamManager();
        ASSERT_NE(m_pManager, nullptr);
        m_pRecord = new CMultiParamDef(RecordName());
        for (const EditedMember& member : Members())
        {
            CParamDef* def = m_pManager->FindParamDef(member.type);
            ASSERT_NE(def, nullptr) << member.type;
            m_pRecord->AddMember(def, member.name, nullptr, 0);
        }
        ASSERT_TRUE(m_pManager->RegisterParamDef(m_pRecord));
        m_pValue = m_pRecord->CreateValue();
        InstallParamEditor();
        ASSERT_TRUE(m_pManager->OpenParamEditor(nullptr));
        m_pEditor = dynamic_cast<CParamEditor*>(m_pManager->GetParamEditor());
        ASSERT_NE(m_pEditor, nullptr);
        m_FileName = (WorkingFolder() / "saved" / "record.param").string();
        m_pManager->EditValue(m_pRecord, m_pValue, m_FileName.c_str());
        Frames(2);
    }
    void TearDown() override
    {
        // A suite that opened the editor from its navigator leaves neither
        // the navigator nor its opener to the next test.
        if (CEditNavigator* navigator = GetEditNavigator())
        {
            navigator->Destroy();
            Frames(2);
        }
        SetEditNavigatorOpener(nullptr);
        if (m_pManager)
            m_pManager->CloseParamEditor();
        CParamManager::SetEditorFactory(nullptr);
        RemoveParamEditPanels();
        if (m_pRecord && m_pValue)
            m_pRecord->DeleteValue(m_pValue);
        StartedAppFixture::TearDown();
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    void Button(bool down, int x, int y)
    {
        float fx = float(x) + 0.5f;
        float fy = float(y) + 0.5f;
        m_pWorld->GetInputMan()->GetHost()->GameScreenToClient(fx, fy);
        testing_support::PushMouseMotion(int(fx), int(fy), 0, 0, 0, m_WindowId);
        testing_support::PushMouseButton(SDL_BUTTON_LEFT, down, int(fx), int(fy), m_WindowId);
    }

    // The centre of the element on the game screen.
    bool CentreOf(C3DUIElement* element, int& x, int& y)
    {
        if (!element)
            return false;
        if (auto known = m_Centres.find(element); known != m_Centres.end())
        {
            x = known->second.first;
            y = known->second.second;
            return true;
        }
        const int width = m_pWorld->GetScreenWidth();
        const int height = m_pWorld->GetScreenHeight();
        int64_t sx = 0, sy = 0, hits = 0;
        testing_support::CElementPicker picker(*element);
        for (int py = 1; py < height; py += 3)
            for (int px = 1; px < width; px += 3)
                if (picker.IsPointOverYou(px, py))
                {
                    sx += px;
                    sy += py;
                    ++hits;
                }
        if (hits == 0)
            return false;
        x = int(sx / hits);
        y = int(sy / hits);
        m_Centres[element] = {x, y};
        return true;
    }

    C3DUIElement* Widget(const char* group, const char* name)
    {
        C3DUIManager* ui = m_pEditor->GetLayer()->Get3DUIManager();
        auto* holder = dynamic_cast<CBaseUIContainer*>(ui->FindElementByNameAnyDepth(group));
        return holder ? holder->FindElementByNameAnyDepth(name) : nullptr;
    }

    // Presses (and, unless held, releases) the mouse on the element.
    ::testing::AssertionResult Click(const char* group, const char* name, bool hold = false)
    {
        int x = 0, y = 0;
        if (!CentreOf(Widget(group, name), x, y))
            return ::testing::AssertionFailure() << group << "/" << name << " is not on screen";
        Button(true, x, y);
        // The layer ticks before it hears the frame's events: the editor
        // sees the press on the next frame.
        Frames(2);
        if (!hold)
        {
            Button(false, x, y);
            Frame();
        }
        return ::testing::AssertionSuccess();
    }
    void Release(const char* group, const char* name)
    {
        int x = 0, y = 0;
        CentreOf(Widget(group, name), x, y);
        Button(false, x, y);
        Frame();
    }

    // Clicks the label of a row of the value tree.
    ::testing::AssertionResult ClickRow(int row)
    {
        C3DUITreeControl* tree = m_pEditor->GetTree();
        const int width = m_pWorld->GetScreenWidth();
        const int height = m_pWorld->GetScreenHeight();
        for (int py = 1; py < height; py += 2)
            for (int px = width - 1; px > 0; px -= 8)
                if (tree->IsPointOverYou(px, py) && tree->GetHitRow() == row)
                {
                    // The middle of the row's line at that column: a click on
                    // its edge may land on the next row once the picture is
                    // scaled to the window.
                    int bottom = py;
                    while (bottom + 1 < height && tree->IsPointOverYou(px, bottom + 1) &&
                           tree->GetHitRow() == row)
                        ++bottom;
                    const int middle = (py + bottom) / 2;
                    Button(true, px, middle);
                    Frame();
                    Button(false, px, middle);
                    // The panel's buttons take clicks once their looks settled.
                    Frames(15);
                    return ::testing::AssertionSuccess();
                }
        return ::testing::AssertionFailure() << "row " << row << " is not on screen";
    }

    // The box the element covers on the game screen, sampled every other
    // pixel; with no pixel, left is past right and top past bottom.
    testing_support::CScreenPart BoxOf(C3DUIElement& element)
    {
        const int width = m_pWorld->GetScreenWidth();
        const int height = m_pWorld->GetScreenHeight();
        return testing_support::CElementPicker(element).BoxWithin({1, 1, width - 1, height - 1}, 2,
                                                                  width, height);
    }

    // Holds the button on the bar's thumb, moves the pointer to the far
    // end of the bar (the right end, or the bottom of an upright bar) or
    // back to its start, and lets go there.
    ::testing::AssertionResult DragThumb(C3DScrollBar* bar, bool toEnd)
    {
        if (!bar)
            return ::testing::AssertionFailure() << "no bar";
        C3DUIElement* nub = bar->FindElementByName("Nub");
        int x = 0, y = 0;
        m_Centres.erase(nub);
        if (!CentreOf(nub, x, y))
            return ::testing::AssertionFailure() << "the bar has no thumb on screen";
        const testing_support::CScreenPart box = BoxOf(*bar);
        const bool upright = box.bottom - box.top > box.right - box.left;
        const int toX = upright ? x : (toEnd ? box.right : box.left);
        const int toY = upright ? (toEnd ? box.bottom : box.top) : y;
        Button(true, x, y);
        Frames(2);
        float fx = float(toX) + 0.5f;
        float fy = float(toY) + 0.5f;
        m_pWorld->GetInputMan()->GetHost()->GameScreenToClient(fx, fy);
        testing_support::PushMouseMotion(int(fx), int(fy), 0, 0, SDL_BUTTON_LMASK, m_WindowId);
        Frames(2);
        Button(false, toX, toY);
        Frames(2);
        return ::testing::AssertionSuccess();
    }

    bool PanelShown(const char* name)
    {
        C3DUIElement* panel =
            m_pEditor->GetLayer()->Get3DUIManager()->FindElementByNameAnyDepth(name);
        return panel && panel->GetState() != UIState::kHidden;
    }
    void* Member(int index) { return m_pRecord->GetMemberData(m_pValue, uint32_t(index)); }

    CParamManager* m_pManager = nullptr;
    CMultiParamDef* m_pRecord = nullptr; // the manager's
    void* m_pValue = nullptr;
    CParamEditor* m_pEditor = nullptr;
    std::string m_FileName;
    std::map<C3DUIElement*, std::pair<int, int>> m_Centres;
};

// A silent sound manager of one bank of three cues, one per category,
// writing down what it is asked to play and stop.
class CSoundRecorder : public CSoundManDX8
{
public:
    CSoundRecorder() : CSoundManDX8(nullptr, std::unique_ptr<platform::AudioDevice>()) {}
    static constexpr const char* kNames[3] = {"Boom", "Tune", "Wind"};
    void ListBankCues(std::vector<int32_t>& cues, const char*) override
    {
        for (int32_t cue = 0; cue < 3; ++cue)
            cues.push_back(cue);
    }
    const char* GetCueName(int32_t cue) override
    {
        return cue >= 0 && cue < 3 ? kNames[cue] : nullptr;
    }
    int32_t FindCue(const char* name) override
    {
        for (int32_t cue = 0; name && cue < 3; ++cue)
            if (strcasecmp(kNames[cue], name) == 0)
                return cue;
        return -1;
    }
    int GetCueCategory(int32_t cue) override { return cue; }
    int32_t PlayCue(int32_t cue, uint32_t, int32_t, int32_t, int32_t) override
    {
        m_Played.push_back(cue);
        return ++m_LastHandle;
    }
    void StopSound(int32_t handle) override { m_Stopped.push_back(handle); }

    std::vector<int32_t> m_Played;
    std::vector<int32_t> m_Stopped;
    int32_t m_LastHandle = 100;
};

const EditedMember kChoiceMembers[] = {
    {"Sound", "Noise"},         {"PreDefinedCurveTypes", "Shape"},
    {"Script", "Action"},       {"Predicate", "Condition"},
    {"MeshFile", "Model"},      {"3DVector", "Place"},
    {"CurveFunction", "Curve"}, {"Box", "Bounds"},
    {"Orientation", "Frame"},   {"2DVector", "Span"},
    {"4DVector", "Quad"},       {"Color", "Tint"}};
enum ChoiceRow
{
    kRowNoise = 1,
    kRowShape,
    kRowAction,
    kRowCondition,
    kRowModel,
    kRowPlace,
    kRowCurve,
    // With the curve folded.
    kRowBounds,
    kRowFrame,
    kRowSpan,
    kRowQuad,
    kRowTintChoice,
    // The curve's members once it is expanded.
    kRowCurveType = kRowCurve + 1,
};

// The editor on a record of the kinds edited through lists, files and
// pick tools.
class ParamEditorChoices : public ParamEditorOnScreen
{
protected:
    const char* RecordName() const override { return "ChoiceRecord"; }
    std::vector<EditedMember> Members() const override
    {
        return {std::begin(kChoiceMembers), std::end(kChoiceMembers)};
    }
    C3DScrollListBox* List(const char* panel)
    {
        return dynamic_cast<C3DScrollListBox*>(Widget(panel, "ListBox"));
    }
    std::string Text(const char* panel, const char* name)
    {
        return param_edit::GetText(dynamic_cast<C3DUITextField*>(Widget(panel, name)));
    }
    // Highlights a line of the choice list and lets a frame pass.
    void Highlight(int32_t line)
    {
        List("EnumEdit")->SetSelectedLine(line);
        Frame();
    }
};

} // namespace param_editor_test
