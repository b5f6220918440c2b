// The walking game: the frame round the board (which the game draws itself
// over the "attach" box), the meter of each round, the pick lights and
// texts; the money plate; the 43 tile pictures, each a colour of its own;
// the game's cues.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace datagen
{
namespace
{
// The board's pixels on the 800 x 600 screen: 217, 123 to 604, 496.
constexpr float kFollowBoardLeft = 217.0f;
constexpr float kFollowBoardTop = 123.0f;
constexpr float kFollowBoardWidth = 387.0f;
constexpr float kFollowBoardHeight = 373.0f;

bool BuildFollowBoard(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF183040u, 0xFF060C10u, 0xFF3080A0u);
    const int main = mesh.Group("ButG_Main");
    mesh.Movie("Moviebox", main, 410, 310, 387, 373);
    mesh.Movie("Movie_frame", main, 400, 300, 800, 600);
    char name[40];
    for (int i = 0; i < 3; ++i)
    {
        std::snprintf(name, sizeof(name), "Moviebox_indicator_%02d", i);
        mesh.Movie(name, main, 680.0f + 30.0f * float(i), 80, 24, 24);
    }
    mesh.Caption("node_caption_round", "Round", main, 100, 50, 120, 26);
    mesh.TextField("textfield_round", main, 100, 82, 100, 40, "justification=centered");
    mesh.Caption("node_caption_winnings", "Winnings", main, 100, 124, 120, 24);
    mesh.TextField("textfield_Score", main, 100, 154, 180, 40, "justification=centered");
    // The meter's lit lamps are the moves the round still needs.
    mesh.Caption("node_caption_moves", "Moves", main, 700, 92, 100, 26);
    mesh.TextField("textfield_guesses", main, 100, 200, 180, 40);
    mesh.TextField("textfield_strikes", main, 100, 260, 180, 40);
    mesh.Node("node_meter_frame", main, 700, 320, 60, 420,
              CScreenMesh::Frames("multitexture_Meter_frame", 6, 16, 64),
              "multitexture_Meter_frame");
    for (int round = 1; round <= 6; ++round)
    {
        std::snprintf(name, sizeof(name), "ButG_%02d", round);
        const int group = mesh.Group(name, main);
        mesh.Movie("MovieBox_Dollarsign", group, 700, 560, 50, 50);
        for (int i = 0; i < 32; ++i)
        {
            std::snprintf(name, sizeof(name), "Meter_%02d", i);
            mesh.Node(name, group, 700, 500.0f - 12.0f * float(i), 40, 10,
                      CScreenMesh::Frames("multitexture_Meter", 3, 16, 8), "multitexture_Meter");
        }
    }
    // The box the board is drawn over, at the hit test's pixels.
    CNode attach;
    attach.name = "attach";
    attach.width = kFollowBoardWidth;
    attach.height = kFollowBoardHeight;
    attach.panel = false;
    attach.box = true;
    attach.properties.push_back(Props("attach point", "attach"));
    mesh.Add(attach, -1, kFollowBoardLeft + kFollowBoardWidth * 0.5f,
             kFollowBoardTop + kFollowBoardHeight * 0.5f);
    return mesh.Write(set, "data/ui/ingame/followtheleader/followtheleader.mesh");
}

bool BuildFollowOverlay(CDataSet& set)
{
    CScreenMesh mesh;
    const int plate = mesh.Node("textcontrol", -1, 400, 300, 120, 36,
                                {MakePanel(32, 16, 0xFF206020u, 0xFF104010u, 0xFFE0E080u)}, "",
                                {Fade("win", 1.0f, 0.0f, 1.0f)});
    mesh.TextField("textfield_amount", plate, 400, 300, 120, 30, "justification=centered");
    return mesh.Write(set, "data/ui/ingame/followtheleader/textoverlay.mesh");
}

std::vector<std::string> FollowTileNames()
{
    std::vector<std::string> names = {"Taken", "Taken_Bust", "Taken_Player"};
    char name[32];
    for (const char* suffix : {"", "_h", "_g"})
        for (int c = 0; c < 8; ++c)
        {
            std::snprintf(name, sizeof(name), "Arrow%04d%s", 2 * c, suffix);
            names.push_back(name);
        }
    for (const char* suffix : {"a", "b"})
        for (int c = 0; c < 8; ++c)
        {
            std::snprintf(name, sizeof(name), "Arrow%04d%s", 2 * c + 1, suffix);
            names.push_back(name);
        }
    return names;
}

CCue FollowCue(const char* name, CCue::ESound sound, float f, float f2, float seconds)
{
    CCue cue;
    cue.name = name;
    cue.sound = sound;
    cue.frequency = f;
    cue.frequency2 = f2;
    cue.seconds = seconds;
    return cue;
}

bool BuildFollowTheLeader(CDataSet& set)
{
    if (!BuildFollowBoard(set) || !BuildFollowOverlay(set))
        return false;
    // Flat, opaque and each of its own colour, so that a drawn tile tells
    // which picture it shows.
    // Channels four steps of 60 apart, so that blending and filtering keep
    // every picture nearest to its own colour.
    int index = 0;
    for (const std::string& name : FollowTileNames())
    {
        const uint32_t r = 40u + uint32_t(index % 4) * 60u;
        const uint32_t g = 40u + uint32_t((index / 4) % 4) * 60u;
        const uint32_t b = 40u + uint32_t(index / 16) * 60u;
        ++index;
        CImage tile = MakeFlat(32, 32, 0xFF000000u | r << 16 | g << 8 | b);
        // An arrow tile shows its arrow: picture number n of "ArrowNNNN"
        // points n sixteenths of a turn clockwise from up. The corners keep
        // the tile's own colour.
        if (name.rfind("Arrow", 0) == 0)
            DrawArrowTowards(tile, 22.5f * float(std::atoi(name.c_str() + 5)), 0.2f);
        if (!WriteTarga(set, "data/ui/ingame/followtheleader/" + name + ".tga", tile))
            return false;
    }
    using S = CCue::ESound;
    std::vector<CCue> cues = {FollowCue("fol_select", S::kClick, 1400, 0, 0.08f)};
    float pitch = 311.0f;
    for (const char* line :
         {"h_fol_lose_one_move", "h_fol_lose_r1", "h_fol_lose_r2", "h_fol_gonna_bust",
          "h_fol_spin_good_choice", "h_fol_good_choice", "h_fol_idle", "h_fol_between_rounds"})
    {
        cues.push_back(FollowCue(line, S::kTone, pitch, 0, 0.4f));
        pitch += 13.0f;
    }
    return set.WriteBank("followtheleader", cues);
}

const CBuilderRecord g_FollowTheLeaderRecord("FollowTheLeader", BuildFollowTheLeader);
} // namespace
} // namespace datagen
