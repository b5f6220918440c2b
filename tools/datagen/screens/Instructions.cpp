// The instructions popup, also the round results: the game's title, its
// rules and the bullet points.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/ScreenMesh.h"

#include <string>
#include <vector>

namespace datagen
{
namespace
{
bool BuildInstructions(CDataSet& set)
{
    CScreenMesh mesh;
    // A panel behind the words, where the dealing clip plays when there is
    // one: over a board (the round results) the words must not lie on the
    // board's own.
    // Its rim is a sixteenth of the picture's shorter side: about 28 pixels
    // on screen, inside x 78-722 and y 94-506.
    mesh.Node("node_panel", -1, 400, 300, 700, 470,
              {MakePanel(256, 160, 0xFF182848u, 0xFF0C1424u, 0xFFD0B060u)});
    mesh.Movie("moviebox_low", -1, 400, 300, 800, 600);
    mesh.Movie("moviebox_bg", -1, 400, 300, 700, 470);
    mesh.Movie("moviebox", -1, 400, 90, 300, 80);
    mesh.Movie("moviebox_offer", -1, 400, 300, 560, 200);
    const int main = mesh.Group("ButG_Main");
    mesh.Button("BUT_OKAY", "OK", main, 400, 500, 160, 50);
    // The words laid over the OK button, and the game's name on the title
    // plate (the screen shows the frame of its game type).
    const std::vector<std::string> ok(4, "OK");
    mesh.Node("yes", main, 400, 500, 160, 50, LabelFrames("yes", ok, false, 160, 50),
              "multitexture_normal");
    mesh.Node("yes_h", main, 400, 500, 160, 50, LabelFrames("yes_h", ok, true, 160, 50),
              "multitexture_hilights");
    std::vector<std::string> titles;
    for (size_t i = 0; i < 20; ++i)
        titles.push_back(GameTitle(i));
    for (const char* node : {"node_title", "node_title01", "node_title02"})
    {
        const std::string texture = std::string("multitexture_titles_") + (node[10] == 0     ? "a"
                                                                           : node[11] == '1' ? "b"
                                                                                             : "c");
        // The first plate carries the names; the two above it keep clear
        // frames, so that the words are stored once.
        mesh.Node(node, main, 400, 80, 360, 50,
                  node[10] == 0 ? LabelFrames(texture, titles, false, 360, 50)
                                : std::vector<CImage>(titles.size(), MakeFlat(8, 8, 0x00000000u)),
                  texture);
    }
    // The rules, wrapped, and a bullet a line (or, on the round results, the
    // score's up to six lines), between the title plate and OK and more than
    // twenty pixels inside the panel's rim.
    mesh.TextField("textfield_instructions", main, 400, 221, 600, 220, "num_lines=9\r\nwrap_text");
    mesh.TextField("textfield_bulletpoints", main, 400, 403, 600, 132, "num_lines=6");
    return mesh.Write(set, "data/ui/popups/instructions/instructions.mesh");
}

const CBuilderRecord g_InstructionsRecord("Instructions", BuildInstructions);
} // namespace
} // namespace datagen
