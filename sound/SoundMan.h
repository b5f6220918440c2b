#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <string>
#include <vector>

class CCameraView;
class CSettings;

// The abstract sound manager. Sounds are named cues of sound banks; a cue id
// is (bank index << 16) | cue index, a sound handle names one playing sound
// (counting up from 1, never reused), an emitter id groups sounds a caller
// moves together. -1 means none for all three. The object being constructed
// becomes the one GetSoundMan returns, until it is destroyed.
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
    virtual CXForm GetListener() = 0;
    virtual float GetCategoryVolume(int category) = 0;
    virtual void SetCategoryVolume(int category, float volume) = 0;
    virtual void SetVolumesFromSettings(CSettings* settings) = 0;
    virtual void SetAudible(bool audible) = 0;
    // Loads "data/sounds/<name>.ini", or every bank there when name is null;
    // with preload the bank's files load in the background.
    virtual void LoadBanks(const char* bankName, bool preload) = 0;
    virtual void UnloadBank(const char* bankName) = 0;
    virtual void ReloadBanks() = 0;
    virtual void ReservedOperationA(int32_t a, int32_t b, int32_t c) = 0;
    virtual bool ReservedOperationB(int32_t a, int32_t b) = 0;
    virtual void GetBankNames(std::vector<std::string>& names) = 0;
    virtual void ListBankCues(std::vector<int32_t>& cues, const char* bankName) = 0;
    virtual const char* GetCueBankName(int32_t cue) = 0;
    virtual const char* GetCueName(int32_t cue) = 0;
    // The first bank's cue of that name (letter case ignored), or -1.
    virtual int32_t FindCue(const char* name) = 0;
    virtual int32_t GetSoundEmitter(int32_t handle) = 0;
    virtual bool ListEmitterSounds(uint32_t emitter, std::vector<int32_t>* handles) = 0;
    virtual int32_t GetSoundCue(int32_t handle) = 0;
    // Category -1 stands for every category.
    virtual bool ListCategorySounds(int category, std::vector<int32_t>* handles) = 0;
    virtual bool IsCueLooping(int32_t cue) = 0;
    virtual bool IsCue3D(int32_t cue) = 0;
    virtual float GetCueRange(int32_t cue) = 0;
    virtual int GetCueCategory(int32_t cue) = 0;
    virtual int32_t GetCueLayerID(int32_t cue);
    // Plays the cue once; positional when the cue is 3D and an emitter is
    // given. The handle, or -1 when nothing plays.
    virtual int32_t PlayCueAt(int32_t cue, uint32_t emitter, const CVector3& position,
                              int32_t owner, int32_t unusedA, int32_t unusedB) = 0;
    virtual int32_t PlayCue(int32_t cue, uint32_t emitter, int32_t owner, int32_t unusedA,
                            int32_t unusedB) = 0;
    virtual int32_t GetSoundOwner(int32_t handle);
    virtual void StopSound(int32_t handle) = 0;
    virtual void PauseSound(int32_t handle, bool pause) = 0;
    virtual bool IsSoundAlive(int32_t handle) = 0;
    virtual void SetSoundVolume(int32_t handle, float volume) = 0;
    virtual void SetSoundPitch(int32_t handle, float factor);
    virtual void SetEmitterPositionVelocity(uint32_t emitter, const CVector3& position,
                                            const CVector3& velocity) = 0;
    virtual void SetEmitterCone(uint32_t emitter, const CVector3& position,
                                const CVector3& coneDirection, const CVector3& velocity) = 0;
    virtual void SetEmitterVolume(uint32_t emitter, const CXForm& xform, const CBox& box,
                                  const CVector3& velocity) = 0;
    virtual void StopEmitterSounds(uint32_t emitter);
    virtual int CountPlayingSounds();
    virtual int CountEmitters();
    virtual bool HasEmitter(uint32_t emitter);
    virtual void PauseCategory(int category, bool pause);
    virtual void StopCategory(int category);
    virtual void StopAllSounds();
    // The base manager captures no movie and answers 0; the DirectSound
    // manager (CSoundManDX8) writes the frames into the movie file.
    virtual int CaptureMovieFrame(const char* movieFile, int frameRate, void* frameBitmap);
    virtual void FinishMovieFile();
};

// The one sound manager, or null before it exists and after it is gone.
CSoundMan* GetSoundMan();
