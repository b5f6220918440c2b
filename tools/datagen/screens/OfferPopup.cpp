// The Banker's offer inside a game: one button to go on, or yes and no.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <string>
#include <tuple>
#include <vector>

namespace datagen
{
namespace
{
bool BuildOfferPopup(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Movie("moviebox_bg", -1, 400, 300, 520, 360);
    const int main = mesh.Group("ButG_Main");
    // An opaque frame: the board under the popup shows nowhere through it.
    // It lies behind the clip's box (clear while no clip plays) and every
    // element of the popup.
    const int frame = mesh.Node("node_frame", main, 400, 300, 540, 380,
                                {MakePanel(64, 64, 0xFF22345Cu, 0xFF0A1024u, 0xFFE0C060u),
                                 MakePanel(64, 64, 0xFF22345Cu, 0xFF0A1024u, 0xFF60C0E0u)},
                                "multitexture_frame");
    mesh.Mesh().nodes[size_t(frame)].x = 2.0f;
    const int one = mesh.Group("butg_onebutton", main);
    mesh.Button("but_continue", "Continue", one, 400, 420, 160, 50);
    const int two = mesh.Group("butg_twobuttons", main);
    mesh.Button("but_Yes", "Take It", two, 320, 420, 140, 50);
    mesh.Button("but_No", "Play On", two, 480, 420, 140, 50);
    // The words over the buttons, a frame for each kind of question: the
    // Banker's offer (take it or play on), a case's value (keep it or give
    // it to the Banker), and a plain question. They sit in the two buttons'
    // group: the notice with its one button shows no yes or no.
    const std::vector<std::string> yes = {"Take Offer", "Keep", "Yes"};
    const std::vector<std::string> no = {"Play On", "Give", "No"};
    for (const auto& [name, texture, x] : {std::tuple{"yes_h", "multitexture_hilights", 320.0f},
                                           std::tuple{"no_h", "multitexture_hilights", 480.0f},
                                           std::tuple{"yes", "multitexture_normal", 320.0f},
                                           std::tuple{"no", "multitexture_normal", 480.0f}})
        mesh.Node(name, two, x, 420, 140, 50,
                  LabelFrames(name, name[0] == 'y' ? yes : no,
                              std::string(texture) == "multitexture_hilights", 140, 50),
                  texture);
    // The value plate: the amount of the case the popup is about, a frame
    // for each case value from one cent up; the last two frames carry no
    // amount.
    std::vector<std::string> values = CaseValueLabels();
    values.resize(28);
    mesh.Node("node_values", main, 400, 200, 240, 50,
              LabelFrames("multitexture_values", values, false, 240, 50), "multitexture_values");
    mesh.TextField("textfield_offer", main, 400, 300, 440, 110,
                   "num_lines=4\r\nwrap_text\r\njustification=centered");
    return mesh.Write(set, "data/ui/popups/offerpopup/offerpopup.mesh");
}

const CBuilderRecord g_OfferPopupRecord("OfferPopup", BuildOfferPopup);
} // namespace
} // namespace datagen
