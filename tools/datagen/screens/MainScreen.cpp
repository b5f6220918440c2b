// The main menu: the main buttons, the tournament lengths in their place
// once Play is pressed, the help line, the title movies and the sparkles
// over the title.
#include "tools/datagen/Particles.h"
#include "tools/datagen/ScreenMesh.h"

#include <algorithm>
#include <cmath>

namespace datagen
{
namespace
{
// A square picture of a colour whose opacity rises from nothing over the
// middle to a soft ring near the edge and fades out at the edge.
CImage MakeHalo(int size, uint32_t colour)
{
    CImage image = MakeFlat(size, size, 0x00000000u);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float u = std::fabs((float(x) + 0.5f) / float(size) * 2.0f - 1.0f);
            const float v = std::fabs((float(y) + 0.5f) / float(size) * 2.0f - 1.0f);
            const float d = std::max(u, v);
            const float ring = d < 0.88f   ? 0.0f
                               : d < 0.94f ? (d - 0.88f) / 0.06f
                                           : (1.0f - d) / 0.06f;
            const uint32_t alpha = uint32_t(std::clamp(ring, 0.0f, 1.0f) * 112.0f);
            image.texels[size_t(y) * size_t(size) + size_t(x)] = alpha << 24 | (colour & 0xFFFFFFu);
        }
    return image;
}

bool BuildMainScreen(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Node("node_background", -1, 400, 300, 800, 600,
              {MakePanel(64, 64, 0xFF203870u, 0xFF080C20u, 0xFF304890u)});
    // The screen finds every element inside its main group, the movies too.
    const int main = mesh.Group("ButG_Main");
    mesh.Movie("moviebox_montage", main, 400, 300, 800, 600);
    const int title = mesh.Movie("moviebox_title", main, 400, 110, 480, 150);
    // Sparkles over the title.
    mesh.Mesh().nodes[size_t(title)].effect = kSparkleEffect;
    // A glow round the buttons: a sprite of its panel's texture. The sprite
    // draws over whatever lies under it, so the glow is a halo, clear over
    // the buttons: their words keep their own colours.
    const int glow = mesh.Node("node_glow", -1, 400, 355, 380, 340, {MakeHalo(64, 0xFFD060u)});
    mesh.Mesh().nodes[size_t(glow)].effect =
        "attach = { type = sprite, orientType = 2, colorOn = 255, 220, 120, 160 }";
    mesh.Movie("moviebox", main, 400, 300, 800, 600);
    const int general = mesh.Group("butg_general", main);
    const char* const buttons[] = {"BUT_PLAY",    "BUT_PRACTICE",   "BUT_OPTIONS",
                                   "BUT_CREDITS", "BUT_HIGHSCORES", "BUT_EXIT"};
    const char* const words[] = {"Play", "Practice", "Options", "Credits", "High Scores", "Exit"};
    for (int i = 0; i < 6; ++i)
        mesh.Button(buttons[i], words[i], general, 400, 235.0f + 50.0f * float(i), 220, 42);
    const int tournament = mesh.Group("butg_tournament", main);
    const char* const lengths[] = {"BUT_SHORT", "BUT_MEDIUM", "BUT_LONG", "BUT_BACK"};
    const char* const lengthWords[] = {"Short - 5 games", "Medium - 8 games", "Long - 13 games",
                                       "Back"};
    // Wide enough that the longest words keep a margin inside the face.
    for (int i = 0; i < 4; ++i)
        mesh.Button(lengths[i], lengthWords[i], tournament, 400, 260.0f + 55.0f * float(i), 280,
                    42);
    mesh.TextField("textfield_info", main, 400, 555, 640, 50,
                   "num_lines=2\r\nwrap_text\r\njustification=centered");
    return mesh.Write(set, "data/ui/shell/mainscreen/mainscreen.mesh");
}

const CBuilderRecord g_MainScreenRecord("MainScreen", BuildMainScreen);
} // namespace
} // namespace datagen
