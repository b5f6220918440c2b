// DroppingDollars: the board's "attach" box (its frame turned so that rows
// run down the screen from the offer row at y 97), the movie boxes and texts
// of its main group, a tile per item in each colour, the filler of the
// columns out of play, and its cues.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace datagen
{
namespace
{
// The colours' names and their tiles' colours, by colour index: mid tones,
// on which the figures' white letters stand out.
const char* const kDroppingColourNames[5] = {"Green", "Red", "White", "Purple", "Gold"};
const uint32_t kDroppingColours[5] = {0xFF20A020u, 0xFFC02020u, 0xFF9098A8u, 0xFF8030C0u,
                                      0xFFB08818u};

// A tile of one colour with its item written on it: the digit, or the
// dollar sign (value 10). Twice the size a tile is shown at, so that the
// figure stays sharp.
CImage DroppingTile(uint32_t colour, int value)
{
    CImage image = MakeFlat(128, 64, colour);
    DrawLabel(image, value >= 10 ? std::string("$") : std::to_string(value), 0.8f);
    // The board's cells take the picture's first row at their lower edge
    // (the box's rows run down the screen): stored bottom row first, the
    // figure stands upright.
    for (int y = 0; y < image.height / 2; ++y)
        std::swap_ranges(image.texels.begin() + ptrdiff_t(y * image.width),
                         image.texels.begin() + ptrdiff_t((y + 1) * image.width),
                         image.texels.begin() + ptrdiff_t((image.height - 1 - y) * image.width));
    return image;
}

// A cell of a column out of play: a closed shutter of two slats between
// the column's dark jambs, so that the columns out of play read as closed
// columns, each on its own, and not as a block of the board. The board
// draws it in every cell of those columns: the slats run on down the
// column.
CImage DroppingFiller()
{
    constexpr int kEdge = 64;
    constexpr int kJamb = 4;
    constexpr int kSlat = kEdge / 2;
    CImage image = MakeFlat(kEdge, kEdge, 0xFF0C0E12u);
    for (int y = 0; y < kEdge; ++y)
        for (int x = kJamb; x < kEdge - kJamb; ++x)
        {
            // Each slat lit at its top, darker down to the groove under it
            // (the cells take the picture's first row at their lower edge).
            const int inSlat = (kEdge - 1 - y) % kSlat;
            const int shade = inSlat >= kSlat - 3 ? 0 : 0x30 - inSlat * 0x18 / kSlat;
            image.texels[size_t(y) * kEdge + size_t(x)] = 0xFF000000u | uint32_t(shade) << 16 |
                                                          uint32_t(shade + 4) << 8 |
                                                          uint32_t(shade + 10);
        }
    return image;
}

CCue DroppingCue(const std::string& name, CCue::ESound sound, float frequency, float frequency2,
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

bool BuildDroppingDollars(CDataSet& set)
{
    // Seven columns of 48 pixels from x 232; row 0 (the offers, two rows
    // tall) from y 97 to 139, and 14.85 row heights in all.
    constexpr float kRowHeight = 21.0f;
    constexpr float kWidth = 7 * 48.0f;
    constexpr float kHeight = 14.85f * kRowHeight;
    CScreenMesh mesh;
    mesh.Node("node_backdrop", -1, 400, 300, 800, 600,
              {MakePanel(64, 64, 0xFF102040u, 0xFF081020u, 0xFF102040u)});
    mesh.Mesh().nodes.back().x = 2.0f;
    CNode attach;
    attach.name = "attach";
    attach.width = kWidth;
    attach.height = kHeight;
    attach.panel = false;
    attach.box = true;
    attach.boxDown = true;
    attach.properties.push_back(Props("node", "attach"));
    mesh.Add(attach, -1, 232.0f + kWidth * 0.5f, 97.0f + kHeight * 0.5f);
    const int main = mesh.Group("ButG_Main");
    mesh.Movie("Moviebox", main, 400, 300, 320, 240);
    mesh.Movie("Movie_frame", main, 400, 300, 800, 600);
    for (int n = 0; n <= 10; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Moviebox_%02d", n);
        // Over row 13 - n of the board.
        const float row = float(13 - n);
        mesh.Movie(name, main, 400, 97.0f + (row + 0.85f + 0.5f) * kRowHeight, kWidth, kRowHeight);
    }
    // The goal field shows the winnings and the score field the goal, as
    // the screen fills them.
    mesh.Caption("node_caption_round", "Round", main, 110, 88, 110, 26);
    mesh.Caption("node_caption_winnings", "Winnings", main, 690, 88, 140, 26);
    mesh.Caption("node_caption_goal", "Goal", main, 690, 168, 110, 26);
    mesh.TextField("textfield_round", main, 110, 120, 120, 40, "justification=centered");
    mesh.TextField("textfield_goal", main, 690, 120, 180, 40, "justification=centered");
    mesh.TextField("textfield_score", main, 690, 200, 180, 40, "justification=centered");
    if (!mesh.Write(set, "data/ui/ingame/droppingdollars/droppingdollars.mesh"))
        return false;

    const std::string folder = "data/ui/ingame/droppingdollars/";
    for (int colour = 0; colour < 5; ++colour)
    {
        const std::string name = kDroppingColourNames[colour];
        for (int value = 0; value < 10; ++value)
            if (!WriteTarga(set, folder + std::to_string(value) + "_" + name + ".tga",
                            DroppingTile(kDroppingColours[colour], value)))
                return false;
        if (!WriteTarga(set, folder + "dollar_" + name + ".tga",
                        DroppingTile(kDroppingColours[colour], 10)))
            return false;
    }
    if (!WriteTarga(set, folder + "filler.tga", DroppingFiller()))
        return false;

    using S = CCue::ESound;
    return set.WriteBank("droppingdollars",
                         {DroppingCue("drp_select", S::kClick, 1200, 0, 0.08f),
                          DroppingCue("drp_money", S::kChirp, 880, 1760, 0.3f),
                          DroppingCue("h_drp_1_digit", S::kTone, 349, 0, 0.4f),
                          DroppingCue("h_drp_2_digit", S::kChirp, 349, 523, 0.5f),
                          DroppingCue("h_drp_lose", S::kChirp, 330, 165, 0.6f),
                          DroppingCue("h_drp_idle", S::kTone, 294, 0, 0.5f),
                          DroppingCue("h_drp_no_score", S::kTone, 262, 0, 0.5f),
                          DroppingCue("h_drp_between_rounds", S::kTone, 370, 0, 0.5f)});
}

const CBuilderRecord g_DroppingDollarsRecord("DroppingDollars", BuildDroppingDollars);
} // namespace
} // namespace datagen
