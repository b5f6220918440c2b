/*
 * Tests the byte streams from the bottom up: memory and file streams first, then the compressing
 * stream that wraps either of them, then the network message stream. Most tests write bytes, hand
 * the stored form to a second stream and compare what comes back, including short reads, cut
 * elements and reads past the end. SampleData supplies repeatable input, and Md5Of gives the
 * digest that a stream's attached hash has to match. Where a memory stream is the inner stream of
 * a reader, it is opened first and given its bytes afterwards, because opening empties it.
 */
#include "core/CompressIOStream.h"
#include "core/FileIOStream.h"
#include "core/GenericHashFunction.h"
#include "core/IOMD5Sum.h"
#include "core/MemoryIOStream.h"
#include "core/NetworkSerialize.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Stream buffer iterators take the bytes as they are, with no whitespace skipped. A file that
// cannot be opened gives an empty vector, so callers see a size or content mismatch.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Text-like data that compresses, with a pseudo-random tail that does not.
std::vector<uint8_t> SampleData(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The fixed seed makes equal sizes give equal bytes, so a test can rebuild its expected data.
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        // The state also advances through the text half, so the tail depends on the size: for 20
        // bytes it starts with the eleventh value.
        state = state * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods.
        bytes[i] = i < size / 2 ? static_cast<uint8_t>("tessaro "[i % 8])
                                : static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// Hashes the whole buffer in one update, as the reference for streams that feed their hash piece
// by piece.
CMD5Sum Md5Of(const std::vector<uint8_t>& bytes)
{
    CRunningMD5Sum sum;
    sum.Update(bytes.data(), static_cast<int>(bytes.size()));
    sum.Finish();
    return sum;
}
} // namespace

TEST(MemoryIOStream, RoundTripAndReadsAcrossTheEnd)
{
    CMemoryIOStream stream; // constructed open for writing
    // Three 4-byte values and two single bytes make 14 bytes, a size that is deliberately no
    // multiple of four.
    const uint32_t values[3] = {1, 2, 3};
    ASSERT_TRUE(stream.WriteToStream(values, 4, 3));
    ASSERT_TRUE(stream.WriteToStream("xy", 1, 2));
    EXPECT_EQ(stream.GetSize(), 14);
    EXPECT_EQ(stream.ReadFromStream(nullptr, 1, 0), 0) << "reading a written stream is refused";

    // Copied out first, so that the stream is not handed its own buffer. SetMemory also turns the
    // stream from writing to reading.
    std::vector<uint8_t> copy(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    stream.SetMemory(copy.data(), static_cast<int>(copy.size()), false);
    EXPECT_FALSE(stream.WriteToStream(values, 4, 1)) << "writing a read stream is refused";
    uint32_t read[4] = {};
    // 14 bytes hold three whole 4-byte elements; the fourth is cut.
    EXPECT_EQ(stream.ReadFromStream(read, 4, 4), 3);
    EXPECT_EQ(read[2], 3u);
    // A cut element is not consumed: the position stays at 12 after the three whole elements, and
    // the two bytes left can still be read singly below.
    EXPECT_EQ(stream.ReadFromStream(read, 4, 1), 0) << "2 bytes left are not a whole element";
    char tail[2];
    EXPECT_EQ(stream.ReadFromStream(tail, 1, 2), 2);
    EXPECT_EQ(stream.ReadFromStream(tail, 1, 1), 0);

    // Seeks are clamped to the data.
    EXPECT_TRUE(stream.Seek(100, CIOStream::kSeekStart));
    EXPECT_EQ(stream.Tell(), 14);
    // Two before the end is position 12, where "xy" was written after the three integers.
    EXPECT_TRUE(stream.Seek(-2, CIOStream::kSeekEnd));
    EXPECT_EQ(stream.ReadFromStream(tail, 1, 2), 2);
    EXPECT_EQ(std::memcmp(tail, "xy", 2), 0);
}

TEST(MemoryIOStream, CopiedMemoryAndOverwrite)
{
    CMemoryIOStream stream;
    stream.OpenFile("mem", true);
    ASSERT_TRUE(stream.WriteToStream("abcdef", 1, 6));
    ASSERT_TRUE(stream.Seek(2, CIOStream::kSeekStart));
    // Starting at position 2, four bytes replace "cdef" and the fifth makes the stream 7 bytes
    // long.
    ASSERT_TRUE(stream.WriteToStream("XYZWV", 1, 5)); // overwrites and extends
    const std::string written(reinterpret_cast<const char*>(stream.GetMemory()), 7);
    EXPECT_EQ(written, "abXYZWV");

    std::string source = "hello";
    // The last argument asks for a private copy; other tests pass false and keep their buffer
    // alive and unchanged while the stream reads.
    stream.SetMemory(source.data(), 5, true);
    source[0] = 'J'; // the stream holds its own copy
    char read[5];
    ASSERT_EQ(stream.ReadFromStream(read, 1, 5), 5);
    EXPECT_EQ(std::string(read, 5), "hello");
}

// Keeps every byte it is fed, so a test can tell which bytes a stream hashed.
class CByteRecorder : public CGenericHashFunction
{
public:
    // Appends without ever clearing, so the record spans all the times the recorder was attached.
    void Update(const void* bytes, int count) override
    {
        const auto* at = static_cast<const uint8_t*>(bytes);
        seen.insert(seen.end(), at, at + count);
    }
    std::vector<uint8_t> seen;
};

// ReadElements serves reads from the bytes a memory stream lends without the
// virtual call; every answer, position and hashed byte must match a stream
// read through ReadFromStream alone, across header blocks, seeks, reads past
// the end and a hash attached part way.
TEST(MemoryIOStream, InlineReadsMatchVirtualReads)
{
    enum Op
    {
        Read,      // a = element size, b = count
        SeekStart, // a = offset
        SeekCur,   // a = offset
        SeekEnd,   // a = offset
        Hash,      // attach the recorder
        Unhash,    // detach it
    };
    struct Step
    {
        // The operands default to zero so that steps without any, such as {Hash}, stay short.
        Op op;
        int a = 0;
        int b = 0;
    };
    struct Case
    {
        const char* name;
        // Passed to SetBufferSize before the memory is set; zero means that no header precedes the
        // data.
        int headerBlock;
        std::vector<Step> steps;
    };
    // Each case starts with fresh streams and recorders, while the steps within a case build on
    // the position and hash state left by the ones before.
    const Case cases[] = {
        {"words then a cut element",
         0,
         {{Read, 4, 1}, {Read, 4, 3}, {Read, 1, 5}, {Read, 4, 20}, {Read, 1, 100}, {Read, 1, 1}}},
        {"zero and negative requests",
         0,
         {{Read, 4, 0}, {Read, 0, 3}, {Read, -1, 2}, {Read, 2, 2}}},
        {"header block skipped before the first read",
         8,
         {{Read, 4, 2}, {SeekStart, 0}, {Read, 1, 3}, {Read, 4, 4}}},
        {"seeks back, forward and past either end",
         0,
         {{Read, 4, 4},
          {SeekCur, -6},
          {Read, 2, 1},
          {SeekEnd, -3},
          {Read, 1, 4},
          {SeekStart, 1000},
          {Read, 1, 1},
          {SeekStart, -50},
          {Read, 4, 2}}},
        {"hash attached and detached part way",
         4,
         {{Read, 4, 1},
          {Hash},
          {Read, 4, 2},
          {Read, 1, 3},
          {Unhash},
          {Read, 4, 2},
          {Hash},
          {SeekStart, 2},
          {Read, 2, 3}}},
    };
    // 61 is odd, so reads of 2 and 4 bytes from an even start end in a cut element. Since 7 shares
    // no factor with 256, all 61 values differ, and a read from a wrong position shows in the
    // bytes.
    std::vector<uint8_t> bytes(61);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemoryIOStream fast, plain;
        CByteRecorder fastHash, plainHash;
        // Both streams get identical setup and the same lent bytes; from here on they differ only
        // in the read call used.
        for (CMemoryIOStream* s : {&fast, &plain})
        {
            s->SetBufferSize(c.headerBlock);
            s->SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
        }
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            switch (step.op)
            {
            case Read:
            {
                // Both buffers start as zeros and are compared over all 128 bytes, so bytes
                // written beyond the answered count show up too. The largest request in the table
                // is 100 bytes, which fits.
                uint8_t a[128] = {}, b[128] = {};
                const int gotFast = fast.ReadElements(a, step.a, step.b);
                const int gotPlain = plain.ReadFromStream(b, step.a, step.b);
                EXPECT_EQ(gotFast, gotPlain);
                EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
                break;
            }
            case SeekStart:
            case SeekCur:
            case SeekEnd:
            {
                // The step names are local to this test and are mapped to the stream's own origin
                // constants.
                const int origin = step.op == SeekStart ? CIOStream::kSeekStart
                                   : step.op == SeekCur ? CIOStream::kSeekCurrent
                                                        : CIOStream::kSeekEnd;
                // The return values are compared as well, so both streams must agree on whether an
                // out-of-range seek succeeds.
                EXPECT_EQ(fast.Seek(step.a, origin), plain.Seek(step.a, origin));
                break;
            }
            // Each stream has its own recorder; a shared one would mix the two byte sequences.
            case Hash:
                fast.SetHashFunction(&fastHash);
                plain.SetHashFunction(&plainHash);
                break;
            case Unhash:
                fast.SetHashFunction(nullptr);
                plain.SetHashFunction(nullptr);
                break;
            }
            // Checked after every step, not just after reads, so a position left stale by a seek
            // or a hash change is caught at the step that caused it.
            EXPECT_EQ(fast.Tell(), plain.Tell());
            // The fast stream has two ways to ask for the bytes left, and both have to match the
            // plain stream.
            EXPECT_EQ(fast.RemainingBytes(), plain.GetRemainingBytes());
            EXPECT_EQ(fast.GetRemainingBytes(), plain.GetRemainingBytes());
        }
        // Bytes read while the recorder was detached must be missing from both records, and the
        // order must be the same.
        EXPECT_EQ(fastHash.seen, plainHash.seen);
        // A stream opened for writing afterwards lends nothing.
        fast.OpenFile("again", true);
        EXPECT_EQ(fast.ReadElements(bytes.data(), 1, 1), 0);
    }
}

TEST(FileIOStream, RoundTripPositionsAndMissingFile)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "data.bin").string();
    {
        // The block ends the writer's life before the same path is opened for reading.
        CFileIOStream out;
        ASSERT_TRUE(out.OpenFile(path.c_str(), true));
        ASSERT_TRUE(out.WriteToStream("0123456789", 1, 10));
        EXPECT_EQ(out.ReadFromStream(nullptr, 1, 0), 0);
        EXPECT_TRUE(out.CloseFile());
    }
    CFileIOStream in;
    ASSERT_TRUE(in.OpenFile(path.c_str(), false));
    EXPECT_EQ(in.GetSize(), 10);
    EXPECT_FALSE(in.WriteToStream("x", 1, 1));
    ASSERT_TRUE(in.Seek(4, CIOStream::kSeekStart));
    char buffer[16] = {};
    // The request is for 8 bytes with 6 left, so the answer counts elements, not bytes: 6 / 2 = 3.
    EXPECT_EQ(in.ReadFromStream(buffer, 2, 4), 3) << "6 bytes left: three whole 2-byte elements";
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(in.Tell(), 10);

    CFileIOStream missing;
    EXPECT_FALSE(missing.OpenFile((dir.Path() / "none.bin").string().c_str(), false));
    EXPECT_FALSE(missing.IsOpen());
    // A stream that failed to open answers reads with zero, just like one at its end; IsOpen tells
    // the two apart.
    EXPECT_EQ(missing.ReadFromStream(buffer, 1, 1), 0);
}

TEST(FileIOStream, ShortReadHashesOnlyTheBytesRead)
{
    testing_support::TempDir dir;
    const auto path = dir.Path() / "short.bin";
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    WriteAll(path, data);

    // Declared before the stream that keeps a pointer to it, so it is destroyed later.
    CIOMD5Sum hash;
    CFileIOStream in;
    in.SetHashFunction(&hash);
    ASSERT_TRUE(in.OpenFile(path.string().c_str(), false));
    uint8_t buffer[64];
    // The filler makes a wrong hash visible: hashing all 64 requested bytes instead of the 5 read
    // would take in 0xEE bytes and change the digest.
    std::memset(buffer, 0xEE, sizeof(buffer));
    EXPECT_EQ(in.ReadFromStream(buffer, 1, 64), 5);
    // Completes the digest, so it has to come before the comparison.
    hash.End();
    EXPECT_TRUE(static_cast<const CMD5Sum&>(hash) == Md5Of(data));
}

TEST(FileIOStream, FullDiskIsReportedOnClose)
{
    CFileIOStream out;
    // On Linux this device opens normally but fails each write with "no space left", which gives a
    // full disk without filling one.
    ASSERT_TRUE(out.OpenFile("/dev/full", true));
    out.WriteToStream("abc", 1, 3); // buffered; the failure shows when flushed
    EXPECT_FALSE(out.CloseFile());
}

// The kind is the number given to the compressing stream's constructor, and the size is the count
// of uncompressed bytes.
struct CompressCase
{
    int kind;
    size_t size;
};

class CompressRoundTrip : public testing::TestWithParam<CompressCase>
{
};

TEST_P(CompressRoundTrip, MemoryAndFile)
{
    const CompressCase c = GetParam();
    const std::vector<uint8_t> data = SampleData(c.size);
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "c.bin").string();

    // The same data goes through both inner streams, since their stored bytes are collected in
    // different ways.
    for (const bool toFile : {false, true})
    {
        SCOPED_TRACE(toFile ? "file" : "memory");
        std::vector<uint8_t> stored;
        {
            // The test keeps this pointer just to look at the memory stream later; it does not
            // delete the object itself.
            auto* inner = toFile ? static_cast<CIOStream*>(new CFileIOStream)
                                 : static_cast<CIOStream*>(new CMemoryIOStream);
            CCompressIOStream out(inner, c.kind);
            ASSERT_TRUE(out.OpenFile(path.c_str(), true));
            // Mixed write sizes cross the 2048-byte input area both ways.
            size_t at = 0;
            // 1 + 7 + 2047 = 2055, so the third piece crosses the 2048 mark, and 3000 is larger
            // than the whole area by itself.
            const size_t pieces[] = {1, 7, 2047, 3000, 100};
            for (size_t i = 0; at < data.size(); ++i)
            {
                // The last piece is trimmed to what is left: with 5000 bytes, 2055 are written by
                // the first three pieces and the fourth shrinks from 3000 to 2945.
                const size_t n = std::min(pieces[i % 5], data.size() - at);
                ASSERT_TRUE(out.WriteToStream(data.data() + at, 1, static_cast<int>(n)));
                at += n;
            }
            // The position counts the bytes handed in, not the compressed bytes stored.
            EXPECT_EQ(out.Tell(), static_cast<int>(data.size()));
            if (!toFile)
            {
                // The memory inner stream is still reachable before closing.
                ASSERT_TRUE(out.EndCompression());
                // Ending the compression comes first, because until then the stored bytes may lack
                // their tail. Closing afterwards must still succeed.
                auto* memory = static_cast<CMemoryIOStream*>(inner);
                stored.assign(memory->GetMemory(), memory->GetMemory() + memory->GetSize());
            }
            EXPECT_TRUE(out.CloseFile());
        }
        // Read only after the block has closed the stream, when everything has reached the file.
        if (toFile)
            stored = ReadAll(path);

        // Defined by exclusion, so kind 0 counts as bzip2 as well.
        const bool bzip2 =
            c.kind != CCompressIOStream::kKindZlib && c.kind != CCompressIOStream::kKindNone;
        // The leading bytes identify the format: bzip2 starts with "BZh" and a block size digit,
        // and zlib's usual 32K window gives a first byte of 0x78.
        if (bzip2)
            EXPECT_EQ(std::string(stored.begin(), stored.begin() + 4), "BZh2");
        else if (c.kind == CCompressIOStream::kKindZlib)
            EXPECT_EQ(stored[0], 0x78);
        else
            EXPECT_EQ(stored, data) << "kind 3 writes the bytes unchanged";

        auto* source = new CMemoryIOStream;
        source->SetMemory(stored.data(), static_cast<int>(stored.size()), true);
        // The reader is not told the kind; it has to find it from the first bytes.
        CCompressIOStream in(source, 0);
        in.OpenFile("c", false);
        // CMemoryIOStream opens empty for writing; give it the bytes again.
        source->SetMemory(stored.data(), static_cast<int>(stored.size()), true);
        std::vector<uint8_t> back(data.size());
        size_t at = 0;
        while (at < back.size())
        {
            // Reads of 1500 bytes do not line up with the sizes written, so the reader has to
            // carry decoded bytes over from one call to the next.
            const size_t n = std::min<size_t>(1500, back.size() - at);
            ASSERT_EQ(in.ReadFromStream(back.data() + at, 1, static_cast<int>(n)),
                      static_cast<int>(n))
                << "at " << at;
            at += n;
        }
        EXPECT_EQ(back, data);
        uint8_t extra;
        EXPECT_EQ(in.ReadFromStream(&extra, 1, 1), 0) << "nothing after the end";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompressRoundTrip,
                         testing::Values(CompressCase{0, 1}, CompressCase{0, 100000},
                                         CompressCase{2, 2048}, CompressCase{1, 1},
                                         CompressCase{1, 100000}, CompressCase{3, 5000}),
                         [](const testing::TestParamInfo<CompressCase>& compressCase)
                         {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs unique names; kind and size together give, for example,
                             // "kind0_100000".
                             return "kind" + std::to_string(compressCase.param.kind) + "_" +
                                    std::to_string(compressCase.param.size);
                         });

TEST(CompressIOStream, ReadsUncompressedFilesUnchanged)
{
    testing_support::TempDir dir;
    const auto path = dir.Path() / "plain.txt";
    std::vector<uint8_t> data = SampleData(5000);
    WriteAll(path, data);

    CCompressIOStream in(new CFileIOStream, 0);
    ASSERT_TRUE(in.OpenFile(path.string().c_str(), false));
    std::vector<uint8_t> back(data.size());
    // This small first read makes the stream choose its format. The bytes it examined must not be
    // lost: the next read has to continue at offset 10.
    ASSERT_EQ(in.ReadFromStream(back.data(), 1, 10), 10);
    EXPECT_EQ(in.GetKind(), CCompressIOStream::kKindNone);
    ASSERT_EQ(in.ReadFromStream(back.data() + 10, 1, static_cast<int>(data.size() - 10)),
              static_cast<int>(data.size() - 10));
    EXPECT_EQ(back, data);
}

TEST(CompressIOStream, ZeroByteRequestStillPicksTheFormat)
{
    CMemoryIOStream packed;
    {
        CMemoryIOStream* inner = new CMemoryIOStream;
        CCompressIOStream out(inner, CCompressIOStream::kKindZlib);
        out.OpenFile("z", true);
        out.WriteToStream("abcdef", 1, 6);
        out.EndCompression();
        // Copied, because the inner stream's memory cannot be relied on once this block ends.
        packed.SetMemory(inner->GetMemory(), inner->GetSize(), true);
    }
    auto* inner = new CMemoryIOStream;
    CCompressIOStream in(inner, 0);
    in.OpenFile("z", false);
    inner->SetMemory(packed.GetMemory(), packed.GetSize(), false);
    char buffer[6];
    EXPECT_EQ(in.ReadFromStream(buffer, 1, 0), 0);
    // The size of 0 and count of 5 move no data, as the full six bytes can still be read below.
    EXPECT_EQ(in.ReadFromStream(buffer, 0, 5), 5) << "zero-sized elements: the count comes back";
    EXPECT_EQ(in.GetKind(), CCompressIOStream::kKindZlib);
    ASSERT_EQ(in.ReadFromStream(buffer, 1, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
}

TEST(CompressIOStream, ClosingEmptyStreamGivesCompleteStream)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "empty.bz2").string();
    {
        CCompressIOStream out(new CFileIOStream, 0);
        ASSERT_TRUE(out.OpenFile(path.c_str(), true));
        // Closing alone must write the stream's start and end: 4 signature bytes, 6 marker bytes
        // and 4 checksum bytes, 14 in all.
        EXPECT_TRUE(out.CloseFile());
    }
    const std::vector<uint8_t> stored = ReadAll(path);
    // Signature with block size 2, then the end-of-stream marker and a zero CRC.
    const std::vector<uint8_t> expected = {'B',  'Z',  'h',  '2', 0x17, 0x72, 0x45,
                                           0x38, 0x50, 0x90, 0,   0,    0,    0};
    EXPECT_EQ(stored, expected);

    CCompressIOStream in(new CFileIOStream, 0);
    ASSERT_TRUE(in.OpenFile(path.c_str(), false));
    char c;
    // A complete stream without content reads as a plain end, with no bytes delivered.
    EXPECT_EQ(in.ReadFromStream(&c, 1, 1), 0);
}

TEST(CompressIOStream, WriteFailuresAreReported)
{
    // Failing inner writes: small output fails when flushed at close; large
    // output fails during the write itself.
    {
        CCompressIOStream out(new CFileIOStream, 0);
        ASSERT_TRUE(out.OpenFile("/dev/full", true));
        // Accepted, because three bytes are only held back at this point; success here does not
        // mean they were stored.
        EXPECT_TRUE(out.WriteToStream("abc", 1, 3));
        EXPECT_FALSE(out.CloseFile());
    }
    {
        CCompressIOStream out(new CFileIOStream, CCompressIOStream::kKindNone);
        ASSERT_TRUE(out.OpenFile("/dev/full", true));
        // One mebibyte without compression is more than the buffers hold, so the device's error
        // arrives while the write is still running.
        const std::vector<uint8_t> big = SampleData(1 << 20);
        EXPECT_FALSE(out.WriteToStream(big.data(), 1, static_cast<int>(big.size())));
        EXPECT_FALSE(out.WriteToStream("x", 1, 1)) << "a failed stream stays failed";
        EXPECT_FALSE(out.CloseFile());
    }
    // An inner stream that cannot open.
    testing_support::TempDir dir;
    CCompressIOStream out(new CFileIOStream, 0);
    // The folder "no" does not exist and opening does not create it, so the inner open fails and
    // the wrapper has to pass that on.
    EXPECT_FALSE(out.OpenFile((dir.Path() / "no" / "such.bin").string().c_str(), true));
    EXPECT_FALSE(out.WriteToStream("x", 1, 1));
}

TEST(CompressIOStream, DamagedCompressedDataIsNotReadAsRaw)
{
    CMemoryIOStream packed;
    {
        auto* inner = new CMemoryIOStream;
        CCompressIOStream out(inner, CCompressIOStream::kKindZlib);
        out.OpenFile("z", true);
        const std::vector<uint8_t> data = SampleData(20000);
        out.WriteToStream(data.data(), 1, static_cast<int>(data.size()));
        out.EndCompression();
        packed.SetMemory(inner->GetMemory(), inner->GetSize(), true);
    }
    std::vector<uint8_t> damaged(packed.GetMemory(), packed.GetMemory() + packed.GetSize());
    // Flipping bits with a nonzero mask changes every byte of the second half. The first half
    // keeps its header, so the data is still recognised as zlib.
    for (size_t i = damaged.size() / 2; i < damaged.size(); ++i)
        damaged[i] ^= 0x5A;
    auto* inner = new CMemoryIOStream;
    CCompressIOStream in(inner, 0);
    in.OpenFile("z", false);
    inner->SetMemory(damaged.data(), static_cast<int>(damaged.size()), false);
    std::vector<uint8_t> back(20000);
    // The first 100 bytes come from the undamaged half and have to be delivered.
    ASSERT_EQ(in.ReadFromStream(back.data(), 1, 100), 100);
    // The damage is met part way through this read, and the answer is zero rather than a partial
    // count.
    EXPECT_EQ(in.ReadFromStream(back.data(), 1, 19900), 0);

    // Damage met in the very first read, after it decoded bytes (a broken
    // checksum, a broken block): still damage, never the raw bytes.
    const size_t size = static_cast<size_t>(packed.GetSize());
    // The last byte belongs to the checksum that ends a zlib stream; the middle one lies in the
    // compressed data.
    for (const size_t at : {size - 1, size / 2})
    {
        std::vector<uint8_t> broken(packed.GetMemory(), packed.GetMemory() + packed.GetSize());
        broken[at] ^= 0x5A;
        auto* source = new CMemoryIOStream;
        CCompressIOStream whole(source, 0);
        whole.OpenFile("z", false);
        source->SetMemory(broken.data(), static_cast<int>(broken.size()), false);
        // Twice the real 20000 bytes, so a single read runs through to the end and reaches the
        // checksum.
        std::vector<uint8_t> all(40000);
        EXPECT_EQ(whole.ReadFromStream(all.data(), 1, 40000), 0) << at;
    }
}

TEST(CompressIOStream, HashSeesUncompressedBytes)
{
    const std::vector<uint8_t> data = SampleData(10000);
    CIOMD5Sum hash;
    auto* inner = new CMemoryIOStream;
    CCompressIOStream out(inner, 0);
    out.SetHashFunction(&hash);
    out.OpenFile("h", true);
    out.WriteToStream(data.data(), 1, static_cast<int>(data.size()));
    // Taken while the stream is still open, so the hash must have been fed during the write and
    // not at closing.
    hash.End();
    EXPECT_TRUE(static_cast<const CMD5Sum&>(hash) == Md5Of(data));
}

TEST(NetworkSerialize, RoundTripsRawAndCompressed)
{
    // The flag asks for compression, while expectCompressed tells what the message should really
    // hold, as the two can differ.
    struct Case
    {
        bool compress;
        std::vector<uint8_t> payload;
        bool expectCompressed;
    } cases[] = {
        {false, SampleData(100), false},
        {true, std::vector<uint8_t>(500, 'a'), true}, // shrinks: stays compressed
        {true, SampleData(20), false},                // does not shrink: sent raw
        {true, {'B', 'Z', 'h', '9', 'x'}, true},      // raw would look compressed
        {true, SampleData(5000), true},               // more than the pending area
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.payload.size());
        CNetworkSerialize out(c.compress);
        out.OpenFile("msg", true);
        ASSERT_TRUE(out.WriteToStream(c.payload.data(), 1, static_cast<int>(c.payload.size())));
        ASSERT_TRUE(out.CloseFile());
        std::vector<uint8_t> message = out.GetMessageBytes();
        // The length has to fit the two bytes filled in below.
        ASSERT_LT(message.size(), 65536u);
        // The length goes in low byte first: 300 would be stored as 44 and 1, since 1 * 256 + 44 =
        // 300.
        message[0] = static_cast<uint8_t>(message.size());
        message[1] = static_cast<uint8_t>(message.size() >> 8);
        // The payload begins at offset 7, and "BZh" there marks it as compressed. That is why a
        // raw payload with the same start has to be compressed even though it does not shrink.
        const bool compressed = std::memcmp(message.data() + 7, "BZh", 3) == 0;
        EXPECT_EQ(compressed, c.expectCompressed);

        // Built without compression on purpose: the reader goes by the payload, not by its own
        // flag.
        CNetworkSerialize in(false);
        in.OpenFile("msg", false);
        in.AttachMessage(message.data());
        std::vector<uint8_t> back(c.payload.size());
        ASSERT_EQ(in.ReadFromStream(back.data(), 1, static_cast<int>(back.size())),
                  static_cast<int>(back.size()));
        EXPECT_EQ(back, c.payload);
        uint8_t extra;
        EXPECT_EQ(in.ReadFromStream(&extra, 1, 1), 0);
    }
}

TEST(CompressedReads, ReadAcrossTheEndAnswersTheBytesDecoded)
{
    // 1002 bytes: a read of 1500 bytes gets them all, in 4-byte elements the
    // 250 whole ones; the next read gets nothing.
    const std::vector<uint8_t> data = SampleData(1002);
    for (const int kind : {CCompressIOStream::kKindZlib, CCompressIOStream::kKindBzip2})
    {
        SCOPED_TRACE(kind);
        auto* written = new CMemoryIOStream;
        std::vector<uint8_t> packed;
        {
            CCompressIOStream out(written, kind);
            out.OpenFile("c", true);
            ASSERT_TRUE(out.WriteToStream(data.data(), 1, static_cast<int>(data.size())));
            ASSERT_TRUE(out.EndCompression());
            packed.assign(written->GetMemory(), written->GetMemory() + written->GetSize());
        }
        // A fresh reader for each element size, since the first read already uses up the stream.
        for (const int elementSize : {1, 4})
        {
            auto* source = new CMemoryIOStream;
            CCompressIOStream in(source, 0);
            in.OpenFile("c", false);
            source->SetMemory(packed.data(), static_cast<int>(packed.size()), false);
            std::vector<uint8_t> back(1500);
            EXPECT_EQ(in.ReadFromStream(back.data(), elementSize, 1500 / elementSize),
                      1002 / elementSize);
            // All 1002 bytes are in the buffer even when 250 elements are reported: 250 * 4 =
            // 1000, and the 2 bytes of the cut element were decoded too. Unlike in the memory
            // stream, they cannot be read again afterwards.
            EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
            EXPECT_EQ(in.ReadFromStream(back.data(), 1, 1), 0);
        }
    }

    // The session message's bzip2 payload, likewise.
    const std::vector<uint8_t> payload(600, 'a');
    CNetworkSerialize out(true);
    out.OpenFile("msg", true);
    ASSERT_TRUE(out.WriteToStream(payload.data(), 1, static_cast<int>(payload.size())));
    ASSERT_TRUE(out.CloseFile());
    std::vector<uint8_t> message = out.GetMessageBytes();
    message[0] = static_cast<uint8_t>(message.size());
    message[1] = static_cast<uint8_t>(message.size() >> 8);
    // Makes sure that the compressed path is the one under test before the reads below.
    ASSERT_EQ(std::memcmp(message.data() + 7, "BZh", 3), 0);
    CNetworkSerialize in(false);
    in.OpenFile("msg", false);
    in.AttachMessage(message.data());
    std::vector<uint8_t> back(1000);
    // Asks for more than the 600 bytes present, so the decoder meets its end inside the call.
    EXPECT_EQ(in.ReadFromStream(back.data(), 1, 1000), 600);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), back.begin()));
    EXPECT_EQ(in.ReadFromStream(back.data(), 1, 1), 0);
}

TEST(CompressIOStream, EmptyRawStreamKeepsItsHeaderBlock)
{
    // With compression off and nothing written, the reserved header block is
    // still written at close; a written payload follows it once.
    testing_support::TempDir dir;
    // Both rounds use the same path; opening for writing starts the file anew, so the second size
    // does not include the first.
    for (const std::string payload : {"", "abc"})
    {
        const std::string path = (dir.Path() / "raw.bin").string();
        CCompressIOStream out(new CFileIOStream, CCompressIOStream::kKindNone);
        // The header size is set before opening, and the block takes up the first 16 bytes of the
        // file.
        ASSERT_TRUE(out.SetBufferSize(16));
        ASSERT_TRUE(out.OpenFile(path.c_str(), true));
        // The empty case makes no write call at all, so the header has to come from closing down
        // alone.
        if (!payload.empty())
        {
            ASSERT_TRUE(out.WriteToStream(payload.data(), 1, static_cast<int>(payload.size())));
        }
        ASSERT_TRUE(out.EndCompression());
        EXPECT_TRUE(out.CloseFile());
        // 16 bytes for the empty payload and 19 for "abc"; a header written twice would give 32 or
        // 35.
        EXPECT_EQ(ReadAll(path).size(), 16 + payload.size()) << payload;
    }
}
