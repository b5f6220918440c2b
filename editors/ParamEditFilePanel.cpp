// The file panel "File": the name in "Filename", and a browser of the data
// folder ("BrowseMenu" with its tree, "OKButton" and "CancelButton") that
// "BrowseButton" opens on the files the definition's pattern matches.
#include "editors/ParamEditPanels.h"

#include "assets/FileParamDef.h"
#include "assets/ParamDef.h"
#include "assets/StringParamDef.h"
#include "core/Files.h"
#include "editors/ParamEditWidgets.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIScrollTreeControl.h"
#include "ui/3DUITextField.h"
#include "ui/3DUITreeControl.h"
#include "ui/BaseUIContainer.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

using namespace param_edit;

namespace
{
constexpr const char* kBrowseFolder = "data/";

// The browser's scroll tree: the first one inside the menu.
C3DUIScrollTreeControl* FindBrowseTree(C3DUIElement* menu)
{
    // A null menu or an element that is no container gives a null holder, so the loop is skipped
    // and null returned; that also ends the recursion at the leaves.
    auto* holder = dynamic_cast<CBaseUIContainer*>(menu);
    for (int32_t i = 0; holder && i < holder->GetElementCount(); ++i)
    {
        C3DUIElement* element = holder->GetElementAt(i);
        if (auto* tree = dynamic_cast<C3DUIScrollTreeControl*>(element))
            return tree;
        if (auto* tree = FindBrowseTree(element))
            return tree;
    }
    return nullptr;
}

// Edits the name through the text field alone: the browser writes the chosen path into "Filename",
// and UpdateEditor then takes it from there as if it had been typed.
class CFilePanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        C3DUIElement* panel = def.GetEditPanel();
        CloseBrowser(def);
        if (C3DUITextField* field = FindField(panel, "Filename"))
        {
            field->SetNumericOnly(false);
            SetText(field, CStringParamDef::GetText(value));
        }
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        C3DUIElement* panel = def.GetEditPanel();
        State& state = m_States[&def];
        if (!state.open && IsOn(FindButton(panel, "BrowseButton")))
            OpenBrowser(def, CStringParamDef::GetText(value));
        else if (state.open)
        {
            C3DUIButton* ok = FindButton(panel, "OKButton");
            if (IsOn(ok))
            {
                C3DUIScrollTreeControl* browser = FindBrowseTree(FindWidget(panel, "BrowseMenu"));
                CUITreeNode* chosen =
                    browser && browser->GetTree() ? browser->GetTree()->GetSelectedNode() : nullptr;
                // The path is put in the field before CloseBrowser below, which frees the strings
                // the items point to.
                if (chosen && chosen->m_pUserData)
                    SetText(FindField(panel, "Filename"),
                            *static_cast<const std::string*>(chosen->m_pUserData));
            }
            if (IsOn(ok) || IsOn(FindButton(panel, "CancelButton")))
                CloseBrowser(def);
        }
        C3DUITextField* field = FindField(panel, "Filename");
        if (!field)
            return false;
        // Read after the browser's part, so a path chosen with OK reaches the value in the same
        // tick.
        const std::string text = GetText(field);
        const std::string old = CStringParamDef::GetText(value);
        if (text == old)
            return false;
        // A difference in case alone is stored but not reported as a change: going from "A.tga" to
        // "a.tga" writes the value and returns false.
        CStringParamDef::SetText(value, text.c_str());
        return strcasecmp(text.c_str(), old.c_str()) != 0;
    }
    // The editor has taken the panel away already: the tree is reached
    // through the state.
    void CloseEditor(CParamDef& def, void* /*value*/) override
    {
        if (auto found = m_States.find(&def); found != m_States.end())
        {
            // The tree is reset before the strings go: assigning a fresh State frees the paths,
            // and items left in the tree would point to freed memory.
            if (found->second.tree)
                found->second.tree->ResetTree();
            found->second = State();
        }
    }
    void ForgetDefinition(const CParamDef& def) override { m_States.erase(&def); }

private:
    struct State
    {
        bool open = false;
        C3DUITreeControl* tree = nullptr; // the editor's, while open
        // The path of each item of the browser's tree, which the items
        // point to.
        std::vector<std::unique_ptr<std::string>> paths;
    };

    // Fills the tree with the files found under the folder and selects the value's own, if it is
    // among them. The state is marked open and the widgets shown only when the panel has a tree.
    void OpenBrowser(CParamDef& def, const std::string& value)
    {
        C3DUIElement* panel = def.GetEditPanel();
        C3DUIElement* menu = FindWidget(panel, "BrowseMenu");
        C3DUIScrollTreeControl* browser = FindBrowseTree(menu);
        C3DUITreeControl* tree = browser ? browser->GetTree() : nullptr;
        if (!tree)
            return;
        State& state = m_States[&def];
        state.open = true;
        state.tree = tree;
        SetState(FindButton(panel, "BrowseButton"), UIState::kHidden);
        SetState(menu, UIState::kNormal);
        SetState(FindButton(menu, "OKButton"), UIState::kNormal);
        SetState(FindButton(menu, "CancelButton"), UIState::kNormal);

        const auto* files = dynamic_cast<const CFileParamDef*>(&def);
        std::vector<std::string> names;
        ScanDirectory(kBrowseFolder, files ? files->GetFilePattern() : "*", names, true);
        // Each folder's own files come first in the scan, then its
        // sub-folders one by one, so adding items in scan order puts files
        // before folders at every level.
        std::map<std::string, CUITreeNode*> folders;
        CUITreeNode* found = nullptr;
        const size_t start = std::strlen(kBrowseFolder);
        // For "data/a/b.tga" the search starts at 5, behind the folder's own name: the slash at 6
        // gives the folder "data/a/" labelled "a", and what follows from 7, "b.tga", becomes the
        // file's item below it.
        for (const std::string& name : names)
        {
            CUITreeNode* parent = tree->GetRoot();
            size_t from = start;
            for (size_t slash = name.find('/', from); slash != std::string::npos;
                 from = slash + 1, slash = name.find('/', from))
            {
                const std::string folder = name.substr(0, slash + 1);
                // Folders are keyed by their whole path, so two sub-folders of the same name in
                // different places get items of their own. A new key holds null, which marks the
                // item as still to be made.
                CUITreeNode*& node = folders[folder];
                if (!node)
                    node = AddItem(state, tree, parent, name.substr(from, slash - from), folder);
                parent = node;
            }
            CUITreeNode* item = AddItem(state, tree, parent, name.substr(from), name);
            if (!found && strcasecmp(name.c_str(), value.c_str()) == 0)
                found = item;
        }
        if (!found)
            return;
        std::vector<CUITreeNode*> above;
        // Collected from the file outwards and walked in reverse, so the outermost folder is
        // expanded first.
        for (CUITreeNode* up = found->m_pParent; up && up != tree->GetRoot(); up = up->m_pParent)
            above.push_back(up);
        for (auto it = above.rbegin(); it != above.rend(); ++it)
            tree->SetNodeExpanded(*it, true);
        // The row is read once the folders above are open, not when the item was made.
        browser->SelectNode(found->m_Row);
    }

    static CUITreeNode* AddItem(State& state, C3DUITreeControl* tree, CUITreeNode* parent,
                                const std::string& label, const std::string& path)
    {
        // Each path has its own allocation, so the pointer kept by an item holds good when the
        // vector grows and moves its entries.
        state.paths.push_back(std::make_unique<std::string>(path));
        return tree->InsertNode(parent, -1, label.c_str(), state.paths.back().get());
    }

    // Also run by CreateEditor, on a browser that may never have been opened: the tree is reset
    // first, then the widgets go back to their closed look and the paths are freed.
    void CloseBrowser(CParamDef& def)
    {
        C3DUIElement* panel = def.GetEditPanel();
        C3DUIElement* menu = FindWidget(panel, "BrowseMenu");
        if (C3DUIScrollTreeControl* browser = FindBrowseTree(menu); browser && browser->GetTree())
            browser->GetTree()->ResetTree();
        SetState(FindButton(menu, "OKButton"), UIState::kHidden);
        SetState(FindButton(menu, "CancelButton"), UIState::kHidden);
        SetState(menu, UIState::kHidden);
        SetState(FindButton(panel, "BrowseButton"), UIState::kNormal);
        if (auto found = m_States.find(&def); found != m_States.end())
            found->second = State();
    }

    std::map<const CParamDef*, State> m_States;
};

CFilePanel& FilePanel()
{
    static CFilePanel panel;
    return panel;
}
} // namespace

namespace param_edit
{
void InstallFilePanel(bool install)
{
    CParamDef::SetEditHandler(CParamDef::kTypeFile, install ? &FilePanel() : nullptr);
}
} // namespace param_edit
