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
    // Inside the frame's gold border (35 pixels of the 560 x 540 panel): the
    // card's title, the columns' headings, a row for each game and the total.
    mesh.Caption("node_caption_title", "Tournament Results", main, 400, 88, 420, 36);
    mesh.Caption("node_caption_game", "Game", main, 215, 122, 110, 24);
    mesh.Caption("node_caption_winnings", "Winnings", main, 585, 122, 130, 24);
    for (int i = 0; i <= 12; ++i)
    {
        char name[32];
        const float y = 148.0f + 23.0f * float(i);
        std::snprintf(name, sizeof(name), "textfield_title_%02d", i);
        mesh.TextField(name, main, 320, y, 300, 22);
        std::snprintf(name, sizeof(name), "textfield_Score_%02d", i);
        mesh.TextField(name, main, 560, y, 160, 22, "justification=right");
    }
    // The total lines up with the scores' right edge, clear of the border.
    mesh.Caption("node_caption_total", "Total", main, 250, 472, 140, 32);
    mesh.TextField("textfield_total", main, 520, 472, 240, 36, "justification=right");
    mesh.Button("BUT_OKAY", "OK", main, 400, 535, 160, 44);
    return mesh.Write(set, "data/ui/popups/tournament_results/results.mesh");
}

const CBuilderRecord g_TournamentResultsRecord("TournamentResults", BuildTournamentResults);
} // namespace
} // namespace datagen
