// AtoZ's board: twenty letter tiles in two rows of ten, the keyboard of 26
// letters, the strike letters B A N K E R, the solve box with its answer
// field, the cash, round and price texts; the tuning with the phrases, and
// the host's lines of the game.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace datagen
{
namespace
{
std::string AtoZNodeName(const char* format, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

bool BuildAtoZMesh(CDataSet& set)
{
    CScreenMesh mesh;
    // Dim: the strike letters show their idle look over it.
    mesh.Backdrop(0xFF1C1428u, 0xFF08060Cu, 0xFF342650u);
    const int main = mesh.Group("ButG_Main");
    // The movie boxes lie far behind the board: clear until a clip plays.
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"Moviebox_background", 400.0f, 300.0f, 800.0f, 600.0f},
          std::tuple{"Moviebox_background_lower", 400.0f, 420.0f, 800.0f, 200.0f},
          std::tuple{"Moviebox_background_upper", 400.0f, 170.0f, 800.0f, 200.0f},
          std::tuple{"Moviebox_background_solvebox", 400.0f, 300.0f, 420.0f, 60.0f},
          std::tuple{"Moviebox_fg", 400.0f, 300.0f, 800.0f, 600.0f}})
    {
        const int node = mesh.Movie(name, main, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }

    // The tiles: a dash marks a hidden letter, the field shows it once
    // uncovered.
    for (int i = 0; i < 20; ++i)
    {
        const float x = 130.0f + 60.0f * float(i % 10);
        const float y = i < 10 ? 160.0f : 230.0f;
        mesh.Node(AtoZNodeName("node_dash_%02i", i), main, x, y + 22.0f, 40, 6,
                  {MakeFlat(8, 8, 0xFFE0E0E0u)});
        mesh.TextField(AtoZNodeName("textfield_%02i", i), main, x, y, 50, 50,
                       "justification=centered");
    }

    // The keyboard, each key showing its letter, with a movie box behind
    // each for its spin (no clip plays there in this data set: the keys
    // carry their letters themselves).
    const int letters = mesh.Group("ButG_Letters", main);
    for (int letter = 0; letter < 26; ++letter)
    {
        const float x = 100.0f + 50.0f * float(letter % 13);
        const float y = letter < 13 ? 370.0f : 420.0f;
        mesh.Button(AtoZNodeName("but_%c", 'a' + letter), std::string(1, char('A' + letter)),
                    letters, x, y, 44, 40);
        const int box = mesh.Movie(AtoZNodeName("moviebox_%c", 'a' + letter), main, x, y, 44, 40);
        mesh.Mesh().nodes[size_t(box)].x = 6.0f;
    }

    // The strike letters, each red square showing its letter: dark while
    // idle (the letter still reads, so the player sees what six strikes
    // spell), lit once shown. The looks are frames of the node's own
    // pictures, not its opacity, so that a lit letter stands out.
    const std::vector<CSequence> strikeLooks = {ShowFrame("idle", 0), ShowFrame("idle_showing", 1),
                                                ShowFrame("showing", 1)};
    const char* const strikes[6] = {"B", "A", "N", "K", "E", "R"};
    for (int i = 0; i < 6; ++i)
    {
        const CImage lit =
            MakeLabelledPanel(44, 44, 0xFFF03030u, 0xFFB01818u, 0xFFFFFFFFu, strikes[i]);
        CImage dark = lit;
        for (uint32_t& texel : dark.texels)
            texel = (texel & 0xFF000000u) | ((texel >> 1) & 0x7F7F7Fu);
        mesh.Node(std::string("Node_Banker_") + strikes[i], main, 250.0f + 60.0f * float(i), 90, 44,
                  44, {dark, lit}, "", strikeLooks);
    }

    mesh.Button("but_solve", "Solve", main, 400, 300, 160, 40);
    const int answer = mesh.Group("ButG_Answer", main);
    mesh.TextField("textfield_answer", answer, 400, 300, 420, 40,
                   "editable\r\nnum_lines=1\r\njustification=centered");
    mesh.Button("but_submit", "Submit", answer, 650, 300, 70, 36);
    mesh.Button("but_cancel", "Cancel", answer, 730, 300, 70, 36);

    // Each figure after its caption, on one line.
    mesh.Caption("node_caption_cash", "Cash", main, 60, 40, 80, 30);
    mesh.TextField("textfield_score", main, 170, 40, 140, 36, "justification=left");
    mesh.Caption("node_caption_round", "Round", main, 670, 40, 90, 30);
    mesh.TextField("textfield_round", main, 740, 40, 50, 36, "justification=left");
    // The price of the letter under the pointer.
    mesh.Caption("node_caption_price", "Letter Price", main, 75, 300, 130, 30);
    mesh.TextField("textfield_lettercost", main, 205, 300, 110, 36, "justification=left");
    return mesh.Write(set, "data/ui/ingame/atoz/atoz.mesh");
}

// Phrases of our own: each fits two rows of ten tiles, "@" ending the
// first row.
const char* const kAtoZEasy[] = {"good@luck",   "open the@case", "big@money",
                                 "lucky@seven", "sunny@day",     "high@score",
                                 "gold@coins",  "fresh@bread",   "happy@hour"};
const char* const kAtoZMedium[] = {"quiet@harbour", "paper@lantern", "silver@spoon",
                                   "winter@garden", "rocket@fuel",   "copper@kettle"};
const char* const kAtoZHard[] = {"jigsaw@puzzle", "frozen@quartz", "wax@jukebox",
                                 "zephyr@squall", "bright@sphinx", "vortex@glyph"};

void AtoZPhraseKeys(std::vector<std::pair<std::string, std::string>>& keys, const char* prefix,
                    const char* const* phrases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        keys.emplace_back(prefix + std::to_string(i + 1), phrases[i]);
}

CCue AtoZLine(const char* name, float frequency, float frequency2)
{
    CCue cue;
    cue.name = name;
    cue.sound = CCue::ESound::kChirp;
    cue.frequency = frequency;
    cue.frequency2 = frequency2;
    cue.seconds = 0.5f;
    return cue;
}

bool BuildAtoZ(CDataSet& set)
{
    if (!BuildAtoZMesh(set))
        return false;
    std::vector<std::pair<std::string, std::string>> keys;
    const int cash[6] = {1000, 5000, 10000, 30000, 60000, 100000};
    for (int level = 1; level <= 6; ++level)
        keys.emplace_back("CashLevel" + std::to_string(level), std::to_string(cash[level - 1]));
    // Vowels and the common consonants cost more than the rare letters.
    keys.emplace_back("LetterCost1", "150,60,70,80,150,60,60,70,150,40,40,80,70,"
                                     "80,150,60,30,80,90,90,150,50,50,30,50,30");
    AtoZPhraseKeys(keys, "Easy", kAtoZEasy, std::size(kAtoZEasy));
    AtoZPhraseKeys(keys, "Medium", kAtoZMedium, std::size(kAtoZMedium));
    AtoZPhraseKeys(keys, "Hard", kAtoZHard, std::size(kAtoZHard));
    if (!set.WriteText("data/ui/ingame/atoz/atoz.ini", MakeIniText({{"GameData", keys}}),
                       EKind::kText))
        return false;
    // The host's lines of this game; the generic lines, the crowd and the
    // letter sounds are the shared bank's.
    return set.WriteBank("atoz", {AtoZLine("h_az_75_percent", 392, 587),
                                  AtoZLine("h_az_very_good", 440, 660),
                                  AtoZLine("h_az_good", 392, 494), AtoZLine("h_az_bad", 330, 262),
                                  AtoZLine("h_az_idle", 294, 330), AtoZLine("h_az_lose", 349, 175),
                                  AtoZLine("h_az_between_rounds_over", 440, 523),
                                  AtoZLine("h_az_between_rounds_under", 370, 330)});
}

const CBuilderRecord g_AtoZRecord("AtoZ", BuildAtoZ);
} // namespace
} // namespace datagen
