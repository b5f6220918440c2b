// Triggered sounds through the engine's sound manager on the null output
// device, with a bank of the sound tests' waves.
#include "effects/EffectKinds.h"
#include "effects/TriggeredSound.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/DataAttachments.h"
#include "mesh/ShadedMesh.h"
#include "platform/Audio.h"
#include "sound/SoundManDX8.h"
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Entries play in turn on the device: each fire's handle names the next
// cue; playTime ends each play so the next fire follows.
TEST(TriggeredSoundDevice, EntriesPlayInTurnOnTheNullDevice)
{
    // The bank is loaded below by its bare name, so the working directory has to stay on this
    // folder for the whole test.
    sound_test::ScopedWorkingDir dir;
    std::vector<sound_test::CueSpec> cues;
    for (int i = 0; i < 3; ++i)
    {
        const std::string file = "snd/e" + std::to_string(i) + ".wav";
        sound_test::WriteTestWave(dir.Path(), file);
        // Each cue holds a single wave of its own, so a cue number is enough to tell which entry
        // played.
        cues.push_back({"entry" + std::to_string(i), {{file, 1}}, ""});
    }
    sound_test::WriteBank(dir.Path(), "effects", cues);
    CSoundManDX8 sounds(nullptr, platform::AudioDevice::OpenDefault());
    ASSERT_TRUE(sounds.HasDevice());
    sounds.LoadBanks("effects", false);
    RegisterEffectKinds();
    {
        // The inner scope destroys the carrier and the mesh before the effect kinds are
        // unregistered and the sound manager goes away.
        CShadedMesh mesh;
        auto* point = static_cast<CEffectAttachPoint*>(CreateAttachPoint(AttachTypes::kEffect));
        point->m_Matrix.SetIdentity();
        // One tick of 0.04 falls short of the playTime of 0.05 and a second one passes it at 0.08.
        point->ParseProperties("type = sound, playTime = 0.05, maxCount = 4, filename0 = entry0, "
                               "filename1 = entry1, filename2 = entry2",
                               CAttachNodeShape());
        mesh.AddAttachPoint(point, false, -1);
        CAttachObjectCarrier carrier;
        ASSERT_TRUE(carrier.InitFromMesh(&mesh));
        auto* sound = dynamic_cast<CTriggeredSound*>(carrier.GetAttachedObjects().at(0));
        ASSERT_NE(sound, nullptr);
        std::vector<int32_t> played;
        // At most 40 ticks, 1.6 seconds in all; with too few fires by then the comparison below
        // fails instead of the loop running on.
        for (int i = 0; i < 40 && played.size() < 4; ++i)
        {
            const int32_t before = sound->GetPlayingHandle();
            carrier.Tick(0.04f);
            const int32_t handle = sound->GetPlayingHandle();
            // A new fire shows as a handle other than the one held before the tick, with -1
            // standing for no sound.
            if (handle != -1 && handle != before)
                played.push_back(sounds.GetSoundCue(handle));
        }
        // Four fires over three entries: the last must be entry0 again, which proves that the turn
        // wraps round.
        const std::vector<int32_t> expected = {sounds.FindCue("entry0"), sounds.FindCue("entry1"),
                                               sounds.FindCue("entry2"), sounds.FindCue("entry0")};
        EXPECT_EQ(played, expected);
        carrier.Release();
    }
    UnregisterEffectKinds();
}
