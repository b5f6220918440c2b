// The game of money operations: the board of 24 cells showing each cell's
// symbol, the 24 cases with lids that open, the five lamps, the strike
// marks and the texts; the six levels' boards and the game's host lines.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace datagen
{
namespace
{
// "<prefix>0<i>" below 10, "<prefix><i>" from 10.
std::string TryingNodeName(const char* prefix, int index)
{
    // The longest prefix used below, "node_hilight_", fits this buffer with two digits to spare
    // room for; snprintf would cut a longer name short, and two cut names could then become equal.
    char name[48];
    std::snprintf(name, sizeof(name), index < 10 ? "%s0%d" : "%s%d", prefix, index);
    return name;
}

// The symbol of each frame of the cells' and the cases' textures, in the
// order the screen numbers them: the operation a cell or case applies.
const std::vector<std::string> kTryingSymbols = {
    "x2", "/2", "x3", "SHUFFLE", "STRIKE", "+1000", "-1000", "+2000", "-2000", "+5000", "-5000"};

// Lays out the whole screen in one mesh and writes it last, so the result is that of the write.
// Apart from the backdrop, the nodes hang under ButG_Main, the cells through a group of their own.
// A node's x holds its depth, a larger value lying farther back.
bool BuildTryingBoard(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF381830u, 0xFF0E060Cu, 0xFF904070u);
    const int main = mesh.Group("ButG_Main");
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"Moviebox", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"Movie_frame", 400.0f, 300.0f, 800.0f, 600.0f}})
    {
        // Depth can be set only once the node exists, through the index Movie returns. At 8 both
        // full-screen boxes lie behind the cells and cases instead of covering them.
        const int node = mesh.Movie(name, main, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }
    // The board on the left: 4 columns of 6 cells.
    const int board = mesh.Group("butg_scoreboard", main);
    // "idle_over" ends at the same offset of 4 that "over" holds. Change the two together, or the
    // cell jumps when one look follows the other.
    const std::vector<CSequence> cellLooks = {Still("idle"), Move("idle_over", 0, 0, 0, 4, 0.15f),
                                              Pose("over", 0, 4)};
    // One picture for each symbol, made once for all the cells. The order of kTryingSymbols
    // decides which frame number shows which symbol, here and on the cases.
    const std::vector<CImage> cellFaces =
        LabelFrames("multitexture_dealboard", kTryingSymbols, false, 64, 52);
    // The remainder gives the column and the whole-number division the row: cell 23 is column 3,
    // row 5, at (280, 450).
    for (int i = 0; i < 24; ++i)
        mesh.Node(TryingNodeName("Node_", i), board, 70.0f + 70.0f * float(i % 4),
                  150.0f + 60.0f * float(i / 4), 64, 52, cellFaces, "multitexture_dealboard",
                  cellLooks);
    // The cases on the right: 6 columns of 4; the lid lifts off its case.
    const std::vector<CImage> caseFaces =
        LabelFrames("multitexture_colors", kTryingSymbols, false, 50, 56);
    for (int i = 0; i < 24; ++i)
    {
        // Case 23 is column 5, row 3, at (710, 420). Steps of 62 and 80 leave gaps between the 56
        // x 64 click targets, so no two overlap.
        const float x = 400.0f + 62.0f * float(i % 6);
        const float y = 180.0f + 80.0f * float(i / 6);
        // The click target is a clear node of its own, a little larger than the case and its lid,
        // and it stays in place when the lid moves.
        CNode button;
        button.name = TryingNodeName("but_", i);
        button.width = 56.0f;
        button.height = 64.0f;
        button.frames = {MakeFlat(8, 8, 0x00000000u)};
        button.pick = true;
        // The property repeats the node's name, so the name must be set before this line.
        button.properties.push_back(Props("button", button.name));
        button.sequences = ButtonLooks();
        button.x = 1.0f;
        mesh.Add(button, main, x, y);
        mesh.Node(TryingNodeName("case_", i), main, x, y, 50, 56, caseFaces, "multitexture_colors");
        const uint32_t colour = ColourFor("trying_lid", i);
        // "open" shifts the lid by 70 in 0.3 seconds. The lid is 58 high and the face 56, so a
        // shift of 57 already uncovers the symbol.
        const int lid = mesh.Node(TryingNodeName("lid_", i), main, x, y, 52, 58,
                                  {MakePanel(32, 32, colour, colour, 0xFFFFFFFFu)}, "",
                                  {Still("idle"), Move("open", 0, 0, 0, 70, 0.3f)});
        // In front of the case's face, so that the symbol stays hidden until the lid opens.
        mesh.Mesh().nodes[size_t(lid)].x = -1.0f;
    }
    mesh.Button("but_quit", "Quit", main, 740, 560, 90, 36);
    // Frame 0 is the dark lamp and frame 1 the lit one. The centres run from 470 to 614, so the
    // middle lamp stands at 542, where the caption above is centred too.
    for (int i = 0; i < 5; ++i)
        mesh.Node(TryingNodeName("node_hilight_", i), main, 470.0f + 36.0f * float(i), 520, 28, 28,
                  {MakePanel(8, 8, 0xFF303030u, 0xFF303030u, 0xFF808080u),
                   MakePanel(8, 8, 0xFFF0C020u, 0xFFF0C020u, 0xFFFFFFFFu)},
                  "multitexture_led");
    for (int i = 0; i < 3; ++i)
        mesh.StrikeMark(TryingNodeName("node_strike_", i), main, 660.0f + 34.0f * float(i), 520,
                        28);
    // The lamps count the cases opened towards the Banker's next offer.
    mesh.Caption("node_caption_offer", "Next Offer", main, 542, 494, 160, 24);
    // Centred on the middle one of the three strike marks, at 660, 694 and 728.
    mesh.Caption("node_caption_strikes", "Strikes", main, 694, 494, 110, 24);
    mesh.TextField("textfield_score", main, 400, 40, 240, 36, "justification=centered");
    mesh.TextField("textfield_roundGoal", main, 400, 80, 240, 30, "justification=centered");
    mesh.TextField("textfield_Rounds", main, 730, 40, 100, 36, "justification=centered");
    // Each figure says what it counts, beside it.
    mesh.Caption("node_caption_total", "Total", main, 225, 40, 110, 28);
    mesh.Caption("node_caption_round", "Round", main, 640, 40, 100, 28);
    return mesh.Write(set, "data/ui/ingame/tryingtimes/tryingtimes.mesh");
}

// Each level's 24 cells, three to a row; harder levels hold more strikes
// and losses.
const char* const kTryingLevels[6][8] = {
    {"MUL2, ADD1K, ADD2K", "ADD1K, SUB1K, ADD5K", "MUL2, DIV2, ADD2K", "ADD1K, STRIKE, ADD2K",
     "SUB1K, MUL3, ADD1K", "SHUFFLE, ADD5K, SUB2K", "ADD2K, STRIKE, ADD1K", "MUL2, SUB1K, ADD1K"},
    {"MUL2, ADD1K, SUB2K", "ADD1K, SUB1K, ADD5K", "MUL2, DIV2, ADD2K", "ADD1K, STRIKE, ADD2K",
     "SUB1K, MUL3, ADD1K", "SHUFFLE, ADD5K, SUB2K", "ADD2K, STRIKE, ADD1K", "MUL2, SUB5K, ADD1K"},
    {"MUL2, ADD1K, SUB2K", "ADD1K, SUB1K, ADD5K", "MUL2, DIV2, STRIKE", "ADD1K, STRIKE, ADD2K",
     "SUB1K, MUL3, ADD1K", "SHUFFLE, ADD5K, SUB2K", "ADD2K, STRIKE, DIV2", "MUL2, SUB5K, ADD1K"},
    {"MUL2, SUB1K, SUB2K", "ADD1K, SUB1K, ADD5K", "MUL2, DIV2, STRIKE", "ADD1K, STRIKE, ADD2K",
     "SUB1K, MUL3, SHUFFLE", "SHUFFLE, ADD5K, SUB2K", "ADD2K, STRIKE, DIV2", "MUL2, SUB5K, ADD1K"},
    {"MUL2, SUB1K, SUB2K", "STRIKE, SUB1K, ADD5K", "MUL2, DIV2, STRIKE", "ADD1K, STRIKE, ADD2K",
     "SUB1K, MUL3, SHUFFLE", "SHUFFLE, ADD5K, SUB2K", "ADD2K, STRIKE, DIV2", "MUL3, SUB5K, SUB5K"},
    {"MUL2, SUB1K, SUB2K", "STRIKE, SUB1K, ADD5K", "MUL3, DIV2, STRIKE", "ADD1K, STRIKE, SUB2K",
     "SUB1K, MUL3, SHUFFLE", "SHUFFLE, ADD5K, SUB2K", "STRIKE, STRIKE, DIV2", "MUL3, SUB5K, SUB5K"},
};

// Writes all six levels into one GameData section: eight row keys and a threshold for each level.
// A row here is only three symbols of text; the board itself is four cells across.
bool BuildTryingTuning(CDataSet& set)
{
    std::vector<std::pair<std::string, std::string>> keys;
    // Keys count levels and rows from 1 and the table from 0, hence the subtractions: Level1_Row1
    // takes kTryingLevels[0][0].
    for (int level = 1; level <= 6; ++level)
    {
        for (int row = 1; row <= 8; ++row)
            keys.emplace_back("Level" + std::to_string(level) + "_Row" + std::to_string(row),
                              kTryingLevels[level - 1][row - 1]);
        // The threshold grows evenly, from 2000 at level 1 to 12000 at level 6.
        keys.emplace_back("Level" + std::to_string(level) + "_Threshold",
                          std::to_string(2000 * level));
    }
    return set.WriteText("data/ui/ingame/tryingtimes/tryingtimes.ini",
                         MakeIniText({{"GameData", keys}}), EKind::kText);
}

// Board, tuning and sounds are made in that order, and the first failure ends the build with
// false, leaving the later parts unwritten.
bool BuildTryingTimes(CDataSet& set)
{
    if (!BuildTryingBoard(set) || !BuildTryingTuning(set))
        return false;
    std::vector<CCue> cues;
    // Each line sounds 17 higher than the one before, from 277 to 413 for the ninth, so that the
    // tones differ. Reordering the names changes which tone each one gets.
    float pitch = 277.0f;
    for (const char* line : {"h_try_zero", "h_try_multiply_money", "h_try_make_money",
                             "h_try_lose_money", "h_try_one_case_left", "h_try_idle",
                             "h_try_strike", "h_try_lose_strike", "h_try_between_rounds"})
    {
        CCue cue;
        cue.name = line;
        cue.sound = CCue::ESound::kTone;
        cue.frequency = pitch;
        cue.seconds = 0.4f;
        cues.push_back(cue);
        pitch += 17.0f;
    }
    return set.WriteBank("tryingtimes", cues);
}

// Constructed during static initialisation, this ties the name to the builder, which nothing else
// here calls.
const CBuilderRecord g_TryingTimesRecord("TryingTimes", BuildTryingTimes);
} // namespace
} // namespace datagen
