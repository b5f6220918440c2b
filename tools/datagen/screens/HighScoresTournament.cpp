// The tournament's high-score tables: one per length, chosen by a radio
// group, and the entry of a new score's initials.
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
bool BuildHighScoresTournament(CDataSet& set)
{
    CScreenMesh mesh;
    const int main = mesh.Group("ButG_Main");
    mesh.Node("node_background", main, 400, 300, 640, 520,
              CScreenMesh::PlainFrames("multitexture_background", 3, 64, 64),
              "multitexture_background");
    const int radio = mesh.Group("butg_radio", main, "style=radio");
    mesh.Button("BUT_briefrun", "Short", radio, 240, 90, 150, 40);
    mesh.Button("BUT_tovrinschoice", "Medium", radio, 400, 90, 150, 40);
    mesh.Button("BUT_bankersdozen", "Long", radio, 560, 90, 150, 40);
    mesh.TextField("textfield_initials", main, 300, 300, 160, 340, "num_lines=10");
    mesh.TextField("textfield_scores", main, 500, 300, 220, 340,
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
