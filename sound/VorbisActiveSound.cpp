/*
 * Plays Ogg Vorbis data from memory by decoding it in blocks on a thread of the sound's own and
 * queueing them on the voice. The public calls mostly set flags under m_Lock and wake the thread,
 * which alone touches the decoder and acts on the flags in its next pass. StartStream must have
 * succeeded before anything is heard, and the thread is joined before the voice is given up. Play,
 * pause and seek also drive the base class's clock, which decides when the sound has ended if it
 * is paced by the clock.
 */
#include "sound/VorbisActiveSound.h"

#include "platform/Audio.h"
#include "platform/DebugPrint.h"
#include "sound/OggMemoryReader.h"

#include <algorithm>
#include <chrono>

namespace
{
// How often the thread looks for played blocks: an eighth of a block's
// playing time, within 2 to 20 ms.
std::chrono::milliseconds CheckInterval(int channels, int sampleRate)
{
    // Samples are 16 bits, hence the 2. A stereo block lasting 100 ms gives a check every 12 ms.
    const double blockSeconds = static_cast<double>(CVorbisActiveSound::kBlockBytes) /
                                (2.0 * channels * std::max(sampleRate, 1));
    const auto ms = static_cast<long>(blockSeconds * 1000.0 / 8.0);
    return std::chrono::milliseconds(std::clamp(ms, 2L, 20L));
}
} // namespace

CVorbisActiveSound::CVorbisActiveSound(const ActiveSoundDesc& desc) : CActiveSound(desc) {}

CVorbisActiveSound::~CVorbisActiveSound()
{
    // The thread uses this object's members, so it has to be joined before they are destroyed.
    ReleaseStream();
}

bool CVorbisActiveSound::StartStream(std::shared_ptr<const std::vector<uint8_t>> data, int channels,
                                     int sampleRate)
{
    if (!data)
        return false;
    // The former thread must be gone before the fields it reads are replaced. Null data is refused
    // earlier and leaves a running stream alone.
    ReleaseStream();
    m_pVoice = m_Desc.m_pBuffer;
    if (!m_pVoice || channels <= 0 || sampleRate <= 0)
        return false;
    m_Data = std::move(data);
    m_Channels = channels;
    m_SampleRate = sampleRate;
    m_SeekTime = 0.0;
    // The thread takes one off as it starts, so a sound that does not loop is decoded once.
    m_LoopsLeft = 1;
    m_Scratch.assign(kBlockBytes, 0);
    m_bStop = false;
    m_bRestart = true;
    m_bFinished = false;
    m_bPrimed = false;
    // Started last, because the fields above are written without the lock. No playback is
    // requested here: the thread fills the queue and waits for StartPlayback.
    m_Thread = std::thread([this] { StreamThread(); });
    return true;
}

// Takes m_Lock, which is not recursive, so callers must let go of it first.
void CVorbisActiveSound::WakeStream()
{
    {
        // The flag keeps a wake-up that comes while the thread is busy for
        // its next wait, which would otherwise sleep a whole interval.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bWakeRequest = true;
    }
    m_Wake.notify_all();
}

void CVorbisActiveSound::ReleaseStream()
{
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bStop = true;
        m_bPlayRequest = false;
    }
    // The lock is released before the join, since the thread needs it to wake and see m_bStop.
    m_Wake.notify_all();
    m_Thread.join();
    // Cleared only after the join, when no more blocks can be queued.
    if (m_pVoice)
        m_pVoice->ClearQueue();
}

void CVorbisActiveSound::StartPlayback()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bPlayRequest = true;
    }
    WakeStream();
}

void CVorbisActiveSound::HaltPlayback()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bPlayRequest = false;
    // Cleared so that the next start is not counted as an underrun.
    m_bStarted = false;
    if (m_pVoice && m_Thread.joinable())
        m_pVoice->Stop();
}

void CVorbisActiveSound::Pause()
{
    if (m_Desc.m_bPaused)
        return;
    m_Desc.m_bPaused = true;
    PauseClockTime();
    std::lock_guard<std::mutex> lock(m_Lock);
    // With the request withdrawn the thread does not restart the paused voice, though it keeps
    // running and filling the queue.
    m_bPlayRequest = false;
    if (m_pVoice && m_Thread.joinable())
        m_pVoice->Pause();
}

void CVorbisActiveSound::Resume()
{
    if (!m_Desc.m_bPaused)
        return;
    m_Desc.m_bPaused = false;
    ResumeClockTime();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bPlayRequest = true;
        // The voice is started under the same lock that restores the request; otherwise the thread
        // could find it stopped and count the pause as an underrun. With nothing queued yet,
        // starting is left to the thread.
        if (m_pVoice && m_Thread.joinable() && m_bStarted && m_pVoice->GetQueuedCount() > 0)
            m_pVoice->Start();
    }
    WakeStream();
}

void CVorbisActiveSound::Play()
{
    SetPosition(0.0f);
    StartClockTime(0.0);
    StartPlayback();
}

void CVorbisActiveSound::Stop()
{
    StopClockTime();
    HaltPlayback();
}

void CVorbisActiveSound::ReleaseBuffer()
{
    // The thread still uses the voice, so it ends before the base class releases the buffer.
    ReleaseStream();
    CActiveSound::ReleaseBuffer();
    m_pVoice = nullptr;
}

bool CVorbisActiveSound::IsPlaying() const
{
    if (IsPacedByClock())
        return m_bPlayRequest && IsPlayingByClock();
    // A request counts as playing even before the first block is queued, so a sound just started
    // is not taken for a finished one.
    return m_bPlayRequest && !m_bFinished;
}

float CVorbisActiveSound::GetPosition() const
{
    if (!IsPlaying() && !IsPaused())
        return -1.0f;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_BlockTimes.empty() || !m_pVoice)
        return static_cast<float>(m_SeekTime);
    // The front entry is the start of the oldest queued block: a block from 3.0 s with 11025
    // samples played at 44100 Hz gives 3.25 s.
    return static_cast<float>(m_BlockTimes.front() +
                              static_cast<double>(m_pVoice->GetSampleOffset()) / m_SampleRate);
}

bool CVorbisActiveSound::SetPosition(float seconds)
{
    // Read before HaltPlayback, which clears the request. The seek itself is left to the thread,
    // and negative times count as 0.
    const bool wasPlaying = m_bPlayRequest;
    HaltPlayback();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_SeekTime = std::max(0.0f, seconds);
        m_bRestart = true;
        m_bFinished = false;
        m_bPrimed = false;
    }
    SeekClockTime(std::max(0.0f, seconds));
    WakeStream();
    if (wasPlaying)
        StartPlayback();
    return false;
}

bool CVorbisActiveSound::Restore()
{
    WakeStream();
    return false;
}

// Fills m_Scratch and returns the bytes written, fewer than a block only when the stream ends. A
// wrap can fall inside a block, so a loop leaves no gap.
size_t CVorbisActiveSound::DecodeBlock(OggVorbis_File& decoder, bool& ended)
{
    size_t fill = 0;
    int errors = 0;
    while (fill < kBlockBytes)
    {
        int section = 0;
        // Asks for little-endian signed 16-bit samples. One call may return far less than
        // requested, hence the loop; 0 means the end of the stream and a negative value an error.
        const long got = ov_read(&decoder, reinterpret_cast<char*>(m_Scratch.data() + fill),
                                 static_cast<int>(kBlockBytes - fill), 0, 2, 1, &section);
        if (got > 0)
        {
            fill += static_cast<size_t>(got);
            m_bDataSinceWrap = true;
            errors = 0;
            continue;
        }
        if (got == 0)
        {
            if (m_bLoop || m_LoopsLeft > 0)
            {
                DebugPrintf("Looping: %d loops left\n", m_LoopsLeft);
                // A stream that gives nothing between two wraps would wrap
                // for ever: it plays out instead.
                if (ov_pcm_seek(&decoder, 0) != 0 || !m_bDataSinceWrap)
                    m_bLoop = false;
                m_bDataSinceWrap = false;
                if (m_LoopsLeft > 0)
                    --m_LoopsLeft;
                continue;
            }
            ended = true;
            break;
        }
        // A broken page is skipped, but a decoder that only fails ends the
        // stream rather than spin.
        if (++errors > kMaxDecoderErrors)
        {
            DebugPrintf("CVorbisActiveSound: decoder error %ld %d times in a row, stream "
                        "stopped\n",
                        got, errors);
            ended = true;
            break;
        }
    }
    return fill;
}

void CVorbisActiveSound::StreamThread()
{
    OggVorbis_File decoder;
    OggMemoryReader reader;
    reader.data = m_Data->data();
    reader.size = m_Data->size();
    // Held through each pass and let go only in the wait below, so other calls may block while
    // blocks are being decoded.
    std::unique_lock<std::mutex> lock(m_Lock);
    if (!reader.Open(decoder))
    {
        DebugPrintf("CVorbisActiveSound: the stream holds no Vorbis data\n");
        m_bFinished = true;
        return;
    }
    m_bLoop = m_Desc.m_bLooping;
    --m_LoopsLeft;
    const auto interval = CheckInterval(m_Channels, m_SampleRate);
    const size_t frameBytes = static_cast<size_t>(m_Channels) * 2;
    bool ended = false;
    while (!m_bStop)
    {
        if (m_bRestart.exchange(false))
        {
            // The voice's queue and m_BlockTimes are emptied together, since they must match entry
            // for entry. If the seek fails, the stream starts from its beginning.
            m_pVoice->ClearQueue();
            m_bStarted = false;
            m_BlockTimes.clear();
            ended = false;
            m_bDataSinceWrap = false;
            if (ov_time_seek(&decoder, m_SeekTime) != 0)
                ov_pcm_seek(&decoder, 0);
        }
        const bool wasPlaying = m_pVoice->IsPlaying();
        const int played = m_pVoice->UnqueueProcessed();
        // Played blocks leave the front in queue order, so the first entry stays the block now
        // being heard.
        m_BlockTimes.erase(
            m_BlockTimes.begin(),
            m_BlockTimes.begin() +
                std::min<ptrdiff_t>(played, static_cast<ptrdiff_t>(m_BlockTimes.size())));
        while (!ended && m_pVoice->GetQueuedCount() < kBlockCount)
        {
            // The block's place in the stream, read before it is decoded.
            const double start = ov_time_tell(&decoder);
            const size_t bytes = DecodeBlock(decoder, ended);
            const int frames = static_cast<int>(bytes / frameBytes);
            if (frames == 0)
                break;
            if (!m_pVoice->QueueFrames(reinterpret_cast<const int16_t*>(m_Scratch.data()), frames))
            {
                DebugPrintf("CVorbisActiveSound: could not queue a block\n");
                break;
            }
            m_BlockTimes.push_back(start);
        }
        const int queued = m_pVoice->GetQueuedCount();
        if (m_bPlayRequest && !wasPlaying && queued > 0)
        {
            // Started before and found stopped: it ran dry.
            if (m_bStarted)
                ++m_Underruns;
            m_pVoice->Start();
            m_bStarted = true;
        }
        else if (ended && queued == 0 && !wasPlaying)
            m_bFinished = true;
        m_bPrimed = queued > 0 || ended;
        ++m_Passes;
        m_PassDone.notify_all();
        // Waiting releases the lock. Stop, restart and wake requests end the wait early; otherwise
        // the next pass comes after the interval.
        m_Wake.wait_for(lock, interval, [this] { return m_bStop || m_bRestart || m_bWakeRequest; });
        m_bWakeRequest = false;
    }
    ov_clear(&decoder);
}
