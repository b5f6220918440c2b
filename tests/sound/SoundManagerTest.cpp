/*
 * The sound manager from playing a cue to the mixed samples: handles, emitters, volume, fades,
 * pan, pausing and the end of sounds. The fixture writes a bank of constant waves, and the tests
 * load it into a manager with no device, the default device or a loopback. Fades advance by the
 * times passed to Tick, while a loopback voice advances only when frames are rendered. Tests that
 * measure sound therefore keep a raw pointer to the loopback device and read its output, and the
 * others look at the state of the active sounds.
 */
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "platform/Audio.h"
#include "sound/ActiveSound.h"
#include "sound/SoundBank.h"
#include "sound/SoundManDX8.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sound_test;

namespace
{
// The waves and the loopback device share this rate, so one rendered frame uses up one frame of a
// wave.
constexpr int kMixRate = 44100;
// The mixer dithers its 16-bit output: silence reads as a fraction of one.
constexpr double kDitherNoise = 2.0;
// Both layer cues use these settings. The shared layer makes one replace the other, the unequal
// fade times tell the two directions apart, and looping keeps the one-second waves from ending
// during the fade.
const std::string kLayer = "\t\t\tLayerID = 1\n\t\t\tFadeInTime = 0.5\n\t\t\tFadeOutTime = "
                           "1.0\n\t\t\tLooping = true\n";

// The typed null selects the constructor that takes a device; the one that takes a window opens
// the default output by itself.
std::unique_ptr<platform::AudioDevice> NoDevice()
{
    return nullptr;
}

class SoundManager : public ::testing::Test
{
protected:
    // Bank "s": a stereo and a mono wave of constant samples, as 2D, 3D,
    // looping 3D and fading cues.
    void SetUp() override
    {
        WaveSpec stereo;
        stereo.channels = 2;
        stereo.rate = kMixRate;
        // One second of a constant value: the mean level is then 10000 times the gain, wherever in
        // the wave it is measured.
        stereo.samples = ConstantSamples(kMixRate, 2, 10000);
        WriteBytes(m_Dir.Path() / "snd/stereo.wav", MakeWave(stereo));
        WaveSpec mono = stereo;
        mono.channels = 1;
        mono.samples = ConstantSamples(kMixRate, 1, 10000);
        WriteBytes(m_Dir.Path() / "snd/mono.wav", MakeWave(mono));
        const std::string in3D = "\t\t\t3DEnable = true\n\t\t\tMaxRange = 30.0\n";
        WriteText(m_Dir.Path() / "data/sounds/s.ini",
                  BankText({{"flat", {{"snd/stereo.wav", 1}}, ""},
                            {"point", {{"snd/mono.wav", 1}}, in3D},
                            {"pointloop", {{"snd/mono.wav", 1}}, in3D + "\t\t\tLooping = true\n"},
                            {"fading", {{"snd/stereo.wav", 1}}, "\t\t\tFadeOutTime = 2.0\n"},
                            {"wide", {{"snd/stereo.wav", 1}}, in3D + "\t\t\tLooping = true\n"},
                            {"layera", {{"snd/stereo.wav", 1}}, kLayer},
                            {"layerb", {{"snd/mono.wav", 1}}, kLayer}}));
    }

    // Mean absolute sample of one channel (0 left, 1 right) over the last
    // quarter of frames.
    static double Level(platform::AudioDevice& device, int channel = 0, int frames = 4096)
    {
        // Rendering moves the voices on, so two calls in a row measure successive stretches of
        // sound, not the same one.
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        device.RenderSamples(out.data(), frames);
        double sum = 0;
        // Of 4096 frames the first 3072 are skipped, which leaves out the ramp of a voice that has
        // just started and the tail of one just stopped. The channels are interleaved, so channel
        // must be 0 or 1.
        for (int i = frames * 3 / 4; i < frames; ++i)
            sum += std::abs(out[static_cast<size_t>(i * 2 + channel)]);
        return sum / (frames / 4);
    }

    ScopedWorkingDir m_Dir;
};
} // namespace

TEST_F(SoundManager, AccessorFollowsTheManagersLife)
{
    // Holds only if no manager is alive when the test begins; the inner block ends this one before
    // the last check.
    EXPECT_EQ(GetSoundMan(), nullptr);
    {
        CSoundManDX8 manager(nullptr, NoDevice());
        EXPECT_EQ(GetSoundMan(), &manager);
    }
    EXPECT_EQ(GetSoundMan(), nullptr);
}

TEST_F(SoundManager, WithoutADeviceEveryCallAnswersAndNothingPlays)
{
    CSoundManDX8 manager(nullptr, NoDevice());
    manager.LoadBanks(nullptr, true);
    // Banks load without a device too, so the -1 from PlayCue below comes from the missing device
    // and not from an unknown cue.
    const int32_t cue = manager.FindCue("flat");
    ASSERT_NE(cue, -1);
    EXPECT_EQ(manager.PlayCue(cue, 5, -1, 0, 0), -1);
    // 1 is the first handle a manager with a device gives out, so this asks about the likeliest
    // one.
    EXPECT_FALSE(manager.IsSoundAlive(1));
    EXPECT_EQ(manager.GetSoundCue(1), -1);
    EXPECT_EQ(manager.GetSoundOwner(1), -1);
    EXPECT_EQ(manager.CountPlayingSounds(), 0);
    manager.StopSound(1);
    manager.SetAudible(false);
    manager.Tick(nullptr, 0, 1.0);
}

TEST_F(SoundManager, TheDefaultDeviceOpensWithTheNullDriver)
{
    // The game's own constructor opens the default output.
    CSoundManDX8 manager(static_cast<platform::Window*>(nullptr), nullptr);
    EXPECT_TRUE(manager.HasDevice());
}

// The settings' "no 3D virtualisation" byte reaches the device: clear
// asks for head-related filtering, set refuses it; the device says which
// it does. Flat sounds keep both channels whole either way.
TEST_F(SoundManager, TheNo3DVirtualisationSettingSwitchesTheDevicesFiltering)
{
    for (uint8_t no3D : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(no3D));
        CSettings settings;
        settings.m_bNo3DVirtualization = no3D;
        {
            // The inner block destroys this manager and its device before the loopback device is
            // opened.
            CSoundManDX8 game(static_cast<platform::Window*>(nullptr), &settings);
            ASSERT_TRUE(game.HasDevice());
            EXPECT_EQ(game.GetDevice()->IsHrtfEnabled(), no3D == 0);
        }
        // A device opened otherwise is switched too.
        auto device = platform::AudioDevice::OpenLoopback(kMixRate);
        ASSERT_NE(device, nullptr);
        // The device starts in the opposite state to the one the setting asks for: filtering off
        // when no3D is 0, on when it is 1. The check after construction passes only if the manager
        // switched it.
        ASSERT_TRUE(device->SetHrtf(no3D != 0));
        platform::AudioDevice* mix = device.get();
        CSoundManDX8 manager(&settings, std::move(device));
        EXPECT_EQ(mix->IsHrtfEnabled(), no3D == 0);
        manager.LoadBanks("s", false);
        ASSERT_NE(manager.PlayCue(manager.FindCue("flat"), kNoEmitter, -1, 0, 0), -1);
        EXPECT_NEAR(Level(*mix, 0), 10000, 100);
        EXPECT_NEAR(Level(*mix, 1), 10000, 100);
    }
}

TEST_F(SoundManager, HandlesCountUpAndEmittersKeepTheirEntry)
{
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    ASSERT_TRUE(manager.HasDevice());
    manager.LoadBanks("s", false);
    const int32_t flat = manager.FindCue("flat");
    // A refused cue uses up no handle: the next play still gets 1.
    EXPECT_EQ(manager.PlayCue(-1, kNoEmitter, -1, 0, 0), -1);

    const int32_t a = manager.PlayCue(flat, 5, 42, 0, 0);
    const int32_t b = manager.PlayCue(flat, kNoEmitter, -1, 0, 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(manager.GetSoundOwner(a), 42);
    EXPECT_EQ(manager.GetSoundEmitter(a), 5);
    EXPECT_EQ(manager.GetSoundCue(b), flat);
    manager.StopSound(a);
    EXPECT_FALSE(manager.IsSoundAlive(a));
    std::vector<int32_t> listed;
    // The emitter's entry outlives its sounds: the call succeeds with an empty list instead of
    // reporting an unknown emitter.
    EXPECT_TRUE(manager.ListEmitterSounds(5, &listed));
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(manager.HasEmitter(5));
    manager.StopAllSounds();
    // Handles are not reused even when no sound is left, so an old handle cannot come to name a
    // newer sound.
    EXPECT_EQ(manager.PlayCue(flat, kNoEmitter, -1, 0, 0), 3);

    // A category at volume 0 plays nothing; raised again, it plays.
    manager.SetCategoryVolume(0, 0.0f);
    EXPECT_EQ(manager.PlayCue(flat, kNoEmitter, -1, 0, 0), -1);
    manager.SetCategoryVolume(0, 1.0f);
    EXPECT_EQ(manager.PlayCue(flat, kNoEmitter, -1, 0, 0), 4);
}

TEST_F(SoundManager, MutingHoldsUntilAudibleThenReappliesForTwentyTicks)
{
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    manager.LoadBanks("s", false);
    const int32_t handle = manager.PlayCue(manager.FindCue("flat"), kNoEmitter, -1, 0, 0);
    // The voice belongs to the active sound, so this pointer is good only while the handle is
    // alive.
    platform::AudioSource* voice = manager.FindActiveSound(handle)->m_Desc.m_pBuffer;
    ASSERT_NE(voice, nullptr);
    // Volumes are hundredths of a decibel below full level, so 0 is the loudest and not silence.
    EXPECT_EQ(voice->GetVolume(), 0);

    manager.SetAudible(false);
    EXPECT_EQ(voice->GetVolume(), platform::kAudioVolumeSilent);
    // A tick while muted must neither bring the volume back nor start the countdown.
    manager.Tick(nullptr, 0, 0.01);
    EXPECT_EQ(voice->GetVolume(), platform::kAudioVolumeSilent);
    EXPECT_EQ(manager.GetReapplyCountdown(), 0);

    manager.SetAudible(true);
    EXPECT_EQ(voice->GetVolume(), 0);
    EXPECT_EQ(manager.GetReapplyCountdown(), CSoundManDX8::kReapplyTicks);
    // Three ticks more than the countdown needs show that it stops at zero and does not run below
    // it.
    for (int i = 0; i < CSoundManDX8::kReapplyTicks + 3; ++i)
        manager.Tick(nullptr, 0, 0.02 + 0.001 * i);
    EXPECT_EQ(manager.GetReapplyCountdown(), 0);
}

TEST_F(SoundManager, FadeOutStepsAreBoundedPerTick)
{
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    manager.LoadBanks("s", false);
    const int32_t handle = manager.PlayCue(manager.FindCue("fading"), kNoEmitter, -1, 0, 0);
    // Gives the manager a first time to measure from; the next tick is then a step of ten seconds.
    manager.Tick(nullptr, 0, 0.0);
    manager.StopSound(handle);
    ASSERT_TRUE(manager.IsSoundAlive(handle));
    // A ten-second jump advances the two-second fade by half a second only.
    manager.Tick(nullptr, 0, 10.0);
    ASSERT_TRUE(manager.IsSoundAlive(handle));
    // The capped step of 0.5 s out of a 2 s fade takes off 0.25.
    EXPECT_FLOAT_EQ(manager.FindActiveSound(handle)->m_Desc.m_FadeLevel, 0.75f);
    // Each step of 0.5 s takes another 0.25, so the level reaches zero on the third; the fourth
    // leaves room for the removal.
    for (int i = 1; i <= 4; ++i)
        manager.Tick(nullptr, 0, 10.0 + 0.5 * i);
    EXPECT_FALSE(manager.IsSoundAlive(handle));
}

TEST(SoundVolumeLaw, FactorsToHundredthsOfADecibel)
{
    // The expected values fit -5000 * (1 - factor)^2, cut towards zero: 0.25 gives -5000 * 0.5625
    // = -2812.5, so -2812. The curve is even around 1, so a factor of 2 is as far down as the
    // formula goes at 0, but 0 itself is a special case, the silent -10000.
    const std::pair<float, int32_t> cases[] = {
        {0.0f, -10000}, {1.0f, 0}, {0.5f, -1250}, {2.0f, -5000}, {0.25f, -2812}};
    for (const auto& [factor, expected] : cases)
        EXPECT_EQ(VolumeToDirectSound(factor), expected) << factor;
    // The gain is 10^(-1250 / 2000), since 2000 hundredths of a decibel are a factor of ten in
    // amplitude.
    EXPECT_NEAR(platform::AudioVolumeToGain(-1250), 0.2371f, 0.0001f);
}

TEST_F(SoundManager, LoopbackPlaysTheSamplesAtTheirGain)
{
    auto device = platform::AudioDevice::OpenLoopback(kMixRate);
    ASSERT_NE(device, nullptr);
    // Taken before the move, as the local pointer is empty afterwards; the manager owns the device
    // from then on, so this is good only while the manager lives.
    platform::AudioDevice* mix = device.get();
    CSoundManDX8 manager(nullptr, std::move(device));
    manager.LoadBanks("s", false);
    manager.SetCategoryVolume(0, 0.5f); // -1250: gain 0.2371
    ASSERT_NE(manager.PlayCue(manager.FindCue("flat"), kNoEmitter, -1, 0, 0), -1);
    EXPECT_NEAR(Level(*mix), 10000 * 0.2371, 10000 * 0.2371 * 0.01);
}

TEST_F(SoundManager, LoopbackThreeDSoundsFallOffAndFallSilentBeyondRange)
{
    auto device = platform::AudioDevice::OpenLoopback(kMixRate);
    ASSERT_NE(device, nullptr);
    platform::AudioDevice* mix = device.get();
    CSoundManDX8 manager(nullptr, std::move(device));
    manager.LoadBanks("s", false);
    CCameraView listener;
    // Places the listener at the origin before anything plays, since range and falloff are
    // measured from it.
    manager.Tick(&listener, 1, 0.0);
    const int32_t point = manager.FindCue("point");

    const int32_t near = manager.PlayCueAt(point, 1, CVector3{0.0f, 0.0f, 0.0f}, -1, 0, 0);
    ASSERT_NE(near, -1);
    const double atListener = Level(*mix);
    // Stopped before the far sound starts, so that the second measurement holds one sound only.
    manager.StopSound(near);

    // One unit inside the range of 30: faint, but still above the mixer's noise.
    const int32_t far = manager.PlayCueAt(point, 1, CVector3{29.0f, 0.0f, 0.0f}, -1, 0, 0);
    ASSERT_NE(far, -1);
    const double atRange = Level(*mix);
    manager.StopSound(far);
    EXPECT_GT(atListener, 4 * atRange);
    EXPECT_GT(atRange, kDitherNoise);

    // Beyond the range a one-shot does not start; a loop waits, silent,
    // and is heard once the listener comes near.
    EXPECT_EQ(manager.PlayCueAt(point, 1, CVector3{40.0f, 0.0f, 0.0f}, -1, 0, 0), -1);
    const int32_t loop =
        manager.PlayCueAt(manager.FindCue("pointloop"), 2, CVector3{40.0f, 0.0f, 0.0f}, -1, 0, 0);
    ASSERT_NE(loop, -1);
    manager.Tick(&listener, 1, 0.1);
    Level(*mix); // the stopped sounds' last samples
    EXPECT_LT(Level(*mix), kDitherNoise);
    EXPECT_TRUE(manager.IsSoundAlive(loop));
    // The distance to the loop drops from 40 to 5, well inside its range of 30.
    listener.m_XForm.position = {35.0f, 0.0f, 0.0f};
    manager.Tick(&listener, 1, 0.2);
    manager.Tick(&listener, 1, 0.3);
    EXPECT_GT(Level(*mix), 100.0);
}

TEST_F(SoundManager, LoopbackStereoOnAThreeDCuePansByItsPlace)
{
    auto device = platform::AudioDevice::OpenLoopback(kMixRate);
    ASSERT_NE(device, nullptr);
    platform::AudioDevice* mix = device.get();
    CSoundManDX8 manager(nullptr, std::move(device));
    manager.LoadBanks("s", false);
    CCameraView listener;
    listener.SetFieldOfView(static_cast<float>(M_PI / 2));
    manager.Tick(&listener, 1, 0.0);

    // Three units to the right (engine y is to the left): pan 8192, the
    // left channel 82 dB down.
    const int32_t wide = manager.FindCue("wide");
    const int32_t right = manager.PlayCueAt(wide, 1, CVector3{0.0f, -3.0f, 0.0f}, -1, 0, 0);
    ASSERT_NE(right, -1);
    EXPECT_EQ(manager.FindActiveSound(right)->m_Desc.m_pBuffer->GetPan(), 8192);
    manager.Tick(&listener, 1, 0.01);
    // 81.92 dB is a gain of about 0.00008, which leaves 10000 at 0.8, below the dither.
    EXPECT_LT(Level(*mix, 0), kDitherNoise);
    EXPECT_NEAR(Level(*mix, 1), 10000, 50);
    manager.StopSound(right);

    // Straight ahead the pan is 1: both channels at full level.
    const int32_t ahead = manager.PlayCueAt(wide, 1, CVector3{3.0f, 0.0f, 0.0f}, -1, 0, 0);
    // A pan of 1 is a hundredth of a decibel, about 12 in 10000, so both channels stay within the
    // tolerance of 50.
    EXPECT_EQ(manager.FindActiveSound(ahead)->m_Desc.m_pBuffer->GetPan(), 1);
    EXPECT_NEAR(Level(*mix, 0), 10000, 50);
    EXPECT_NEAR(Level(*mix, 1), 10000, 50);
}

// A listener that moves between ticks counts as having jumped: its velocity
// stays zero, as does a still one's.
TEST_F(SoundManager, ListenerVelocityStaysZero)
{
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    CCameraView listener;
    for (int i = 0; i < 5; ++i)
    {
        // One unit every 0.1 s would be a speed of 10 if the manager worked it out from the
        // positions.
        listener.m_XForm.position = {static_cast<float>(i), 0.0f, 0.0f};
        manager.Tick(&listener, 1, 0.1 * i);
        EXPECT_EQ(manager.GetListenerVelocity().LengthSquared(), 0.0f);
    }
    // The still case: the position is unchanged since the loop's last tick, at x = 4.
    manager.Tick(&listener, 1, 1.0);
    EXPECT_EQ(manager.GetListenerVelocity().LengthSquared(), 0.0f);
    EXPECT_EQ(manager.GetListener().position.x, 4.0f);
    // Without a listener the last one stays.
    manager.Tick(nullptr, 0, 1.1);
    EXPECT_EQ(manager.GetListener().position.x, 4.0f);
}

TEST_F(SoundManager, EmittersMoveTheirSoundsAndStopTogether)
{
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    manager.LoadBanks("s", false);
    const int32_t loop = manager.FindCue("pointloop");
    const int32_t a = manager.PlayCueAt(loop, 7, CVector3{1.0f, 2.0f, 3.0f}, -1, 0, 0);
    const int32_t b = manager.PlayCueAt(loop, 7, CVector3{1.0f, 2.0f, 3.0f}, -1, 0, 0);
    const int32_t other = manager.PlayCueAt(loop, 8, CVector3{0.0f, 0.0f, 0.0f}, -1, 0, 0);
    // Three different values, one of them negative, would show up an axis that is swapped or
    // mirrored on the way to the voice and back.
    manager.SetEmitterPositionVelocity(7, CVector3{5.0f, -6.0f, 7.0f}, CVector3{});
    for (int32_t handle : {a, b})
    {
        const CVector3 at = manager.FindActiveSound(handle)->m_Desc.GetEnginePosition();
        EXPECT_EQ(at.x, 5.0f);
        EXPECT_EQ(at.y, -6.0f);
        EXPECT_EQ(at.z, 7.0f);
    }
    // Two sounds share emitter 7, so three sounds make two emitters.
    EXPECT_EQ(manager.CountEmitters(), 2);
    // The loop cue has no fade-out, so its sounds are gone at once, without a tick.
    manager.StopEmitterSounds(7);
    EXPECT_FALSE(manager.IsSoundAlive(a));
    EXPECT_FALSE(manager.IsSoundAlive(b));
    EXPECT_TRUE(manager.IsSoundAlive(other));
}

TEST_F(SoundManager, ReloadingBringsBanksBackInOrder)
{
    WriteBank(m_Dir.Path(), "t", {{"tcue", {{"snd/mono.wav", 1}}, ""}});
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    manager.LoadBanks("s", false);
    manager.LoadBanks("t", false);
    manager.UnloadBank("s");
    // With s gone from slot 0, t keeps slot 1 until the reload.
    EXPECT_EQ(manager.FindCue("tcue"), 1 << 16);
    const int32_t playing = manager.PlayCue(manager.FindCue("tcue"), kNoEmitter, -1, 0, 0);
    ASSERT_NE(playing, -1);
    // Reloading stops what plays and numbers the slots afresh: t moves from slot 1 to slot 0, and
    // s, unloaded earlier, does not return. A cue id kept from before the reload is stale, so cues
    // must be looked up again by name.
    manager.ReloadBanks();
    EXPECT_FALSE(manager.IsSoundAlive(playing));
    EXPECT_EQ(manager.FindCue("tcue"), 0);
    EXPECT_EQ(manager.FindCue("flat"), -1);
}

TEST_F(SoundManager, TenSoundsOfACueAreTheLimitWhenOthersPlay)
{
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    manager.LoadBanks("s", false);
    const int32_t flat = manager.FindCue("flat");
    for (int i = 0; i < CSoundManDX8::kInstanceLimit; ++i)
        ASSERT_NE(manager.PlayCue(flat, kNoEmitter, -1, 0, 0), -1);
    // Only the ten in the table: the eleventh plays.
    const int32_t eleventh = manager.PlayCue(flat, kNoEmitter, -1, 0, 0);
    ASSERT_NE(eleventh, -1);
    // Back to exactly ten of the cue, so that the loop started next is the only thing that changes
    // the outcome.
    manager.StopSound(eleventh);
    // With another sound beside them it does not, and leaves no trace.
    ASSERT_NE(manager.PlayCue(manager.FindCue("pointloop"), kNoEmitter, -1, 0, 0), -1);
    EXPECT_EQ(manager.PlayCue(flat, kNoEmitter, -1, 0, 0), -1);
    // Ten flat sounds and one loop; the refused play has added nothing.
    EXPECT_EQ(manager.CountPlayingSounds(), CSoundManDX8::kInstanceLimit + 1);
    // Looping cues are never limited.
    for (int i = 0; i < CSoundManDX8::kInstanceLimit + 2; ++i)
        EXPECT_NE(manager.PlayCue(manager.FindCue("pointloop"), kNoEmitter, -1, 0, 0), -1);
}

TEST_F(SoundManager, ACueOfTheSameLayerCrossfades)
{
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    manager.LoadBanks("s", false);
    const int32_t a = manager.PlayCue(manager.FindCue("layera"), kNoEmitter, -1, 0, 0);
    ASSERT_NE(a, -1);
    // Alone in its layer it starts at full level.
    EXPECT_FLOAT_EQ(manager.FindActiveSound(a)->m_Desc.m_FadeLevel, 1.0f);
    // Installed before the second play, because the crossfade line is logged while that cue
    // starts.
    testing_support::LogCapture log;
    const int32_t b = manager.PlayCue(manager.FindCue("layerb"), kNoEmitter, -1, 0, 0);
    ASSERT_NE(b, -1);
    // The out time is the old cue's FadeOutTime and the in time the new cue's FadeInTime.
    EXPECT_TRUE(log.Contains("Sound layera crossfading to layerb (out:1.000000, in:0.500000)!\n"));
    EXPECT_FLOAT_EQ(manager.FindActiveSound(b)->m_Desc.m_FadeLevel, 0.0f);
    // Sets the time the fades are measured from. The tick at 0.25 then takes 0.25 / 1.0 from a,
    // leaving 0.75, and gives b 0.25 / 0.5, so 0.5.
    manager.Tick(nullptr, 0, 0.0);
    manager.Tick(nullptr, 0, 0.25);
    EXPECT_NEAR(manager.FindActiveSound(a)->m_Desc.m_FadeLevel, 0.75f, 1e-5);
    EXPECT_NEAR(manager.FindActiveSound(b)->m_Desc.m_FadeLevel, 0.5f, 1e-5);
    // Steps of 0.25 stay below the half-second cap on a tick. b is full at 0.5 and stays at 1,
    // while a reaches zero at 1.0 and is removed.
    manager.Tick(nullptr, 0, 0.5);
    manager.Tick(nullptr, 0, 0.75);
    manager.Tick(nullptr, 0, 1.0);
    EXPECT_FALSE(manager.IsSoundAlive(a));
    EXPECT_TRUE(log.Contains("Killing Crossfade sound layera!\n"));
    EXPECT_FLOAT_EQ(manager.FindActiveSound(b)->m_Desc.m_FadeLevel, 1.0f);
}

TEST_F(SoundManager, AStopWithAFadeOutKeepsTheSoundForItsFade)
{
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    manager.LoadBanks("s", false);
    manager.Tick(nullptr, 0, 0.0);
    const int32_t fading = manager.PlayCue(manager.FindCue("fading"), kNoEmitter, -1, 0, 0);
    const int32_t flat = manager.PlayCue(manager.FindCue("flat"), kNoEmitter, -1, 0, 0);
    manager.StopSound(flat);
    EXPECT_FALSE(manager.IsSoundAlive(flat));
    manager.StopSound(fading);
    double t = 0.0;
    // The bound on t ends the loop if the fade never does; the tolerance below allows one step of
    // 0.1 either way.
    while (manager.IsSoundAlive(fading) && t < 5.0)
        manager.Tick(nullptr, 0, t += 0.1);
    EXPECT_NEAR(t, 2.0, 0.15);
}

TEST_F(SoundManager, PausedSoundsAreKeptAndGoOn)
{
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    manager.LoadBanks("s", false);
    const int32_t once = manager.PlayCue(manager.FindCue("flat"), kNoEmitter, -1, 0, 0);
    const int32_t loop = manager.PlayCue(manager.FindCue("pointloop"), kNoEmitter, -1, 0, 0);
    for (int32_t handle : {once, loop})
        manager.PauseSound(handle, true);
    // A paused voice is not playing, much like one that has ended. These ticks give the upkeep its
    // chance to delete the one-shot or restart the loop, and it must do neither.
    for (int i = 1; i <= 5; ++i)
        manager.Tick(nullptr, 0, 0.1 * i);
    for (int32_t handle : {once, loop})
    {
        ASSERT_TRUE(manager.IsSoundAlive(handle));
        CActiveSound* sound = manager.FindActiveSound(handle);
        EXPECT_TRUE(sound->IsPaused());
        EXPECT_FALSE(sound->IsPlaying()) << "a paused loop is not restarted";
        manager.PauseSound(handle, false);
        EXPECT_TRUE(sound->IsPlaying());
    }
    manager.Tick(nullptr, 0, 0.6);
    EXPECT_TRUE(manager.IsSoundAlive(once));
}

// Under a hand-moved clock a sound lasts its length of that clock's time,
// paused time left out, however much the device has mixed: the loopback
// device plays only what is rendered, so its time and the clock's run apart
// both ways here.
TEST_F(SoundManager, UnderAHandMovedClockASoundEndsWhenTheClockPassesItsLength)
{
    // Declared ahead of the manager, the clock and its installation outlive it, so the manager
    // never runs on a clock that is gone.
    testing_support::ManualClock clock;
    testing_support::ScopedClock installed(&clock);
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenLoopback(kMixRate));
    ASSERT_TRUE(manager.HasDevice());
    manager.LoadBanks("s", false);
    const auto tick = [&] { manager.Tick(nullptr, 0, clock.m_Ms / 1000.0); };

    // The device plays the one-second sound through; the clock has not moved.
    const int32_t early = manager.PlayCue(manager.FindCue("flat"), kNoEmitter, -1, 0, 0);
    ASSERT_NE(early, -1);
    EXPECT_DOUBLE_EQ(manager.FindActiveSound(early)->GetLength(), 1.0);
    // Renders two seconds, twice the sound's length, on the device the manager now owns. The voice
    // has run out, yet the sound stays because its clock still reads zero.
    Level(*platform::AudioDevice::GetCurrent(), 0, 2 * kMixRate);
    tick();
    EXPECT_TRUE(manager.IsSoundAlive(early));
    clock.Advance(999);
    tick();
    EXPECT_TRUE(manager.IsSoundAlive(early));
    // The end is inclusive: alive at 999 ms, gone at exactly 1000.
    clock.Advance(1);
    tick();
    EXPECT_FALSE(manager.IsSoundAlive(early));

    // The clock passes the length with nothing mixed, a pause between.
    const int32_t late = manager.PlayCue(manager.FindCue("flat"), kNoEmitter, -1, 0, 0);
    clock.Advance(400);
    manager.PauseSound(late, true);
    clock.Advance(5000);
    tick();
    ASSERT_TRUE(manager.IsSoundAlive(late));
    manager.PauseSound(late, false);
    // Before the pause 400 ms had passed, so this makes 999 of 1000; the 5000 ms spent paused do
    // not count. One more millisecond ends the sound.
    clock.Advance(599);
    tick();
    EXPECT_TRUE(manager.IsSoundAlive(late));
    clock.Advance(1);
    tick();
    EXPECT_FALSE(manager.IsSoundAlive(late));

    // A loop has no end to keep.
    const int32_t loop = manager.PlayCue(manager.FindCue("pointloop"), kNoEmitter, -1, 0, 0);
    clock.Advance(10000);
    tick();
    EXPECT_TRUE(manager.IsSoundAlive(loop));
}

// A file with a "_hi" variant is read from the variant and found again by
// the name the cue asks for: a second play shares the loaded file, and the
// first sound plays on to its end beside the second.
TEST_F(SoundManager, HighQualityVariantsAreLoadedOnceAndPlayOn)
{
    WaveSpec low;
    low.rate = kMixRate;
    low.samples = ConstantSamples(kMixRate / 4, 1, 3000);
    WriteBytes(m_Dir.Path() / "snd/boom.wav", MakeWave(low));
    WaveSpec high = low;
    // Louder and twice as long as the plain file, 22050 frames against 11025. The level shows
    // which file was read, and the timing at the end of the test relies on the longer one.
    high.samples = ConstantSamples(kMixRate / 2, 1, 5000);
    WriteBytes(m_Dir.Path() / "snd/boom_hi.wav", MakeWave(high));
    WriteText(m_Dir.Path() / "data/sounds/hi.ini", BankText({{"boom", {{"snd/boom.wav", 1}}, ""}}));

    auto device = platform::AudioDevice::OpenLoopback(kMixRate);
    ASSERT_NE(device, nullptr);
    platform::AudioDevice* mix = device.get();
    CSoundManDX8 manager(nullptr, std::move(device));
    manager.LoadBanks("hi", false);
    const int32_t cue = manager.FindCue("boom");
    ASSERT_NE(cue, -1);

    const int32_t first = manager.PlayCue(cue, kNoEmitter, -1, 0, 0);
    ASSERT_NE(first, -1);
    const double one = Level(*mix);
    EXPECT_GT(one, 3000 * 1.2); // the "_hi" file's samples, not the plain file's
    const int32_t second = manager.PlayCue(cue, kNoEmitter, -1, 0, 0);
    ASSERT_NE(second, -1);
    // By the end of this call the first sound is at frame 8192 and the second at 4096.
    EXPECT_NEAR(Level(*mix), 2 * one, 200); // both play
    EXPECT_TRUE(manager.IsSoundAlive(first));
    EXPECT_TRUE(manager.IsSoundAlive(second));

    CSoundBank* bank = manager.GetBank(0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->CountLoadedFiles(), 1u);
    // Either name finds the one loaded file, and asking by the variant's name does not load it
    // again.
    EXPECT_EQ(bank->GetSoundFile("snd/boom.wav"), bank->GetSoundFile("snd/boom_hi.wav"));
    EXPECT_EQ(bank->CountLoadedFiles(), 1u);

    // The first, 4096 frames ahead, ends first; then the second. Each Level
    // renders 4096 frames and measures the last 1024: with the second at
    // frame 16000 of its 22050, the first has ended.
    std::vector<int16_t> out(2 * (16000 - 2 * 4096 + 4096));
    // Renders 11904 frames, which puts the first sound at 20096 and the second at 16000. The next
    // Level runs the first past its end at 22050 before the measured part begins, so only the
    // second is heard. The Level after that takes the second from 20096 past its own end, and
    // silence is left.
    mix->RenderSamples(out.data(), int(out.size() / 2));
    EXPECT_NEAR(Level(*mix), one, 200);
    EXPECT_LT(Level(*mix), kDitherNoise);
}
