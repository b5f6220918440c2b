// WeightAndSee's board: the scale's beam with its swing, the pan's six
// slots, the twelve gold bars on the table (each a frame of the bar
// pictures, one more marking a bar on the pan), the reading with its
// coloured lights, and the host's lines and move sounds of the game.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace datagen
{
namespace
{
std::string WeightNodeName(const char* format, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// A click target behind a picture: clear, so that the picture shows.
void WeightClickTarget(CScreenMesh& mesh, const std::string& name, int parent, float x, float y,
                       float w, float h)
{
    CNode button;
    button.name = name;
    button.width = w;
    button.height = h;
    button.frames = {MakeFlat(8, 8, 0x00000000u)};
    button.pick = true;
    button.properties.push_back(Props("button", name));
    button.sequences = ButtonLooks();
    button.x = 1.0f;
    mesh.Add(button, parent, x, y);
}

// The bar pictures for a bar shown w x h: the twelve standard weights (1,
// 3, 5, ... 37) take frames 0-2, 6-8, 12-14 and 18-20, each a gold bar with
// its weight on it; the frames between are plain bars, and the last one
// (24) the dark empty place of a bar that went onto the pan.
std::vector<CImage> WeightBarFrames(float w, float h)
{
    constexpr int kWeights[12] = {1, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    std::vector<CImage> frames;
    for (int frame = 0; frame < 24; ++frame)
    {
        const int bar = 3 * (frame / 6) + frame % 6;
        const std::string label = frame % 6 < 3 ? std::to_string(kWeights[bar]) : std::string();
        frames.push_back(MakeLabelledPanel(w, h, 0xFFF0D040u, 0xFFB08818u, 0xFFFFF0A0u, label));
    }
    frames.push_back(MakePanel(16, 8, 0xFF202020u, 0xFF181818u, 0xFF606060u));
    return frames;
}

bool BuildWeightAndSeeMesh(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF182838u, 0xFF060A10u, 0xFF4070A0u);
    const int main = mesh.Group("ButG_Main");
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"moviebox_00", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"moviebox_title", 400.0f, 30.0f, 400.0f, 40.0f}})
    {
        const int node = mesh.Movie(name, main, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }

    // The beam: level at the middle of its swing, 50 pixels lower with the
    // pan side down (the start) and 50 higher with the case side down.
    mesh.Node("node_scales", main, 400, 220, 360, 16,
              {MakePanel(32, 8, 0xFFF0D040u, 0xFFC0A020u, 0xFFFFFFFFu)}, "",
              {Move("right_left", 0.0f, -50.0f, 0.0f, 50.0f, 0.6f)});

    // The pan's slots, stacked from the bottom, and the bars on the table:
    // 25 frames of bar pictures, the last one an empty place. The twelve
    // standard bars take three frames of every six, each showing its
    // weight; the frames between them are blank bars.
    // The slots are as tall as a figure needs to read at a glance: the
    // stack reaches from the table up to beside the beam's pan end.
    for (int k = 0; k < 6; ++k)
    {
        const float y = 345.0f - 28.0f * float(k);
        mesh.Node(WeightNodeName("node_stack_%02i", k), main, 645, y, 100, 26,
                  WeightBarFrames(100, 26), "multitexture_cases");
        WeightClickTarget(mesh, WeightNodeName("but_scale_%02i", k), main, 645, y, 100, 26);
    }
    for (int i = 0; i < 12; ++i)
    {
        const float x = 150.0f + 100.0f * float(i % 6);
        const float y = i < 6 ? 400.0f : 450.0f;
        mesh.Node(WeightNodeName("node_bar_%02i", i), main, x, y, 80, 34, WeightBarFrames(80, 34),
                  "multitexture_cases");
        WeightClickTarget(mesh, WeightNodeName("but_%02i", i), main, x, y, 80, 34);
    }

    // The reading's lights, and the two marks of a level beam.
    for (const auto& [name, y, colour] : {std::tuple{"node_hilight_green", 140.0f, 0xFF30D040u},
                                          std::tuple{"node_hilight_yellow", 140.0f, 0xFFE0D030u},
                                          std::tuple{"node_hilight_red", 140.0f, 0xFFE03030u}})
        mesh.Node(name, main, 400, y, 220, 10, {MakeFlat(8, 8, colour)});
    mesh.Node("node_hilight_upper", main, 400, 190, 380, 4, {MakeFlat(8, 8, 0xFF30D040u)});
    mesh.Node("node_hilight_lower", main, 400, 250, 380, 4, {MakeFlat(8, 8, 0xFF30D040u)});

    mesh.TextField("textfield_guesses", main, 150, 70, 200, 36, "justification=centered");
    mesh.TextField("textfield_Rounds", main, 650, 70, 200, 36, "justification=centered");
    mesh.TextField("textfield_Weight", main, 400, 110, 300, 36, "justification=centered");
    return mesh.Write(set, "data/ui/ingame/weightandsee/weightandsee.mesh");
}

CCue WeightCue(const char* name, CCue::ESound sound, float frequency, float frequency2,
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

bool BuildWeightAndSee(CDataSet& set)
{
    if (!BuildWeightAndSeeMesh(set))
        return false;
    using S = CCue::ESound;
    // The game's own sounds and host lines; the crowd, the click, the bust
    // and the generic lines are the shared bank's.
    return set.WriteBank("weightandsee", {WeightCue("wgt_rollover", S::kClick, 1800, 0, 0.05f),
                                          WeightCue("wgt_scale_move", S::kNoise, 600, 0, 0.3f),
                                          WeightCue("wgt_add_block", S::kClick, 900, 0, 0.08f),
                                          WeightCue("h_wgt_between_rounds", S::kTone, 370, 0, 0.5f),
                                          WeightCue("h_wgt_idle", S::kChirp, 294, 330, 0.5f),
                                          WeightCue("h_wgt_lose", S::kChirp, 349, 175, 0.6f)});
}

const CBuilderRecord g_WeightAndSeeRecord("WeightAndSee", BuildWeightAndSee);
} // namespace
} // namespace datagen
