// ctest-labels: threads
// The streaming thread beside the main thread's plays, pauses, seeks and
// releases; these tests also run under ThreadSanitizer.
#include "core/math/CameraView.h"
#include "platform/Audio.h"
#include "sound/SoundManDX8.h"
#include "sound/VorbisActiveSound.h"
#include "tests/sound/OggTestSupport.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

using namespace sound_test;

namespace
{
constexpr int kStreamRate = 22050;
constexpr int kChunk = 2048;
const std::string k3D = "\t\t\t3DEnable = true\n\t\t\tMaxRange = 30.0\n";

template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Bank "o": a minute of tone, twenty seconds of it, and a looping 2.5 s
// stream, all mono at 22050 Hz, played through a loopback device.
class OggStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& [name, seconds] :
             {std::pair<const char*, double>{"minute", 60.0}, {"twenty", 20.0}, {"short", 2.5}})
        {
            WaveSpec spec;
            spec.rate = kStreamRate;
            spec.samples =
                SineSamples(static_cast<int>(seconds * kStreamRate), 1, kStreamRate, 441.0, 10000);
            WriteBytes(m_Dir.Path() / "snd" / (std::string(name) + ".ogg"), MakeOgg(spec));
        }
        WriteBank(m_Dir.Path(), "o",
                  {{"loop", {{"snd/short.ogg", 1}}, "\t\t\tLooping = true\n"},
                   {"minute", {{"snd/minute.ogg", 1}}, ""},
                   {"twenty", {{"snd/twenty.ogg", 1}}, ""},
                   {"music3d", {{"snd/twenty.ogg", 1}}, "\t\t\tCategory = Music\n" + k3D},
                   {"ambient3d", {{"snd/twenty.ogg", 1}}, "\t\t\tCategory = Ambient\n" + k3D}});
        auto device = platform::AudioDevice::OpenLoopback(kStreamRate);
        ASSERT_NE(device, nullptr);
        m_pMix = device.get();
        m_Manager = std::make_unique<CSoundManDX8>(nullptr, std::move(device));
        m_Manager->LoadBanks("o", false);
    }

    CVorbisActiveSound* Play(const char* cue, int32_t* handle = nullptr)
    {
        StartsNow();
        const int32_t played = m_Manager->PlayCue(m_Manager->FindCue(cue), kNoEmitter, -1, 0, 0);
        if (handle)
            *handle = played;
        m_StreamHandle = played;
        m_pStream = dynamic_cast<CVorbisActiveSound*>(m_Manager->FindActiveSound(played));
        // A pass that began before the play request may have primed the
        // stream from before its restart; one more pass, begun after it,
        // restarts, fills and starts the voice before anything is mixed.
        if (m_pStream)
            GivePass();
        return m_pStream;
    }

    // Wakes the stream and waits for the end of a pass begun after the
    // call, which sees every request made before it.
    void GivePass()
    {
        const uint64_t passes = m_pStream->GetPassCount();
        m_pStream->WakeStream();
        EXPECT_TRUE(m_pStream->WaitForPassAfter(passes, std::chrono::seconds(20)));
    }

    // A voice that starts fades in over its first samples: no gap.
    void StartsNow() { m_QuietRun = -256; }

    // Mixes frames in chunks and counts gaps: runs of 20 or more
    // near-silent samples inside a tone that crosses zero every 25 samples.
    // After each chunk the streaming thread is woken and given its pass, as
    // a real mixer's pace would give it, so a loaded machine cannot starve
    // it and the mix runs as fast as the decoder.
    int RenderCountingGaps(int frames)
    {
        int gaps = 0;
        std::vector<int16_t> out(kChunk * 2);
        for (int done = 0; done < frames; done += kChunk)
        {
            m_pMix->RenderSamples(out.data(), kChunk);
            for (int i = 0; i < kChunk; ++i)
            {
                if (std::abs(out[static_cast<size_t>(i) * 2]) < 200)
                {
                    if (++m_QuietRun == 20)
                        ++gaps;
                }
                else
                    m_QuietRun = 0;
            }
            m_Time += static_cast<double>(kChunk) / kStreamRate;
            m_Manager->Tick(nullptr, 0, m_Time);
            // The upkeep deletes a stream that has ended.
            if (m_pStream && m_Manager->IsSoundAlive(m_StreamHandle) &&
                m_pStream->IsStreamRunning())
                GivePass();
        }
        return gaps;
    }

    ScopedWorkingDir m_Dir;
    platform::AudioDevice* m_pMix = nullptr;
    CVorbisActiveSound* m_pStream = nullptr; // the stream last played
    int32_t m_StreamHandle = -1;
    std::unique_ptr<CSoundManDX8> m_Manager;
    int m_QuietRun = 0;
    double m_Time = 0.0;
};
} // namespace

// A 3D cue on a streamed voice imitates its place by pan and distance only
// when the voice takes a pan: a music stream plays as recorded, neither
// panned nor fading with distance; an ambient one does both.
TEST_F(OggStream, OnlyAStreamWithPanControlImitatesItsPlace)
{
    CCameraView listener;
    listener.SetFieldOfView(static_cast<float>(M_PI / 2));
    m_Manager->Tick(&listener, 1, 0.0);
    int32_t volumes[2] = {};
    int pans[2] = {};
    const char* cues[2] = {"music3d", "ambient3d"};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cues[i]);
        // Twenty units to the right, within the range of 30.
        const int32_t handle = m_Manager->PlayCueAt(m_Manager->FindCue(cues[i]), 1,
                                                    CVector3{0.0f, -20.0f, 0.0f}, -1, 0, 0);
        ASSERT_NE(handle, -1);
        CActiveSound* sound = m_Manager->FindActiveSound(handle);
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(dynamic_cast<CVorbisActiveSound*>(sound), nullptr) << "streamed";
        EXPECT_EQ(sound->m_Desc.m_bPanControl, i == 1);
        volumes[i] = sound->m_Desc.m_AppliedVolume;
        pans[i] = sound->m_Desc.m_pBuffer->GetPan();
        m_Manager->StopSound(handle);
    }
    EXPECT_EQ(pans[0], 0);
    EXPECT_EQ(pans[1], 8192);
    EXPECT_LT(volumes[1], volumes[0]) << "only the ambient stream fades with distance";
}

TEST_F(OggStream, AMinutePlaysThroughWithoutAGapAndEnds)
{
    int32_t handle = -1;
    CVorbisActiveSound* stream = Play("minute", &handle);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WaitFor([&] { return stream->IsPrimed(); }));
    EXPECT_EQ(RenderCountingGaps(59 * kStreamRate), 0);
    EXPECT_EQ(stream->GetUnderrunCount(), 0);
    ASSERT_TRUE(m_Manager->IsSoundAlive(handle));
    // Past its end the upkeep lets it go.
    RenderCountingGaps(2 * kStreamRate);
    EXPECT_TRUE(WaitFor(
        [&]
        {
            m_Manager->Tick(nullptr, 0, m_Time += 0.05);
            return !m_Manager->IsSoundAlive(handle);
        }));
}

// Under a hand-moved clock a stream ends when the clock passes its length,
// counted from where it was placed, with nothing mixed.
TEST_F(OggStream, UnderAHandMovedClockAStreamEndsByTheClock)
{
    testing_support::ManualClock clock;
    testing_support::ScopedClock installed(&clock);
    int32_t handle = -1;
    CVorbisActiveSound* stream = Play("twenty", &handle);
    ASSERT_NE(stream, nullptr);
    EXPECT_DOUBLE_EQ(stream->GetLength(), 20.0);
    stream->SetPosition(12.5f);
    clock.Advance(7499);
    m_Manager->Tick(nullptr, 0, m_Time += 0.05);
    ASSERT_TRUE(m_Manager->IsSoundAlive(handle));
    clock.Advance(1);
    m_Manager->Tick(nullptr, 0, m_Time += 0.05);
    EXPECT_FALSE(m_Manager->IsSoundAlive(handle));
}

TEST_F(OggStream, SetPositionLandsThereAndTheBlockTimesFollow)
{
    CVorbisActiveSound* stream = Play("twenty");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WaitFor([&] { return stream->IsPrimed(); }));
    stream->SetPosition(12.5f);
    StartsNow();
    EXPECT_TRUE(stream->IsPlaying());
    // The seek stops the voice and asks for it again; a pass between the
    // two refills the queue without starting it, and a mix then would hear
    // silence. A pass begun after the seek has restarted, filled and
    // started the voice.
    GivePass();
    ASSERT_TRUE(WaitFor([&] { return stream->IsPrimed(); }));
    EXPECT_NEAR(stream->GetPosition(), 12.5, 0.01);
    // A second and a half on, two blocks have been played and refilled.
    EXPECT_EQ(RenderCountingGaps(3 * kStreamRate / 2), 0);
    EXPECT_NEAR(stream->GetPosition(), 14.0, 0.1);
}

TEST_F(OggStream, ALoopingStreamWrapsWithoutAGap)
{
    testing_support::LogCapture log;
    int32_t handle = -1;
    CVorbisActiveSound* stream = Play("loop", &handle);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WaitFor([&] { return stream->IsPrimed(); }));
    EXPECT_EQ(RenderCountingGaps(6 * kStreamRate), 0);
    size_t wraps = 0;
    for (const std::string& line : log.Lines())
        wraps += line == "Looping: 0 loops left\n";
    EXPECT_GE(wraps, 2u);
    EXPECT_TRUE(m_Manager->IsSoundAlive(handle));
    EXPECT_EQ(stream->GetUnderrunCount(), 0);
}

TEST_F(OggStream, PausedStreamsStayAndGoOnWhereTheyWere)
{
    int32_t handle = -1;
    CVorbisActiveSound* stream = Play("twenty", &handle);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WaitFor([&] { return stream->IsPrimed(); }));
    RenderCountingGaps(kStreamRate);
    m_Manager->PauseSound(handle, true);
    const float at = stream->GetPosition();
    EXPECT_NEAR(at, 1.0, 0.1);
    std::vector<int16_t> out(kChunk * 2);
    for (int i = 0; i < 20; ++i)
    {
        m_pMix->RenderSamples(out.data(), kChunk);
        m_Manager->Tick(nullptr, 0, m_Time += 0.1);
    }
    ASSERT_TRUE(m_Manager->IsSoundAlive(handle));
    EXPECT_FLOAT_EQ(stream->GetPosition(), at);
    m_Manager->PauseSound(handle, false);
    StartsNow();
    EXPECT_EQ(RenderCountingGaps(kStreamRate), 0);
    EXPECT_NEAR(stream->GetPosition(), at + 1.0, 0.1);
}

TEST_F(OggStream, StoppingReleasesTheWaitingThread)
{
    for (int i = 0; i < 5; ++i)
    {
        int32_t handle = -1;
        CVorbisActiveSound* stream = Play("twenty", &handle);
        ASSERT_NE(stream, nullptr);
        if (i % 2)
        {
            ASSERT_TRUE(WaitFor([&] { return stream->IsPrimed(); }));
        }
        m_Manager->StopSound(handle);
        EXPECT_FALSE(m_Manager->IsSoundAlive(handle));
    }
}
