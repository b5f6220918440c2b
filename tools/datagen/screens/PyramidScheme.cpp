// PyramidScheme's board: the flip board of 30 panels in three rows of ten
// (each a ring behind it that lights, the panel with its four looks, a
// clear button and its number in the board's group), the pyramid of 28
// bricks with their numbers in a group of their own, the level's frame, the
// round, score and instruction texts, and the game's sounds.
#include "tools/datagen/ScreenMesh.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace datagen
{
namespace
{
// The bar looks, by frame: on the board, opened and placeable, lit under
// the pointer; frame 3, out of play (not in this level, or used up), is a
// faint shade without an edge, which the eye passes over.
const uint32_t kPyramidBarColours[3] = {0xFF2848A0u, 0xFF30A040u, 0xFFE0C030u};
constexpr uint32_t kPyramidOutOfPlayBar = 0x50503C28u;
// The brick looks: 0 outside the level (a faint shade without an edge, as
// the bars out of play), 1 empty, 2 filled; 3 to 19 the pulse of the two
// bricks under the brick to fill.
constexpr uint32_t kPyramidOutsideBrick = kPyramidOutOfPlayBar;
constexpr uint32_t kPyramidEmptyBrick = 0xFF5A4028u;
constexpr uint32_t kPyramidFilledBrick = 0xFF602018u;
constexpr float kPyramidBrickWidth = 60.0f;
constexpr float kPyramidBrickHeight = 36.0f;
constexpr float kPyramidBrickStepX = 64.0f;
constexpr float kPyramidBrickStepY = 40.0f;
constexpr float kPyramidApexY = 190.0f;

std::string PyramidNodeName(const char* format, int index)
{
    char name[48];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// The row (0 the apex) and its first brick, of a brick numbered from the
// apex.
void PyramidRowOf(int brick, int& row, int& start)
{
    row = 0;
    start = 0;
    while (start + row + 1 <= brick)
    {
        start += row + 1;
        ++row;
    }
}

std::vector<CImage> PyramidBrickFrames()
{
    std::vector<CImage> frames = {
        MakeFlat(32, 32, kPyramidOutsideBrick),
        MakePanel(32, 32, kPyramidEmptyBrick, kPyramidEmptyBrick, 0xFF2A1A10u),
        MakePanel(32, 32, kPyramidFilledBrick, kPyramidFilledBrick, 0xFF381008u)};
    for (int i = 3; i <= 19; ++i)
    {
        // A glow rising and falling over the cycle, in orange.
        const int step = i - 3;
        const int level = 0x50 + (step < 9 ? step : 16 - step) * 0x10;
        const uint32_t colour = 0xFF000000u | uint32_t(level) << 16 | uint32_t(level / 2) << 8;
        frames.push_back(MakePanel(32, 32, colour, colour, 0xFF381008u));
    }
    return frames;
}

std::vector<CImage> PyramidBarFrames(bool ring)
{
    std::vector<CImage> frames;
    for (uint32_t colour : kPyramidBarColours)
        frames.push_back(ring ? MakePanel(16, 16, colour, colour, 0xFFFFFFFFu)
                              : MakePanel(32, 32, colour, colour, 0xFF101010u));
    // Out of play the ring that lights stays clear.
    frames.push_back(ring ? MakeFlat(16, 16, 0u) : MakeFlat(32, 32, kPyramidOutOfPlayBar));
    return frames;
}

// The frame of a level (round index 0 to 4, whose pyramid has level + 2
// rows): a dark backing in the stepped shape of the level's pyramid with a
// rim of the level's colour, clear round it, so that the bricks outside
// the level lie on the backdrop and the level's own stand on the frame.
// Each texel's colour comes from the screen pixel it falls on (the frame
// spans 500 x 290 pixels from (150, 165)).
CImage PyramidLevelFrame(int level)
{
    constexpr int kEdge = 256;
    // Within the level's pyramid, grown by the margin: each row's band
    // meets the next half way, and the top and bottom rows reach one pixel
    // past their bricks (the rim stays clear of the next row, whose bricks
    // stand two pixels further).
    const auto inside = [level](float x, float y, float margin)
    {
        const float reach = kPyramidBrickHeight * 0.5f + 1.0f + margin;
        const float half = kPyramidBrickStepY * 0.5f + margin;
        for (int row = 0; row <= level + 1; ++row)
        {
            const float middle = kPyramidApexY + kPyramidBrickStepY * float(row);
            const float top = middle - (row == 0 ? reach : half);
            const float bottom = middle + (row == level + 1 ? reach : half);
            if (y >= top && y <= bottom &&
                std::abs(x - 400.0f) <= float(row + 1) * kPyramidBrickStepX * 0.5f + 4.0f + margin)
                return true;
        }
        return false;
    };
    const uint32_t rim = ColourFor("multitexture_frame", level) | 0xFF000000u;
    CImage image = MakeFlat(kEdge, kEdge, 0u);
    for (int ty = 0; ty < kEdge; ++ty)
        for (int tx = 0; tx < kEdge; ++tx)
        {
            const float x = 150.0f + (float(tx) + 0.5f) * 500.0f / float(kEdge);
            const float y = 165.0f + (float(ty) + 0.5f) * 290.0f / float(kEdge);
            uint32_t& texel = image.texels[size_t(ty) * size_t(kEdge) + size_t(tx)];
            // The picture's own border stays clear: a texel there would be
            // drawn again at the opposite edge.
            if (tx == 0 || ty == 0 || tx == kEdge - 1 || ty == kEdge - 1)
                continue;
            if (inside(x, y, 0.0f))
                texel = 0xFF141420u;
            else if (inside(x, y, 2.5f))
                texel = rim;
        }
    return image;
}

bool BuildPyramidSchemeMesh(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF403018u, 0xFF100C06u, 0xFFC09040u);
    const int main = mesh.Group("ButG_Main");
    // The movie boxes lie far behind the board: clear until a clip plays.
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"Movie_frame", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"Moviebox", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"Moviebox_eye", 80.0f, 300.0f, 100.0f, 100.0f}})
    {
        const int node = mesh.Movie(name, main, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }
    // The level's frame round its pyramid, one colour a level.
    std::vector<CImage> levelFrames;
    for (int level = 0; level < 5; ++level)
        levelFrames.push_back(PyramidLevelFrame(level));
    const int frame =
        mesh.Node("Node_frame", main, 400, 310, 500, 290, levelFrames, "multitexture_frame");
    mesh.Mesh().nodes[size_t(frame)].x = 6.0f;

    // The flip board: mesh numbers 0-9, 10-19 and 20-29 from the left.
    const int board = mesh.Group("ButG_dealBoard", main);
    const std::vector<CSequence> ringLooks = {
        CSequence{"idle", 0.5f, 1, {CKey{0, 0, 0, 1, 0}}},
        CSequence{"Over", 0.5f, 1, {CKey{0, 0, 0, 1, 1}}},
        Fade("Over_idle", 0.0f, 1.0f, 0.15f),
    };
    for (int m = 0; m < 30; ++m)
    {
        const float x = 112.0f + 64.0f * float(m % 10);
        const float y = 60.0f + 40.0f * float(m / 10);
        const int ring = mesh.Node(PyramidNodeName("Node_Dealboard_%02i_H", m), main, x, y, 62, 40,
                                   PyramidBarFrames(true), "multitexture_bars", ringLooks);
        mesh.Mesh().nodes[size_t(ring)].x = 0.5f;
        mesh.Node(PyramidNodeName("Node_Dealboard_%02i", m), main, x, y, 54, 32,
                  PyramidBarFrames(false), "multitexture_bars");
        // A clear click target behind the panel.
        CNode button;
        button.name = PyramidNodeName("but_%02i", m);
        button.width = 56.0f;
        button.height = 34.0f;
        button.frames = {MakeFlat(8, 8, 0x00000000u)};
        button.pick = true;
        button.properties.push_back(Props("button", button.name));
        button.sequences = ButtonLooks();
        button.x = 1.0f;
        mesh.Add(button, main, x, y);
        // Smaller than the panel: a three-digit number keeps a margin.
        mesh.TextField(PyramidNodeName("textfield_%02i", m), board, x, y, 44, 24,
                       "justification=centered");
    }

    // The pyramid: the mesh numbers each row the other way round from the
    // rules, so mesh brick m of the row from s, w wide, stands where the
    // rules' brick 2s + w - 1 - m does.
    const int pyramid = mesh.Group("butg_pyramid", main);
    for (int m = 0; m < 28; ++m)
    {
        int row = 0;
        int start = 0;
        PyramidRowOf(m, row, start);
        const int width = row + 1;
        const int brick = 2 * start + width - 1 - m;
        const float x =
            400.0f + (float(brick - start) - float(width - 1) / 2.0f) * kPyramidBrickStepX;
        const float y = kPyramidApexY + kPyramidBrickStepY * float(row);
        mesh.Node(PyramidNodeName("Node_%02i", m), pyramid, x, y, kPyramidBrickWidth,
                  kPyramidBrickHeight, PyramidBrickFrames(), "multitexture_bricks");
        mesh.TextField(PyramidNodeName("textfield_%02i", m), pyramid, x, y,
                       kPyramidBrickWidth - 12.0f, kPyramidBrickHeight - 10.0f,
                       "justification=centered");
    }

    mesh.TextField("textfield_round", main, 90, 20, 160, 30, "justification=centered");
    mesh.Caption("node_caption_winnings", "Winnings", main, 560, 20, 110, 26);
    mesh.TextField("textfield_score", main, 710, 20, 160, 30, "justification=centered");
    mesh.TextField("textfield_description", main, 400, 490, 640, 30, "justification=centered");
    return mesh.Write(set, "data/ui/ingame/pyramidscheme/pyramidscheme.mesh");
}

CCue PyramidCue(const char* name, CCue::ESound sound, float f, float f2, float seconds)
{
    CCue cue;
    cue.name = name;
    cue.sound = sound;
    cue.frequency = f;
    cue.frequency2 = f2;
    cue.seconds = seconds;
    return cue;
}

bool BuildPyramidScheme(CDataSet& set)
{
    if (!BuildPyramidSchemeMesh(set))
        return false;
    // The game's own cues; the crowd, the rollover, the bust, the slide and
    // the generic lines are the shared bank's.
    using S = CCue::ESound;
    return set.WriteBank("pyramidscheme",
                         {
                             PyramidCue("pyr_open", S::kChirp, 700, 1400, 0.15f),
                             PyramidCue("pyr_place", S::kClick, 500, 0, 0.1f),
                             PyramidCue("h_pyr_between_rounds", S::kTone, 370, 0, 0.6f),
                             PyramidCue("h_pyr_start", S::kChirp, 330, 494, 0.6f),
                             PyramidCue("h_pyr_after_2_blocks", S::kChirp, 392, 523, 0.5f),
                             PyramidCue("h_pyr_after_3_blocks", S::kChirp, 440, 587, 0.5f),
                             PyramidCue("h_pyr_brick_idle", S::kTone, 294, 0, 0.5f),
                             PyramidCue("h_pyr_place_idle", S::kTone, 262, 0, 0.5f),
                             PyramidCue("h_pyr_lose", S::kChirp, 330, 196, 0.7f),
                         });
}

const CBuilderRecord g_PyramidSchemeRecord("PyramidScheme", BuildPyramidScheme);
} // namespace
} // namespace datagen
