/*
 * Runs the game's sounds on an audio device: it owns the table of playing sounds, places the
 * listener and turns category and mute settings into buffer volumes. A sound gets its handle in
 * AddActiveSound, is found through m_Sounds or its emitter's handle list, and ends in RemoveSound
 * or, when its file goes first, in ForgetSound. Tick moves the listener before it updates the
 * sounds. The device may be null, and the manager then still keeps its settings and banks. Movie
 * capture is separate and keeps one open file between calls.
 */
#include "sound/SoundManDX8.h"

#include "assets/ParamManager.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "core/Files.h"
#include "core/Profiler.h"
#include "core/Settings.h"
#include "core/TaskManager.h"
#include "platform/Audio.h"
#include "platform/DebugPrint.h"
#include "platform/movie/AviFileWriter.h"
#include "sound/ActiveSound.h"
#include "sound/OTFOggFile.h"
#include "sound/OggHeaderCache.h"
#include "sound/SoundBank.h"
#include "sound/SoundBankDefs.h"
#include "sound/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace
{
CSoundManDX8* g_pDeviceManager = nullptr;

platform::AudioVector ToAudio(const CVector3& v)
{
    // Engine axes (x ahead, y left, z up) into the device's (second negated).
    return {v.x, -v.y, v.z};
}
} // namespace

// Maps a linear factor to DirectSound's hundredths of a decibel along a curve that rises fast at
// first: 0.1 gives t = 0.19 and -4050, 0.5 gives 0.75 and -1250, and 1 gives 0. Exactly 0 is
// handled apart, since the curve would stop at -5000 and not at silence. The curve peaks at 1, so
// factors belong in the range 0 to 1.
int32_t VolumeToDirectSound(float factor)
{
    if (factor == 0.0f)
        return platform::kAudioVolumeSilent;
    const float t = 1.0f - (1.0f - factor) * (1.0f - factor);
    return static_cast<int32_t>(-5000.0f + 5000.0f * t);
}

CSoundManDX8::CSoundManDX8(platform::Window* /*window*/, CSettings* settings)
{
    m_Device = platform::AudioDevice::OpenDefault();
    if (!m_Device)
        DebugPrintf("CSoundManDX8: no sound device, the game runs silent\n");
    Init(settings);
    LoadBanks("Default", false);
}

// Takes ownership of a device opened by the caller; null is accepted and leaves the manager
// without output.
CSoundManDX8::CSoundManDX8(CSettings* settings, std::unique_ptr<platform::AudioDevice> device)
    : m_Device(std::move(device))
{
    Init(settings);
    LoadBanks("Default", false);
}

void CSoundManDX8::Init(CSettings* settings)
{
    m_ListenerXForm.SetIdentity();
    // The first device manager keeps this place until it is destroyed, unlike GetSoundMan, which
    // returns the latest one constructed.
    if (!g_pDeviceManager)
        g_pDeviceManager = this;
    // A reader installed beforehand is left in force.
    if (!GetCompressedSoundReader())
        SetCompressedSoundReader(ReadCompressedSoundFile);
    SetVolumesFromSettings(settings);
    // The "no 3D virtualisation" setting: clear asks the device for
    // head-related filtering of 3D sounds, set refuses it (plain panning).
    // It is a switch of the whole device, set before any bank loads.
    if (m_Device && settings)
        m_Device->SetHrtf(settings->m_bNo3DVirtualization == 0);
    if (CParamManager* params = GetParams())
        RegisterSoundBankTypes(*params);
}

CSoundManDX8::~CSoundManDX8()
{
    // Sounds and banks go while this object is still the device manager, because a sound file
    // being deleted asks GetDeviceManager for the table its sounds must leave. The device is
    // released last, after the sounds have stopped and given up their buffers.
    StopAllSounds();
    UnloadBank(nullptr);
    if (g_pDeviceManager == this)
    {
        g_pDeviceManager = nullptr;
        ResetHeaderCache(false);
    }
    m_Device.reset();
}

CSoundManDX8* CSoundManDX8::GetDeviceManager()
{
    return g_pDeviceManager;
}

CParamManager* CSoundManDX8::GetParams()
{
    // The world's parameter manager is preferred on each call. The private one is made on first
    // need and kept, so banks can be parsed before a world exists.
    if (CParamManager* world = GetParamManager())
        return world;
    if (!m_OwnParams)
    {
        m_OwnParams = std::make_unique<CParamManager>();
        m_OwnParams->RegisterBasicTypes();
    }
    return m_OwnParams.get();
}

CTaskManager* CSoundManDX8::GetTasks() const
{
    if (m_pTaskManager)
        return m_pTaskManager;
    return GetCurrentTaskManager();
}

// --- listener, volumes, tick

void CSoundManDX8::Tick(const CCameraView* listeners, int listenerCount, double gameTime)
{
    const CCameraView* listener = listenerCount > 0 ? listeners : nullptr;
    // Has to come before UpdateListener, which overwrites m_LastListenerTime. A clock that runs
    // backwards gives 0, and a long stall is cut to kMaxTickSeconds.
    const float dt =
        std::clamp(static_cast<float>(gameTime - m_LastListenerTime), 0.0f, kMaxTickSeconds);
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("SoundMan_Tick", kProfileSound);
    UpdateListener(listener, gameTime);
    UpdateSounds(dt);
    profiler.EndSection("SoundMan_Tick", kProfileSound);
    if (m_ReapplyCountdown > 0)
    {
        MuteAllSounds(false);
        --m_ReapplyCountdown;
    }
}

void CSoundManDX8::UpdateListener(const CCameraView* view, double gameTime)
{
    // Without a view the listener stays where it was; only the time moves on, so the gap is not
    // counted in the next step.
    if (!view)
    {
        m_LastListenerTime = gameTime;
        return;
    }
    m_ListenerHalfAngleTangent = view->GetTanHalfFov();
    m_ListenerXForm = view->m_XForm;
    m_bListenerOrthographic = view->IsOrthographic();
    const CXForm& stored = m_StoredListenerView.m_XForm;
    // The position and all three orientation rows are compared with the stored view, which is
    // replaced only when a difference is found. Such a change restarts the velocity at zero, so a
    // cut to another place is not heard as a fast flight.
    bool jumped = Vec3Differs(view->m_XForm.position, stored.position);
    for (int r = 0; r < 3 && !jumped; ++r)
        jumped = Vec3Differs(view->m_XForm.orientation.row[r], stored.orientation.row[r]);
    const CVector3& position = view->m_XForm.position;
    if (jumped)
    {
        m_LastListenerTime = gameTime;
        m_ListenerVelocity = {0.0f, 0.0f, 0.0f};
        m_PreviousListenerPosition = position;
        m_StoredListenerView = *view;
    }
    else if (std::fabs(gameTime - m_LastListenerTime) > 0.0001)
    {
        // Reached only for steps longer than 0.0001 seconds, which keeps zero out of the
        // divisions. Shorter steps leave the stored time alone, so they add up until they count.
        const float dt = static_cast<float>(gameTime - m_LastListenerTime);
        m_LastListenerTime = gameTime;
        const CVector3 v = (position - m_PreviousListenerPosition) * (1.0f / dt);
        const CVector3 a1 = (v - m_ListenerVelocity) * (1.0f / dt);
        const CVector3 a2 = (v - m_LastRawListenerVelocity) * (1.0f / dt);
        // The new velocity is accepted if it is close to the accepted one or to the last raw one.
        // A single spike fails both tests and is dropped; if the same speed is measured again on
        // the next step, the second difference is zero and it passes. That is why the raw velocity
        // is stored either way.
        if (a1.LengthSquared() < m_ListenerAccelerationLimit ||
            a2.LengthSquared() < m_ListenerAccelerationLimit)
            m_ListenerVelocity = v;
        m_LastRawListenerVelocity = v;
        m_PreviousListenerPosition = position;
    }
    // Rows 0 and 2 are the ahead and up axes. The velocity sent is the filtered one, not the raw
    // measurement.
    if (m_Device)
        m_Device->SetListener(ToAudio(position), ToAudio(m_ListenerXForm.orientation.row[0]),
                              ToAudio(m_ListenerXForm.orientation.row[2]),
                              ToAudio(m_ListenerVelocity));
}

// A category out of range, -1 included, reads as 0 and is ignored by SetCategoryVolume.
float CSoundManDX8::GetCategoryVolume(int category)
{
    return category >= 0 && category < kCategoryCount ? m_CategoryVolume[category] : 0.0f;
}

void CSoundManDX8::SetCategoryVolume(int category, float volume)
{
    if (category >= 0 && category < kCategoryCount)
        m_CategoryVolume[category] = volume;
}

void CSoundManDX8::SetVolumesFromSettings(CSettings* settings)
{
    // Full volume comes first so that null settings leave every category at 1. The array below has
    // to follow the category numbers. Values are clamped here, while SetCategoryVolume stores what
    // it is given.
    for (float& volume : m_CategoryVolume)
        volume = 1.0f;
    if (!settings)
        return;
    const float volumes[kCategoryCount] = {settings->m_EffectsVolume, settings->m_MusicVolume,
                                           settings->m_AmbientVolume, settings->m_VoiceVolume};
    for (int i = 0; i < kCategoryCount; ++i)
        m_CategoryVolume[i] = std::clamp(volumes[i], 0.0f, 1.0f);
}

void CSoundManDX8::SetAudible(bool audible)
{
    m_bAudible = audible;
    MuteAllSounds(!audible);
    // After unmuting, the next kReapplyTicks ticks run MuteAllSounds(false) again. Muting clears
    // the count, or a countdown still running would bring the sound back.
    m_ReapplyCountdown = audible ? kReapplyTicks : 0;
}

void CSoundManDX8::MuteAllSounds(bool mute)
{
    for (auto& [handle, sound] : m_Sounds)
    {
        platform::AudioSource* buffer = sound->m_Desc.m_pBuffer;
        if (!buffer)
            continue;
        // Every buffer is silenced first, also when unmuting; ModifySound then works from the
        // sound's description. Sounds without a buffer are skipped.
        buffer->SetVolume(platform::kAudioVolumeSilent);
        if (!mute)
            ModifySound(sound->m_Desc, false);
    }
}

// --- sound table

CActiveSound* CSoundManDX8::FindActiveSound(int32_t handle)
{
    auto it = m_Sounds.find(handle);
    return it == m_Sounds.end() ? nullptr : it->second;
}

// From here on the table owns the sound, and RemoveSound deletes it. Emitter 0xFFFFFFFF means
// none: the sound gets a handle but is in no emitter list. A null sound uses up no handle.
int32_t CSoundManDX8::AddActiveSound(CActiveSound* sound, uint32_t emitter)
{
    if (!sound)
        return -1;
    sound->m_Emitter = emitter;
    sound->m_Handle = m_NextHandle++;
    m_Sounds[sound->m_Handle] = sound;
    if (emitter != 0xFFFFFFFFu)
    {
        std::vector<int32_t>& list = m_Emitters[emitter];
        list.erase(std::remove(list.begin(), list.end(), sound->m_Handle), list.end());
        list.push_back(sound->m_Handle);
    }
    return sound->m_Handle;
}

void CSoundManDX8::RemoveSound(int32_t handle)
{
    auto it = m_Sounds.find(handle);
    if (it == m_Sounds.end())
        return;
    CActiveSound* sound = it->second;
    // The entry is taken out before the sound is stopped and deleted, so a lookup during those
    // calls cannot return a dying object. The emitter keeps its entry even when its list becomes
    // empty.
    m_Sounds.erase(it);
    if (!sound)
        return;
    auto emitter = m_Emitters.find(sound->m_Emitter);
    if (emitter != m_Emitters.end())
        emitter->second.erase(std::remove(emitter->second.begin(), emitter->second.end(), handle),
                              emitter->second.end());
    sound->Stop();
    sound->ReleaseBuffer();
    delete sound;
}

// Searches by pointer, since the table is keyed by handle. With destroy false the caller keeps the
// sound and has to delete it, as CSoundFile::ReleaseActiveSounds does. The handle may remain in
// its emitter's list, where it does no harm because FindActiveSound returns null for it.
bool CSoundManDX8::ForgetSound(CActiveSound* sound, bool destroy)
{
    for (auto it = m_Sounds.begin(); it != m_Sounds.end(); ++it)
    {
        if (it->second != sound)
            continue;
        sound->Stop();
        m_Sounds.erase(it);
        if (destroy)
        {
            sound->ReleaseBuffer();
            delete sound;
        }
        return true;
    }
    return false;
}

bool CSoundManDX8::IsSoundAlive(int32_t handle)
{
    return FindActiveSound(handle) != nullptr;
}

// The id for no emitter, 0xFFFFFFFF, becomes -1 in the cast, so an unknown handle and a sound
// without an emitter give the same answer.
int32_t CSoundManDX8::GetSoundEmitter(int32_t handle)
{
    CActiveSound* sound = FindActiveSound(handle);
    return sound ? static_cast<int32_t>(sound->m_Emitter) : -1;
}

int32_t CSoundManDX8::GetSoundCue(int32_t handle)
{
    CActiveSound* sound = FindActiveSound(handle);
    return sound ? sound->m_Desc.m_Cue : -1;
}

int32_t CSoundManDX8::GetSoundOwner(int32_t handle)
{
    CActiveSound* sound = FindActiveSound(handle);
    return sound ? sound->m_Desc.m_Owner : -1;
}

void CSoundManDX8::PauseSound(int32_t handle, bool pause)
{
    if (CActiveSound* sound = FindActiveSound(handle))
    {
        if (pause)
            sound->Pause();
        else
            sound->Resume();
    }
}

void CSoundManDX8::SetSoundVolume(int32_t handle, float volume)
{
    if (CActiveSound* sound = FindActiveSound(handle))
    {
        sound->m_Desc.m_Volume = volume;
        ModifySound(sound->m_Desc, false);
    }
}

void CSoundManDX8::StopSound(int32_t handle)
{
    CActiveSound* sound = FindActiveSound(handle);
    if (!sound)
        return;
    const SoundCueInfo* cue = GetCueInfo(sound->m_Desc.m_Cue);
    // A cue with a fade-out is not removed here. It starts to fade, is marked as stopping and
    // stays in the table, so IsSoundAlive still answers true right after this call. Other sounds,
    // and those whose cue is no longer found, are removed at once.
    if (cue && cue->fadeOutTime > 0.0f)
    {
        sound->m_Desc.SetFade(0.0f, -cue->fadeOutTime, -1.0f);
        sound->m_Desc.m_bStopping = true;
        return;
    }
    RemoveSound(handle);
}

// --- emitters and categories

bool CSoundManDX8::ListEmitterSounds(uint32_t emitter, std::vector<int32_t>* handles)
{
    // Appends to the vector. True means that the emitter is known, which includes one whose list
    // is empty; null handles just ask that question.
    auto it = m_Emitters.find(emitter);
    if (it == m_Emitters.end())
        return false;
    if (handles)
        handles->insert(handles->end(), it->second.begin(), it->second.end());
    return true;
}

void CSoundManDX8::SetEmitterPositionVelocity(uint32_t emitter, const CVector3& position,
                                              const CVector3& velocity)
{
    // The handles are copied and looked up one by one, so those whose sound is already gone are
    // passed over. Only the descriptions change here; the device is not called.
    std::vector<int32_t> handles;
    ListEmitterSounds(emitter, &handles);
    for (int32_t handle : handles)
        if (CActiveSound* sound = FindActiveSound(handle))
        {
            sound->m_Desc.SetPosition3D(position);
            sound->m_Desc.SetVelocity3D(velocity);
        }
}

void CSoundManDX8::SetEmitterCone(uint32_t emitter, const CVector3& position,
                                  const CVector3& coneDirection, const CVector3& velocity)
{
    std::vector<int32_t> handles;
    ListEmitterSounds(emitter, &handles);
    for (int32_t handle : handles)
        if (CActiveSound* sound = FindActiveSound(handle))
        {
            sound->m_Desc.SetPosition3D(position);
            sound->m_Desc.SetConeOrientation3D(coneDirection);
            sound->m_Desc.SetVelocity3D(velocity);
        }
}

void CSoundManDX8::SetEmitterVolume(uint32_t emitter, const CXForm& xform, const CBox& box,
                                    const CVector3& velocity)
{
    std::vector<int32_t> handles;
    ListEmitterSounds(emitter, &handles);
    for (int32_t handle : handles)
        if (CActiveSound* sound = FindActiveSound(handle))
        {
            sound->m_Desc.SetVolumeEmitter(xform, box);
            sound->m_Desc.SetVelocity3D(velocity);
        }
}

void CSoundManDX8::StopEmitterSounds(uint32_t emitter)
{
    // The copy is needed because StopSound may reach RemoveSound, which erases from the very list
    // being walked.
    std::vector<int32_t> handles;
    ListEmitterSounds(emitter, &handles);
    for (int32_t handle : handles)
        StopSound(handle);
}

bool CSoundManDX8::HasEmitter(uint32_t emitter)
{
    return m_Emitters.count(emitter) != 0;
}

// Counts entries in the emitter map, including those whose list has become empty, whereas the base
// version counts the emitters of playing sounds.
int CSoundManDX8::CountEmitters()
{
    return static_cast<int>(m_Emitters.size());
}

int CSoundManDX8::CountPlayingSounds()
{
    return static_cast<int>(m_Sounds.size());
}

bool CSoundManDX8::ListCategorySounds(int category, std::vector<int32_t>* handles)
{
    for (auto& [handle, sound] : m_Sounds)
    {
        if (category != -1 && sound->m_Desc.m_Category != category)
            continue;
        // Without a vector the first match settles the answer. With one, the result tells whether
        // it holds anything at the end, so pass it in empty.
        if (!handles)
            return true;
        handles->push_back(handle);
    }
    return handles && !handles->empty();
}

void CSoundManDX8::PauseCategory(int category, bool pause)
{
    for (auto& [handle, sound] : m_Sounds)
        if (category == -1 || sound->m_Desc.m_Category == category)
        {
            if (pause)
                sound->Pause();
            else
                sound->Resume();
        }
}

void CSoundManDX8::StopCategory(int category)
{
    // Handles are gathered first because RemoveSound erases from m_Sounds, which would invalidate
    // the loop's iterator. RemoveSound is called directly, so fade-outs are skipped and the sounds
    // are gone on return, as unloading all banks and the destructor need.
    std::vector<int32_t> handles;
    for (auto& [handle, sound] : m_Sounds)
        if (category == -1 || sound->m_Desc.m_Category == category)
            handles.push_back(handle);
    for (int32_t handle : handles)
        RemoveSound(handle);
}

void CSoundManDX8::StopAllSounds()
{
    StopCategory(-1);
}

int CSoundManDX8::CaptureMovieFrame(const char* movieFile, int frameRate, void* frameBitmap)
{
    // The first usable frame opens the movie and fixes its size and depth; file name and rate are
    // ignored while it stays open. Returns 1 for each frame written, otherwise 0.
    const auto* frame = static_cast<const OMGenericDibImpl*>(frameBitmap);
    if (!frame || !frame->m_pPixels)
        return 0;
    if (!m_pMovie)
    {
        // A rate below 1 would divide by zero in the frame time; other
        // depths than 24 and 32 bits are not written.
        if (!movieFile || frameRate < 1 || (frame->m_Bits != 24 && frame->m_Bits != 32))
            return 0;
        m_pMovie = platform::AviFileWriter::Open(movieFile, uint32_t(std::abs(frame->m_Width)),
                                                 uint32_t(std::abs(frame->m_Height)), frame->m_Bits,
                                                 frameRate);
        if (!m_pMovie)
            return 0;
        m_MovieFrameFormat[0] = frame->m_Width;
        m_MovieFrameFormat[1] = frame->m_Height;
        m_MovieFrameFormat[2] = frame->m_Bits;
    }
    // A frame of another shape than the movie's cannot go in it.
    const bool fits = frame->m_Width == m_MovieFrameFormat[0] &&
                      frame->m_Height == m_MovieFrameFormat[1] &&
                      frame->m_Bits == m_MovieFrameFormat[2];
    // Our bitmaps keep their rows top-down; the file wants them bottom-up.
    if (!fits || !m_pMovie->WriteFrame(frame->m_pPixels, frame->m_Pitch, true))
    {
        // A frame that does not fit or cannot be written ends the movie, and the next call opens
        // one from its own arguments.
        FinishMovieFile();
        return 0;
    }
    return 1;
}

void CSoundManDX8::FinishMovieFile()
{
    // Without an open movie this does nothing, so calling it twice is fine.
    if (!m_pMovie)
        return;
    m_pMovie->Close();
    m_pMovie.reset();
}
