// The tournament's high-score tables: one per length, chosen by a radio
// group, and the entry of a new score's initials.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <utility>
#include <vector>

namespace datagen
{
namespace
{
// The panel behind the table, a frame for each table as the tabs choose
// them (frame 0 the long tournament's, 1 the medium's, 2 the short's), each
// naming its table under the tabs: the tab's own selected look is too faint
// to tell which table shows. At 0.8 texels a pixel of the 640 x 520 panel.
std::vector<CImage> TableFrames()
{
    const char* const names[3] = {"Long tournament: 13 games", "Medium tournament: 8 games",
                                  "Short tournament: 5 games"};
    std::vector<CImage> frames;
    for (int i = 0; i < 3; ++i)
    {
        CImage image = MakePanel(512, 416, LabelFaceColour("multitexture_background", i),
                                 LabelFaceColour("multitexture_background", i + 3), 0xFFE0D0A0u);
        // Screen y 114 to 150, x 160 to 640.
        DrawLabelIn(image, names[i], 64, 59, 384, 29, 0.85f);
        frames.push_back(std::move(image));
    }
    return frames;
}

bool BuildHighScoresTournament(CDataSet& set)
{
    CScreenMesh mesh;
    const int main = mesh.Group("ButG_Main");
    mesh.Node("node_background", main, 400, 300, 640, 520, TableFrames(),
              "multitexture_background");
    const int radio = mesh.Group("butg_radio", main, "style=radio");
    mesh.Button("BUT_briefrun", "Short", radio, 240, 90, 150, 40);
    mesh.Button("BUT_tovrinschoice", "Medium", radio, 400, 90, 150, 40);
    mesh.Button("BUT_bankersdozen", "Long", radio, 560, 90, 150, 40);
    // The table, under its name.
    mesh.TextField("textfield_initials", main, 300, 318, 160, 300, "num_lines=10");
    mesh.TextField("textfield_scores", main, 500, 318, 220, 300,
                   "num_lines=10\r\njustification=right");
    mesh.Button("but_okay", "OK", main, 400, 530, 160, 44);
    const int initials = mesh.Group("butg_initials", main);
    mesh.TextField("textfield_initials", initials, 400, 300, 200, 50,
                   "editable\r\nnum_lines=1\r\njustification=centered");
    mesh.Button("but_okay", "OK", initials, 400, 400, 160, 44);
    return mesh.Write(set, "data/ui/popups/highscores_tournament/highscores_tournament.mesh");
}

const CBuilderRecord g_HighScoresTournamentRecord("HighScoresTournament",
                                                  BuildHighScoresTournament);
} // namespace
} // namespace datagen
