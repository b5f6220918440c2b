#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseOMThreadLock;
class CParamDef;
class CParamManager;
class CSoundFile;

// A cue as the manager plays it, read from the bank's parsed value.
struct SoundCueInfo
{
    struct FileEntry
    {
        std::string filename;
        float weight = 1.0f;
    };
    std::string name;
    std::vector<FileEntry> files;
    int32_t category = 0;
    float minRangePercent = 0.2f;
    float maxRange = 30.0f;
    float minConeAngle = 360.0f;
    float maxConeAngle = 360.0f;
    bool looping = false;
    bool is3D = false;
    bool volumeAdjust = false;
    bool pitchAdjust = false;
    int32_t layerID = -1;
    float fadeInTime = 0.0f;
    float fadeOutTime = 0.0f;
};

// One loaded bank: its cues in name order, the file paths each file entry
// stands for, and the sound files loaded so far. GetSoundFile may run on the
// main thread and the preload thread at once; the lock guards the file table
// and the loading slots and is not held while a file loads.
class CSoundBank
{
public:
    CSoundBank(const char* path, const char* name);
    ~CSoundBank();
    CSoundBank(const CSoundBank&) = delete;
    CSoundBank& operator=(const CSoundBank&) = delete;

    // Parses the bank text and resolves every file entry. False when the
    // text holds no bank.
    bool Parse(CParamManager& manager, CParamDef* bankDef, const char* text);

    const std::string& GetName() const { return m_Name; }
    const std::string& GetPath() const { return m_Path; }
    int GetCueCount() const { return static_cast<int>(m_Cues.size()); }
    const SoundCueInfo* GetCue(int index) const;
    // Index of a cue of that name (letter case ignored), or -1.
    int FindCue(const char* name) const;
    const std::vector<std::string>& GetResolvedFiles(int cue, int entry) const;

    // The entry picked by weight, or -1 when the cue has none.
    int PickWeightedFile(int cue) const;
    // The path to play for a cue, or null when it plays nothing this time.
    // Never the entry's last path when it has another.
    const char* ChooseCueFile(int cue);

    // The loaded file for a path, loading it on first use; null when it
    // cannot be loaded.
    CSoundFile* GetSoundFile(const char* path);
    size_t CountLoadedFiles();

private:
    void ResolveFiles();
    // The file held under the name, or null; the bank's lock is held.
    CSoundFile* FindLoadedFile(const std::string& path) const;
    void LockBank();
    void UnlockBank();

    std::unique_ptr<CBaseOMThreadLock> m_Lock;
    std::string m_Loading[2];
    void* m_pValue = nullptr;
    CParamDef* m_pBankDef = nullptr;
    std::string m_Path;
    std::string m_Name;
    std::vector<SoundCueInfo> m_Cues;
    std::vector<std::vector<std::vector<std::string>>> m_ResolvedFiles;
    std::vector<std::vector<int>> m_LastPicks;
    // The bank's picks draw from a sequence of their own: when a cue plays
    // hangs on how long the one before it took to play out, so taking from
    // the shared sequence would make the games' draws follow the sound
    // device's clock.
    mutable uint32_t m_RandState = 1;
    // The loaded files under the names they were read from ("_hi" variants
    // under theirs), and the names asked for that found another file.
    std::map<std::string, std::unique_ptr<CSoundFile>> m_Files;
    std::map<std::string, CSoundFile*> m_FileAliases;
};
