// KeyToSuccess: three keypads of 18, 27 and 36 keys on their stands (one per
// pair of rounds), the eight colour slots, the vault, keypad and key movie
// boxes, the prize board and the clock; its cues.
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/ScreenMesh.h"

#include <cstdio>
#include <string>

namespace datagen
{
namespace
{
// Key faces and slots by colour: light blue, green, blue, pink, purple, red.
const uint32_t kKeyColours[6] = {0xFF80C8F0u, 0xFF30B040u, 0xFF2040D0u,
                                 0xFFF080C0u, 0xFF8030B0u, 0xFFD02020u};

CCue KeyCue(const std::string& name, CCue::ESound sound, float frequency, float frequency2,
            float seconds)
{
    CCue cue;
    cue.name = name;
    cue.sound = sound;
    cue.frequency = frequency;
    cue.frequency2 = frequency2;
    cue.seconds = seconds;
    return cue;
}

bool BuildKeyToSuccess(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Backdrop(0xFF303018u, 0xFF0C0C06u, 0xFF909040u);
    const int main = mesh.Group("ButG_Main");
    mesh.Movie("moviebox_vault", main, 620, 200, 240, 200);
    mesh.Movie("moviebox_keypad", main, 330, 330, 440, 240);
    mesh.Movie("moviebox_key_moviescreen", main, 400, 300, 320, 240);
    for (int i = 0; i < 6; ++i)
        mesh.Movie("moviebox_key_0" + std::to_string(i), main, 110 + 70.0f * float(i), 520, 60, 60);
    // Faces: blank, hover, then a colour each (the seventh spare).
    std::vector<CImage> faces = {MakePanel(32, 32, 0xFF808080u, 0xFF505050u, 0xFFE0E0E0u),
                                 MakePanel(32, 32, 0xFFB0B0B0u, 0xFF808080u, 0xFFFFFFFFu)};
    for (uint32_t colour : kKeyColours)
        faces.push_back(MakeFlat(32, 32, colour));
    faces.push_back(MakeFlat(32, 32, 0xFFE0E060u));
    const int columns[3] = {6, 9, 9};
    const int keys[3] = {18, 27, 36};
    for (int p = 0; p < 3; ++p)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "butg_keypad_%02d", p);
        const int group = mesh.Group(name, main);
        const int stem = mesh.Node("node_stem", group, 330, 330, 440, 240,
                                   {MakePanel(32, 32, 0xFF303848u, 0xFF181C24u, 0xFF606880u)}, "",
                                   {Still("idle"), Fade("showing", 0.0f, 1.0f, 0.3f)});
        mesh.Mesh().nodes.back().x = 0.5f;
        const int rows = (keys[p] + columns[p] - 1) / columns[p];
        for (int i = 0; i < keys[p]; ++i)
        {
            const float px =
                330.0f + 46.0f * (float(i % columns[p]) - 0.5f * float(columns[p] - 1));
            const float py = 330.0f + 46.0f * (float(i / columns[p]) - 0.5f * float(rows - 1));
            std::snprintf(name, sizeof(name), "but_%02d", i);
            mesh.Button(name, stem, px, py, 42, 42);
            mesh.Mesh().nodes.back().x = 0.2f;
            std::snprintf(name, sizeof(name), "node_%02d", i);
            mesh.Node(name, stem, px, py, 38, 38, faces, "multitexture_Key");
            mesh.Mesh().nodes.back().x = -0.3f;
        }
    }
    // Slots: two spare frames, a colour each (the seventh spare), and the
    // empty slot last.
    std::vector<CImage> flair = {MakeFlat(16, 16, 0xFF404040u), MakeFlat(16, 16, 0xFF404040u)};
    for (uint32_t colour : kKeyColours)
        flair.push_back(MakeFlat(16, 16, colour));
    flair.push_back(MakeFlat(16, 16, 0xFFE0E060u));
    flair.push_back(MakePanel(16, 16, 0xFF202020u, 0xFF202020u, 0xFFA0A0A0u));
    for (int i = 0; i < 8; ++i)
        mesh.Node("colorbox_0" + std::to_string(i), main, 150 + 40.0f * float(i), 100, 32, 32,
                  flair, "multitexture_flair");
    // The prize in words under its caption, right of the keypads' stand
    // (to x 550): frame 0 is the prize not yet
    // known (it follows the time left when the vault opens), then one frame
    // for each value from $1 up.
    std::vector<std::string> prizes = CaseValueLabels();
    prizes[0] = "?";
    mesh.Caption("node_caption_prize", "Prize", main, 650, 338, 120, 28);
    mesh.Node("node_values", main, 650, 375, 180, 46,
              LabelFrames("multitexture_values", prizes, false, 180, 46), "multitexture_values");
    // The clock under its caption; the game aligns it left, so its field is
    // only as wide as "120.00" to stand in the caption's middle.
    mesh.Caption("node_caption_timer", "Seconds Left", main, 650, 430, 180, 28);
    mesh.TextField("textfield_timer", main, 655, 465, 110, 40);
    if (!mesh.Write(set, "data/ui/ingame/keytosuccess/keytosuccess_new.mesh"))
        return false;

    using S = CCue::ESound;
    std::vector<CCue> cues = {
        KeyCue("key_find_key", S::kChirp, 660, 1320, 0.3f),
        KeyCue("key_out_of_time", S::kChirp, 600, 150, 0.7f),
        KeyCue("Key_open_case", S::kChirp, 330, 990, 0.8f),
        KeyCue("h_key_find", S::kChirp, 392, 587, 0.5f),
        KeyCue("h_key_lose", S::kChirp, 349, 175, 0.6f),
        KeyCue("h_key_long_time_no_key", S::kTone, 294, 0, 0.5f),
        KeyCue("h_key_between_rounds", S::kTone, 370, 0, 0.5f),
    };
    for (int call : {30, 20, 10, 5, 4, 3, 2, 1, 0})
        cues.push_back(KeyCue("h_key_time_" + std::to_string(call), S::kTone,
                              300.0f + 10.0f * float(call), 0, 0.3f));
    return set.WriteBank("keytosuccess", cues);
}

const CBuilderRecord g_KeyToSuccessRecord("KeyToSuccess", BuildKeyToSuccess);
} // namespace
} // namespace datagen
