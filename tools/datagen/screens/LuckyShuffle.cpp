// LuckyShuffle's board: the "attach" box the cases are placed over, 34 cases
// each with a lid and a value picture, 24 arrows around the board, three
// strike marks and the status texts; its tuning file and cues.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <string>

namespace datagen
{
namespace
{
CCue LuckyShuffleCue(const std::string& name, CCue::ESound sound, float frequency, float frequency2,
                     float seconds)
{
    CCue cue;
    cue.name = name;
    cue.sound = sound;
    cue.frequency = frequency;
    cue.frequency2 = frequency2;
    cue.seconds = seconds;
    return cue;
}

bool BuildLuckyShuffle(CDataSet& set)
{
    constexpr float kCell = 60.0f;
    constexpr float kLeft = 250.0f; // centre of column 0
    constexpr float kTop = 150.0f;  // centre of row 0
    CScreenMesh mesh;
    mesh.Backdrop(0xFF282850u, 0xFF0A0A14u, 0xFF6060C0u);
    // The game steps from the first cell by a fifth of the box's extents:
    // the box spans the centres of the outer cells. Rows step by 1.04 of
    // their share, so the box is that much shorter along them.
    CNode attach;
    attach.name = "attach";
    attach.width = 5.0f * kCell / 1.04f;
    attach.height = 5.0f * kCell;
    attach.panel = false;
    attach.box = true;
    attach.boxBoard = true;
    attach.properties.push_back(Props("node", "attach"));
    mesh.Add(attach, -1, kLeft + 2.5f * kCell, kTop + 2.5f * kCell);
    const int main = mesh.Group("ButG_Main");
    mesh.Movie("Moviebox_title", main, 400, 40, 300, 60);
    // Arrows: pushes right of each row, up of each column, left of each row,
    // down of each column; each points the way its line moves.
    for (int line = 0; line < 24; ++line)
    {
        const int i = line % 6;
        float px = 0.0f;
        float py = 0.0f;
        float towards = 0.0f;
        if (line < 6)
            px = kLeft - kCell, py = kTop + kCell * float(i), towards = 90.0f;
        else if (line < 12)
            px = kLeft + kCell * float(i), py = kTop + 6 * kCell, towards = 0.0f;
        else if (line < 18)
            px = kLeft + 6 * kCell, py = kTop + kCell * float(17 - line), towards = 270.0f;
        else
            px = kLeft + kCell * float(23 - line), py = kTop - kCell, towards = 180.0f;
        char name[32];
        std::snprintf(name, sizeof(name), "but_%02d", line);
        const int arrow = mesh.Button(name, main, px, py, 40, 40);
        CImage face = MakeLabelledPanel(40, 40, 0xFF3050A0u, 0xFF182850u, 0xFFFFFFFFu, "");
        DrawArrowTowards(face, towards, 0.22f);
        mesh.Mesh().nodes[size_t(arrow)].frames = {std::move(face)};
    }
    // Each lid carries its case's number; a value picture its amount (by
    // value index), the strike or the bust.
    std::vector<std::string> numbers;
    for (int k = 1; k <= 34; ++k)
        numbers.push_back(std::to_string(k));
    const auto lids = LabelFrames("multitexture_lid", numbers, false, 50, 50);
    const auto values = LabelFrames(
        "multitexture_value",
        {"$1",     "$5",     "$10",    "$25",    "$50",    "$75",    "$100",   "$200",   "$300",
         "$400",   "$500",   "$750",   "$1,000", "$1,500", "$2,000", "$2,500", "$3,000", "$3,500",
         "$4,000", "$4,500", "$5,000", "$5,500", "$6,000", "$6,500", "STRIKE", "BUST"},
        false, 44, 44);
    for (int k = 0; k < 34; ++k)
    {
        // The case is a turned frame at the first cell, which the game moves
        // to its cell by row and column; its box, value and lid hang in it.
        char name[32];
        std::snprintf(name, sizeof(name), "Node_%02d", k);
        CNode holder;
        holder.name = name;
        holder.turned = true;
        holder.properties.push_back(Props("node", name));
        const int box = mesh.Add(holder, main, kLeft, kTop);
        std::snprintf(name, sizeof(name), "Node_Box_%02d", k);
        mesh.Node(name, box, kLeft, kTop, 52, 52,
                  {MakePanel(32, 32, 0xFF604020u, 0xFF302010u, 0xFFE0C080u)});
        std::snprintf(name, sizeof(name), "Node_Value_%02d", k);
        mesh.Node(name, box, kLeft, kTop, 44, 44, values, "multitexture_value");
        mesh.Mesh().nodes.back().x = -0.2f;
        std::snprintf(name, sizeof(name), "Node_Lid_%02d", k);
        mesh.Node(name, box, kLeft, kTop, 50, 50, lids, "multitexture_lid",
                  {Still("Idle"), Move("Open_idle", 0, 0, 0, 40, 0.2f), Pose("Open", 0, 40),
                   Move("Close", 0, 40, 0, 0, 0.2f)});
        mesh.Mesh().nodes.back().x = -0.5f;
    }
    // The strikes: three empty slots under their caption, each lit by its
    // mark once the strike is counted.
    mesh.Caption("node_caption_strikes", "Strikes", main, 705, 165, 110, 28);
    for (int n = 0; n < 3; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "node_strike_%02d", n);
        mesh.StrikeMark(name, main, 705, 210 + 60.0f * float(n), 48);
    }
    // The status column stays clear of the arrows left of the board (from
    // x 170). The game keeps no count of moves, so the board has no field
    // for one.
    mesh.Caption("node_caption_round", "Round", main, 90, 190, 110, 28);
    mesh.TextField("textfield_round", main, 90, 224, 110, 36, "justification=centered");
    mesh.TextField("textfield_score", main, 90, 310, 130, 50,
                   "num_lines=2\r\njustification=centered");
    mesh.TextField("textfield_goal", main, 90, 390, 130, 50,
                   "num_lines=2\r\njustification=centered");
    if (!mesh.Write(set, "data/ui/ingame/luckyshuffle/luckyshuffle.mesh"))
        return false;

    // Each round: more values in play, a higher goal, more strike and bust
    // cases.
    const int top[6] = {8, 10, 12, 14, 16, 18};
    const int goal[6] = {200, 600, 1500, 3000, 6000, 10000};
    const int strikes[6] = {2, 2, 4, 4, 4, 6};
    const int busts[6] = {0, 2, 2, 2, 2, 2};
    std::vector<std::pair<std::string, std::string>> keys;
    for (int level = 1; level <= 6; ++level)
    {
        const std::string prefix = "Level" + std::to_string(level) + "_";
        keys.emplace_back(prefix + "MaxValue", std::to_string(top[level - 1]));
        keys.emplace_back(prefix + "Goal", std::to_string(goal[level - 1]));
        keys.emplace_back(prefix + "Strikes", std::to_string(strikes[level - 1]));
        keys.emplace_back(prefix + "Busts", std::to_string(busts[level - 1]));
    }
    if (!set.WriteText("data/ui/ingame/luckyshuffle/luckyshuffle.ini",
                       MakeIniText({{"GameData", keys}}), EKind::kText))
        return false;

    using S = CCue::ESound;
    return set.WriteBank("luckyshuffle",
                         {LuckyShuffleCue("luk_slide_case", S::kNoise, 2500, 0, 0.15f),
                          LuckyShuffleCue("luk_good_match", S::kChirp, 660, 990, 0.3f),
                          LuckyShuffleCue("h_luk_reveal", S::kTone, 330, 0, 0.5f),
                          LuckyShuffleCue("h_luk_strike", S::kChirp, 330, 220, 0.5f),
                          LuckyShuffleCue("h_luk_good_match", S::kChirp, 392, 523, 0.5f),
                          LuckyShuffleCue("h_luk_lose", S::kChirp, 349, 175, 0.6f),
                          LuckyShuffleCue("h_luk_between_rounds", S::kTone, 370, 0, 0.5f)});
}

const CBuilderRecord g_LuckyShuffleRecord("LuckyShuffle", BuildLuckyShuffle);
} // namespace
} // namespace datagen
