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
    mesh.Movie("moviebox_bg", -1, 400, 300, 800, 600);
    mesh.Movie("moviebox_title_bg", -1, 400, 70, 520, 100);
    mesh.Movie("moviebox_title", -1, 400, 70, 480, 80);
    const int main = mesh.Group("ButG_Main");
    const int full = mesh.Group("butg_fullscreen", main);
    mesh.Button("BUT_OKAY", "OK", full, 400, 540, 160, 44);
    mesh.TextField("textfield_initials", full, 300, 300, 160, 340, "num_lines=10");
    mesh.TextField("textfield_scores", full, 500, 300, 220, 340,
                   "num_lines=10\r\njustification=right");
    const int initials = mesh.Group("butg_initials", main);
    mesh.Button("BUT_OKAY", "OK", initials, 400, 400, 160, 44);
    mesh.TextField("textfield_initials", initials, 400, 300, 200, 50,
                   "editable\r\nnum_lines=1\r\njustification=centered");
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
