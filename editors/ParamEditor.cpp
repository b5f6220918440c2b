/*
 * Puts a tree view and value panels over the running level, so that a parameter value can be
 * browsed, edited in place, copied, loaded and saved. SetValue mirrors the value as a tree of
 * Items, each pairing a definition with a raw pointer into the edited value, and the tree's rows
 * point back at those Items. The layer drives everything: its Tick calls Update, which polls the
 * buttons, follows the tree's selection and moves the level and camera, while its input and render
 * calls go to HandleInput and DrawPanel. Any change that can move members must close the selected
 * value's editor first and rebuild the rows after, since rows, Items and gizmo lists all hold
 * addresses.
 */
#include "editors/ParamEditor.h"

#include "ai/Cameras.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/VectorParamDef.h"
#include "core/ControllableObject.h"
#include "core/Files.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/InputEvent.h"
#include "core/InputMan.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "core/math/RayInfo.h"
#include "editors/ParamEditPanels.h"
#include "editors/ParamEditWidgets.h"
#include "editors/ParamEditorFile.h"
#include "level/GameLevel.h"
#include "mesh/MeshInstance.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/Body.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "render/DebugDrawing.h"
#include "render/RenderContext.h"
#include "ui/3DScrollBar.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIManager.h"
#include "ui/3DUIScrollTreeControl.h"
#include "ui/3DUITextField.h"
#include "ui/3DUITreeControl.h"
#include "ui/MouseCursor.h"
#include "ui/UIMeshCarrier.h"
#include "world/GameWorld.h"
#include "world/SessionManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace param_edit;

namespace
{
// Input controls of the default bindings beside the shared ones.
constexpr int32_t kEditorControlDelete = 16;
constexpr int32_t kEditorControlNextCamera = 23;

// How far the pick tools reach from the camera.
constexpr float kPickReach = 20.0f;
// The longest press that still counts as a pick click.
constexpr uint32_t kPickClickMilliseconds = 200;
// What the pick point and gizmo picking meet in the level: its surfaces,
// not its bodies.
constexpr uint32_t kGizmoPickType = 18;
constexpr uint32_t kHoverColour = 0xFF00FF00u;
// Every cursor device of the input manager.
constexpr int kAllCursorDevices = -1;

// The boxes the gizmos are picked by, in the focus frame: a box value's own
// (grown by the margin), a box of half-size 0.5 around a point, of 1 around
// a frame's position.
CBox GizmoBox(const CBox& box, float margin)
{
    // The margin is added on both sides, so a box from 0 to 1 with margin 0.04 runs from -0.04 to
    // 1.04 on each axis. Picking passes 0 and the hover outline 0.04, which keeps the outline
    // clear of the box's own faces.
    return {box.min - CVector3{margin, margin, margin}, box.max + CVector3{margin, margin, margin}};
}
CBox GizmoBox(const CVector3& centre, float half)
{
    // A point at (2, 0, 1) with half 0.5 gives the box from (1.5, -0.5, 0.5) to (2.5, 0.5, 1.5).
    return {centre - CVector3{half, half, half}, centre + CVector3{half, half, half}};
}

// The body the first local player controls; null without one.
CBody* LocalAvatar()
{
    // The cast also yields null when the player's avatar is some other kind of object, so callers
    // need only the one test.
    return dynamic_cast<CBody*>(LocalPlayerAvatar());
}

// Every body of the level, its physics paused or let go.
void PauseLevelBodies(CGameLevel& level, bool paused, const CBody* except)
{
    // Objects that are not bodies, and bodies without a main physics body, are passed over. The
    // exception is compared by address, and a null exception leaves nobody out.
    auto pause = [&](CGameObject* object)
    {
        auto* body = dynamic_cast<CBody*>(object);
        if (body && body != except && body->GetMainBody())
            body->GetMainBody()->SetPaused(paused);
    };
    // The level keeps its objects in three separate lists, and a body may sit in any of them, so
    // all three are walked.
    for (CGameObject* object : level.GetUpdatedObjects())
        pause(object);
    for (CGameObject* object : level.GetPassiveObjects())
        pause(object);
    for (const auto& entry : level.GetNetworkedObjects())
        pause(entry.second);
}

std::unique_ptr<CParamEditorInterface> MakeParamEditor()
{
    return std::make_unique<CParamEditor>();
}
} // namespace

CParamEditorLayer::~CParamEditorLayer()
{
    // The layer can go before the editor does, and then the editor has to drop its pointers into
    // it. Close and a failed Open detach the editor beforehand, so the two do not call back into
    // each other.
    if (m_pEditor)
        m_pEditor->ForgetLayer();
}

void CParamEditorLayer::Tick(float seconds)
{
    C3DUIActionLayer::Tick(seconds);
    // The editor may close (and go) in its update: nothing of it is touched
    // afterwards.
    if (m_pEditor)
        m_pEditor->Update(seconds);
}

void CParamEditorLayer::Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock)
{
    C3DUIActionLayer::Render(renderContext, backBufferLock);
    // The panel is drawn after the layer's own elements, and a hidden layer draws none.
    if (m_pEditor && !IsHidden())
        m_pEditor->DrawPanel(renderContext);
}

void CParamEditorLayer::HandleInputEvent(CInputEvent* event)
{
    // While picking gizmos the clicks belong to the world view alone: no
    // screen below (the navigator's lists under the view) takes them too.
    if (m_pEditor && m_pEditor->IsPicking())
    {
        // The layer's own elements get no events in this mode, so the Pick button cannot be
        // clicked off: a short left click or the right button ends picking through
        // HandlePickInput. The editor sees the event before it is marked consumed, and events that
        // are not pointer events are left unmarked.
        m_pEditor->HandleInput(event);
        if (event && event->IsPointerEvent())
            event->m_Flags |= kInputFlagConsumed;
        return;
    }
    C3DUIActionLayer::HandleInputEvent(event);
    if (m_pEditor)
        m_pEditor->HandleInput(event);
}

CParamEditor::CParamEditor() = default;

// Null when there is no manager, when the manager's editor is of another class, or when it is
// closed, so a result can be used without a further check of IsOpen.
CParamEditor* CParamEditor::GetOpenEditor()
{
    CParamManager* manager = GetParamManager();
    auto* editor = manager ? dynamic_cast<CParamEditor*>(manager->GetParamEditor()) : nullptr;
    return editor && editor->IsOpen() ? editor : nullptr;
}

CParamEditor::~CParamEditor()
{
    Close();
}

// Finds the frame in which values are shown and picked. Without a level it is the identity; with
// an avatar that has a mesh and a camera that is no observer, it is the avatar's own frame;
// otherwise it is the place under the cursor. False means that no frame could be found, because
// the camera is of another kind, the world or input is absent, or the cursor is outside the world
// view.
bool CParamEditor::ComputePickTransform(CXForm& out)
{
    IGameLevel* level = GetCurrentLevel();
    if (!level)
    {
        out.SetIdentity();
        return true;
    }
    auto* camera = dynamic_cast<CGenericCam*>(level->GetActiveCamera());
    if (!camera)
        return false;
    CBody* avatar = LocalAvatar();
    if (avatar && avatar->GetMeshInstance() && !dynamic_cast<CObserverCam*>(camera))
    {
        out = avatar->GetWorldOrientation();
        return true;
    }
    CGameWorld* world = GetGameWorld();
    CInputMan* input = CInputMan::GetGlobal();
    if (!world || !input)
        return false;
    const CBox view = ComputeParamEditorWorldViewBox(float(world->GetScreenWidth()),
                                                     float(world->GetScreenHeight()));
    CVector2 fraction;
    if (!input->PickWithCursor(view, fraction, false, 0))
        return false;
    const CCameraView& eye = camera->GetView();
    RayInfo ray;
    // The first coordinate is the depth, 0 where the ray starts and 1 where it ends. The other two
    // are the cursor's fractions mirrored: a cursor at (0.25, 0.1) asks for (0.75, 0.9).
    ray.m_Start = eye.ViewportPointToWorld({0.0f, 1.0f - fraction.x, 1.0f - fraction.y});
    ray.m_End = eye.ViewportPointToWorld({1.0f, 1.0f - fraction.x, 1.0f - fraction.y});
    CVector3 along = ray.m_End - ray.m_Start;
    // The ray is cut to the reach by comparing squares, which saves a root: one 50 units long ends
    // at 20, one of 12 stays as it is. When the direction cannot be normalised the end is left
    // alone.
    if (along.Normalize())
    {
        const CVector3 reach = ray.m_End - ray.m_Start;
        if (Vec3Dot(reach, reach) > kPickReach * kPickReach)
            ray.m_End = ray.m_Start + along * kPickReach;
    }
    // Both the normal and the point of the hit are read below, so the query asks for the details.
    ray.m_Flags |= kQueryDetails;
    ray.Setup();
    // Set before the query because a miss still succeeds: it returns this unrotated frame placed
    // at the end of the ray.
    out.SetIdentity();
    CPhysicsWorld* physics = level->GetPhysicsWorld();
    // Level surfaces only: the pick goes through bodies to the ground.
    if (!physics ||
        !physics->IntersectRay(ray, nullptr, MakeCollisionClass(kGizmoPickType, 0), false, true))
    {
        out.position = ray.m_End;
        return true;
    }
    // The surface's normal stands up; the first axis runs across it, as
    // near to x as the normal allows.
    const CVector3 normal = Vec3Normalized(ray.m_Hit.m_Normal);
    const CVector3 xAxis = {1.0f, 0.0f, 0.0f};
    const CVector3 yAxis = {0.0f, 1.0f, 0.0f};
    // A cross product with a nearly parallel axis would be close to zero and give no usable
    // direction, so a normal within 0.9 of x, either way, is crossed with y instead.
    const CVector3 side = std::fabs(Vec3Dot(normal, xAxis)) > 0.9f ? yAxis : xAxis;
    out.orientation.row[2] = normal;
    out.orientation.row[1] = Vec3Normalized(Vec3Cross(normal, side));
    // Both factors are perpendicular unit vectors, so the result needs no normalising. For flat
    // ground with normal (0, 0, 1) the side is x, row 1 becomes y and row 0 becomes x, which is
    // the unrotated frame. For a wall with normal (1, 0, 0) the rows come out as y, z, x.
    out.orientation.row[0] = Vec3Cross(out.orientation.row[1], normal);
    out.position = ray.m_Hit.m_Point;
    return true;
}

CBox CParamEditor::GetWorldViewBox() const
{
    CGameWorld* world = GetGameWorld();
    const float width = world ? float(world->GetScreenWidth()) : 0.0f;
    const float height = world ? float(world->GetScreenHeight()) : 0.0f;
    return ComputeParamEditorWorldViewBox(width, height);
}

// Loads the interface, looks up its elements and hands the layer to the world. An editor already
// open is closed first. On failure nothing has been pushed and the layer is deleted on return; on
// success the tree is still empty until SetValue is called.
bool CParamEditor::Open(const CBox* viewport)
{
    Close();
    CGameWorld* world = GetGameWorld();
    auto layer = std::make_unique<CParamEditorLayer>(this);
    if (!world || !layer->LoadUI(kMeshPath, true) || !layer->Get3DUIManager())
    {
        ShowEditorMessage("couldn't find paramedit.mesh");
        layer->DetachEditor();
        return false;
    }
    C3DUIManager* ui = layer->Get3DUIManager();
    // A click on the editor's panels is theirs alone: the navigator below
    // must not take it as well.
    layer->SetBlockMouseOverUI(true);
    // The panels are drawn unlit.
    const std::vector<CUIMeshCarrier*>& carriers = ui->GetCarriers();
    if (!carriers.empty() && carriers.front() && carriers.front()->GetMeshInstance())
        carriers.front()->GetMeshInstance()->SetupLighting(false, 1000000.0f, 1000000.0f, true);
    m_bHasViewport = viewport != nullptr;
    if (viewport)
    {
        // The interface is given a pointer to the viewport, so the box is copied into a member
        // that outlives the caller's.
        m_Viewport = *viewport;
        ui->SetViewport(&m_Viewport);
    }
    m_pScrollTree = dynamic_cast<C3DUIScrollTreeControl*>(ui->FindElementByNameAnyDepth("main"));
    // The tree is the one element the rest cannot do without: with it null, SetValue builds no
    // rows, and Update and HandleInput return at once.
    m_pTree = m_pScrollTree ? m_pScrollTree->GetTree() : nullptr;
    if (m_pTree)
        m_pTree->SetHighlightColor({0.1f, 0.6f, 0.12f}, 1.0f);
    C3DUIElement* controls = ui->FindElementByNameAnyDepth("MainControls");
    // The help is a field, or a list box whose field scrolls.
    m_pHelpList = FindList(controls, "Help");
    // Either way m_pHelp is the field that gets the text. m_pHelpList is null for a plain field,
    // and SelectNode uses it only to reset the scroll bar.
    m_pHelp = m_pHelpList ? m_pHelpList->GetTextField() : FindField(controls, "Help");
    m_pFullLabel = dynamic_cast<C3DUITextField*>(ui->FindElementByNameAnyDepth("FullLabel"));
    m_FullLabel.clear();
    m_pDatatype = FindField(controls, "Datatype");
    m_pCopyButton = FindButton(controls, "CopyButton");
    m_pPasteButton = FindButton(controls, "PasteButton");
    C3DUIElement* loadSave = ui->FindElementByNameAnyDepth("LoadSave");
    m_pFilename = FindField(loadSave, "Filename");
    m_pDirectory = FindField(loadSave, "Directory");
    m_pSelectedFile = FindField(loadSave, "SelectedFile");
    m_pSave = FindButton(loadSave, "Save");
    m_pSaveSelected = FindButton(loadSave, "SaveSelected");
    m_pLoadSelected = FindButton(loadSave, "LoadSelected");
    m_pDone = FindButton(loadSave, "Done");
    m_pPick = FindButton(loadSave, "Pick");
    // Every kind of value's panel starts hidden.
    for (const char* name : ParamEditPanelNames())
        SetState(ui->FindElementByNameAnyDepth(name), UIState::kHidden);
    // From here on the world owns the layer and m_pLayer only refers to it, which is why Close
    // asks for its destruction instead of deleting it.
    m_pLayer = layer.release();
    world->PushLayer(m_pLayer);
    if (CMouseCursor* cursor = world->GetMouseCursor())
        cursor->Show(true, 0);
    return true;
}

// Drops every pointer into the interface without calling into it, since the elements belong to the
// layer and may be going with it. The copied definition and the clipboard text are kept, so a copy
// can still be pasted after this editor object is opened again.
void CParamEditor::ForgetInterface()
{
    m_bPickMode = m_bPickPressed = false;
    m_GizmoBoxes.clear();
    m_GizmoPoints.clear();
    m_GizmoFrames.clear();
    m_pHovered = nullptr;
    m_pSelected = nullptr;
    m_pPanel = nullptr;
    m_pRoot.reset();
    m_pScrollTree = nullptr;
    m_pTree = nullptr;
    m_pDatatype = m_pHelp = m_pFilename = m_pDirectory = m_pSelectedFile = m_pFullLabel = nullptr;
    m_pHelpList = nullptr;
    m_FullLabel.clear();
    m_pCopyButton = m_pPasteButton = m_pSave = m_pSaveSelected = m_pLoadSelected = m_pDone =
        m_pPick = nullptr;
}

void CParamEditor::Close()
{
    // m_pLayer doubles as the open flag, which makes a second call harmless: Open and the
    // destructor both call Close without asking.
    if (!m_pLayer)
        return;
    // Whatever the editor held still moves again, and the cursor has the
    // whole screen back.
    if (CGameWorld* world = GetGameWorld())
    {
        if (auto* level = dynamic_cast<CGameLevel*>(world->GetCurrentLevelObject()))
            PauseLevelBodies(*level, false, nullptr);
        if (world->GetMouseCursor() && world->GetInputMan())
            world->GetInputMan()->SetCursorBounds({0.0f, 0.0f}, {1.0f, 1.0f}, kAllCursorDevices);
    }
    // The selected value's editor is closed while its Item, its panel and the tree still exist.
    // Clearing the tree first would leave m_pSelected null and CloseEditor would not be called.
    SelectNode(nullptr);
    ClearTree();
    CParamEditorLayer* layer = m_pLayer;
    // The member is cleared before the layer is touched, so that a Close reached from the teardown
    // returns at once.
    m_pLayer = nullptr;
    ForgetInterface();
    layer->DetachEditor();
    // The world removes and deletes the layer at its next tick.
    layer->Destroy();
}

// The rows go before the Items they point at. No value editor is closed here, so callers run
// SelectNode(nullptr) first, as Close and SetValue do.
void CParamEditor::ClearTree()
{
    if (m_pTree)
        m_pTree->ResetTree();
    m_pRoot.reset();
    m_pSelected = nullptr;
}

CParamEditor::Item* CParamEditor::ItemOf(const CUITreeNode* node)
{
    // The cast relies on BuildItemTree, which stores nothing but Item pointers in the rows it
    // inserts. A row without user data gives null, like no row at all.
    return node ? static_cast<Item*>(node->m_pUserData) : nullptr;
}

// Finds the member by its address, and gives -1 for the top value, which has no parent. The index
// is the definition's own and counts members that have no row: if member 1 is left out, the next
// row is still member 2. Addresses must be current, so after a vector has changed its elements,
// rebuild the rows before asking.
int32_t CParamEditor::MemberIndexOf(const Item* item)
{
    if (!item || !item->parent)
        return -1;
    const Item* parent = item->parent;
    const uint32_t count = parent->def->GetNumMembers(parent->value);
    for (uint32_t i = 0; i < count; ++i)
        if (parent->def->GetMemberData(parent->value, i) == item->value)
            return int32_t(i);
    return -1;
}

CParamDef* CParamEditor::GetSelectedDef() const
{
    const Item* item = ItemOf(m_pSelected);
    return item ? item->def : nullptr;
}

void* CParamEditor::GetSelectedValue() const
{
    const Item* item = ItemOf(m_pSelected);
    return item ? item->value : nullptr;
}

// Opens a value for editing in place. The editor does not take ownership, so the value must stay
// alive until the next SetValue or Close. A null definition or value leaves an empty tree. The
// mark that keeps the file from being written is cleared here, so it has to be set after this
// call.
void CParamEditor::SetValue(CParamDef* def, void* value, const char* fileName)
{
    if (!m_pLayer)
        return;
    // The old value's editor is closed while its Item still exists; ClearTree deletes the Items.
    SelectNode(nullptr);
    ClearTree();
    m_FileName = fileName ? fileName : "";
    m_bKeepFile = false;
    m_KeptBecause.clear();
    if (def && value && m_pTree)
    {
        m_pRoot = std::make_unique<Item>();
        m_pRoot->def = def;
        m_pRoot->value = value;
        BuildItemTree(m_pRoot.get(), m_pTree->GetRoot(), 0);
        // The value opens with its members in view.
        if (CUITreeNode* root = m_pTree->GetRoot(); root && !root->m_Children.empty())
            m_pTree->SetNodeExpanded(root->m_Children.front(), true);
    }
    SetState(m_pCopyButton, UIState::kNormal);
    SetState(m_pPasteButton, UIState::kDisabled);
    // A tree without a selection starts on its first row, so that the line below has something to
    // open.
    if (m_pTree && !m_pTree->GetSelectedNode() && m_pTree->GetVisibleCount() > 0)
        m_pTree->SelectNode(0);
    SelectNode(m_pTree ? m_pTree->GetSelectedNode() : nullptr);
    const size_t slash = m_FileName.find_last_of("/\\");
    // The directory keeps its last slash, because SaveSelected and LoadSelected join it to a name
    // without adding one. "data/params/foo.txt" is cut at 12 into "data/params/" and "foo.txt"; a
    // name without a slash leaves the directory empty.
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    SetText(m_pFilename, m_FileName.substr(cut));
    SetText(m_pDirectory, m_FileName.substr(0, cut));
    SetState(m_pSave, UIState::kNormal);
    SetState(m_pSaveSelected, UIState::kNormal);
    SetState(m_pLoadSelected, UIState::kNormal);
}

// Inserts the row for one Item and then, through AddMemberItems, those of its members, so the two
// methods recurse into each other down to values without members.
void CParamEditor::BuildItemTree(Item* item, CUITreeNode* parentNode, int32_t position)
{
    CUITreeNode* node = m_pTree->InsertNode(parentNode, position, "", item);
    if (!node)
        return;
    SetNodeLabel(node);
    AddMemberItems(item, node);
}

// Creates the Items and rows for the members of one value. The count returned is the definition's,
// including members passed over, so it can be larger than the number of rows added.
uint32_t CParamEditor::AddMemberItems(Item* item, CUITreeNode* node)
{
    const uint32_t count = item->def->GetNumMembers(item->value);
    for (uint32_t i = 0; i < count; ++i)
    {
        CParamDef* memberDef = item->def->GetMemberDef(item->value, i);
        // Members with any flag set, or without a definition, get neither an Item nor a row.
        if (item->def->GetMemberFlags(item->value, i) != 0 || !memberDef)
            continue;
        auto child = std::make_unique<Item>();
        child->def = memberDef;
        child->value = item->def->GetMemberData(item->value, i);
        child->parent = item;
        // The list holds pointers to the Items, so when it grows the Items themselves stay put.
        // The rows and the children's parent pointers depend on that.
        item->children.push_back(std::move(child));
        BuildItemTree(item->children.back().get(), node, int32_t(i));
    }
    return count;
}

std::string CParamEditor::LabelOf(const Item* item)
{
    std::string text;
    if (!item)
        return text;
    // A label is made of two parts: the parent's definition supplies the member's label, then the
    // value's own definition adds its text. The top value has only the second part.
    const int32_t index = MemberIndexOf(item);
    if (index >= 0)
        item->parent->def->AppendMemberLabel(item->parent->value, uint32_t(index), text);
    item->def->AppendDisplayText(item->value, text);
    return text;
}

void CParamEditor::SetNodeLabel(CUITreeNode* node)
{
    Item* item = ItemOf(node);
    if (!item || !m_pTree)
        return;
    m_pTree->SetNodeText(node, LabelOf(item).c_str());
}

// The hovered row takes precedence over the selected one, so a long label can be read without
// selecting its row. With the cursor off the tree, the selected row's label is shown.
void CParamEditor::ShowFullLabel()
{
    if (!m_pFullLabel || !m_pTree)
        return;
    const Item* shown = ItemOf(m_pSelected);
    CInputMan* input = CInputMan::GetGlobal();
    int x = 0, y = 0;
    if (input)
        input->GetCursorPosition(0, x, y);
    if (input && m_pTree->IsPointOverYou(x, y))
        if (const Item* hovered = ItemOf(m_pTree->GetRowNode(m_pTree->GetHitRow())))
            shown = hovered;
    // Rewritten only when it changes: a wrapped text is laid out anew.
    const std::string text = LabelOf(shown);
    if (text != m_FullLabel)
    {
        m_FullLabel = text;
        SetText(m_pFullLabel, text);
    }
}

// Replaces everything below a row after its value has changed, while the row and its own Item
// stay. m_pSelected must not lie below the row, since it would be left pointing at a deleted one;
// callers either clear it first or pass the selected row itself.
uint32_t CParamEditor::RebuildNode(CUITreeNode* node)
{
    Item* item = ItemOf(node);
    if (!item || !m_pTree)
        return 0;
    SetNodeLabel(node);
    // A parent's text can be made from its members, so its label is renewed too. The tree's root
    // carries no Item and is passed over.
    if (node->m_pParent && ItemOf(node->m_pParent))
        SetNodeLabel(node->m_pParent);
    // Deleting shown rows drops the tree's selection: it goes back to the
    // node it was on, or to this node when it was on one of the old members.
    CUITreeNode* selected = m_pTree->GetSelectedNode();
    for (const CUITreeNode* up = selected ? selected->m_pParent : nullptr; up; up = up->m_pParent)
        if (up == node)
            selected = node;
    // Rows are deleted before the Items behind them, so no row is left with a dangling pointer
    // even for a moment.
    while (!node->m_Children.empty())
        m_pTree->DeleteNode(node->m_Children.back());
    item->children.clear();
    const uint32_t count = AddMemberItems(item, node);
    // Only a row now in view has a number that can be selected. This restores the tree's highlight
    // alone; the editor's own selection is not touched.
    if (selected && selected->m_Row >= 0 && m_pTree->GetSelectedNode() != selected)
        m_pTree->SelectNode(selected->m_Row);
    // The values may have moved with the rebuild.
    CollectGizmoValues();
    // The hovered value may have been one of those just replaced. Update looks for it again at the
    // next tick.
    m_pHovered = nullptr;
    return count;
}

// Brings the rows up to date after the selected value was edited. Usually its own members are
// enough, but a parent whose definition asks for it is rebuilt as a whole, and the selection then
// moves up to the parent.
void CParamEditor::RefreshSelected()
{
    CUITreeNode* node = m_pSelected;
    Item* item = ItemOf(node);
    if (!item)
        return;
    if (item->parent && item->parent->def->RefreshAfterEdit(item->parent->value) && node->m_pParent)
    {
        CUITreeNode* parent = node->m_pParent;
        // Rebuilding the parent deletes the selected Item, so its editor is closed and the
        // highlight moved to the parent beforehand. Neither item nor node may be used after the
        // rebuild.
        SelectNode(nullptr);
        if (m_pScrollTree)
            m_pScrollTree->SelectNode(parent->m_Row);
        RebuildNode(parent);
        SelectNode(m_pTree->GetSelectedNode());
        return;
    }
    RebuildNode(node);
}

// Closes the editor of the old value and opens that of the new one; null only closes. The
// highlighted row is the tree's own matter: code that moves it calls the tree as well, and Update
// catches up whenever the two differ.
void CParamEditor::SelectNode(CUITreeNode* node)
{
    if (Item* old = ItemOf(m_pSelected))
    {
        SetState(m_pPanel, UIState::kHidden);
        // Several values can share one definition, as the elements of a vector do, so the panel is
        // taken from it before it serves another value.
        old->def->SetEditPanel(nullptr);
        old->def->CloseEditor(old->value);
    }
    m_pPanel = nullptr;
    m_pSelected = node;
    SetText(m_pDatatype, "");
    SetText(m_pHelp, "");
    Item* item = ItemOf(node);
    if (!item)
        return;
    if (const char* panelName = item->def->GetEditorPanelName(); panelName && m_pLayer)
        if (C3DUIManager* ui = m_pLayer->Get3DUIManager())
            m_pPanel = ui->FindElementByNameAnyDepth(panelName);
    item->def->SetEditPanel(m_pPanel);
    SetState(m_pPanel, UIState::kNormal);
    const char* help = nullptr;
    // Help written for this member in its parent comes first, then the description of its type,
    // and an empty text when there is neither.
    if (const int32_t index = MemberIndexOf(item); index >= 0)
        help = item->parent->def->GetMemberHelp(item->parent->value, uint32_t(index));
    if (!help)
        help = item->def->GetDescription(item->value);
    SetText(m_pHelp, help ? help : "");
    // A new help text reads from its start, however far the last was
    // scrolled.
    if (m_pHelp)
    {
        // Its first line is the current one, which its scroller keeps in view.
        m_pHelp->SetHighlightedLine(0);
        m_pHelp->SetScrollOffset(0.0f);
    }
    if (C3DScrollBar* bar = m_pHelpList ? m_pHelpList->GetVerticalBar() : nullptr)
        bar->SetPosition(0.0f);
    item->def->CreateEditor(item->value);
    // Only a value of the copied definition takes the paste; for any other
    // the button stays disabled, so a click on it changes nothing.
    SetState(m_pPasteButton, item->def == m_pCopiedDef ? UIState::kNormal : UIState::kDisabled);
    SetText(m_pDatatype, item->def->GetTypeName());
}

void CParamEditor::ReportUnwritableText(const char* path)
{
    std::string line = "Couldn't save ";
    line += path;
    line += ": a text holds a line end, a double quote or unpaired braces!";
    ShowEditorMessage(line);
}

void CParamEditor::ReportSaveFailure(const char* path)
{
    std::string line = "Couldn't save ";
    line += path;
    line += "!";
    ShowEditorMessage(line);
    const CRenderOptions* options = CSettings::GetRenderOptions();
    // The box is shown only in a window; in full screen the editor's message is the whole report.
    if (options && !options->m_bFullScreen)
        platform::ShowMessageBox("Save Error!", "Check File is not Read Only!");
}

// Guards one file only, the one the value was opened from, and only while it is marked to be kept.
// Saving the same value under another name goes ahead.
bool CParamEditor::RefusesToWrite(const std::string& path) const
{
    if (!m_bKeepFile || m_FileName.empty())
        return false;
    // Data paths name one file with either slash and in any letter case.
    auto same = [](char a, char b)
    {
        auto plain = [](char c)
        { return c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c))); };
        return plain(a) == plain(b);
    };
    // The lengths are compared first because std::equal reads as many characters from the second
    // text as the first one has. "Data\Foo.txt" and "data/foo.txt" count as the same file.
    if (path.size() != m_FileName.size() ||
        !std::equal(path.begin(), path.end(), m_FileName.begin(), same))
        return false;
    ShowEditorMessage("CParamEditor: " + m_FileName + " " + m_KeptBecause +
                      "; it opened read-only and was not saved");
    return true;
}

// Writes one value to a path, but only after every check has passed: the path is not the kept
// file, a file already there reads as this type, and the value can be expressed as text. Until the
// final step nothing on disk is touched, and each outcome is reported here, so callers need no
// message of their own.
bool CParamEditor::WriteValue(CParamDef* def, void* value, const std::string& path)
{
    if (RefusesToWrite(path))
        return false;
    // A file there is written over only when it reads whole as a value of
    // this type: anything else it held would be lost.
    if (FileExists(path.c_str()))
    {
        uint32_t size = 0;
        uint8_t* bytes = LoadFile(path.c_str(), &size);
        // This reason stands if the file cannot be loaded. Otherwise it is replaced by the answer
        // of the check, where an empty text means that the file may be written over.
        std::string why = "could not be read";
        if (bytes)
        {
            CParamManager* manager = GetParamManager();
            why = manager
                      ? WhyNotWriteOver(*manager, def, reinterpret_cast<const char*>(bytes), size)
                      : std::string("could not be read as parameters");
            FreeFileBuffer(bytes);
        }
        if (!why.empty())
        {
            ShowEditorMessage("CParamEditor: " + path + " " + why + "; it was not written over");
            return false;
        }
    }
    std::string text;
    // A value parameter text cannot hold is not saved: the file would read
    // back as another value.
    if (!WriteParameterText(def, value, text))
    {
        ReportUnwritableText(path.c_str());
        return false;
    }
    // Whole or not at all: the text goes to a file beside it first.
    if (!SaveFile(path.c_str(), text.data(), uint32_t(text.size()), 0, true))
    {
        ReportSaveFailure(path.c_str());
        return false;
    }
    ShowEditorMessage("CParamEditor: saved the " + std::string(def->GetTypeName()) + " to " + path);
    return true;
}

// Saves the whole value, whichever row is selected, to the path SetValue was given. The file name
// and directory fields are not read, so changing them does not redirect it.
bool CParamEditor::Save()
{
    if (!m_pRoot || m_FileName.empty())
    {
        ShowEditorMessage("CParamEditor: nothing to save: no value is open from a file");
        return false;
    }
    return WriteValue(m_pRoot->def, m_pRoot->value, m_FileName);
}

// Writes only the selected value, which may be a member deep inside the open one, to the directory
// field joined with the other file's name.
void CParamEditor::SaveSelected()
{
    const Item* item = ItemOf(m_pSelected);
    const std::string name = GetText(m_pSelectedFile);
    if (!item || name.empty())
    {
        ShowEditorMessage(item ? "CParamEditor: Save to needs a file name in Other file"
                               : "CParamEditor: Save to needs a selected row");
        return;
    }
    const std::string folder = GetText(m_pDirectory);
    if (!StaysBelowFolder(name))
    {
        ShowEditorMessage("CParamEditor: " + name + " leaves the folder " +
                          (folder.empty() ? std::string("of the game") : folder) +
                          " (\"..\" or an absolute name); Save to writes only below it");
        return;
    }
    WriteValue(item->def, item->value, folder + name);
}

// Replaces the selected value with the one read from the other file. An empty name, a file that
// cannot be loaded or one without a matching entry leaves the value unchanged, without a message.
void CParamEditor::LoadSelected()
{
    const Item* item = ItemOf(m_pSelected);
    const std::string name = GetText(m_pSelectedFile);
    CParamManager* manager = GetParamManager();
    if (!item || name.empty() || !manager)
        return;
    const std::string path = GetText(m_pDirectory) + name;
    uint8_t* bytes = LoadFile(path.c_str(), nullptr);
    if (!bytes)
        return;
    const char* text = reinterpret_cast<const char*>(bytes);
    // Read into a scratch value first: a file without the type's entry
    // leaves the value as it was.
    void* scratch = item->def->CreateValue();
    const bool found = manager->ReadParameterFromText(item->def, scratch, text);
    // The scratch value only answers whether the read succeeds; the text is read a second time
    // into the real one.
    item->def->DeleteValue(scratch);
    if (found)
    {
        CUITreeNode* node = m_pSelected;
        // The value's editor may hold on to what is about to be destroyed, so it is closed first.
        // The value is then remade at the same address, which keeps the Item and the pointers of
        // its parents valid.
        SelectNode(nullptr);
        item->def->DestroyValue(item->value);
        item->def->InitValue(item->value);
        manager->ReadParameterFromText(item->def, item->value, text);
        SelectNode(node);
        // This may rebuild the parent and delete the Item, so only the file's buffer is used
        // afterwards.
        RefreshSelected();
    }
    FreeFileBuffer(bytes);
}

// Reads the clipboard text into the selected value. Because the copy is text of the form "type =
// value", it does not depend on the value it was taken from, which may have changed or gone since.
void CParamEditor::Paste()
{
    const Item* item = ItemOf(m_pSelected);
    CParamManager* manager = GetParamManager();
    if (!item || item->def != m_pCopiedDef || !manager)
        return;
    CUITreeNode* node = m_pSelected;
    SelectNode(nullptr);
    // Destroyed, made a plain value again, then read: the reader expects an
    // initialised value.
    item->def->DestroyValue(item->value);
    item->def->InitValue(item->value);
    manager->ReadParameterFromText(item->def, item->value, m_Clipboard.c_str());
    SelectNode(node);
    RefreshSelected();
}

// One tick of the editor. The selection and pick mode are settled first, then the buttons act,
// then the selected value's own editor runs, and the level and camera move last, so they already
// see the edited value.
void CParamEditor::Update(float seconds)
{
    if (!m_pTree)
        return;
    // The tree changes its own selection when a row is clicked or SelectValueNode picks one; the
    // value editor follows here.
    if (m_pTree->GetSelectedNode() != m_pSelected)
    {
        SelectNode(m_pTree->GetSelectedNode());
        CollectGizmoValues();
    }
    // Pick is a switch, so its state is compared with that of the last tick, and the work below is
    // done once for each change in either direction.
    if (const bool picking = IsOn(m_pPick); picking != m_bPickMode)
    {
        // Picking starts from the whole value.
        m_bPickMode = picking;
        m_bPickPressed = false;
        if (picking && m_pScrollTree)
        {
            m_pScrollTree->SelectNode(0);
            SelectNode(m_pTree->GetSelectedNode());
        }
        CollectGizmoValues();
    }
    // Runs after the gizmo lists were collected, so the address found belongs to the lists as they
    // now stand.
    m_pHovered = m_bPickMode ? PickGizmo() : nullptr;
    if (IsOn(m_pDone))
    {
        SetState(m_pDone, UIState::kNormal);
        // This editor goes with the closing: nothing of it is touched after.
        if (CParamManager* manager = GetParamManager();
            manager && manager->GetParamEditor() == this)
            manager->CloseParamEditor();
        else
            Close();
        return;
    }
    if (IsOn(m_pSave))
    {
        // Setting the button back to normal before acting makes one press save once, instead of at
        // every tick it stays on.
        SetState(m_pSave, UIState::kNormal);
        Save();
    }
    if (IsOn(m_pSaveSelected))
    {
        SetState(m_pSaveSelected, UIState::kNormal);
        SaveSelected();
    }
    if (IsOn(m_pLoadSelected))
    {
        SetState(m_pLoadSelected, UIState::kNormal);
        LoadSelected();
    }
    // Looked up only now because LoadSelected may have rebuilt the rows and deleted the earlier
    // Item. For the same reason the branches below exclude each other: after Paste or
    // RefreshSelected this pointer may be dead.
    if (Item* item = ItemOf(m_pSelected))
    {
        if (IsOn(m_pCopyButton))
        {
            SetState(m_pCopyButton, UIState::kNormal);
            m_pCopiedDef = item->def;
            // The type name and equals sign turn the bare value text into the entry that
            // ReadParameterFromText looks for when it is pasted.
            m_Clipboard = std::string(item->def->GetTypeName()) + " = ";
            item->def->WriteValueText(item->value, m_Clipboard, 0);
            SetState(m_pPasteButton, UIState::kNormal);
        }
        else if (IsOn(m_pPasteButton) && item->def == m_pCopiedDef)
        {
            SetState(m_pPasteButton, UIState::kNormal);
            Paste();
        }
        else if (item->def->UpdateEditor(item->value, seconds))
            RefreshSelected();
    }
    ShowFullLabel();
    UpdateCursor();
    DriveLevel(seconds);
}

void CParamEditor::UpdateCursor()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    const Item* item = ItemOf(m_pSelected);
    // The cursor is shown while picking and while nothing is selected; otherwise the selected
    // value's definition decides.
    const bool wanted = m_bPickMode || !item || item->def->ShowsMouseCursor();
    if (CMouseCursor* cursor = world->GetMouseCursor())
        cursor->Show(wanted, 0);
    // A hidden cursor is held in the corner, so the world's controls have
    // the mouse to themselves.
    if (CInputMan* input = world->GetInputMan())
        input->SetCursorBounds({0.0f, 0.0f}, wanted ? CVector2{1.0f, 1.0f} : CVector2{0.0f, 0.0f},
                               kAllCursorDevices);
}

// Moves the level under the editor. A running session ticks the level in full except for its
// camera; in a paused one only the local player's body moves, and only while the world view takes
// input; in any other state just the camera is updated.
void CParamEditor::DriveLevel(float seconds)
{
    CGameWorld* world = GetGameWorld();
    auto* level = world ? dynamic_cast<CGameLevel*>(world->GetCurrentLevelObject()) : nullptr;
    if (!level)
        return;
    auto* camera = dynamic_cast<CGenericCam*>(level->GetActiveCamera());
    CGameObject* target = camera ? camera->GetTarget() : nullptr;
    CInputMan* input = world->GetInputMan();
    CVector2 fraction;
    const bool cursorInView = input && input->PickWithCursor(GetWorldViewBox(), fraction, false, 0);
    CSessionManager* session = world->GetSessionManager();
    const bool running = session && session->GetState() == CSessionManager::SESSION_RUNNING;
    const bool paused = session && session->GetState() == CSessionManager::SESSION_PAUSED;

    const Item* item = ItemOf(m_pSelected);
    // Decides whether keys and mouse reach the world: the selected value must allow it and the
    // tree must not be the selected control. HandleInput reads the same flag, so events arriving
    // between ticks go by the last tick's answer.
    m_bWorldInput =
        (!item || item->def->AllowsCameraControl()) && !(m_pTree && m_pTree->IsSelected());
    // Walking the avatar of a paused game: only while the cursor is over
    // the world, so the panels can still be worked.
    if (m_bWorldInput && paused && !m_bPickMode && target)
        m_bWorldInput = cursorInView;

    if (running)
    {
        // Releases the bodies that the paused branch below held in an earlier tick; they stay held
        // until this or Close lets them go.
        PauseLevelBodies(*level, false, nullptr);
        // The camera moves below, and only while the world view takes input.
        level->TickWithoutCamera(seconds);
    }
    if (!m_bWorldInput || !camera)
        return;
    // Without a target or a local body the camera is updated with the identity and no mesh node.
    CXForm follow;
    follow.SetIdentity();
    CXFormNode* node = nullptr;
    if (target)
    {
        // The camera follows the local player's body; in a paused game that
        // body alone moves: it ticks by itself, and the physics steps with
        // every other body held.
        if (CBody* avatar = LocalAvatar())
        {
            if (paused)
            {
                avatar->Tick(seconds);
                if (CPhysicsWorld* physics = level->GetPhysicsWorld())
                {
                    // The hold must come before the step, or the whole level would move on. It is
                    // repeated every tick, so bodies that have appeared since are held as well.
                    PauseLevelBodies(*level, true, avatar);
                    physics->Step(seconds);
                }
            }
            follow = avatar->GetWorldOrientation();
            node = avatar->GetMeshInstance();
        }
    }
    camera->UpdateCamera(follow, seconds, input, node);
    // Set after the update, so the context gets the view as it has just been moved.
    if (CRenderContext* context = world->GetRenderContext())
        context->SetCameraAndViewport(camera->GetView(), nullptr);
}

// Inserts or removes an element when the selected row is a direct element of a vector, and does
// nothing for any other row. HandleInput calls it with just the two keys, so whatever is not
// Insert is a removal.
void CParamEditor::HandleVectorKeys(int32_t control)
{
    Item* item = ItemOf(m_pSelected);
    if (!item || !item->parent || item->parent->def->GetTypeCode() != CParamDef::kTypeVector ||
        !m_pSelected->m_pParent)
        return;
    auto* vector = dynamic_cast<CVectorParamDef*>(item->parent->def);
    const int32_t index = MemberIndexOf(item);
    if (!vector || index < 0)
        return;
    // The row number, the parent's row and the vector's address are taken now, because the Item
    // they come from is deleted by the rebuild.
    const int32_t line = m_pTree->GetSelectedRow();
    CUITreeNode* parentNode = m_pSelected->m_pParent;
    void* vectorValue = item->parent->value;
    // The element's editor is closed before the vector changes, since an insertion or removal can
    // move the elements in memory.
    SelectNode(nullptr);
    if (control == kControlInsert)
        vector->InsertElement(vectorValue, uint32_t(index) + 1);
    else
        vector->RemoveElement(vectorValue, uint32_t(index));
    RebuildNode(parentNode);
    const int32_t count = m_pTree->GetVisibleCount();
    if (count > 0)
        m_pScrollTree->SelectNode(line < count ? line : count - 1);
    SelectNode(m_pTree->GetSelectedNode());
}

// Gathers the addresses of the boxes, points and frames within the selected value that can be
// picked. They point into the edited value, so the lists must be collected again after each change
// of selection, mode or members. Outside pick mode they stay empty.
void CParamEditor::CollectGizmoValues()
{
    m_GizmoBoxes.clear();
    m_GizmoPoints.clear();
    m_GizmoFrames.clear();
    const Item* item = ItemOf(m_pSelected);
    if (!m_bPickMode || !item)
        return;
    item->def->CollectValuesOfDef(item->value, FindParamDefByName("Box"), m_GizmoBoxes);
    item->def->CollectValuesOfDef(item->value, FindParamDefByName("3DVector"), m_GizmoPoints);
    item->def->CollectValuesOfDef(item->value, FindParamDefByName("Orientation"), m_GizmoFrames);
}

// Returns the address of the gizmo value under the cursor, or null. The ray is built in world
// space and shortened there against the level, then moved into the focus frame, where the gizmos'
// own coordinates apply.
void* CParamEditor::PickGizmo() const
{
    IGameLevel* level = GetCurrentLevel();
    auto* camera = level ? dynamic_cast<CGenericCam*>(level->GetActiveCamera()) : nullptr;
    CInputMan* input = CInputMan::GetGlobal();
    CVector2 fraction;
    if (!camera || !input || !input->PickWithCursor(GetWorldViewBox(), fraction, false, 0))
        return nullptr;
    const CCameraView& eye = camera->GetView();
    CVector3 start = eye.ViewportPointToWorld({0.0f, 1.0f - fraction.x, 1.0f - fraction.y});
    CVector3 end = eye.ViewportPointToWorld({1.0f, 1.0f - fraction.x, 1.0f - fraction.y});
    // Nothing behind the level's own surfaces is picked.
    if (CPhysicsWorld* physics = level->GetPhysicsWorld())
    {
        RayInfo ray;
        ray.m_Start = start;
        ray.m_End = end;
        ray.m_Flags |= kQueryDetails;
        ray.Setup();
        if (physics->IntersectRay(ray, nullptr, MakeCollisionClass(kGizmoPickType, 0), false, true))
            end = ray.m_Hit.m_Point;
    }
    // A transform that cannot be inverted is replaced by the identity, which treats the gizmos as
    // standing in world space.
    CXForm toLocal = m_FocusTransform;
    if (!toLocal.Invert())
        toLocal.SetIdentity();
    auto hits = [&](const CBox& box)
    {
        RayInfo ray;
        ray.m_Start = toLocal.TransformPoint(start);
        ray.m_End = toLocal.TransformPoint(end);
        ray.Setup();
        return ray.IntersectBox(box);
    };
    // The last hit in list order wins, near or far.
    void* found = nullptr;
    // Because later hits replace earlier ones, a point wins over a box around it, and a frame wins
    // over both.
    for (void* box : m_GizmoBoxes)
        if (hits(GizmoBox(ParamLoad<CBox>(box), 0.0f)))
            found = box;
    for (void* point : m_GizmoPoints)
        if (hits(GizmoBox(ParamLoad<CVector3>(point), 0.5f)))
            found = point;
    for (void* frame : m_GizmoFrames)
        if (hits(GizmoBox(ParamLoad<CXForm>(frame).position, 1.0f)))
            found = frame;
    return found;
}

// Highlights the row of a value found at or below the selected row, opening the rows that lead to
// it. Only the tree's selection changes here; Update notices the difference at its next tick and
// opens the value's editor.
bool CParamEditor::SelectValueNode(const void* value)
{
    // The path from the selected node down to the value's node.
    std::vector<CUITreeNode*> path;
    auto find = [&](auto& self, CUITreeNode* node) -> bool
    {
        path.push_back(node);
        if (const Item* item = ItemOf(node); item && item->value == value)
            return true;
        for (CUITreeNode* child : node->m_Children)
            if (self(self, child))
                return true;
        // Taken off again when neither the node nor anything below it matched, so that on success
        // the path holds just the nodes leading to the value.
        path.pop_back();
        return false;
    };
    if (!m_pSelected || !m_pTree || !m_pScrollTree || !find(find, m_pSelected))
        return false;
    // The ancestors go in at the front, so the expanding below runs from the top down and each row
    // is in view before its children are opened.
    for (CUITreeNode* up = m_pSelected->m_pParent; up; up = up->m_pParent)
        path.insert(path.begin(), up);
    for (CUITreeNode* node : path)
        if (node != path.back() && !node->m_Children.empty())
            m_pTree->SetNodeExpanded(node, true);
    // A row still out of view has no number to select.
    if (path.back()->m_Row < 0)
        return false;
    m_pScrollTree->SelectNode(path.back()->m_Row);
    return true;
}

// A short left click picks what is under the cursor and ends picking; on empty space it just ends
// it, and so does the right button. Only the Pick button is reset here, and the mode itself
// changes when Update sees that.
void CParamEditor::HandlePickInput(const CInputEvent& event)
{
    if (event.m_Control == kControlLeftButton)
    {
        m_PickPressTime = platform::Milliseconds();
        m_bPickPressed = true;
    }
    else if (event.m_Control == -kControlLeftButton && m_bPickPressed)
    {
        m_bPickPressed = false;
        // Releasing carries the negated code of the press. Pressed at 1000 ms and released at 1150
        // it is a click; released at 1200 it is too long, and picking goes on.
        if (platform::Milliseconds() - m_PickPressTime >= kPickClickMilliseconds)
            return;
        SetState(m_pPick, UIState::kNormal);
        if (m_pHovered)
            SelectValueNode(m_pHovered);
    }
    else if (event.m_Control == kControlRightButton)
        SetState(m_pPick, UIState::kNormal);
}

// Passes an event first to the vector keys, then to the selected value's editor and last to the
// world view. In pick mode none of these sees it.
void CParamEditor::HandleInput(CInputEvent* event)
{
    if (!m_pTree || !event)
        return;
    if (m_bPickMode)
    {
        HandlePickInput(*event);
        return;
    }
    if (m_pTree->IsSelected() &&
        (event->m_Control == kControlInsert || event->m_Control == kEditorControlDelete))
        HandleVectorKeys(event->m_Control);
    // The Item is looked up after the vector keys, which may have replaced it. An event that the
    // value's definition reports as handled may have changed its members, so its rows are rebuilt.
    if (Item* item = ItemOf(m_pSelected); item && item->def->HandleEditorEvent(item->value, event))
        RebuildNode(m_pSelected);
    // The rest is the world view's: Tab goes to the level's next camera, and
    // the player's body hears the event. The camera hears it from the
    // world's tick, which hands it every event; a second hand-off here would
    // step its mode twice for one press.
    CGameWorld* world = GetGameWorld();
    auto* level = world ? dynamic_cast<CGameLevel*>(world->GetCurrentLevelObject()) : nullptr;
    if (!level || !m_bWorldInput)
        return;
    if (event->m_Control == kEditorControlNextCamera)
        level->SelectNextCamera();
    if (auto* avatar = dynamic_cast<CControllableObject*>(LocalAvatar()))
        avatar->OnInput(event);
}

void CParamEditor::DrawPanel(CRenderContext* renderContext)
{
    Item* item = ItemOf(m_pSelected);
    C3DUIManager* ui = m_pLayer ? m_pLayer->Get3DUIManager() : nullptr;
    CCameraView* camera = ui ? ui->GetCamera() : nullptr;
    if (!item || !renderContext || !camera)
        return;
    // The interface stands in as the environment while its panel is drawn. The previous one is put
    // back at the end even when the pass could not begin.
    CEnvironmentContext* previous = renderContext->SetEnvironmentContext(ui);
    renderContext->SetCameraAndViewport(*camera, ui->GetViewport());
    if (renderContext->BeginPass(ui->GetViewport(), nullptr, true))
    {
        item->def->DrawEditorPanel(renderContext, item->value);
        // What the panel queued has to be drawn while the pass and the interface's camera are
        // still in force.
        renderContext->FlushRenderLists();
        renderContext->EndPass();
    }
    renderContext->SetEnvironmentContext(previous);
}

// Returns how much was drawn: 0 without a selected value or context, 1 for the value's own gizmos,
// 2 when the hovered one was outlined as well.
int CParamEditor::DrawGizmos(CRenderContext* renderContext)
{
    const Item* item = ItemOf(m_pSelected);
    if (!item || !renderContext)
        return 0;
    // The members beside the selected one show too, unless they are the
    // elements of a vector.
    const Item* drawn = item->parent && item->parent->def->GetTypeCode() != CParamDef::kTypeVector
                            ? item->parent
                            : item;
    // Selecting a point inside a structure therefore draws the whole structure's gizmos, while
    // selecting element 3 of a vector draws that element alone.
    drawn->def->DrawEditGizmo(renderContext, drawn->value);
    if (!m_bPickMode || !m_pHovered)
        return 1;
    // The gizmo under the cursor, outlined.
    CBox outline;
    // The hovered address carries no type, so the list it is found in tells how to read it, and
    // one in neither of the first two must be a frame. This holds because Update picks anew after
    // collecting the lists and RebuildNode clears the address.
    if (std::find(m_GizmoBoxes.begin(), m_GizmoBoxes.end(), m_pHovered) != m_GizmoBoxes.end())
        outline = GizmoBox(ParamLoad<CBox>(m_pHovered), 0.04f);
    else if (std::find(m_GizmoPoints.begin(), m_GizmoPoints.end(), m_pHovered) !=
             m_GizmoPoints.end())
        outline = GizmoBox(ParamLoad<CVector3>(m_pHovered), 0.5f);
    else
        outline = GizmoBox(ParamLoad<CXForm>(m_pHovered).position, 1.0f);
    DrawDebugOrientedBox(*renderContext, outline, m_FocusTransform, kHoverColour);
    return 2;
}

void InstallParamEditor()
{
    // The manager receives the function that makes an editor, not an editor, so none exists until
    // it calls for one.
    CParamManager::SetEditorFactory(MakeParamEditor);
    InstallParamEditPanels();
}
