// MovingForward's board: a grid of squares for each grid size (4 x 4,
// 5 x 5, 6 x 6), each square a click target, a path piece that plays its
// tile's animation and a cover whose frames mark what may be picked; the
// value and winnings fields, the strike markers, the round number, the
// grid's frame and the host's lines of the game.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace datagen
{
namespace
{
std::string MovingForwardNodeName(const char* format, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// The path piece: a cross of paths on dark ground; each tile type's
// animation holds it still (the square's type shows in the logic's data).
std::vector<CSequence> MovingForwardPathLooks()
{
    std::vector<CSequence> looks;
    for (const char* name :
         {"idle", "up", "down", "left", "right", "upleft", "upright", "updown", "leftright",
          "downleft", "downright", "3way_up", "3way_left", "3way_right", "3way_down", "4way"})
        looks.push_back(Still(name));
    return looks;
}

CImage MovingForwardPathPicture()
{
    CImage image = MakeFlat(32, 32, 0xFF302018u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((x >= 13 && x < 19) || (y >= 13 && y < 19))
                image.texels[size_t(y * 32 + x)] = 0xFFE0C080u;
    return image;
}

// Cover frames: judged, hovered, selectable, opened, reachable, hovered
// reachable.
std::vector<CImage> MovingForwardCovers()
{
    return {MakePanel(32, 32, 0xFF404040u, 0xFF303030u, 0xFF808080u),
            MakePanel(32, 32, 0xFF60A0F0u, 0xFF4080D0u, 0xFFFFFFFFu),
            MakePanel(32, 32, 0xFF3060B0u, 0xFF204890u, 0xFFA0C0F0u),
            MakePanel(32, 32, 0x00000000u, 0x00000000u, 0xFF806040u),
            MakePanel(32, 32, 0xFF40B040u, 0xFF309030u, 0xFFC0F0C0u),
            MakePanel(32, 32, 0xFF80F080u, 0xFF60D060u, 0xFFFFFFFFu)};
}

void AddMovingForwardGrid(CScreenMesh& mesh, int main, int size)
{
    const int group =
        mesh.Group(MovingForwardNodeName("butg_%dx", size) + std::to_string(size), main);
    const float span = 330.0f;
    const float step = span / float(size);
    const float side = step - 4.0f;
    const std::vector<CSequence> coverLooks = {Still("idle"), Fade("open_idle", 1.0f, 1.0f, 0.2f),
                                               Fade("idle_hidden", 1.0f, 0.0f, 0.3f),
                                               Fade("hidden", 0.0f, 0.0f, 0.5f)};
    const CImage path = MovingForwardPathPicture();
    for (int i = 0; i < size * size; ++i)
    {
        const float x = 400.0f - span / 2.0f + step * (float(i % size) + 0.5f);
        const float y = 120.0f + step * (float(i / size) + 0.5f);
        CNode button;
        button.name = MovingForwardNodeName("but_%02i", i);
        button.width = side;
        button.height = side;
        button.frames = {MakeFlat(8, 8, 0x00000000u)};
        button.pick = true;
        button.properties.push_back(Props("button", button.name));
        button.sequences = ButtonLooks();
        button.x = 1.0f;
        mesh.Add(button, group, x, y);
        mesh.Node(MovingForwardNodeName("case_%02i", i), group, x, y, side, side, {path}, "",
                  MovingForwardPathLooks());
        const int cover = mesh.Node(MovingForwardNodeName("lid_%02i", i), group, x, y, side, side,
                                    MovingForwardCovers(), "multitexture_cover", coverLooks);
        mesh.Mesh().nodes[size_t(cover)].x = -0.5f;
    }
}

bool BuildMovingForwardMesh(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF202840u, 0xFF080A10u, 0xFF5068B0u);
    const int main = mesh.Group("ButG_Main");
    // The movie boxes lie far behind the board.
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"Movie_frame", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"Moviebox", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"Moviebox_casesworth", 130.0f, 160.0f, 180.0f, 60.0f},
          std::tuple{"Moviebox_score", 670.0f, 160.0f, 180.0f, 60.0f}})
    {
        const int node = mesh.Movie(name, main, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }
    // Each figure under its caption: what the next square opened pays, and
    // what the round has paid so far.
    mesh.Caption("node_caption_casevalue", "Next Square", main, 130, 126, 160, 28);
    mesh.TextField("textfield_casevalue", main, 130, 160, 180, 36, "justification=centered");
    mesh.Caption("node_caption_score", "Winnings", main, 670, 126, 160, 28);
    mesh.TextField("textfield_score", main, 670, 160, 180, 36, "justification=centered");
    mesh.TextField("textfield_nextoffer", main, 670, 230, 180, 30, "justification=centered");
    mesh.Caption("node_caption_strikes", "Strikes", main, 130, 228, 110, 26);

    for (int i = 0; i < 3; ++i)
        mesh.StrikeMark(MovingForwardNodeName("node_strike_%02i", i), main,
                        96.0f + 34.0f * float(i), 262, 28);
    for (int i = 0; i < 5; ++i)
        mesh.Node(MovingForwardNodeName("Node_CasesLeft_0%i", i), main, 80.0f + 24.0f * float(i),
                  320, 20, 20, {MakePanel(8, 8, 0xFFE0C040u, 0xFFC0A020u, 0xFFFFFFFFu)});
    // The round in words, drawn as a caption is (no panel: it is not a
    // button); the game shows the frame of its round index.
    std::vector<CImage> rounds;
    for (int round = 1; round <= 6; ++round)
    {
        CImage words = MakeFlat(280, 72, 0x00000000u);
        DrawLabel(words, "Round " + std::to_string(round), 0.7f);
        rounds.push_back(std::move(words));
    }
    mesh.Node("node_rounds", main, 670, 70, 140, 36, rounds, "multitexture_rounds");
    const int frame = mesh.Node("node_frame", main, 400, 285, 350, 350,
                                {MakePanel(64, 64, 0x00000000u, 0x00000000u, 0xFFC08040u),
                                 MakePanel(64, 64, 0x00000000u, 0x00000000u, 0xFFC08040u),
                                 MakePanel(64, 64, 0x00000000u, 0x00000000u, 0xFF40C080u),
                                 MakePanel(64, 64, 0x00000000u, 0x00000000u, 0xFF4080C0u)},
                                "multitexture_frame");
    mesh.Mesh().nodes[size_t(frame)].x = 4.0f;
    for (int size : {4, 5, 6})
        AddMovingForwardGrid(mesh, main, size);
    return mesh.Write(set, "data/ui/ingame/movingforward/movingforward.mesh");
}

CCue MovingForwardLine(const char* name, float frequency, float frequency2)
{
    CCue cue;
    cue.name = name;
    cue.sound = CCue::ESound::kChirp;
    cue.frequency = frequency;
    cue.frequency2 = frequency2;
    cue.seconds = 0.5f;
    return cue;
}

bool BuildMovingForward(CDataSet& set)
{
    if (!BuildMovingForwardMesh(set))
        return false;
    // The host's lines of this game; the crowd, the shuffle, the strike and
    // the generic lines are the shared bank's.
    return set.WriteBank("movingforward", {MovingForwardLine("h_mf_between_rounds", 370, 440),
                                           MovingForwardLine("h_mf_idle", 330, 294),
                                           MovingForwardLine("h_mf_good", 392, 587),
                                           MovingForwardLine("h_mf_bad", 392, 262),
                                           MovingForwardLine("h_mf_lose", 330, 196)});
}

const CBuilderRecord g_MovingForwardRecord("MovingForward", BuildMovingForward);
} // namespace
} // namespace datagen
