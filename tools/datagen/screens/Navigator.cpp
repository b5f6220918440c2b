// The parameter editor's entry screen: the kinds of editable data and
// their files down the left, the folder and a new file's name under them,
// the file commands, the world tools in a row along the bottom, and the
// close button in the corner. It leaves the middle of the screen free for
// the world view.
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
constexpr float kColumnX = 130.0f;
constexpr float kColumnWidth = 220.0f;

bool BuildNavigator(CDataSet& set)
{
    CScreenMesh mesh;
    const int root = mesh.Group("NavigatorRoot");
    const int navigator = mesh.Group("Navigator", root);
    // The column starts below the parameter editor's top strip of panels,
    // so that neither screen covers the other.
    mesh.TextField("TypesTitle", navigator, kColumnX, 200, kColumnWidth, 20, "default_text=Types");
    mesh.ScrollList("TypesList", navigator, kColumnX, 276, kColumnWidth, 128, 8);
    mesh.TextField("FilesTitle", navigator, kColumnX, 352, kColumnWidth, 20, "default_text=Files");
    mesh.ScrollList("FileList", navigator, kColumnX, 430, kColumnWidth, 128, 8);
    // The navigator decides which of the two fields takes typing.
    mesh.TextField("Path", navigator, kColumnX, 508, kColumnWidth, 20);
    mesh.TextField("Filename", navigator, kColumnX, 532, kColumnWidth, 20);
    const float buttonY = 560.0f;
    mesh.Button("Edit", "Edit", navigator, kColumnX - 74.0f, buttonY, 70, 24);
    mesh.Button("Refresh", "Refresh", navigator, kColumnX, buttonY, 70, 24);
    mesh.Button("Create", "Create", navigator, kColumnX + 74.0f, buttonY, 70, 24);
    const char* const tools[] = {"Camera", "Teleport", "Pause", "Control", "Kill"};
    float px = 320.0f;
    for (const char* tool : tools)
    {
        mesh.Button(tool, tool, navigator, px, 572, 84, 24);
        px += 92.0f;
    }
    mesh.Button("Done", "Done", root, 760, 24, 64, 24);
    return mesh.Write(set, "data/ombcore/ui/paramedit/navigator.mesh");
}

const CBuilderRecord g_NavigatorRecord("Navigator", BuildNavigator);
} // namespace
} // namespace datagen
