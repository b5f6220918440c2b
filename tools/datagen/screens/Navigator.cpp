// The parameter editor's entry screen: the kinds of editable data and
// their files down the left, the folder and a new file's name under them,
// the file commands, the world tools in a row along the bottom, and the
// close button in the corner. It leaves the middle of the screen free for
// the world view.
#include "tools/datagen/ScreenMesh.h"

#include <string>
#include <utility>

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
    // The navigator decides which of the two fields takes typing. Each
    // field stands in a box with its name before it, so that an empty one
    // still shows where a name goes.
    // The fields reach under the lists' scroll bars, so that a folder as
    // deep as a level's ("data/levels/sample/") shows whole.
    const float captionWidth = 44.0f;
    const float fieldRight = kColumnX + kColumnWidth * 0.5f + 12.0f;
    const float fieldLeft = kColumnX - kColumnWidth * 0.5f + captionWidth + 4.0f;
    const float fieldWidth = fieldRight - fieldLeft;
    const float fieldX = (fieldLeft + fieldRight) * 0.5f;
    const float captionX = kColumnX - kColumnWidth * 0.5f + captionWidth * 0.5f;
    const std::pair<const char*, const char*> fields[] = {{"Path", "Folder"}, {"Filename", "File"}};
    float fieldY = 508.0f;
    for (const auto& [name, caption] : fields)
    {
        mesh.Caption(std::string(name) + "Caption", caption, navigator, captionX, fieldY,
                     captionWidth, 20);
        mesh.Node(std::string(name) + "Box", navigator, fieldX, fieldY, fieldWidth + 4.0f, 22,
                  {MakePanel(64, 8, 0xFF283040u, 0xFF202630u, 0xFF8090B0u)});
        mesh.TextField(name, navigator, fieldX, fieldY, fieldWidth, 20);
        fieldY += 24.0f;
    }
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
