// The parameter editor's interface: the value's tree down the right-hand
// side, the copy/paste and load/save controls and one edit panel per kind
// of value along the top, leaving the world view (the left 68% of the
// width below the top 31% of the height) clear. Only one edit panel shows
// at a time, so they all share one place.
#include "tools/datagen/ScreenMesh.h"

#include <initializer_list>
#include <string>

namespace datagen
{
namespace
{
// The top of the edit panels on the screen, below the help and type lines.
constexpr float kPanelY = 130.0f;
// The width of a caption before a field.
constexpr float kCaptionWidth = 56.0f;

// The frame a field stands in, so that an empty field still shows where
// its text goes; the navigator's fields have the same.
void AddFieldBox(CScreenMesh& mesh, int parent, const std::string& name, float px, float py,
                 float w)
{
    mesh.Node(name + "Box", parent, px, py, w + 4.0f, 22,
              {MakePanel(64, 8, 0xFF283040u, 0xFF202630u, 0xFF8090B0u)});
}

// A field a value is typed into: in its frame, with the name of what it
// holds before it.
void AddEditField(CScreenMesh& mesh, int parent, const std::string& name, const char* label,
                  float px, float py, float w = 80.0f, const std::string& more = "")
{
    mesh.Caption(name + "Caption", label, parent, px - w * 0.5f - 4.0f - kCaptionWidth * 0.5f, py,
                 kCaptionWidth, 20);
    AddFieldBox(mesh, parent, name, px, py, w);
    mesh.TextField(name, parent, px, py, w, 20, more.empty() ? "editable" : "editable\r\n" + more);
}

// A panel and its name; hidden until the editor shows it.
int AddPanel(CScreenMesh& mesh, int parent, const std::string& name)
{
    return mesh.Group(name, parent);
}

// A panel whose node stands at a point of the screen: the panel draws
// around it.
int AddPanelAt(CScreenMesh& mesh, int parent, const std::string& name, float px, float py)
{
    CNode node;
    node.name = name;
    node.properties.push_back(Props("button group", name));
    return mesh.Add(node, parent, px, py);
}

// A tree of rows in a box with its two scroll bars, each with a thumb: the
// vertical one from the top row down, the horizontal one from the left
// edge to the right.
int AddScrollTree(CScreenMesh& mesh, int parent, const std::string& name, float px, float py,
                  float w, float h, int lines)
{
    CNode scroller;
    scroller.name = name;
    scroller.properties.push_back(Props("scroll tree control", name));
    const int control = mesh.Add(scroller, parent, px, py);
    CNode tree;
    tree.name = name + "_tree";
    tree.width = w;
    tree.height = h;
    tree.panel = false;
    tree.box = true;
    tree.boxFacesCamera = true;
    tree.pick = true;
    tree.properties.push_back(
        Props("tree control", "Tree", "Type_Face=default\r\nnum_lines=" + std::to_string(lines)));
    mesh.Add(tree, control, px, py);
    mesh.ScrollBar(name + "_vscroll", control, px + w * 0.5f + 8.0f, py, 12.0f, h);
    mesh.ScrollBar(name + "_hscroll", control, px, py + h * 0.5f + 8.0f, w, 12.0f);
    return control;
}

// The fields of a position, "EditX" to "EditZ" (and "EditW").
void AddAxisFields(CScreenMesh& mesh, int panel, int count, float py)
{
    const char* const names[4] = {"EditX", "EditY", "EditZ", "EditW"};
    const char* const labels[4] = {"X", "Y", "Z", "W"};
    for (int i = 0; i < count; ++i)
        AddEditField(mesh, panel, names[i], labels[i], 110.0f + 125.0f * float(i), py);
}

// Toggle and one-shot buttons in a row below the fields.
void AddModeButtons(CScreenMesh& mesh, int panel, std::initializer_list<const char*> names,
                    float py)
{
    float px = 70.0f;
    for (const char* name : names)
    {
        mesh.Button(name, name, panel, px, py, 70, 24);
        px += 80.0f;
    }
}

void AddPanels(CScreenMesh& mesh, int root)
{
    const float top = kPanelY - 40.0f;
    int panel = AddPanel(mesh, root, "BooleanEdit");
    mesh.TextField("Label", panel, 120, top, 100, 20);
    mesh.Button("BooleanCheckbox", panel, 60, top, 24, 24);

    panel = AddPanel(mesh, root, "SingleValue");
    AddEditField(mesh, panel, "Value", "Value", 230, top, 280);
    mesh.Button("DecButton", "-", panel, 400, top, 28, 24);
    mesh.Button("IncButton", "+", panel, 432, top, 28, 24);

    // The colour square and hue bar are drawn around the panel's node,
    // below the fields.
    panel = AddPanelAt(mesh, root, "ColorEdit", 300, top + 70.0f);
    AddAxisFields(mesh, panel, 4, top);

    panel = AddPanel(mesh, root, "4DVectorEdit");
    AddAxisFields(mesh, panel, 4, top);

    panel = AddPanel(mesh, root, "3DVectorEdit");
    AddAxisFields(mesh, panel, 3, top);
    AddModeButtons(mesh, panel, {"Pick", "Move", "Focus"}, top + 30.0f);

    panel = AddPanel(mesh, root, "OrientationEdit");
    AddAxisFields(mesh, panel, 3, top);
    const char* const scales[3] = {"ScaleX", "ScaleY", "ScaleZ"};
    const char* const axes[3] = {"AxisX", "AxisY", "AxisZ"};
    for (int i = 0; i < 3; ++i)
    {
        AddEditField(mesh, panel, scales[i], scales[i], 110.0f + 125.0f * float(i), top + 24.0f);
        AddEditField(mesh, panel, axes[i], axes[i], 110.0f + 125.0f * float(i), top + 48.0f);
    }
    AddEditField(mesh, panel, "Angle", "Angle", 485.0f, top + 48.0f);
    AddModeButtons(mesh, panel, {"Pick", "Move", "Focus", "Rotate", "Up"}, top + 76.0f);

    panel = AddPanel(mesh, root, "BoxEdit");
    AddAxisFields(mesh, panel, 3, top);
    const char* const sizes[3] = {"EditDX", "EditDY", "EditDZ"};
    for (int i = 0; i < 3; ++i)
        AddEditField(mesh, panel, sizes[i], sizes[i], 110.0f + 125.0f * float(i), top + 24.0f);
    AddModeButtons(mesh, panel, {"Pick", "Move", "Focus", "Scale"}, top + 52.0f);

    // A function's graph is drawn around the panel's node, right of the
    // "Change" button and above "Info2", which names its range; a
    // function has no category for "Info1".
    panel = AddPanelAt(mesh, root, "EnumEdit", 435, top + 44.0f);
    mesh.ScrollList("ListBox", panel, 130, kPanelY + 4.0f, 220, 100, 6, "VScroll", 12.0f);
    mesh.TextField("CurrentValue", panel, 380, top, 200, 20);
    mesh.Button("ChangeButton", "Change", panel, 330, top + 30.0f, 90, 24);
    mesh.TextField("Info1", panel, 380, top + 60.0f, 200, 20);
    mesh.TextField("Info2", panel, 380, top + 84.0f, 200, 20);

    panel = AddPanel(mesh, root, "PathEdit");
    mesh.ScrollList("ListBox", panel, 130, kPanelY + 4.0f, 220, 100, 6, "VScroll", 12.0f);
    AddEditField(mesh, panel, "PathName", "Name", 410, top, 180);
    mesh.Button("NewButton", "New", panel, 310, top + 28.0f, 60, 24);
    mesh.Button("SaveButton", "Save", panel, 380, top + 28.0f, 60, 24);
    mesh.Button("EditMode", "Edit", panel, 450, top + 28.0f, 60, 24);
    mesh.TextField("CurrentNode", panel, 380, top + 56.0f, 200, 20);
    mesh.TextField("NumNodes", panel, 380, top + 80.0f, 200, 20);

    panel = AddPanel(mesh, root, "VectorEdit");
    mesh.TextField("NumElements", panel, 120, top, 180, 20);
    AddEditField(mesh, panel, "InsertPosition", "Insert at", 120, top + 28.0f, 60);
    mesh.Button("InsertButton", "Insert", panel, 200, top + 28.0f, 70, 24);
    AddEditField(mesh, panel, "DeletePosition", "Delete at", 120, top + 56.0f, 60);
    mesh.Button("DeleteButton", "Delete", panel, 200, top + 56.0f, 70, 24);
    mesh.Button("ClearButton", "Clear", panel, 200, top + 84.0f, 70, 24);

    panel = AddPanel(mesh, root, "File");
    AddEditField(mesh, panel, "Filename", "File", 230, top, 280);
    mesh.Button("BrowseButton", "Browse", panel, 420, top, 80, 24);
    // The browser opens over the world view, right of the navigator's
    // column.
    const int menu = mesh.Group("BrowseMenu", panel);
    AddScrollTree(mesh, menu, "BrowseTree", 397, 350, 280, 240, 12);
    mesh.Button("OKButton", "OK", menu, 347, 500, 70, 24);
    mesh.Button("CancelButton", "Cancel", menu, 447, 500, 70, 24);
}

bool BuildParamEdit(CDataSet& set)
{
    // Plain white, for the colour panel's shaded quads.
    if (!WriteTarga(set, "data/ombcore/textures/default.tga", MakeFlat(8, 8, 0xFFFFFFFFu)))
        return false;

    CScreenMesh mesh;
    const int root = mesh.Group("ParamEditRoot");
    // The value's tree, right of the world view, its bars inside the screen
    // and above the navigator's row of world tools. Above it, the whole
    // label of the row under the pointer (or of the selected row), which
    // a deep or long row cuts at the tree's edge.
    AddScrollTree(mesh, root, "main", 668, 380, 220, 296, 14);
    mesh.TextField("FullLabel", root, 670, 204, 240, 36, "num_lines=2\r\nwrap_text");

    const int controls = mesh.Group("MainControls", root);
    // The help, three lines in view, scrolls through longer texts with its
    // bar; the value's type stands on its own line below it.
    CNode help;
    help.name = "Help";
    help.properties.push_back(Props("scroll list box", "Help"));
    const int helpBox = mesh.Add(help, controls, 262, 31);
    mesh.TextField("Text", helpBox, 262, 31, 490, 54, "num_lines=3\r\nwrap_text");
    mesh.ScrollBar("VScroll", helpBox, 515, 31, 12, 54);
    mesh.TextField("Datatype", controls, 262, 70, 490, 20);
    mesh.Button("CopyButton", "Copy", controls, 590, 20, 70, 24);
    mesh.Button("PasteButton", "Paste", controls, 670, 20, 70, 24);

    // The shown file's name and folder, and the other file "Save to" and
    // "Load" use, each with its caption; the last is typed into.
    const int loadSave = mesh.Group("LoadSave", root);
    const float fieldWidth = 172.0f;
    const float fieldX = 796.0f - fieldWidth * 0.5f - 2.0f;
    const float captionX = fieldX - fieldWidth * 0.5f - 4.0f - kCaptionWidth * 0.5f;
    mesh.Caption("FilenameCaption", "File", loadSave, captionX, 52, kCaptionWidth, 20);
    mesh.TextField("Filename", loadSave, fieldX, 52, fieldWidth, 20);
    mesh.Caption("DirectoryCaption", "Folder", loadSave, captionX, 74, kCaptionWidth, 20);
    mesh.TextField("Directory", loadSave, fieldX, 74, fieldWidth, 20);
    AddEditField(mesh, loadSave, "SelectedFile", "Other file", fieldX, 98, fieldWidth);
    mesh.Button("Save", "Save", loadSave, 590, 128, 70, 24);
    mesh.Button("SaveSelected", "Save to", loadSave, 670, 128, 70, 24);
    mesh.Button("LoadSelected", "Load", loadSave, 750, 128, 70, 24);
    mesh.Button("Pick", "Pick", loadSave, 630, 158, 70, 24);
    mesh.Button("Done", "Done", loadSave, 710, 158, 70, 24);

    AddPanels(mesh, root);
    return mesh.Write(set, "data/ombcore/ui/paramedit/paramedit.mesh");
}

const CBuilderRecord g_ParamEditRecord("ParamEdit", BuildParamEdit);
} // namespace
} // namespace datagen
