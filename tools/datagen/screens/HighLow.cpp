// HighLow's board: the 24 values in two columns, the 24 cases on a case
// bed, the open case and the new case with their numbers, the higher and
// lower buttons, the strike marks, the LEDs of the calls since the last
// offer, and the host's lines of the game.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace datagen
{
namespace
{
std::string HighLowNodeName(const char* format, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

bool BuildHighLowMesh(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF302050u, 0xFF0C0818u, 0xFF7050A0u);
    // The movie boxes lie far behind the board: clear until a clip plays,
    // they never hide what is in front of them.
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"Movie_frame", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"Moviebox", 400.0f, 300.0f, 800.0f, 600.0f}})
    {
        const int node = mesh.Movie(name, -1, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }
    const int main = mesh.Group("ButG_Main");
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"Moviebox_round", 730.0f, 30.0f, 120.0f, 40.0f},
          std::tuple{"Moviebox_score", 400.0f, 30.0f, 240.0f, 40.0f},
          std::tuple{"Moviebox_titlebar", 400.0f, 72.0f, 520.0f, 36.0f},
          std::tuple{"Moviebox_cases", 400.0f, 190.0f, 320.0f, 120.0f},
          std::tuple{"moviebox_hi_master", 400.0f, 272.0f, 300.0f, 44.0f}})
    {
        const int node = mesh.Movie(name, main, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 6.0f;
    }

    // The case bed: a flat colour inside a border whose colour says whether
    // the player is asked to choose a case.
    const int bed = mesh.Node("node_casebg", main, 400, 412, 480, 220,
                              {MakePanel(64, 64, 0xFF1C2C58u, 0xFF1C2C58u, 0xFF5070B0u),
                               MakePanel(64, 64, 0xFF1C2C58u, 0xFF1C2C58u, 0xFFE0C040u)},
                              "multitexture_casebg");
    mesh.Mesh().nodes[size_t(bed)].x = 4.0f;

    // The board: entry i holds the i-th smallest value; its overlay marks a
    // value once drawn.
    // Frame i + 2 of the values' pictures names entry i's amount: the case
    // values from $5 up to $1,000,000; the overlay is the same amount lit.
    const std::vector<std::string> amounts = CaseValueLabels();
    const std::vector<CImage> values = LabelFrames("multitexture_value", amounts, false, 100, 32);
    const std::vector<CImage> lit = LabelFrames("multitexture_value_over", amounts, true, 100, 32);
    for (int i = 0; i < 24; ++i)
    {
        const float x = i < 12 ? 65.0f : 735.0f;
        const float y = 100.0f + 38.0f * float(i % 12);
        mesh.Node(HighLowNodeName("Node_%02i", i), main, x, y, 100, 32, values,
                  "multitexture_value");
        const int over = mesh.Node(HighLowNodeName("Node_over_%02i", i), main, x, y, 100, 32, lit,
                                   "multitexture_value");
        mesh.Mesh().nodes[size_t(over)].x = -0.5f;
    }

    // The cases: a click target behind each case, clear, so that an opened
    // (hidden) case shows the bed under it.
    for (int i = 0; i < 24; ++i)
    {
        const float x = 220.0f + 72.0f * float(i % 6);
        // Clear of the side panel's drawer at the bottom of the screen.
        const float y = 330.0f + 55.0f * float(i / 6);
        CNode button;
        button.name = HighLowNodeName("but_case_%02i", i);
        button.width = 60.0f;
        button.height = 44.0f;
        button.frames = {MakeFlat(8, 8, 0x00000000u)};
        button.pick = true;
        button.properties.push_back(Props("button", button.name));
        button.sequences = ButtonLooks();
        button.x = 1.0f;
        mesh.Add(button, main, x, y);
        const uint32_t colour = ColourFor("node_case", i);
        mesh.Node(HighLowNodeName("node_case_%02i", i), main, x, y, 60, 44,
                  {MakePanel(32, 32, colour, colour, 0xFFFFFFFFu)});
    }

    // The open case and the new case show their entry's amount.
    const std::vector<CImage> keys = LabelFrames("multitexture_key", amounts, false, 90, 60);
    mesh.Node("case_00", main, 340, 190, 90, 60, keys, "multitexture_key");
    mesh.Node("case_01", main, 460, 190, 90, 60, keys, "multitexture_key");
    mesh.Button("but_higher", "Higher", main, 330, 272, 120, 36);
    mesh.Button("but_lower", "Lower", main, 470, 272, 120, 36);

    for (int i = 0; i < 3; ++i)
        mesh.StrikeMark(HighLowNodeName("node_strike_%02i", i), main, 580.0f + 34.0f * float(i),
                        190, 28);
    // The lamps light from the right, one a call, and the Banker's offer
    // comes after the fourth: the first of the five would never light, so
    // the board has the four that count.
    for (int i = 1; i < 5; ++i)
        mesh.Node(HighLowNodeName("node_hilight_0%i", i), main, 160.0f + 26.0f * float(i), 190, 20,
                  20,
                  {MakePanel(8, 8, 0xFF303030u, 0xFF303030u, 0xFF808080u),
                   MakePanel(8, 8, 0xFF40E040u, 0xFF40E040u, 0xFFFFFFFFu)},
                  "multitexture_led");

    // The rows of lamps above them: the strikes, and the calls made
    // towards the Banker's next offer.
    mesh.Caption("node_caption_strikes", "Strikes", main, 614, 164, 110, 24);
    mesh.Caption("node_caption_offer", "Next Offer", main, 212, 164, 140, 24);
    mesh.Caption("node_caption_winnings", "Winnings", main, 215, 30, 120, 28);
    mesh.TextField("textfield_score", main, 400, 30, 240, 36, "justification=centered");
    mesh.Caption("node_caption_round", "Round", main, 665, 30, 90, 28);
    mesh.TextField("textfield_rounds", main, 745, 30, 80, 36, "justification=centered");
    mesh.TextField("textfield_info", main, 400, 110, 520, 36, "justification=centered");
    return mesh.Write(set, "data/ui/ingame/highlow/highlow.mesh");
}

CCue HighLowLine(const char* name, float frequency, float frequency2)
{
    CCue cue;
    cue.name = name;
    cue.sound = CCue::ESound::kChirp;
    cue.frequency = frequency;
    cue.frequency2 = frequency2;
    cue.seconds = 0.5f;
    return cue;
}

bool BuildHighLow(CDataSet& set)
{
    if (!BuildHighLowMesh(set))
        return false;
    // The host's lines of this game; the generic lines, the crowd and the
    // shuffle are the shared bank's.
    return set.WriteBank(
        "highlow",
        {HighLowLine("h_path_game_start", 330, 494), HighLowLine("h_path_choose", 392, 440),
         HighLowLine("h_path_start_idle", 294, 330), HighLowLine("h_path_idle", 294, 262),
         HighLowLine("h_path_hl_idle", 262, 294), HighLowLine("h_path_easy", 440, 523),
         HighLowLine("h_path_hard", 440, 392), HighLowLine("h_path_higher", 349, 262),
         HighLowLine("h_path_lower", 349, 440)});
}

const CBuilderRecord g_HighLowRecord("HighLow", BuildHighLow);
} // namespace
} // namespace datagen
