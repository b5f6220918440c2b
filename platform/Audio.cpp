#include "platform/Audio.h"

#include "platform/DebugPrint.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace platform
{
namespace
{
AudioDevice* g_pCurrentDevice = nullptr;

// Left-handed (z ahead) to the library's right-handed frame (z behind).
void ToLibrary(const AudioVector& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen()
{
    return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}
} // namespace

float AudioVolumeToGain(int hundredthsOfDecibel)
{
    if (hundredthsOfDecibel <= kAudioVolumeSilent)
        return 0.0f;
    return std::pow(10.0f, static_cast<float>(std::min(hundredthsOfDecibel, 0)) / 2000.0f);
}

AudioDevice::~AudioDevice()
{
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
    const float orientation[6] = {f[0], f[1], f[2], u[0], u[1], u[2]};
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_VELOCITY, v);
    alListenerfv(AL_ORIENTATION, orientation);
}

AudioDevice* AudioDevice::GetCurrent()
{
    return g_pCurrentDevice;
}

AudioBuffer::~AudioBuffer()
{
    if (m_Id && g_pCurrentDevice)
        alDeleteBuffers(1, &m_Id);
}

std::unique_ptr<AudioBuffer> AudioBuffer::Create(int channels, int bitsPerSample, int sampleRate,
                                                 const void* samples, size_t bytes)
{
    if (!g_pCurrentDevice || !samples || sampleRate <= 0)
        return nullptr;
    ALenum format = 0;
    if (channels == 1 && bitsPerSample == 8)
        format = AL_FORMAT_MONO8;
    else if (channels == 1 && bitsPerSample == 16)
        format = AL_FORMAT_MONO16;
    else if (channels == 2 && bitsPerSample == 8)
        format = AL_FORMAT_STEREO8;
    else if (channels == 2 && bitsPerSample == 16)
        format = AL_FORMAT_STEREO16;
    else
        return nullptr;
    // The library refuses a size that is not whole frames.
    const size_t frameBytes = static_cast<size_t>(channels * bitsPerSample / 8);
    bytes -= bytes % frameBytes;
    if (bytes == 0 || bytes > 0x7FFFFFFF)
        return nullptr;
    std::unique_ptr<AudioBuffer> buffer(new AudioBuffer);
    alGetError();
    alGenBuffers(1, &buffer->m_Id);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    alBufferData(buffer->m_Id, format, samples, static_cast<ALsizei>(bytes), sampleRate);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    buffer->m_Channels = channels;
    buffer->m_SampleRate = sampleRate;
    return buffer;
}

AudioSource::~AudioSource()
{
    if (m_Id && g_pCurrentDevice)
    {
        alSourceStop(m_Id);
        alDeleteSources(1, &m_Id);
    }
}

std::unique_ptr<AudioSource> AudioSource::Create(const AudioBuffer* buffer, bool positional)
{
    if (!g_pCurrentDevice || !buffer)
        return nullptr;
    std::unique_ptr<AudioSource> source(new AudioSource);
    alGetError();
    alGenSources(1, &source->m_Id);
    if (alGetError() != AL_NO_ERROR)
    {
        source->m_Id = 0;
        return nullptr;
    }
    source->m_Channels = buffer->GetChannels();
    source->m_bPositional = positional && buffer->GetChannels() == 1;
    alSourcei(source->m_Id, AL_BUFFER, static_cast<ALint>(buffer->GetId()));
    if (!source->m_bPositional)
    {
        // Heard at the listener, whatever the listener does.
        alSourcei(source->m_Id, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source->m_Id, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source->m_Id, AL_ROLLOFF_FACTOR, 0.0f);
        if (source->m_Channels == 2)
            alSourcei(source->m_Id, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    }
    source->ApplyGain();
    return source;
}

void AudioSource::Play(bool looping)
{
    alSourceStop(m_Id);
    alSourcei(m_Id, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourceRewind(m_Id);
    alSourcePlay(m_Id);
}

void AudioSource::Stop()
{
    alSourceStop(m_Id);
}

void AudioSource::Pause()
{
    alSourcePause(m_Id);
}

void AudioSource::Resume(bool looping)
{
    alSourcei(m_Id, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcePlay(m_Id);
}

bool AudioSource::IsPlaying() const
{
    ALint state = AL_STOPPED;
    alGetSourcei(m_Id, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void AudioSource::SetVolume(int hundredthsOfDecibel)
{
    m_Volume = std::clamp(hundredthsOfDecibel, kAudioVolumeSilent, 0);
    ApplyGain();
}

void AudioSource::SetPan(int pan)
{
    m_Pan = std::clamp(pan, -10000, 10000);
    ApplyGain();
}

void AudioSource::ApplyGain()
{
    alSourcef(m_Id, AL_GAIN, AudioVolumeToGain(m_Volume));
    if (m_bPositional)
        return;
    // The library pans only positioned mono voices. A mono voice is placed
    // on the listener's left-right axis so that the far channel loses the
    // pan's attenuation; stereo voices keep both channels.
    if (m_Channels == 1)
    {
        const float far = AudioVolumeToGain(-std::abs(m_Pan));
        // The further to the side, the quieter the far channel; at the
        // full pan the voice sits on the side axis.
        const float side = (1.0f - far) / (1.0f + far);
        const float x = m_Pan < 0 ? -side : side;
        alSource3f(m_Id, AL_POSITION, x, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - x * x)));
    }
}

void AudioSource::SetPitch(float ratio)
{
    alSourcef(m_Id, AL_PITCH, std::clamp(ratio, 0.01f, 10.0f));
}

void AudioSource::SetPosition(const AudioVector& position)
{
    if (!m_bPositional)
        return;
    float p[3];
    ToLibrary(position, p);
    alSourcefv(m_Id, AL_POSITION, p);
}

void AudioSource::SetVelocity(const AudioVector& velocity)
{
    if (!m_bPositional)
        return;
    float v[3];
    ToLibrary(velocity, v);
    alSourcefv(m_Id, AL_VELOCITY, v);
}

void AudioSource::SetDistances(float minimum, float maximum)
{
    if (!m_bPositional)
        return;
    alSourcef(m_Id, AL_REFERENCE_DISTANCE, std::max(minimum, 0.0f));
    alSourcef(m_Id, AL_MAX_DISTANCE, std::max(maximum, minimum));
}

void AudioSource::SetCone(const AudioVector& direction, int insideAngle, int outsideAngle,
                          int outsideVolume)
{
    if (!m_bPositional)
        return;
    float d[3];
    ToLibrary(direction, d);
    alSourcefv(m_Id, AL_DIRECTION, d);
    alSourcef(m_Id, AL_CONE_INNER_ANGLE, static_cast<float>(std::clamp(insideAngle, 0, 360)));
    alSourcef(m_Id, AL_CONE_OUTER_ANGLE, static_cast<float>(std::clamp(outsideAngle, 0, 360)));
    alSourcef(m_Id, AL_CONE_OUTER_GAIN, AudioVolumeToGain(outsideVolume));
}

float AudioSource::GetPlaySeconds() const
{
    float seconds = 0.0f;
    alGetSourcef(m_Id, AL_SEC_OFFSET, &seconds);
    return seconds;
}

void AudioSource::SetPlaySeconds(float seconds)
{
    alSourcef(m_Id, AL_SEC_OFFSET, std::max(seconds, 0.0f));
}

} // namespace platform
