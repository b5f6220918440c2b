// A message with one button to close it.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <string>
#include <vector>

namespace datagen
{
namespace
{
bool BuildMessage(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Movie("moviebox_bg", -1, 400, 300, 500, 320);
    const int main = mesh.Group("ButG_Main");
    mesh.Node("node_popup", main, 400, 300, 480, 300,
              CScreenMesh::PlainFrames("multitexture_message", 2, 64, 32), "multitexture_message");
    // Every caller passes -1 for the game: the node stays hidden.
    mesh.Node("node_minigames", main, 400, 160, 300, 50,
              CScreenMesh::Frames("multitexture_minigames", 20, 64, 16), "multitexture_minigames");
    mesh.Button("BUT_OKAY", "OK", main, 400, 410, 160, 44);
    // The pictures laid over OK (the screen picks their frame) carry its
    // word too: a plain face there would hide the button's label.
    const std::vector<std::string> ok(2, "OK");
    mesh.Node("yes", main, 400, 410, 160, 44, LabelFrames("yes", ok, false, 160, 44),
              "multitexture_but");
    mesh.Node("yes_h", main, 400, 410, 160, 44, LabelFrames("yes_h", ok, true, 160, 44),
              "multitexture_but");
    // A message over a movie starts nineteen lines down: the field keeps
    // that many lines and more. Seven lines show between the panel's rim
    // and OK, clear of both: the games' longest messages (a sentence of four
    // lines after a title and a blank) show whole.
    mesh.TextField("textfield_message", main, 400, 278, 400, 196,
                   "num_lines=7\r\nmax_lines=30\r\nwrap_text\r\njustification=centered");
    return mesh.Write(set, "data/ui/popups/message/message.mesh");
}

const CBuilderRecord g_MessageRecord("Message", BuildMessage);
} // namespace
} // namespace datagen
