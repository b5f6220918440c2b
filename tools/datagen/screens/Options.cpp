// The options: four volume sliders (a track, its thumb and the step
// buttons at its ends) with their labels, the animated-cursor check box,
// the accept, update and reset buttons and the version line; and the
// options' own sound bank with the voice slider's sample.
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
constexpr float kOptionsTrackLength = 300.0f;

// A slider: the track is the bar's own panel (its pick area), the thumb
// "Nub" slides along it by its "SlideMe" animation from the left end (time
// 0) to the right end, and "DecButton"/"IncButton" sit at the two ends.
void AddOptionsSlider(CScreenMesh& mesh, int parent, const char* name, const char* label, float py)
{
    const float px = 460.0f;
    mesh.TextField(std::string("textfield_") + name + "_label", parent, 160, py, 180, 30,
                   std::string("justification=right\r\ndefault_text=") + label);
    CNode bar;
    bar.name = name;
    bar.width = kOptionsTrackLength;
    bar.height = 12.0f;
    bar.frames = {MakePanel(64, 8, 0xFF506080u, 0xFF303848u, 0xFFA0B0D0u)};
    bar.pick = true;
    bar.properties.push_back(Props("scroll bar", name));
    const int track = mesh.Add(bar, parent, px, py);

    CNode nub;
    nub.name = "Nub";
    nub.width = 22.0f;
    nub.height = 30.0f;
    nub.x = -1.0f; // in front of the track
    nub.frames = {MakePanel(16, 24, 0xFFF0E0A0u, 0xFFC09040u, 0xFFFFFFFFu)};
    nub.pick = true;
    nub.properties.push_back(Props("node", "Nub"));
    const float half = kOptionsTrackLength * 0.5f;
    // y runs to the left: the left end is +half.
    nub.sequences = {Still("idle"), Move("SlideMe", half, 0.0f, -half, 0.0f, 1.0f)};
    mesh.Add(nub, track, px, py);

    mesh.Button("DecButton", track, px - half - 30.0f, py, 32, 32);
    mesh.Button("IncButton", track, px + half + 30.0f, py, 32, 32);
}

bool BuildOptionsMesh(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Node("node_background", -1, 400, 300, 800, 600,
              {MakePanel(64, 64, 0xFF283850u, 0xFF0A1018u, 0xFF405878u)});
    const int main = mesh.Group("ButG_Main");
    AddOptionsSlider(mesh, main, "HSCROLLVOICE", "Host voice", 110);
    AddOptionsSlider(mesh, main, "HSCROLLAUDIENCE", "Audience", 170);
    AddOptionsSlider(mesh, main, "HSCROLLMUSIC", "Music", 230);
    AddOptionsSlider(mesh, main, "HSCROLLEFFECTS", "Effects", 290);
    mesh.TextField("textfield_CheckBox_label", main, 160, 355, 180, 30,
                   "justification=right\r\ndefault_text=Animated cursor");
    mesh.Button("CheckBox", main, 330, 355, 36, 36);
    mesh.Button("but_reset", main, 400, 420, 240, 40);
    mesh.Button("but_UPDATE", main, 250, 490, 200, 44);
    // What the update button shows while the game hands over.
    mesh.Node("Update", main, 250, 530, 200, 20,
              {MakePanel(32, 8, 0xFF60C060u, 0xFF306030u, 0xFFFFFFFFu)});
    mesh.Button("but_ACCEPT", main, 550, 490, 200, 44);
    mesh.TextField("textfield_Version", main, 680, 575, 220, 26, "justification=right");
    return mesh.Write(set, "data/ui/shell/options/options.mesh");
}

bool BuildOptions(CDataSet& set)
{
    if (!BuildOptionsMesh(set))
        return false;
    // The voice slider's sample: a line of the host, as a rising tone.
    CCue intro;
    intro.name = "bank_offer_intro";
    intro.sound = CCue::ESound::kChirp;
    intro.frequency = 294.0f;
    intro.frequency2 = 440.0f;
    // Long enough that a player hears it out while moving the slider again.
    intro.seconds = 4.0f;
    intro.category = 3; // heard at the voice volume it samples
    return set.WriteBank("options", {intro});
}

const CBuilderRecord g_OptionsRecord("Options", BuildOptions);
} // namespace
} // namespace datagen
