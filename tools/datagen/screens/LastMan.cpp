// The last-case game: an 8 x 8 board of cases (the rounds use its centred
// 4 x 4, 6 x 6 or 8 x 8 square), each with its value picture and an effect
// overlay, the board's frame, the whose-turn movie and the winnings.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <algorithm>
#include <cstdio>

namespace datagen
{
namespace
{
std::string LastManName(const char* prefix, int i)
{
    char name[48];
    std::snprintf(name, sizeof(name), "%s%02d", prefix, i);
    return name;
}

CCue LastManCue(const char* name, CCue::ESound sound, float f, float f2, float seconds)
{
    CCue c;
    c.name = name;
    c.sound = sound;
    c.frequency = f;
    c.frequency2 = f2;
    c.seconds = seconds;
    return c;
}

// The frame of the board for each size: a ring round the centred square of
// 4, 6 or 8 cells (of 50 pixels) on the 440-pixel frame node, clear inside
// and out, each of its own colour. Five pixels a texel.
std::vector<CImage> LastManFrames()
{
    std::vector<CImage> frames;
    const uint32_t colours[3] = {0xFFC08040u, 0xFF40C080u, 0xFF4080C0u};
    const int sizes[3] = {4, 6, 8};
    for (int f = 0; f < 3; ++f)
    {
        CImage image = MakeFlat(88, 88, 0x00000000u);
        const int inner = 5 * sizes[f]; // half the square, in texels
        for (int y = 0; y < 88; ++y)
            for (int x = 0; x < 88; ++x)
            {
                const int dx = x < 44 ? 43 - x : x - 44;
                const int dy = y < 44 ? 43 - y : y - 44;
                const int d = dx > dy ? dx : dy;
                if (d >= inner && d < inner + 3)
                    image.texels[size_t(y) * 88 + size_t(x)] = colours[f];
            }
        frames.push_back(std::move(image));
    }
    return frames;
}

// A case's light: a ring of rim over the case's edge, tint inside it. Two
// texels a pixel of the 46-pixel overlay.
CImage LastManRing(uint32_t rim, uint32_t tint)
{
    constexpr int kSide = 92;
    constexpr int kRing = 8;
    CImage image = MakeFlat(kSide, kSide, tint);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (std::min({x, y, kSide - 1 - x, kSide - 1 - y}) < kRing)
                image.texels[size_t(y) * kSide + size_t(x)] = rim;
    return image;
}

bool BuildLastMan(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF382020u, 0xFF0E0808u, 0xFFA04040u);
    const int main = mesh.Group("ButG_Main");
    mesh.Movie("Movie_frame", main, 400, 300, 800, 600);
    mesh.Node("node_frame", main, 400, 290, 440, 440, LastManFrames(), "multitexture_frames");
    // Effects: 0 rollover, 1 the player's run, 2 removed, 3 the Banker's run.
    // A lit case keeps its amount readable: the light is a ring round it
    // over a faint tint, not a wash over the white letters.
    const std::vector<CImage> effects = {
        LastManRing(0xFFFFFFFFu, 0x20FFFFFFu), LastManRing(0xFF40A0FFu, 0x2840A0FFu),
        MakeFlat(8, 8, 0xFF202020u), LastManRing(0xFFFF4040u, 0x28FF4040u)};
    // Each case's money in words, from the smallest of the nine.
    const std::vector<CImage> values = LabelFrames(
        "multitexture_values",
        {"$100", "$250", "$500", "$750", "$1,000", "$2,000", "$3,000", "$4,000", "$5,000"}, false,
        44, 44);
    for (int cell = 0; cell < 64; ++cell)
    {
        const float x = 225.0f + 50.0f * float(cell % 8);
        const float y = 115.0f + 50.0f * float(cell / 8);
        // A clear click target behind the case: the case and its effect
        // overlay are what a player sees, and a cell outside the round's
        // square shows nothing at all.
        const int button = mesh.Button(LastManName("but_", cell), main, x, y, 46, 46);
        mesh.Mesh().nodes[size_t(button)].frames = {MakeFlat(8, 8, 0x00000000u)};
        mesh.Mesh().nodes[size_t(button)].x = 1.0f;
        mesh.Movie(LastManName("movieBox_", cell), main, x, y, 46, 46);
        mesh.Node(LastManName("node_", cell), main, x, y, 44, 44, values, "multitexture_values");
        mesh.Node(LastManName("node_effects_", cell), main, x, y, 46, 46, effects,
                  "multitexture_effects");
    }
    mesh.Movie("moviebox_turn", main, 700, 80, 160, 60);
    mesh.Caption("node_caption_winnings", "Winnings", main, 700, 508, 140, 26);
    mesh.TextField("textfield_yourscore", main, 700, 540, 160, 30, "justification=right");
    mesh.Movie("Moviebox", main, 400, 300, 800, 600);
    if (!mesh.Write(set, "data/ui/ingame/lastmanstanding/lastmanstanding.mesh"))
        return false;

    using S = CCue::ESound;
    return set.WriteBank("lastman", {
                                        LastManCue("lst_dissapear", S::kChirp, 900, 300, 0.2f),
                                        LastManCue("h_lst_good_move", S::kChirp, 392, 523, 0.5f),
                                        LastManCue("h_lst_bad_move", S::kChirp, 392, 262, 0.5f),
                                        LastManCue("h_lst_idle", S::kTone, 330, 0, 0.5f),
                                        LastManCue("h_lst_pick_more_idle", S::kTone, 349, 0, 0.5f),
                                        LastManCue("h_lst_lose", S::kChirp, 330, 196, 0.7f),
                                        LastManCue("h_lst_between_rounds", S::kTone, 370, 0, 0.6f),
                                    });
}

const CBuilderRecord g_LastManRecord("LastMan", BuildLastMan);
} // namespace
} // namespace datagen
