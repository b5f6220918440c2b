#include "sound/SoundManDX8.h"

#include "core/Settings.h"

#include <algorithm>

CSoundManDX8::CSoundManDX8(platform::Window* /*window*/, CSettings* settings)
{
    if (settings)
        SetVolumesFromSettings(settings);
}

CSoundManDX8::~CSoundManDX8() = default;

void CSoundManDX8::Tick(const CCameraView* /*listeners*/, int /*listenerCount*/,
                        double /*gameTime*/)
{
}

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
}

void CSoundManDX8::LoadBanks(const char* /*bankName*/, bool /*preload*/) {}
