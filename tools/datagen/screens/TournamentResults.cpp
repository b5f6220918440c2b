// The tournament's results: a title and a score for each game played, and
// the total.
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>

namespace datagen
{
namespace
{
bool BuildTournamentResults(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Node("node_background", -1, 400, 300, 560, 540,
              {MakePanel(64, 64, 0xFF182848u, 0xFF0C1424u, 0xFFD0B060u)});
    const int main = mesh.Group("ButG_Main");
    // Twenty pixels inside the frame's gold border (35 pixels of the 560 x
    // 540 panel, from x 155 to 645 and y 65): the card's title, the
    // columns' headings, a row for each game and the total.
    mesh.Caption("node_caption_title", "Tournament Results", main, 400, 102, 380, 36);
    mesh.Caption("node_caption_game", "Game", main, 230, 134, 100, 24);
    mesh.Caption("node_caption_winnings", "Winnings", main, 565, 134, 110, 24);
    for (int i = 0; i <= 12; ++i)
    {
        char name[32];
        const float y = 160.0f + 22.0f * float(i);
        std::snprintf(name, sizeof(name), "textfield_title_%02d", i);
        mesh.TextField(name, main, 325, y, 290, 21);
        std::snprintf(name, sizeof(name), "textfield_Score_%02d", i);
        mesh.TextField(name, main, 550, y, 150, 21, "justification=right");
    }
    // The total lines up with the scores' right edge.
    mesh.Caption("node_caption_total", "Total", main, 250, 472, 140, 32);
    mesh.TextField("textfield_total", main, 505, 472, 240, 36, "justification=right");
    mesh.Button("BUT_OKAY", "OK", main, 400, 535, 160, 44);
    return mesh.Write(set, "data/ui/popups/tournament_results/results.mesh");
}

const CBuilderRecord g_TournamentResultsRecord("TournamentResults", BuildTournamentResults);
} // namespace
} // namespace datagen
