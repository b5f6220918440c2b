#pragma once

#include "sound/SoundMan.h"

namespace platform
{
class Window;
}

// The sound manager over the audio device. This build plays nothing: it
// keeps the category volumes and the audible switch that callers set and
// loads no banks.
class CSoundManDX8 : public CSoundMan
{
public:
    CSoundManDX8(platform::Window* window, CSettings* settings);
    ~CSoundManDX8() override;

    void Tick(const CCameraView* listeners, int listenerCount, double gameTime) override;
    float GetCategoryVolume(int category) override;
    void SetCategoryVolume(int category, float volume) override;
    void SetVolumesFromSettings(CSettings* settings) override;
    void SetAudible(bool audible) override;
    void LoadBanks(const char* bankName, bool preload) override;

    bool IsAudible() const { return m_bAudible; }

private:
    float m_CategoryVolume[kCategoryCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool m_bAudible = true;
};
