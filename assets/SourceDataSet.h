#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class CBaseOMThreadLock;
class CIOStream;
class CMobReference;
class CParamDef;
class CParamManager;
class CSourceAsset;
class CTaskManager;

// Called on the preloader's thread when a preload has finished.
class CAsyncLoadCallback
{
public:
    virtual ~CAsyncLoadCallback() = default;
    virtual void OnAsyncLoadDone() = 0;
};

// The registry of loaded assets. Assets are found by reference name (a file
// name, "archive#index" or "file@offset"), loaded on first request (source
// files are converted to their binary form on the way), shared when their
// bodies are byte-identical (equal MD5 digest), counted and unloaded.
// Databases, mob archives and the background preloader feed the same
// registry.
//
// Every operation holds the data set's lock while it runs. The preloader
// holds it for a whole queue, so calls from other threads wait until the
// queued files are loaded.
class CSourceDataSet
{
public:
    CSourceDataSet();
    ~CSourceDataSet();
    CSourceDataSet(const CSourceDataSet&) = delete;
    CSourceDataSet& operator=(const CSourceDataSet&) = delete;

    // The first data set made, until it goes.
    static CSourceDataSet* GetDefault();

    // Lookup and loading.
    CSourceAsset* GetObjectByName(const char* name);
    // The asset bound to the name, without loading it; null when none is.
    CSourceAsset* FindLoadedObject(const char* name);
    int32_t GetObjectIndexByName(const char* name);
    CSourceAsset* GetObjectByReference(CMobReference& reference, uint32_t defaultKind);
    CSourceAsset* GetObject(CIOStream& stream, const char* referenceName, uint32_t defaultKind);
    CSourceAsset* GetObjectByIndex(int32_t index);
    const char* GetObjectSourceNameByIndex(int32_t index);
    uint32_t GetObjectTypeByIndex(int32_t index);
    void* GetParameterDataByIndex(int32_t index, const CParamDef* def);
    void* GetParameterData(const char* name, const CParamDef* def);
    CSourceAsset* FindByDigest(const uint8_t* digest);
    bool IsKnownName(const char* name);
    bool ReferenceExists(const CMobReference& reference);
    uint32_t CountMobfileEntries(const char* archive, int32_t kind);

    // Registration.
    CSourceAsset* AddObject(CSourceAsset* asset, bool allowMerge);
    bool RegisterReferenceName(CSourceAsset* asset, char* name, bool owned);
    bool RegisterReferenceName(CSourceAsset* asset, const char* name);
    // A name that finds the asset in this data set only: it is not written
    // with the asset (see CSourceAsset's lookup names).
    bool RegisterLookupName(CSourceAsset* asset, const char* name);
    void UnloadObject(CSourceAsset* asset, bool deleteIt, bool freeNames);
    // Unloads unreferenced assets (only those of the kinds, or Parameter
    // assets of the definitions, when filters are given) and answers how many
    // persistent ones were kept.
    int NukeObjects(const std::vector<uint8_t>* kinds,
                    const std::vector<const CParamDef*>* defs = nullptr,
                    std::vector<std::string>* collectedNames = nullptr);
    void Nuke();
    int NukeParameterAssets(const CParamDef* def, std::vector<std::string>* collectedNames);
    void SetSkipPersistent(bool skip) { m_bSkipPersistent = skip; }

    // Files.
    CSourceAsset* LoadObjectFromFile(const char* name);
    bool SaveObjectToFile(const char* path, CSourceAsset* asset, bool hash);
    bool SaveObjectSet(CIOStream& stream, const std::vector<CSourceAsset*>* assets,
                       const char* baseFolder);
    bool SaveObjectSetToFile(const char* path, const std::vector<CSourceAsset*>* assets,
                             bool compress, const char* baseFolder);
    bool LoadObjectSet(const char* path, const char* baseFolder, bool allowHeaderOnly);
    // A database from any stream (already decompressed or raw).
    bool LoadObjectSetFromStream(CIOStream& stream, const char* path, const char* baseFolder,
                                 bool allowHeaderOnly, bool uncompressed);
    bool LoadObjectFromStream(CIOStream& stream, uint32_t defaultKind, CSourceAsset*& out,
                              bool withNames, const char* baseFolder, bool allowHeaderOnly);
    bool LoadMobfile(const char* path, uint32_t defaultKind);
    bool LoadMobfileFromStream(CIOStream& stream, const char* path, uint32_t defaultKind);

    // Preloading.
    void QueueAsyncLoad(const char* name);
    void BeginAsyncLoading(CAsyncLoadCallback* callback, float priority);
    // The task manager that runs the preloader; null: the world's.
    void SetTaskManager(CTaskManager* manager) { m_pTaskManager = manager; }
    bool IsLocked() const;

    // The manager that reads parameter records; null: the world's.
    void SetParamManager(CParamManager* manager) { m_pParamManager = manager; }
    CParamManager* GetParamManager() const;

    size_t GetSlotCount() const { return m_Slots.size(); }

private:
    friend class CAssetPreloader;
    friend class CDataSetLock;

    using Digest = std::array<uint8_t, 16>;
    struct NameHash
    {
        size_t operator()(const char* name) const;
    };
    struct NameEqual
    {
        bool operator()(const char* a, const char* b) const;
    };

    static Digest DigestOf(const CSourceAsset* asset);
    CSourceAsset* LoadObjectByName(const char* name);
    // One file's asset, not yet added; isNew is false for an asset shared by
    // digest, which the data set already holds.
    CSourceAsset* LoadFileAsset(const char* name, bool& isNew);
    CSourceAsset* FindBound(const char* name) const;
    // Runs the queue on the calling thread (the preloader's Tick).
    void RunPreload(const std::vector<std::string>& names, CAsyncLoadCallback* callback);

    std::set<CSourceAsset*> m_Unhashed;
    std::map<Digest, CSourceAsset*> m_DigestIndex;
    std::unordered_map<const char*, CSourceAsset*, NameHash, NameEqual> m_Names;
    std::vector<CSourceAsset*> m_Slots;
    std::vector<int32_t> m_FreeSlots;
    bool m_bSkipPersistent = true;
    bool m_bLoadingDatabase = false;
    std::vector<std::string> m_AsyncQueue;
    int32_t m_PreloadTaskID = -1;
    std::unique_ptr<CBaseOMThreadLock> m_pLock;
    // Set by the preloader once it holds the lock for its queue.
    std::atomic<bool> m_bPreloadStarted{false};
    CTaskManager* m_pTaskManager = nullptr;
    CParamManager* m_pParamManager = nullptr;
};

// The database tag as a counted string; reading succeeds only on an exact match.
bool CheckDatabaseTag(const char* tag, CIOStream& stream, bool write);
// The debug report after a database save.
void PrintSaveSummary(const std::vector<CSourceAsset*>& assets);

// Loads a Targa source file as a material asset, or answers null. The
// material code registers it; without one, Targa sources do not load.
using TargaAssetLoader = CSourceAsset* (*)(const CMobReference& reference, uint32_t flags);
TargaAssetLoader SetTargaAssetLoader(TargaAssetLoader loader);

// Whether the world's data set knows the name, or without one whether the
// file exists.
bool AssetOrFileExists(const char* name);

// The running world's asset data set, or null. The world sets it when it
// makes the data set and clears it when it goes, so code below the world
// reaches it without knowing the world. (GetCurrentDataSet is another thing:
// the set whose asset is being read on this thread.)
CSourceDataSet* GetWorldDataSet();
void SetWorldDataSet(CSourceDataSet* current);
