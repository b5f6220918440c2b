// The instructions popup, also the round results: the game's title, its
// rules and the bullet points.
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
bool BuildInstructions(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Movie("moviebox_low", -1, 400, 300, 800, 600);
    mesh.Movie("moviebox_bg", -1, 400, 300, 600, 460);
    mesh.Movie("moviebox", -1, 400, 90, 300, 80);
    mesh.Movie("moviebox_offer", -1, 400, 300, 560, 200);
    const int main = mesh.Group("ButG_Main");
    mesh.Button("BUT_OKAY", "OK", main, 400, 500, 160, 50);
    mesh.Node("yes", main, 400, 500, 160, 50, CScreenMesh::Frames("multitexture_normal", 4, 64, 32),
              "multitexture_normal");
    mesh.Node("yes_h", main, 400, 500, 160, 50,
              CScreenMesh::Frames("multitexture_hilights", 4, 64, 32), "multitexture_hilights");
    mesh.Node("node_title", main, 400, 80, 360, 50,
              CScreenMesh::Frames("multitexture_titles_a", 20, 64, 16), "multitexture_titles_a");
    mesh.Node("node_title01", main, 400, 80, 360, 50,
              CScreenMesh::Frames("multitexture_titles_b", 20, 64, 16), "multitexture_titles_b");
    mesh.Node("node_title02", main, 400, 80, 360, 50,
              CScreenMesh::Frames("multitexture_titles_c", 20, 64, 16), "multitexture_titles_c");
    mesh.TextField("textfield_instructions", main, 400, 220, 540, 160, "num_lines=6\r\nwrap_text");
    mesh.TextField("textfield_bulletpoints", main, 400, 390, 540, 110, "num_lines=4");
    return mesh.Write(set, "data/ui/popups/instructions/instructions.mesh");
}

const CBuilderRecord g_InstructionsRecord("Instructions", BuildInstructions);
} // namespace
} // namespace datagen
