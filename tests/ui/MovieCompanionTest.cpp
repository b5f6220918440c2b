/*
 * Checks the byte format of the movie companion record by writing it, reading it back and feeding
 * it damaged input. CompanionBytes spells out records by hand, so the reader is tested against
 * fixed bytes as well as against the writer's own output. ReadCompanion and WriteCompanion run the
 * same Serialize call in its two directions over a memory stream. The tests pin down the optional
 * fields, the reuse of a block's buffer and the counts that remain after a refused read.
 */
#include "ui/MovieCompanion.h"
#include "core/MemoryIOStream.h"
#include "ui/MovieCompanionBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Little-endian fields, in file order.
struct CompanionBytes
{
    std::vector<uint8_t> bytes;
    // Each appender returns the object itself so that a record can be written as one chain. The
    // chain yields a reference, so a caller must copy the object or its bytes before the temporary
    // ends, as the tests do.
    CompanionBytes& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    CompanionBytes& U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    CompanionBytes& I32(int32_t v)
    {
        // Lowest byte first; the unsigned cast keeps the shift free of sign extension, so -3
        // becomes FD FF FF FF.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
};

bool ReadCompanion(CMovieCompanion& companion, const std::vector<uint8_t>& bytes)
{
    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), int(bytes.size()), false);
    return companion.Serialize(stream, false);
}

std::vector<uint8_t> WriteCompanion(CMovieCompanion& companion)
{
    CMemoryIOStream stream;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(companion.Serialize(stream, true));
    // The bytes are copied out because the stream is local to this function.
    return std::vector<uint8_t>(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
}

// Runs: a literal of three bytes, a repeat with its one byte.
const uint8_t kRuns[] = {0xFD, 0xFF, 'a', 'b', 'c', 0x05, 0x00, 'z'};

} // namespace

TEST(MovieCompanion, WrittenRecordsReadBack)
{
    CMovieCompanion written;
    written.m_DisplayWidth = 320;
    written.m_DisplayHeight = 240;
    written.SetFrameCount(3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Gives (-5, 0), (-1, -1) and (3, -2), so both signs go through the file.
        written.GetFrameOffset(i)[0] = int32_t(i) * 4 - 5;
        written.GetFrameOffset(i)[1] = -int32_t(i);
    }
    written.SetBlockCount(3);
    written.GetBlock(0)->Set(16, 8, kRuns, sizeof kRuns);
    written.GetBlock(1)->Set(0, 7, nullptr, 0); // no runs: no length field
    // Starts at the sixth byte of kRuns, which leaves just the repeat: its two-byte code and 'z'.
    written.GetBlock(2)->Set(2, 2, kRuns + 5, 3);
    const std::vector<uint8_t> bytes = WriteCompanion(written);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], CMovieCompanion::kVersion);
    // version, size, frames, blocks: 1 + 8 + 4 + 24 + 4, then the blocks.
    EXPECT_EQ(bytes.size(), 41u + (9 + 4 + sizeof kRuns) + 9 + (9 + 4 + 3));

    CMovieCompanion read;
    ASSERT_TRUE(ReadCompanion(read, bytes));
    EXPECT_EQ(read.m_DisplayWidth, 320);
    EXPECT_EQ(read.m_DisplayHeight, 240);
    ASSERT_EQ(read.GetFrameCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(read.GetFrameOffset(i)[0], int32_t(i) * 4 - 5);
        EXPECT_EQ(read.GetFrameOffset(i)[1], -int32_t(i));
    }
    EXPECT_EQ(read.GetFrameOffset(3), nullptr) << "the index equal to the frame count";
    // Fatal on purpose: the loop below dereferences the blocks without a null check.
    ASSERT_EQ(read.GetBlockCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const CMovieCompanionBlock* a = written.GetBlock(i);
        const CMovieCompanionBlock* b = read.GetBlock(i);
        EXPECT_EQ(b->GetFirstDimension(), a->GetFirstDimension());
        EXPECT_EQ(b->GetSecondDimension(), a->GetSecondDimension());
        // Must stop on a mismatch, since the comparison below reads a's length from both buffers.
        ASSERT_EQ(b->GetLength(), a->GetLength());
        // Block 1 was set with null data and length 0, and memcmp must not be given a null pointer
        // even for zero bytes.
        if (a->GetLength())
        {
            EXPECT_EQ(std::memcmp(a->GetData(), b->GetData(), a->GetLength()), 0);
        }
    }
    EXPECT_EQ(read.GetBlock(3), nullptr);
}

TEST(MovieCompanion, VersionZeroHasNoDisplaySize)
{
    // A zero-dimension block is followed at once by the next one.
    const auto bytes = CompanionBytes()
                           .U8(0)
                           .I32(1)
                           .I32(7)
                           .I32(-3)
                           .I32(2)
                           .U8(0)
                           .I32(5)
                           .I32(0)
                           .U8(0)
                           .I32(1)
                           .I32(1)
                           .I32(3)
                           .U16(0x0002)
                           .U8('q')
                           .bytes;
    CMovieCompanion companion;
    ASSERT_TRUE(ReadCompanion(companion, bytes));
    // Version 0 goes straight from the version byte to the frame count, so both sizes are left at
    // -1.
    EXPECT_EQ(companion.m_DisplayWidth, -1);
    EXPECT_EQ(companion.m_DisplayHeight, -1);
    ASSERT_NE(companion.GetFrameOffset(0), nullptr);
    EXPECT_EQ(companion.GetFrameOffset(0)[1], -3);
    ASSERT_EQ(companion.GetBlockCount(), 2u);
    EXPECT_EQ(companion.GetBlock(0)->GetLength(), 0u);
    // The length counts encoded bytes, here a two-byte code and 'q', not the bytes the runs expand
    // to.
    EXPECT_EQ(companion.GetBlock(1)->GetLength(), 3u);
}

// Reading a block again keeps its buffer while the runs fit it.
TEST(MovieCompanion, ABlockReadAgainReusesItsBuffer)
{
    // The first record carries 5 bytes of runs and the second 3, so the second fits in the buffer
    // made for the first.
    const auto longer = CompanionBytes().U8(0).I32(1).I32(1).I32(5).U16(0xFFFD).U8(1).U8(2).U8(3);
    const auto shorter = CompanionBytes().U8(0).I32(1).I32(1).I32(3).U16(0x0001).U8(9);
    CMovieCompanionBlock block;
    CMemoryIOStream first;
    first.SetMemory(longer.bytes.data(), int(longer.bytes.size()), false);
    ASSERT_TRUE(block.Serialize(first, false));
    const uint8_t* buffer = block.GetData();
    CMemoryIOStream second;
    second.SetMemory(shorter.bytes.data(), int(shorter.bytes.size()), false);
    ASSERT_TRUE(block.Serialize(second, false));
    EXPECT_EQ(block.GetData(), buffer);
    EXPECT_EQ(block.GetLength(), 3u);
    // Capacity stays at the larger size while the length drops to 3.
    EXPECT_EQ(block.GetCapacity(), 5u);
}

TEST(MovieCompanion, BrokenFilesAreRefused)
{
    // A good header with one frame, then the block count and blocks.
    auto head = [] { return CompanionBytes().U8(1).I32(64).I32(48).I32(1).I32(2).I32(3); };
    // The expected counts show how far a read got: a failure up to the frame offsets leaves 0 and
    // 0, one at the block count leaves 1 and 0, and one inside the block leaves 1 and 1.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t frames, blocks; // counts left after the read
    };
    // Counts are checked against the bytes that remain. Two frames need 16 bytes where 8 follow,
    // and two blocks need at least 18 where 9 follow. The count 0x10000000 times 8 bytes per frame
    // is 0x80000000, which no longer fits a signed 32-bit integer.
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"cut in the display size", CompanionBytes().U8(1).I32(64).U8(0).bytes, 0, 0},
        {"negative frame count", CompanionBytes().U8(1).I32(1).I32(1).I32(-1).I32(0).bytes, 0, 0},
        {"frame count beyond the file", CompanionBytes().U8(0).I32(0x10000000).I32(0).bytes, 0, 0},
        {"frame count one beyond the file", CompanionBytes().U8(0).I32(2).I32(0).I32(0).bytes, 0,
         0},
        {"cut in the offsets", CompanionBytes().U8(0).I32(1).I32(5).bytes, 0, 0},
        {"no block count", head().bytes, 1, 0},
        {"negative block count", head().I32(-5).bytes, 1, 0},
        {"block count beyond the file", head().I32(2).U8(0).I32(0).I32(0).bytes, 1, 0},
        {"block version 1", head().I32(1).U8(1).I32(0).I32(0).bytes, 1, 1},
        {"length 0", head().I32(1).U8(0).I32(2).I32(2).I32(0).bytes, 1, 1},
        {"negative length", head().I32(1).U8(0).I32(2).I32(2).I32(-4).bytes, 1, 1},
        {"length beyond the file", head().I32(1).U8(0).I32(2).I32(2).I32(9).U16(0).U8(1).bytes, 1,
         1},
        {"run code 0x8000", head().I32(1).U8(0).I32(2).I32(2).I32(4).U16(0x8000).U16(0).bytes, 1,
         1},
        {"literal longer than the length",
         head().I32(1).U8(0).I32(2).I32(2).I32(4).U16(0xFFFD).U8(1).U8(2).U8(3).bytes, 1, 1},
        {"repeat without its byte", head().I32(1).U8(0).I32(2).I32(2).I32(2).U16(0x0007).bytes, 1,
         1},
        {"one byte left for a code", head().I32(1).U8(0).I32(2).I32(2).I32(1).U8(7).bytes, 1, 1},
        {"cut inside a literal", head().I32(1).U8(0).I32(2).I32(2).I32(6).U16(0xFFFC).U8(1).bytes,
         1, 1},
    };
    for (const Case& c : cases)
    {
        // A new companion for each case, so counts left by one refused read cannot show up in the
        // next.
        CMovieCompanion companion;
        EXPECT_FALSE(ReadCompanion(companion, c.bytes)) << c.what;
        EXPECT_EQ(companion.GetFrameCount(), c.frames) << c.what;
        EXPECT_EQ(companion.GetBlockCount(), c.blocks) << c.what;
    }
}
