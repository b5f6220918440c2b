#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The sound device layer: one output device with its mixing context, sample
// buffers and playing voices. Callers speak in the sound code's own units:
// volumes in hundredths of a decibel (-10000 is silence, 0 full level) and
// 3D vectors in a left-handed frame (x right, y up, z ahead); the layer
// converts at its edge. Everything here runs on the thread that owns the
// sound manager.
namespace platform
{

constexpr int kAudioVolumeSilent = -10000;

// Gain factor for a volume in hundredths of a decibel; 0 at -10000 or below.
float AudioVolumeToGain(int hundredthsOfDecibel);

struct AudioVector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

class AudioDevice
{
public:
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // The system's default output, or null when there is none.
    static std::unique_ptr<AudioDevice> OpenDefault();
    // A device that mixes into memory (RenderSamples) instead of a sound
    // card: stereo 16-bit at the given rate. Null when unavailable.
    static std::unique_ptr<AudioDevice> OpenLoopback(int sampleRate);

    // Mixes the next frames of a loopback device into out (two samples per
    // frame). False on a device that is not a loopback device.
    bool RenderSamples(int16_t* out, int frames);

    // Head-related filtering of positional voices (the library's HRTF):
    // requested (enabled) or refused. The device is reset with the request
    // and keeps its voices; what it then does is what IsHrtfEnabled says
    // (a device may be unable to filter, for instance at a rate without
    // filter data). False when the device ends without the state asked for.
    // Voices that are not positional are never filtered: buffers made while
    // the device filters keep each channel apart for them.
    bool SetHrtf(bool enabled);
    bool IsHrtfEnabled() const;

    // The listener; front and up are directions.
    void SetListener(const AudioVector& position, const AudioVector& front, const AudioVector& up,
                     const AudioVector& velocity);

    // The library's own device and context, for code of this layer that
    // plays through the same output (the movie player).
    void* GetNativeDevice() const { return m_pDevice; }
    void* GetNativeContext() const { return m_pContext; }

    // The device whose context is current, or null.
    static AudioDevice* GetCurrent();

private:
    AudioDevice() = default;
    static std::unique_ptr<AudioDevice> Finish(std::unique_ptr<AudioDevice> device);

    void* m_pDevice = nullptr;
    void* m_pContext = nullptr;
    bool m_bLoopback = false;
    int m_SampleRate = 0; // a loopback device's; its resets name it again
};

// Sample frames in memory: 8-bit unsigned or 16-bit signed PCM, mono or
// stereo.
class AudioBuffer
{
public:
    ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Null without a current device or for a format the device cannot play.
    static std::unique_ptr<AudioBuffer> Create(int channels, int bitsPerSample, int sampleRate,
                                               const void* samples, size_t bytes);

    int GetChannels() const { return m_Channels; }
    int GetSampleRate() const { return m_SampleRate; }

private:
    friend class AudioSource;
    AudioBuffer() = default;
    // The samples of the left and the right channel, each a mono buffer of
    // the library; a mono file uses one buffer for both. Made for positional
    // voices, and for the others while the device does not filter.
    uint32_t m_ChannelIds[2] = {0, 0};
    // Made while the device filters (HRTF): for voices that are not
    // positional, each channel as a stereo buffer with the other side
    // silent, played straight to the outputs past the filter.
    uint32_t m_SideIds[2] = {0, 0};
    int m_Channels = 0;
    int m_SampleRate = 0;
};

// One playing voice over a buffer. A positional voice (mono buffers only)
// is heard from its place in the world, falling off between its minimum
// and maximum distances by the inverse-distance law and clamped beyond.
// Any other voice plays its left and right channels (a mono file's one
// channel on both) straight to the two outputs at full level, and its pan
// attenuates one side: the library pans only positioned mono sources, so
// such a voice is a pair of them, one on each side of the listener.
class AudioSource
{
public:
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Null without a current device or buffer. The buffer must outlive the
    // voice.
    static std::unique_ptr<AudioSource> Create(const AudioBuffer* buffer, bool positional);
    // A voice that plays 16-bit blocks queued one after another (never
    // positional). Null without a current device or for a bad format.
    static std::unique_ptr<AudioSource> CreateStream(int channels, int sampleRate);

    bool IsPositional() const { return m_bPositional; }
    int GetChannels() const { return m_Channels; }

    void Play(bool looping); // from the start
    void Stop();
    void Pause();
    void Resume(bool looping);
    bool IsPlaying() const;

    void SetVolume(int hundredthsOfDecibel);
    int GetVolume() const { return m_Volume; }
    // Playback rate over the buffer's own rate (1 plays as recorded).
    void SetPitch(float ratio);
    // A voice that is not positional: -10000 (left only) .. 10000 (right
    // only); the far channel is attenuated by the value.
    void SetPan(int pan);
    int GetPan() const { return m_Pan; }

    void SetPosition(const AudioVector& position);
    void SetVelocity(const AudioVector& velocity);
    void SetDistances(float minimum, float maximum);
    // Inside and outside cone angles in degrees, the outside volume in
    // hundredths of a decibel.
    void SetCone(const AudioVector& direction, int insideAngle, int outsideAngle,
                 int outsideVolume);

    // Play position in seconds; SetPlaySeconds moves it.
    float GetPlaySeconds() const;
    void SetPlaySeconds(float seconds);

    // Streaming voices. A stream may be fed from another thread than the
    // one that sets its volume and pan, as long as one caller at a time
    // touches the queue. QueueFrames appends interleaved 16-bit frames;
    // UnqueueProcessed takes back the blocks already played and says how
    // many; ClearQueue stops the voice and drops every block; Start plays
    // what is queued from where it is.
    bool QueueFrames(const int16_t* interleaved, int frames);
    int UnqueueProcessed();
    int GetQueuedCount() const;
    void ClearQueue();
    void Start();
    // Frames played of the first block still queued.
    int GetSampleOffset() const;
    int GetSampleRate() const { return m_SampleRate; }

private:
    AudioSource() = default;
    void ApplyGain();

    // One source when positional, else the left and the right one.
    uint32_t m_Ids[2] = {0, 0};
    // The two sides play stereo blocks straight to the outputs (the device
    // filters positional voices).
    bool m_bDirect = false;
    int m_Count = 0;
    int m_Channels = 0;
    int m_SampleRate = 0;
    // A stream's blocks: the pairs queued (left, right; one id twice for
    // mono) and the ones free for reuse.
    std::vector<std::pair<uint32_t, uint32_t>> m_Queued;
    std::vector<std::pair<uint32_t, uint32_t>> m_Free;
    int m_Volume = 0;
    int m_Pan = 0;
    bool m_bPositional = false;
};

} // namespace platform
