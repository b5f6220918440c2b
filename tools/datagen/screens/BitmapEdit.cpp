// The terrain painter's interface: a row of tool tabs along the top, the
// editor's own buttons below them, and one panel per tool down the right
// edge (only the chosen tool's shows), leaving the terrain in view. Also
// the round image the brush cursor is drawn with.
#include "tools/datagen/ScreenMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace datagen
{
namespace
{
// The tool panels' column on the screen.
constexpr float kPanelX = 690.0f;
constexpr float kPanelWidth = 200.0f;
constexpr int kToolCount = 7;

std::string ToolElementName(const char* prefix, int i)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%s%02d", prefix, i);
    return name;
}

// A closed line that opens a list of choices below it.
void AddDropBox(CScreenMesh& mesh, int parent, const std::string& name, float px, float py, float w)
{
    CNode drop;
    drop.name = name;
    drop.properties.push_back(Props("drop box", name));
    const int box = mesh.Add(drop, parent, px, py);
    mesh.TextField("Label", box, px - 12.0f, py, w - 24.0f, 20);
    mesh.Button("Button", "v", box, px + w * 0.5f - 10.0f, py, 20, 20);
    // In front of the panel below it while open.
    mesh.ScrollList("Scroll Box", box, px - 6.0f, py + 60.0f, w - 12.0f, 96, 6);
}

void AddToolPanel(CScreenMesh& mesh, int root, int tool)
{
    const int group = mesh.Group(ToolElementName("Group", tool), root);
    const float w = kPanelWidth;
    const float left = kPanelX - w * 0.5f;
    mesh.TextField("TitleBar", group, kPanelX, 80, w, 22);
    mesh.TextField("SizeLabel", group, left + 40.0f, 140, 80, 20,
                   "justification=right\r\ndefault_text=Size");
    mesh.TextField("SizeField", group, left + 130.0f, 140, 100, 20, "editable");
    mesh.TextField("IntensityText", group, kPanelX, 170, w, 20);
    mesh.Slider("IntensityScroll", group, kPanelX, 196, w - 20.0f, 12.0f, 18.0f, 8, 16);
    mesh.TextField("IntensityEdit", group, kPanelX, 222, w, 20, "editable");
    if (tool == kToolCount)
    {
        mesh.ScrollList("FileList", group, kPanelX - 6.0f, 300, w - 12.0f, 110, 6);
        mesh.TextField("FilenameEdit", group, kPanelX, 370, w, 20, "editable");
        mesh.Button("LoadHeightmap", "Load", group, left + 34.0f, 400, 64, 24);
        mesh.Button("SaveHeightmap", "Save", group, kPanelX, 400, 64, 24);
        mesh.Button("SaveTerrainMap", "Export", group, left + w - 34.0f, 400, 64, 24);
        mesh.TextField("AdditionalInfo", group, kPanelX, 460, w, 66, "num_lines=3");
    }
    // Last: the open list lies over the fields below it.
    AddDropBox(mesh, group, "EditSelect", kPanelX, 108, w);
}

// White, its alpha falling from the middle to nothing at the rim.
CImage MakeBrushImage(int size)
{
    CImage image;
    image.width = image.height = size;
    image.texels.resize(size_t(size * size));
    const float half = float(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = (float(x) + 0.5f - half) / half;
            const float dy = (float(y) + 0.5f - half) / half;
            const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            const auto alpha = uint32_t(std::lround(255.0f * (1.0f - d * d)));
            image.texels[size_t(y * size + x)] = (alpha << 24) | 0x00FFFFFFu;
        }
    return image;
}

bool BuildBitmapEdit(CDataSet& set)
{
    if (!WriteTarga(set, "data/ombcore/textures/basicbrush.tga", MakeBrushImage(64)))
        return false;

    CScreenMesh mesh;
    const int root = mesh.Group("BitmapEditRoot");
    const char* const labels[kToolCount] = {"Ground", "Foliage", "Peak",      "Ravine",
                                            "Smooth", "Flatten", "Height Map"};
    for (int i = 1; i <= kToolCount; ++i)
        mesh.Button(ToolElementName("Tab", i), labels[i - 1], root, 60.0f + 112.0f * float(i - 1),
                    16, 108, 24);
    mesh.Button("close", "Close", root, kPanelX + 60.0f, 48, 70, 24);
    mesh.Button("SaveAll", "Save All", root, kPanelX - 30.0f, 48, 90, 24);
    mesh.Button("ToggleGrid", "Grid", root, 60, 48, 70, 24);
    mesh.TextField("BrushSize", root, 160, 48, 100, 20);
    for (int i = 1; i <= kToolCount; ++i)
        AddToolPanel(mesh, root, i);
    return mesh.Write(set, "data/ombcore/ui/paramedit/bitmap.mesh");
}

const CBuilderRecord g_BitmapEditRecord("BitmapEdit", BuildBitmapEdit);
} // namespace
} // namespace datagen
