// The boxes game: the box counts, the message line, the turn indicator and
// the round banner, and the box attach point over which the game draws its
// pegs, lines and boxes from the six pictures of its folder.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <string>

namespace datagen
{
namespace
{
constexpr const char* kSquareFolder = "data/ui/ingame/thebankersasquare/";

CCue SquareCue(const char* name, CCue::ESound sound, float f, float f2, float seconds)
{
    CCue c;
    c.name = name;
    c.sound = sound;
    c.frequency = f;
    c.frequency2 = f2;
    c.seconds = seconds;
    return c;
}

bool BuildBankerSquare(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Node("node_background", -1, 400, 300, 800, 600,
              {MakePanel(64, 64, 0xFF183028u, 0xFF081410u, 0xFF408060u)});
    const int main = mesh.Group("ButG_Main");
    // Each side's count of boxes under its name, on the side of the board
    // its boxes' colour marks: blue for the player, red for the Banker.
    mesh.Caption("node_caption_you", "You", main, 100, 120, 120, 30);
    mesh.Caption("node_caption_banker", "Banker", main, 700, 120, 120, 30);
    mesh.Node("node_colour_you", main, 100, 150, 24, 24,
              {MakePanel(16, 16, 0xFF2040D0u, 0xFF2040D0u, 0xFFFFFFFFu)});
    mesh.Node("node_colour_banker", main, 700, 150, 24, 24,
              {MakePanel(16, 16, 0xFFD02020u, 0xFFD02020u, 0xFFFFFFFFu)});
    mesh.TextField("textfield_yourscore", main, 100, 190, 140, 36, "justification=centered");
    mesh.TextField("textfield_bankerscore", main, 700, 190, 140, 36, "justification=centered");
    mesh.Caption("node_caption_yourboxes", "boxes", main, 100, 222, 120, 24);
    mesh.Caption("node_caption_bankerboxes", "boxes", main, 700, 222, 120, 24);
    mesh.TextField("textfield_textcrawl", main, 400, 470, 600, 30, "justification=centered");
    // The board's hit area: 360 x 302 pixels from (215, 100).
    CNode attach;
    attach.name = "attach";
    attach.width = 360;
    attach.height = 302;
    attach.panel = false;
    attach.box = true;
    attach.properties.push_back(Props("attach point", "attach"));
    mesh.Add(attach, -1, 215.0f + 180.0f, 100.0f + 151.0f);
    // The turn indicator shows blue for the player and red for the Banker.
    mesh.Node("flip", -1, 400, 540, 80, 40,
              {MakeFlat(16, 16, 0xFF3050E0u), MakeFlat(16, 16, 0xFFE03030u)}, "",
              {Still("idle"), Move("flip", 0, 0, 0, 20, 0.3f), Move("flipback", 0, 20, 0, 0, 0.3f),
               Pose("blue", 0, 0), Pose("red", 0, 20)});
    // The round banner names its round: each round's pose shows the frame
    // with its words.
    std::vector<CSequence> rounds = {Still("idle")};
    std::vector<std::string> roundWords;
    for (int round = 1; round <= 6; ++round)
    {
        rounds.push_back(ShowFrame("round" + std::to_string(round), round - 1));
        roundWords.push_back("Round " + std::to_string(round));
    }
    mesh.Node("round", -1, 400, 50, 200, 50,
              LabelFrames("multitexture_round", roundWords, false, 200, 50), "multitexture_round",
              rounds);
    if (!mesh.Write(set, std::string(kSquareFolder) + "thebankersasquare.mesh"))
        return false;

    // Each picture its own colour, so that a drawn piece shows whose it is.
    const std::pair<const char*, uint32_t> pictures[] = {
        {"square_banker.tga", 0xFFD02020u},   {"square_player.tga", 0xFF2040D0u},
        {"bar_normal.tga", 0xFFE0E0E0u},      {"bar_hilight.tga", 0xFF20E040u},
        {"bar_red_hilight.tga", 0xFFE08020u}, {"peg.tga", 0xFFE0D020u},
    };
    for (const auto& [file, colour] : pictures)
        if (!WriteTarga(set, std::string(kSquareFolder) + file, MakeFlat(16, 16, colour)))
            return false;

    using S = CCue::ESound;
    return set.WriteBank(
        "bankersquare",
        {
            SquareCue("square_place", S::kClick, 1200, 0, 0.08f),
            SquareCue("h_square_complete_box_first_time", S::kChirp, 392, 587, 0.6f),
            SquareCue("h_square_3plus", S::kChirp, 440, 659, 0.6f),
            SquareCue("h_square_good", S::kChirp, 392, 494, 0.5f),
            SquareCue("h_square_complete_bad", S::kChirp, 392, 262, 0.5f),
            SquareCue("h_square_idle", S::kTone, 330, 0, 0.5f),
            SquareCue("h_square_lose", S::kChirp, 330, 196, 0.7f),
            SquareCue("h_square_between_rounds", S::kTone, 370, 0, 0.6f),
        });
}

const CBuilderRecord g_BankerSquareRecord("BankerSquare", BuildBankerSquare);
} // namespace
} // namespace datagen
