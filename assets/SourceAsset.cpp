/*
 * Writes and reads assets as a header followed by a body that Serialize handles. WriteToStream
 * first writes the header with a provisional size, then the body, and then seeks back to patch the
 * header; ReadFromStream also accepts a bare body without a header. An asset inside a data set is
 * taken out and added again when SetDigest changes its digest, and its last release goes through
 * the set. Assets are created by kind from a factory table guarded by a mutex, while the write
 * depth, the reference-only mode and the current data set are kept per thread.
 */
#include "assets/SourceAsset.h"

#include "assets/ParameterAsset.h"
#include "assets/ReferenceName.h"
#include "assets/SourceDataSet.h"
#include "core/CompressIOStream.h"
#include "core/IOMD5Sum.h"
#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

namespace
{

// Fifteen characters and the closing NUL fill exactly the 16 bytes that are written and compared.
constexpr char kAssetTag[16] = "Ombrel Co Asset";
constexpr uint32_t kHeaderVersion = 1;
// The MD5 starting state doubles as the mark for "no digest yet", which HasDigest tests for.
constexpr uint32_t kMD5Initial[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
// Names are read in pieces of this size, so a length field only costs memory
// for the bytes that really arrive.
constexpr uint32_t kNameChunk = 4096;

// Per thread: the preloader writes and reads assets on its own thread while
// the main thread may do the same for another data set.
thread_local int t_WriteDepth = 0;
thread_local bool t_ReferenceOnly = false;
thread_local CSourceDataSet* t_CurrentDataSet = nullptr;

std::mutex g_FactoryMutex;
std::array<AssetKindFactory, 256> g_Factories{};

bool SameFolderChar(char a, char b)
{
    if ((a == '/' || a == '\\') && (b == '/' || b == '\\'))
        return true;
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// True when name begins with the whole base folder (letter case and slash
// kind ignored).
bool HasFolderPrefix(const char* name, const char* base, size_t baseLength)
{
    // A name shorter than the base fails at its own NUL, so nothing behind its end is read.
    for (size_t i = 0; i < baseLength; ++i)
        if (!name[i] || !SameFolderChar(name[i], base[i]))
            return false;
    return true;
}

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Reads a u32 length and that many characters. The length is checked against
// the bytes the stream still holds when it can tell, and otherwise the text
// grows only with the bytes actually read.
bool ReadCountedText(CIOStream& stream, std::string& text)
{
    uint32_t length = 0;
    if (!SerializeUInt32(&length, stream, false))
        return false;
    const int64_t remaining = stream.GetRemainingBytes();
    if (remaining >= 0 && length > remaining)
    {
        DebugPrintf("CSourceAsset: name of %u bytes runs past the end of %s\n", length,
                    stream.GetName().c_str());
        return false;
    }
    text.clear();
    while (text.size() < length)
    {
        // A length of 10000 is read as pieces of 4096, 4096 and 1808 bytes.
        const uint32_t piece = std::min<uint32_t>(kNameChunk, length - uint32_t(text.size()));
        const size_t at = text.size();
        text.resize(at + piece);
        if (stream.ReadFromStream(text.data() + at, 1, int(piece)) != int(piece))
        {
            DebugPrintf("CSourceAsset: name cut short in %s\n", stream.GetName().c_str());
            return false;
        }
    }
    return true;
}

} // namespace

CSourceAsset::CSourceAsset()
{
    std::memcpy(m_Digest, kMD5Initial, sizeof(m_Digest));
}

CSourceAsset::~CSourceAsset()
{
    // Inside a data set the strings are its name table's keys; a well-behaved
    // owner unloads the asset first, so this only frees what is ours.
    if (!m_pDataSet)
        ClearNames();
}

// The base asset has no body: it leaves the stream alone and reports success.
bool CSourceAsset::Serialize(CIOStream& /*stream*/, bool /*write*/)
{
    return true;
}

void CSourceAsset::Release()
{
    if (m_pDataSet)
    {
        // Inside a data set a count of 1 or 0 means the last reference, and the set is asked to
        // unload the asset instead of it being deleted here.
        if (m_RefCount <= 1)
        {
            m_RefCount = 0;
            m_pDataSet->UnloadObject(this, true, true);
        }
        else
            --m_RefCount;
        return;
    }
    // Outside a data set the count holds only the extra references: with a count of 1, this call
    // lowers it to 0 and the next one deletes the asset.
    if (m_RefCount == 0)
        delete this;
    else
        --m_RefCount;
}

bool CSourceAsset::HasDigest() const
{
    return std::memcmp(m_Digest, kMD5Initial, sizeof(m_Digest)) != 0;
}

void CSourceAsset::ResetDigest()
{
    std::memcpy(m_Digest, kMD5Initial, sizeof(m_Digest));
}

void CSourceAsset::SetDigest(const uint8_t* digest)
{
    // The set is remembered in a local so that the asset can be added back even if unloading
    // resets m_pDataSet. The digest changes between the two calls, so the asset is removed under
    // its old digest and added under the new one.
    CSourceDataSet* dataSet = m_pDataSet;
    if (dataSet)
        dataSet->UnloadObject(this, false, false);
    std::memcpy(m_Digest, digest, sizeof(m_Digest));
    if (dataSet)
        dataSet->AddObject(this, true);
}

const char* CSourceAsset::GetSourceFileName() const
{
    return m_Names.empty() ? nullptr : m_Names.front();
}

void CSourceAsset::AddName(const char* text)
{
    if (text)
        m_Names.push_back(CopyText(text));
}

// Frees the strings of both lists, so a pointer obtained from GetSourceFileName is invalid
// afterwards.
void CSourceAsset::ClearNames()
{
    for (char* name : m_Names)
        delete[] name;
    m_Names.clear();
    for (char* name : m_LookupNames)
        delete[] name;
    m_LookupNames.clear();
}

void CSourceAsset::TakeHeader(CSourceAsset& header, bool moveNames)
{
    m_Kind = header.m_Kind;
    std::memcpy(m_Digest, header.m_Digest, sizeof(m_Digest));
    if (moveNames)
    {
        // The string pointers themselves change owner, so the header's list is emptied at once;
        // otherwise both assets would delete the same strings. Names already held here stay in
        // front.
        m_Names.insert(m_Names.end(), header.m_Names.begin(), header.m_Names.end());
        header.m_Names.clear();
    }
    else
        for (const char* name : header.m_Names)
            AddName(name);
}

// Positions from the start of the header: tag 0, version 16, kind 20, digest 24, body size 40,
// name count 44, then the names. WriteToStream seeks to 24 and 40 by number, so a field added or
// resized ahead of the body size has to change those numbers too.
bool CSourceAsset::SerializeHeader(CIOStream& stream, bool write, uint32_t& bodySize,
                                   bool withNames, const char* baseFolder)
{
    char tag[16];
    std::memcpy(tag, kAssetTag, sizeof(tag));
    if (write)
    {
        if (!stream.WriteToStream(tag, 1, 16))
            return false;
    }
    else if (stream.ReadFromStream(tag, 1, 16) != 16 || std::memcmp(tag, kAssetTag, 16) != 0)
        return false;

    uint32_t version = kHeaderVersion;
    uint32_t kind = m_Kind;
    if (!SerializeUInt32(&version, stream, write) || !SerializeUInt32(&kind, stream, write))
        return false;
    m_Kind = uint8_t(kind);

    uint32_t saved[4];
    std::memcpy(saved, m_Digest, sizeof(saved));
    if (!SerializeFourInts(reinterpret_cast<int32_t*>(m_Digest), stream, write))
        return false;
    // An asset that is in a data set keeps the digest it had before the read; a different one in
    // the stream is only logged, and reading goes on.
    if (!write && m_pDataSet && DigestsDiffer(reinterpret_cast<const uint8_t*>(saved), GetDigest()))
    {
        const char* name = GetSourceFileName();
        DebugPrintf("CSourceAsset::Warning -- reloading asset from a different source! %s\n",
                    name ? name : "");
        std::memcpy(m_Digest, saved, sizeof(saved));
    }

    if (!SerializeUInt32(&bodySize, stream, write))
        return false;
    uint32_t nameCount = write && withNames ? uint32_t(m_Names.size()) : 0;
    if (!SerializeUInt32(&nameCount, stream, write))
        return false;

    const size_t baseLength = baseFolder ? std::strlen(baseFolder) : 0;
    if (write)
    {
        for (uint32_t i = 0; i < nameCount; ++i)
        {
            const char* name = m_Names[i];
            const size_t length = std::strlen(name);
            // With the base "data/", the name "DATA\x.mesh" is stored as "x.mesh". Only a name
            // longer than the base is shortened, so the stored rest is never empty.
            if (baseLength && length > baseLength)
            {
                if (HasFolderPrefix(name, baseFolder, baseLength))
                    name += baseLength;
                else
                    DebugPrintf("CSourceAsset: %s is outside the base folder %s; stored whole\n",
                                name, baseFolder);
            }
            std::string text(name);
            if (!SerializeString(&text, stream, true))
                return false;
        }
        return true;
    }

    // Every name takes at least its four-byte length.
    const int64_t remaining = stream.GetRemainingBytes();
    // With 100 bytes left, at most 25 names pass. A negative remainder skips the test, and the
    // reads below then find the end themselves.
    if (remaining >= 0 && nameCount > remaining / 4)
    {
        DebugPrintf("CSourceAsset: %u names cannot fit the %lld bytes left in %s\n", nameCount,
                    static_cast<long long>(remaining), stream.GetName().c_str());
        return false;
    }
    std::string text;
    for (uint32_t i = 0; i < nameCount; ++i)
    {
        if (!ReadCountedText(stream, text))
            return false;
        // Unwanted names still have to be read, because the body starts right behind them.
        if (!withNames)
            continue;
        // Base and name are joined with nothing between them, so the base must be given in the
        // same form, with or without a final slash, as when the names were written.
        std::string full = baseFolder ? baseFolder : "";
        full.append(text.c_str()); // the text ends at an embedded NUL
        m_Names.push_back(CopyText(full.c_str()));
    }
    return true;
}

bool CSourceAsset::WriteToStream(CIOStream& stream, bool withNames, bool hash,
                                 const char* baseFolder)
{
    // Built in memory when a digest is made, or when the stream digests what
    // it is given: the digest is taken of the body as it stands once written
    // (nested assets patch their sizes in with a seek back), and such a
    // stream sees every byte once, in its final form.
    const bool useMemory = dynamic_cast<CCompressIOStream*>(&stream) != nullptr || hash ||
                           stream.GetHashFunction() != nullptr;
    CMemoryIOStream memory;
    CIOStream& out = useMemory ? static_cast<CIOStream&>(memory) : stream;
    const int headerStart = out.Tell();

    // The size is not known yet; the 0 written now is patched after the body, and it stays 0 when
    // the body is skipped.
    uint32_t bodySize = 0;
    if (!SerializeHeader(out, true, bodySize, withNames, baseFolder))
        return false;

    // In reference-only mode a nested asset that belongs to a data set is written as a header
    // alone. The outermost asset is at depth 0 and keeps its body.
    const bool skipBody = t_ReferenceOnly && t_WriteDepth > 0 && m_pDataSet;
    bool ok = true;
    const int bodyStart = out.Tell();
    if (!skipBody)
    {
        ++t_WriteDepth;
        ok = Serialize(out, true);
        --t_WriteDepth;
        bodySize = uint32_t(out.Tell() - bodyStart);
    }
    if (!ok)
        return false;

    const int bodyEnd = out.Tell();
    // A skipped body keeps the asset's own digest in the header written
    // above: readers find the full entry by it.
    if (hash && !skipBody)
    {
        // Only the body is digested, so this asset's own names and the base folder do not affect
        // the result. The bytes are in memory because hash forces useMemory.
        CIOMD5Sum md5;
        md5.Begin();
        md5.Update(memory.GetMemory() + bodyStart, int(bodySize));
        md5.End();
        uint32_t words[4];
        std::memcpy(words, md5.GetDigest(), sizeof(words));
        // The digest fills bytes 24 to 39 and the body size follows at 40, so one seek serves both
        // writes.
        ok = out.Seek(headerStart + 24, CIOStream::kSeekStart) &&
             SerializeFourInts(reinterpret_cast<int32_t*>(words), out, true) &&
             SerializeUInt32(&bodySize, out, true);
        if (ok)
            SetDigest(reinterpret_cast<const uint8_t*>(words));
    }
    else if (!skipBody)
        ok = out.Seek(headerStart + 40, CIOStream::kSeekStart) &&
             SerializeUInt32(&bodySize, out, true);
    if (!ok)
        return false;

    if (useMemory)
        return memory.GetSize() == 0 ||
               stream.WriteToStream(memory.GetMemory(), 1, memory.GetSize());
    // Patching left the position inside the header; whatever is written next has to continue
    // behind the body.
    return out.Seek(bodyEnd, CIOStream::kSeekStart);
}

bool CSourceAsset::ReadFromStream(CIOStream& stream, bool takeFileName)
{
    const int start = stream.Tell();
    uint32_t bodySize = 0;
    const bool header = SerializeHeader(stream, false, bodySize, false, nullptr);
    // The name is added even when no header was found. A stream "ui.pak" at position 512 gives
    // "ui.pak@512", which becomes the source file name only if the asset had no name before.
    if (takeFileName)
    {
        std::string name;
        ComposeOffsetName(stream.GetName().c_str(), uint32_t(start), name);
        AddName(name.c_str());
    }
    // Without a valid header the stream returns to the start and everything is read as a bare
    // body. A valid header with size 0, as a skipped body leaves it, has nothing to load and
    // fails.
    if (!header)
    {
        if (!stream.Seek(start, CIOStream::kSeekStart))
            return false;
    }
    else if (bodySize == 0)
        return false;
    const bool ok = Serialize(stream, false);
    // Runs even when Serialize failed, so an override has to cope with a partly filled asset.
    AfterLoad();
    return ok;
}

bool DigestsDiffer(const uint8_t* a, const uint8_t* b)
{
    return std::memcmp(a, b, 16) != 0;
}

const char* GetAssetKindName(uint32_t kind)
{
    // Indexed by kind; a new kind needs an entry here and in kRanks, and both limits of 6 raised.
    static const char* const kNames[] = {"Undefined", "Material", "Mesh",
                                         "Parameter", "Bitmap",   "Header"};
    return kind < 6 ? kNames[kind] : "Check This!";
}

int GetAssetKindSortRank(uint32_t kind)
{
    // In ascending order this gives header, bitmap, material, mesh, parameter; undefined and
    // unknown kinds share -1 and come before them.
    static const int kRanks[] = {-1, 2, 3, 4, 1, 0};
    return kind < 6 ? kRanks[kind] : -1;
}

CSourceAsset* CreateAssetOfKind(uint32_t kind)
{
    // Header and parameter assets are built in, so a factory installed for either kind is not
    // consulted here.
    if (kind == kAssetHeader)
        return new CSourceAsset();
    if (kind == kAssetParameter)
        return CreateParameterAsset();
    if (kind == kAssetUndefined || kind > 0xFF)
        return nullptr;
    AssetKindFactory factory;
    {
        // The lock covers only the copy of the pointer. The factory runs after it is released and
        // may therefore create other assets or install factories itself without a deadlock.
        std::lock_guard<std::mutex> lock(g_FactoryMutex);
        factory = g_Factories[kind];
    }
    CSourceAsset* asset = factory ? factory() : nullptr;
    if (asset)
        asset->SetKind(uint8_t(kind));
    return asset;
}

// Returns the factory it replaces so that a caller can put it back; null means there was none or
// the kind is above 255.
AssetKindFactory SetAssetKindFactory(uint32_t kind, AssetKindFactory factory)
{
    if (kind > 0xFF)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_FactoryMutex);
    AssetKindFactory previous = g_Factories[kind];
    g_Factories[kind] = factory;
    return previous;
}

CSourceDataSet* GetCurrentDataSet()
{
    return t_CurrentDataSet;
}

// Affects the calling thread only and returns the set it replaces, so nested users can restore it
// when they finish.
CSourceDataSet* SetCurrentDataSet(CSourceDataSet* dataSet)
{
    CSourceDataSet* previous = t_CurrentDataSet;
    t_CurrentDataSet = dataSet;
    return previous;
}

// Applies to later writes on the calling thread.
void SetReferenceOnlyWrites(bool on)
{
    t_ReferenceOnly = on;
}

bool GetReferenceOnlyWrites()
{
    return t_ReferenceOnly;
}
