// The data set's file formats: reading one asset, asset databases and mob
// archives.
#include "assets/AdoptLoadedAsset.h"
#include "assets/DataSetLock.h"
#include "assets/MobFile.h"
#include "assets/ReferenceName.h"
#include "assets/SourceAsset.h"
#include "assets/SourceDataSet.h"
#include "core/CompressIOStream.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <strings.h>

namespace
{

// Opens each asset database, written and checked by CheckDatabaseTag. The version and the entry
// count follow it, then the entries one after another.
constexpr char kDatabaseTag[] = "OmDB";
constexpr uint32_t kDatabaseVersion = 1;

// Restores the current data set when a body read ends.
class CCurrentDataSetScope
{
public:
    // SetCurrentDataSet hands back the set it replaces. Keeping that and putting it back, rather
    // than null, lets one scope open inside another without losing the outer set.
    explicit CCurrentDataSetScope(CSourceDataSet* dataSet) : m_pPrevious(SetCurrentDataSet(dataSet))
    {
    }
    ~CCurrentDataSetScope() { SetCurrentDataSet(m_pPrevious); }
    CCurrentDataSetScope(const CCurrentDataSetScope&) = delete;
    CCurrentDataSetScope& operator=(const CCurrentDataSetScope&) = delete;

private:
    CSourceDataSet* m_pPrevious;
};

// Turns reference-only writes on for as long as it lives. It ends by setting the flag to false,
// not to its former value, so these scopes must not be nested: the inner one would switch the mode
// off for the rest of the outer.
class CReferenceOnlyScope
{
public:
    CReferenceOnlyScope() { SetReferenceOnlyWrites(true); }
    ~CReferenceOnlyScope() { SetReferenceOnlyWrites(false); }
    CReferenceOnlyScope(const CReferenceOnlyScope&) = delete;
    CReferenceOnlyScope& operator=(const CReferenceOnlyScope&) = delete;
};

// Bitmaps before materials before meshes; by source name within a kind,
// named assets first.
bool DatabaseOrder(const CSourceAsset* a, const CSourceAsset* b)
{
    const int rankA = GetAssetKindSortRank(a->GetKind());
    const int rankB = GetAssetKindSortRank(b->GetKind());
    if (rankA != rankB)
        return rankA < rankB;
    const char* nameA = a->GetSourceFileName();
    const char* nameB = b->GetSourceFileName();
    // Two unnamed assets compare as equal, since neither order answers true, which keeps this a
    // valid ordering for the sort. An unnamed one against "x" answers false, and the reverse true.
    if (!nameA || !nameB)
        return nameA && !nameB;
    return strcasecmp(nameA, nameB) < 0;
}

// Moves the stream past a body. A body that runs past the end of a stream
// that knows its length is refused.
bool SkipBody(CIOStream& stream, int bodyEnd, uint32_t bodySize)
{
    // A negative count means the stream does not know its length, and the check is skipped. With
    // the stream at 100, a body end of 180 and 50 bytes remaining, 80 is more than 50 and the body
    // is refused. A position already past the end also skips the check, because the seek then goes
    // backwards.
    const int64_t remaining = stream.GetRemainingBytes();
    if (remaining >= 0 && stream.Tell() <= bodyEnd && int64_t(bodyEnd) - stream.Tell() > remaining)
        return false;
    // For an empty body a failed seek does not matter, as there is nothing to pass over.
    return stream.Seek(bodyEnd, CIOStream::kSeekStart) || bodySize == 0;
}

} // namespace

bool CheckDatabaseTag(const char* tag, CIOStream& stream, bool write)
{
    // The copy is needed because SerializeString takes a pointer it could write through. When
    // reading, the length is compared before the characters, so a mismatch returns with the stream
    // left after whatever was read; nothing is rewound.
    std::string text = tag;
    if (write)
        return SerializeString(&text, stream, true);
    uint32_t length = 0;
    // Read by hand: a broken length must not size an allocation.
    if (!SerializeUInt32(&length, stream, false) || length != text.size())
        return false;
    std::string read(length, '\0');
    return stream.ReadFromStream(read.data(), 1, int(length)) == int(length) && text == read;
}

void PrintSaveSummary(const std::vector<CSourceAsset*>& assets)
{
    int counts[6] = {};
    // Kinds of 6 and above are left out of the counts, as the array has no place for them, but
    // they still appear in the detail list below. The list must hold no null pointers.
    for (const CSourceAsset* asset : assets)
        if (asset->GetKind() < 6)
            ++counts[asset->GetKind()];
    DebugPrintf("\nSummary:\n");
    for (uint32_t kind = 0; kind < 6; ++kind)
        if (counts[kind])
            DebugPrintf("%s - %d\n", GetAssetKindName(kind), counts[kind]);
    DebugPrintf("\nAssetDetails:\n");
    for (const CSourceAsset* asset : assets)
        DebugPrintf("%s: Names %2d, Refs %2d, %s\n", GetAssetKindName(asset->GetKind()),
                    int(asset->GetNames().size()), int(asset->GetRefCount()),
                    asset->GetSourceFileName() ? asset->GetSourceFileName() : "");
}

// Answers through two values. True means out is a new asset that the caller still has to add, as
// both loaders here do with AdoptLoadedAsset. False with out set means an asset already held with
// the same digest. False with out null means the entry gave nothing. Callers therefore have to
// test out as well as the result.
bool CSourceDataSet::LoadObjectFromStream(CIOStream& stream, uint32_t defaultKind,
                                          CSourceAsset*& out, bool withNames,
                                          const char* baseFolder, bool allowHeaderOnly)
{
    CDataSetLock lock(m_pLock.get());
    out = nullptr;
    const int start = stream.Tell();
    CSourceAsset header;
    uint32_t bodySize = 0;
    if (!header.SerializeHeader(stream, false, bodySize, withNames, baseFolder))
    {
        // A body without header: written before headers existed.
        CSourceAsset* asset = CreateAssetOfKind(defaultKind);
        if (!asset)
            return false;
        // The failed header read may have moved the stream, so the body is read from where the
        // entry began.
        bool ok = stream.Seek(start, CIOStream::kSeekStart);
        if (ok)
        {
            CCurrentDataSetScope current(this);
            ok = asset->Serialize(stream, false);
        }
        if (!ok)
        {
            delete asset;
            return false;
        }
        // Runs after the scope has closed, so the current data set is again the one from before
        // the read.
        asset->AfterLoad();
        out = asset;
        return true;
    }
    const int bodyStart = stream.Tell();
    // Summed in 64 bits because stream positions are int. In 32 bits a start of 100 and a size of
    // 0xFFFFFFFF would wrap to 99 and look like a valid end.
    const int64_t bodyEnd64 = int64_t(bodyStart) + bodySize;
    if (bodyEnd64 > 0x7FFFFFFF)
    {
        DebugPrintf("CSourceDataSet: body of %u bytes runs past the end of %s\n", bodySize,
                    stream.GetName().c_str());
        return false;
    }
    const int bodyEnd = int(bodyEnd64);

    // The digest in the header is enough to recognise an asset already held, so this comes before
    // any of the body is read.
    CSourceAsset* shared = FindByDigest(header.GetDigest());
    if (!shared)
    {
        // An entry without a body can only point at an asset that is already loaded, and the
        // digest search has just found none. The exception is an entry of kind Header when the
        // caller accepts bare headers.
        if (bodySize == 0 && !(allowHeaderOnly && header.GetKind() == kAssetHeader))
        {
            DebugPrintf("CSourceDataSet::LoadObjectFromStream: Error Could not reference object "
                        "(header only), type = %s\n",
                        GetAssetKindName(header.GetKind()));
            return false;
        }
        CSourceAsset* asset = CreateAssetOfKind(header.GetKind());
        if (!asset)
        {
            DebugPrintf("CSourceDataSet: asset of unknown kind %u in %s skipped\n",
                        unsigned(header.GetKind()), stream.GetName().c_str());
            // The entry is lost, but passing its body lets the caller go on with the one after it.
            SkipBody(stream, bodyEnd, bodySize);
            return false;
        }
        asset->TakeHeader(header, true);
        bool ok;
        {
            CCurrentDataSetScope current(this);
            ok = asset->Serialize(stream, false);
        }
        // A body read past its recorded end has taken bytes of what follows.
        if (ok && stream.Tell() > bodyEnd)
        {
            DebugPrintf("CSourceDataSet: asset body in %s is %d bytes, its header says %u\n",
                        stream.GetName().c_str(), stream.Tell() - bodyStart, bodySize);
            ok = false;
        }
        // One that stopped short leaves the rest unread; the next entry
        // starts at the recorded end.
        else if (ok && stream.Tell() < bodyEnd)
            SkipBody(stream, bodyEnd, bodySize);
        if (!ok)
        {
            // Moves to the recorded end from either side. If a body runs from 100 to 180 and its
            // read ended at 200, this seeks back to 180, so the next entry is still read from its
            // proper start.
            SkipBody(stream, bodyEnd, bodySize);
            if (asset->GetKind() == kAssetParameter)
                DebugPrintf("Parameter Binary Versions Incompatable! %s\n",
                            stream.GetName().c_str());
            asset->ClearNames();
            delete asset;
            return false;
        }
        asset->AfterLoad();
        out = asset;
        return true;
    }

    // Shared by digest: the body is not read again.
    if (!SkipBody(stream, bodyEnd, bodySize))
    {
        DebugPrintf("CSourceDataSet: body of %u bytes runs past the end of %s\n", bodySize,
                    stream.GetName().c_str());
        return false;
    }
    std::vector<char*> names;
    // Takes the strings away from the temporary header. From here the loop is responsible for each
    // one: it is either deleted or handed to the shared asset.
    names.swap(header.m_Names);
    for (char* name : names)
    {
        // This lookup may load an asset from its file, unlike FindLoadedObject. A name that
        // already finds another asset stays with that asset, and one that finds the shared asset
        // is a duplicate; in both cases the string is freed.
        CSourceAsset* other = GetObjectByName(name);
        if (other && other != shared)
        {
            DebugPrintf("CSourceDataSet: Warning Name Hashes to different Existing Asset '%s'- "
                        "check for possible ID changes!\n",
                        name);
            if (!other->HasDigest())
                DebugPrintf("CSourceDataSet: -- the asset is Unhashed and this warning will go "
                            "away if there is a newer version used --\n");
            delete[] name;
        }
        else if (other == shared)
            delete[] name;
        else
        {
            // The name finds nothing yet, so the shared asset takes over the string itself and the
            // name is bound to it.
            shared->m_Names.push_back(name);
            RegisterReferenceName(shared, name, true);
        }
    }
    out = shared;
    // False although out is set, because the asset is already in the data set and must not be
    // adopted a second time.
    return false;
}

// With a null list the whole data set is saved: named assets without a digest are hashed first,
// then the digest index supplies the entries. With a list given, those assets are written and the
// hashing pass is skipped.
bool CSourceDataSet::SaveObjectSet(CIOStream& stream, const std::vector<CSourceAsset*>* assets,
                                   const char* baseFolder)
{
    CDataSetLock lock(m_pLock.get());
    if (!assets)
    {
        // Loops over a copy, so the writes below may change m_Unhashed without upsetting the
        // iteration.
        const std::vector<CSourceAsset*> unhashed(m_Unhashed.begin(), m_Unhashed.end());
        for (CSourceAsset* asset : unhashed)
        {
            if (asset->HasDigest())
                continue;
            if (!asset->GetSourceFileName())
            {
                DebugPrintf("CSourceDataSet::SaveObjectSet: Skipping Unhashed Object (Type %s) "
                            "Without Filename!\n",
                            GetAssetKindName(asset->GetKind()));
                continue;
            }
            // Copied before the write, because an asset that is merged into a duplicate loses its
            // source name and the message still needs it.
            const std::string former = asset->GetSourceFileName();
            CMemoryIOStream scratch;
            // Written for the digest this gives the asset; the scratch bytes are dropped.
            asset->WriteToStream(scratch, false, true, nullptr);
            if (!asset->GetSourceFileName())
            {
                CSourceAsset* kept = FindByDigest(asset->GetDigest());
                DebugPrintf("Asset %s merged into duplicate! (count = %d)\n", former.c_str(),
                            kept ? int(kept->GetNames().size()) : 0);
            }
        }
    }

    std::vector<CSourceAsset*> list;
    if (assets)
        list = *assets;
    else
        for (auto& [digest, asset] : m_DigestIndex)
        {
            if (!asset->GetSourceFileName() && asset->GetKind() != kAssetBitmap)
                DebugPrintf("CSourceDataSet::SaveObjectSet: Warning -- Found Hashed Object (Type "
                            "%s) Without Filename!\n",
                            GetAssetKindName(asset->GetKind()));
            list.push_back(asset);
        }
    // An asset of no kind (a bare header made for an entry of no known kind)
    // or of kind Header (an entry whose own header says so) has no body the
    // loader could make anything of; stored, it would be an entry that
    // reads as nothing.
    const auto noKind = [](const CSourceAsset* asset)
    {
        if (asset && asset->GetKind() != kAssetUndefined && asset->GetKind() != kAssetHeader)
            return false;
        DebugPrintf("CSourceDataSet::SaveObjectSet: Skipping an asset of no kind (%s)\n",
                    asset && asset->GetSourceFileName() ? asset->GetSourceFileName() : "");
        return true;
    };
    // Also drops null pointers from a caller's list. It has to come before the count is taken,
    // since the loader reads exactly as many entries as the count says.
    list.erase(std::remove_if(list.begin(), list.end(), noKind), list.end());
    // The stable sort leaves ties in their earlier order, which is digest order when the whole set
    // is saved.
    std::stable_sort(list.begin(), list.end(), DatabaseOrder);
    // Succeeds without writing even the tag. SaveObjectSetToFile notices this by the stream
    // position and then saves no file.
    if (list.empty())
        return true;

    DebugPrintf("Saving Database Contents... (%d objects)\n", int(list.size()));
    uint32_t version = kDatabaseVersion;
    uint32_t count = uint32_t(list.size());
    bool ok = CheckDatabaseTag(kDatabaseTag, stream, true) &&
              SerializeUInt32(&version, stream, true) && SerializeUInt32(&count, stream, true);
    {
        CReferenceOnlyScope referenceOnly;
        for (CSourceAsset*& asset : list)
        {
            // The entry is looked up again by digest just before its turn, so the asset now held
            // under it is written. The loop variable is a reference, so the summary lists the same
            // asset.
            if (!assets)
                if (CSourceAsset* current = FindByDigest(asset->GetDigest()))
                    asset = current;
            ok = ok && asset->WriteToStream(stream, true, false, baseFolder);
        }
    }
    if (!ok)
    {
        DebugPrintf("Error!\n");
        return false;
    }
    DebugPrintf("Done!\n");
    PrintSaveSummary(list);
    return true;
}

bool CSourceDataSet::SaveObjectSetToFile(const char* path, const std::vector<CSourceAsset*>* assets,
                                         bool compress, const char* baseFolder)
{
    // SaveObjectSet takes the same lock again, so the lock has to let its own thread enter twice.
    // The loading methods below rely on this too.
    CDataSetLock lock(m_pLock.get());
    if (!path)
        return false;
    // The database is built in memory first, and SaveFile is reached only when every step before
    // it has succeeded.
    auto* memory = new CMemoryIOStream();
    CCompressIOStream compressed(memory, compress ? CCompressIOStream::kDefaultKind
                                                  : CCompressIOStream::kKindNone);
    if (!compressed.OpenFile(path, true))
        return false;
    bool ok = SaveObjectSet(compressed, assets, baseFolder);
    // Taken before EndCompression, so that only what SaveObjectSet wrote is counted.
    const bool wroteSomething = compressed.Tell() > 0;
    // The call stands first in the condition so that it runs even after a failed save.
    ok = compressed.EndCompression() && ok;
    ok = ok && wroteSomething &&
         SaveFile(path, memory->GetMemory(), uint32_t(memory->GetSize()), 0, true, true);
    compressed.CloseFile();
    return ok;
}

bool CSourceDataSet::LoadObjectSet(const char* path, const char* baseFolder, bool allowHeaderOnly)
{
    CDataSetLock lock(m_pLock.get());
    if (!path)
        return false;
    CCompressIOStream stream(new CFileIOStream(), CCompressIOStream::kDefaultKind);
    if (!stream.OpenFile(path, false))
    {
        DebugPrintf("CSourceDataSet::LoadObjectSet: cannot open %s\n", path);
        return false;
    }
    const bool ok = LoadObjectSetFromStream(stream, path, baseFolder, allowHeaderOnly, false);
    stream.CloseFile();
    return ok;
}

// Answers false only when the tag, version or count cannot be read. Entries that fail later are
// reported, and the result is still true.
bool CSourceDataSet::LoadObjectSetFromStream(CIOStream& stream, const char* path,
                                             const char* baseFolder, bool allowHeaderOnly,
                                             bool uncompressed)
{
    CDataSetLock lock(m_pLock.get());
    uint32_t version = 0;
    uint32_t count = 0;
    if (!CheckDatabaseTag(kDatabaseTag, stream, false) ||
        !SerializeUInt32(&version, stream, false) || !SerializeUInt32(&count, stream, false))
    {
        DebugPrintf("CSourceDataSet::LoadObjectSet: %s is not an asset database\n",
                    path ? path : "");
        return false;
    }
    // A compress stream knows its own kind, which overrules the argument. LoadObjectSet passes
    // false and relies on this.
    if (auto* compressed = dynamic_cast<CCompressIOStream*>(&stream))
        uncompressed = compressed->GetKind() == CCompressIOStream::kKindNone;

    // Stays set for the whole loop, which is left by its end or by break, so the reset below is
    // reached either way.
    m_bLoadingDatabase = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string offsetName;
        // A position is an offset in the file only when the data is not compressed. It must be
        // taken before the entry is read, as the read moves the stream.
        if (uncompressed && !allowHeaderOnly && path)
            ComposeOffsetName(path, uint32_t(stream.Tell()), offsetName);
        const int before = stream.Tell();
        CSourceAsset* asset = nullptr;
        const bool isNew =
            LoadObjectFromStream(stream, kAssetUndefined, asset, true, baseFolder, allowHeaderOnly);
        if (isNew)
        {
            // Adopting may answer a different asset or null, so the old pointer must not be used
            // afterwards.
            asset = AdoptLoadedAsset(*this, asset);
            if (asset && asset->GetKind() == kAssetBitmap && !offsetName.empty())
                RegisterLookupName(asset, offsetName.c_str());
        }
        else if (!asset)
        {
            DebugPrintf("Null Asset loop == %d, probably an out-of-date binary parameter\n",
                        int(i));
            // Nothing was consumed: the rest of the file cannot be found.
            if (stream.Tell() == before)
            {
                DebugPrintf("CSourceDataSet::LoadObjectSet: %s breaks off at entry %d\n",
                            path ? path : "", int(i));
                break;
            }
        }
    }
    m_bLoadingDatabase = false;
    return true;
}

bool CSourceDataSet::LoadMobfile(const char* path, uint32_t defaultKind)
{
    CDataSetLock lock(m_pLock.get());
    if (!path)
        return false;
    CFileIOStream stream;
    if (!stream.OpenFile(path, false))
    {
        DebugPrintf("CSourceDataSet::LoadMobfile: cannot open %s\n", path);
        return false;
    }
    const bool ok = LoadMobfileFromStream(stream, path, defaultKind);
    stream.CloseFile();
    return ok;
}

// Names each asset by path and table index. Skipped entries keep their number: if entry 1 of three
// is empty, the others become "#0" and "#2". An entry that fails does not stop the rest, and the
// result is true once the table has been read.
bool CSourceDataSet::LoadMobfileFromStream(CIOStream& stream, const char* path,
                                           uint32_t defaultKind)
{
    CDataSetLock lock(m_pLock.get());
    CMobfileHeader header;
    std::vector<CMobfileRecord> records;
    if (!ReadMobfileTable(stream, header, records))
        return false;
    for (size_t i = 0; i < records.size(); ++i)
    {
        // An empty entry holds no asset; reading at its offset would take
        // the next entry's.
        if (records[i].size == 0)
            continue;
        const int position = stream.Tell();
        if (int64_t(records[i].offset) != position)
        {
            DebugPrintf("CSourceDataSet::LoadMobfile -- seeking %d bytes from current position!\n",
                        int(int64_t(records[i].offset) - position));
            // Seek takes an int, so a larger offset cannot be passed on and the entry is given up.
            if (records[i].offset > 0x7FFFFFFFu ||
                !stream.Seek(int(records[i].offset), CIOStream::kSeekStart))
            {
                DebugPrintf("Mobfile %s index %d failed to load!\n", path ? path : "", int(i));
                continue;
            }
        }
        CSourceAsset* asset = nullptr;
        const bool isNew = LoadObjectFromStream(stream, defaultKind, asset, false, nullptr, false);
        const std::string name = std::string(path ? path : "") + "#" + std::to_string(i);
        if (isNew)
            asset = AdoptLoadedAsset(*this, asset);
        // An asset shared by digest gets the archive name as well, so one asset can be found under
        // several entries.
        if (asset)
            RegisterReferenceName(asset, name.c_str());
        else
            DebugPrintf("Mobfile %s index %d failed to load!\n", path ? path : "", int(i));
    }
    return true;
}
