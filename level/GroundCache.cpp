/*
 * Ties a level's ground cache to its sources, and writes and opens the cache file.
 * SerializeGroundCacheHeader handles both directions, so writer and reader share one field order:
 * version, source count, source checksums, text checksum, digest. WriteGroundCacheFile compresses
 * the header and body into memory and saves the result at the end; OpenGroundCacheFile reads the
 * header and hands back the stream at the body. The stored digest goes to the caller and plays no
 * part in `current`.
 */
#include "level/GroundCache.h"

#include "core/CompressIOStream.h"
#include "core/Crc32.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"

#include <cstring>

namespace
{
// Order matters: the header stores the checksums without their keys and matches them by position,
// so reordering this list can make existing caches stop matching.
constexpr const char* kSourceKeys[] = {"ProceduralTerrain", "ProceduralGroundInfo",
                                       "ProceduralGroundMap", "ProceduralFoliageMap",
                                       "ProceduralFoliageIni"};
constexpr int kChecksumChunk = 8192;

bool SerializeByte(uint8_t* value, CIOStream& stream, bool write)
{
    return SerializeByteBlock(value, 1, stream, write);
}
} // namespace

bool operator==(const CTerrainDigest& a, const CTerrainDigest& b)
{
    return std::memcmp(a.m_Words, b.m_Words, sizeof(a.m_Words)) == 0;
}

void GetGroundCacheSources(const char* levelText, std::vector<std::string>& out)
{
    out.clear();
    if (!levelText)
        return;
    for (const char* key : kSourceKeys)
    {
        const char* value = GetPropertyString(levelText, key, false, true, nullptr);
        if (value && *value)
            out.emplace_back(value);
    }
}

// Addition makes the sum independent of mesh order, and overflow wraps: words 0xFFFFFFFF and 2 add
// up to 1. Null instances and those without a source mesh add nothing, so an empty list gives four
// zeros.
CTerrainDigest ComputeTerrainDigestSum(const std::vector<CMeshInstance*>& meshes)
{
    CTerrainDigest sum = {};
    for (const CMeshInstance* instance : meshes)
    {
        if (!instance || !instance->m_pSourceMesh)
            continue;
        uint8_t guid[16];
        instance->m_pSourceMesh->GetGUID(guid);
        for (int i = 0; i < 4; ++i)
        {
            uint32_t word;
            std::memcpy(&word, guid + 4 * i, sizeof(word));
            sum.m_Words[i] += word;
        }
    }
    return sum;
}

uint32_t GroundSourceChecksum(const char* path)
{
    return Crc32OfFiles(path, kChecksumChunk);
}

bool SerializeGroundCacheHeader(const std::vector<CMeshInstance*>& meshes, const char* levelText,
                                CIOStream& stream, bool write, bool& current,
                                CTerrainDigest& digest, bool checkSources)
{
    current = false;
    digest = {};
    uint8_t version = kGroundCacheVersion;
    if (!SerializeByte(&version, stream, write))
        return false;
    // Older headers are still read: versions 1 and 2 lack the text checksum, and version 0 lacks
    // the digest too.
    if (version > kGroundCacheVersion)
        return false;

    std::vector<std::string> sources;
    GetGroundCacheSources(levelText, sources);
    uint16_t count = static_cast<uint16_t>(sources.size());
    if (!SerializeUInt16(&count, stream, write))
        return false;
    current = count == sources.size();

    // On reading, a stored count that differs from the level's has cleared `current`, which keeps
    // sources[i] from being indexed past its end. The loop still consumes each stored checksum,
    // because the fields behind them are reached only by reading through.
    for (uint16_t i = 0; i < count; ++i)
    {
        uint32_t checksum = 0;
        if (write)
            checksum = GroundSourceChecksum(sources[i].c_str());
        uint32_t now = 0;
        const bool compare = !write && current && checkSources;
        if (compare)
            now = GroundSourceChecksum(sources[i].c_str());
        if (!SerializeUInt32(&checksum, stream, write))
        {
            current = false;
            return false;
        }
        if (compare && checksum != now)
            current = false;
    }

    const char* text = levelText ? levelText : "";
    if (version >= 3)
    {
        uint32_t textChecksum = 0;
        const bool compare = !write && current && checkSources;
        if (write || compare)
            textChecksum = UpdateCrc32(0, text, static_cast<int>(std::strlen(text)));
        // On reading, the transfer overwrites textChecksum with the stored value, so the fresh one
        // is kept here for the comparison.
        const uint32_t now = textChecksum;
        if (!SerializeUInt32(&textChecksum, stream, write))
        {
            current = false;
            return false;
        }
        if (compare && textChecksum != now)
            current = false;
    }
    else
    {
        current = false;
    }

    if (version >= 1)
    {
        if (write)
            digest = ComputeTerrainDigestSum(meshes);
        if (!SerializeByteBlock(digest.m_Words, sizeof(digest.m_Words), stream, write))
        {
            current = false;
            digest = {};
            return false;
        }
    }
    if (!checkSources)
        current = true;
    return true;
}

bool WriteGroundCacheFile(const char* path, const std::vector<CMeshInstance*>& meshes,
                          const char* levelText, const std::function<bool(CIOStream&)>& body)
{
    if (!path || !*path)
        return false;
    auto* memory = new CMemoryIOStream();
    CCompressIOStream compressed(memory, CCompressIOStream::kKindBzip2);
    if (!compressed.OpenFile(path, true))
        return false;
    bool current = false;
    CTerrainDigest digest = {};
    bool ok =
        SerializeGroundCacheHeader(meshes, levelText, compressed, true, current, digest, true) &&
        (!body || body(compressed));
    // EndCompression stands first so that it runs even after the header or body failed; `&& ok`
    // then keeps that failure. SaveFile is reached only when all went well, and takes the bytes
    // from memory before CloseFile.
    ok = compressed.EndCompression() && ok;
    ok = ok && SaveFile(path, memory->GetMemory(), static_cast<uint32_t>(memory->GetSize()), 0,
                        true, true);
    compressed.CloseFile();
    return ok;
}

std::unique_ptr<CIOStream> OpenGroundCacheFile(const char* path,
                                               const std::vector<CMeshInstance*>& meshes,
                                               const char* levelText, bool checkSources,
                                               bool& headerRead, bool& current,
                                               CTerrainDigest& digest)
{
    headerRead = false;
    current = false;
    digest = {};
    // A level loaded for the first time has no cache yet: that is no fault,
    // so the missing file is not opened (which would report one).
    if (!path || !*path || !FileExists(path))
        return nullptr;
    auto stream = std::make_unique<CCompressIOStream>(new CFileIOStream(), 0);
    if (!stream->OpenFile(path, false))
        return nullptr;
    // A header that fails to read still returns the stream, so the caller has to test headerRead
    // before reading the body.
    headerRead = SerializeGroundCacheHeader(meshes, levelText, *stream, false, current, digest,
                                            checkSources);
    return stream;
}
