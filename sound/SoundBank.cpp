/*
 * Turns a sound bank's text into cues, resolves their file names to paths on disk, picks among
 * those paths at random and loads sound files on request. Parse has to succeed before the cue
 * lookups give anything, since it fills the cues and, through ResolveFiles, two parallel tables of
 * paths and last picks, indexed by cue and then by file entry. The bank owns the loaded files, and
 * the aliases are plain pointers to them. The lock covers the loaded files, the aliases and the
 * loading slots, but not the cues or the random state.
 */
#include "sound/SoundBank.h"

#include "assets/ParamManager.h"
#include "assets/VectorParamDef.h"
#include "core/Files.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "core/ThreadLockFactory.h"
#include "platform/Audio.h"
#include "platform/DebugPrint.h"
#include "sound/SoundBankDefs.h"
#include "sound/SoundFile.h"
#include "sound/WaveFile.h"

#include <algorithm>
#include <chrono>
#include <strings.h>
#include <thread>

namespace
{
void* Member(const CParamDef* def, void* value, uint32_t index)
{
    return def->GetMemberData(value, index);
}

// The member must really be stored as a float, because the bytes are read as one without
// conversion; IntAt asks the same for 32-bit integers.
float NumberAt(const CParamDef* def, void* value, uint32_t index)
{
    return ParamLoad<float>(Member(def, value, index));
}

int32_t IntAt(const CParamDef* def, void* value, uint32_t index)
{
    return ParamLoad<int32_t>(Member(def, value, index));
}

bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // The length test comes first so that the pointer cannot land before the start of a short
    // text.
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// path with its last four characters replaced by suffix.
std::string ReplaceLastFour(const std::string& path, const char* suffix)
{
    // Callers check the length first, since size() - 4 would wrap round on a shorter path.
    // "a/b.wav" with "_hi.wav" gives "a/b_hi.wav".
    return path.substr(0, path.size() - 4) + suffix;
}

float SoundQuality()
{
    const CSettings* settings = CSettings::GetActive();
    // Without active settings the quality counts as full, which selects the "_hi" files where they
    // exist.
    return settings ? settings->m_SoundQuality : 1.0f;
}
} // namespace

CSoundBank::CSoundBank(const char* path, const char* name)
    : m_Lock(CreateThreadLock()), m_Path(path ? path : ""), m_Name(name ? name : "")
{
}

CSoundBank::~CSoundBank()
{
    // Each file has the manager forget the sounds it made as it goes.
    m_FileAliases.clear();
    m_Files.clear();
    // The value was parsed through this definition and has to be released through it, so the
    // definition must outlive the bank.
    if (m_pBankDef)
        m_pBankDef->DeleteValue(m_pValue);
}

bool CSoundBank::Parse(CParamManager& manager, CParamDef* bankDef, const char* text)
{
    if (!bankDef || !text)
        return false;
    // The sounds folder also holds text of other kinds (the game's tune
    // list): a text that is not a sound bank is passed over without a word.
    m_pValue = manager.ParseParameterText(bankDef, text, false);
    if (!m_pValue)
        return false;
    // Set only after a successful parse, so the destructor has nothing to release for a text that
    // was passed over.
    m_pBankDef = bankDef;

    void* sounds = Member(bankDef, m_pValue, 0);
    const auto* soundsDef = static_cast<const CVectorParamDef*>(bankDef->GetMemberDef(m_pValue, 0));
    const CParamDef* cueDef = soundsDef->GetElementDef();
    // At most 65536 cues are taken; entries beyond that are ignored.
    const uint32_t count = std::min<uint32_t>(CVectorParamDef::GetCount(sounds), 0x10000);
    m_Cues.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        void* entry = soundsDef->GetElement(sounds, i);
        SoundCueInfo& cue = m_Cues[i];
        cue.name = ParamTextOf(Member(cueDef, entry, kCueName));
        void* files = Member(cueDef, entry, kCueFiles);
        const auto* filesDef =
            static_cast<const CVectorParamDef*>(cueDef->GetMemberDef(entry, kCueFiles));
        const CParamDef* fileDef = filesDef->GetElementDef();
        for (uint32_t f = 0; f < CVectorParamDef::GetCount(files); ++f)
        {
            void* file = filesDef->GetElement(files, f);
            cue.files.push_back(
                {ParamTextOf(Member(fileDef, file, 0)), NumberAt(fileDef, file, 1)});
        }
        // An out-of-range category is pulled to the nearest end: 7 becomes 3 and -1 becomes 0.
        cue.category = std::clamp(IntAt(cueDef, entry, kCueCategory), 0, 3);
        cue.minRangePercent = NumberAt(cueDef, entry, kCueMinRangePercent);
        cue.maxRange = NumberAt(cueDef, entry, kCueMaxRange);
        cue.minConeAngle = NumberAt(cueDef, entry, kCueMinConeAngle);
        cue.maxConeAngle = NumberAt(cueDef, entry, kCueMaxConeAngle);
        cue.looping = IntAt(cueDef, entry, kCueLooping) != 0;
        cue.is3D = IntAt(cueDef, entry, kCue3DEnable) != 0;
        cue.volumeAdjust = IntAt(cueDef, entry, kCueVolumeAdjust) != 0;
        cue.pitchAdjust = IntAt(cueDef, entry, kCuePitchAdjust) != 0;
        cue.layerID = IntAt(cueDef, entry, kCueLayerID);
        cue.fadeInTime = NumberAt(cueDef, entry, kCueFadeInTime);
        cue.fadeOutTime = NumberAt(cueDef, entry, kCueFadeOutTime);
    }
    // Comes last because it sizes its tables from the finished cue list.
    ResolveFiles();
    return true;
}

void CSoundBank::ResolveFiles()
{
    m_ResolvedFiles.assign(m_Cues.size(), {});
    m_LastPicks.assign(m_Cues.size(), {});
    for (size_t c = 0; c < m_Cues.size(); ++c)
    {
        const SoundCueInfo& cue = m_Cues[c];
        m_ResolvedFiles[c].resize(cue.files.size());
        // -1 matches no index, so the first pick from an entry is not rejected as a repeat.
        m_LastPicks[c].assign(cue.files.size(), -1);
        for (size_t f = 0; f < cue.files.size(); ++f)
        {
            const std::string& name = cue.files[f].filename;
            std::vector<std::string>& paths = m_ResolvedFiles[c][f];
            // For "sounds/hit*.wav" the folder is "sounds/" and the pattern "hit*.wav". The ".cgg"
            // variants are listed only when the plain pattern finds nothing, so the two kinds do
            // not mix in one entry. A name that matches no file leaves its list empty, which
            // ChooseCueFile answers with null.
            if (name.find('*') != std::string::npos)
            {
                std::string folder;
                GetDirectoryOfPath(name.c_str(), folder);
                const std::string pattern = name.substr(folder.size());
                // The listing joins folder and name with its own separator.
                std::string base = folder;
                if (!base.empty())
                    base.pop_back();
                const char* listFolder = base.empty() ? "." : base.c_str();
                ListFilesSorted(listFolder, pattern.c_str(), paths, false);
                if (paths.empty())
                    ListFilesSorted(listFolder, (pattern + ".cgg").c_str(), paths, false);
                // A name without a folder is listed under ".", and the "./" is removed again so
                // that the paths keep the form the bank's text uses.
                if (base.empty())
                    for (std::string& path : paths)
                        if (path.rfind("./", 0) == 0)
                            path.erase(0, 2);
            }
            else if (!name.empty() && FileExists(name.c_str()))
                paths.push_back(name);
            else if (!name.empty() && FileExists((name + ".cgg").c_str()))
                paths.push_back(name + ".cgg");
        }
    }
}

const SoundCueInfo* CSoundBank::GetCue(int index) const
{
    return index >= 0 && index < GetCueCount() ? &m_Cues[static_cast<size_t>(index)] : nullptr;
}

// A binary search, so the cues must be in ascending order of name, ignoring case. Parse keeps the
// order of the text and does not sort. Among equal names, whichever is probed first is returned.
int CSoundBank::FindCue(const char* name) const
{
    if (!name)
        return -1;
    int low = 0;
    int high = GetCueCount();
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        const int order = strcasecmp(m_Cues[static_cast<size_t>(middle)].name.c_str(), name);
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return -1;
}

const std::vector<std::string>& CSoundBank::GetResolvedFiles(int cue, int entry) const
{
    // Static, so that a bad index can still be answered with a reference that stays valid.
    static const std::vector<std::string> kNone;
    if (cue < 0 || cue >= GetCueCount())
        return kNone;
    const auto& entries = m_ResolvedFiles[static_cast<size_t>(cue)];
    return entry >= 0 && static_cast<size_t>(entry) < entries.size()
               ? entries[static_cast<size_t>(entry)]
               : kNone;
}

int CSoundBank::PickWeightedFile(int cue) const
{
    const SoundCueInfo* info = GetCue(cue);
    if (!info || info->files.empty())
        return -1;
    float sum = 0.0f;
    for (const SoundCueInfo::FileEntry& entry : info->files)
        sum += entry.weight;
    // Scales the random step to the sum of the weights. With weights 1 and 3, a step of 16384
    // gives about 2.0; the running sum 1 does not exceed it but 4 does, so entry 1 is chosen.
    const float r = static_cast<float>(EngineRandStep(m_RandState)) * (1.0f / 32767.0f) * sum;
    float running = 0.0f;
    for (size_t i = 0; i < info->files.size(); ++i)
    {
        running += info->files[i].weight;
        if (running > r)
            return static_cast<int>(i);
    }
    // Reached when r equals the full sum, or when all weights are zero and no running sum can
    // exceed r.
    return static_cast<int>(info->files.size()) - 1;
}

const char* CSoundBank::ChooseCueFile(int cue)
{
    const int entry = PickWeightedFile(cue);
    if (entry < 0)
        return nullptr;
    const std::vector<std::string>& paths = GetResolvedFiles(cue, entry);
    const int n = static_cast<int>(paths.size());
    if (n == 0)
        return nullptr;
    int& last = m_LastPicks[static_cast<size_t>(cue)][static_cast<size_t>(entry)];
    int r = EngineRandStep(m_RandState) % n;
    // Draws again until the path differs from the previous one. A single path is exempt, since the
    // loop could then not end. The memory is per entry, so choosing another entry in between does
    // not clear it.
    while (r == last && n >= 2)
        r = EngineRandStep(m_RandState) % n;
    last = r;
    // The pointer leads into the resolved path table and is valid until ResolveFiles rebuilds it.
    return paths[static_cast<size_t>(r)].c_str();
}

void CSoundBank::LockBank()
{
    // Without a lock object, locking and unlocking both do nothing.
    if (m_Lock)
        m_Lock->Lock(true);
}

void CSoundBank::UnlockBank()
{
    if (m_Lock)
        m_Lock->Unlock();
}

CSoundFile* CSoundBank::GetSoundFile(const char* pathText)
{
    if (!pathText)
        return nullptr;
    const std::string path = pathText;
    LockBank();
    // Another thread loading the same path: wait for it rather than load the
    // file twice.
    while (strcasecmp(m_Loading[0].c_str(), path.c_str()) == 0 ||
           strcasecmp(m_Loading[1].c_str(), path.c_str()) == 0)
    {
        // The lock is released while sleeping, because the loading thread needs it to store its
        // file and clear its slot.
        UnlockBank();
        DebugPrintf("Already loading %s\n", path.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        LockBank();
    }
    if (CSoundFile* held = FindLoadedFile(path))
    {
        UnlockBank();
        return held;
    }
    // Two slots allow for two loads at once; a third would overwrite slot 1 while it is still in
    // use.
    const int slot = m_Loading[0].empty() ? 0 : 1;
    m_Loading[slot] = path;
    // Disk reads and decoding run unlocked, so requests for other files can go ahead meanwhile.
    // The slot marks this path as taken.
    UnlockBank();

    std::unique_ptr<CSoundFile> file;
    std::string used = path;
    const char* extension = GetFileExtension(path.c_str());
    const std::string kind = extension ? extension : "";
    const float quality = SoundQuality();
    SoundFileReader reader = GetCompressedSoundReader();
    if (strcasecmp(kind.c_str(), "ogg") == 0)
    {
        // Ogg files switch to "_hi" at full quality only, while waves below do so above 0.1. At
        // 0.5 a wave uses its "_hi" version and an Ogg file does not.
        if (quality == 1.0f && path.size() >= 4)
        {
            const std::string high = ReplaceLastFour(path, "_hi.ogg");
            if (FileExists(high.c_str()))
                used = high;
        }
        if (reader)
            file.reset(reader(used.c_str()));
    }
    else if (strcasecmp(kind.c_str(), "wav") == 0 || strcasecmp(kind.c_str(), "cgg") == 0)
    {
        // Either form of the high-quality file is enough, but the ".wav" name is the one passed
        // on, even when just the ".cgg" exists.
        if (quality > 0.1f && path.size() > 4 &&
            (FileExists(ReplaceLastFour(path, "_hi.cgg").c_str()) ||
             FileExists(ReplaceLastFour(path, "_hi.wav").c_str())))
            used = ReplaceLastFour(path, "_hi.wav");
        // The reader knows the Ogg cache of waves; without one, waves load
        // as they are.
        if (reader)
            file.reset(reader(used.c_str()));
        // The plain wave loader is the fallback when there is no reader or the reader returned
        // nothing.
        if (!file && EndsWithNoCase(used, ".wav") && FileExists(used.c_str()))
        {
            auto wave = std::make_unique<CWaveFile>();
            if (wave->Load(used.c_str()))
                file = std::move(wave);
        }
        if (!file)
            DebugPrintf("CSoundFile: %s does not exist!\n", used.c_str());
    }

    LockBank();
    CSoundFile* result = file.get();
    if (file)
    {
        // The file is kept under the name it was read from and found under
        // the name asked for too. One already held under that name (asked
        // for by it) stays: its sounds may be playing.
        if (CSoundFile* held = FindLoadedFile(used))
            result = held;
        else
            m_Files[used] = std::move(file);
        if (used != path)
            m_FileAliases[path] = result;
    }
    // Cleared after a failed load as well, or later requests for this path would wait forever.
    // Failures are not remembered, so the next request tries the disk again.
    m_Loading[slot].clear();
    UnlockBank();
    return result;
}

// The caller must hold the bank's lock, as another thread may be adding to either map.
CSoundFile* CSoundBank::FindLoadedFile(const std::string& path) const
{
    auto found = m_Files.find(path);
    if (found != m_Files.end())
        return found->second.get();
    auto alias = m_FileAliases.find(path);
    return alias != m_FileAliases.end() ? alias->second : nullptr;
}

size_t CSoundBank::CountLoadedFiles()
{
    LockBank();
    // Aliases are not counted: "a.wav" served from "a_hi.wav" is one file.
    const size_t count = m_Files.size();
    UnlockBank();
    return count;
}
