#pragma once

#include "assets/ParamEditorInterface.h"
#include "core/math/Box.h"
#include "core/math/XForm.h"
#include "world/3DUIActionLayer.h"

#include <memory>
#include <string>
#include <vector>

class C3DScrollListBox;
class C3DUIButton;
class C3DUIElement;
class C3DUIScrollTreeControl;
class C3DUITextField;
class C3DUITreeControl;
class CInputEvent;
class CParamEditorLayer;
struct CUITreeNode;

// The in-game parameter editor: shows one value as a tree in the scroll
// tree "main", edits the selected node through its definition's panel,
// copies and pastes nodes of one definition, loads and saves parameter
// text. The parameter manager owns it; its interface is a layer of the
// world's stack, which the world owns (a layer the world deletes on its
// own, at shutdown, simply leaves the editor closed).
class CParamEditor : public CParamEditorInterface
{
public:
    static constexpr const char* kMeshPath = "data/ombcore/ui/paramedit/paramedit.mesh";

    CParamEditor();
    ~CParamEditor() override;
    CParamEditor(const CParamEditor&) = delete;
    CParamEditor& operator=(const CParamEditor&) = delete;

    bool Open(const CBox* viewport) override;
    void SetValue(CParamDef* def, void* value, const char* fileName) override;
    void Close() override;
    bool IsOpen() const override { return m_pLayer != nullptr; }
    int DrawGizmos(CRenderContext* renderContext) override;
    CBox GetWorldViewBox() const override;
    CXForm GetEditTransform() const override { return m_FocusTransform; }

    // Writes the whole value to its file, whole or not at all. False without
    // a value or file, for a file kept as it is (below), for a file there
    // that does not read whole as a value of this type, or when the file
    // could not be written. Line 0 of the message list and the log say what
    // was written or why not (in a window a failed write shows a message box
    // too); the value is never changed.
    bool Save();
    // A file whose text did not read whole as the shown value (another kind
    // of file, a damaged one, one holding what the value does not: a
    // comment, an entry the type does not know) is never written over: Save
    // and "Save to" that file refuse with a message that gives the reason
    // (it follows the file's name). Showing another value lets go of it.
    void KeepFileAsItIs(const std::string& reason)
    {
        m_bKeepFile = true;
        m_KeptBecause = reason;
    }
    bool IsFileKept() const { return m_bKeepFile; }

    // Per tick, after the layer's own tick (the interface's input).
    void Update(float seconds);
    // After the interface is drawn: the selected value's own drawing in its
    // panel, with the interface's camera.
    void DrawPanel(CRenderContext* renderContext);
    // An input event, before (false) or after the interface saw it.
    void HandleInput(CInputEvent* event);
    // The layer is going away without the editor closing it.
    void ForgetLayer()
    {
        m_pLayer = nullptr;
        ForgetInterface();
    }

    CParamEditorLayer* GetLayer() const { return m_pLayer; }
    C3DUIScrollTreeControl* GetScrollTree() const { return m_pScrollTree; }
    C3DUITreeControl* GetTree() const { return m_pTree; }
    // The definition and value of the selected node; null when none.
    CParamDef* GetSelectedDef() const;
    void* GetSelectedValue() const;
    const std::string& GetClipboard() const { return m_Clipboard; }
    // The full path of the file the shown value came from; empty for none.
    const std::string& GetFileName() const { return m_FileName; }
    // The frame the gizmos are drawn, picked and dragged in: the level
    // object the edited file belongs to (the navigator sets it every tick);
    // the identity until then.
    const CXForm& GetFocusTransform() const { return m_FocusTransform; }
    void SetFocusTransform(const CXForm& focus) { m_FocusTransform = focus; }
    // The parameter manager's editor while it is open; null otherwise.
    static CParamEditor* GetOpenEditor();

    // While "Pick" is on, the gizmos of the selected value's positions,
    // frames and boxes can be picked in the world view: the one under the
    // cursor is outlined, and a quick click selects its row. Clicks then go
    // to no panel.
    bool IsPicking() const { return m_bPickMode; }
    // The value under the cursor while picking; null when none is.
    void* GetHoveredGizmo() const { return m_pHovered; }

    // Where the pick tools put a value, in world space. With a loaded level
    // and a camera that is not the free observer, the local player's body
    // gives its own transform. Otherwise the cursor inside the world view
    // casts a camera ray (at most 20 units long): its hit on the level's
    // collision gives the point, the surface normal as the third axis;
    // without a hit, unit axes at the ray's end. Without a level, unit axes
    // at the origin. False (out untouched) while the cursor is outside the
    // world view or the level has no camera.
    static bool ComputePickTransform(CXForm& out);

private:
    // One shown value of the tree; each tree node holds its item.
    struct Item
    {
        CParamDef* def = nullptr;
        void* value = nullptr;
        Item* parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
    };

    void ForgetInterface();
    void SelectNode(CUITreeNode* node);
    void BuildItemTree(Item* item, CUITreeNode* parentNode, int32_t position);
    // Adds an item and its subtree under node for each shown member of the
    // item's value; the member count.
    uint32_t AddMemberItems(Item* item, CUITreeNode* node);
    void SetNodeLabel(CUITreeNode* node);
    // The row's label: the member's name in its parent, then the value.
    static std::string LabelOf(const Item* item);
    // "FullLabel" shows the whole label of the row under the pointer, or of
    // the selected row, however narrow the tree.
    void ShowFullLabel();
    uint32_t RebuildNode(CUITreeNode* node);
    void RefreshSelected();
    void ClearTree();
    static Item* ItemOf(const CUITreeNode* node);
    // The member index of the item in its parent's value; -1 for the root.
    static int32_t MemberIndexOf(const Item* item);
    void ReportSaveFailure(const char* path);
    // True (and the user told) when the path names the file kept as it is.
    bool RefusesToWrite(const std::string& path) const;
    // Save and "Save to": the value as parameter text to the path, unless
    // the file is kept or a file there does not read whole as a value of
    // def; says what it wrote or why not.
    bool WriteValue(CParamDef* def, void* value, const std::string& path);
    void ReportUnwritableText(const char* path);
    void SaveSelected();
    void LoadSelected();
    void Paste();
    void HandleVectorKeys(int32_t control);
    // With a loaded level: a running session's level ticks here (the
    // level's own layer waits while the editor is open), and the level's
    // free camera takes the world's input unless the selected value is being
    // dragged.
    void DriveLevel(float seconds);
    // Shown and free over the whole screen while picking or while the
    // selected value wants it; otherwise hidden and held in the corner.
    void UpdateCursor();
    void CollectGizmoValues();
    // The last of the collected values whose box the cursor's ray meets in
    // the focus frame; null without a level or a hit.
    void* PickGizmo() const;
    void HandlePickInput(const CInputEvent& event);
    // Expands the rows down to the value's node below the selected one and
    // selects it; false when no such node is found.
    bool SelectValueNode(const void* value);

    CParamEditorLayer* m_pLayer = nullptr; // the world's
    CBox m_Viewport = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    bool m_bHasViewport = false;
    C3DUIScrollTreeControl* m_pScrollTree = nullptr;
    C3DUITreeControl* m_pTree = nullptr;
    C3DUITextField* m_pDatatype = nullptr;
    C3DUITextField* m_pHelp = nullptr;
    C3DScrollListBox* m_pHelpList = nullptr; // the help's scroller, when it has one
    C3DUITextField* m_pFullLabel = nullptr;
    std::string m_FullLabel;
    C3DUIButton* m_pCopyButton = nullptr;
    C3DUIButton* m_pPasteButton = nullptr;
    C3DUITextField* m_pFilename = nullptr;
    C3DUITextField* m_pDirectory = nullptr;
    C3DUITextField* m_pSelectedFile = nullptr;
    C3DUIButton* m_pSave = nullptr;
    C3DUIButton* m_pSaveSelected = nullptr;
    C3DUIButton* m_pLoadSelected = nullptr;
    C3DUIButton* m_pDone = nullptr;
    C3DUIButton* m_pPick = nullptr;
    std::unique_ptr<Item> m_pRoot;
    CUITreeNode* m_pSelected = nullptr;
    C3DUIElement* m_pPanel = nullptr; // the selected definition's
    std::string m_FileName;
    bool m_bKeepFile = false;
    std::string m_KeptBecause;
    CParamDef* m_pCopiedDef = nullptr;
    std::string m_Clipboard;
    CXForm m_FocusTransform = CXForm().SetIdentity();
    // Whether the world view (the level's camera) takes input.
    bool m_bWorldInput = true;
    bool m_bPickMode = false;
    bool m_bPickPressed = false;
    uint32_t m_PickPressTime = 0;
    // The gizmo values of the selected subtree while picking.
    std::vector<void*> m_GizmoBoxes;
    std::vector<void*> m_GizmoPoints;
    std::vector<void*> m_GizmoFrames;
    void* m_pHovered = nullptr;
};

// The editor's interface on the world's stack: ticks, draws and feeds
// input to its UI and hands each tick and event on to its editor.
class CParamEditorLayer : public C3DUIActionLayer
{
public:
    explicit CParamEditorLayer(CParamEditor* editor) : m_pEditor(editor) {}
    ~CParamEditorLayer() override;
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock) override;
    // The editor closed: the layer stays until the world removes it.
    void DetachEditor() { m_pEditor = nullptr; }

private:
    CParamEditor* m_pEditor; // null once the editor let go
};

// Installs the editor's factory with the parameter manager and the edit
// panels of the value types; the program calls it once at start-up.
void InstallParamEditor();
