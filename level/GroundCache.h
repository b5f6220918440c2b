#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CIOStream;
class CMeshInstance;

// The header that ties a level's ground cache to what it was built from: the
// checksums of the ground's source files, of the whole level text and the
// sum of the terrain meshes' GUIDs. A cache whose header no longer matches
// is rebuilt from the sources.

static constexpr uint8_t kGroundCacheVersion = 3;

// Four 32-bit sums, compared and stored as 16 raw bytes.
struct CTerrainDigest
{
    uint32_t m_Words[4];
};

bool operator==(const CTerrainDigest& a, const CTerrainDigest& b);

// The ground's source files the level text names, in this order, each only
// when its key is present and not empty: ProceduralTerrain,
// ProceduralGroundInfo, ProceduralGroundMap, ProceduralFoliageMap,
// ProceduralFoliageIni.
void GetGroundCacheSources(const char* levelText, std::vector<std::string>& out);

// The terrain meshes' GUIDs (zeros for a mesh without one) added word by word,
// wrapping.
CTerrainDigest ComputeTerrainDigestSum(const std::vector<CMeshInstance*>& meshes);

// The checksum of one source: the file's CRC, or over a "*" pattern's files;
// 0 for a missing file.
uint32_t GroundSourceChecksum(const char* path);

// Writes (version 3) or reads the header. `current` tells whether the stored
// header matches the level as it is now (with checkSources clear: whether it
// was read); `digest` is the digest written, or the one read (zeros for a
// version-0 header). A version above 3 is unreadable. Versions below 3 are
// never current. True when every field was transferred.
bool SerializeGroundCacheHeader(const std::vector<CMeshInstance*>& meshes, const char* levelText,
                                CIOStream& stream, bool write, bool& current,
                                CTerrainDigest& digest, bool checkSources);

// The cache file: the header, then what `body` writes (the patch terrain),
// through a bzip2 stream. The file is replaced whole or not at all: when
// the body or the write fails the old cache stays. False then.
bool WriteGroundCacheFile(const char* path, const std::vector<CMeshInstance*>& meshes,
                          const char* levelText, const std::function<bool(CIOStream&)>& body);

// Opens the cache file and reads its header (checkSources as above). Null
// when the file does not open; otherwise the stream, positioned after the
// header, with headerRead, current and digest set.
std::unique_ptr<CIOStream> OpenGroundCacheFile(const char* path,
                                               const std::vector<CMeshInstance*>& meshes,
                                               const char* levelText, bool checkSources,
                                               bool& headerRead, bool& current,
                                               CTerrainDigest& digest);
