// The ground cache's header as the level reads it from its file: through a
// compressed stream (raw bytes pass through as they are) and, alike, from
// plain memory; with and without checking the sources. Both reads agree, a
// refused header is never current, and an unchecked header that reads is
// trusted. (The patch terrain that follows the header is its own reader.)

#include "level/GroundCache.h"
#include "core/CompressIOStream.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

namespace
{
// Names sources that do not exist: their checksums are 0, and the fuzz
// process reads no file of its own.
constexpr const char* kGroundLevelText =
    "ProceduralTerrain = fuzz-missing/height.tga\nProceduralGroundMap = fuzz-missing/g.tga\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::vector<CMeshInstance*> meshes;
    for (bool check : {true, false})
    {
        auto* source = new CMemoryIOStream;
        CCompressIOStream compressed(source, 0);
        compressed.OpenFile("fuzz", false);
        source->SetMemory(data, static_cast<int>(size), false);
        bool current = false;
        CTerrainDigest digest = {};
        const bool read = SerializeGroundCacheHeader(meshes, kGroundLevelText, compressed, false,
                                                     current, digest, check);
        // Closing the stream ends its compression, and its kind then reads
        // as none whatever the bytes were: ask first.
        const bool raw = compressed.GetKind() == CCompressIOStream::kKindNone;
        compressed.CloseFile();

        CMemoryIOStream plain;
        plain.SetMemory(data, static_cast<int>(size), false);
        bool plainCurrent = false;
        CTerrainDigest plainDigest = {};
        const bool plainRead = SerializeGroundCacheHeader(meshes, kGroundLevelText, plain, false,
                                                          plainCurrent, plainDigest, check);
        // A compressed image decompresses to other bytes; only raw images
        // must agree.
        if (raw && (read != plainRead || current != plainCurrent))
            fuzz_support::Fail("the compressed and plain reads of a raw header disagree");
        if (!read && current)
            fuzz_support::Fail("a refused header is current");
        if (read && !check && !current)
            fuzz_support::Fail("an unchecked header that reads is not trusted");
    }
    return 0;
}
