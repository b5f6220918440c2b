// The credits: a dark backdrop, the tall field the credits scroll through
// (eighteen lines on show) and the back button under it.
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
bool BuildCredits(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Node("node_background", -1, 400, 300, 800, 600,
              {MakePanel(64, 64, 0xFF182848u, 0xFF04060Cu, 0xFF283860u)});
    const int main = mesh.Group("ButG_Main");
    mesh.TextField("textfield_credits", main, 400, 270, 700, 468,
                   "num_lines=18\r\njustification=centered");
    mesh.Button("but_back", "Back", main, 400, 550, 200, 40);
    return mesh.Write(set, "data/ui/shell/credits/credits.mesh");
}

const CBuilderRecord g_CreditsRecord("Credits", BuildCredits);
} // namespace
} // namespace datagen
