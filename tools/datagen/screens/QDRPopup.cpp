// The Banker's offer between games: deal or no deal, with the game's title
// and the offered amount.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/ScreenMesh.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace datagen
{
namespace
{
bool BuildQDRPopup(CDataSet& set)
{
    CScreenMesh mesh;
    // A dark veil over whatever screen the offer opens on, and an opaque
    // panel behind the popup's own words and buttons: the board below shows
    // around the panel, never through it.
    const int veil = mesh.Node("node_veil", -1, 400, 300, 800, 600, {MakeFlat(8, 8, 0xB0000010u)});
    mesh.Mesh().nodes[size_t(veil)].x = 4.0f;
    const int panel = mesh.Node("node_panel", -1, 400, 290, 620, 550,
                                {MakePanel(64, 64, 0xFF182848u, 0xFF0C1424u, 0xFFD0B060u)});
    mesh.Mesh().nodes[size_t(panel)].x = 3.0f;
    mesh.Movie("moviebox_low", -1, 400, 300, 800, 600);
    mesh.Movie("moviebox", -1, 400, 250, 480, 300);
    mesh.Movie("moviebox01", -1, 400, 90, 300, 80);
    mesh.Movie("moviebox_offer", -1, 400, 420, 360, 90);
    const int main = mesh.Group("ButG_Main");
    const int buttons = mesh.Group("ButG_Buttons", main);
    mesh.Button("but_Yes", "Take It", buttons, 300, 520, 140, 50);
    mesh.Button("but_No", "Play On", buttons, 500, 520, 140, 50);
    // The words over the buttons, a frame for each kind of question: the
    // Banker's offers (take the money or play on; the offer to stop between
    // rounds too, where taking it stops), a plain question, and the
    // question after a practice game (play it again or choose another).
    // They sit in the buttons' group, so that while the buttons are hidden
    // no answer shows either.
    const std::vector<std::string> yes = {"Take Offer", "Yes", "Yes", "Play Again"};
    const std::vector<std::string> no = {"Play On", "No", "No", "Choose Game"};
    for (const auto& [name, texture, x] : {std::tuple{"yes_h", "multitexture_hilights", 300.0f},
                                           std::tuple{"no_h", "multitexture_hilights", 500.0f},
                                           std::tuple{"yes", "multitexture_normal", 300.0f},
                                           std::tuple{"no", "multitexture_normal", 500.0f}})
        mesh.Node(name, buttons, x, 520, 140, 50,
                  LabelFrames(name, name[0] == 'y' ? yes : no,
                              std::string(texture) == "multitexture_hilights", 140, 50),
                  texture);
    // The amount is written in its field; its plate shows nothing of its own.
    mesh.Node("node_values", main, 400, 400, 300, 50, {MakeFlat(8, 8, 0x00000000u)});
    // The game's name on the title plate (the popup shows the frame of the
    // game type).
    std::vector<std::string> titles;
    for (size_t i = 0; i < 20; ++i)
        titles.push_back(GameTitle(i));
    // The first plate carries the names; the two above it keep clear
    // frames, so that the words are stored once.
    for (const auto& [node, texture] : {std::pair{"node_title", "multitexture_titles_a"},
                                        std::pair{"node_title01", "multitexture_titles_b"},
                                        std::pair{"node_title02", "multitexture_titles_c"}})
        mesh.Node(node, main, 400, 60, 360, 50,
                  std::string(node) == "node_title"
                      ? LabelFrames(texture, titles, false, 360, 50)
                      : std::vector<CImage>(titles.size(), MakeFlat(8, 8, 0x00000000u)),
                  texture);
    // The question to stop takes two paragraphs: the field keeps them whole.
    mesh.TextField("textfield_offer", main, 400, 300, 460, 90,
                   "num_lines=3\r\nmax_lines=12\r\nwrap_text\r\njustification=centered");
    mesh.TextField("textfield_offerAmount", main, 400, 400, 300, 50, "justification=centered");
    mesh.TextField("textfield_bulletPoints", main, 400, 160, 460, 90, "num_lines=4\r\nwrap_text");
    return mesh.Write(set, "data/ui/popups/qdr_popup/qdr_popup.mesh");
}

const CBuilderRecord g_QDRPopupRecord("QDRPopup", BuildQDRPopup);
} // namespace
} // namespace datagen
