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
    for (int i = 0; i <= 12; ++i)
    {
        char name[32];
        // Inside the frame's gold border (35 pixels of the 560 x 540 panel).
        const float y = 78.0f + 29.0f * float(i);
        std::snprintf(name, sizeof(name), "textfield_title_%02d", i);
        mesh.TextField(name, main, 320, y, 300, 26);
        std::snprintf(name, sizeof(name), "textfield_Score_%02d", i);
        mesh.TextField(name, main, 560, y, 160, 26, "justification=right");
    }
    // The total lines up with the scores' right edge, clear of the border.
    mesh.TextField("textfield_total", main, 460, 472, 360, 36, "justification=right");
    mesh.Button("BUT_OKAY", "OK", main, 400, 535, 160, 44);
    return mesh.Write(set, "data/ui/popups/tournament_results/results.mesh");
}

const CBuilderRecord g_TournamentResultsRecord("TournamentResults", BuildTournamentResults);
} // namespace
} // namespace datagen
