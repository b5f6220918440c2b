#pragma once

#include <cstdint>
#include <string>

class CInputMan;
class CIOStream;

// Display size and render quality, as the rasterizer and the render code
// read them. Lives inside the settings.
struct CRenderOptions
{
    float m_DistanceScale = 1.0f;
    float m_RenderValueB = 1.0f;
    float m_EnvMapDetail = 1.0f;
    float m_ShaderDetail = 1.0f;
    float m_DetailScalar = 1.0f;
    float m_Gamma = 1.0f;
    uint32_t m_RenderFlags = 15; // bit 0 lightmaps, bit 1 reflections
    uint8_t m_bForceHardAlpha = 0;
    uint8_t m_bSafeMode = 0;
    uint8_t m_bLowVideoMemory = 0;
    uint8_t m_bFullScreen = 0;
    int32_t m_Width = 640;
    int32_t m_Height = 480;
    int32_t m_ColorDepth = 16;
    int32_t m_Adapter = 0;
    int32_t m_DisplayValue2 = 0;

    // Clamps to 0..1, stores it and sets the low-detail flag (below 0.75).
    void SetDetailScalar(float value);
    // Distance scale, render value B, environment-map and shader detail and
    // the detail scalar at 1.0 (which also clears the low-detail flag).
    void SetFullDetail();

    // True while the detail scalar is below 0.75.
    static inline bool s_bLowDetail = false;
};

// The user's configuration: display and render quality, volumes, mouse
// options and the control bindings, stored in "settings.dat" in the save
// folder. One object is active at a time; the game derives its own class.
class CSettings
{
public:
    static constexpr int kDeviceSlots = 8;

    CSettings();
    virtual ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    virtual void ApplyGameDefaults();
    // Hands the bindings and the mouse sensitivity to the input manager.
    virtual void ApplyBindings(CInputMan* inputManager);
    virtual uint32_t GetBinding(int slot, int control);
    virtual void SetBinding(int slot, int control, uint32_t code, bool unique);
    virtual int GetControlCount();
    virtual void ApplyMachineDefaults();
    virtual void SetDefaultBindings();
    virtual bool Save();
    virtual uint32_t GetVersion();
    virtual void Load();
    virtual bool Read(CIOStream* stream);
    virtual bool Write(CIOStream* stream);

    // Every stored value to its default (the render options whole, the
    // full-screen byte set), then the machine, binding and game defaults,
    // then Save.
    void ResetToDefaults();

    // Render quality picked from the machine's memory and video memory.
    enum class Quality
    {
        Low,
        Medium,
        High
    };
    static Quality ChooseQuality(uint64_t physicalMemory, uint64_t videoMemory);
    // OpenGL offers no portable query of a card's memory; every card able to
    // run the renderer has more than this.
    static constexpr uint64_t kAssumedVideoMemory = 256000000;

    // The full path of "settings.dat" in this game's save folder.
    std::string GetSettingsPath() const;

    static CSettings* GetActive();
    static void SetActive(CSettings* settings);
    // The render options of the active settings, or null without any.
    static CRenderOptions* GetRenderOptions();

    uint32_t m_Version = 0;
    CRenderOptions m_RenderOptions;
    static constexpr float kDefaultEffectsVolume = 1.0f;
    static constexpr float kDefaultMusicVolume = 0.5f;
    static constexpr float kDefaultAmbientVolume = 0.7f;
    static constexpr float kDefaultVoiceVolume = 1.0f;
    static constexpr float kDefaultSoundQuality = 1.0f;
    static constexpr float kDefaultMouseSensitivity = 1.0f;
    static constexpr float kDefaultOptionFloat = 1.0f;

    float m_EffectsVolume = kDefaultEffectsVolume;
    float m_MusicVolume = kDefaultMusicVolume;
    float m_AmbientVolume = kDefaultAmbientVolume;
    float m_VoiceVolume = kDefaultVoiceVolume;
    float m_SoundQuality = kDefaultSoundQuality;
    uint8_t m_bNo3DVirtualization = 1;
    uint8_t m_OptionByte6 = 1;
    uint8_t m_MouseMode = 1; // the animated cursor: 1 on, 0 the system's
    uint8_t m_bInvertLook = 0;
    uint8_t m_OptionByte8 = 1;
    float m_MouseSensitivity = kDefaultMouseSensitivity;
    int32_t m_OptionValue = 1000000;
    uint8_t m_OptionByte9 = 0;
    float m_OptionFloat = kDefaultOptionFloat;
    int32_t m_ControlCount = 0;
    uint32_t* m_pBindings = nullptr; // m_ControlCount rows of kDeviceSlots codes
    std::string m_GameFolderName = "No Name";

protected:
    void FreeBindings();
    // ResetToDefaults without the save.
    void ApplyDefaults();
    // The fields after the version, in file order, both directions.
    bool TransferFields(CIOStream& stream, bool write);
    // Copies a settings file about to be replaced by the defaults to
    // "<path>.bad" (one copy, replaced each time).
    static void KeepUnusableFile(const std::string& path);
};
