// PerfectPath's board: a 6 x 6 grid of squares, each a button with a cover
// that lifts away and a value picture under it, and the frame of the round's
// board size; its own cues.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace datagen
{
namespace
{
CCue PerfectPathCue(const std::string& name, CCue::ESound sound, float frequency, float frequency2,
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

// The board's frame for each board size (4 x 4, 6 x 4, 6 x 5, 6 x 6): a
// plate over the whole 6 x 6 grid, clear over the round's board and with a
// light rim round it, so that the squares outside the board lie under the
// plate, covered or opened, and only the board's squares show. Each
// texel's colour comes from the screen pixel it falls on (the frame spans
// 380 x 380 pixels from (210, 110); square column c spans 220 + 60c to
// 280 + 60c, the gaps between squares lie across those bounds).
std::vector<CImage> PerfectPathFrames()
{
    constexpr int kEdge = 256;
    constexpr float kSpan = 380.0f;
    const int boards[4][2] = {{4, 4}, {6, 4}, {6, 5}, {6, 6}};
    std::vector<CImage> frames;
    for (const auto& [w, h] : boards)
    {
        // The board's bounds, one pixel inside the middle of the gaps.
        const float left = 221.0f + 60.0f * float((6 - w) / 2);
        const float right = 219.0f + 60.0f * float((6 - w) / 2 + w);
        const float top = 121.0f + 60.0f * float((6 - h) / 2);
        const float bottom = 119.0f + 60.0f * float((6 - h) / 2 + h);
        CImage image = MakeFlat(kEdge, kEdge, 0u);
        for (int ty = 0; ty < kEdge; ++ty)
            for (int tx = 0; tx < kEdge; ++tx)
            {
                const float x = 210.0f + (float(tx) + 0.5f) * kSpan / float(kEdge);
                const float y = 110.0f + (float(ty) + 0.5f) * kSpan / float(kEdge);
                const float out = std::max({left - x, x - right, top - y, y - bottom});
                const float rim = std::min({x - 210.0f, 590.0f - x, y - 110.0f, 490.0f - y});
                uint32_t colour = 0u;
                if (out > 2.5f)
                    colour = rim < 2.5f ? 0xFF50A078u : 0xFF163826u;
                else if (out > 0.0f)
                    colour = 0xFFB0F0C8u;
                image.texels[size_t(ty) * size_t(kEdge) + size_t(tx)] = colour;
            }
        frames.push_back(std::move(image));
    }
    return frames;
}

bool BuildPerfectPath(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF183828u, 0xFF060E0Au, 0xFF40A070u);
    mesh.Movie("Moviebox_bgmovie", -1, 400, 300, 800, 600);
    const int main = mesh.Group("ButG_Main");
    // A cover, and the same lit under the pointer so that a player sees
    // which square a click takes.
    const std::vector<CImage> covers = {MakePanel(32, 32, 0xFF9070E0u, 0xFF6040B0u, 0xFFE0D8FFu),
                                        MakePanel(32, 32, 0xFFFFE070u, 0xFFE0A020u, 0xFFFFFFFFu)};
    // What a square holds: its money in words, or the bust.
    const auto values = LabelFrames("multitexture_values",
                                    {"$25", "$50", "$100", "$200", "$300", "BUST"}, false, 52, 52);
    for (int k = 0; k < 36; ++k)
    {
        const float px = 250.0f + 60.0f * float(k % 6);
        const float py = 150.0f + 60.0f * float(k / 6);
        char name[32];
        std::snprintf(name, sizeof(name), "but_%02d", k);
        mesh.Button(name, main, px, py, 56, 56);
        mesh.Mesh().nodes.back().x = 0.3f;
        std::snprintf(name, sizeof(name), "node_%02d", k);
        mesh.Node(name, main, px, py, 52, 52, values, "multitexture_values");
        mesh.Mesh().nodes.back().x = -0.2f;
        std::snprintf(name, sizeof(name), "node_cover_%02d", k);
        mesh.Node(name, main, px, py, 54, 54, covers, "multitexture_over",
                  {Still("idle"), Fade("idle_hidden", 1.0f, 0.0f, 0.3f),
                   CSequence{"hidden", 0.5f, 1, {CKey{0.0f, 0.0f, 0.0f, 1.0f, 0.0f}}}});
        mesh.Mesh().nodes.back().x = -0.5f;
    }
    // In front of the covers, and drawn after them: it hides the squares
    // outside the board.
    mesh.Node("node_frame", main, 400, 300, 380, 380, PerfectPathFrames(), "multitexture_frames");
    mesh.Mesh().nodes.back().x = -0.8f;
    mesh.TextField("textfield_score", main, 700, 80, 160, 40, "justification=centered");
    mesh.TextField("textfield_round", main, 100, 80, 80, 40, "justification=centered");
    // Each figure says what it counts.
    mesh.Caption("node_caption_round", "Round", main, 100, 48, 120, 26);
    mesh.Caption("node_caption_winnings", "Winnings", main, 700, 48, 140, 26);
    if (!mesh.Write(set, "data/ui/ingame/perfectpath/perfectpath.mesh"))
        return false;

    using S = CCue::ESound;
    std::vector<CCue> cues = {
        PerfectPathCue("pp_money", S::kClick, 1500, 0, 0.1f),
        PerfectPathCue("h_pp_hundred", S::kChirp, 440, 660, 0.5f),
        PerfectPathCue("h_pp_good", S::kChirp, 440, 550, 0.4f),
        PerfectPathCue("h_pp_lose", S::kChirp, 392, 196, 0.6f),
        PerfectPathCue("h_pp_between_rounds", S::kTone, 349, 0, 0.5f),
    };
    for (int round = 1; round <= 6; ++round)
        cues.push_back(PerfectPathCue("h_pp_start_round_" + std::to_string(round), S::kTone,
                                      262.0f + 20.0f * float(round), 0, 0.4f));
    return set.WriteBank("perfectpath", cues);
}

const CBuilderRecord g_PerfectPathRecord("PerfectPath", BuildPerfectPath);
} // namespace
} // namespace datagen
