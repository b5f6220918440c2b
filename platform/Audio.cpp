/*
 * Plays sound through OpenAL: an opened device makes its context current and registers itself in
 * one shared pointer, which buffers and voices check before they are made or deleted. Buffers
 * split their input into one library buffer per channel, or per output side while the device
 * filters. A voice drives one source when positional and otherwise a left and right pair, which is
 * started, stopped and pitched together so the sides stay in step. Volume and pan are stored and
 * turned into source gains in one place. Streams recycle their blocks between a queued and a free
 * list.
 */
#include "platform/Audio.h"

#include "platform/DebugPrint.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform
{
namespace
{
// Set when a device is opened and cleared by that device's destructor; it does not own the device.
// A device opened later takes the place of an earlier one.
AudioDevice* g_pCurrentDevice = nullptr;

// Left-handed (z ahead) to the library's right-handed frame (z behind).
void ToLibrary(const AudioVector& v, float out[3])
{
    // Only z changes sign: a point 5 ahead, (0, 0, 5), becomes (0, 0, -5).
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

// An extension function, so it is looked up at run time; the result is null where the library
// lacks it.
LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen()
{
    return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}

// The library filters every mono source of a filtering (HRTF) device, also
// one placed hard left: voices that are not positional then play stereo
// blocks with one side silent straight to the outputs instead.
bool SidesPlayDirect()
{
    return g_pCurrentDevice && g_pCurrentDevice->IsHrtfEnabled() &&
           alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE;
}

// One side of a voice that is not positional: hard left or hard right of
// the listener, whatever it does, or straight to the outputs.
void PlaceSide(ALuint id, int side, bool direct)
{
    // Position is taken relative to the listener and distance has no effect, so a moving listener
    // changes neither side nor level.
    alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
    // A direct source skips panning, so its side comes from the stereo data itself; otherwise a
    // mono source one unit to the left or right does the work.
    if (direct)
        alSourcei(id, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    else
        alSource3f(id, AL_POSITION, side == 0 ? -1.0f : 1.0f, 0.0f, 0.0f);
}

// Stereo frames holding channel `channel` of the interleaved input on side
// `side` and silence on the other.
std::vector<uint8_t> SideFrames(const uint8_t* in, size_t frames, int channels, size_t sampleBytes,
                                int channel, int side)
{
    // 8-bit samples are unsigned: silence is their middle value.
    std::vector<uint8_t> out(frames * 2 * sampleBytes, sampleBytes == 1 ? 0x80 : 0);
    // For 16-bit mono input, side 1 and frame 3, the sample is read at byte 6 and written at (3 *
    // 2 + 1) * 2 = byte 14.
    const size_t inFrame = sampleBytes * static_cast<size_t>(channels);
    for (size_t f = 0; f < frames; ++f)
        std::memcpy(&out[(f * 2 + static_cast<size_t>(side)) * sampleBytes],
                    in + f * inFrame + static_cast<size_t>(channel) * sampleBytes, sampleBytes);
    return out;
}
} // namespace

float AudioVolumeToGain(int hundredthsOfDecibel)
{
    // The formula would still give 0.00001 at -10000, so silence is made an exact zero here.
    if (hundredthsOfDecibel <= kAudioVolumeSilent)
        return 0.0f;
    // 2000 is 20 dB in hundredths: -2000 gives 10^-1 = 0.1 and -600 about 0.5. Values above 0
    // count as 0, so the gain never exceeds 1.
    return std::pow(10.0f, static_cast<float>(std::min(hundredthsOfDecibel, 0)) / 2000.0f);
}

// Teardown runs from the inside out: the context is released from current, then destroyed, and the
// device is closed last. Clearing the shared pointer makes the destructors of buffers and voices
// that outlive the device skip their library calls.
AudioDevice::~AudioDevice()
{
    // A device that has since been replaced leaves the newer one's registration and context alone.
    if (g_pCurrentDevice == this)
    {
        alcMakeContextCurrent(nullptr);
        g_pCurrentDevice = nullptr;
    }
    if (m_pContext)
        alcDestroyContext(static_cast<ALCcontext*>(m_pContext));
    if (m_pDevice)
        alcCloseDevice(static_cast<ALCdevice*>(m_pDevice));
}

// Shared last step of both ways to open a device. It takes ownership, so returning null on a
// missing context also destroys the object and closes the library device.
std::unique_ptr<AudioDevice> AudioDevice::Finish(std::unique_ptr<AudioDevice> device)
{
    ALCdevice* alDevice = static_cast<ALCdevice*>(device->m_pDevice);
    if (!device->m_pContext)
    {
        DebugPrintf("AudioDevice: could not create a mixing context\n");
        return nullptr;
    }
    alcMakeContextCurrent(static_cast<ALCcontext*>(device->m_pContext));
    (void)alDevice;
    // The distance model belongs to the current context, so it is set after the switch. With a
    // minimum distance of 10, a voice 40 away plays at 10 / 40 = 0.25 of its level, and one nearer
    // than 10 at full level.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    g_pCurrentDevice = device.get();
    return device;
}

std::unique_ptr<AudioDevice> AudioDevice::OpenDefault()
{
    ALCdevice* alDevice = alcOpenDevice(nullptr);
    if (!alDevice)
    {
        DebugPrintf("AudioDevice: no sound output device\n");
        return nullptr;
    }
    std::unique_ptr<AudioDevice> device(new AudioDevice);
    device->m_pDevice = alDevice;
    device->m_pContext = alcCreateContext(alDevice, nullptr);
    return Finish(std::move(device));
}

std::unique_ptr<AudioDevice> AudioDevice::OpenLoopback(int sampleRate)
{
    LPALCLOOPBACKOPENDEVICESOFT open = LoopbackOpen();
    if (!open)
        return nullptr;
    ALCdevice* alDevice = open(nullptr);
    if (!alDevice)
        return nullptr;
    std::unique_ptr<AudioDevice> device(new AudioDevice);
    device->m_pDevice = alDevice;
    device->m_bLoopback = true;
    // Kept because SetHrtf has to name the format again when it resets the device.
    device->m_SampleRate = sampleRate;
    // Pairs of key and value ended by a 0. Filtering is asked to be off, so mixing starts plain
    // until SetHrtf changes it.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 sampleRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0};
    device->m_pContext = alcCreateContext(alDevice, attributes);
    return Finish(std::move(device));
}

bool AudioDevice::RenderSamples(int16_t* out, int frames)
{
    if (!m_bLoopback)
        return false;
    // Looked up on each call through the device itself; a missing function returns false and
    // leaves out untouched.
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(static_cast<ALCdevice*>(m_pDevice), "alcRenderSamplesSOFT"));
    if (!render)
        return false;
    render(static_cast<ALCdevice*>(m_pDevice), out, frames);
    return true;
}

void AudioDevice::SetListener(const AudioVector& position, const AudioVector& front,
                              const AudioVector& up, const AudioVector& velocity)
{
    float p[3], v[3], f[3], u[3];
    ToLibrary(position, p);
    ToLibrary(velocity, v);
    ToLibrary(front, f);
    ToLibrary(up, u);
    // The library takes both directions as one array, front first and up second.
    const float orientation[6] = {f[0], f[1], f[2], u[0], u[1], u[2]};
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_VELOCITY, v);
    alListenerfv(AL_ORIENTATION, orientation);
}

bool AudioDevice::SetHrtf(bool enabled)
{
    ALCdevice* alDevice = static_cast<ALCdevice*>(m_pDevice);
    // No reset is made when the state already matches, so asking for "off" succeeds even on a
    // device without the extension.
    if (IsHrtfEnabled() == enabled)
        return true;
    auto reset = alcIsExtensionPresent(alDevice, "ALC_SOFT_HRTF")
                     ? reinterpret_cast<LPALCRESETDEVICESOFT>(
                           alcGetProcAddress(alDevice, "alcResetDeviceSOFT"))
                     : nullptr;
    if (!reset)
    {
        DebugPrintf("AudioDevice: the device cannot switch head-related filtering\n");
        return false;
    }
    std::vector<ALCint> attributes;
    // A loopback device is told its format at every reset.
    if (m_bLoopback)
        attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                      ALC_SHORT_SOFT,           ALC_FREQUENCY,   m_SampleRate};
    // Appended last because the closing 0 ends the list: a loopback device passes nine values, any
    // other just three.
    attributes.insert(attributes.end(), {ALC_HRTF_SOFT, enabled ? ALC_TRUE : ALC_FALSE, 0});
    if (!reset(alDevice, attributes.data()))
    {
        DebugPrintf("AudioDevice: the device refused a reset\n");
        return false;
    }
    // A reset can succeed without granting the request, so the state is read back rather than
    // assumed.
    if (IsHrtfEnabled() != enabled)
    {
        ALCint status = 0;
        alcGetIntegerv(alDevice, ALC_HRTF_STATUS_SOFT, 1, &status);
        DebugPrintf("AudioDevice: head-related filtering stays %s (status %d)\n",
                    enabled ? "off" : "on", static_cast<int>(status));
        return false;
    }
    return true;
}

bool AudioDevice::IsHrtfEnabled() const
{
    ALCdevice* alDevice = static_cast<ALCdevice*>(m_pDevice);
    // Without the extension the query below would not be understood, so such a device counts as
    // not filtering.
    if (!alDevice || !alcIsExtensionPresent(alDevice, "ALC_SOFT_HRTF"))
        return false;
    ALCint enabled = ALC_FALSE;
    alcGetIntegerv(alDevice, ALC_HRTF_SOFT, 1, &enabled);
    return enabled == ALC_TRUE;
}

AudioDevice* AudioDevice::GetCurrent()
{
    return g_pCurrentDevice;
}

AudioBuffer::~AudioBuffer()
{
    // The library calls need a current context; once the device is gone there is none to call
    // into.
    if (!g_pCurrentDevice)
        return;
    // A mono buffer holds the same id in both slots and must delete it just once. A zero first id
    // means that pair was not made.
    const ALsizei count = m_ChannelIds[1] != m_ChannelIds[0] ? 2 : 1;
    if (m_ChannelIds[0])
        alDeleteBuffers(count, m_ChannelIds);
    if (m_SideIds[0])
        alDeleteBuffers(2, m_SideIds);
}

std::unique_ptr<AudioBuffer> AudioBuffer::Create(int channels, int bitsPerSample, int sampleRate,
                                                 const void* samples, size_t bytes)
{
    if (!g_pCurrentDevice || !samples || sampleRate <= 0 || (channels != 1 && channels != 2) ||
        (bitsPerSample != 8 && bitsPerSample != 16))
        return nullptr;
    const size_t sampleBytes = static_cast<size_t>(bitsPerSample / 8);
    const size_t frameBytes = sampleBytes * static_cast<size_t>(channels);
    // A trailing partial frame is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame, make 2
    // frames.
    const size_t frames = bytes / frameBytes;
    // Decided once at creation; switching the filter later does not rebuild this buffer.
    const bool sided = SidesPlayDirect();
    // The library takes sizes as signed 32-bit values. Side buffers are stereo and so twice as
    // large as one channel, which halves the number of frames allowed.
    if (frames == 0 || frames * sampleBytes * (sided ? 2 : 1) > 0x7FFFFFFF)
        return nullptr;
    std::unique_ptr<AudioBuffer> buffer(new AudioBuffer);
    buffer->m_Channels = channels;
    buffer->m_SampleRate = sampleRate;
    const auto* bytesIn = static_cast<const uint8_t*>(samples);
    // Reading the error also clears it, so a stale one from earlier calls is not blamed on this
    // buffer.
    alGetError();
    // Only a mono file can play positioned; a stereo one made for a
    // filtering device needs its side buffers alone.
    if (channels == 1 || !sided)
    {
        const ALenum format = bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
        alGenBuffers(channels, buffer->m_ChannelIds);
        if (alGetError() != AL_NO_ERROR)
        {
            // Zeroed so that the destructor, which runs on this return, deletes nothing.
            buffer->m_ChannelIds[0] = buffer->m_ChannelIds[1] = 0;
            return nullptr;
        }
        if (channels == 1)
            buffer->m_ChannelIds[1] = buffer->m_ChannelIds[0];
        std::vector<uint8_t> channel(frames * sampleBytes);
        for (int c = 0; c < channels; ++c)
        {
            // Picks every channels-th sample: stereo L0 R0 L1 R1 gives L0 L1 for channel 0 and R0
            // R1 for channel 1.
            for (size_t f = 0; f < frames; ++f)
                std::memcpy(&channel[f * sampleBytes],
                            bytesIn + f * frameBytes + static_cast<size_t>(c) * sampleBytes,
                            sampleBytes);
            alBufferData(buffer->m_ChannelIds[c], format, channel.data(),
                         static_cast<ALsizei>(channel.size()), sampleRate);
        }
    }
    if (sided)
    {
        const ALenum format = bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
        alGenBuffers(2, buffer->m_SideIds);
        if (alGetError() != AL_NO_ERROR)
        {
            buffer->m_SideIds[0] = buffer->m_SideIds[1] = 0;
            return nullptr;
        }
        for (int side = 0; side < 2; ++side)
        {
            // Stereo input sends each channel to its own side, while a mono input puts channel 0
            // on both.
            const std::vector<uint8_t> frames2 =
                SideFrames(bytesIn, frames, channels, sampleBytes, channels == 2 ? side : 0, side);
            alBufferData(buffer->m_SideIds[side], format, frames2.data(),
                         static_cast<ALsizei>(frames2.size()), sampleRate);
        }
    }
    // Catches a failed upload; the ids stay set here, so the destructor deletes the buffers
    // already made.
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    return buffer;
}

AudioSource::~AudioSource()
{
    if (m_Count && g_pCurrentDevice)
    {
        // Sources go before their blocks, since the library refuses to delete a buffer that a
        // source still uses.
        alSourceStopv(m_Count, m_Ids);
        alDeleteSources(m_Count, m_Ids);
        // The sources are gone, so their blocks are free to delete.
        std::vector<ALuint> blocks;
        for (const auto& list : {m_Queued, m_Free})
            for (const auto& [left, right] : list)
            {
                blocks.push_back(left);
                // A mono pair repeats one id, which must enter the list only once.
                if (right != left)
                    blocks.push_back(right);
            }
        if (!blocks.empty())
            alDeleteBuffers(static_cast<ALsizei>(blocks.size()), blocks.data());
    }
}

std::unique_ptr<AudioSource> AudioSource::CreateStream(int channels, int sampleRate)
{
    if (!g_pCurrentDevice || (channels != 1 && channels != 2) || sampleRate <= 0)
        return nullptr;
    std::unique_ptr<AudioSource> source(new AudioSource);
    source->m_Channels = channels;
    source->m_SampleRate = sampleRate;
    alGetError();
    alGenSources(2, source->m_Ids);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    // Set only after the sources exist, so a voice whose creation failed has a count of 0 and its
    // destructor touches nothing.
    source->m_Count = 2;
    // Fixed for the life of the stream, because it decides how many buffers each block has and
    // their format.
    source->m_bDirect = SidesPlayDirect();
    for (int side = 0; side < 2; ++side)
        PlaceSide(source->m_Ids[side], side, source->m_bDirect);
    source->ApplyGain();
    return source;
}

bool AudioSource::QueueFrames(const int16_t* interleaved, int frames)
{
    // Only CreateStream sets the sample rate on a voice, so a rate of 0 marks one that plays a
    // fixed buffer and has no queue.
    if (!m_SampleRate || !interleaved || frames <= 0)
        return false;
    std::pair<uint32_t, uint32_t> block;
    if (!m_Free.empty())
    {
        // A played block can be refilled as it is: the channel count and direct mode do not
        // change, so each recycled pair has the right number of ids.
        block = m_Free.back();
        m_Free.pop_back();
    }
    else
    {
        // Direct sides need a block each, also for a mono stream.
        const int count = m_bDirect ? 2 : m_Channels;
        ALuint ids[2] = {0, 0};
        alGetError();
        alGenBuffers(count, ids);
        if (alGetError() != AL_NO_ERROR)
            return false;
        // A mono stream that is not direct stores its single id twice, and both sources then queue
        // the same buffer.
        block = {ids[0], count == 2 ? ids[1] : ids[0]};
    }
    // Size of one 16-bit channel. Direct sides carry two channels and pass double: 100 frames are
    // 200 bytes here and 400 there.
    const ALsizei bytes = static_cast<ALsizei>(frames * 2);
    if (m_bDirect)
    {
        for (int side = 0; side < 2; ++side)
        {
            const std::vector<uint8_t> frames2 = SideFrames(
                reinterpret_cast<const uint8_t*>(interleaved), static_cast<size_t>(frames),
                m_Channels, 2, m_Channels == 2 ? side : 0, side);
            alBufferData(side == 0 ? block.first : block.second, AL_FORMAT_STEREO16, frames2.data(),
                         bytes * 2, m_SampleRate);
        }
    }
    else if (m_Channels == 1)
        alBufferData(block.first, AL_FORMAT_MONO16, interleaved, bytes, m_SampleRate);
    else
    {
        std::vector<int16_t> channel(static_cast<size_t>(frames));
        for (int c = 0; c < 2; ++c)
        {
            for (int f = 0; f < frames; ++f)
                channel[static_cast<size_t>(f)] = interleaved[f * 2 + c];
            alBufferData(c == 0 ? block.first : block.second, AL_FORMAT_MONO16, channel.data(),
                         bytes, m_SampleRate);
        }
    }
    ALuint left = block.first, right = block.second;
    // Both sides get exactly one buffer per call, and the pair is recorded in the same order, so
    // the front of m_Queued matches the oldest buffer on each source.
    alSourceQueueBuffers(m_Ids[0], 1, &left);
    alSourceQueueBuffers(m_Ids[1], 1, &right);
    m_Queued.push_back(block);
    return true;
}

int AudioSource::UnqueueProcessed()
{
    if (!m_SampleRate)
        return 0;
    ALint processed[2] = {0, 0};
    alGetSourcei(m_Ids[0], AL_BUFFERS_PROCESSED, &processed[0]);
    alGetSourcei(m_Ids[1], AL_BUFFERS_PROCESSED, &processed[1]);
    // Both sides play in step; the mixer may move on between the two reads.
    const int count = std::min({processed[0], processed[1], static_cast<ALint>(m_Queued.size())});
    for (int i = 0; i < count; ++i)
    {
        ALuint left = 0, right = 0;
        alSourceUnqueueBuffers(m_Ids[0], 1, &left);
        alSourceUnqueueBuffers(m_Ids[1], 1, &right);
        // The ids the library hands back are not needed, as buffers leave a source in the order
        // they were queued and the front pair is the same one.
        m_Free.push_back(m_Queued.front());
        m_Queued.erase(m_Queued.begin());
    }
    return count;
}

int AudioSource::GetQueuedCount() const
{
    return static_cast<int>(m_Queued.size());
}

void AudioSource::ClearQueue()
{
    // Stopped first because the library does not let a playing source change its buffer.
    alSourceStopv(m_Count, m_Ids);
    if (!m_SampleRate)
        return;
    // A stopped source lets go of its whole queue at once.
    for (int side = 0; side < 2; ++side)
        alSourcei(m_Ids[side], AL_BUFFER, 0);
    // Back to the initial state: a stopped source counts every buffer queued
    // on it as processed, so blocks queued for the restart would be reported
    // played before they start.
    alSourceRewindv(2, m_Ids);
    // The blocks are kept for reuse by QueueFrames, not deleted.
    m_Free.insert(m_Free.end(), m_Queued.begin(), m_Queued.end());
    m_Queued.clear();
}

void AudioSource::Start()
{
    // One call starts both sources together; two separate calls could set the sides apart.
    alSourcePlayv(m_Count, m_Ids);
}

int AudioSource::GetSampleOffset() const
{
    ALint offset = 0;
    // The left source speaks for both, as the sides play in step.
    alGetSourcei(m_Ids[0], AL_SAMPLE_OFFSET, &offset);
    return offset;
}

std::unique_ptr<AudioSource> AudioSource::Create(const AudioBuffer* buffer, bool positional)
{
    if (!g_pCurrentDevice || !buffer)
        return nullptr;
    std::unique_ptr<AudioSource> source(new AudioSource);
    source->m_Channels = buffer->GetChannels();
    // A positional request on a stereo buffer is not an error; the voice becomes a left and right
    // pair instead, and IsPositional then says false.
    source->m_bPositional = positional && buffer->GetChannels() == 1;
    const int count = source->m_bPositional ? 1 : 2;
    alGetError();
    alGenSources(count, source->m_Ids);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    // Left at 0 until now, so a failed generation gives the destructor nothing to delete.
    source->m_Count = count;
    if (source->m_bPositional)
        alSourcei(source->m_Ids[0], AL_BUFFER, static_cast<ALint>(buffer->m_ChannelIds[0]));
    else
    {
        // Each side reaches its own output alone and at full level.
        source->m_bDirect = buffer->m_SideIds[0] != 0;
        for (int side = 0; side < 2; ++side)
        {
            const ALuint id = source->m_Ids[side];
            const uint32_t samples =
                source->m_bDirect ? buffer->m_SideIds[side] : buffer->m_ChannelIds[side];
            alSourcei(id, AL_BUFFER, static_cast<ALint>(samples));
            PlaceSide(id, side, source->m_bDirect);
        }
    }
    source->ApplyGain();
    return source;
}

void AudioSource::Play(bool looping)
{
    // Stop and rewind put every source of the voice back at the start, so a voice that was playing
    // or paused begins again from the first frame.
    alSourceStopv(m_Count, m_Ids);
    for (int i = 0; i < m_Count; ++i)
        alSourcei(m_Ids[i], AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourceRewindv(m_Count, m_Ids);
    alSourcePlayv(m_Count, m_Ids);
}

void AudioSource::Stop()
{
    alSourceStopv(m_Count, m_Ids);
}

void AudioSource::Pause()
{
    alSourcePausev(m_Count, m_Ids);
}

void AudioSource::Resume(bool looping)
{
    // Looping is set again here because the caller may resume with another choice than the one it
    // played with; the position is left alone.
    for (int i = 0; i < m_Count; ++i)
        alSourcei(m_Ids[i], AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcePlayv(m_Count, m_Ids);
}

bool AudioSource::IsPlaying() const
{
    ALint state = AL_STOPPED;
    // The first source stands for the pair. A paused voice is not playing by this test.
    alGetSourcei(m_Ids[0], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void AudioSource::SetVolume(int hundredthsOfDecibel)
{
    // The clamped value is what GetVolume returns, so a request for 500 reads back as 0.
    m_Volume = std::clamp(hundredthsOfDecibel, kAudioVolumeSilent, 0);
    ApplyGain();
}

void AudioSource::SetPan(int pan)
{
    // Stored for positional voices too, although ApplyGain uses it only for a pair.
    m_Pan = std::clamp(pan, -10000, 10000);
    ApplyGain();
}

void AudioSource::ApplyGain()
{
    // Always worked out from the stored volume and pan, so the two setters can be called in any
    // order.
    const float gain = AudioVolumeToGain(m_Volume);
    if (m_bPositional)
    {
        alSourcef(m_Ids[0], AL_GAIN, gain);
        return;
    }
    // A pan to the right attenuates the left channel by its value, and the
    // other way round.
    const float left = m_Pan > 0 ? AudioVolumeToGain(-m_Pan) : 1.0f;
    const float right = m_Pan < 0 ? AudioVolumeToGain(m_Pan) : 1.0f;
    alSourcef(m_Ids[0], AL_GAIN, gain * left);
    alSourcef(m_Ids[1], AL_GAIN, gain * right);
}

void AudioSource::SetPitch(float ratio)
{
    // Both sides get the same ratio, or they would drift apart. The lower limit keeps the pitch
    // above zero.
    for (int i = 0; i < m_Count; ++i)
        alSourcef(m_Ids[i], AL_PITCH, std::clamp(ratio, 0.01f, 10.0f));
}

void AudioSource::SetPosition(const AudioVector& position)
{
    // The sources of a pair must keep the places PlaceSide gave them, so a voice that is not
    // positional ignores the call.
    if (!m_bPositional)
        return;
    float p[3];
    // Converted like the listener's vectors, so both lie in the same frame.
    ToLibrary(position, p);
    alSourcefv(m_Ids[0], AL_POSITION, p);
}

void AudioSource::SetVelocity(const AudioVector& velocity)
{
    if (!m_bPositional)
        return;
    float v[3];
    ToLibrary(velocity, v);
    alSourcefv(m_Ids[0], AL_VELOCITY, v);
}

void AudioSource::SetDistances(float minimum, float maximum)
{
    if (!m_bPositional)
        return;
    alSourcef(m_Ids[0], AL_REFERENCE_DISTANCE, std::max(minimum, 0.0f));
    // Keeps the maximum from falling below the minimum: a call with 10 and 5 sets both to 10.
    alSourcef(m_Ids[0], AL_MAX_DISTANCE, std::max(maximum, minimum));
}

void AudioSource::SetCone(const AudioVector& direction, int insideAngle, int outsideAngle,
                          int outsideVolume)
{
    if (!m_bPositional)
        return;
    float d[3];
    ToLibrary(direction, d);
    const ALuint id = m_Ids[0];
    alSourcefv(id, AL_DIRECTION, d);
    // The library takes full cone widths in degrees, so 360 covers every direction and makes the
    // voice sound alike all round.
    alSourcef(id, AL_CONE_INNER_ANGLE, static_cast<float>(std::clamp(insideAngle, 0, 360)));
    alSourcef(id, AL_CONE_OUTER_ANGLE, static_cast<float>(std::clamp(outsideAngle, 0, 360)));
    // Between the two angles the library blends from full level to this gain, which multiplies
    // with the voice's own volume.
    alSourcef(id, AL_CONE_OUTER_GAIN, AudioVolumeToGain(outsideVolume));
}

float AudioSource::GetPlaySeconds() const
{
    float seconds = 0.0f;
    // The offset lies within the buffer, so a looping voice starts again near 0 on each pass;
    // seconds keeps its 0 if the query fails.
    alGetSourcef(m_Ids[0], AL_SEC_OFFSET, &seconds);
    return seconds;
}

void AudioSource::SetPlaySeconds(float seconds)
{
    // Both sides move to the same place to stay in step, and a negative time goes to the start.
    for (int i = 0; i < m_Count; ++i)
        alSourcef(m_Ids[i], AL_SEC_OFFSET, std::max(seconds, 0.0f));
}

} // namespace platform
