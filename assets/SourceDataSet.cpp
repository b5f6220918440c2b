/*
 * Holds loaded assets in a table of slots and finds them by name, by digest or by slot index,
 * reading them from disk when a name or reference is not yet bound. A request checks the name
 * table first, then loads a file or archive entry, adds the result to the set and binds the
 * requested name to it, so the next request ends at the table. The name table's keys are the
 * strings the assets own, so a binding has to be erased before its string is freed. Lookups and
 * changes run under the set's lock, which is entered again when public methods call each other.
 */
#include "assets/SourceDataSet.h"

#include "assets/AdoptLoadedAsset.h"
#include "assets/DataSetLock.h"
#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "assets/ParamManager.h"
#include "assets/ParameterAsset.h"
#include "assets/ReferenceName.h"
#include "assets/SourceAsset.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/StringUtil.h"
#include "core/ThreadLockFactory.h"
#include "platform/DebugPrint.h"

#include <array>
#include <atomic>
#include <cstring>
#include <strings.h>

namespace
{

// Claimed by the first set constructed while it is null, and given up by that same set's
// destructor.
std::atomic<CSourceDataSet*> g_DefaultDataSet{nullptr};
// Null until a loader is installed; LoadFileAsset reads it once per call, so a swap in between
// cannot change the pointer it has already tested.
std::atomic<TargaAssetLoader> g_TargaLoader{nullptr};

// The order must match kExtensions in ClassifyExtension, shifted by one because 0 stands for no
// match.
enum ESourceExtension
{
    kExtNone = 0,
    kExtMesh,
    kExtTex,
    kExtTga,
    kExtCConst,
    kExtVConst,
    kExtPsys,
    kExtScript,
    kExtConst,
    kExtParam,
};

// Compares the text after the last dot without regard to case. "wall.tga" matches entry 2 of the
// table and returns 3, kExtTga; a null name, a name without a dot or an unlisted extension gives
// kExtNone.
int ClassifyExtension(const char* name)
{
    static const char* const kExtensions[] = {"MESH", "TEX",    "TGA",   "CCONST", "VCONST",
                                              "PSYS", "SCRIPT", "CONST", "PARAM"};
    const char* extension = name ? std::strrchr(name, '.') : nullptr;
    if (!extension)
        return kExtNone;
    for (int i = 0; i < 9; ++i)
        if (strcasecmp(extension + 1, kExtensions[i]) == 0)
            return i + 1;
    return kExtNone;
}

// The copy includes the terminator and belongs to the caller, to be freed with delete[] like the
// other name strings of an asset.
char* CopyDataSetKey(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

// Must ignore case just as NameEqual does: two names that compare equal but hash differently would
// land in different buckets, and lookups would miss.
size_t CSourceDataSet::NameHash::operator()(const char* name) const
{
    return HashStringNoCase(name);
}

bool CSourceDataSet::NameEqual::operator()(const char* a, const char* b) const
{
    return strcasecmp(a, b) == 0;
}

// The exchange succeeds only while no default exists, so a set constructed later leaves the first
// one in place.
CSourceDataSet::CSourceDataSet() : m_pLock(CreateThreadLock())
{
    CSourceDataSet* none = nullptr;
    g_DefaultDataSet.compare_exchange_strong(none, this);
}

CSourceDataSet::~CSourceDataSet()
{
    // With the flag still set, Nuke would keep persistent assets and return early; at destruction
    // they have to go too.
    m_bSkipPersistent = false;
    ReleaseSharedFileBuffer();
    Nuke();
    // Clears the default only if it is this set; destroying another set leaves it alone.
    CSourceDataSet* self = this;
    g_DefaultDataSet.compare_exchange_strong(self, nullptr);
}

CSourceDataSet* CSourceDataSet::GetDefault()
{
    return g_DefaultDataSet.load();
}

bool CSourceDataSet::IsLocked() const
{
    return m_pLock && m_pLock->IsLocked();
}

// A manager set on this data set goes before the global one. The result can be null, which
// LoadFileAsset checks before it parses text.
CParamManager* CSourceDataSet::GetParamManager() const
{
    return m_pParamManager ? m_pParamManager : ::GetParamManager();
}

// Copies the bytes, so the index key does not change or vanish along with the asset's own digest.
CSourceDataSet::Digest CSourceDataSet::DigestOf(const CSourceAsset* asset)
{
    Digest digest;
    std::memcpy(digest.data(), asset->GetDigest(), digest.size());
    return digest;
}

// Takes no lock itself; callers must already hold it.
CSourceAsset* CSourceDataSet::FindBound(const char* name) const
{
    auto found = m_Names.find(name);
    return found == m_Names.end() ? nullptr : found->second;
}

// A bound name returns at once; otherwise the file is loaded with the lock still held, so two
// threads asking for the same name do not both load it. FindLoadedObject is the variant that does
// not load.
CSourceAsset* CSourceDataSet::GetObjectByName(const char* name)
{
    CDataSetLock lock(m_pLock.get());
    if (!name)
        return nullptr;
    if (CSourceAsset* bound = FindBound(name))
        return bound;
    return LoadObjectByName(name);
}

CSourceAsset* CSourceDataSet::FindLoadedObject(const char* name)
{
    CDataSetLock lock(m_pLock.get());
    return name ? FindBound(name) : nullptr;
}

// Loads the asset if needed. The lock is entered a second time inside GetObjectByName, so it must
// allow nested entry by the same thread.
int32_t CSourceDataSet::GetObjectIndexByName(const char* name)
{
    CDataSetLock lock(m_pLock.get());
    CSourceAsset* asset = GetObjectByName(name);
    return asset ? asset->m_SlotIndex : -1;
}

// A reference with index -1 and raw offset 0 means a whole file and goes through the by-name path.
// Others are looked up under a composed name that identifies the entry, and only on a miss is the
// archive opened and read at that entry.
CSourceAsset* CSourceDataSet::GetObjectByReference(CMobReference& reference, uint32_t defaultKind)
{
    CDataSetLock lock(m_pLock.get());
    if (reference.GetIndex() == -1 && reference.GetRawOffset() == 0)
        return GetObjectByName(reference.GetFileName().c_str());
    std::string name;
    ComposeReferenceName(reference, name);
    if (CSourceAsset* bound = FindBound(name.c_str()))
        return bound;
    CFileIOStream stream;
    // An empty entry holds no asset; what lies at its offset is the next one.
    if (!reference.Resolve() || reference.GetSize() == 0 || !reference.OpenStream(stream))
        return nullptr;
    // LoadObjectFromStream returns true for an asset the set does not hold yet, which must be
    // adopted. False with a non-null asset is taken as one already held, so it only gets the name
    // bound.
    CSourceAsset* asset = nullptr;
    const bool isNew = LoadObjectFromStream(stream, defaultKind, asset, false, nullptr, false);
    stream.CloseFile();
    if (isNew)
        asset = AdoptLoadedAsset(*this, asset);
    if (!asset)
        return nullptr;
    RegisterReferenceName(asset, name.c_str());
    return asset;
}

// Reads the asset at the stream's position before looking at the name table, so the stream is read
// even when the name is already bound. A name bound earlier wins over what was read. Without a
// given name one is made from the stream, except during a database load.
CSourceAsset* CSourceDataSet::GetObject(CIOStream& stream, const char* referenceName,
                                        uint32_t defaultKind)
{
    CDataSetLock lock(m_pLock.get());
    std::string made;
    // A stream without a name (one in memory) gives no name: "@offset" of
    // one would find the asset of another.
    if (!referenceName && !m_bLoadingDatabase && !stream.GetName().empty())
    {
        // Taken before the read moves the stream. At position 0 the asset is the file itself and
        // gets the plain file name; further in, the offset becomes part of the name to tell
        // entries apart.
        const int position = stream.Tell();
        if (position == 0)
            made = stream.GetName();
        else
            ComposeOffsetName(stream.GetName().c_str(), uint32_t(position), made);
        if (!made.empty())
            referenceName = made.c_str();
    }
    CSourceAsset* asset = nullptr;
    const bool isNew = LoadObjectFromStream(stream, defaultKind, asset, false, nullptr, false);
    CSourceAsset* bound = referenceName ? FindBound(referenceName) : nullptr;
    if (!asset)
        return bound;
    if (isNew)
    {
        if (bound)
        {
            // Not added to the set yet, so it can be deleted directly without unloading.
            delete asset;
            return bound;
        }
        // Adoption may hand back an equal asset in place of this one, so it has to come before the
        // name is bound; the name then goes to the survivor.
        asset = AdoptLoadedAsset(*this, asset);
        if (!asset)
            return nullptr;
        if (referenceName)
            RegisterReferenceName(asset, referenceName);
        else if (asset->GetKind() != kAssetBitmap)
        {
            DebugPrintf("CSourceDataSet::GetObject -- Warning no reference name!\n");
            if (!asset->GetSourceFileName())
                DebugPrintf("CSourceDataSet::GetObject -- No Source Filename either!\n");
        }
        return asset;
    }
    if (bound)
        return bound;
    if (referenceName)
        RegisterReferenceName(asset, referenceName);
    return asset;
}

// A freed slot holds null until AddObject reuses it, so an index kept past an unload can later
// give a different asset.
CSourceAsset* CSourceDataSet::GetObjectByIndex(int32_t index)
{
    CDataSetLock lock(m_pLock.get());
    if (index < 0 || size_t(index) >= m_Slots.size())
        return nullptr;
    return m_Slots[size_t(index)];
}

const char* CSourceDataSet::GetObjectSourceNameByIndex(int32_t index)
{
    CSourceAsset* asset = GetObjectByIndex(index);
    return asset ? asset->GetSourceFileName() : nullptr;
}

uint32_t CSourceDataSet::GetObjectTypeByIndex(int32_t index)
{
    CSourceAsset* asset = GetObjectByIndex(index);
    return asset ? asset->GetKind() : 0;
}

// The kind is tested before the cast because only parameter assets have a definition and data. A
// null def accepts a parameter of any definition.
void* CSourceDataSet::GetParameterDataByIndex(int32_t index, const CParamDef* def)
{
    CSourceAsset* asset = GetObjectByIndex(index);
    if (!asset || asset->GetKind() != kAssetParameter)
        return nullptr;
    auto* parameter = static_cast<CParameterAsset*>(asset);
    if (def && def != parameter->GetDef())
        return nullptr;
    return parameter->GetData();
}

// Loads by name if needed; a failed load gives index -1, which ends as null. Holding the lock over
// both calls keeps the slot from being reused between them.
void* CSourceDataSet::GetParameterData(const char* name, const CParamDef* def)
{
    CDataSetLock lock(m_pLock.get());
    return GetParameterDataByIndex(GetObjectIndexByName(name), def);
}

// Finds only assets entered in the digest index: those added without a digest, or merged into an
// equal one, are not there.
CSourceAsset* CSourceDataSet::FindByDigest(const uint8_t* digest)
{
    CDataSetLock lock(m_pLock.get());
    Digest key;
    std::memcpy(key.data(), digest, key.size());
    auto found = m_DigestIndex.find(key);
    return found == m_DigestIndex.end() ? nullptr : found->second;
}

// True also for a file on disk that is not loaded, so a later GetObjectByName may still fail.
// Loads nothing.
bool CSourceDataSet::IsKnownName(const char* name)
{
    CDataSetLock lock(m_pLock.get());
    if (!name)
        return false;
    return FindBound(name) || FileExists(name);
}

// Besides the bound entry name, only the file that should contain the entry is looked for, not the
// entry in it.
bool CSourceDataSet::ReferenceExists(const CMobReference& reference)
{
    CDataSetLock lock(m_pLock.get());
    std::string name;
    ComposeReferenceName(reference, name);
    return FindBound(name.c_str()) || FileExists(reference.GetFileName().c_str());
}

// Without the archive on disk, the count comes from the bound names: indexes are tried from 0 up
// to the first gap. With entries 0, 1 and 2 bound and 3 missing the result is 3, even if 4 is
// bound.
uint32_t CSourceDataSet::CountMobfileEntries(const char* archive, int32_t kind)
{
    CDataSetLock lock(m_pLock.get());
    if (!archive)
        return 0;
    if (FileExists(archive))
        return CountMobfileRecords(archive, kind);
    uint32_t count = 0;
    for (;;)
    {
        CMobReference reference(archive, int32_t(count), kind);
        std::string name;
        ComposeReferenceName(reference, name);
        if (!FindBound(name.c_str()))
            return count;
        ++count;
    }
}

// Returns the asset itself once added, an equal one of the same kind already in the set, or null.
// In the last two cases the passed asset has been deleted, so callers must go on with the returned
// pointer only.
CSourceAsset* AdoptLoadedAsset(CSourceDataSet& dataSet, CSourceAsset* asset)
{
    if (!asset || dataSet.AddObject(asset, false) == asset)
        return asset;
    // Refused: nothing else owns it, and what it holds (a material's bitmap)
    // goes with it. The twin is looked for once that is gone, and must be of
    // the same kind (damaged data can give a material its bitmap's digest).
    const bool hashed = asset->HasDigest();
    // GetDigest points into the asset, which is deleted before the lookup, so the bytes are copied
    // out first.
    std::array<uint8_t, 16> digest;
    std::memcpy(digest.data(), asset->GetDigest(), digest.size());
    const uint32_t kind = asset->GetKind();
    asset->ClearNames();
    delete asset;
    CSourceAsset* twin = hashed ? dataSet.FindByDigest(digest.data()) : nullptr;
    return twin && twin->GetKind() == kind ? twin : nullptr;
}

// An asset whose digest is already held by another is refused with null when merging is off; the
// caller still owns it and the set is unchanged. With merging, the existing asset takes over its
// names and is returned, yet the passed asset still gets a slot of its own.
CSourceAsset* CSourceDataSet::AddObject(CSourceAsset* asset, bool allowMerge)
{
    CDataSetLock lock(m_pLock.get());
    if (!asset)
        return nullptr;
    CSourceAsset* result = asset;
    if (asset->HasDigest())
    {
        auto [at, inserted] = m_DigestIndex.emplace(DigestOf(asset), asset);
        if (!inserted && at->second != asset)
        {
            if (!allowMerge)
                return nullptr;
            CSourceAsset* existing = at->second;
            // The strings change owner without being copied. The swap empties the asset's list
            // first, so no string is ever listed by both assets.
            std::vector<char*> names;
            names.swap(asset->m_Names);
            for (char* name : names)
            {
                existing->m_Names.push_back(name);
                RegisterReferenceName(existing, name, true);
            }
            names.clear();
            names.swap(asset->m_LookupNames);
            // A lookup name already in the table is freed, since neither asset lists it any more.
            for (char* name : names)
                if (m_Names.emplace(name, existing).second)
                    existing->m_LookupNames.push_back(name);
                else
                    delete[] name;
            // The index entry belongs to the existing asset, so this one is tracked here although
            // it has a digest; UnloadObject looks here as well for that reason.
            m_Unhashed.insert(asset);
            result = existing;
        }
    }
    else
        m_Unhashed.insert(asset);

    if (result == asset)
    {
        const std::vector<char*> names = asset->m_Names;
        for (char* name : names)
            RegisterReferenceName(asset, name, true);
        // Lookup names kept through a SetDigest (taken out, then added again).
        for (char* name : asset->m_LookupNames)
            m_Names.emplace(name, asset);
    }
    // The most recently freed slot is used first: after 4 and then 7 are freed, the next asset
    // gets 7. Reuse leaves the indexes of other assets untouched.
    int32_t slot;
    if (!m_FreeSlots.empty())
    {
        slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
        m_Slots[size_t(slot)] = asset;
    }
    else
    {
        slot = int32_t(m_Slots.size());
        m_Slots.push_back(asset);
    }
    asset->m_SlotIndex = slot;
    asset->m_pDataSet = this;
    return result;
}

// With owned set, the asset's list already holds the string and only the table entry is made;
// otherwise a copy is made and added to that list. The first binding of a name stays, so false
// comes back for a name already bound, even to this same asset.
bool CSourceDataSet::RegisterReferenceName(CSourceAsset* asset, char* name, bool owned)
{
    CDataSetLock lock(m_pLock.get());
    if (!asset || !name)
        return false;
    char* key = owned ? name : CopyDataSetKey(name);
    auto [at, inserted] = m_Names.emplace(key, asset);
    if (inserted)
    {
        if (!owned)
            asset->m_Names.push_back(key);
        return true;
    }
    if (at->second != asset)
        DebugPrintf("CSourceDataSet: Warning -- Two different objects share same filename! %s\n",
                    key);
    // Only the copy made above is freed; an owned string is still in its asset's list.
    if (!owned)
        delete[] key;
    return false;
}

// The cast only serves to reach the other overload, which copies the text when owned is false and
// does not write to it.
bool CSourceDataSet::RegisterReferenceName(CSourceAsset* asset, const char* name)
{
    return RegisterReferenceName(asset, const_cast<char*>(name), false);
}

// Works like RegisterReferenceName but lists the key in m_LookupNames, so it finds the asset
// without becoming one of the names written with it.
bool CSourceDataSet::RegisterLookupName(CSourceAsset* asset, const char* name)
{
    CDataSetLock lock(m_pLock.get());
    if (!asset || !name)
        return false;
    char* key = CopyDataSetKey(name);
    auto [at, inserted] = m_Names.emplace(key, asset);
    if (inserted)
    {
        asset->m_LookupNames.push_back(key);
        return true;
    }
    if (at->second != asset)
        DebugPrintf("CSourceDataSet: Warning -- Two different objects share same filename! %s\n",
                    key);
    delete[] key;
    return false;
}

// Takes the asset out of the name table, its slot and the digest index or unhashed set. An asset
// that is not in this set, or was taken out before, is left alone apart from the requested
// deletion.
void CSourceDataSet::UnloadObject(CSourceAsset* asset, bool deleteIt, bool freeNames)
{
    CDataSetLock lock(m_pLock.get());
    if (!asset)
        return;
    const int32_t slot = asset->m_SlotIndex;
    if (asset->m_pDataSet != this || slot < 0 || size_t(slot) >= m_Slots.size() ||
        m_Slots[size_t(slot)] != asset)
    {
        if (deleteIt)
            delete asset;
        return;
    }
    // Bindings go before ClearNames below, because the table's keys are these very strings.
    // Comparing the key's address as well as the asset keeps an entry whose key is a different
    // string with the same text.
    for (char* name : asset->m_Names)
    {
        auto found = m_Names.find(name);
        if (found == m_Names.end())
            DebugPrintf("CSourceDataSet::UnloadObject -- File Ref %s is in the object but not in "
                        "the dataset!\n",
                        name);
        // Only this asset's own binding goes; another asset may hold the name.
        else if (found->second == asset && found->first == name)
            m_Names.erase(found);
    }
    for (char* name : asset->m_LookupNames)
    {
        auto found = m_Names.find(name);
        if (found != m_Names.end() && found->second == asset && found->first == name)
            m_Names.erase(found);
    }
    if (freeNames)
        asset->ClearNames();
    m_FreeSlots.push_back(slot);
    m_Slots[size_t(slot)] = nullptr;
    asset->m_pDataSet = nullptr;
    asset->m_SlotIndex = -1;

    const char* shown = asset->GetSourceFileName() ? asset->GetSourceFileName() : "";
    // The index entry may belong to an equal asset. If B was merged into A, the entry points to A
    // and stays, and B is found in m_Unhashed instead; a message appears only when both places
    // fail.
    if (asset->HasDigest())
    {
        auto found = m_DigestIndex.find(DigestOf(asset));
        if (found != m_DigestIndex.end() && found->second == asset)
            m_DigestIndex.erase(found);
        else if (m_Unhashed.erase(asset) == 0)
        {
            if (found == m_DigestIndex.end())
                DebugPrintf("CSourceDataSet::UnloadObject: (with hash) Error - Can't find '%s'!\n",
                            shown);
            else
                DebugPrintf(
                    "CSourceDataSet::UnloadObject: (double hash) Error - Can't find '%s'!\n",
                    shown);
        }
    }
    else if (m_Unhashed.erase(asset) == 0)
        DebugPrintf("CSourceDataSet::UnloadObject: Error - Can't find '%s'!\n", shown);
    // Deleted last, after its slot and table entries are gone, since the steps above still read
    // its digest.
    if (deleteIt)
        delete asset;
}

// Unloads assets with no references. With filters, an asset goes if its kind is listed or if it is
// a parameter with a listed definition. Returns the number of persistent assets kept, not the
// number unloaded.
int CSourceDataSet::NukeObjects(const std::vector<uint8_t>* kinds,
                                const std::vector<const CParamDef*>* defs,
                                std::vector<std::string>* collectedNames)
{
    CDataSetLock lock(m_pLock.get());
    const bool filtered = kinds || defs;
    int skipped = 0;
    bool unloaded = true;
    // Deleting an asset can affect others in slots already passed, so passes repeat until one
    // unloads nothing. The skip count restarts with each pass and ends as that of the last. Slots
    // are read by index each time because an unload can change the table.
    while (unloaded)
    {
        unloaded = false;
        skipped = 0;
        for (size_t i = 0; i < m_Slots.size(); ++i)
        {
            CSourceAsset* asset = m_Slots[i];
            if (!asset || asset->GetRefCount() != 0)
                continue;
            if (filtered)
            {
                bool match = false;
                if (kinds)
                    for (uint8_t kind : *kinds)
                        match = match || asset->GetKind() == kind;
                if (defs && asset->GetKind() == kAssetParameter)
                    for (const CParamDef* def : *defs)
                        match = match || static_cast<CParameterAsset*>(asset)->GetDef() == def;
                if (!match)
                    continue;
            }
            // Collected as a copy before the unload frees the string, and before the persistent
            // test, so the list can include assets that stay loaded.
            if (collectedNames && asset->GetSourceFileName())
                collectedNames->push_back(asset->GetSourceFileName());
            if (m_bSkipPersistent && (asset->GetFlags() & CSourceAsset::kPersistent))
            {
                DebugPrintf("CSourceData: Skipping Nuke of Asset %s\n",
                            asset->GetSourceFileName() ? asset->GetSourceFileName() : "NULL");
                ++skipped;
                continue;
            }
            UnloadObject(asset, true, true);
            unloaded = true;
        }
    }
    // A filtered or partial run leaves assets that are still in use, so the tables must stay; only
    // a full run with nothing skipped goes on to empty them.
    if (filtered || skipped)
        return skipped;

    // What is left is still referenced from outside: report it and forget it.
    if (!m_Unhashed.empty())
    {
        DebugPrintf("CSourceDataSet: Externally Referenced Un-Hashed Assets Remaining! - Count = "
                    "%d!\n",
                    int(m_Unhashed.size()));
        for (CSourceAsset* asset : m_Unhashed)
        {
            if (!asset)
                DebugPrintf("--NULL\n");
            else
                DebugPrintf("--%s, refs: %d\n",
                            asset->GetSourceFileName() ? asset->GetSourceFileName() : "NULL",
                            int(asset->GetRefCount()));
        }
    }
    if (!m_DigestIndex.empty())
    {
        DebugPrintf("CSourceDataSet: Externally Referenced Hashed Assets Remaining! - Count = "
                    "%d!\n",
                    int(m_DigestIndex.size()));
        for (auto& [digest, asset] : m_DigestIndex)
            DebugPrintf("--%s, refs: %d\n",
                        asset->GetSourceFileName() ? asset->GetSourceFileName() : "NULL",
                        int(asset->GetRefCount()));
    }
    if (!m_Names.empty())
    {
        DebugPrintf("CSourceDataSet: Unreferenced Filenames - Count = %d!\n", int(m_Names.size()));
        for (auto& [name, asset] : m_Names)
            DebugPrintf("--%s\n", name);
    }
    // The assets left behind keep their names (the table's keys point into
    // them), so clearing the table frees nothing; they leave this data set.
    for (CSourceAsset* asset : m_Slots)
        if (asset)
        {
            asset->m_pDataSet = nullptr;
            asset->m_SlotIndex = -1;
        }
    // The slots still hold the remaining pointers here; Nuke clears them and the free list
    // afterwards.
    m_Unhashed.clear();
    m_DigestIndex.clear();
    m_Names.clear();
    return 0;
}

// When persistent assets are kept, the slot table stays as it is so that their indexes remain
// valid. Otherwise it is emptied and numbering starts again at 0.
void CSourceDataSet::Nuke()
{
    CDataSetLock lock(m_pLock.get());
    const int skipped = NukeObjects(nullptr, nullptr, nullptr);
    if (skipped)
    {
        DebugPrintf("CSourceDataSet: Skipped %d persistent objects on Nuke!\n", skipped);
        return;
    }
    m_Slots.clear();
    m_FreeSlots.clear();
}

// Assets still referenced are left loaded and are not part of the result, which counts only
// persistent ones that were skipped.
int CSourceDataSet::NukeParameterAssets(const CParamDef* def,
                                        std::vector<std::string>* collectedNames)
{
    const std::vector<const CParamDef*> defs{def};
    return NukeObjects(nullptr, &defs, collectedNames);
}

// For some source kinds a converted file beside the source is preferred: "wall.tga" tries
// "wall.tex", and "fire.psys" tries "fire.param". If that file is out of date or does not load,
// the source is read and the converted file written anew. A .const file has no such alternative
// and is parsed on each load.
CSourceAsset* CSourceDataSet::LoadObjectByName(const char* name)
{
    const int extension = ClassifyExtension(name);
    std::string alternative;
    if (extension == kExtTga || extension == kExtCConst || extension == kExtVConst ||
        extension == kExtPsys || extension == kExtScript)
    {
        // The length includes the dot, so only the extension text has to be appended.
        alternative.assign(name, size_t(std::strrchr(name, '.') - name) + 1);
        alternative += extension == kExtTga ? "tex" : "param";
    }

    CSourceAsset* asset = nullptr;
    bool isNew = false;
    bool loadedSource = false;
    if (!alternative.empty() && !IsFileOutOfDate(alternative.c_str(), name))
        asset = LoadFileAsset(alternative.c_str(), isNew);
    if (!asset)
    {
        asset = LoadFileAsset(name, isNew);
        loadedSource = asset != nullptr;
    }
    if (!asset)
        return nullptr;

    if (isNew && loadedSource && !alternative.empty())
    {
        // Converted: the binary form is written beside the source, which also
        // gives the asset its digest.
        SaveObjectToFile(alternative.c_str(), asset, true);
        // Only now, with the digest from saving, can an equal asset be recognised; it replaces the
        // new copy, which was not added yet.
        if (CSourceAsset* existing = FindByDigest(asset->GetDigest()))
        {
            delete asset;
            asset = existing;
        }
        else
            AddObject(asset, false);
    }
    else if (isNew && !AddObject(asset, false))
    {
        delete asset;
        return nullptr;
    }
    // Binds the name that was asked for, not the converted file's, so the next request for
    // "wall.tga" finds the asset without touching the disk.
    RegisterReferenceName(asset, name);
    return asset;
}

// Picks the reader by extension: the installed loader for Targa, the parameter parser for text
// sources, the stream reader for binary assets. When isNew comes back true the caller owns the
// asset and must add or delete it; when false, a non-null result is already held elsewhere.
CSourceAsset* CSourceDataSet::LoadFileAsset(const char* name, bool& isNew)
{
    isNew = false;
    if (!name || !FileExists(name))
        return nullptr;
    const int extension = ClassifyExtension(name);
    // Passed to the stream reader as the default kind, derived from the extension.
    uint32_t kind = kAssetUndefined;
    switch (extension)
    {
    case kExtTex:
        kind = kAssetMaterial;
        break;
    case kExtMesh:
        kind = kAssetMesh;
        break;
    case kExtParam:
        kind = kAssetParameter;
        break;
    case kExtTga:
    {
        TargaAssetLoader loader = g_TargaLoader.load();
        if (!loader)
        {
            DebugPrintf("CSourceDataSet: no Targa loader for %s\n", name);
            return nullptr;
        }
        CMobReference reference(name, -1, -1);
        CSourceAsset* asset = loader(reference, 0x113);
        isNew = asset != nullptr;
        return asset;
    }
    case kExtCConst:
    case kExtVConst:
    case kExtPsys:
    case kExtScript:
    case kExtConst:
    {
        CParamManager* manager = GetParamManager();
        uint8_t* text = LoadFile(name, nullptr);
        if (!text || !manager)
        {
            FreeFileBuffer(text);
            return nullptr;
        }
        void* value = nullptr;
        CParamDef* def = manager->ParseAnyParameterText(reinterpret_cast<char*>(text), value);
        // The text is freed right after parsing, so the parsed value must not point into it.
        FreeFileBuffer(text);
        if (!def || !value)
            return nullptr;
        isNew = true;
        return new CParameterAsset(def, value);
    }
    default:
        return nullptr;
    }
    CFileIOStream stream;
    if (!stream.OpenFile(name, false))
        return nullptr;
    CSourceAsset* asset = nullptr;
    isNew = LoadObjectFromStream(stream, kind, asset, false, nullptr, false);
    stream.CloseFile();
    return asset;
}

// Unlike GetObjectByName, this neither looks for a bound name first nor binds one itself, and it
// writes no converted file.
CSourceAsset* CSourceDataSet::LoadObjectFromFile(const char* name)
{
    CDataSetLock lock(m_pLock.get());
    bool isNew = false;
    CSourceAsset* asset = LoadFileAsset(name, isNew);
    // Testing isNew first keeps a failed load and an asset already in the set away from AddObject;
    // a refused new asset is still owned here and is deleted.
    if (isNew && !AddObject(asset, false))
    {
        delete asset;
        return nullptr;
    }
    return asset;
}

// Writes header and body without the asset's names. With hash set the asset also receives its
// digest, which LoadObjectByName relies on to find duplicates.
bool CSourceDataSet::SaveObjectToFile(const char* path, CSourceAsset* asset, bool hash)
{
    CDataSetLock lock(m_pLock.get());
    if (!path || !asset)
        return false;
    // Built in memory and saved whole, so a failed write leaves the old file.
    CMemoryIOStream memory;
    bool ok = asset->WriteToStream(memory, false, hash, nullptr);
    ok = ok && SaveFile(path, memory.GetMemory(), uint32_t(memory.GetSize()), 0, true, true);
    DebugPrintf("Saving File %s... %s!\n", path, ok ? "Success" : "Failed");
    return ok;
}

// Only stores the request and loads nothing here. Null is ignored, and a name queued twice is
// stored twice.
void CSourceDataSet::QueueAsyncLoad(const char* name)
{
    CDataSetLock lock(m_pLock.get());
    if (name)
        m_AsyncQueue.emplace_back(name);
}

// Returns the previous loader so that a caller can put it back. Null turns Targa loading off, and
// LoadFileAsset then reports the file and returns null.
TargaAssetLoader SetTargaAssetLoader(TargaAssetLoader loader)
{
    return g_TargaLoader.exchange(loader);
}

// With no world data set, only the disk is checked.
bool AssetOrFileExists(const char* name)
{
    CSourceDataSet* dataSet = GetWorldDataSet();
    return dataSet ? dataSet->IsKnownName(name) : FileExists(name);
}

namespace
{
// Separate from the default data set and not owned; constructing or destroying a set does not
// change it.
CSourceDataSet* g_pWorldDataSet = nullptr;
}

CSourceDataSet* GetWorldDataSet()
{
    return g_pWorldDataSet;
}

// Since a set's destructor resets only the default pointer, the caller has to replace this one
// before destroying the set it points to.
void SetWorldDataSet(CSourceDataSet* current)
{
    g_pWorldDataSet = current;
}
