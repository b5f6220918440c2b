#pragma once

#include <cstdint>

class CCameraView;
class CSettings;

// The abstract sound manager. The object being constructed becomes the one
// that GetSoundMan returns, until it is destroyed.
class CSoundMan
{
public:
    static constexpr int kCategoryCount = 4; // Effects, Music, Ambient, Voice

    CSoundMan();
    virtual ~CSoundMan();
    CSoundMan(const CSoundMan&) = delete;
    CSoundMan& operator=(const CSoundMan&) = delete;

    // Once per world tick; the first listener view (when count > 0) hears.
    virtual void Tick(const CCameraView* listeners, int listenerCount, double gameTime) = 0;
    virtual float GetCategoryVolume(int category) = 0;
    virtual void SetCategoryVolume(int category, float volume) = 0;
    virtual void SetVolumesFromSettings(CSettings* settings) = 0;
    virtual void SetAudible(bool audible) = 0;
    // Loads "data/sounds/<name>.ini", or every bank when name is null.
    virtual void LoadBanks(const char* bankName, bool preload) = 0;
    // The cue's name for a sound ID (bank index << 16 | entry), or null when
    // no loaded bank holds it.
    virtual const char* GetSoundName(int32_t soundId);
    // The ID of the first cue of that name, or -1 (also for null).
    virtual int32_t FindSoundByName(const char* name);
};

// The one sound manager, or null before it exists and after it is gone.
CSoundMan* GetSoundMan();
