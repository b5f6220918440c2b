// The auction game's board: thirty values in three rows, the three drawn
// cases, both sides' consoles with their cash, the message window, the bid
// slider with its step buttons and the two bid buttons; its level of
// thirty case values and starting cash, and the host's lines of the game.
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
// The slider's track: the thumb slides this far either side of its centre.
constexpr float kMarketSlideReach = 140.0f;

std::string MarketNodeName(const char* format, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// The value frames, dimmed for the nodes under the board that stay when a
// slot's case is taken.
std::vector<CImage> MarketDimmed(std::vector<CImage> frames)
{
    for (CImage& frame : frames)
        for (uint32_t& texel : frame.texels)
            texel = (texel & 0xFF000000u) | ((texel >> 2) & 0x003F3F3Fu);
    return frames;
}

// The slider: a dark track picked over its whole length, a bright thumb
// whose "SlideMe" runs from the left end to the right one, and a step
// button at either end.
void AddMarketSlider(CScreenMesh& mesh, int main)
{
    constexpr float cx = 400.0f;
    constexpr float cy = 450.0f;
    CNode track;
    track.name = "HScrollAudience";
    track.width = 2.0f * kMarketSlideReach + 30.0f;
    track.height = 14.0f;
    track.frames = {MakePanel(32, 8, 0xFF202830u, 0xFF101418u, 0xFF607080u)};
    track.pick = true;
    track.properties.push_back(Props("scroll bar", "HScrollAudience"));
    const int bar = mesh.Add(track, main, cx, cy);

    CNode nub;
    nub.name = "nub";
    nub.width = 18.0f;
    nub.height = 34.0f;
    nub.x = -1.0f;
    nub.frames = {MakeFlat(8, 8, 0xFFF0C020u)};
    nub.properties.push_back(Props("node", "nub"));
    nub.sequences = {Move("SlideMe", kMarketSlideReach, 0, -kMarketSlideReach, 0, 1.0f)};
    mesh.Add(nub, bar, cx, cy);

    // One bid step down and up.
    mesh.Button("DecButton", "-", bar, cx - kMarketSlideReach - 50.0f, cy, 34, 30);
    mesh.Button("IncButton", "+", bar, cx + kMarketSlideReach + 50.0f, cy, 34, 30);
}

bool BuildMoneyMarketMesh(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Node("node_background", -1, 400, 300, 800, 600,
              {MakePanel(64, 64, 0xFF102030u, 0xFF040810u, 0xFF305070u)});
    // The movie boxes lie far behind the board: clear until a clip plays.
    for (const auto& [name, x, y, w, h] :
         {std::tuple{"moviebox_dealboard_upper", 400.0f, 130.0f, 760.0f, 150.0f},
          std::tuple{"moviebox_info", 400.0f, 350.0f, 300.0f, 110.0f},
          std::tuple{"moviebox_turnwindow", 400.0f, 200.0f, 320.0f, 34.0f},
          std::tuple{"moviebox_yourconsole", 130.0f, 350.0f, 200.0f, 110.0f},
          std::tuple{"moviebox_bankerconsole", 670.0f, 350.0f, 200.0f, 110.0f}})
    {
        const int node = mesh.Movie(name, -1, x, y, w, h);
        mesh.Mesh().nodes[size_t(node)].x = 8.0f;
    }
    const int main = mesh.Group("ButG_Main");
    const int board = mesh.Group("ButG_Dealboard");
    const int cases = mesh.Group("ButG_Cases");

    // The board: slot i at row i / 10, column i % 10; the dimmed value
    // under it shows once the slot's case was taken.
    // Each value in words, the market's first one none at all.
    std::vector<std::string> amounts = CaseValueLabels();
    amounts[0] = "$0";
    const std::vector<CImage> values = LabelFrames("multitexture_values", amounts, false, 64, 32);
    const std::vector<CImage> dimmed = MarketDimmed(values);
    for (int i = 0; i < 30; ++i)
    {
        const float x = 85.0f + 70.0f * float(i % 10);
        const float y = 80.0f + 40.0f * float(i / 10);
        mesh.Node(MarketNodeName("Node_%02i", i), board, x, y, 64, 32, values,
                  "multitexture_values");
        const int over = mesh.Node(MarketNodeName("Node_Over_%02i", i), main, x, y, 64, 32, dimmed,
                                   "multitexture_values");
        mesh.Mesh().nodes[size_t(over)].x = 0.5f;
    }

    // The cases up for auction show a question mark until they are drawn
    // (the levels hold no case of $0), then their values.
    std::vector<std::string> keyFaces = amounts;
    keyFaces[0] = "?";
    const int casesMovie = mesh.Movie("moviebox_cases", cases, 400, 250, 380, 80);
    mesh.Mesh().nodes[size_t(casesMovie)].x = 6.0f;
    for (int i = 0; i < 3; ++i)
        mesh.Node(MarketNodeName("Node_%02i", i), cases, 280.0f + 120.0f * float(i), 250, 100, 56,
                  LabelFrames("multitexture_key", keyFaces, false, 100, 60), "multitexture_key");

    // Each side's console lights up on its turn.
    for (const auto& [name, x] :
         {std::pair{"node_brighten_Player", 150.0f}, std::pair{"node_brighten_Banker", 650.0f}})
    {
        const int node =
            mesh.Node(name, main, x, 350, 200, 110,
                      {MakePanel(32, 32, 0xFF203040u, 0xFF102030u, 0xFF8090A0u)}, "",
                      {Fade("idle", 0.35f, 0.35f, 0.5f), Fade("brighten", 0.35f, 1.0f, 0.4f)});
        mesh.Mesh().nodes[size_t(node)].x = 3.0f;
    }

    // No round or bids-left line: the game is one round long and a side
    // may bid as often as it likes, so the count would only read 9999. Each
    // console's texts stay on its panel: the high bid breaks after its
    // label, so that a long amount keeps a line of its own.
    mesh.TextField("textfield_YourScore", main, 150, 320, 180, 30, "justification=centered");
    mesh.TextField("textfield_YourBid", main, 150, 370, 180, 30, "justification=centered");
    mesh.TextField("textfield_BankersScore", main, 650, 320, 180, 30, "justification=centered");
    mesh.TextField("textfield_HighBid", main, 650, 375, 180, 66,
                   "justification=centered\r\nnum_lines=3\r\nwrap_text");
    // Each console under the name of its side.
    mesh.Caption("node_caption_you", "You", main, 150, 277, 140, 30);
    mesh.Caption("node_caption_banker", "Banker", main, 650, 277, 140, 30);
    // The messages start clear of the cases above them (down to y 278).
    mesh.TextField("textfield_Message", main, 400, 362, 290, 100,
                   "justification=centered\r\nnum_lines=5");

    AddMarketSlider(mesh, main);
    mesh.Button("But_Placebid", "Place Bid", main, 300, 505, 150, 36);
    mesh.Button("But_Dontbid", "Don't Bid", main, 500, 505, 150, 36);
    return mesh.Write(set, "data/ui/ingame/moneymarket/moneymarket.mesh");
}

// Thirty cases of middling values, so that the order of the two sides
// usually stays open to the last auction; both start with the same cash.
bool BuildMoneyMarketLevel(CDataSet& set)
{
    const char* const rows[10] = {
        "10000 25000 50000",  "75000 100000 200000", "25000 50000 75000",  "100000 10000 50000",
        "200000 25000 75000", "50000 100000 10000",  "75000 25000 200000", "100000 50000 300000",
        "5000 75000 25000",   "1000 500000 100",
    };
    std::vector<std::pair<std::string, std::string>> keys;
    for (int r = 0; r < 10; ++r)
        keys.emplace_back("Level1_Row" + std::to_string(r + 1), rows[r]);
    keys.emplace_back("Level1_PlayerCash", "600000");
    keys.emplace_back("Level1_BankerCash", "600000");
    return set.WriteText("data/ui/ingame/moneymarket/moneymarket.ini",
                         MakeIniText({{"GameData", keys}}), EKind::kText);
}

CCue MarketCue(const char* name, CCue::ESound sound, float f, float f2, float seconds)
{
    CCue cue;
    cue.name = name;
    cue.sound = sound;
    cue.frequency = f;
    cue.frequency2 = f2;
    cue.seconds = seconds;
    return cue;
}

bool BuildMoneyMarket(CDataSet& set)
{
    if (!BuildMoneyMarketMesh(set) || !BuildMoneyMarketLevel(set))
        return false;
    using S = CCue::ESound;
    // The game's own effects and host lines; the crowd, the shuffle, the
    // rollover and the generic lines are the shared bank's.
    return set.WriteBank("moneymarket",
                         {
                             MarketCue("mm_place_bid", S::kClick, 900, 0, 0.1f),
                             MarketCue("mm_dont_bid", S::kClick, 500, 0, 0.1f),
                             MarketCue("h_mm_between_rounds", S::kTone, 370, 0, 0.5f),
                             MarketCue("h_mm_idle", S::kTone, 330, 0, 0.5f),
                             MarketCue("h_mm_good", S::kChirp, 392, 523, 0.5f),
                             MarketCue("h_mm_bad", S::kChirp, 392, 262, 0.5f),
                             MarketCue("h_mm_lose", S::kChirp, 330, 196, 0.6f),
                             MarketCue("h_mm_more_than_banker", S::kChirp, 440, 587, 0.5f),
                             MarketCue("h_mm_less_than_banker", S::kChirp, 440, 294, 0.5f),
                         });
}

const CBuilderRecord g_MoneyMarketRecord("MoneyMarket", BuildMoneyMarket);
} // namespace
} // namespace datagen
