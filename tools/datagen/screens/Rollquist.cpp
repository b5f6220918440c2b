// Rollquist's board: five dice with a held marker and a hold button under
// each, the roll button, the twenty-entry score card, the texts, the six
// die-face clips (the game cannot run without them: a die takes its face
// only when its clip starts) and the game's own cues.
#include "platform/movie/MovieWriter.h"
#include "tools/datagen/ScreenMesh.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace datagen
{
namespace
{
std::string RollquistNodeName(const char* format, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// Face colours by face 1..6: blue, purple, yellow, red, the Banker's black
// and gold, the wild die's white.
constexpr uint32_t kRollquistFaceColours[7] = {0,           0xFF2050E0u, 0xFF8030C0u, 0xFFE0D020u,
                                               0xFFD02020u, 0xFF181818u, 0xFFF0F0F0u};
constexpr int kRollquistClipSide = 32;
constexpr int kRollquistClipFrames = 8;

// A die tumbling onto its face: the first frames show a dark die with a
// band sweeping across it, the last ones the face colour with a rim (the
// Banker's die a gold one, the wild die stripes of the four colours).
std::vector<uint8_t> MakeRollquistFaceClip(int face)
{
    platform::MovieWriterOptions options;
    options.codec = platform::MovieCodec::Ffv1;
    options.width = kRollquistClipSide;
    options.height = kRollquistClipSide;
    options.rateNumerator = 30;
    auto writer = platform::MovieWriter::Create(options);
    if (!writer)
        return {};
    const int side = kRollquistClipSide;
    std::vector<uint32_t> pixels(size_t(side) * size_t(side));
    for (int frame = 0; frame < kRollquistClipFrames; ++frame)
    {
        const bool landed = frame >= kRollquistClipFrames - 3;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const bool rim = x < 2 || y < 2 || x >= side - 2 || y >= side - 2;
                uint32_t colour = 0xFF404040u;
                if (!landed)
                {
                    const int band = (x + y + frame * 8) % side;
                    colour = band < 6 ? 0xFFA0A0A0u : 0xFF404040u;
                }
                else if (rim)
                    colour = face == 5 ? 0xFFD0A020u : 0xFF000000u;
                else if (face == 6)
                    colour = kRollquistFaceColours[1 + (x * 4) / side];
                else
                    colour = kRollquistFaceColours[face];
                pixels[size_t(y) * size_t(side) + size_t(x)] = colour;
            }
        if (!writer->AddFrame(pixels.data(), uint32_t(side) * 4u))
            return {};
    }
    std::vector<uint8_t> bytes;
    if (!writer->Finish(bytes))
        return {};
    return bytes;
}

bool WriteRollquistClips(CDataSet& set)
{
    static const char* const kNames[7] = {nullptr, "blue",   "purple", "yellow",
                                          "red",   "banker", "wild"};
    for (int face = 1; face <= 6; ++face)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<uint8_t> clip = MakeRollquistFaceClip(face);
        if (clip.empty())
            return set.Fail(std::string("the movie writer refused the ") + kNames[face] +
                            " die's clip");
        set.AddTime(
            EKind::kTexture,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!set.WriteBytes(std::string("data/ui/ingame/rollquist/bink/dice_") + kNames[face] +
                                ".bik",
                            clip, EKind::kTexture))
            return false;
    }
    return true;
}

// A clear click target behind an element that shows the look.
void AddRollquistTarget(CScreenMesh& mesh, int parent, const std::string& name, float x, float y,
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

bool BuildRollquistMesh(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF183030u, 0xFF060C0Cu, 0xFF40A0A0u);
    const int main = mesh.Group("ButG_Main");
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"moviebox_effects_00", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"moviebox_title", 400.0f, 40.0f, 320.0f, 50.0f}})
    {
        const int node = mesh.Movie(name, main, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }

    // The dice: a face clip, the held marker under it, the hold button
    // under that.
    for (int i = 0; i < 5; ++i)
    {
        const float x = 160.0f + 100.0f * float(i);
        mesh.Movie(RollquistNodeName("moviebox_dice_%02i", i), main, x, 150, 80, 80);
        const int held =
            mesh.Movie(RollquistNodeName("moviebox_held_%02i", i), main, x, 202, 80, 14);
        // Shown only while the die is held: a gold bar.
        mesh.Mesh().nodes[size_t(held)].frames = {MakeFlat(8, 8, 0xFFE0B020u)};
        mesh.Button(RollquistNodeName("but_hold_%02i", i), "Hold", main, x, 232, 80, 30);
    }
    // The roll button, and under it (clear of it) the rolls left.
    mesh.Button("but_roll", "Roll", main, 700, 160, 110, 56);

    // The score card: four rows of five, each entry a node with its four
    // looks (open, available, available under the pointer, used) over a
    // clear click target.
    const std::vector<CImage> looks = {MakePanel(64, 32, 0xFF283048u, 0xFF283048u, 0xFF6070A0u),
                                       MakePanel(64, 32, 0xFF2C7040u, 0xFF2C7040u, 0xFFFFFFFFu),
                                       MakePanel(64, 32, 0xFF60E070u, 0xFF60E070u, 0xFFFFFFFFu),
                                       MakePanel(64, 32, 0xFF602020u, 0xFF602020u, 0xFF303030u)};
    for (int i = 0; i < 20; ++i)
    {
        const float x = 160.0f + 120.0f * float(i % 5);
        const float y = 290.0f + 48.0f * float(i / 5);
        AddRollquistTarget(mesh, main, RollquistNodeName("but_scorecard_%02i", i), x, y, 110, 42);
        mesh.Node(RollquistNodeName("scorecard_%02i", i), main, x, y, 110, 42, looks,
                  i < 10 ? "multitexture_scorecard_01" : "multitexture_scorecard_02");
    }

    mesh.TextField("textfield_score", main, 620, 40, 200, 36, "justification=centered");
    mesh.TextField("textfield_turns", main, 150, 40, 240, 30, "justification=centered");
    // Right of the last hold button (x 600) and under the roll button.
    mesh.TextField("textfield_rolls", main, 700, 206, 180, 24, "justification=centered");
    mesh.TextField("textfield_description", main, 400, 95, 560, 32, "justification=centered");
    return mesh.Write(set, "data/ui/ingame/rollquist/rollquist.mesh");
}

CCue RollquistLine(const char* name, float frequency, float frequency2)
{
    CCue cue;
    cue.name = name;
    cue.sound = CCue::ESound::kChirp;
    cue.frequency = frequency;
    cue.frequency2 = frequency2;
    cue.seconds = 0.5f;
    return cue;
}

bool BuildRollquist(CDataSet& set)
{
    if (!BuildRollquistMesh(set) || !WriteRollquistClips(set))
        return false;
    CCue roll;
    roll.name = "dice_roll";
    roll.sound = CCue::ESound::kNoise;
    roll.frequency = 2400.0f;
    roll.seconds = 0.4f;
    roll.seed = 41;
    CCue wild;
    wild.name = "dice_wild";
    wild.sound = CCue::ESound::kChirp;
    wild.frequency = 660.0f;
    wild.frequency2 = 1320.0f;
    wild.seconds = 0.3f;
    // The host's lines of this game; the crowd, the shuffle, the clicks and
    // the generic lines are the shared bank's.
    return set.WriteBank(
        "rollquist",
        {roll, wild, RollquistLine("h_dice_between_rounds", 392, 494),
         RollquistLine("h_dice_last_turn", 440, 349),
         RollquistLine("h_dice_after_first_roll", 330, 392),
         RollquistLine("h_dice_good_4_kind", 392, 587), RollquistLine("h_dice_wild", 523, 659),
         RollquistLine("h_dice_banker_dice", 262, 220),
         RollquistLine("h_dice_last_roll_idle", 294, 330), RollquistLine("h_dice_bad", 349, 233),
         RollquistLine("h_dice_3_rolls_idle", 330, 294), RollquistLine("h_dice_idle", 294, 262),
         RollquistLine("h_dice_no_rolls_idle", 262, 294), RollquistLine("h_dice_5_kind", 440, 880),
         RollquistLine("h_dice_good", 392, 523), RollquistLine("h_dice_4_kind", 440, 659),
         RollquistLine("h_dice_pair", 349, 440)});
}

const CBuilderRecord g_RollquistRecord("Rollquist", BuildRollquist);
} // namespace
} // namespace datagen
