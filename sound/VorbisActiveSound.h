#pragma once

#include "sound/ActiveSound.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct OggVorbis_File;
namespace platform
{
class AudioSource;
}

// A streamed Ogg sound. A thread of its own decodes the stream a third of
// kStreamBufferBytes at a time into a queue of three blocks on the voice,
// taking back each block the voice has played and refilling it, so the voice
// never runs dry while the decoder keeps up. The thread waits on a condition
// variable between refills and for restarts.
class CVorbisActiveSound : public CActiveSound
{
public:
    static constexpr uint32_t kBlockBytes = 0x8000;
    static constexpr int kBlockCount = 3;
    // Consecutive decoder errors after which the stream gives up.
    static constexpr int kMaxDecoderErrors = 32;

    explicit CVorbisActiveSound(const ActiveSoundDesc& desc);
    ~CVorbisActiveSound() override;

    // Starts the thread over the Ogg bytes; a running stream is released
    // first. False when the thread cannot start.
    bool StartStream(std::shared_ptr<const std::vector<uint8_t>> data, int channels,
                     int sampleRate);
    // Has the thread look at the stream now instead of at its next check.
    void WakeStream();

    void Pause() override;
    void Resume() override;
    void Play() override;
    void Stop() override;
    void ReleaseBuffer() override;
    bool IsPlaying() const override;
    float GetPosition() const override;
    bool SetPosition(float seconds) override;
    bool Restore() override;

    // Times the voice ran dry while it should have played (then it is
    // started again); zero for a stream that keeps up.
    int GetUnderrunCount() const { return m_Underruns.load(); }
    // The stream has queued its first blocks since its last (re)start.
    bool IsPrimed() const { return m_bPrimed.load(); }
    bool IsStreamRunning() const { return m_Thread.joinable(); }
    // Passes the thread has made over the voice's queue (took back what was
    // played, refilled). Read under the stream's lock, so no pass is under
    // way: the next one starts after the call, and one follows every
    // WakeStream.
    uint64_t GetPassCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Passes;
    }
    // Waits until the thread has ended a pass later than the `passes`-th
    // (as GetPassCount counts them), or `timeout` has gone by; false then.
    bool WaitForPassAfter(uint64_t passes, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_PassDone.wait_for(lock, timeout, [&] { return m_Passes > passes; });
    }

private:
    void StreamThread();
    void ReleaseStream();
    void StartPlayback();
    void HaltPlayback();
    // Decodes up to one block into m_Scratch; the bytes decoded.
    size_t DecodeBlock(OggVorbis_File& decoder, bool& ended);

    platform::AudioSource* m_pVoice = nullptr; // the sound's own, kept until the thread ends
    bool m_bStarted = false;                   // the voice was started and should be playing
    std::thread m_Thread;
    mutable std::mutex m_Lock; // the decoder, the voice's queue and the times
    std::condition_variable m_Wake;
    mutable std::condition_variable m_PassDone; // after each pass
    std::shared_ptr<const std::vector<uint8_t>> m_Data;
    int m_Channels = 0;
    int m_SampleRate = 0;
    double m_SeekTime = 0.0;
    // Stream start time, in seconds, of each block queued, oldest first.
    std::vector<double> m_BlockTimes;
    std::vector<uint8_t> m_Scratch;
    bool m_bLoop = false;
    int m_LoopsLeft = 1;
    bool m_bDataSinceWrap = false;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRestart{true};
    std::atomic<bool> m_bPlayRequest{false};
    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bPrimed{false};
    std::atomic<int> m_Underruns{0};
    uint64_t m_Passes = 0;       // guarded by m_Lock
    bool m_bWakeRequest = false; // guarded by m_Lock
};
