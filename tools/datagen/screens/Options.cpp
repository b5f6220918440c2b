// The options: four volume sliders (a track, its thumb and the step
// buttons at its ends) with their labels, the animated-cursor check box
// with its tick, the accept, update and reset buttons with their words,
// the help line and its descriptions, and the version line; and the
// options' own sound bank with the voice slider's sample.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <algorithm>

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
    const float px = 480.0f;
    // The label ends 20 pixels short of the minus button (from x 272).
    mesh.TextField(std::string("textfield_") + name + "_label", parent, 162, py, 180, 30,
                   std::string("justification=right\r\ndefault_text=") + label);
    const int track = mesh.Slider(name, parent, px, py, kOptionsTrackLength, 22.0f, 30.0f, 16, 24);
    const float half = kOptionsTrackLength * 0.5f;
    // The step buttons stand clear of the thumb at either end of its run.
    mesh.Button("DecButton", "-", track, px - half - 42.0f, py, 32, 32);
    mesh.Button("IncButton", "+", track, px + half + 42.0f, py, 32, 32);
}

// What the help line says of each element under the mouse, by the
// element's name; "defaulttext" while the mouse is over none.
const char* const kOptionsDescriptions[][2] = {
    {"HSCROLLVOICE", "How loud the host speaks."},
    {"HSCROLLAUDIENCE", "How loud the audience cheers and groans."},
    {"HSCROLLMUSIC", "How loud the music plays."},
    {"HSCROLLEFFECTS", "How loud the buttons, cases and other effects sound."},
    {"CheckBox", "Turn the animated mouse cursor on or off (the game must be restarted)."},
    {"but_reset", "Clear every high-score table. You are asked first."},
    {"but_UPDATE", "Close the game and start the updater to look for a newer version."},
    {"but_ACCEPT", "Keep these settings and go back to the main menu."},
    {"defaulttext", "Point at a setting or a button to learn what it does."},
};

// The check box's tick: shown while the box is selected. The box plays the
// tick's "On" or "Off" as its own look changes.
CImage MakeTick(int size)
{
    CImage image = MakeFlat(size, size, 0x00000000u);
    CImage mark = MakeFlat(size, size, 0x00000000u);
    // Two strokes of a tick, a little thick, from the lower left corner.
    const float thickness = float(size) * 0.09f;
    const auto stroke = [&](float x0, float y0, float x1, float y1)
    {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const float dx = x1 - x0, dy = y1 - y0;
                const float t =
                    std::clamp(((float(x) - x0) * dx + (float(y) - y0) * dy) / (dx * dx + dy * dy),
                               0.0f, 1.0f);
                const float ex = float(x) - (x0 + t * dx), ey = float(y) - (y0 + t * dy);
                if (ex * ex + ey * ey <= thickness * thickness)
                    mark.texels[size_t(y * size + x)] = 0xFF30E040u;
            }
    };
    const float s = float(size);
    stroke(0.18f * s, 0.52f * s, 0.42f * s, 0.78f * s);
    stroke(0.42f * s, 0.78f * s, 0.84f * s, 0.2f * s);
    // A dark rim around the strokes so that the tick reads on any face.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx)
                {
                    const int sx = x + dx, sy = y + dy;
                    near = sx >= 0 && sy >= 0 && sx < size && sy < size &&
                           mark.texels[size_t(sy * size + sx)] != 0u;
                }
            const uint32_t ink = mark.texels[size_t(y * size + x)];
            image.texels[size_t(y * size + x)] = ink ? ink : near ? 0xFF102010u : 0x00000000u;
        }
    return image;
}

// A held look of the tick; held, so that the node does not fall back to
// its idle once the look has played.
CSequence TickPose(const std::string& name, float opacity)
{
    return CSequence{name, 0.5f, 1, {CKey{0, 0, 0, 1.0f, opacity}}};
}

bool BuildOptionsMesh(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Node("node_background", -1, 400, 300, 800, 600,
              {MakePanel(64, 64, 0xFF283850u, 0xFF0A1018u, 0xFF405878u)});
    const int main = mesh.Group("ButG_Main");
    mesh.TextField("textfield_title", main, 400, 50, 400, 50,
                   "justification=centered\r\ndefault_text=Options");
    AddOptionsSlider(mesh, main, "HSCROLLVOICE", "Host voice", 110);
    AddOptionsSlider(mesh, main, "HSCROLLAUDIENCE", "Audience", 170);
    AddOptionsSlider(mesh, main, "HSCROLLMUSIC", "Music", 230);
    AddOptionsSlider(mesh, main, "HSCROLLEFFECTS", "Effects", 290);
    mesh.TextField("textfield_CheckBox_label", main, 162, 355, 180, 30,
                   "justification=right\r\ndefault_text=Animated cursor");
    mesh.Button("CheckBox", "", main, 300, 355, 36, 36,
                "ParentID=node_checkmark\r\nParentNormal=Off\r\nParentOver=Off\r\n"
                "ParentSelected=On\r\nParentSelectedOver=On");
    // The tick over the box, out of the group so that it takes no clicks;
    // clear until the box is selected.
    const int tick =
        mesh.Node("node_checkmark", -1, 300, 352, 34, 34, {MakeTick(64)}, "",
                  {TickPose("idle", 0.0f), TickPose("Off", 0.0f), TickPose("On", 1.0f)});
    mesh.Mesh().nodes[size_t(tick)].x = -3.0f;
    // The longer words on wider faces, clear of their edges.
    mesh.Button("but_reset", "Reset High Scores", main, 400, 420, 310, 40);
    mesh.Button("but_UPDATE", "Update Game", main, 250, 480, 230, 44);
    // What the update button shows while the game hands over.
    mesh.Node("Update", main, 250, 512, 200, 16,
              {MakeLabelledPanel(200, 16, 0xFF60C060u, 0xFF306030u, 0xFFFFFFFFu,
                                 "Starting the updater")});
    mesh.Button("but_ACCEPT", "Accept", main, 550, 480, 200, 44);
    // Both lines inside the panel's border (from y 563).
    mesh.TextField("textfield_info", main, 360, 536, 600, 40,
                   "num_lines=2\r\nwrap_text\r\njustification=centered");
    mesh.TextField("textfield_Version", main, 680, 585, 220, 24, "justification=right");
    return mesh.Write(set, "data/ui/shell/options/options.mesh");
}

bool BuildOptions(CDataSet& set)
{
    if (!BuildOptionsMesh(set))
        return false;
    for (const auto& entry : kOptionsDescriptions)
        set.SetSharedEntry("data/ui/shell/options/buttondescriptions.ini", "desc", entry[0],
                           entry[1]);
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
