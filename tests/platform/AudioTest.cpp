#include "platform/Audio.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kRate = 44100;

std::vector<int16_t> Frames(int frames, int16_t left, int16_t right, int channels)
{
    std::vector<int16_t> out;
    for (int i = 0; i < frames; ++i)
    {
        out.push_back(left);
        if (channels == 2)
            out.push_back(right);
    }
    return out;
}

struct Levels
{
    double left = 0, right = 0;
};

// Mean absolute sample per channel over the last quarter of the mix.
Levels Mix(platform::AudioDevice& device, int frames = 4096)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(device.RenderSamples(out.data(), frames));
    Levels levels;
    for (int i = frames * 3 / 4; i < frames; ++i)
    {
        levels.left += std::abs(out[static_cast<size_t>(i) * 2]);
        levels.right += std::abs(out[static_cast<size_t>(i) * 2 + 1]);
    }
    levels.left /= frames / 4;
    levels.right /= frames / 4;
    return levels;
}

std::unique_ptr<platform::AudioBuffer> Buffer(int channels, int16_t left, int16_t right)
{
    const std::vector<int16_t> samples = Frames(kRate, left, right, channels);
    return platform::AudioBuffer::Create(channels, 16, kRate, samples.data(),
                                         samples.size() * sizeof(int16_t));
}
} // namespace

TEST(AudioDevice, NoBuffersOrVoicesWithoutADevice)
{
    const int16_t samples[4] = {};
    EXPECT_EQ(platform::AudioBuffer::Create(1, 16, kRate, samples, sizeof samples), nullptr);
    EXPECT_EQ(platform::AudioSource::Create(nullptr, false), nullptr);
}

// Voices that are not positional play each channel straight to its output,
// also while the device filters positional voices (HRTF).
TEST(AudioDevice, VoicesPlayEachChannelAtItsVolumeAndPan)
{
    for (bool filtering : {false, true})
    {
        SCOPED_TRACE(filtering ? "filtering device" : "plain device");
        auto device = platform::AudioDevice::OpenLoopback(kRate);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->SetHrtf(filtering));
        // Unsupported layouts are refused.
        const int16_t samples[8] = {};
        EXPECT_EQ(platform::AudioBuffer::Create(3, 16, kRate, samples, sizeof samples), nullptr);
        EXPECT_EQ(platform::AudioBuffer::Create(1, 24, kRate, samples, sizeof samples), nullptr);

        struct Case
        {
            const char* what;
            int channels;
            int volume;
            int pan;
            double left, right;
        };
        const double quarter = std::pow(10.0, -0.625); // -1250
        const Case cases[] = {
            {"stereo as it stands", 2, 0, 0, 8000, 4000},
            {"stereo at -1250", 2, -1250, 0, 8000 * quarter, 4000 * quarter},
            {"mono centred: full on both sides", 1, 0, 0, 8000, 8000},
            {"mono panned left by 20 dB", 1, 0, -2000, 8000, 800},
            {"mono panned right by 40 dB", 1, 0, 4000, 80, 8000},
            {"silent", 2, platform::kAudioVolumeSilent, 0, 0, 0},
        };
        for (const Case& c : cases)
        {
            auto buffer = Buffer(c.channels, 8000, 4000);
            ASSERT_NE(buffer, nullptr) << c.what;
            auto voice = platform::AudioSource::Create(buffer.get(), false);
            ASSERT_NE(voice, nullptr) << c.what;
            voice->SetVolume(c.volume);
            voice->SetPan(c.pan);
            voice->Play(false);
            const Levels levels = Mix(*device);
            EXPECT_NEAR(levels.left, c.left, 2 + c.left * 0.005) << c.what;
            EXPECT_NEAR(levels.right, c.right, 2 + c.right * 0.005) << c.what;
            voice->Stop();
            Mix(*device); // let the stop settle
        }

        // 8-bit samples are unsigned around 0x80: silence on the other side
        // of a channel is 0x80, not 0.
        const std::vector<uint8_t> bytes(kRate, 0x80 + 32);
        auto eight = platform::AudioBuffer::Create(1, 8, kRate, bytes.data(), bytes.size());
        ASSERT_NE(eight, nullptr);
        auto eightVoice = platform::AudioSource::Create(eight.get(), false);
        ASSERT_NE(eightVoice, nullptr);
        eightVoice->SetPan(-2000);
        eightVoice->Play(false);
        const Levels eightLevels = Mix(*device);
        EXPECT_NEAR(eightLevels.left, 32 * 256, 2 + 32 * 256 * 0.005);
        EXPECT_NEAR(eightLevels.right, 32 * 256 / 10, 2 + 32 * 256 * 0.005);
        eightVoice->Stop();
        Mix(*device);

        // A stream's sides too.
        for (int channels : {1, 2})
        {
            auto stream = platform::AudioSource::CreateStream(channels, kRate);
            ASSERT_NE(stream, nullptr);
            stream->SetPan(channels == 1 ? -2000 : 0);
            const std::vector<int16_t> frames = Frames(kRate / 4, 8000, 4000, channels);
            ASSERT_TRUE(stream->QueueFrames(frames.data(), kRate / 4));
            stream->Start();
            const Levels levels = Mix(*device);
            EXPECT_NEAR(levels.left, 8000, 2 + 8000 * 0.005) << channels;
            const double right = channels == 1 ? 800 : 4000;
            EXPECT_NEAR(levels.right, right, 2 + right * 0.005) << channels;
            stream->ClearQueue();
            Mix(*device);
        }
    }
}

// The request reaches the device, which reports what it does; switching
// keeps the voices playing.
TEST(AudioDevice, HeadRelatedFilteringFollowsTheRequest)
{
    {
        auto device = platform::AudioDevice::OpenLoopback(kRate);
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->IsHrtfEnabled());
        auto buffer = Buffer(1, 8000, 0);
        auto voice = platform::AudioSource::Create(buffer.get(), true);
        ASSERT_NE(voice, nullptr);
        voice->SetDistances(1.0f, 30.0f);
        voice->SetPosition({-1, 0, 0}); // hard left
        voice->Play(true);
        EXPECT_LT(Mix(*device).right, 2);

        ASSERT_TRUE(device->SetHrtf(true));
        EXPECT_TRUE(device->IsHrtfEnabled());
        // Filtered, a voice on the left reaches the right ear too.
        const Levels filtered = Mix(*device);
        EXPECT_GT(filtered.right, 100);
        EXPECT_GT(filtered.left, filtered.right);

        ASSERT_TRUE(device->SetHrtf(false));
        EXPECT_FALSE(device->IsHrtfEnabled());
        EXPECT_TRUE(voice->IsPlaying());
        EXPECT_LT(Mix(*device).right, 2);
    }
    {
        // The default output (the null driver in tests) switches as well.
        auto device = platform::AudioDevice::OpenDefault();
        ASSERT_NE(device, nullptr);
        for (bool enabled : {true, false, true})
        {
            EXPECT_TRUE(device->SetHrtf(enabled));
            EXPECT_EQ(device->IsHrtfEnabled(), enabled);
        }
    }
    {
        // No filter data at this rate: the device stays plain and says so.
        auto device = platform::AudioDevice::OpenLoopback(22050);
        ASSERT_NE(device, nullptr);
        testing_support::LogCapture log;
        EXPECT_FALSE(device->SetHrtf(true));
        EXPECT_FALSE(device->IsHrtfEnabled());
        EXPECT_TRUE(log.Contains("AudioDevice: head-related filtering stays off"));
        EXPECT_TRUE(device->SetHrtf(false));
    }
}

TEST(AudioDevice, PositionalVoicesUseTheLeftHandedFrame)
{
    auto device = platform::AudioDevice::OpenLoopback(kRate);
    ASSERT_NE(device, nullptr);
    // Listener at the origin looking along +z, up +y: +x is to the right.
    device->SetListener({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0});
    auto buffer = Buffer(1, 8000, 0);
    auto voice = platform::AudioSource::Create(buffer.get(), true);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->IsPositional());
    voice->SetDistances(1.0f, 30.0f);
    voice->SetPosition({5, 0, 0});
    voice->Play(true);
    const Levels right = Mix(*device);
    EXPECT_GT(right.right, 4 * right.left);
    // Straight ahead is centred, and further away is quieter.
    voice->SetPosition({0, 0, 10});
    const Levels ahead = Mix(*device);
    EXPECT_NEAR(ahead.left, ahead.right, 2);
    EXPECT_LT(ahead.left + ahead.right, right.left + right.right);
}

// A stream cleared for a seek and refilled before it is started again has
// played nothing: none of its new blocks may be reported as processed, or
// their owner drops them from its timeline while they still wait to play.
TEST(AudioDevice, BlocksQueuedOnAClearedStreamAreNotProcessedBeforeTheyPlay)
{
    auto device = platform::AudioDevice::OpenLoopback(kRate);
    ASSERT_NE(device, nullptr);
    auto stream = platform::AudioSource::CreateStream(1, kRate);
    ASSERT_NE(stream, nullptr);
    const std::vector<int16_t> frames = Frames(kRate / 8, 8000, 8000, 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stream->QueueFrames(frames.data(), kRate / 8));
    stream->Start();
    Mix(*device);
    stream->Stop();
    stream->ClearQueue();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stream->QueueFrames(frames.data(), kRate / 8));
    EXPECT_EQ(stream->UnqueueProcessed(), 0);
    EXPECT_EQ(stream->GetQueuedCount(), 3);
    EXPECT_EQ(stream->GetSampleOffset(), 0);
    // Started, they play and then count as processed.
    stream->Start();
    Mix(*device, kRate / 4);
    EXPECT_GT(stream->UnqueueProcessed(), 0);
}
