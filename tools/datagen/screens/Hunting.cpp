// Hunting's board: round, guesses and cash-goal fields, the strike marks,
// the box attach point over which the game draws its grid, the 26 tile
// pictures beside the mesh, the rounds' tuning and the host's lines.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace datagen
{
namespace
{
constexpr const char* kHuntingFolder = "data/ui/ingame/huntingfordollars/";

// A tile picture: a panel with its figure written on it (none for the
// blank, the empty and the Banker's tiles).
CImage HuntingTile(uint32_t top, uint32_t bottom, const std::string& figure)
{
    CImage tile = MakePanel(64, 64, top, bottom, 0xFF202020u);
    if (!figure.empty())
        DrawLabel(tile, figure, 0.7f);
    return tile;
}

bool WriteHuntingTiles(CDataSet& set)
{
    std::vector<std::pair<std::string, CImage>> tiles = {
        {"tile_blank", HuntingTile(0xFF3050A0u, 0xFF3050A0u, "")},
        {"tile_over", HuntingTile(0xFF60C0F0u, 0xFF60C0F0u, "")},
        {"tile_empty", HuntingTile(0xFF505050u, 0xFF505050u, "")},
    };
    for (int digit = 0; digit <= 9; ++digit)
        tiles.push_back({"tile_" + std::to_string(digit),
                         HuntingTile(0xFF9A6A30u, 0xFF7A5020u, std::to_string(digit))});
    tiles.push_back({"tile_$", HuntingTile(0xFF30A030u, 0xFF208020u, "$")});
    tiles.push_back({"tile_banker", HuntingTile(0xFFD02020u, 0xFFD02020u, "")});
    for (int digit = 0; digit <= 9; ++digit)
        tiles.push_back({"tile_" + std::to_string(digit) + "_y",
                         HuntingTile(0xFFC09010u, 0xFF987008u, std::to_string(digit))});
    tiles.push_back({"tile_$_y", HuntingTile(0xFFC09010u, 0xFF987008u, "$")});
    for (const auto& [name, image] : tiles)
        if (!WriteTarga(set, std::string(kHuntingFolder) + name + ".tga", image))
            return false;
    return true;
}

bool WriteHuntingTuning(CDataSet& set)
{
    // Side, guesses, Bankers and amounts of each round; every strip (sign,
    // digits and perhaps a Banker) is shorter than its side.
    struct Round
    {
        int side;
        int guesses;
        int bankers;
        const char* amounts;
    };
    const Round rounds[6] = {
        {6, 10, 1, "100, 250, 500"},
        {7, 12, 2, "250, 500, 1000"},
        {8, 14, 2, "500, 1000, 2500, 5000"},
        {9, 16, 3, "1000, 2500, 5000, 10000"},
        {10, 18, 3, "2500, 5000, 10000, 25000"},
        {12, 20, 4, "5000, 10000, 25000, 50000, 100000"},
    };
    std::vector<std::pair<std::string, std::string>> keys;
    for (int i = 0; i < 6; ++i)
    {
        const std::string n = std::to_string(i + 1);
        keys.emplace_back("GridSize" + n, std::to_string(rounds[i].side));
        keys.emplace_back("NumGuesses" + n, std::to_string(rounds[i].guesses));
        keys.emplace_back("Bankers" + n, std::to_string(rounds[i].bankers));
        keys.emplace_back("Values" + n, rounds[i].amounts);
    }
    return set.WriteText(std::string(kHuntingFolder) + "huntingfordollars.ini",
                         MakeIniText({{"GameData", keys}}), EKind::kText);
}

CCue HuntingLine(const char* name, float frequency, float frequency2)
{
    CCue cue;
    cue.name = name;
    cue.sound = CCue::ESound::kChirp;
    cue.frequency = frequency;
    cue.frequency2 = frequency2;
    cue.seconds = 0.5f;
    return cue;
}

bool BuildHunting(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF302818u, 0xFF0E0A06u, 0xFFA08040u);
    const int main = mesh.Group("ButG_Main");
    for (const char* name : {"Movie_frame", "Moviebox"})
    {
        const int node = mesh.Movie(name, main, 400, 300, 800, 600);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }
    // The status beside the grid (x 205 to 583), each text clear of it.
    mesh.Caption("node_caption_round", "Round", main, 100, 66, 110, 28);
    mesh.TextField("textfield_rounds", main, 100, 100, 110, 36, "justification=centered");
    // Two lines of 25 pixels: "Guesses Left:" fits its field whole.
    mesh.TextField("textfield_guesses", main, 105, 190, 170, 50,
                   "num_lines=2\r\njustification=centered");
    mesh.TextField("textfield_Goal", main, 695, 190, 170, 50,
                   "num_lines=2\r\njustification=centered");
    mesh.Caption("node_caption_strikes", "Strikes", main, 100, 266, 110, 26);
    for (int i = 0; i < 3; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "node_strike_%02i", i);
        mesh.StrikeMark(name, main, 66.0f + 34.0f * float(i), 298, 28);
    }
    // The grid's hit area: 378 x 367 pixels from (205, 128).
    CNode attach;
    attach.name = "attach";
    attach.width = 378;
    attach.height = 367;
    attach.panel = false;
    attach.box = true;
    attach.boxFacesCamera = true;
    attach.properties.push_back(Props("attach point", "attach"));
    mesh.Add(attach, -1, 205.0f + 189.0f, 128.0f + 183.5f);
    if (!mesh.Write(set, std::string(kHuntingFolder) + "huntingfordollars.mesh"))
        return false;
    if (!WriteHuntingTiles(set) || !WriteHuntingTuning(set))
        return false;
    return set.WriteBank(
        "hunting", {HuntingLine("h_hunt_between_rounds", 370, 440),
                    HuntingLine("h_hunt_bad", 392, 262), HuntingLine("h_hunt_blank", 330, 294),
                    HuntingLine("h_hunt_iso_good", 440, 587), HuntingLine("h_hunt_good", 392, 523),
                    HuntingLine("h_hunt_idle", 294, 330), HuntingLine("h_hunt_lose", 330, 196)});
}

const CBuilderRecord g_HuntingRecord("Hunting", BuildHunting);
} // namespace
} // namespace datagen
