// The shared bank: the cues that more than one screen plays, and every cue
// of the shared families (crowd, general, the host's generic lines and the
// shell's clicks), whichever screen names them. No screen makes one again.
#include "tools/datagen/DataGen.h"

#include <cstdio>

namespace datagen
{
namespace
{
using S = CCue::ESound;

CCue Make(const char* name, S sound, float frequency, float frequency2, float seconds,
          uint32_t seed = 1)
{
    CCue cue;
    cue.name = name;
    cue.sound = sound;
    cue.frequency = frequency;
    cue.frequency2 = frequency2;
    cue.seconds = seconds;
    cue.seed = seed;
    return cue;
}

CCue Music(const std::string& name, float root, uint32_t seed)
{
    CCue cue = Make(name.c_str(), S::kPhrase, root, root, 4.0f, seed);
    cue.looping = true;
    cue.music = true;
    return cue;
}

bool BuildSharedSounds(CDataSet& set)
{
    std::vector<CCue> cues = {
        Make("shell_ui_rollover", S::kClick, 1800, 0, 0.06f),
        Make("shell_ui_downclick", S::kClick, 900, 0, 0.08f),
        Make("menu_slide_in", S::kChirp, 300, 900, 0.35f),
        // The crowd: noise of its own colour for each mood.
        Make("crowd_cheer", S::kNoise, 3000, 0, 1.2f, 11),
        Make("crowd_boo", S::kNoise, 400, 0, 1.0f, 12),
        Make("crowd_ok", S::kNoise, 1500, 0, 0.7f, 13),
        Make("crowd_okay", S::kNoise, 1600, 0, 0.7f, 14),
        Make("crowd_good", S::kNoise, 2200, 0, 0.9f, 15),
        Make("crowd_yell", S::kNoise, 2600, 0, 0.6f, 16),
        // The room's murmur under every mini-game.
        Make("crowd_loop", S::kNoise, 900, 0, 2.0f, 17),
        Make("gen_bust", S::kChirp, 400, 90, 0.6f),
        Make("gen_strike", S::kTone, 160, 0, 0.4f),
        Make("gen_deal", S::kChirp, 500, 1200, 0.5f),
        Make("gen_no_deal", S::kChirp, 700, 300, 0.5f),
        Make("gen_bank_offer", S::kTone, 660, 0, 0.5f),
        Make("gen_shuffle", S::kNoise, 5000, 0, 0.5f, 21),
        Make("gen_shuffle_stop", S::kClick, 600, 0, 0.1f),
        Make("gen_case_rollover", S::kClick, 2400, 0, 0.05f),
        Make("gen_level_complete", S::kChirp, 440, 880, 0.6f),
        Make("gen_game_complete", S::kChirp, 330, 990, 0.9f),
        Make("gen_win", S::kChirp, 520, 1040, 0.7f),
        Make("gen_lose", S::kChirp, 440, 220, 0.7f),
        Make("gen_dissapear", S::kChirp, 1200, 200, 0.25f),
        // The host's generic lines, as tones in place of speech.
        Make("h_generic_between_rounds", S::kTone, 392, 0, 0.6f),
        Make("h_generic_idle", S::kTone, 330, 0, 0.5f),
        Make("h_generic_good", S::kChirp, 392, 587, 0.5f),
        Make("h_generic_bad", S::kChirp, 392, 262, 0.5f),
    };
    for (CCue& cue : cues)
        if (cue.name == "crowd_loop")
            cue.looping = true;
    cues.push_back(Music("menu_music", 262.0f, 100));
    cues.back().looping = true;
    for (int i = 1; i <= 20; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "game_tune_%02d", i);
        cues.push_back(Music(name, 196.0f + 12.0f * float(i), uint32_t(200 + i)));
    }
    return set.WriteBank("shared", cues);
}

const CBuilderRecord g_SharedSoundsRecord("SharedSounds", BuildSharedSounds);
} // namespace
} // namespace datagen
