// The case selection: twenty cases for practice and twenty for the
// tournament, the score, the game's description and the back drawer.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"
#include "tools/datagen/SoundTriggers.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace datagen
{
namespace
{
std::string Numbered(const char* prefix, int i)
{
    char name[48];
    std::snprintf(name, sizeof(name), "%s%02d", prefix, i);
    return name;
}

// A name on two lines, broken at the space nearest its middle (one line
// when it has no space).
std::string TwoLines(const std::string& name)
{
    size_t best = std::string::npos;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == ' ' &&
            (best == std::string::npos ||
             std::abs(int(i) * 2 - int(name.size())) < std::abs(int(best) * 2 - int(name.size()))))
            best = i;
    if (best == std::string::npos)
        return name;
    return name.substr(0, best) + "\n" + name.substr(best + 1);
}

// Case i on a board of five columns and four rows.
float CaseX(int i)
{
    return 200.0f + 100.0f * float(i % 5);
}
float CaseY(int i)
{
    return 170.0f + 80.0f * float(i / 5);
}

bool BuildBriefcaseSelect(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Node("node_background", -1, 400, 300, 800, 600,
              {MakePanel(64, 64, 0xFF283018u, 0xFF101408u, 0xFF506030u)});
    const int main = mesh.Group("ButG_Main");
    mesh.Node("node_animate", main, 400, 300, 0, 0, {}, "",
              {Still("idle_showing"), Slide("showing", 0, -600, 0.5f),
               Slide("out", 0, -600, 0.5f, true)});
    mesh.Node("node_cases", main, 400, 300, 0, 0, {}, "", {Fade("out", 1.0f, 0.0f, 0.4f)});
    // The panel of the hovered game's name, a practice's alone: it rests
    // beyond the screen's right edge until the practice cases show.
    mesh.Node("node_score", main, 650, 40, 260, 50,
              {MakePanel(64, 16, 0xFF402010u, 0xFF201008u, 0xFFE0C080u)}, "",
              {Pose("idle", -300, 0), Slide("intro", -300, 0, 0.4f), Still("showing"),
               Slide("out", -300, 0, 0.4f, true)});
    mesh.Movie("Moviebox_fg", main, 400, 300, 800, 600);
    // Practice comes first: the hover text searches the groups depth first.
    const int practice = mesh.Group("ButG_Practice", main);
    mesh.Movie("moviebox_00", practice, 400, 300, 560, 360);
    // A practice case starts game type i + 1: its face names the game. The
    // tournament's plain cases have the same size and place.
    for (int i = 0; i < 20; ++i)
        mesh.Button(Numbered("but_", i), TwoLines(GameTitle(size_t(i))), practice, CaseX(i),
                    CaseY(i), 92, 66);
    const int tournament = mesh.Group("ButG_Tournament", main);
    mesh.Movie("moviebox_master", tournament, 400, 300, 560, 360);
    // A tournament's case carries its number, and a question mark in its
    // corner while it is still closed: what game it holds is not known.
    for (int i = 0; i < 20; ++i)
    {
        mesh.Button(Numbered("but_", i), std::to_string(i + 1), tournament, CaseX(i), CaseY(i), 92,
                    66);
        const int mark =
            mesh.Node(Numbered("node_question_", i), tournament, CaseX(i) + 32, CaseY(i) - 20, 22,
                      22, {MakeLabelledPanel(22, 22, 0xFFB0A020u, 0xFF807010u, 0xFF202020u, "?")},
                      "", {Fade("showing", 0.0f, 1.0f, 0.3f)});
        mesh.Mesh().nodes[size_t(mark)].x = -1.0f; // in front of the case's face
    }
    // What the screen asks of the player, above the cases.
    mesh.Caption("node_tournament_title", "Select A Case", tournament, 400, 44, 360, 44);
    // Two short lines: a caption's picture is kept near square, and a long
    // thin one would blur.
    mesh.Caption("node_tournament_hint", "Each case holds\nyour next game", tournament, 400, 100,
                 300, 44, 0.8f);
    // The winnings and the games played, a line each.
    mesh.TextField("textfield_info", tournament, 400, 500, 600, 50,
                   "num_lines=2\r\njustification=centered");
    mesh.Button("BUT_BACK", "Back", main, 80, 560, 120, 40);
    mesh.TextField("textfield_score", main, 650, 40, 220, 32, "justification=centered");
    mesh.TextField("textfield_gamedescription", main, 400, 470, 600, 40,
                   "num_lines=2\r\nwrap_text\r\njustification=centered");
    mesh.Movie("moviebox_info", main, 400, 470, 620, 60);
    const float rise = 90.0f;
    const int back =
        mesh.Node("node_back", main, 400, 600, 420, 120,
                  {MakePanel(64, 32, 0xFF203060u, 0xFF101830u, 0xFFC0C0E0u)}, "",
                  {Pose("idle", 0, 0), Move("idle_expanded", 0, 0, 0, rise, 0.3f),
                   Pose("expanded", 0, rise), Move("expanded_idle", 0, rise, 0, 0, 0.3f)});
    mesh.ArrowButton("but_expand", true, back, 400, 555, 80, 24);
    mesh.ArrowButton("but_retract", false, back, 400, 555, 80, 24, "state=hidden");
    const char* const path = "data/ui/shell/briefcaseselect/briefcaseselect.mesh";
    if (!mesh.Write(set, path))
        return false;
    // The board sounds as it slides in and as the drawer opens.
    if (!WriteSoundTriggers(set, path,
                            {{"menu_slide_in", "showing", 0.05f, "node_animate"},
                             {"shell_ui_downclick", "idle_expanded", 0.0f, "node_back"}}))
        return false;

    auto cue = [](const char* name, CCue::ESound sound, float f, float f2, float seconds)
    {
        CCue c;
        c.name = name;
        c.sound = sound;
        c.frequency = f;
        c.frequency2 = f2;
        c.seconds = seconds;
        return c;
    };
    CCue music = cue("music_opening_cases", CCue::ESound::kPhrase, 220, 220, 4.0f);
    music.looping = true;
    music.music = true;
    music.seed = 300;
    return set.WriteBank("briefcaseselect",
                         {music, cue("h_free_play", CCue::ESound::kChirp, 330, 494, 0.6f),
                          cue("h_choose_game_idle", CCue::ESound::kTone, 294, 0, 0.5f)});
}

const CBuilderRecord g_BriefcaseSelectRecord("BriefcaseSelect", BuildBriefcaseSelect);
} // namespace
} // namespace datagen
