/*
 * Checks CIOByteStream, the adapter through which a Bezier spline reads and writes itself on the
 * engine's I/O streams. A helper builds the bytes of a two-key spline record, and the tests pass
 * them through memory, plain file and bzip2 streams and compare the keys that come back. The
 * streams differ in whether the adapter can tell how much data is left, which decides how early a
 * damaged key count is noticed.
 */
#include "core/IOByteStream.h"
#include "core/CompressIOStream.h"
#include "core/FileIOStream.h"
#include "core/MemoryIOStream.h"
#include "core/math/BezierSpline.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The two keys differ in each member, so keys that are swapped or read at a wrong offset show up
// in ExpectKeys.
const CBezierKey kKeyA = {{0, 0, 0}, {-1, 0, 2}, {1, 0, 0}, 7};
const CBezierKey kKeyB = {{4, 0, 0}, {3, 5, 0}, {5, -1, 0}, 8};
// Identifier, flag byte, value and six floats make 33 bytes, so the key count starts at offset 33.
// That is not a multiple of four, which is why the count is patched with memcpy.
constexpr size_t kHeaderBytes = 4 + 1 + 4 + 24;

// A spline record written through the adapter: identifier, flag byte, value,
// stored bounds, the key count and the keys. A count word other than zero
// replaces the true count, as damaged data would.
std::vector<uint8_t> SplineRecord(uint32_t countWord = 0)
{
    CMemoryIOStream memory;
    CIOByteStream out(memory);
    const uint32_t identifier = 0x0A0B0C0D, value = 5;
    const uint8_t flag = 0xA5;
    // Minimum, then maximum, over the points and handles of both keys: x runs from -1 to 5, y from
    // -1 to 5 and z from 0 to 2.
    const float bounds[6] = {-1, -1, 0, 5, 5, 2};
    CBezierSpline source;
    source.AddKey(kKeyA);
    source.AddKey(kKeyB);
    const bool written = out.WriteBytes(&identifier, 4) && out.WriteBytes(&flag, 1) &&
                         out.WriteBytes(&value, 4) && out.WriteBytes(bounds, sizeof(bounds)) &&
                         source.SerializeKeys(out, true, false);
    EXPECT_TRUE(written);
    // Copied out because the memory stream goes away on return.
    std::vector<uint8_t> bytes(memory.GetMemory(), memory.GetMemory() + memory.GetSize());
    // Zero means "keep the true count", so this helper cannot make a record that claims no keys.
    if (countWord != 0)
        std::memcpy(bytes.data() + kHeaderBytes, &countWord, 4);
    return bytes;
}

// The record stored as a bzip2-compressed file, opened again for reading.
std::unique_ptr<CCompressIOStream> CompressedFile(const testing_support::TempDir& dir,
                                                  const std::vector<uint8_t>& bytes)
{
    const std::string path = (dir.Path() / "spline.bz2").string();
    {
        CCompressIOStream out(new CFileIOStream, CCompressIOStream::kKindBzip2);
        EXPECT_TRUE(out.OpenFile(path.c_str(), true));
        EXPECT_TRUE(out.WriteToStream(bytes.data(), 1, static_cast<int>(bytes.size())));
        // The compressor can hold data back until it is finished, so the file has to be closed
        // before it is opened for reading.
        EXPECT_TRUE(out.CloseFile());
    }
    auto in = std::make_unique<CCompressIOStream>(new CFileIOStream, 0);
    EXPECT_TRUE(in->OpenFile(path.c_str(), false));
    return in;
}

void ExpectKeys(const CBezierSpline& spline, const std::vector<CBezierKey>& keys)
{
    // Stops this helper on a wrong count, so the loop does not ask for keys that are not there.
    // The calling test goes on.
    ASSERT_EQ(spline.GetKeyCount(), static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ(spline.GetKey(int(i)).m_Handle1.x, keys[i].m_Handle1.x);
        EXPECT_EQ(spline.GetKey(int(i)).m_Value, keys[i].m_Value);
    }
}
} // namespace

TEST(IOByteStream, SplineReadsFromAMemoryStreamOfKnownSize)
{
    const std::vector<uint8_t> bytes = SplineRecord();
    ASSERT_EQ(bytes.size(), kHeaderBytes + 4 + 2 * CBezierSpline::kKeyBytes);
    CMemoryIOStream memory;
    memory.SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
    memory.SetByteSwap(true);
    CIOByteStream in(memory);
    EXPECT_TRUE(in.IsByteSwapped()) << "the engine stream's byte order is passed on";
    // The record is in native byte order, so swapping has to be off again before the spline is
    // read.
    memory.SetByteSwap(false);
    ASSERT_TRUE(in.IsSizeKnown());
    EXPECT_EQ(in.GetRemainingBytes(), bytes.size());

    CBezierSpline spline;
    ASSERT_TRUE(spline.Read(in));
    EXPECT_EQ(spline.GetIdentifier(), 0x0A0B0C0Du);
    EXPECT_EQ(spline.GetFlag(), 0xA5);
    ExpectKeys(spline, {kKeyA, kKeyB});
    EXPECT_EQ(in.GetRemainingBytes(), 0u);
    uint8_t extra;
    EXPECT_EQ(in.ReadBytes(&extra, 1), 0u);
}

TEST(IOByteStream, SplineReadsFromACompressedFileOfUnknownSize)
{
    testing_support::TempDir dir;
    const std::unique_ptr<CCompressIOStream> file = CompressedFile(dir, SplineRecord());
    CIOByteStream in(*file);
    EXPECT_FALSE(in.IsSizeKnown()) << "decompressed data cannot tell what is left";
    // SIZE_MAX stands for "unknown". A check of needed against remaining bytes then lets any count
    // pass, and the end of the data has to stop the reading.
    EXPECT_EQ(in.GetRemainingBytes(), SIZE_MAX);

    CBezierSpline spline;
    ASSERT_TRUE(spline.Read(in));
    EXPECT_EQ(spline.GetValue(), 5u);
    ExpectKeys(spline, {kKeyA, kKeyB});
}

TEST(IOByteStream, DamagedKeyCountFailsWithoutReservingForIt)
{
    // Two keys present, 2 G - 1 claimed: reserving for the count would ask
    // for 80 GB. Known sizes refuse the count up front and append nothing;
    // unknown sizes append the keys read and fail at the end of the data.
    const std::vector<uint8_t> bytes = SplineRecord(0x7FFFFFFF);
    // One capture covers both reads, so the search at the end is met by a message from either of
    // them.
    testing::internal::CaptureStderr();

    CMemoryIOStream memory;
    memory.SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
    CIOByteStream fromMemory(memory);
    CBezierSpline known;
    EXPECT_FALSE(known.Read(fromMemory));
    EXPECT_EQ(known.GetKeyCount(), 0);

    testing_support::TempDir dir;
    const std::unique_ptr<CCompressIOStream> file = CompressedFile(dir, bytes);
    CIOByteStream fromFile(*file);
    CBezierSpline unknown;
    EXPECT_FALSE(unknown.Read(fromFile));
    ExpectKeys(unknown, {kKeyA, kKeyB});

    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CBezierSpline: key count"), std::string::npos);
}

TEST(IOByteStream, RemainingBytesOfFileStreamsSkipTheHeaderBlock)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "plain.bin").string();
    const std::vector<uint8_t> bytes = SplineRecord();
    {
        CFileIOStream out;
        ASSERT_TRUE(out.OpenFile(path.c_str(), true));
        CIOByteStream writer(out);
        EXPECT_FALSE(writer.IsSizeKnown()) << "nothing to read from a written stream";
        ASSERT_TRUE(writer.WriteBytes(bytes.data(), bytes.size()));
        ASSERT_TRUE(out.CloseFile());
    }
    CFileIOStream file;
    // With the buffer as large as the header, opening the file takes those 33 bytes as the header
    // block, and reading starts at the key count. That is why SerializeKeys is called below and
    // not Read, which expects the header first.
    ASSERT_TRUE(file.SetBufferSize(int(kHeaderBytes)));
    ASSERT_TRUE(file.OpenFile(path.c_str(), false));
    CIOByteStream in(file);
    ASSERT_TRUE(in.IsSizeKnown());
    EXPECT_EQ(in.GetRemainingBytes(), bytes.size() - kHeaderBytes);
    CBezierSpline spline;
    ASSERT_TRUE(spline.SerializeKeys(in, false, true));
    ExpectKeys(spline, {kKeyA, kKeyB});
    EXPECT_EQ(in.GetRemainingBytes(), 0u);
}
