// The spinner game: the pie of 24 slices round the spinner, the nub that
// swings beside the spin button, the lamp, the texts; the fly-in text for a
// spin's winnings; the tuning of the six rounds and the game's own cues.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace datagen
{
namespace
{
// Frames of a slice: money, under the pointer, a bust under the pointer,
// four steps of an added bust appearing, a bust.
constexpr int kPieSliceFrames = 8;
// One turn of the spinner, in seconds at speed 1.
constexpr float kPieTurn = 2.0f;

// The slices' pictures: a money slice (its amount is the slice's text),
// the same lit, then the bust frames with the word written on them, the
// appearing steps going from the money slice's colour to the bust's.
uint32_t PieBlend(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const float x = float(a >> shift & 0xFF) * (1.0f - t) + float(b >> shift & 0xFF) * t;
        out |= uint32_t(std::lround(x)) << shift;
    }
    return out;
}

std::vector<CImage> PieSliceFrames()
{
    constexpr uint32_t kMoney = 0xFF2C8040u;
    constexpr uint32_t kLit = 0xFF50C060u;
    constexpr uint32_t kBust = 0xFFC02020u;
    std::vector<CImage> frames = {
        MakePanel(112, 56, kMoney, PieBlend(kMoney, 0xFF000000u, 0.4f), 0xFFFFFFFFu),
        MakePanel(112, 56, kLit, kMoney, 0xFFFFF0A0u)};
    for (int f = 2; f < kPieSliceFrames; ++f)
    {
        // Frame 2 is the bust under the pointer; 3 to 6 appear; 7 stands.
        const float share = f == 2 || f == kPieSliceFrames - 1 ? 1.0f : float(f - 2) / 5.0f;
        const uint32_t colour = PieBlend(kMoney, kBust, share);
        CImage face = MakePanel(112, 56, colour, PieBlend(colour, 0xFF000000u, 0.4f),
                                f == 2 ? 0xFFFFF0A0u : 0xFFFFFFFFu);
        DrawLabel(face, "BUST");
        frames.push_back(std::move(face));
    }
    return frames;
}

bool BuildPieBoard(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF402018u, 0xFF100806u, 0xFFA06030u);
    const float cx = 300.0f;
    const float cy = 300.0f;
    // Slices 52 pixels wide, a little less than their spacing on the
    // circle (2 pi r / 24), so that neither they nor their amounts overlap.
    const float radius = 220.0f;
    const float kPi = 3.14159265f;
    const std::vector<CImage> slices = PieSliceFrames();
    for (int i = 0; i < 24; ++i)
    {
        // Slice 0 at the top, then clockwise.
        const float angle = float(i) * 2.0f * kPi / 24.0f;
        const float x = cx + radius * std::sin(angle);
        const float y = cy - radius * std::cos(angle);
        char name[32];
        std::snprintf(name, sizeof(name), "node_value_%02d", i);
        const int slice = mesh.Node(name, -1, x, y, 52, 28, slices, "multitexture_values");
        std::snprintf(name, sizeof(name), "textfield_%02d", i);
        mesh.TextField(name, slice, x, y, 48, 20, "justification=centered");
    }
    mesh.Node("Spinner", -1, cx, cy, 40, 120,
              {MakePanel(16, 64, 0xFFE0E0E0u, 0xFF808080u, 0xFF202020u)}, "",
              {CSequence{"Spin", kPieTurn, 1, {{0.0f, 0, 0, 1, 1}, {kPieTurn, 0, 0, 1, 1}}}});
    mesh.Node("node_nub", -1, 650, 420, 30, 30,
              {MakePanel(16, 16, 0xFFFFD040u, 0xFFC08020u, 0xFF000000u)}, "",
              {Move("animate", -40, 0, 40, 0, 1.0f)});
    mesh.Node("node_indicator", -1, 650, 120, 40, 40,
              CScreenMesh::Frames("multitexture_indicator", 2, 16, 16), "multitexture_indicator");
    mesh.Button("but_spin", "Spin", -1, 650, 500, 140, 56);
    mesh.Caption("node_caption_winnings", "Winnings", -1, 650, 170, 140, 26);
    mesh.TextField("textfield_score", -1, 650, 200, 220, 40, "justification=centered");
    // The counts, each after the words that say what it counts.
    mesh.Caption("node_caption_spins", "Spins Left", -1, 615, 270, 120, 30);
    mesh.TextField("textfield_Spins", -1, 715, 270, 70, 40, "justification=centered");
    mesh.Caption("node_caption_round", "Round", -1, 615, 330, 120, 30);
    mesh.TextField("textfield_round", -1, 715, 330, 70, 40, "justification=centered");
    return mesh.Write(set, "data/ui/ingame/pieceofthepie/pieceofthepie.mesh");
}

bool BuildPieFlyin(CDataSet& set)
{
    CScreenMesh mesh;
    const int node = mesh.Node("node_textfield_animated", -1, 300, 300, 0, 0, {}, "",
                               {Move("animate", 0, 0, 0, 120, 1.0f)});
    mesh.TextField("textfield_animated", node, 300, 300, 300, 60, "justification=centered");
    return mesh.Write(set, "data/ui/ingame/pieceofthepie/text_flyin.mesh");
}

// Money values per round (0 makes a bust), spins and busts.
struct PieRound
{
    int values[4];
    int spins;
    int busts;
};

const PieRound kPieRounds[6] = {
    {{100, 500, 1000, 2500}, 3, 2},        {{500, 1000, 5000, 10000}, 3, 2},
    {{1000, 5000, 10000, 25000}, 2, 3},    {{5000, 10000, 25000, 50000}, 2, 3},
    {{10000, 25000, 50000, 100000}, 1, 4}, {{25000, 50000, 100000, 250000}, 1, 4},
};

bool BuildPieTuning(CDataSet& set)
{
    std::vector<std::pair<std::string, std::string>> keys;
    char key[64];
    for (int r = 0; r < 6; ++r)
    {
        for (int v = 0; v < 4; ++v)
        {
            std::snprintf(key, sizeof(key), "Value_Round_%d_%d", r, v);
            keys.emplace_back(key, std::to_string(kPieRounds[r].values[v]));
        }
        std::snprintf(key, sizeof(key), "Round_%d_NumSpins", r);
        keys.emplace_back(key, std::to_string(kPieRounds[r].spins));
        std::snprintf(key, sizeof(key), "round_%d_add_busts", r);
        keys.emplace_back(key, std::to_string(kPieRounds[r].busts));
    }
    return set.WriteText("data/ui/ingame/pieceofthepie/pie.ini", MakeIniText({{"gamerules", keys}}),
                         EKind::kText);
}

CCue PieCue(const char* name, CCue::ESound sound, float f, float f2, float seconds)
{
    CCue cue;
    cue.name = name;
    cue.sound = sound;
    cue.frequency = f;
    cue.frequency2 = f2;
    cue.seconds = seconds;
    return cue;
}

bool BuildPie(CDataSet& set)
{
    if (!BuildPieBoard(set) || !BuildPieFlyin(set) || !BuildPieTuning(set))
        return false;
    using S = CCue::ESound;
    std::vector<CCue> cues = {
        PieCue("pie_spin", S::kClick, 2000, 0, 0.03f),
        PieCue("pie_click_spin", S::kClick, 1200, 0, 0.08f),
        PieCue("pie_money", S::kChirp, 660, 1320, 0.4f),
    };
    // The host's lines, as tones in place of speech.
    const char* const lines[] = {
        "h_pie_start",        "h_pie_spin",        "h_pie_idle",          "h_pie_close_one",
        "h_pie_good_2spin",   "h_pie_good_1spin",  "h_pie_good_comment",  "h_pie_bust",
        "h_pie_lose_r1",      "h_pie_lose_big_r2", "h_pie_lose_small_r2", "h_pie_win_big_r1",
        "h_pie_win_small_r1", "h_pie_win_big_r2",  "h_pie_win_small_r2",  "h_pie_between_rounds",
    };
    float pitch = 294.0f;
    for (const char* line : lines)
    {
        cues.push_back(PieCue(line, S::kTone, pitch, 0, 0.4f));
        pitch += 11.0f;
    }
    return set.WriteBank("pie", cues);
}

const CBuilderRecord g_PieRecord("Pie", BuildPie);
} // namespace
} // namespace datagen
