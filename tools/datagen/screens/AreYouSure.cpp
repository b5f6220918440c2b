// The confirmation popup: yes or no under the question of one of three
// frames.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
bool BuildAreYouSure(CDataSet& set)
{
    CScreenMesh mesh;
    const int main = mesh.Group("ButG_Main");
    // One frame a question, by the popup's mode: quitting the game that
    // runs, resetting the high scores, leaving the tournament. The words
    // stand in the upper part, above the buttons.
    const char* const questions[3] = {"Quit this game?", "Reset all the high scores?",
                                      "Leave the tournament?"};
    std::vector<CImage> frames;
    for (int mode = 0; mode < 3; ++mode)
    {
        // Faces dim enough for white letters to stand out.
        CImage face = MakePanel(512, 256, LabelFaceColour("multitexture_frame", mode),
                                LabelFaceColour("multitexture_frame", mode + 3), 0xFFFFFFFFu);
        // A tournament lists a game left here at $0, whatever it had won:
        // the player reads that under the question before answering.
        if (mode == 0)
        {
            DrawLabelIn(face, questions[mode], 16, 6, 480, 70, 0.62f);
            DrawLabelIn(face, "In a tournament\nit counts as $0.", 16, 78, 480, 88, 0.85f);
        }
        else
            DrawLabelIn(face, questions[mode], 16, 24, 480, 110, 0.42f);
        frames.push_back(std::move(face));
    }
    const int frame =
        mesh.Node("node_frame", main, 400, 300, 420, 240, std::move(frames), "multitexture_frame");
    // The words of the question a game asks, named for a check of the
    // screen as a caption's are.
    mesh.Mesh().nodes[size_t(frame)].properties.back() =
        Props("node", "node_frame", "Label=\"Quit this game? In a tournament it counts as $0.\"");
    // The popup sounds as it opens.
    mesh.Mesh().nodes[size_t(frame)].effect =
        "attach = { type = sound, filename = menu_slide_in, maxCount = 1 }";
    mesh.Button("BUT_YES", "Yes", main, 320, 360, 130, 44);
    mesh.Button("BUT_NO", "No", main, 480, 360, 130, 44);
    return mesh.Write(set, "data/ui/popups/areyousure/areyousure.mesh");
}

const CBuilderRecord g_AreYouSureRecord("AreYouSure", BuildAreYouSure);
} // namespace
} // namespace datagen
