#pragma once

#include "core/math/CameraView.h"
#include "sound/SoundMan.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform
{
class AudioDevice;
class AviFileWriter;
class Window;
} // namespace platform

class CActiveSound;
class CParamDef;
class CParamManager;
class CSoundBank;
class CTaskManager;
struct ActiveSoundDesc;
struct SoundCueInfo;

// The volume law: a factor 0..1 to hundredths of a decibel. 0 is silence
// (-10000); any other factor f gives trunc(-5000 + 5000 * (1 - (1 - f)^2)),
// which peaks at f = 1 and falls again above it.
int32_t VolumeToDirectSound(float factor);

// The engine's sound manager over the audio device. It owns the loaded
// banks, the table of playing sounds by handle, the emitters, the category
// volumes and the listener. Without a device it is silent: every play
// answers -1 while the rest of the interface answers on empty tables.
class CSoundManDX8 : public CSoundMan
{
public:
    static constexpr int kInstanceLimit = 10;
    static constexpr int kReapplyTicks = 20;
    static constexpr float kMaxTickSeconds = 0.5f;

    // Opens the default output device (none: silent), then loads the bank
    // "Default" without preload.
    CSoundManDX8(platform::Window* window, CSettings* settings);
    // The same over a device the caller opened (null for a silent manager);
    // tests hand in a loopback device.
    CSoundManDX8(CSettings* settings, std::unique_ptr<platform::AudioDevice> device);
    ~CSoundManDX8() override;

    // The first manager set up, which the sound files reach; null when none.
    static CSoundManDX8* GetDeviceManager();

    void Tick(const CCameraView* listeners, int listenerCount, double gameTime) override;
    CXForm GetListener() override { return m_ListenerXForm; }
    float GetCategoryVolume(int category) override;
    void SetCategoryVolume(int category, float volume) override;
    void SetVolumesFromSettings(CSettings* settings) override;
    void SetAudible(bool audible) override;
    void LoadBanks(const char* bankName, bool preload) override;
    void UnloadBank(const char* bankName) override;
    void ReloadBanks() override;
    void ReservedOperationA(int32_t, int32_t, int32_t) override {}
    bool ReservedOperationB(int32_t, int32_t) override { return false; }
    void GetBankNames(std::vector<std::string>& names) override;
    void ListBankCues(std::vector<int32_t>& cues, const char* bankName) override;
    const char* GetCueBankName(int32_t cue) override;
    const char* GetCueName(int32_t cue) override;
    int32_t FindCue(const char* name) override;
    int32_t GetSoundEmitter(int32_t handle) override;
    bool ListEmitterSounds(uint32_t emitter, std::vector<int32_t>* handles) override;
    int32_t GetSoundCue(int32_t handle) override;
    bool ListCategorySounds(int category, std::vector<int32_t>* handles) override;
    bool IsCueLooping(int32_t cue) override;
    bool IsCue3D(int32_t cue) override;
    float GetCueRange(int32_t cue) override;
    int GetCueCategory(int32_t cue) override;
    int32_t GetCueLayerID(int32_t cue) override;
    int32_t PlayCueAt(int32_t cue, uint32_t emitter, const CVector3& position, int32_t owner,
                      int32_t unusedA, int32_t unusedB) override;
    int32_t PlayCue(int32_t cue, uint32_t emitter, int32_t owner, int32_t unusedA,
                    int32_t unusedB) override;
    int32_t GetSoundOwner(int32_t handle) override;
    void StopSound(int32_t handle) override;
    void PauseSound(int32_t handle, bool pause) override;
    bool IsSoundAlive(int32_t handle) override;
    void SetSoundVolume(int32_t handle, float volume) override;
    void SetEmitterPositionVelocity(uint32_t emitter, const CVector3& position,
                                    const CVector3& velocity) override;
    void SetEmitterCone(uint32_t emitter, const CVector3& position, const CVector3& coneDirection,
                        const CVector3& velocity) override;
    void SetEmitterVolume(uint32_t emitter, const CXForm& xform, const CBox& box,
                          const CVector3& velocity) override;
    void StopEmitterSounds(uint32_t emitter) override;
    int CountPlayingSounds() override;
    int CountEmitters() override;
    bool HasEmitter(uint32_t emitter) override;
    void PauseCategory(int category, bool pause) override;
    void StopCategory(int category) override;
    void StopAllSounds() override;
    // Adds the frame (an OMGenericDibImpl of 24 or 32 bits) to the movie,
    // opening movieFile on the first call; later names and rates are
    // ignored while it is open. 0 when no movie could be opened or the frame
    // could not be written (which ends the movie), else 1.
    int CaptureMovieFrame(const char* movieFile, int frameRate, void* frameBitmap) override;
    // Closes the open movie, if any.
    void FinishMovieFile() override;

    CActiveSound* FindActiveSound(int32_t handle);
    int32_t AddActiveSound(CActiveSound* sound, uint32_t emitter);
    // Stops the sound and takes it out of the table; with destroy it is
    // deleted too. False when the table does not hold it.
    bool ForgetSound(CActiveSound* sound, bool destroy);
    void MuteAllSounds(bool mute);
    void UpdateListener(const CCameraView* view, double gameTime);
    // Sends the descriptor's volume, pitch and 3D parameters to its voice.
    void ModifySound(ActiveSoundDesc& desc, bool defer);
    void UpdateSounds(float seconds);
    CVector3 GetVolumeEmitterPosition(const CXForm& xform, const CBox& box,
                                      const CXForm& listener) const;

    bool HasDevice() const { return m_Device != nullptr; }
    platform::AudioDevice* GetDevice() const { return m_Device.get(); }
    // The task manager that runs bank preloading (the world's by default).
    void SetTaskManager(CTaskManager* taskManager) { m_pTaskManager = taskManager; }
    int32_t GetPreloadTaskID() const { return m_PreloadTaskID; }
    int GetReapplyCountdown() const { return m_ReapplyCountdown; }
    bool IsAudible() const { return m_bAudible; }
    CSoundBank* GetBank(int index) const;
    int GetBankSlotCount() const { return static_cast<int>(m_Banks.size()); }
    const CVector3& GetListenerVelocity() const { return m_ListenerVelocity; }

private:
    void Init(CSettings* settings);
    CParamManager* GetParams();
    CTaskManager* GetTasks() const;
    const SoundCueInfo* GetCueInfo(int32_t cue) const;
    bool MaintainSound(int32_t handle);
    void RemoveSound(int32_t handle);

    std::vector<std::unique_ptr<CSoundBank>> m_Banks;
    // Cue queries come from loader threads too (meshes read their sound
    // triggers as they load): they read the bank list under this lock, and
    // the list changes under it.
    mutable std::shared_mutex m_BankListLock;
    int32_t m_PreloadTaskID = -1;
    int32_t m_NextHandle = 1;
    std::unordered_map<int32_t, CActiveSound*> m_Sounds;
    // The handles a sound update walks, kept between updates so that a
    // steady frame allocates nothing for them.
    std::vector<int32_t> m_UpdateHandles;
    std::unordered_map<uint32_t, std::vector<int32_t>> m_Emitters;
    int m_ReapplyCountdown = 0;
    CCameraView m_StoredListenerView;
    float m_ListenerHalfAngleTangent = 1.0f;
    CXForm m_ListenerXForm;
    CVector3 m_ListenerVelocity{0.0f, 0.0f, 0.0f};
    CVector3 m_LastRawListenerVelocity{0.0f, 0.0f, 0.0f};
    CVector3 m_PreviousListenerPosition{0.0f, 0.0f, 0.0f};
    double m_LastListenerTime = 0.0;
    float m_ListenerAccelerationLimit = 22000.0f;
    float m_CategoryVolume[kCategoryCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool m_bListenerOrthographic = false;
    bool m_bAudible = true;
    std::unique_ptr<platform::AudioDevice> m_Device;
    std::unique_ptr<CParamManager> m_OwnParams;
    CTaskManager* m_pTaskManager = nullptr;
    std::unique_ptr<platform::AviFileWriter> m_pMovie; // the open capture, or null
    int32_t m_MovieFrameFormat[3] = {};                // its width, height and bits
};
