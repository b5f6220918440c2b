// The keep-or-give game: a board of 24 cases with the list of the round's
// 24 values beside it, and a row of twelve cards for each side, each card
// turning over to show a value or the number of a closed case.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <string>
#include <vector>

namespace datagen
{
namespace
{
std::string GrassName(const char* prefix, int i)
{
    char name[48];
    std::snprintf(name, sizeof(name), "%s%02d", prefix, i);
    return name;
}

CCue GrassCue(const char* name, CCue::ESound sound, float f, float f2, float seconds)
{
    CCue c;
    c.name = name;
    c.sound = sound;
    c.frequency = f;
    c.frequency2 = f2;
    c.seconds = seconds;
    return c;
}

// The numbers of the 24 cases, "1" to "24".
std::vector<std::string> CaseNumbers()
{
    std::vector<std::string> numbers;
    for (int i = 1; i <= 24; ++i)
        numbers.push_back(std::to_string(i));
    return numbers;
}

// One side's row of cards at height y: each card a flip node holding its
// case-number and value faces. The row ends well before the side's total,
// which keeps the right end to itself however long its figure grows.
void GrassCards(CScreenMesh& mesh, int group, float y, const char* scoreLook)
{
    for (int k = 0; k < 12; ++k)
    {
        const float x = 60.0f + 50.0f * float(k);
        const int flip =
            mesh.Node(GrassName("node_flip_", k), group, x, y, 0, 0, {}, "",
                      {Still("idle"), Move("idle_over", 0, -20, 0, 0, 0.25f), Pose("over", 0, 0)});
        mesh.Node(GrassName("case_", k), flip, x, y, 44, 56,
                  LabelFrames("MULTITEXTURE_Case", CaseNumbers(), false, 44, 56),
                  "MULTITEXTURE_Case");
        mesh.Node(GrassName("node_value_", k), flip, x, y, 44, 56,
                  LabelFrames("MULTITEXTURE_Value", CaseValueLabels(), false, 44, 56),
                  "MULTITEXTURE_Value");
    }
    mesh.TextField("textfield_score", group, 710, y, 160, 30, scoreLook);
}

bool BuildGrass(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF1C3018u, 0xFF080E06u, 0xFF50A040u);
    mesh.Movie("movie_frame", -1, 400, 300, 800, 600);
    const int main = mesh.Group("ButG_Main");
    for (int i = 0; i < 24; ++i)
    {
        const float x = 220.0f + 60.0f * float(i % 6);
        const float y = 90.0f + 60.0f * float(i / 6);
        mesh.Node(GrassName("node_case_", i), main, x, y, 50, 46,
                  {MakeLabelledPanel(50, 46, 0xFF806020u, 0xFF503810u, 0xFFF0E0A0u,
                                     std::to_string(i + 1))});
    }
    // The value list comes before the side groups: the cards' faces share
    // its names, and a look-up in the game group finds the list first.
    for (int i = 0; i < 24; ++i)
    {
        const float x = i < 12 ? 60.0f : 740.0f;
        const float y = 60.0f + 24.0f * float(i % 12);
        mesh.Node(GrassName("node_value_", i), main, x, y, 100, 20,
                  LabelFrames("multitexture_values", CaseValueLabels(), false, 100, 20),
                  "multitexture_values");
        mesh.Node(GrassName("node_darken_", i), main, x, y, 100, 20, {MakeFlat(8, 8, 0xA0000000u)});
    }
    const int cases = mesh.Group("butg_cases", main);
    for (int i = 0; i < 24; ++i)
        mesh.Button(GrassName("but_", i), std::to_string(i + 1), cases,
                    220.0f + 60.0f * float(i % 6), 90.0f + 60.0f * float(i / 6), 50, 46);
    const int yours = mesh.Group("butg_yours", main);
    GrassCards(mesh, yours, 400, "justification=right");
    const int bankers = mesh.Group("butg_bankers", main);
    GrassCards(mesh, bankers, 480, "justification=right");
    mesh.TextField("textfield_rounds", bankers, 720, 540, 80, 30, "justification=centered");
    // Whose row and total each is, over the total at the row's end, and
    // what the lone number counts.
    mesh.Caption("node_caption_you", "You", main, 710, 372, 120, 24);
    mesh.Caption("node_caption_banker", "Banker", main, 710, 452, 120, 24);
    mesh.Caption("node_caption_round", "Round", main, 720, 512, 100, 24);
    // The two lists are the money in the cases, an opened case's darkened.
    mesh.Caption("node_caption_cases_left", "In the cases", main, 60, 36, 110, 20);
    mesh.Caption("node_caption_cases_right", "In the cases", main, 740, 36, 110, 20);
    mesh.Movie("moviebox_glow00", main, 400, 180, 400, 260);
    mesh.Movie("moviebox_left", main, 60, 200, 110, 300);
    mesh.Movie("moviebox_right", main, 740, 200, 110, 300);
    if (!mesh.Write(set, "data/ui/ingame/thegrassisalwaysgreener/thegrassisalwaysgreener.mesh"))
        return false;

    using S = CCue::ESound;
    return set.WriteBank("grass", {
                                      GrassCue("h_grs_start", S::kChirp, 330, 440, 0.6f),
                                      GrassCue("h_grs_first_case", S::kTone, 349, 0, 0.5f),
                                      GrassCue("h_grs_idle", S::kTone, 311, 0, 0.5f),
                                      GrassCue("h_grs_small_amount", S::kChirp, 392, 294, 0.5f),
                                      GrassCue("h_grs_large_amount", S::kChirp, 392, 523, 0.5f),
                                      GrassCue("h_grs_keep", S::kChirp, 440, 494, 0.4f),
                                      GrassCue("h_grs_give_away", S::kChirp, 440, 370, 0.4f),
                                      GrassCue("h_grs_last_case", S::kTone, 415, 0, 0.5f),
                                      GrassCue("h_grs_lose", S::kChirp, 330, 196, 0.7f),
                                      GrassCue("h_grs_between_rounds", S::kTone, 370, 0, 0.6f),
                                  });
}

const CBuilderRecord g_GrassRecord("Grass", BuildGrass);
} // namespace
} // namespace datagen
