// The bridge game: the round and the winnings, the movie boxes, and the box
// attach point over which the game draws its pegs and bridges from the four
// pictures of its folder.
#include "tools/datagen/ScreenMesh.h"

#include <string>
#include <tuple>
#include <utility>

namespace datagen
{
namespace
{
constexpr const char* kTrailFolder = "data/ui/ingame/trailblazer/";

CCue TrailCue(const char* name, CCue::ESound sound, float f, float f2, float seconds)
{
    CCue c;
    c.name = name;
    c.sound = sound;
    c.frequency = f;
    c.frequency2 = f2;
    c.seconds = seconds;
    return c;
}

bool BuildTrailBlazer(CDataSet& set)
{
    CScreenMesh mesh;
    // The backdrop lies behind the board, which draws a little behind its
    // attach point's plane.
    const int backdrop = mesh.Node("node_background", -1, 400, 300, 800, 600,
                                   {MakePanel(64, 64, 0xFF202030u, 0xFF101018u, 0xFF505080u)});
    mesh.Mesh().nodes[size_t(backdrop)].x = 9.0f;
    // The movie boxes lie far behind the board: clear until a clip plays.
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"Movie_frame", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"Moviebox", 400.0f, 300.0f, 800.0f, 600.0f}})
    {
        const int node = mesh.Movie(name, -1, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }
    const int main = mesh.Group("ButG_Main");
    // Each figure under its caption, above the board.
    mesh.Caption("node_caption_winnings", "Winnings", main, 400, 72, 140, 26);
    mesh.TextField("textfield_score", main, 400, 104, 240, 34, "justification=centered");
    mesh.Caption("node_caption_round", "Round", main, 690, 72, 110, 26);
    mesh.TextField("textfield_rounds", main, 690, 104, 110, 34, "justification=centered");
    // Whose pieces are whose: under each side's name a bridge of its colour
    // between two of its pegs, as the board draws them.
    for (const auto& [name, words, py, peg, bridge] :
         {std::tuple{"you", "You", 260.0f, 0xFF40E0F0u, 0xFF2040F0u},
          std::tuple{"banker", "Banker", 350.0f, 0xFFF0A040u, 0xFFF02020u}})
    {
        mesh.Caption(std::string("node_caption_") + name, words, main, 130, py, 120, 28);
        CImage sample = MakeFlat(64, 16, 0x00000000u);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                if (x < 16 || x >= 48)
                    sample.texels[size_t(y * 64 + x)] = peg;
                else if (y >= 5 && y < 11)
                    sample.texels[size_t(y * 64 + x)] = bridge;
        mesh.Node(std::string("node_colour_") + name, main, 130, py + 32.0f, 80, 20,
                  {std::move(sample)});
    }
    // The pegs take 95 percent of the box: 305 x 289 pixels from (247, 156).
    CNode attach;
    attach.name = "attach";
    attach.width = 305.0f / 0.95f;
    attach.height = 289.0f / 0.95f;
    attach.panel = false;
    attach.box = true;
    // The board's frame faces the camera with y to the right, so that its
    // columns run left to right as on the screen.
    attach.boxFacesCamera = true;
    attach.properties.push_back(Props("attach point", "attach"));
    mesh.Add(attach, -1, 247.0f + 305.0f / 2.0f, 156.0f + 289.0f / 2.0f);
    if (!mesh.Write(set, std::string(kTrailFolder) + "trailblazer.mesh"))
        return false;

    // Each picture its own colour, so that a drawn piece shows whose it is.
    const std::pair<const char*, uint32_t> pictures[] = {
        {"line_red.tga", 0xFFF02020u},
        {"line_blue.tga", 0xFF2040F0u},
        {"peg_red.tga", 0xFFF0A040u},
        {"peg_blue.tga", 0xFF40E0F0u},
    };
    for (const auto& [file, colour] : pictures)
        if (!WriteTarga(set, std::string(kTrailFolder) + file, MakeFlat(16, 16, colour)))
            return false;

    using S = CCue::ESound;
    return set.WriteBank("trailblazer",
                         {
                             TrailCue("crs_place", S::kClick, 1100, 0, 0.08f),
                             TrailCue("crs_rollover", S::kClick, 2600, 0, 0.04f),
                             TrailCue("crs_you_win", S::kChirp, 523, 1046, 0.7f),
                             TrailCue("crs_banker_wins", S::kChirp, 392, 131, 0.7f),
                             TrailCue("h_crs_between_rounds", S::kTone, 349, 0, 0.6f),
                             TrailCue("h_crs_good", S::kChirp, 392, 523, 0.5f),
                             TrailCue("h_crs_bad", S::kChirp, 392, 294, 0.5f),
                             TrailCue("h_crs_lose", S::kChirp, 330, 165, 0.7f),
                             TrailCue("h_crs_idle", S::kTone, 311, 0, 0.5f),
                             TrailCue("h_crs_first_idle", S::kTone, 294, 0, 0.5f),
                         });
}

const CBuilderRecord g_TrailBlazerRecord("TrailBlazer", BuildTrailBlazer);
} // namespace
} // namespace datagen
