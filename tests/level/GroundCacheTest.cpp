// The ground cache's header: what makes it current, what makes it stale and
// which broken headers are refused.

#include "level/GroundCache.h"

#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using testing_support::ScopedWorkingDir;

namespace
{
const std::vector<CMeshInstance*> kNoMeshes;

// The temporary stream is closed at the end of the statement, so the file is complete on disk
// before the next header is written or read.
void WriteText(const char* path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the serializer in its writing direction and copies the bytes out, because the memory
// belongs to the local stream. The sources must already be on disk as the test wants them, since
// the header records their contents at this moment.
std::vector<uint8_t> WriteHeader(const std::string& levelText)
{
    CMemoryIOStream stream;
    stream.OpenFile(nullptr, true);
    bool current = false;
    CTerrainDigest digest = {};
    EXPECT_TRUE(SerializeGroundCacheHeader(kNoMeshes, levelText.c_str(), stream, true, current,
                                           digest, true));
    const uint8_t* bytes = stream.GetMemory();
    return std::vector<uint8_t>(bytes, bytes + stream.GetSize());
}

struct ReadResult
{
    bool read;
    bool current;
    CTerrainDigest digest;
};

// The same serializer in its reading direction. With checkSources false, the header is taken as
// current without comparing the sources or the text.
ReadResult ReadHeader(const std::vector<uint8_t>& bytes, const std::string& levelText,
                      bool checkSources = true)
{
    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
    // Zeroed first, so a header refused before the outputs are set reports neither read nor
    // current.
    ReadResult result = {};
    result.read = SerializeGroundCacheHeader(kNoMeshes, levelText.c_str(), stream, false,
                                             result.current, result.digest, checkSources);
    return result;
}

// Two source keys and one comment line; the comment lets a case change the text while the source
// list stays the same.
const std::string kLevel = "// the sample\nProceduralTerrain = height.tga\n"
                           "ProceduralGroundMap = ground.tga\n";
} // namespace

TEST(GroundCacheHeader, TheSourcesAreTheNamedKeysInTheirOrder)
{
    // The text names the keys in another order than the result: the foliage file comes first here
    // and last in the list. The key with an empty value adds no entry.
    std::vector<std::string> sources;
    GetGroundCacheSources("ProceduralFoliageIni = f.ini\nProceduralTerrain = t.tga\n"
                          "ProceduralGroundInfo = \nProceduralGroundMap = g.tga\n",
                          sources);
    EXPECT_EQ(sources, (std::vector<std::string>{"t.tga", "g.tga", "f.ini"}));
    EXPECT_TRUE(ComputeTerrainDigestSum(kNoMeshes) == CTerrainDigest{}) << "no GUIDs: zeros";
}

TEST(GroundCacheHeader, ACacheIsCurrentUntilASourceTheKeysOrTheTextChange)
{
    ScopedWorkingDir dir;
    WriteText("height.tga", "heights");
    // ground.tga is missing: its checksum is 0.
    const std::vector<uint8_t> header = WriteHeader(kLevel);
    EXPECT_EQ(header[0], kGroundCacheVersion);

    ReadResult same = ReadHeader(header, kLevel);
    EXPECT_TRUE(same.read);
    EXPECT_TRUE(same.current);

    struct Case
    {
        // Names the case in a failure message. A null file below leaves the disk as it is, so only
        // the text differs.
        const char* what;
        std::string text;
        const char* file;
        const char* contents;
        bool current;
    };
    // Each case is read against the one header written above. In the last, only "sample" becomes
    // "sample!", so both sources still match and just the check of the text can find the change.
    const Case cases[] = {
        {"a source's bytes", kLevel, "height.tga", "other heights", false},
        {"a missing source stays missing", kLevel, nullptr, nullptr, true},
        {"a source key added", kLevel + "ProceduralFoliageMap = f.tga\n", nullptr, nullptr, false},
        {"a source key removed", "// the sample\nProceduralTerrain = height.tga\n", nullptr,
         nullptr, false},
        {"a comment edited",
         "// the sample!\nProceduralTerrain = height.tga\n"
         "ProceduralGroundMap = ground.tga\n",
         nullptr, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.file)
            WriteText(c.file, c.contents);
        const ReadResult result = ReadHeader(header, c.text);
        // Stale is not broken: the header still reads successfully when it is no longer current.
        EXPECT_TRUE(result.read);
        EXPECT_EQ(result.current, c.current);
        EXPECT_TRUE(ReadHeader(header, c.text, false).current) << "trusted as it is unchecked";
        // Puts back the bytes the header was written for; otherwise the next case, which expects a
        // current header, would fail because of this one's change.
        if (c.file)
            WriteText(c.file, "heights");
    }
}

TEST(GroundCacheHeader, BrokenAndOtherVersionHeadersAreRefusedOrStale)
{
    ScopedWorkingDir dir;
    const std::vector<uint8_t> header = WriteHeader(kLevel);
    std::vector<uint8_t> version2 = header;
    version2[0] = 2;
    // Drops the four bytes at offsets 11 to 14. The offset fits one version byte, a two-byte count
    // and four bytes for each of the two sources in kLevel, so adding a source there would move
    // it.
    version2.erase(version2.begin() + 11, version2.begin() + 15); // no text checksum
    std::vector<uint8_t> version0 = {0, 0, 0};
    std::vector<uint8_t> version4 = header;
    version4[0] = 4;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool read;
        bool current;
    };
    // Refused headers give read false, while older versions are read but stale. The last case
    // claims 0xFFFF sources with three bytes behind the count, so the reader has to fail when the
    // data runs out.
    const Case cases[] = {
        {"empty", {}, false, false},
        {"version only", {3}, false, false},
        {"half the header",
         std::vector<uint8_t>(header.begin(), header.begin() + header.size() / 2), false, false},
        {"no digest", std::vector<uint8_t>(header.begin(), header.end() - 1), false, false},
        {"a later version", version4, false, false},
        {"version 2", version2, true, false},
        {"version 0: no sources and no digest", version0, true, false},
        {"a huge source count", {3, 0xFF, 0xFF, 1, 2, 3}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ReadResult result = ReadHeader(c.bytes, kLevel);
        EXPECT_EQ(result.read, c.read);
        EXPECT_EQ(result.current, c.current);
    }
    // Version 2 is trusted only when the sources are not checked.
    EXPECT_TRUE(ReadHeader(version2, kLevel, false).current);
}

TEST(GroundCacheFile, IsReplacedWholeOrNotAtAllAndAHalfFileIsRefused)
{
    ScopedWorkingDir dir;
    WriteText("height.tga", "heights");
    const char* path = "ground.cache";
    const std::vector<uint8_t> body(4000, 0x5A);
    auto writeBody = [&](CIOStream& stream) {
        return SerializeByteBlock(const_cast<uint8_t*>(body.data()), int(body.size()), stream,
                                  true);
    };
    ASSERT_TRUE(WriteGroundCacheFile(path, kNoMeshes, kLevel.c_str(), writeBody));

    // Returns the body, or an empty vector if the file does not open, its header is refused or the
    // block comes up short. The null test comes first because the last step dereferences the
    // stream.
    auto readBack = [&](bool& headerRead, bool& current) -> std::vector<uint8_t>
    {
        CTerrainDigest digest = {};
        std::unique_ptr<CIOStream> stream =
            OpenGroundCacheFile(path, kNoMeshes, kLevel.c_str(), true, headerRead, current, digest);
        std::vector<uint8_t> bytes(body.size());
        if (!stream || !headerRead ||
            !SerializeByteBlock(bytes.data(), int(bytes.size()), *stream, false))
            bytes.clear();
        return bytes;
    };
    bool headerRead = false;
    bool current = false;
    EXPECT_EQ(readBack(headerRead, current), body);
    EXPECT_TRUE(headerRead);
    EXPECT_TRUE(current);

    // A body that fails leaves the old file as it was.
    std::ifstream before(path, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(before)), {});
    // Closed before the next write, since on Windows an open handle can block replacing a file.
    before.close();
    EXPECT_FALSE(
        WriteGroundCacheFile(path, kNoMeshes, kLevel.c_str(), [](CIOStream&) { return false; }));
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), old);
    after.close();

    // Cut to half its length: refused, never current.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << old.substr(0, old.size() / 2);
    // The body alone is 4000 bytes, so half the file cannot hold it, whichever step notices the
    // cut.
    EXPECT_TRUE(readBack(headerRead, current).empty());
    // The digest is an output by reference and needs an lvalue; the dereferenced temporary gives
    // one that lives until the call has returned.
    EXPECT_FALSE(OpenGroundCacheFile("missing.cache", kNoMeshes, kLevel.c_str(), true, headerRead,
                                     current, *std::make_unique<CTerrainDigest>()));
}
