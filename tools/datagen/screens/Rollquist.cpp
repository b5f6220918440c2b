// Rollquist's board: five dice with a held marker and a hold button under
// each, the roll button, the twenty-entry score card, the texts, the six
// die-face clips (the game cannot run without them: a die takes its face
// only when its clip starts) and the game's own cues.
#include "platform/movie/MovieWriter.h"
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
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
constexpr int kRollquistClipSide = 64;
constexpr int kRollquistClipFrames = 8;

// The landed face of a die: its colour inside a black rim. The two faces
// that are no colour carry a sign as well, so that they stand apart from
// the four colours at a glance: the Banker's black face a gold rim and a
// dollar sign, the wild face the word "WILD" over stripes of the four
// colours it may stand for.
CImage MakeRollquistFace(int face)
{
    const int side = kRollquistClipSide;
    const int rim = side / 16;
    CImage image = MakeFlat(side, side, 0xFF000000u);
    for (int y = rim; y < side - rim; ++y)
        for (int x = rim; x < side - rim; ++x)
            image.texels[size_t(y) * size_t(side) + size_t(x)] =
                face == 6 ? kRollquistFaceColours[1 + (x * 4) / side] : kRollquistFaceColours[face];
    if (face == 5)
    {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (x < rim || y < rim || x >= side - rim || y >= side - rim)
                    image.texels[size_t(y) * size_t(side) + size_t(x)] = 0xFFD0A020u;
        DrawLabel(image, "$", 0.7f);
    }
    else if (face == 6)
        DrawLabel(image, "WILD", 0.45f);
    return image;
}

// A die tumbling onto its face: the first frames show a dark die with a
// band sweeping across it, the last ones the landed face.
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
    const CImage landed = MakeRollquistFace(face);
    std::vector<uint32_t> pixels(size_t(side) * size_t(side));
    for (int frame = 0; frame < kRollquistClipFrames; ++frame)
    {
        if (frame >= kRollquistClipFrames - 3)
            pixels = landed.texels;
        else
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    const int band = (x + y + frame * 16) % side;
                    pixels[size_t(y) * size_t(side) + size_t(x)] =
                        band < 12 ? 0xFFA0A0A0u : 0xFF404040u;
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

// The score card: the dice of each colour (blue, purple, yellow, red) a
// combination asks for, and what it pays.
struct CRollquistCombo
{
    int dice[4];
    const char* value;
};
constexpr CRollquistCombo kRollquistCard[20] = {
    {{2, 0, 0, 0}, "$1,000"},  {{0, 2, 0, 0}, "$1,000"},  {{0, 0, 2, 0}, "$1,000"},
    {{0, 0, 0, 2}, "$1,000"},  {{0, 2, 0, 1}, "$5,000"},  {{1, 0, 2, 0}, "$5,000"},
    {{2, 1, 0, 0}, "$5,000"},  {{1, 0, 1, 1}, "$5,000"},  {{0, 3, 0, 0}, "$5,000"},
    {{0, 0, 3, 0}, "$5,000"},  {{3, 0, 0, 0}, "$5,000"},  {{1, 0, 0, 3}, "$10,000"},
    {{2, 1, 0, 1}, "$10,000"}, {{1, 2, 1, 0}, "$10,000"}, {{1, 0, 2, 1}, "$10,000"},
    {{1, 1, 1, 1}, "$10,000"}, {{0, 5, 0, 0}, "$20,000"}, {{5, 0, 0, 0}, "$20,000"},
    {{0, 0, 0, 5}, "$20,000"}, {{0, 0, 5, 0}, "$20,000"}};

// Halfway from a colour to black: the chips of a combination already
// scored.
uint32_t RollquistDimmed(uint32_t colour)
{
    return 0xFF000000u | ((colour >> 1) & 0x7F7F7Fu);
}

// One look of a score-card entry shown w x h: a row of dice chips in the
// colours the combination asks for over its value, on a panel whose colour
// tells the look (0 open, 1 available, 2 available under the pointer,
// 3 used: dark, its chips dimmed, its value still there to read).
CImage MakeRollquistCardLook(const CRollquistCombo& combo, int look, float w, float h)
{
    static const uint32_t kPanels[4][3] = {{0xFF303A58u, 0xFF222A40u, 0xFF6070A0u},
                                           {0xFF2C7040u, 0xFF1E5030u, 0xFFFFFFFFu},
                                           {0xFF50C060u, 0xFF38A048u, 0xFFFFFFFFu},
                                           {0xFF301818u, 0xFF201010u, 0xFF404040u}};
    const int width = int(w * 2.0f);
    const int height = int(h * 2.0f);
    CImage image = MakePanel(width, height, kPanels[look][0], kPanels[look][1], kPanels[look][2]);
    const int chip = height * 3 / 10;
    const int gap = chip / 4;
    int count = 0;
    for (int dice : combo.dice)
        count += dice;
    int left = (width - (count * chip + (count - 1) * gap)) / 2;
    const int top = height / 10;
    for (int colour = 0; colour < 4; ++colour)
        for (int die = 0; die < combo.dice[colour]; ++die, left += chip + gap)
        {
            const uint32_t fill = look == 3 ? RollquistDimmed(kRollquistFaceColours[colour + 1])
                                            : kRollquistFaceColours[colour + 1];
            for (int y = 0; y < chip; ++y)
                for (int x = 0; x < chip; ++x)
                {
                    const bool edge = x < 2 || y < 2 || x >= chip - 2 || y >= chip - 2;
                    image.texels[size_t(top + y) * size_t(width) + size_t(left + x)] =
                        edge ? 0xFF000000u : fill;
                }
        }
    DrawLabelIn(image, combo.value, 0, top + chip, width, height - top - chip, 0.85f);
    return image;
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
    for (int i = 0; i < 20; ++i)
    {
        const float x = 160.0f + 120.0f * float(i % 5);
        const float y = 290.0f + 48.0f * float(i / 5);
        AddRollquistTarget(mesh, main, RollquistNodeName("but_scorecard_%02i", i), x, y, 110, 42);
        std::vector<CImage> looks;
        for (int look = 0; look < 4; ++look)
            looks.push_back(MakeRollquistCardLook(kRollquistCard[i], look, 110, 42));
        mesh.Node(RollquistNodeName("scorecard_%02i", i), main, x, y, 110, 42, std::move(looks),
                  i < 10 ? "multitexture_scorecard_01" : "multitexture_scorecard_02");
    }

    // The game's winnings, named by a caption to its left.
    mesh.Caption("node_caption_winnings", "Winnings", main, 470, 40, 120, 26);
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
