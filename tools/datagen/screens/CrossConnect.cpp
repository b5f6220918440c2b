// The snake game: round, cash, whose turn and the goal, the movie boxes,
// the box attach point over which the game draws its cells and snakes from
// the thirteen pictures of its folder, and the six levels of its tuning file.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace datagen
{
namespace
{
constexpr const char* kCrossFolder = "data/ui/ingame/crossconnect/";

CCue CrossCue(const char* name, CCue::ESound sound, float f, float f2, float seconds)
{
    CCue c;
    c.name = name;
    c.sound = sound;
    c.frequency = f;
    c.frequency2 = f2;
    c.seconds = seconds;
    return c;
}

bool BuildCrossConnectMesh(CDataSet& set)
{
    CScreenMesh mesh;
    // The backdrop lies behind the board drawn in the attach point's plane.
    const int backdrop = mesh.Node("node_background", -1, 400, 300, 800, 600,
                                   {MakePanel(64, 64, 0xFF182818u, 0xFF0C140Cu, 0xFF408040u)});
    mesh.Mesh().nodes[size_t(backdrop)].x = 9.0f;
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"Movie_frame", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"Moviebox", 400.0f, 300.0f, 800.0f, 600.0f}})
    {
        const int node = mesh.Movie(name, -1, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }
    const int main = mesh.Group("ButG_Main");
    // The figures beside the board, each under its caption: the goal and
    // the cash on the left, the round on the right (clear of the exit
    // marker, which stands right of the grid's middle row).
    mesh.Caption("node_caption_goal", "Cash Goal", main, 100, 140, 130, 28);
    mesh.TextField("textfield_Goal", main, 100, 172, 140, 32, "justification=centered");
    mesh.Caption("node_caption_cash", "Your Cash", main, 100, 250, 130, 28);
    mesh.TextField("textfield_score", main, 100, 282, 140, 32, "justification=centered");
    mesh.Caption("node_caption_round", "Round", main, 705, 140, 110, 28);
    mesh.TextField("textfield_rounds", main, 705, 172, 110, 32, "justification=centered");
    // Whose line is whose: each side's name over a cell of its head's
    // colour.
    for (const auto& [name, words, py, colour] :
         {std::tuple{"you", "You", 360.0f, 0xFF40A0FFu},
          std::tuple{"banker", "Banker", 440.0f, 0xFFFF4040u}})
    {
        mesh.Caption(std::string("node_caption_") + name, words, main, 100, py, 120, 28);
        mesh.Node(std::string("node_colour_") + name, main, 100, py + 30.0f, 28, 20,
                  {MakeFlat(16, 16, colour)});
    }
    // Under the grid and above the drawer's top edge (y 540).
    mesh.TextField("textfield_turn", main, 400, 514, 300, 32, "justification=centered");
    // The grid fills the box: 416 x 400 pixels from (187, 92).
    CNode attach;
    attach.name = "attach";
    attach.width = 416.0f;
    attach.height = 400.0f;
    attach.panel = false;
    attach.box = true;
    // The board's frame faces the camera with y to the right, so that its
    // columns run left to right as on the screen.
    attach.boxFacesCamera = true;
    attach.properties.push_back(Props("attach point", "attach"));
    mesh.Add(attach, -1, 187.0f + 208.0f, 92.0f + 200.0f);
    return mesh.Write(set, std::string(kCrossFolder) + "crossconnect.mesh");
}

bool BuildCrossConnectPictures(CDataSet& set)
{
    // The cash cells brighten with their amount and carry it in words, as
    // the exit marker does; each snake its own colour, the heads
    // brightest. The board draws a cell's picture with its top row at the
    // bottom, so the words are written upside down to read upright on it.
    const auto upsideDown = [](CImage image)
    {
        for (int y = 0; y < image.height / 2; ++y)
            std::swap_ranges(image.texels.begin() + ptrdiff_t(y * image.width),
                             image.texels.begin() + ptrdiff_t((y + 1) * image.width),
                             image.texels.begin() +
                                 ptrdiff_t((image.height - 1 - y) * image.width));
        return image;
    };
    const std::tuple<const char*, const char*, uint32_t> worded[] = {
        {"10", "$10", 0xFF406040u}, {"25", "$25", 0xFF508050u},   {"50", "$50", 0xFF60A060u},
        {"75", "$75", 0xFF70C070u}, {"100", "$100", 0xFF80E080u}, {"end", "EXIT", 0xFFF0E040u}};
    for (const auto& [file, words, colour] : worded)
    {
        CImage cell = MakePanel(64, 64, colour, colour, 0xFF203020u);
        DrawLabelIn(cell, words, 4, 8, 56, 48, 0.6f);
        if (!WriteTarga(set, std::string(kCrossFolder) + file + ".tga", upsideDown(cell)))
            return false;
    }
    const std::pair<const char*, uint32_t> pictures[] = {
        {"blank.tga", 0xFF303030u},           {"player_selected.tga", 0xFF40A0FFu},
        {"player_trail.tga", 0xFF2050C0u},    {"player_corner.tga", 0xFF2060D0u},
        {"banker_selected.tga", 0xFFFF4040u}, {"banker_trail.tga", 0xFFC02020u},
        {"banker_corner.tga", 0xFFD03020u},
    };
    for (const auto& [file, colour] : pictures)
        if (!WriteTarga(set, std::string(kCrossFolder) + file, MakeFlat(16, 16, colour)))
            return false;
    return true;
}

bool BuildCrossConnectTuning(CDataSet& set)
{
    // Per level: grid size, cash goal, the snakes' lengths and the Banker's
    // growth (moves before it first grows, between steps, once the goal is
    // reached).
    const int levels[6][7] = {
        {6, 150, 3, 2, 4, 4, 2}, {7, 250, 3, 2, 4, 4, 2},  {8, 400, 4, 3, 3, 3, 2},
        {9, 600, 4, 3, 3, 3, 1}, {10, 800, 5, 4, 2, 3, 1}, {12, 1200, 5, 4, 2, 2, 1},
    };
    const char* const amounts[5] = {"10", "25", "50", "75", "100"};
    std::vector<std::pair<std::string, std::string>> keys;
    for (int level = 1; level <= 6; ++level)
    {
        const int* l = levels[level - 1];
        const std::string prefix = "Level" + std::to_string(level) + "_";
        const char* const names[7] = {"GridSize",  "PointGoal", "PlayerLen",   "BankerLen",
                                      "GrowStart", "GrowRate",  "GrowRateFast"};
        for (int k = 0; k < 7; ++k)
            keys.emplace_back(prefix + names[k], std::to_string(l[k]));
        for (int y = 0; y < l[0]; ++y)
        {
            std::string row;
            for (int x = 0; x < l[0]; ++x)
                row += std::string(x ? ", " : "") + amounts[(x * 7 + y * 3 + level) % 5];
            keys.emplace_back(prefix + "Row" + std::to_string(y + 1), row);
        }
    }
    return set.WriteText(std::string(kCrossFolder) + "crossconnect.ini",
                         MakeIniText({{"GameData", keys}}), EKind::kText);
}

bool BuildCrossConnect(CDataSet& set)
{
    if (!BuildCrossConnectMesh(set) || !BuildCrossConnectPictures(set) ||
        !BuildCrossConnectTuning(set))
        return false;
    using S = CCue::ESound;
    return set.WriteBank("crossconnect",
                         {
                             CrossCue("snk_select", S::kClick, 1500, 0, 0.06f),
                             CrossCue("snk_banker", S::kClick, 700, 0, 0.06f),
                             CrossCue("h_snk_between_rounds", S::kTone, 349, 0, 0.6f),
                             CrossCue("h_snk_cash_goal", S::kChirp, 440, 660, 0.5f),
                             CrossCue("h_snk_no_cash_goal", S::kChirp, 440, 330, 0.5f),
                             CrossCue("h_snk_banker_pinned", S::kChirp, 523, 784, 0.5f),
                             CrossCue("h_snk_banker_long", S::kChirp, 330, 247, 0.5f),
                             CrossCue("h_snk_blocked", S::kChirp, 294, 220, 0.5f),
                             CrossCue("h_snk_idle", S::kTone, 311, 0, 0.5f),
                             CrossCue("h_snk_bust_pinned", S::kChirp, 262, 131, 0.7f),
                         });
}

const CBuilderRecord g_CrossConnectRecord("CrossConnect", BuildCrossConnect);
} // namespace
} // namespace datagen
