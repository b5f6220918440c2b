// The high-score table, and the entry of a new high score's initials; the
// host's lines about the score.
#include "tools/datagen/ScreenMesh.h"

#include <string>

namespace datagen
{
namespace
{
bool BuildHighScores(CDataSet& set)
{
    CScreenMesh mesh;
    // The table covers the screen it opens over (the main menu at the end
    // of a tournament): an opaque backdrop behind everything of its own,
    // a little larger than the screen so that its edge rows are covered too.
    const int backdrop = mesh.Node("node_backdrop", -1, 400, 300, 810, 610,
                                   {MakePanel(64, 64, 0xFF3A2A58u, 0xFF0C0818u, 0xFFE0C060u)});
    mesh.Mesh().nodes[size_t(backdrop)].x = 6.0f;
    mesh.Movie("moviebox_bg", -1, 400, 300, 800, 600);
    mesh.Movie("moviebox_title_bg", -1, 400, 70, 520, 100);
    mesh.Movie("moviebox_title", -1, 400, 70, 480, 80);
    // The table opens when a tournament ends: it says so, with the
    // tournament's total (which the screen writes) above the table.
    mesh.TextField("textfield_title", -1, 400, 52, 480, 52,
                   "justification=centered\r\ndefault_text=Tournament Over");
    const int main = mesh.Group("ButG_Main");
    mesh.Caption("node_caption_total", "Your Total", main, 310, 104, 180, 32);
    mesh.TextField("textfield_total", main, 490, 104, 180, 34);
    // The table's heading, which the screen writes: the table shown is the
    // tournament length's.
    mesh.TextField("textfield_table", main, 400, 140, 420, 26, "justification=centered");
    const int full = mesh.Group("butg_fullscreen", main);
    mesh.Button("BUT_OKAY", "OK", full, 400, 540, 160, 44);
    mesh.TextField("textfield_initials", full, 300, 305, 160, 300, "num_lines=10");
    mesh.TextField("textfield_scores", full, 500, 305, 220, 300,
                   "num_lines=10\r\njustification=right");
    // The entry of a new score's initials: a panel over the foot of the
    // table, in front of the table's own OK (which waits, disabled, under
    // it), with the question, the box the initials are typed in and the
    // entry's OK.
    const int initials = mesh.Group("butg_initials", main);
    const int panel = mesh.Node("node_entry_panel", initials, 400, 515, 600, 120,
                                {MakePanel(64, 32, 0xFF284878u, 0xFF101C38u, 0xFFE0C060u)});
    mesh.Mesh().nodes[size_t(panel)].x = -3.0f;
    const int prompt = mesh.TextField("textfield_entry_prompt", initials, 400, 478, 560, 34,
                                      "justification=centered\r\n"
                                      "default_text=A new high score! Type your initials:");
    mesh.Mesh().nodes[size_t(prompt)].x = -5.0f;
    const int box = mesh.Node("node_entry_box", initials, 330, 530, 150, 46,
                              {MakePanel(32, 16, 0xFF000000u, 0xFF101010u, 0xFFFFFFFFu)});
    mesh.Mesh().nodes[size_t(box)].x = -4.0f;
    const int field = mesh.TextField("textfield_initials", initials, 330, 530, 140, 44,
                                     "editable\r\nnum_lines=1\r\njustification=centered");
    mesh.Mesh().nodes[size_t(field)].x = -5.0f;
    const int okay = mesh.Button("BUT_OKAY", "OK", initials, 500, 530, 140, 44);
    mesh.Mesh().nodes[size_t(okay)].x = -5.0f;
    if (!mesh.Write(set, "data/ui/popups/highscores/highscores.mesh"))
        return false;

    std::vector<CCue> cues;
    auto add = [&](const std::string& name, float f, float f2)
    {
        CCue c;
        c.name = name;
        c.sound = f2 > 0.0f ? CCue::ESound::kChirp : CCue::ESound::kTone;
        c.frequency = f;
        c.frequency2 = f2;
        // Host lines last as long as a short sentence.
        c.seconds = 2.0f;
        cues.push_back(c);
    };
    add("h_score_initials", 392, 0);
    add("h_score_low", 330, 220);
    add("h_score_bust", 262, 131);
    add("h_score_new_high", 392, 784);
    for (int place = 2; place <= 10; ++place)
        add("h_score_" + std::to_string(place), 300.0f + 20.0f * float(place), 0);
    return set.WriteBank("highscores", cues);
}

const CBuilderRecord g_HighScoresRecord("HighScores", BuildHighScores);
} // namespace
} // namespace datagen
